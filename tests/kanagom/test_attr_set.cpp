/*
 * Pins down how the loose attribute set behaves: its name and index bookkeeping, deep copies and
 * equality, the layout setProf imposes from a profile, and matching a stored set against a filter
 * set. Each test builds its own sets, and the profile tests pass a descriptor table through
 * TestProfile to setProf. Errors are compared as exact text through thrownMessage, so rewording a
 * message breaks these tests. The type numbers in those messages are attribute tags: 0 for null, 1
 * for uint, 8 for narrow text and 9 for wide text.
 */
#include "kanagom/usr_object_loose.h"

#include "common/transcoder.h"
#include "tests/kanagom/kanagom_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kanagom;
using kanagom::test::kThingRows;
using kanagom::test::namesInIndexOrder;
using kanagom::test::TestProfile;
using kanagom::test::thrownMessage;

// Indexes follow the order in which names are first used: "b" gets 0, "a" 1 and "c" 2. Merely
// asking for an unknown name through attr or attp on a writable set appends it, so a misspelt name
// grows the set instead of failing.
TEST(LooseSet, WritableAccessByNameAddsNullAttributesAtTheEnd)
{
    usrObjectLoose set;
    set.attr("b") = 2u;
    set.attr("a") = "one";
    attribute* added = set.attp("c");
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->isNull());
    EXPECT_EQ(namesInIndexOrder(set), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(set.attr(0).value(0u), 2u);
    EXPECT_EQ(set.attrc(1).value(""), "one");
    EXPECT_EQ(set.attpc("a"), set.attp(1));
    EXPECT_EQ(set.getNames().at("c"), 2);
    EXPECT_EQ(set.attributes().size(), 3u);
    EXPECT_EQ(set.getAttrs()[1], set.attp("a"));
    EXPECT_TRUE(set.attrExists("c"));
    // Asking whether a name exists must not create it; the count below stays at 3.
    EXPECT_FALSE(set.attrExists("d"));
    EXPECT_EQ(set.numOfAttrs(), 3u);

    set.clear();
    EXPECT_EQ(set.numOfAttrs(), 0u);
    EXPECT_TRUE(set.getNames().empty());
}

// Through a const reference a missing name throws instead of being added, which the final count of
// 1 confirms.
TEST(LooseSet, ReadOnlyAccessToMissingAttributesThrows)
{
    usrObjectLoose set;
    set.attr("a") = 1u;
    const usrObjectLoose& readOnly = set;
    EXPECT_EQ(thrownMessage([&] { readOnly.attrc("zeta"); }),
              "usrObject::attpByName cannot find attribute by name (zeta)");
    EXPECT_EQ(thrownMessage([&] { readOnly.attpc("zeta"); }),
              "usrObject::attpByName cannot find attribute by name (zeta)");
    EXPECT_EQ(thrownMessage([&] { readOnly.attrName(5); }),
              "usrObjectLoose::attrName cannot find attribute by index (5)");
    // Even on a writable set an index never adds an attribute: with one attribute present, index 1
    // is already out of range.
    EXPECT_EQ(thrownMessage([&] { set.attr(1); }), "usrObjectLoose::attr index out of range (1)");
    EXPECT_EQ(thrownMessage([&] { readOnly.attrc(-1); }), "usrObjectLoose::attr index out of range (-1)");
    EXPECT_EQ(set.numOfAttrs(), 1u);
}

TEST(LooseSet, CopiesAreDeepAndCompareEqual)
{
    usrObjectLoose set;
    set.attr("name") = "pin";
    set.attr("points") = std::vector<TmPoint<int>>{TmPoint<int>(1, 2)};
    usrObjectLoose copy(set);
    EXPECT_EQ(copy, set);
    // An array shows whether storage is shared: if the copy were shallow, this push would also
    // give the source two points instead of one.
    copy.attr("points").coordArray().push_back(TmPoint<int>(3, 4));
    EXPECT_NE(copy, set);
    EXPECT_EQ(set.attrc("points").coordArray().size(), 1u);

    usrObjectLoose assigned;
    assigned.attr("other") = 1u;
    assigned = set;
    EXPECT_EQ(assigned, set);
    // Self-assignment must keep the contents; an assignment that cleared its target before copying
    // would lose them here.
    usrObjectLoose& alias = assigned;
    assigned = alias;
    EXPECT_EQ(assigned, set);
}

