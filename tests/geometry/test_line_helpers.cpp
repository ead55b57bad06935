// The measures and tests of point lists that the map view, find on map and routing ask for:
// lengths along the earth and azimuths (against PROJ's geodesic on the WGS84 ellipsoid), planar
// areas, points on and beside lines, crossing lines, and the border operations of zooming out
// by a drawn rectangle (against hand-worked examples).

#include "common/geometry/border.h"
#include "common/geometry/vector.h"
#include "common/geometry/vector_find_c.h"

#include <geodesic.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using geometry::Border;
using geometry::Vector;
using geometry::VectorC;
using geometry::VectorFindC;
using P = TmPoint<int>;

constexpr double kPi = 3.14159265358979323846;

// Degrees to the map's milliseconds of arc.
P deg(double lon, double lat)
{
    return P(static_cast<int>(std::lround(lon * 3600000)), static_cast<int>(std::lround(lat * 3600000)));
}

struct Geodesic {
    double metres;
    double azimuthDegrees;
};

Geodesic wgs84(const P& a, const P& b)
{
    geod_geodesic g;
    geod_init(&g, 6378137.0, 1 / 298.257223563);
    double s12 = 0, azi1 = 0, azi2 = 0;
    geod_inverse(&g, a.y / 3600000.0, a.x / 3600000.0, b.y / 3600000.0, b.x / 3600000.0, &s12, &azi1, &azi2);
    return {s12, azi1};
}

TEST(LineMeasures, GeographicLengthAndAzimuthAgreeWithTheEllipsoid)
{
    // Short city legs, where the map view and routing measure, and a long one across latitudes.
    struct Row {
        P a, b;
    };
    const Row rows[] = {
        {deg(7.4200, 43.7300), deg(7.4300, 43.7300)},   // 800 m east in Monaco
        {deg(7.4200, 43.7300), deg(7.4200, 43.7400)},   // 1.1 km north
        {deg(7.4266, 43.7390), deg(7.4180, 43.7320)},   // south-west
        {deg(14.4200, 50.0800), deg(14.4500, 50.0700)}, // Prague, east-south-east
        {deg(-0.1200, 51.5000), deg(-0.1300, 51.5100)}, // London, north-west across the meridian
        {deg(2.0000, 10.0000), deg(3.0000, 12.0000)},   // 250 km
    };
    for (const Row& row : rows) {
        const std::vector<P> points{row.a, row.b};
        const VectorC line(points);
        const Geodesic expected = wgs84(row.a, row.b);
        // A sphere against the ellipsoid: they differ by up to 0.7 percent (meridians at the equator).
        EXPECT_NEAR(line.geoLength(), expected.metres, expected.metres * 0.007 + 1) << row.b.x << "," << row.b.y;
        const double ours = line.planarAzimuth(0, 1) * 180 / kPi;
        EXPECT_NEAR(ours, expected.azimuthDegrees, 0.5) << row.b.x << "," << row.b.y;
        // Backwards is the opposite direction.
        const double back = line.planarAzimuth(1, 0) * 180 / kPi;
        EXPECT_NEAR(std::fabs(std::remainder(back - ours, 360.0)), 180.0, 1e-9);
    }
}

TEST(LineMeasures, LengthsOfPiecesAndDegenerateLines)
{
    // Three 1 km legs north: the whole is the sum, truncated once, and a piece is its own part.
    const std::vector<P> legs{deg(0, 0), deg(0, 0.009), deg(0, 0.018), deg(0, 0.027)};
    const VectorC line(legs);
    const double leg = wgs84(legs[0], legs[1]).metres;
    EXPECT_NEAR(line.geoLength(), 3 * leg, 3 * leg * 0.007);
    EXPECT_EQ(line.geoLength(1, 2), line.geoLength(0, 1));
    EXPECT_EQ(line.geoLength(2, 1), 0u);
    EXPECT_EQ(line.geoLength(0, 4), 0u) << "an index past the end";
    EXPECT_EQ(VectorC(std::vector<P>{deg(1, 1)}).geoLength(), 0u);
    EXPECT_EQ(VectorC(std::vector<P>{deg(1, 1), deg(1, 1)}).planarAzimuth(0, 1), 0.0);
}

