/*
 * Checks the word list of short forms and the shortening of whole names built on it. A lookup
 * takes one word and gives an empty string if there is no entry, while shorten hands back the text
 * unchanged in that case.
 */
#include "label_layout/dictionary.h"

#include <gtest/gtest.h>

using laytext_engine::dictionary;

TEST(Dictionary, HoldsEveryWordOnceWithItsExactLetters)
{
    const dictionary d;
    EXPECT_EQ(d.size(), 269u);
    EXPECT_EQ(d.abbrev(L"Broadway"), L"B'way");
    EXPECT_EQ(d.abbrev(L"BROADWAY"), L"B'WAY");
    EXPECT_EQ(d.abbrev(L"Mac"), L"Mc");
    EXPECT_EQ(d.abbrev(L"Schlossstrasse"), L"Schlossstr.");
    EXPECT_EQ(d.abbrev(L"Schloßstraße"), L"Schloßstr.");
    EXPECT_EQ(d.abbrev(L"Bahnhof"), L"Bhf");
    EXPECT_EQ(d.abbrev(L"Località"), L"Loc.");
    EXPECT_EQ(d.abbrev(L"náměstí"), L"nám.");
    // Letter case counts: "Street" has a short form, "street" has none.
    EXPECT_EQ(d.abbrev(L"street"), L"");
    EXPECT_EQ(d.abbrev(L""), L"");
}

// In "Church Road North" both Road and North have short forms, and only the later one changes. In
// "Rue  Neuve" the last word has none, so Rue is shortened, and both spaces stay.
TEST(Dictionary, ShortenReplacesTheLastWordThatHasAShortForm)
{
    const dictionary d;
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"High Street", L"High St"},
        {L"HIGH STREET", L"HIGH ST"},
        {L"high street", L"high street"},
        {L"Church Road North", L"Church Road N"},
        {L"Calle Mayor", L"c/ Mayor"},
        {L"Bahnhofstraße", L"Bahnhofstr."},
        {L"Bahnhofstrasse", L"Bahnhofstr."},
        {L"Sonnenallee", L"Sonnenallee"},
        {L"", L""},
        {L" Road", L" Rd"},
        {L" Sonnenallee", L" Sonnenallee"},
        {L"Road Works Ahead", L"Rd Works Ahead"},
        {L"Via-Roma Nuova", L"Via-Roma Nuova"},
        {L"Rue  Neuve", L"R  Neuve"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d.shorten(c.text), c.expected) << "'" << testing::PrintToString(std::wstring(c.text)) << "'";
}