// Both sets hold a=1 and b=2, but "a" is at index 0 in one and at index 1 in the other, so they
// are unequal.
TEST(LooseSet, EqualityNeedsTheSameNamesAtTheSameIndexes)
{
    usrObjectLoose ab;
    ab.attr("a") = 1u;
    ab.attr("b") = 2u;
    usrObjectLoose ba;
    ba.attr("b") = 2u;
    ba.attr("a") = 1u;
    EXPECT_NE(ab, ba);

    usrObjectLoose other;
    other.attr("a") = "1";
    other.attr("b") = 2u;
    // Values of different types under the same name do not compare as unequal, they throw. The tag
    // in the message is that of the left operand, here uint.
    EXPECT_EQ(thrownMessage([&] { (void)(ab == other); }), "attribute::operator== compare different attr types=1");
}

TEST(LooseSet, SetGutsTakesCopiesOfNamesAndAttributes)
{
    usrObjectLoose source;
    source.attr("x") = 1u;
    source.attr("y") = 2u;
    usrObjectLoose target;
    target.attr("old") = true;
    target.setGuts(source.getNames(), source.getAttrs());
    EXPECT_EQ(target, source);
    // Writing 5 to the target while the source still reads 1 proves that the attributes were
    // copied, not shared.
    target.attr("x") = 5u;
    EXPECT_EQ(source.attrc("x").value(0u), 1u);

    // One name pointing at index 4 cannot describe two attributes. The call has to refuse before
    // it changes anything, so the target still reads 5 afterwards.
    std::map<std::string, int> badNames{{"x", 4}};
    EXPECT_EQ(thrownMessage([&] { target.setGuts(badNames, source.getAttrs()); }),
              "usrObjectLoose::setGuts names do not fit attributes");
    EXPECT_EQ(target.attrc("x").value(0u), 5u);
}

// setProf puts "_profile" and "_id" first, although the table does not list them, then the table's
// rows in their order, then the remaining attributes sorted by name.
TEST(Layout, ProfileAttributesComeFirstThenTheOthersByName)
{
    TestProfile things("things", kThingRows);
    usrObjectLoose set;
    set.attr("zeta") = 1u;
    set.attr("size") = 7u;
    set.setProf(&things);
    EXPECT_EQ(namesInIndexOrder(set), (std::vector<std::string>{"_profile", "_id", "name", "size", "zeta"}));
    // A value already present wins over the row's default of 3.
    EXPECT_EQ(set.attrc("size").value(0u), 7u);
    EXPECT_EQ(set.attrc("name").type(), atWstring);
    // The fallbacks "x" and 9 are not returned, so both leading attributes hold real values, an
    // empty text and 0, and are not null.
    EXPECT_EQ(set.attrc("_profile").value("x"), "");
    EXPECT_EQ(set.attrc("_id").value(9u), 0u);

    // The new name is appended after "zeta"; applying the same profile again sorts it in front.
    set.attr("alpha") = 2u;
    set.setProf(&things);
    EXPECT_EQ(namesInIndexOrder(set), (std::vector<std::string>{"_profile", "_id", "name", "size", "alpha", "zeta"}));
    EXPECT_EQ(set.attrc("zeta").value(0u), 1u);

    // Removing the profile drops no attributes: all six stay.
    set.setProf(nullptr);
    EXPECT_EQ(set.numOfAttrs(), 6u);
}

TEST(Layout, AnAttributeOfAnotherTypeThrowsAndLeavesTheSetAsItWas)
{
    TestProfile things("things", kThingRows);
    usrObjectLoose set;
    set.attr("zeta") = 1u;
    set.attr("size") = "big";
    // A deep copy taken beforehand lets the test compare names, order and values after the throw,
    // so a half-finished reordering would show.
    const usrObjectLoose before(set);
    EXPECT_EQ(thrownMessage([&] { set.setProf(&things); }),
              "usrObjectLoose::setProf attribute 'size' of the profile 'things' has different type (1) than an "
              "original type (8)");
    EXPECT_EQ(set, before);

    // Naming the attribute is enough to add it as null. Its tag 0 counts as a different type too,
    // so the profile's default does not fill it in.
    usrObjectLoose nullSize;
    nullSize.attr("size");
    EXPECT_EQ(thrownMessage([&] { nullSize.setProf(&things); }),
              "usrObjectLoose::setProf attribute 'size' of the profile 'things' has different type (1) than an "
              "original type (0)");
}

