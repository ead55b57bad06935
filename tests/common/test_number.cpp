/*
 * Checks number and text conversion, the stepping of Runner, the accepted data versions and the
 * atlas identifier table. The conversion tests pin the results for bad, wrapping and signed input,
 * since these come back as ordinary values. CountingRunner records what Runner reports through
 * progress(). The table test checks the rows first and then looks identifiers up in both
 * directions.
 */
#include "common/data_version.h"
#include "common/number.h"
#include "common/runner.h"

#include <gtest/gtest.h>

#include <clocale>
#include <set>
#include <string>

using velm::Number;
using velm::WNumber;

TEST(WNumber, IntegersFromText)
{
    EXPECT_EQ(WNumber::toInt(L"  -42abc"), -42);
    EXPECT_EQ(WNumber::toInt(L"abc"), 0);
    // The value is cut to 16 bits instead of being clamped: 70000 - 65536 = 4464.
    EXPECT_EQ(WNumber::toShort(L"70000"), static_cast<short>(70000));
    EXPECT_EQ(WNumber::toUnsignedShort(L"65535"), 65535);
    EXPECT_EQ(WNumber::toUnsignedInt(L"ff", WNumber::Hexadecimal), 255u);
    EXPECT_EQ(WNumber::toUnsignedInt(L"4000000000"), 4000000000u);
    // A text without digits gives the base value itself.
    EXPECT_EQ(WNumber::toUnsignedInt(L"zz", WNumber::Hexadecimal), 1u);
    EXPECT_EQ(WNumber::toUnsignedInt(L"zz", WNumber::Decimal), 0u);
}

TEST(WNumber, BigIntegersWrapAndTakeOneSign)
{
    EXPECT_EQ(WNumber::toSbig(L" -12x"), -12);
    EXPECT_EQ(WNumber::toSbig(L"\t+9223372036854775807"), INT64_MAX);
    // A minus sign gives 0 here, not the value wrapped around from 2^64.
    EXPECT_EQ(WNumber::toUbig(L"-5"), 0u);
    EXPECT_EQ(WNumber::toUbig(L"18446744073709551616"), 0u);  // 2^64 wraps to 0
    EXPECT_EQ(Number::toUbig("123456789012"), 123456789012u);
}

TEST(WNumber, FloatsAndBooleans)
{
    EXPECT_DOUBLE_EQ(WNumber::toDouble(L"3.25"), 3.25);
    EXPECT_DOUBLE_EQ(WNumber::toDouble(L"none"), 0.0);
    EXPECT_FLOAT_EQ(WNumber::toFloat(L"-0.5"), -0.5f);
    EXPECT_TRUE(WNumber::toBool(L"yes"));
    // The match is case sensitive.
    EXPECT_FALSE(WNumber::toBool(L"Yes"));
    EXPECT_STREQ(WNumber::toCWstring(false), L"no");
}

TEST(WNumber, TextFromNumbers)
{
    EXPECT_EQ(WNumber::toWstring(-7), L"-7");
    EXPECT_EQ(WNumber::toWstring(255u, WNumber::Hexadecimal), L"ff");
    EXPECT_EQ(WNumber::toWstring(static_cast<long long>(-5000000000)), L"-5000000000");
    EXPECT_EQ(WNumber::toWstring(3.14159, 2), L"3.14");
    EXPECT_EQ(WNumber::toWstring(2.5, 0), L"2");  // the C library rounds half to even
    EXPECT_EQ(Number::toString(4096u, Number::Hexadecimal), "1000");
    // An unsigned char is written as a number, not as the character with that code.
    EXPECT_EQ(Number::toString(static_cast<unsigned char>(200)), "200");
}

