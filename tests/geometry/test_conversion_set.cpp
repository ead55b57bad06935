/*
 * Checks which conversion systems a ConversionSet holds, first the built-in table and then the
 * systems read from an XML settings document. The fixture writes the document to a temporary
 * directory, and the set gets it as a parsed node or as a file path. Reading replaces the whole
 * content: conversion elements push out the built-in systems, while a null, missing or unrelated
 * document brings them back. The expected recipes, boundaries and validity flags pin down how
 * sloppy or broken elements are treated.
 */
#include "common/convertor/conversion_set.h"
#include "common/unicode.h"
#include "common/xpath_node.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using convertor::ConversionSet;
using convertor::OneConversion;
using orbisk::test::TempDir;
using orbisk::test::writeFile;

// The edges are inverted, the lower ones at the largest int and the upper ones at the smallest, so
// no point can lie inside. A boundary that cannot be read is expected to become this.
const TmRect<int> kEmpty(2147483647, 2147483647, -2147483648, -2147483648);

TEST(ConversionSet, BuiltInSystems)
{
    const ConversionSet set;
    EXPECT_EQ(set.defaultId(), "World:Miller");
    std::vector<std::string> ids;
    for (const auto& entry : set.entries())
        ids.push_back(entry.first);
    // The identifiers come out in ascending text order, so position says nothing about the
    // default, which is the last one here.
    EXPECT_EQ(ids, (std::vector<std::string>{"Cz:Krovak", "Cz:S42", "Format:ddd", "Format:dmm", "Format:dms",
                                             "Format:msec", "Gb:BNG", "Gb:OSG", "Ireland:NationalGrid",
                                             "World:Miller"}));
    struct Row {
        const char* id;
        bool valid;
        const wchar_t* caption;
        const wchar_t* format;
        TmRect<int> boundary;
    };
    // Left, bottom, right and top in thousandths of a second of arc: 43527000 / 3600000 is about
    // 12.09 degrees east and 183801000 / 3600000 about 51.06 degrees north.
    const TmRect<int> czechia(43527000, 174786000, 67897000, 183801000);
    // The rows with valid() false are the systems that end in text, the angle formats and the
    // lettered grid; those giving two plain numbers are valid.
    const Row rows[] = {
        {"Format:msec", false, L"Geographical coordinates [WGS84] (angle miliseconds)", L"[longitude]%f|[latitude]%f",
         convertor::g_earthBoundary},
        {"Format:dms", false, L"Geographical coordinates [WGS84] (dd\u00B0mm'ss.s\")",
         L"[longitude]%d[\u00B0]%ud[']%uf[\"]|[latitude]%d[\u00B0]%ud[']%uf[\"]", convertor::g_earthBoundary},
        {"Format:dmm", false, L"Geographical coordinates [WGS84] (dd\u00B0mm.mmm)",
         L"[longitude]%d[\u00B0]%uf[']|[latitude]%d[\u00B0]%uf[']", convertor::g_earthBoundary},
        {"Format:ddd", false, L"Geographical coordinates [WGS84] (dd.ddddd\u00B0)", L"[longitude]%f[\u00B0]|[latitude]%f[\u00B0]",
         convertor::g_earthBoundary},
        {"World:Miller", true, L"World - Miller cylindrical projection", L"[x]%f|[y]%f", convertor::g_earthBoundary},
        {"Gb:OSG", false, L"Great Britain - Ordnance Survey", L"[OS Grid Reference]%s",
         TmRect<int>(-31185587, 179577112, 6368134, 219101940)},
        {"Gb:BNG", true, L"Great Britain - National Grid", L"[easting]%f|[northing]%f",
         TmRect<int>(-31185587, 179577112, 6368134, 219101940)},
        {"Ireland:NationalGrid", true, L"Ireland - National Grid", L"[easting]%f|[northing]%f",
         TmRect<int>(-38230360, 185109175, -21584634, 199378268)},
        {"Cz:Krovak", true, L"Czech Republic - direct Krovak's Transformation", L"[-Y]%f|[-X]%f", czechia},
        {"Cz:S42", true, L"Czech Republic - S-42 Transformation", L"[easting]%f|[northing]%f", czechia},
    };
    for (const Row& row : rows) {
        const OneConversion* system = set.find(row.id);
        ASSERT_NE(system, nullptr) << row.id;
        EXPECT_EQ(system->valid(), row.valid) << row.id;
        EXPECT_EQ(system->caption(), row.caption) << row.id;
        EXPECT_EQ(system->format(), row.format) << row.id;
        EXPECT_EQ(system->boundary(), row.boundary) << row.id;
    }
    // The lettered grid is the numeric grid with one more step, so a change to the British recipe
    // has to reach both systems.
    EXPECT_EQ(set.find("Gb:OSG")->recipe(), set.find("Gb:BNG")->recipe() + "[OSGrid()]");
    EXPECT_EQ(set.find("World:Miller")->recipe(), "[Miller(0.0)]");
    EXPECT_EQ(set.find("nothing"), nullptr);
    // 648000000 / 3600000 is 180 degrees of longitude, and 306000000 / 3600000 is 85 degrees of
    // latitude, short of the poles.
    EXPECT_EQ(convertor::g_earthBoundary, TmRect<int>(-648000000, -306000000, 648000000, 306000000));
}