TEST(LineMeasures, AreaIsTheShoelaceAreaWhateverTheTurn)
{
    struct Row {
        std::vector<P> points;
        long long area;
    };
    const Row rows[] = {
        {{P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, 100},
        {{P(0, 0), P(0, 10), P(10, 10), P(10, 0), P(0, 0)}, 100}, // clockwise, closed
        {{P(0, 0), P(3, 0), P(0, 3)}, 4},                          // 4.5 truncated
        {{P(0, 0), P(6, 0), P(6, 2), P(2, 2), P(2, 6), P(0, 6)}, 20},
        {{P(0, 0), P(5, 5)}, 0},
        // Far corners of the plane: the products need more than 64 bits.
        {{P(-2000000000, -2000000000), P(2000000000, -2000000000), P(2000000000, 2000000000),
          P(-2000000000, 2000000000)},
         9223372036854775807ll},
    };
    for (const Row& row : rows)
        EXPECT_EQ(VectorC(row.points).area(), row.area) << row.points.size();
}

TEST(LineSearches, PointOnLineWithinTheTolerance)
{
    const std::vector<P> line{P(0, 0), P(10, 0), P(10, 10)};
    struct Row {
        P point;
        int tolerance;
        bool on;
    };
    for (const Row& row : {Row{P(5, 0), 0, true}, Row{P(5, 1), 0, false}, Row{P(5, 2), 2, true}, Row{P(5, 3), 2, false},
                           Row{P(12, 5), 2, true}, Row{P(-2, 0), 2, true}, Row{P(-2, 1), 2, false},
                           Row{P(0, 10), 3, false}}) {
        EXPECT_EQ(VectorFindC(line).isPtInLine(row.point, row.tolerance), row.on)
            << row.point.x << "," << row.point.y << " within " << row.tolerance;
    }
    // A single point is a line of no length; no points is no line.
    EXPECT_TRUE(VectorFindC(std::vector<P>{P(3, 3)}).isPtInLine(P(4, 4), 2));
    EXPECT_FALSE(VectorFindC(std::vector<P>{P(3, 3)}).isPtInLine(P(4, 4), 0));
    EXPECT_FALSE(VectorFindC().isPtInLine(P(0, 0), 100));
}

TEST(LineSearches, LinesAndAreasMeetWithinTheTolerance)
{
    const std::vector<P> road{P(0, 0), P(100, 0)};
    const std::vector<P> crossing{P(50, -10), P(50, 10)};
    const std::vector<P> parallel{P(0, 5), P(100, 5)};
    const std::vector<P> beyond{P(103, 0), P(110, 0)};
    EXPECT_TRUE(VectorFindC(road).lineAndLineCross(VectorC(crossing), 0));
    EXPECT_FALSE(VectorFindC(road).lineAndLineCross(VectorC(parallel), 4));
    EXPECT_TRUE(VectorFindC(road).lineAndLineCross(VectorC(parallel), 5));
    EXPECT_TRUE(VectorFindC(road).lineAndLineCross(VectorC(beyond), 3)) << "end to end, 3 apart";
    EXPECT_FALSE(VectorFindC(road).lineAndLineCross(VectorC(beyond), 2));

    // A square below the road whose corner comes near the middle of a long segment: none of the
    // road's points is near the square, only the square's corner is near the road.
    const std::vector<P> square{P(45, -20), P(55, -20), P(55, -4), P(45, -4)};
    EXPECT_TRUE(VectorFindC(road).lineAndAreaCross(VectorC(square), 4));
    EXPECT_FALSE(VectorFindC(road).lineAndAreaCross(VectorC(square), 3));
    EXPECT_FALSE(VectorFindC(square).areaAndLineCross(VectorC(road), 4)) << "the area's own test sees only the line's points";
    // A road inside the area.
    const std::vector<P> inside{P(47, -10), P(53, -10)};
    EXPECT_TRUE(VectorFindC(inside).lineAndAreaCross(VectorC(square), 0));
}

TEST(LineSearches, SideOfALineSeenInItsDirection)
{
    using Side = VectorFindC::PointPosition;
    // East, then a left turn to the north.
    const std::vector<P> line{P(0, 0), P(10, 0), P(10, 10)};
    struct Row {
        P point;
        Side side;
    };
    for (const Row& row : {Row{P(5, 3), Side::Left}, Row{P(5, -3), Side::Right}, Row{P(13, 5), Side::Right},
                           Row{P(7, 5), Side::Left}, Row{P(13, -2), Side::Right}, Row{P(8, 2), Side::Left},
                           Row{P(5, 0), Side::NoDecision}, Row{P(-4, 1), Side::Left}, Row{P(10, 14), Side::NoDecision},
                           Row{P(9, 13), Side::Left}}) {
        EXPECT_EQ(VectorFindC(line).pointPosition(row.point), row.side) << row.point.x << "," << row.point.y;
    }
    // A hairpin to the left: beyond its tip lies the outside of the turn, on the right.
    const std::vector<P> hairpin{P(0, 0), P(10, 0), P(0, 2)};
    EXPECT_EQ(VectorFindC(hairpin).pointPosition(P(12, 1)), Side::Right);
    EXPECT_EQ(VectorFindC(hairpin).pointPosition(P(2, 1)), Side::Left) << "between the legs";
    // A right turn at the same corner: the wedge outside the corner is on the left.
    const std::vector<P> right{P(0, 0), P(10, 0), P(10, -10)};
    EXPECT_EQ(VectorFindC(right).pointPosition(P(13, 2)), Side::Left);
    EXPECT_EQ(VectorFindC(right).pointPosition(P(7, -5)), Side::Right);
    // Doubled points do not hide the segments around them.
    const std::vector<P> doubled{P(0, 0), P(10, 0), P(10, 0), P(10, 10)};
    EXPECT_EQ(VectorFindC(doubled).pointPosition(P(13, -2)), Side::Right);
    EXPECT_EQ(VectorFindC(std::vector<P>{P(1, 1)}).pointPosition(P(3, 3)), Side::NoDecision);

    // Branches leaving the line's start: the first point off the line decides.
    const std::vector<P> branchLeft{P(0, 0), P(-5, 8)};
    const std::vector<P> branchRight{P(0, 0), P(4, 0), P(6, -9)};
    EXPECT_EQ(VectorFindC(line).vectorPosition(VectorC(branchLeft)), Side::Left);
    EXPECT_EQ(VectorFindC(line).vectorPosition(VectorC(branchRight)), Side::Right);
    EXPECT_EQ(VectorFindC(line).vectorPosition(VectorC(std::vector<P>{P(2, 0), P(4, 0)})), Side::NoDecision);
}

TEST(BorderOperations, InsideOutShrinksTheWindowIntoTheDrawnRectangle)
{
    const TmRect<int> window(0, 0, 800, 600);
    struct Row {
        TmRect<int> drawn;
        TmRect<int> shown;
    };
    for (const Row& row : {
             Row{TmRect<int>(0, 0, 800, 600), TmRect<int>(0, 0, 800, 600)},         // the whole window
             Row{TmRect<int>(0, 0, 400, 300), TmRect<int>(0, 0, 1600, 1200)},       // top-left quarter
             Row{TmRect<int>(200, 150, 600, 450), TmRect<int>(-400, -300, 1200, 900)}, // the middle half
             Row{TmRect<int>(600, 0, 800, 600), TmRect<int>(-2400, 0, 800, 600)},   // right quarter strip
             Row{TmRect<int>(100, 100, 100, 400), TmRect<int>(0, -200, 800, 1000)}, // no width: x kept
         }) {
        EXPECT_EQ(Border(row.drawn).insideOutBy(window), row.shown) << row.drawn.x0 << "," << row.drawn.y0;
    }
    // Mapping the shown rectangle onto the window puts the old window onto the drawn one.
    const Border drawn(TmRect<int>(250, 120, 450, 270));
    const TmRect<int> shown = drawn.insideOutBy(window);
    const auto onWindow = [&](int x, int y) {
        return P(static_cast<int>(std::lround((x - shown.x0) * 800.0 / (shown.x1 - shown.x0))),
                 static_cast<int>(std::lround((y - shown.y0) * 600.0 / (shown.y1 - shown.y0))));
    };
    EXPECT_EQ(onWindow(0, 0), P(250, 120));
    EXPECT_EQ(onWindow(800, 600), P(450, 270));
}

TEST(BorderOperations, GrowCentreSizeAndClamp)
{
    Border b(10, 40, 30, 20); // corners given in any order
    EXPECT_EQ(b.rect(), TmRect<int>(10, 20, 30, 40));
    EXPECT_EQ(b.center(), P(20, 30));
    EXPECT_EQ(b.size(), TmSize<int>(20, 20));
    EXPECT_EQ(b.clampX(5), 10);
    EXPECT_EQ(b.clampX(25), 25);
    EXPECT_EQ(b.clampY(99), 40);
    b.addBorder(5, -2);
    EXPECT_EQ(b.rect(), TmRect<int>(5, 22, 35, 38));
    b.addBorder(-100);
    EXPECT_EQ(b.rect(), TmRect<int>(20, 30, 20, 30)) << "shrinking stops at the middle";
    EXPECT_EQ(Border(-3, -3, 0, 0).center(), P(-2, -2)) << "halves round down";

    Border empty;
    empty.addBorder(10);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.center(), P::invalid());
    EXPECT_EQ(empty.clampX(-77), -77);
    Border point;
    point = P(4, 5);
    EXPECT_EQ(point.rect(), TmRect<int>(4, 5, 4, 5));
}

