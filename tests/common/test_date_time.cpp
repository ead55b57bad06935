/*
 * Builds dates and times from plain numbers with at() and compares them with expected values built
 * the same way, across day, month and year ends. The shift between local time and UTC is one
 * static of DateTime for the whole process, so the two tests that set it hold a ShiftGuard and
 * leave the other tests the value they started with.
 */
#include "common/date_time.h"

#include <gtest/gtest.h>

using velm::Date;
using velm::DateTime;
using velm::Time;

namespace {

DateTime at(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s)
{
    DateTime t;
    t.init(y, mo, d, h, mi, s);
    return t;
}

// Restores the shift between local time and UTC after a test.
struct ShiftGuard {
    // Read when the guard is made, so the guard has to be declared before the test assigns a new
    // shift.
    std::int32_t saved = DateTime::m_timeLocal2UtcSeconds;
    ~ShiftGuard() { DateTime::m_timeLocal2UtcSeconds = saved; }
};

} // namespace

TEST(Date, PackedWordsOrderChronologically)
{
    const Date d(2024, 2, 29);
    // The year starts at bit 16, the month at bit 8 and the day at bit 0, so comparing the words
    // as integers compares the dates: 2023-12-31 is less than 2024-02-29 because the year decides
    // first.
    EXPECT_EQ(d.value(), (2024u << 16) | (2u << 8) | 29u);
    EXPECT_LT(Date(2023, 12, 31).value(), d.value());
    EXPECT_EQ(Time(13, 5, 9).value(), (13u << 16) | (5u << 8) | 9u);
}

TEST(Date, Validity)
{
    EXPECT_FALSE(Date().valid(false));
    EXPECT_FALSE(Date().valid(true));
    // Taken from the clock, so that the bound stays right as years pass: with true next year is
    // accepted and the one after it is not, with false both would be.
    const unsigned thisYear = DateTime::currentUtcDateTime().date().year();
    EXPECT_TRUE(Date(thisYear + 1, 6, 1).valid(true));
    EXPECT_FALSE(Date(thisYear + 2, 6, 1).valid(true));
    EXPECT_TRUE(Date(thisYear + 2, 6, 1).valid(false));
}

TEST(DateTime, Arithmetic)
{
    // 30 + 45 = 75 seconds carry into the minute, the hour and the day, and 2024 is a leap year,
    // so the day is February 29.
    EXPECT_EQ(at(2024, 2, 28, 23, 59, 30) + 45, at(2024, 2, 29, 0, 0, 15));
    EXPECT_EQ(at(2023, 12, 31, 12, 0, 0) + 86400, at(2024, 1, 1, 12, 0, 0));
    EXPECT_EQ(at(2024, 3, 1, 0, 0, 0) + (-1), at(2024, 2, 29, 23, 59, 59));
    EXPECT_EQ(at(2024, 1, 2, 0, 0, 0) - at(2024, 1, 1, 23, 0, 0), 3600);
    EXPECT_EQ(Date(2024, 12, 31) + 1, Date(2025, 1, 1));
    EXPECT_EQ(Date(2024, 3, 1) + (-1), Date(2024, 2, 29));
    EXPECT_EQ(Time(10, 0, 0) - Time(9, 59, 1), 59);
}

TEST(DateTime, OrderAndWeekDay)
{
    EXPECT_LT(at(2024, 1, 1, 23, 59, 59), at(2024, 1, 2, 0, 0, 0));
    EXPECT_LE(at(2024, 1, 1, 0, 0, 0), at(2024, 1, 1, 0, 0, 0));
    EXPECT_GT(at(2025, 1, 1, 0, 0, 0), at(2024, 12, 31, 23, 0, 0));
    EXPECT_EQ(at(2026, 12, 14, 8, 0, 0).weekDay(), DateTime::Monday);
    EXPECT_EQ(at(1970, 1, 1, 0, 0, 0).weekDay(), DateTime::Thursday);
    EXPECT_EQ(at(2000, 1, 2, 0, 0, 0).weekDay(), DateTime::Sunday);
}

TEST(DateTime, ShiftBetweenLocalTimeAndUtc)
{
    ShiftGuard guard;
    DateTime::m_timeLocal2UtcSeconds = -90 * 60;
    // The shift is added on the way to local time and taken off on the way to UTC: 01:00 less 90
    // minutes is 23:30 of the year before.
    EXPECT_EQ(at(2024, 1, 1, 1, 0, 0).toLocal(), at(2023, 12, 31, 23, 30, 0));
    EXPECT_EQ(at(2023, 12, 31, 23, 30, 0).toUtc(), at(2024, 1, 1, 1, 0, 0));
}

TEST(DateTime, SystemRulesRoundTrip)
{
    ShiftGuard guard;
    DateTime::m_timeLocal2UtcSeconds = DateTime::kSystemRules;
    const DateTime utc = at(2024, 7, 1, 12, 0, 0);
    // Comparing the round trip with its start needs no knowledge of the machine's time zone.
    EXPECT_EQ(utc.toLocal().toUtc(), utc);
}

TEST(DateTime, Text)
{
    EXPECT_EQ(at(2026, 1, 5, 7, 8, 9).text(), L"2026/01/05 07:08:09");
}
