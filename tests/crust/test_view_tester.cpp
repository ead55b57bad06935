/*
 * Checks that a comma-separated position line decodes into signed decimal degrees, azimuth, zoom
 * and tilt, prints in a fixed text form, and is refused when incomplete or not numeric.
 */
#include "crust/view_tester.h"

#include <gtest/gtest.h>

using crust::ViewTester;

namespace {

TEST(ViewTesterPosition, DecodesDegreesMinutesAndHemispheres)
{
    ViewTester::Position p;
    ASSERT_TRUE(ViewTester::readPosition("4344.3000,N,00725.2500,E,90,2.5,30", p));
    // The last two digits before the point are whole minutes: 4344.3000 is 43 degrees 44.3
    // minutes, about 43.73833.
    EXPECT_NEAR(p.latitude, 43 + 44.3 / 60, 1e-9);
    EXPECT_NEAR(p.longitude, 7 + 25.25 / 60, 1e-9);
    EXPECT_EQ(p.azimuth, 90);
    EXPECT_EQ(p.zoom, 2.5);
    EXPECT_EQ(p.tilt, 30);
    EXPECT_EQ(ViewTester::positionText(p),
              "latitude: 43.73833, longitude: 7.42083, zoom 2.50, azimuth 90.00, tilt 30.000000");

    // Lower-case letters count; any other letter turns the sign.
    ASSERT_TRUE(ViewTester::readPosition("4230.0000,n,00130.0000,w,0,1,0\r", p));
    // The carriage return ending this line must not make the read fail.
    EXPECT_DOUBLE_EQ(p.latitude, 42.5);
    EXPECT_DOUBLE_EQ(p.longitude, -1.5);
    ASSERT_TRUE(ViewTester::readPosition("3356.0000,S,01825.5000,e,0,1,0", p));
    // The sign covers degrees and minutes together, giving about -33.9333.
    EXPECT_DOUBLE_EQ(p.latitude, -(33 + 56.0 / 60));
    EXPECT_DOUBLE_EQ(p.longitude, 18 + 25.5 / 60);

    // Fewer than seven values end the file.
    for (const char* line : {"", "4344.3000,N,00725.2500,E,90,2.5", "latitude,N,1,E,1,1,1"})
        EXPECT_FALSE(ViewTester::readPosition(line, p)) << line;
}

} // namespace
