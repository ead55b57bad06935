/*
 * Checks that GpsData tells present fields from absent ones and merges two fixes by that
 * difference. An absent field holds a marker value, such as 32767 for altitude, and the setters
 * replace it. The merge tests start from a filled fix and compare whole objects, so a field
 * changed by mistake also fails them.
 */
#include "common/gps_data.h"

#include <gtest/gtest.h>

namespace {

// Fills the coordinate, motion, time and state fields, so a merge that wrongly overwrites or
// clears one shows up in the comparison.
gps::GpsData fullFix()
{
    gps::GpsData fix;
    fix.setCoordinate(TmPoint<int>(41460000, 173222280));
    fix.setAltitude(545);
    fix.setSpeed(41);
    fix.setCourse(84);
    fix.setDate(velm::Date(1994, 3, 23));
    fix.setTime(velm::Time(12, 35, 19));
    fix.setSatellites(8);
    fix.setFixState(gps::GpsData::FixValid);
    return fix;
}

TEST(GpsData, ANewFixHasNoField)
{
    const gps::GpsData fix;
    EXPECT_FALSE(fix.coordinateValid());
    EXPECT_EQ(fix.coordinate(), TmPoint<int>::invalid());
    EXPECT_EQ(fix.altitude(), 32767);
    EXPECT_EQ(fix.speed(), 65535);
    EXPECT_EQ(fix.course(), 32767);
    EXPECT_FALSE(fix.courseValid());
    EXPECT_EQ(fix.date().value(), 4294967295u);
    EXPECT_EQ(fix.time().value(), 4294967295u);
    EXPECT_EQ(fix.satellites(), 15u);
    EXPECT_EQ(fix.fixState(), 2u);
    // 0x2F is 15 + 2 * 16, the satellites and fix state values checked just above.
    EXPECT_EQ(fix.flags(), 0x2F);

    gps::GpsData used = fullFix();
    used.invalidate();
    EXPECT_EQ(used, fix);
}

TEST(GpsData, CoordinateIsValidOnTheEarthOnly)
{
    gps::GpsData fix;
    struct Row {
        int lon, lat;
        bool valid;
    };
    // The limits themselves are valid and one unit beyond is not. The extreme ints catch a range
    // check that overflows, for instance by negating the smallest one.
    for (const Row row : {Row{0, 0, true}, Row{-648000000, 324000000, true}, Row{648000001, 0, false},
                          Row{0, -324000001, false}, Row{2147483647, 0, false}, Row{-2147483647 - 1, 0, false}}) {
        fix.setCoordinate(TmPoint<int>(row.lon, row.lat));
        EXPECT_EQ(fix.coordinateValid(), row.valid) << row.lon << " " << row.lat;
    }
    fix.invalidateCoordinate();
    EXPECT_FALSE(fix.coordinateValid());
}

TEST(GpsData, CourseMeansSomethingOnlyWhileMovingWhenAsked)
{
    gps::GpsData fix;
    fix.setCourse(90);
    EXPECT_TRUE(fix.courseValid());
    // With true, an absent speed counts as not moving, just like speed 0.
    EXPECT_FALSE(fix.courseValid(true));
    fix.setSpeed(0);
    EXPECT_FALSE(fix.courseValid(true));
    fix.setSpeed(3);
    EXPECT_TRUE(fix.courseValid(true));
}

TEST(GpsData, MergeValidTakesOnlyPresentFieldsAndMergeTakesWhatItIsTold)
{
    gps::GpsData partial;
    partial.setSpeed(10);
    partial.setFixState(gps::GpsData::FixInvalid);
    partial.setLatitude(5); // half a coordinate is none

    gps::GpsData merged = fullFix();
    merged.mergeValid(partial);
    gps::GpsData expected = fullFix();
    expected.setSpeed(10);
    // FixInvalid is a present value, unlike the state of a new fix, so mergeValid copies it over
    // FixValid.
    expected.setFixState(gps::GpsData::FixInvalid);
    EXPECT_EQ(merged, expected);

    gps::GpsData all = fullFix();
    // merge copies absent fields too, so the result equals partial, half coordinate included.
    all.merge(partial, gps::GpsData::FieldAll);
    EXPECT_EQ(all, partial);

    gps::GpsData some = fullFix();
    // Merging from an empty fix clears the chosen fields. The fix state must stay 1 although
    // satellites, a neighbour in flags, is reset.
    some.merge(gps::GpsData(), gps::GpsData::FieldAltitude | gps::GpsData::FieldTime | gps::GpsData::FieldSatellites);
    EXPECT_EQ(some.altitude(), 32767);
    EXPECT_FALSE(some.timeValid());
    EXPECT_EQ(some.satellites(), 15u);
    EXPECT_EQ(some.fixState(), 1u);
    EXPECT_TRUE(some.coordinateValid());
}

} // namespace
