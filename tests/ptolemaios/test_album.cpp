/*
 * Checks how an album file becomes style values: fields split from text lines, words turned into
 * codes, gaps filled with defaults, and fonts resolved to real faces. The fixture writes the album
 * into a temporary folder, loads it and registers that folder for fonts. Each test then selects a
 * scheme before it looks up styles by name, since the values read depend on the scheme in force.
 */
#include "tests/support/test_support.h"

#include "ptolemaios/album.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace ptolemaios;
using P = Properties;

namespace {

// The fields of a line are separated by '|' and their meaning depends on the type of the drawer.
// The gaps matter to the tests: one drawer has no id, the lake has no default line, fade has no
// night line, church gives one field, and the map's second colour cannot be read.
const char* kAlbum = R"(<?xml version="1.0" encoding="utf-8"?>
<style>
  <all_schemes>
    <scheme><scheme_id>default</scheme_id><name>Day</name></scheme>
    <scheme><scheme_id>night</scheme_id><name>Night</name></scheme>
  </all_schemes>
  <all_drawers>
    <drawer><id type="line">road</id>
      <props scheme="default">2|1|50|miter|flat|#FF0000|#00FF00|#0000FF|dot</props>
      <props scheme="night">5|3|20|bevel|square|#111111|#222222|#333333|cross</props>
    </drawer>
    <drawer><id type="effect">fade</id><props scheme="default">0|128|1</props></drawer>
    <drawer><id type="text">town</id>
      <props scheme="default">DejaVu Sans|Bold|14|9|0|96|#FFFFFF|#000000|#202020|yes|no|center|top|outline|40|64|-64</props>
    </drawer>
    <drawer><id type="area">lake</id><props scheme="night">#000080</props></drawer>
    <drawer><id type="icon">church</id><props scheme="default">40</props></drawer>
    <drawer><props scheme="default">1|2|3</props></drawer>
    <drawer><id type="overall">map</id><props scheme="default">#6AB5FF|bad colour</props></drawer>
  </all_drawers>
</style>
)";

// The folder is declared before the album, so it is destroyed after the object that was loaded
// from it.
struct AlbumFixture : ::testing::Test {
    orbisk::test::TempDir dir;
    std::unique_ptr<Album> album;
    void SetUp() override
    {
        const auto path = dir / "mpv_style.xml";
        std::ofstream(path) << kAlbum;
        album = std::make_unique<Album>(path.wstring());
        const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu";
        // Where the fonts are not installed the folder holds no font files, and the text test
        // skips itself.
        if (std::filesystem::exists(dejavu / "DejaVuSans-Bold.ttf")) {
            std::filesystem::copy_file(dejavu / "DejaVuSans-Bold.ttf", dir / "DejaVuSans-Bold.ttf");
            std::filesystem::copy_file(dejavu / "DejaVuSans.ttf", dir / "DejaVuSans.ttf");
        }
        album->addFontPath(dir.path().wstring());
        album->poluteFonts();
    }
    // Looks the name up again at each call, so a test that has changed the scheme reads the values
    // now in force.
    const Properties& style(const wchar_t* name) const { return album->properties(album->idProperties(name)); }
};

} // namespace

