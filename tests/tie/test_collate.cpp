/*
 * Checks how texts are folded into sort keys and how those keys are compared, searched and used
 * for highlighting. Collate turns wide or narrow text into a SortKey, a row of byte selectors in
 * which one character may take several places. The SortKey tests skip the folding and build keys
 * from raw bytes, so that a failure there points to the key operations and not to the tables.
 */
#include "tie_base/collate.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tie;

namespace {

using Ranges = std::vector<std::pair<unsigned, unsigned>>;

std::string key(const Collate& collation, const std::wstring& text) { return collation.getSortKey(text).dump(); }

// Takes the bytes as they are, without folding. The cast keeps bytes from 0x80 up from arriving as
// negative values.
Collate::SortKey keyOf(const std::string& bytes)
{
    Collate::SortKey result;
    for (const char byte : bytes)
        result.appendToSelector(static_cast<std::uint8_t>(byte));
    return result;
}

std::string bytes(const std::vector<std::uint8_t>& selectors) { return std::string(selectors.begin(), selectors.end()); }

} // namespace

TEST(Collate, WideKeysFoldCaseAccentsAndScripts)
{
    const Collate collation;
    // Keys can be longer than their text: ü gives UE and ß gives SS, while the point in "1.5"
    // becomes a space and so separates words.
    const struct {
        std::wstring text;
        std::string key;
    } cases[] = {
        {L"Müller-Lüdenscheid", "MUELLER LUEDENSCHEID"},
        {L"Straße", "STRASSE"},
        {L"Ærø", "AEROE"},
        {L"é", "E"},
        {L"1.5", "1 5"},
        {L"Łódź", "LODZ"},
        {L"Αθήνα", "ATHINA"},
        {L"Жук", "ZHUK"},
        {L"Щука", "SCUKA"},
        {L"\u0640", "-"},
        {L"\u0E52\u0E55", "25"},
        {L"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key(collation, c.text), c.key) << "text of " << c.key;
    EXPECT_EQ(collation.getSortKey(L"é"), collation.getSortKey(L"E"));
}

TEST(Collate, CodeUnitsBeyondTheTableFoldToSpacesOrEndAPattern)
{
    const Collate collation;
    // Three units lie outside the table. getSortKey turns each into a space, giving "AB", space,
    // "C", space, space; the slow variant stops at the first and keeps only "AB".
    const std::wstring text = std::wstring(L"ab") + wchar_t(0x1000) + L"c" + wchar_t(0x1F600) + wchar_t(-1);
    EXPECT_EQ(key(collation, text), "AB C  ");
    EXPECT_EQ(collation.getSortKeySafeAndSlow(text).dump(), "AB");
    EXPECT_EQ(collation.getSortKeySafeAndSlow(L"Brno").dump(), "BRNO");
}

TEST(Collate, NarrowKeysUseTheirCodePageSet)
{
    const Collate collation;
    // ISO-8859-2 0xB3 is ł, which the wide table folds to L; its narrow set keeps a space.
    EXPECT_EQ(collation.getSortKey(std::string("\xB3"), codepageSet(1)).dump(), " ");
    EXPECT_EQ(key(collation, L"\u0142"), "L");
    // The hex escape ends at the l, which is not a hex digit. Without a set the same key results
    // as with set 0.
    EXPECT_EQ(collation.getSortKey(std::string("M\xFCller"), codepageSet(0)).dump(), "MUELLER");
    EXPECT_EQ(collation.getSortKey(std::string("M\xFCller"), nullptr).dump(), "MUELLER");
}

TEST(SortKey, ComparesAsUnsignedBytesWithPrefixesFirst)
{
    EXPECT_LT(keyOf("AB"), keyOf("ABC"));
    EXPECT_LT(keyOf("ABC"), keyOf("B"));
    // 0xC8 is greater than 'Z' (0x5A) only when read as unsigned; as signed char it would be
    // negative and sort first.
    EXPECT_GT(keyOf("A\xC8"), keyOf("AZ"));
    EXPECT_EQ(keyOf("AB"), keyOf("AB"));
    EXPECT_NE(keyOf("AB"), keyOf("A"));
    EXPECT_FALSE(keyOf("AB") < keyOf("AB"));
}

TEST(SortKey, SelectorsAndPrefixTests)
{
    const Collate::SortKey brno = keyOf("BRNO SEVER");
    EXPECT_EQ(brno.selectorSize(), 10u);
    EXPECT_EQ(brno.getSelector(0), 'B');
    // Index 10 is one past the last selector and gives 0 rather than an error, which callers can
    // use as an end sign.
    EXPECT_EQ(brno.getSelector(10), 0);
    EXPECT_TRUE(brno.beginsWith(keyOf("BRNO")));
    EXPECT_TRUE(brno.beginsWith(keyOf("")));
    EXPECT_FALSE(keyOf("BR").beginsWith(keyOf("BRNO")));
    // Answers the selector right after the prefix, here the space after BRNO; when the prefix is
    // the whole key, nothing follows and the result is 0.
    EXPECT_EQ(brno.getSelectorBeginLike(keyOf("BRNO")), ' ');
    EXPECT_EQ(brno.getSelectorBeginLike(brno), 0);
    EXPECT_TRUE(brno.contains(keyOf("O SE")));
    EXPECT_TRUE(brno.contains(keyOf("")));
    EXPECT_FALSE(brno.contains(keyOf("SEVERO")));
    // Occurrences at either end, after a false start on the first byte, and of the whole key.
    const struct {
        const char* key;
        const char* part;
        bool found;
    } parts[] = {{"BRNO SEVER", "VER", true},
                 {"BRNO SEVER", "R", true},
                 {"BRNO SEVER", "BRNO SEVER", true},
                 {"AAAB", "AAB", true},
                 {"ABAB", "BAC", false},
                 {"BRNO", "BRNO ", false},
                 {"", "", true},
                 {"", "A", false}};
    for (const auto& c : parts) {
        EXPECT_EQ(keyOf(c.key).contains(keyOf(c.part)), c.found) << c.key << " / " << c.part;
        // The static form works on raw strings and has to agree with the member in every row.
        EXPECT_EQ(Collate::SortKey::contains(c.key, c.part), c.found) << c.key << " / " << c.part;
    }
}

TEST(SortKey, WordsBeginAtTheStartOrAfterASpace)
{
    const Collate::SortKey name = keyOf("MUELLER LUEDENSCHEID");
    EXPECT_TRUE(name.wordsBeginWith(keyOf("LUE")));
    EXPECT_TRUE(name.wordsBeginWith(keyOf("MUE")));
    EXPECT_FALSE(name.wordsBeginWith(keyOf("UEL")));
    EXPECT_TRUE(name.wordsBeginWith(keyOf("")));
    EXPECT_FALSE(keyOf("AB").wordsBeginWith(keyOf("ABC")));
    // A later occurrence at a word start counts even when an earlier one is inside a word.
    EXPECT_TRUE(keyOf("XAB AB").wordsBeginWith(keyOf("AB")));
}

TEST(SortKey, SelectorsAfterAPrefixAtWordStarts)
{
    // With "A" the words AB and AC give B and C, while the final A has nothing after it and adds
    // nothing. The double space adds no entry for an empty word. In "ABX AB AC" the prefix "AB" is
    // followed by X and then by a space, which counts as a selector.
    const Collate::SortKey key = keyOf("AB  AC A");
    EXPECT_EQ(bytes(key.getSelectorsWordsBegin(keyOf("A"))), "BC");
    EXPECT_EQ(bytes(key.getSelectorsWordsBegin(keyOf(""))), "AAA");
    EXPECT_EQ(bytes(keyOf("ABX AB AC").getSelectorsWordsBegin(keyOf("AB"))), "X ");
    EXPECT_TRUE(keyOf("A").getSelectorsWordsBegin(keyOf("AB")).empty());
}

TEST(Collate, HighlightFindsPatternsAtWordStarts)
{
    const Collate collation;
    // Ranges are positions in the text, not in the key, and the end is exclusive: "haupt" covers 0
    // to 4 and gives {0, 5}. Ä folds to AE, so "a" matches only half of it and gives the empty
    // range {0, 0}, while "ae" covers it whole with {0, 1}. "straße" within "Hauptstraße" does not
    // begin a word and is not found. An empty pattern marks the whole text.
    const struct {
        std::wstring text;
        std::wstring pattern;
        Ranges ranges;
    } cases[] = {
        {L"Hauptstraße 5", L"straße", {}},
        {L"Hauptstraße 5", L"haupt", {{0, 5}}},
        {L"Ärger", L"a", {{0, 0}}},
        {L"Ärger", L"ae", {{0, 1}}},
        {L"Nové Město", L"měs", {{5, 8}}},
        {L"Straße Straße", L"strass", {{0, 5}, {7, 12}}},
        {L"Berlin", L"", {{0, 6}}},
        {L"", L"", {{0, 0}}},
        {L"", L"a", {}},
        {L"A A", L"a a", {{0, 3}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collation.highlight(c.text, c.pattern), c.ranges)
            << std::string(c.text.begin(), c.text.end()) << " / " << std::string(c.pattern.begin(), c.pattern.end());
    }
}
