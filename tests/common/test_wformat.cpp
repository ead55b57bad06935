/*
 * Checks a printf-like formatter that reads format strings by the Windows rules on any platform
 * and returns the result as a string. formatWide and formatNarrow share the conversions but differ
 * in which of %s and %S is the wide one. Narrow text is UTF-8 on both sides, numbers use a decimal
 * point whatever the locale, and odd formats still give a defined text.
 */
#include "common/platform/wformat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <climits>

using velm::platform::formatNarrow;
using velm::platform::formatWide;

TEST(WideFormat, StringsFollowTheWindowsConvention)
{
    // In a wide format %s and %c are wide, %hs and %hc narrow, %ls always wide, %S narrow.
    EXPECT_EQ(formatWide(L"[%s]", L"wide"), L"[wide]");
    EXPECT_EQ(formatWide(L"[%hs]", "narrow"), L"[narrow]");
    EXPECT_EQ(formatWide(L"[%ls]", L"wide"), L"[wide]");
    EXPECT_EQ(formatWide(L"[%S]", "narrow"), L"[narrow]");
    EXPECT_EQ(formatWide(L"[%c%hc]", L'ž', 'a'), L"[ža]");
    EXPECT_EQ(formatWide(L"[%hs]", "M\xC3\xBCller"), L"[Müller]");
    EXPECT_EQ(formatWide(L"[%5s|%-5s|%.2s]", L"ab", L"ab", L"abcdef"), L"[   ab|ab   |ab]");
    // The cast gives the null the pointer type that %s reads.
    EXPECT_EQ(formatWide(L"[%s]", static_cast<const wchar_t*>(nullptr)), L"[(null)]");
}

TEST(NarrowFormat, StringsFollowTheWindowsConvention)
{
    EXPECT_EQ(formatNarrow("[%s]", "narrow"), "[narrow]");
    // The mirror of the wide case: in a narrow format %S takes a wide text. The expected literal
    // is split so that the "e" does not join the hex escape.
    EXPECT_EQ(formatNarrow("[%ls|%S]", L"wide", L"Straße"), "[wide|Stra\xC3\x9F" "e]");
    EXPECT_EQ(formatNarrow("caf\xC3\xA9 %d", 7), "caf\xC3\xA9 7");
}

TEST(WideFormat, Numbers)
{
    struct Case {
        std::wstring got;
        std::wstring expected;
    };
    // %hd and %hu keep the low 16 bits: 70000 - 65536 = 4464. A negative width passed for * aligns
    // to the left, so 4.0 with width -6 is followed by three blanks, plus the one in the format.
    const Case cases[] = {
        {formatWide(L"%d|%i|%u", -5, 7, 4000000000u), L"-5|7|4000000000"},
        {formatWide(L"%x|%X|%08x|%#x", 255u, 255u, 255u, 255u), L"ff|FF|000000ff|0xff"},
        {formatWide(L"%I64d|%I64u", -9000000000LL, 18000000000000000000ULL), L"-9000000000|18000000000000000000"},
        {formatWide(L"%lld|%llu", LLONG_MIN, ULLONG_MAX), L"-9223372036854775808|18446744073709551615"},
        {formatWide(L"%ld|%lu", -3L, 3UL), L"-3|3"},
        {formatWide(L"%hd|%hu", 70000, 70000), L"4464|4464"},
        {formatWide(L"%04d/%02d/%02d", 2026, 1, 5), L"2026/01/05"},
        {formatWide(L"%.03lf|%.2f|%e", 1.5, 2.345, 1000.0), L"1.500|2.35|1.000000e+03"},
        {formatWide(L"%*.*lf m", 6, 2, 400.0), L"400.00 m"},
        {formatWide(L"%*.*lf m", -6, 1, 4.0), L"4.0    m"},
        {formatWide(L"%Iu", static_cast<size_t>(42)), L"42"},
        {formatWide(L"100%%"), L"100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(WideFormat, NumbersIgnoreTheEnvironmentsDecimalComma)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the text that the pointer refers to.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale changes nothing, so the skip has no locale to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "cs_CZ.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    EXPECT_EQ(formatWide(L"%.1f", 2.5), L"2.5");
    // The locale belongs to the whole process and would reach later tests. The check above is an
    // EXPECT, so this line runs even when it fails.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(WideFormat, OddSpecificationsAreHarmless)
{
    // %n writes nothing; an unknown conversion is copied as written; a trailing % stays.
    int sink = 0;
    EXPECT_EQ(formatWide(L"a%nb", &sink), L"ab");
    EXPECT_EQ(sink, 0);
    EXPECT_EQ(formatWide(L"[%y]"), L"[%y]");
    EXPECT_EQ(formatWide(L"50%"), L"50%");
    EXPECT_EQ(formatWide(nullptr), L"");
}