TEST_F(AlbumFixture, SchemesGiveTheirOwnValuesAndFallBackToDefault)
{
    // An assertion that stops the test, because the next line indexes the second scheme.
    ASSERT_EQ(album->enumSchemes().size(), 2u);
    EXPECT_EQ(album->enumSchemes()[1], std::make_pair(std::wstring(L"night"), std::wstring(L"Night")));

    album->setScheme(L"default");
    EXPECT_EQ(album->numProperties(), 6); // the drawer without an id is skipped
    const Properties& road = style(L"road");
    EXPECT_EQ(road.param(P::LineWidthInit, 0), 2);
    EXPECT_EQ(road.param(P::LineWidth, 0), 2);
    EXPECT_EQ(road.param(P::LineWidthMin, 0), 1);
    EXPECT_EQ(road.param(P::Shrink, 0), 50);
    EXPECT_EQ(road.param(P::LineJoin, 0), 2);
    EXPECT_EQ(road.param(P::LineEnd, 0), 3);
    EXPECT_EQ(road.param(P::ColourFill, velm::Colour()), velm::Colour(255, 0, 0));
    EXPECT_EQ(road.param(P::ColourStyle, velm::Colour()), velm::Colour(0, 0, 255));
    // "dot" is stored as pattern 12; the night line's "cross" gives 6 further down.
    EXPECT_EQ(road.param(P::IdPattern), 12u);
    // Codes share slots across types; unknown codes give the caller's default.
    EXPECT_EQ(road.param(P::ScaleInit, 5), 2);
    EXPECT_EQ(road.param(P::Parameter(120), 5), 5);

    const Properties& fade = style(L"fade");
    EXPECT_EQ(fade.param(P::FrameZoom, -9), 0);
    EXPECT_EQ(fade.param(P::Opacity, -9), 128);
    EXPECT_EQ(fade.param(P::Disabled, -9), 1);

    // Short lines take the type's defaults for the missing fields.
    const Properties& church = style(L"church");
    EXPECT_EQ(church.param(P::ScaleInit, 0), 40);
    EXPECT_EQ(church.param(P::ScaleMin, 0), P::DefaultScaleMin);
    EXPECT_EQ(church.param(P::IdPicture), P::DefaultAlbumId);
    const Properties& map = style(L"map");
    EXPECT_EQ(map.param(P::ColourBackground, velm::Colour()), velm::Colour(0x6A, 0xB5, 0xFF));
    EXPECT_EQ(map.param(P::ColourHorizon, velm::Colour()), P::DefaultColourHorizon);

    // The lake has no default line of its own: its area defaults, not the previous drawer's text.
    const Properties& lake = style(L"lake");
    EXPECT_EQ(lake.param(P::ColourFill, velm::Colour()), P::DefaultColourFill);
    EXPECT_EQ(lake.param(P::IdPattern), 0u);
    EXPECT_EQ(album->idProperties(L"nothing"), -1);
    // Compares addresses: an id out of range gives the shared default object itself, not an equal
    // copy.
    EXPECT_EQ(&album->properties(999), &P::m_default);

    album->setScheme(L"night");
    EXPECT_EQ(style(L"road").param(P::LineWidthInit, 0), 5);
    EXPECT_EQ(style(L"road").param(P::LineJoin, 0), 1);
    EXPECT_EQ(style(L"road").param(P::IdPattern), 6u);
    EXPECT_EQ(style(L"lake").param(P::ColourFill, velm::Colour()), velm::Colour(0, 0, 0x80));
    EXPECT_EQ(style(L"fade").param(P::Opacity, 0), 128); // no night line: default
}

TEST_F(AlbumFixture, TextStylesResolveTheirFontAndEffectWord)
{
    if (album->availableFontFiles() == 0)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    album->setScheme(L"default");
    // A copy, so the setParam calls below change this object and leave the album's own style
    // alone.
    Properties town = style(L"town");
    EXPECT_EQ(album->fontFace(town.param(P::IdFont)), L"DejaVu Sans");
    EXPECT_EQ(album->fontStyle(town.param(P::IdFont)), L"Bold");
    EXPECT_EQ(album->fontSize(town.param(P::IdFont)), 14);
    EXPECT_EQ(town.param(P::HeightMin, 0), 9);
    // Several text fields are packed into one word. The outline opacity 96 sits in the second
    // byte, 96 << 8 = 0x6000, and with the other bits the whole word is 0x36016000.
    EXPECT_EQ(town.param(P::TextEffect, 0), (96 << 8) | 0x10000 | 0x2000000 | 0x4000000 | 0x30000000);
    EXPECT_EQ(town.param(P::Shrink, 0), 40);
    EXPECT_EQ(town.param(P::DifferenceY6b, 0), -64);

    // A new height re-resolves the font at that size.
    EXPECT_TRUE(town.setParam(P::Height, *album, 20));
    EXPECT_EQ(album->fontSize(town.param(P::IdFont)), 20);
    EXPECT_EQ(album->fontStyle(town.param(P::IdFont)), L"Bold");
    EXPECT_FALSE(town.setParam(P::Parameter(120), *album, 3));
    EXPECT_EQ(town.param(P::Height, 0), 20);
    // The call is refused, yet the font id reads as the default afterwards, so the checks of font
    // size and style have to come before it.
    EXPECT_FALSE(town.setParam(P::PictureFile, *album, std::wstring()));
    EXPECT_EQ(town.param(P::IdFont), P::DefaultAlbumId);

    // The default text style asks for the stored "Tahoma" and is served by the fallback face.
    Properties plain;
    plain.init(*album, ptText);
    ASSERT_NE(plain.param(P::IdFont), P::DefaultAlbumId);
    EXPECT_EQ(album->fontFace(plain.param(P::IdFont)), L"DejaVu Sans");
    EXPECT_EQ(plain.param(P::TextEffect, 0), P::DefaultTextEffect);
    // With a shrink of 50, going from zoom 1000 to 2000 halves the value: 12 becomes 6.
    EXPECT_EQ(album->translator()->zoomise(12, 50, 2000), 6);
}