TEST(BorderOperations, PolylinesMeetTheBorder)
{
    const Border b(0, 0, 10, 10);
    const std::vector<P> inside{P(20, 20), P(5, 5)};
    const std::vector<P> through{P(-5, 5), P(15, 5)};
    const std::vector<P> past{P(-5, 15), P(15, 15)};
    const std::vector<P> corner{P(-5, 5), P(5, -5)}; // touches the corner (0, 0)
    EXPECT_TRUE(b.hasIntersect(inside.data(), 2));
    EXPECT_TRUE(b.hasIntersect(through.data(), 2));
    EXPECT_FALSE(b.hasIntersect(past.data(), 2));
    EXPECT_TRUE(b.hasIntersect(corner.data(), 2));
    EXPECT_FALSE(b.hasIntersect(through.data(), 1));
    EXPECT_FALSE(Border().hasIntersect(inside.data(), 2));
}

TEST(OwnedPointLists, BuildJoinRevertAndCopyOut)
{
    Vector v(1000);
    EXPECT_EQ(v.capacity(), 1024u);
    v.addPoint(1, 1);
    v.addPoint(2, 2);
    const std::vector<P> more{P(2, 2), P(3, 3)};
    v.append(VectorC(more), true);
    EXPECT_EQ(v.count(), 3u) << "the joining point is not doubled";
    v.append(VectorC(more), false);
    EXPECT_EQ(v.count(), 5u);
    v.append(VectorC(v.points(), 2), false); // a part of itself
    std::vector<P> out;
    v.points(out);
    EXPECT_EQ(out, (std::vector<P>{P(1, 1), P(2, 2), P(3, 3), P(2, 2), P(3, 3), P(1, 1), P(2, 2)}));
    v.revert();
    v.removeLast();
    v.points(out);
    EXPECT_EQ(out, (std::vector<P>{P(2, 2), P(1, 1), P(3, 3), P(2, 2), P(3, 3), P(2, 2)}));

    const std::vector<P> open{P(0, 0), P(5, 0), P(5, 5)};
    Vector closed;
    closed.init(VectorC(open), true);
    EXPECT_EQ(closed.count(), 4u);
    EXPECT_EQ(closed[3], P(0, 0));
    closed.init(VectorC(std::vector<P>{P(0, 0), P(5, 0), P(0, 0)}), true);
    EXPECT_EQ(closed.count(), 3u) << "already closed";
    Vector copy(open);
    Vector assigned;
    assigned = VectorC(open);
    EXPECT_EQ(copy.count(), 3u);
    EXPECT_EQ(assigned[2], P(5, 5));
    assigned.init();
    EXPECT_EQ(assigned.count(), 0u);
    assigned.removeLast();
    EXPECT_EQ(assigned.count(), 0u);
}

} // namespace