// GoogleTest builds a new fixture for each test, so the directory is not shared between tests.
// Within one test document() reuses a single file name, and a later call overwrites the earlier
// document.
class UserSystems : public testing::Test {
protected:
    // A settings document with the given conversion elements.
    beacon::XPathNode document(const std::string& conversions)
    {
        const std::filesystem::path path = m_dir / "settings.xml";
        writeFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings>\n<APP/>\n<MPV>\n" + conversions +
                            "</MPV>\n</settings>\n");
        return beacon::XPathNode(velm::unicode::fromUtf8(path.string()).c_str(), beacon::XPathNode::FromFile);
    }

    TempDir m_dir;
};

TEST_F(UserSystems, TakeThePlaceOfTheBuiltInOnes)
{
    // In order: an unknown step, blanks inside recipe and boundary, an empty identifier, a
    // boundary of three numbers, a blank boundary, and an identifier used before.
    const beacon::XPathNode settings = document(
        "<conversion><id>Local:Bad</id><name>Broken</name><recipe>[Nowhere()]</recipe></conversion>\n"
        "<conversion><id>Local:Flat</id><name>Plane \u00E1</name><format>[x]%f|[y]%f</format>"
        "<boundary>-5, 0,5,10</boundary>\n"
        "<recipe>\n\t[Flatten( 50 )]\r\n  [Linear(1,0,0,1,100,200)]\n</recipe></conversion>\n"
        "<conversion><id></id><recipe>[Miller(0)]</recipe></conversion>\n"
        "<conversion><id>Local:Text</id><boundary>1,2,3</boundary><recipe>[Format(3)]</recipe></conversion>\n"
        "<conversion><id>Local:Miller</id><boundary> </boundary><recipe>[Miller(1)]</recipe></conversion>\n"
        "<conversion><id>Local:Bad</id><recipe>[Miller(2)]</recipe></conversion>\n");
    ASSERT_TRUE(settings.initialized());
    const ConversionSet set(&settings);
    // Six elements leave four systems: the one with the empty identifier is dropped, and the two
    // Local:Bad elements share an entry.
    EXPECT_EQ(set.entries().size(), 4u);
    // Local:Bad stands earlier, but its recipe is broken at that point; the good recipe that
    // replaces it at the end does not take the default over.
    EXPECT_EQ(set.defaultId(), "Local:Flat"); // the first valid one in document order

    const OneConversion* flat = set.find("Local:Flat");
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->recipe(), "[Flatten(50)][Linear(1,0,0,1,100,200)]");
    EXPECT_EQ(flat->caption(), L"Plane \u00E1");
    EXPECT_EQ(flat->format(), L"[x]%f|[y]%f");
    EXPECT_EQ(flat->boundary(), TmRect<int>(-5, 0, 5, 10));
    EXPECT_TRUE(flat->valid());

    const OneConversion* text = set.find("Local:Text");
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->valid());
    // Without a format element a text system shows its two texts as they are.
    EXPECT_EQ(text->format(), L"%s|%s");
    EXPECT_EQ(text->caption(), L"");
    EXPECT_EQ(text->boundary(), kEmpty);

    // A blank boundary means the whole earth, unlike the malformed one above, which admits
    // nothing.
    EXPECT_EQ(set.find("Local:Miller")->boundary(), convertor::g_earthBoundary);
    // A repeated identifier replaces the earlier system.
    EXPECT_EQ(set.find("Local:Bad")->recipe(), "[Miller(2)]");
    EXPECT_TRUE(set.find("Local:Bad")->valid());
    EXPECT_EQ(set.find("World:Miller"), nullptr);
}

TEST_F(UserSystems, WithoutAnIdentifierNothingIsRead)
{
    const beacon::XPathNode settings = document("<conversion><id/><recipe>[Miller(0)]</recipe></conversion>\n");
    // The set starts with the built-in systems, so finding it empty afterwards proves that read()
    // discarded them. A conversion element without a usable identifier still counts as the user's
    // own list and does not bring them back.
    ConversionSet set;
    set.read(&settings);
    EXPECT_TRUE(set.entries().empty());
    EXPECT_EQ(set.defaultId(), "");
}

TEST_F(UserSystems, ADocumentWithoutThemGivesTheBuiltInSystems)
{
    ConversionSet set(nullptr);
    EXPECT_EQ(set.entries().size(), 10u);
    const beacon::XPathNode other = document("<other/>\n");
    set.read(&other);
    EXPECT_EQ(set.entries().size(), 10u);
    EXPECT_EQ(set.defaultId(), "World:Miller");

    // The returned node is not needed; the call is made for the file it writes, which readFile()
    // then opens by path.
    document("<conversion><id>Only</id><recipe>[Null()]</recipe></conversion>\n");
    set.readFile(velm::unicode::fromUtf8((m_dir / "settings.xml").string()).c_str());
    EXPECT_EQ(set.entries().size(), 1u);
    EXPECT_EQ(set.defaultId(), "Only");
    // A file that cannot be opened must not leave the previous content: "Only" goes and the ten
    // built-in systems return.
    set.readFile(velm::unicode::fromUtf8((m_dir / "missing.xml").string()).c_str());
    EXPECT_EQ(set.entries().size(), 10u);
    set.readFile(nullptr);
    EXPECT_EQ(set.defaultId(), "World:Miller");
}

} // namespace
