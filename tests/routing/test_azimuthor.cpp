// Turn angles between two edge polylines and the standard manoeuvres of their sectors.

#include "rtg/azimuthor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using rtg::Azimuthor;

constexpr double kPi = 3.14159265358979323846;

// A polyline from points given in steps of 1000 map units (about 30 m north, 22 m east here).
geometry::Vector line(std::initializer_list<std::pair<int, int>> steps)
{
    geometry::Vector out;
    for (const auto& [x, y] : steps)
        out.addPoint(TmPoint<int>(26712000 + 1000 * x, 157428000 + 1000 * y));
    return out;
}

TEST(Azimuthor, SectorsAndTheirCentres)
{
    const struct {
        std::uint16_t angle;
        rtg::StandardManoeuvreParameter parameter;
    } bounds[] = {{0, rtg::TurnSharpRight},        {44, rtg::TurnSharpRight},        {45, rtg::TurnRight},
                  {139, rtg::TurnRight},           {140, rtg::BearRight},            {154, rtg::BearRight},
                  {155, rtg::ContinueStraightAhead}, {204, rtg::ContinueStraightAhead}, {205, rtg::BearLeft},
                  {219, rtg::BearLeft},            {220, rtg::TurnLeft},             {314, rtg::TurnLeft},
                  {315, rtg::TurnSharpLeft},       {359, rtg::TurnSharpLeft}};
    for (const auto& b : bounds) {
        std::int16_t deviation = 0;
        EXPECT_EQ(Azimuthor::angle2manoeuvre(b.angle, deviation), b.parameter) << b.angle;
        EXPECT_EQ(deviation, Azimuthor::manoeuvre2angle(b.parameter) - b.angle) << b.angle;
    }
    const std::uint16_t centres[] = {22, 92, 147, 180, 212, 267, 337};
    for (int p = 1; p <= 7; ++p) {
        const auto parameter = static_cast<rtg::StandardManoeuvreParameter>(p);
        EXPECT_EQ(Azimuthor::manoeuvre2angle(parameter), centres[p - 1]);
        std::int16_t deviation = 1;
        EXPECT_EQ(Azimuthor::angle2manoeuvre(centres[p - 1], deviation), parameter);
        EXPECT_EQ(deviation, 0);
    }
    EXPECT_EQ(Azimuthor::manoeuvre2angle(rtg::TurnBack), 0);
    EXPECT_EQ(Azimuthor::manoeuvre2angle(static_cast<rtg::StandardManoeuvreParameter>(0)), 0xFFFF);
    EXPECT_EQ(Azimuthor::manoeuvre2angle(static_cast<rtg::StandardManoeuvreParameter>(9)), 0xFFFF);

    EXPECT_EQ(Azimuthor::normalizeAngle(-1), 359);
    EXPECT_EQ(Azimuthor::normalizeAngle(720), 0);
    EXPECT_EQ(Azimuthor::normalizeAngle(-721), 359);
    const double average = Azimuthor::averageAngle(350 * kPi / 180, 10 * kPi / 180);
    EXPECT_NEAR(average, 2 * kPi, 1e-12);
    EXPECT_NEAR(Azimuthor::normalizeAngle(average + 1e-15), 0, 1e-9);
}

TEST(Azimuthor, TurnAnglesOfPolylinesThatMeet)
{
    const geometry::Vector north = line({{0, -4}, {0, -2}, {0, 0}});
    const struct {
        geometry::Vector out;
        unsigned distance;
        std::uint16_t low, high; // the angle expected
    } cases[] = {
        {line({{0, 0}, {0, 3}}), 0, 180, 180},            // straight on
        {line({{0, 0}, {3, 0}}), 0, 89, 91},              // right
        {line({{0, 0}, {-3, 0}}), 0, 269, 271},           // left
        {line({{0, 0}, {3, 3}}), 0, 125, 145},            // half right
        {line({{0, 0}, {0, 1}, {3, 1}}), 0, 175, 185},    // straight on, then right further on
        {line({{0, 0}, {0, 1}, {3, 1}}), 200, 90, 135},   // ... which a far look sees
    };
    for (const auto& c : cases) {
        const std::uint16_t angle = Azimuthor::angle(north, c.out, c.distance, false);
        EXPECT_GE(angle, c.low) << c.distance;
        EXPECT_LE(angle, c.high) << c.distance;
    }
    // An incoming polyline whose last segment has no length reads as straight on.
    EXPECT_EQ(Azimuthor::angle(line({{0, -2}, {0, 0}, {0, 0}}), line({{0, 0}, {3, 0}}), 0, false), 180);
    // Almost straight back, on the right or on the left of the way in.
    EXPECT_LT(Azimuthor::angle(north, line({{0, 0}, {1, -4}}), 0, false), 45);
    EXPECT_GT(Azimuthor::angle(north, line({{0, 0}, {-1, -4}}), 0, false), 315);
}

TEST(Azimuthor, ThePointPositionIsTheSideSeenAlongTheLine)
{
    const geometry::Vector north = line({{0, -4}, {0, 0}, {0, 4}});
    EXPECT_EQ(Azimuthor::pointPosition(north, line({{-2, 1}})[0]), 1);
    EXPECT_EQ(Azimuthor::pointPosition(north, line({{2, -3}})[0]), 2);
    EXPECT_EQ(Azimuthor::pointPosition(north, line({{0, 2}})[0]), 0);
}

} // namespace