// The value an attribute of a profile starts with, from the default text of its row.
TEST(Layout, DefaultTextsConvertByTag)
{
    // Numbers are read up to the first character that does not fit, so "12abc" gives 12. For bool,
    // "1", "true" and "T" give true, while "yes" gives false. An enum takes the first of several
    // listed defaults, or the first valid value when there is no default. The point, MpvIds and
    // uint array rows start from a fixed value and take nothing from their text.
    const struct {
        atTypeTag tag;
        const wchar_t* defaultText;
        const char* validValues;
        attribute expected;
    } rows[] = {
        {atUint, L"42", nullptr, attribute(42u)},
        {atUint, nullptr, nullptr, attribute(0u)},
        {atUint, L"12abc", nullptr, attribute(12u)},
        {atInt, L"-7", nullptr, attribute(-7)},
        {atUshort, L"65535", nullptr, attribute(static_cast<unsigned short>(65535))},
        {atShort, L"-2", nullptr, attribute(static_cast<short>(-2))},
        {atBool, nullptr, nullptr, attribute(false)},
        {atBool, L"1", nullptr, attribute(true)},
        {atBool, L"true", nullptr, attribute(true)},
        {atBool, L"T", nullptr, attribute(true)},
        {atBool, L"yes", nullptr, attribute(false)},
        {atBool, L"0", nullptr, attribute(false)},
        {atDouble, L"2.5", nullptr, attribute(2.5)},
        {atEnum, L"green", "red,green,blue", attribute("green", "red,green,blue")},
        {atEnum, L"green,blue", "red,green,blue", attribute("green", "red,green,blue")},
        {atEnum, nullptr, "red,green,blue", attribute("red", "red,green,blue")},
        {atEnum, nullptr, nullptr, attribute(atEnum, "")},
        {atString, L"Z\u00fcrich", nullptr, attribute("Z\xc3\xbcrich")},
        {atWstring, L"w", nullptr, attribute(L"w", atWstring)},
        {atFilePath, L"icon.png", nullptr, attribute(L"icon.png", atFilePath)},
        {atCoord, L"1,2", nullptr, attribute(TmPoint<int>())},
        {atMpvIds, L"1", nullptr, attribute(MpvIds(0, 65535, 0, 0))},
        {atUintArray, L"1,2", nullptr, attribute(std::vector<unsigned>())},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tag);
        // Declared before the profile so that the table outlives it within each pass.
        const _attr_dscr attributes[] = {
            {"v", row.tag, nullptr, nullptr, -1, row.validValues, true, row.defaultText, true},
            {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
        };
        TestProfile prof("defaults", attributes);
        usrObjectLoose set;
        set.setProf(&prof);
        // The tag is checked on its own because comparing attributes of different tags throws
        // instead of reporting a plain mismatch.
        EXPECT_EQ(set.attrc("v").type(), row.tag);
        EXPECT_EQ(set.attrc("v"), row.expected);
    }
}