TEST(WNumber, DecimalPointWhateverTheLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The text behind the pointer may be overwritten by the next setlocale call, so it is copied
    // before the locale changes.
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "cs_CZ.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    EXPECT_DOUBLE_EQ(WNumber::toDouble(L"1.5"), 1.5);
    EXPECT_EQ(WNumber::toWstring(1.5, 1), L"1.5");
    // The locale belongs to the whole process and would leak into later tests. The checks above
    // use EXPECT, which carries on after a failure, so this line is still reached.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Number, UnsignedArray)
{
    // A text that is no number becomes 0 and keeps its place, so positions match the input.
    EXPECT_EQ(Number::toUnsignedIntArray({"1", "x", "30"}), (std::vector<unsigned>{1, 0, 30}));
}

namespace {

class CountingRunner : public velm::Runner {
public:
    // Returning false asks for a stop, which happens once the position reaches stopAt.
    bool progress() override
    {
        reports.push_back(position());
        return position() < stopAt;
    }
    std::vector<int> reports;
    int stopAt = 1000;
};

} // namespace

TEST(Runner, IncrementStopsBeforeTheCountAndResetCanJumpToTheEnd)
{
    CountingRunner runner;
    EXPECT_EQ(runner.count(), 100);
    runner.reset(3);
    EXPECT_TRUE(runner.reports.empty());
    for (int i = 0; i < 5; ++i)
        runner.increment();
    // With a count of 3 the position stays at 2, yet further increments still report. Reaching 3
    // takes reset(-1), which also reports, unlike reset(3).
    EXPECT_EQ(runner.reports, (std::vector<int>{1, 2, 2, 2, 2}));
    runner.reset(-1);
    EXPECT_EQ(runner.reports.back(), 3);
    runner.reset(10);
    runner.stopAt = 1;
    // Position 1 or higher is not below stopAt, so progress() returns false and increment() passes
    // that on.
    EXPECT_FALSE(runner.increment());
}

TEST(DataVersion, CompatibleVersions)
{
    EXPECT_EQ(velm::getCurrentDataVersion(), 28u);
    EXPECT_EQ(velm::getCurrentImportDataVersion(), 1000u);
    // The scan goes past both accepted areas to catch stray matches. Version 29, one above the
    // current 28, is accepted too.
    for (unsigned v = 0; v < 1100; ++v)
        EXPECT_EQ(velm::isDataVersionCompatible(v), (v >= 23 && v <= 29) || v == 1000) << v;
}

TEST(AtlasIds, TableShapeAndLookups)
{
    unsigned rows = 0;
    const velm::AtlasIdRow* table = velm::atlasIdTable(rows);
    // ASSERT ends the test here on a wrong row count, before the table is indexed.
    ASSERT_EQ(rows, 307u);
    EXPECT_STREQ(table[0].identifier, "user");
    // A row's place is not its index: row 3 holds index 4.
    EXPECT_EQ(table[3].index, 4);

    std::set<std::string> names;
    unsigned mapSets = 0, importSlots = 0, extras = 0;
    for (unsigned i = 0; i < rows; ++i) {
        // insert() reports false in second for a repeated name, so this proves the identifiers
        // unique.
        EXPECT_TRUE(names.insert(table[i].identifier).second) << table[i].identifier;
        EXPECT_LT(std::string(table[i].identifier).size(), 64u);
        EXPECT_LT(table[i].index, velm::maxMapIndex());
        const unsigned index = table[i].index;
        // A comparison adds 0 or 1. The first range has 216 possible indexes and 177 rows, while
        // the other two have as many rows as indexes.
        mapSets += index >= 10 && index <= 225;
        importSlots += index >= 226 && index <= 255;
        extras += index >= 1024 && index <= 1119;
    }
    EXPECT_EQ(mapSets, 177u);
    EXPECT_EQ(importSlots, 30u);
    EXPECT_EQ(extras, 96u);

    // Import slots run backwards from 255, so import_29 is at 255 - 29 = 226.
    EXPECT_EQ(velm::atlasID2Index("import_0"), 255);
    EXPECT_EQ(velm::atlasID2Index("import_29"), 226);
    EXPECT_EQ(velm::atlasID2Index("user"), 1);
    // 0xFFFF means not found, and it is also the answer for null. The lookup is case sensitive.
    EXPECT_EQ(velm::atlasID2Index("USER"), 0xFFFF);
    EXPECT_EQ(velm::atlasID2Index(nullptr), 0xFFFF);
    // An index without a row gives null, so the result needs a check before use as text.
    EXPECT_EQ(velm::atlasIndex2ID(5), nullptr);
    EXPECT_STREQ(velm::atlasIndex2ID(3), "import");
}
