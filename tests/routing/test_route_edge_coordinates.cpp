// Edge polylines in planar metres: the scale, the azimuth along a polyline (equal points skipped,
// at a distance, in both directions) and the distance from a point.

#include "rtg/route_edge_coordinates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using rtg::RouteEdgeCoordinates;

constexpr double kPi = 3.141592653589793;
// One degree in map coordinates.
constexpr int kDegree = 3600000;

TEST(RouteEdgeCoordinates, PlanarMetresAndDistance)
{
    // At 60 degrees north a degree of longitude is half a degree of latitude in metres.
    const std::vector<TmPoint<int>> points{{0, 60 * kDegree}, {kDegree / 100, 60 * kDegree}};
    const RouteEdgeCoordinates line(geometry::VectorC(points.data(), 2));
    const geometry::Vector planar = line.planarize();
    ASSERT_EQ(planar.count(), 2u);
    EXPECT_NEAR(planar[1].x - planar[0].x, 0.5 * kDegree / 100 * RouteEdgeCoordinates::kMetresPerUnit, 1.0);
    EXPECT_EQ(planar[0].y, static_cast<int>(std::floor(60.0 * kDegree * RouteEdgeCoordinates::kMetresPerUnit + 0.5)));

    // 0.001 degree north of the middle of the line: about 111 m.
    int segment = 0;
    TmPoint<int> nearest;
    const unsigned metres = line.distancePlanar({kDegree / 200, 60 * kDegree + kDegree / 1000}, &segment, &nearest);
    EXPECT_NEAR(metres, 111, 1);
    EXPECT_EQ(segment, -1);
    EXPECT_EQ(nearest, TmPoint<int>(kDegree / 200, 60 * kDegree));
    EXPECT_EQ(RouteEdgeCoordinates().distancePlanar({0, 0}, nullptr, nullptr), 4294967295u);
}

TEST(RouteEdgeCoordinates, AzimuthSkipsEqualPointsAndWalksTheDistance)
{
    // At the equator: a repeated first point, 100 m east, then 100 m north.
    const int step = static_cast<int>(100 / RouteEdgeCoordinates::kMetresPerUnit);
    const std::vector<TmPoint<int>> points{{0, 0}, {0, 0}, {step, 0}, {step, step}};
    const RouteEdgeCoordinates line(geometry::VectorC(points.data(), 4));
    EXPECT_NEAR(line.planarAzimuth(0, true, 0), kPi / 2, 1e-6);      // east, past the repeated point
    EXPECT_NEAR(line.planarAzimuth(0, true, 200), kPi / 4, 1e-2);    // to the far corner
    EXPECT_NEAR(line.planarAzimuth(0, true, 150), std::atan2(100.0, 50.0), 1e-2);
    EXPECT_NEAR(line.planarAzimuth(0, true, 10000), kPi / 4, 1e-2);  // the line ends first
    EXPECT_NEAR(line.planarAzimuth(3, false, 0), kPi, 1e-6);         // back south
    EXPECT_NEAR(line.planarAzimuth(2, false, 0), -kPi / 2, 1e-6);    // back west
}

} // namespace