TEST(Layout, AnEnumDefaultOutsideTheValidValuesThrows)
{
    const _attr_dscr attributes[] = {
        {"colour", atEnum, nullptr, nullptr, -1, "red,green", true, L"purple", true},
        {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
    };
    TestProfile prof("colours", attributes);
    usrObjectLoose set;
    EXPECT_EQ(thrownMessage([&] { set.setProf(&prof); }),
              "attribute::setAllowedValues current value (purple) cannot be found between new allowed values");
    // The failure leaves the set untouched: not even "_profile" and "_id" were added.
    EXPECT_EQ(set.numOfAttrs(), 0u);
}

namespace {

// One case for both the narrow and the wide test. An empty filter matches as a prefix but not
// exactly, and a filter longer than the stored text never matches. The last row needs case folding
// beyond ASCII, since its stored text has a capital Ü and its filter a small ü.
struct MatchRow {
    const char* stored;
    const char* filter;
    SearchMode mode;
    bool matches;
};

// Matching of texts; narrow and wide texts match alike.
const MatchRow kTextMatches[] = {
    {"Market", "mar", smPrefix, true},
    {"MARS", "mar", smPrefix, true},
    {"Amar", "mar", smPrefix, false},
    {"Amar", "mar", smSubstring, true},
    {"Market", "mar", smSubstring, true},
    {"Market", "mar", smExact, false},
    {"mar", "mar", smExact, true},
    {"Market", "Market", smExact, true},
    {"Ma", "mar", smPrefix, false},
    {"Ma", "mar", smSubstring, false},
    {"anything", "", smPrefix, true},
    {"anything", "", smExact, false},
    {"Z\xc3\x9cRICH", "z\xc3\xbc", smPrefix, true},
};

// The stored set and the filter set both use the same attribute name, so match has a pair to
// compare.
usrObjectLoose oneAttribute(const attribute& value)
{
    usrObjectLoose set;
    set.attr("name") = value;
    return set;
}

} // namespace

TEST(Matching, WideTextsMatchByPrefixAndSubstringInAnyCase)
{
    for (const MatchRow& row : kTextMatches) {
        const std::wstring stored = velm::Transcoder::unicode(row.stored);
        const std::wstring filter = velm::Transcoder::unicode(row.filter);
        EXPECT_EQ(oneAttribute(attribute(stored.c_str(), atWstring))
                      .match(oneAttribute(attribute(filter.c_str(), atWstring)), row.mode),
                  row.matches)
            << row.stored << " / " << row.filter << " mode " << row.mode;
    }
}

TEST(Matching, NarrowTextsMatchLikeWideOnes)
{
    for (const MatchRow& row : kTextMatches) {
        EXPECT_EQ(oneAttribute(attribute(row.stored)).match(oneAttribute(attribute(row.filter)), row.mode), row.matches)
            << row.stored << " / " << row.filter << " mode " << row.mode;
    }
}

// Prefix and substring modes loosen the comparison only for narrow and wide text. For a file path
// "Mar" does not match "Market", and the number 12 is not matched by 1 as if it were digits.
TEST(Matching, FilePathsAndOtherTagsMatchByEqualityOnly)
{
    const usrObjectLoose path = oneAttribute(attribute(L"Market", atFilePath));
    EXPECT_FALSE(path.match(oneAttribute(attribute(L"Mar", atFilePath)), smPrefix));
    EXPECT_TRUE(path.match(oneAttribute(attribute(L"Market", atFilePath)), smSubstring));
    EXPECT_FALSE(oneAttribute(attribute(12u)).match(oneAttribute(attribute(1u)), smPrefix));
    // A prefix in another tag is no prefix.
    EXPECT_EQ(thrownMessage([] {
                  oneAttribute(attribute(L"Market", atWstring)).match(oneAttribute(attribute("Mar")), smPrefix);
              }),
              "attribute::operator== compare different attr types=9");
}

// The filter decides what is looked at: attributes that only the stored set has are not
// considered, so an empty filter matches.
TEST(Matching, FilterRules)
{
    usrObjectLoose stored;
    stored.attr("_profile") = "pins";
    stored.attr("_id") = 7u;
    stored.attr("colour") = attribute("green", "red,green");
    stored.attr("nothing");

    usrObjectLoose empty;
    EXPECT_TRUE(stored.match(empty, smExact));

    // A null value in the filter accepts whatever is stored under that name.
    usrObjectLoose anyId;
    anyId.attr("_id");
    EXPECT_TRUE(stored.match(anyId, smExact));

    // It works the other way round too: a stored null matches a filter value of 5.
    usrObjectLoose againstNull;
    againstNull.attr("nothing") = 5u;
    EXPECT_TRUE(stored.match(againstNull, smExact));

    // "_match" is not in the stored set, yet it does not make the match fail as another missing
    // name would.
    usrObjectLoose ignored;
    ignored.attr("_match") = "whatever";
    ignored.attr("_profile") = "pins";
    EXPECT_TRUE(stored.match(ignored, smExact));

    // The name itself must exist in the stored set, even when the filter's value is null.
    usrObjectLoose missing;
    missing.attr("size");
    EXPECT_FALSE(stored.match(missing, smExact));

    // A stored enum can be compared with plain text; this pair of types does not throw.
    usrObjectLoose byEnum;
    byEnum.attr("colour") = "green";
    EXPECT_TRUE(stored.match(byEnum, smExact));
    byEnum.attr("colour") = "red";
    EXPECT_FALSE(stored.match(byEnum, smExact));

    // Text "7" is not converted to the number 7. The mismatch throws, and the message carries the
    // stored attribute's tag.
    usrObjectLoose wrongTag;
    wrongTag.attr("_id") = "7";
    EXPECT_EQ(thrownMessage([&] { stored.match(wrongTag, smExact); }),
              "attribute::operator== compare different attr types=1");

    // All the filter's attributes must agree: an equal "_profile" does not make up for "_id" 8
    // against the stored 7.
    usrObjectLoose both;
    both.attr("_profile") = "pins";
    both.attr("_id") = 8u;
    EXPECT_FALSE(stored.match(both, smExact));
    both.attr("_id") = 7u;
    EXPECT_TRUE(stored.match(both, smExact));
}
