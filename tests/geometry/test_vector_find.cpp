/*
 * Exercises the geometric queries on a list of points, read either as an open line or as the
 * outline of an area: nearest vertex or segment, point in area, bounding rectangle against
 * rectangle, and area against line or area. Tables of small shapes with hand-checkable answers
 * cover the ordinary cases. Empty lists, coincident points and coordinates at the ends of the int
 * range cover the rest.
 */
#include "common/geometry/vector_find_c.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using geometry::VectorC;
using geometry::VectorFindC;
using P = TmPoint<int>;

// Hands over a bare pointer and a count. The tests use the result within the same expression, so a
// braced list passed as points still exists while the query runs.
VectorFindC finder(const std::vector<P>& points)
{
    return VectorFindC(points.data(), static_cast<unsigned>(points.size()));
}

// A square of 10 with its last point repeating the first, and an open outline of an L shape.
const std::vector<P> kSquare{P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)};
// The notch spans 2 to 6 on both axes, so (4, 4) is within the bounding rectangle but outside the
// area.
const std::vector<P> kEll{P(0, 0), P(6, 0), P(6, 2), P(2, 2), P(2, 6), P(0, 6)};

TEST(VectorFindC, DistanceToVerticesAndSegments)
{
    const std::vector<P> line{P(0, 0), P(10, 0), P(10, 10)};
    struct Row {
        P point;
        int distance;
        int index;
        P nearest;
    };
    // A vertex is reported by its index from 0, a segment as -1 for the first, -2 for the second.
    // (13, 5) is nearest to the second segment, at (10, 5), hence -2. A point exactly on a shared
    // vertex reports the vertex, not a segment.
    for (const Row& row : {Row{P(-3, -4), 5, 0, P(0, 0)}, Row{P(4, 3), 3, -1, P(4, 0)}, Row{P(13, 5), 3, -2, P(10, 5)},
                           Row{P(11, -1), 1, 1, P(10, 0)}, Row{P(10, 0), 0, 1, P(10, 0)},
                           Row{P(3, 1), 1, -1, P(3, 0)}}) {
        // 99 is no valid answer here, so an index left unwritten would fail the comparison.
        int index = 99;
        P nearest;
        EXPECT_EQ(finder(line).distance(row.point, &index, &nearest), row.distance) << row.point.x << "," << row.point.y;
        EXPECT_EQ(index, row.index) << row.point.x << "," << row.point.y;
        EXPECT_EQ(nearest, row.nearest) << row.point.x << "," << row.point.y;
    }
    // The foot of the perpendicular is rounded half up; the distance too.
    const std::vector<P> diagonal{P(0, 0), P(10, 10)};
    P nearest;
    // The vertex (0, 0) is exactly 1 away, the same as the foot's rounded distance, yet the foot
    // at 0.707 must win.
    EXPECT_EQ(finder(diagonal).distance(P(0, 1), nullptr, &nearest), 1); // sqrt(0.5) rounds to 1
    EXPECT_EQ(nearest, P(1, 1));                                          // (0.5, 0.5) rounds up
    EXPECT_EQ(finder(diagonal).distance(P(5, 5), nullptr, nullptr), 0);
}

TEST(VectorFindC, DistanceOfDegenerateLines)
{
    int index = 7;
    P nearest(1, 1);
    // With no points the result is INT_MAX and both outputs keep their old values, so callers must
    // not read them as an answer. INT_MAX is also the cap for distances that do not fit in an int.
    EXPECT_EQ(finder({}).distance(P(0, 0), &index, &nearest), INT_MAX);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(nearest, P(1, 1));
    // Coincident points: only the vertex counts.
    EXPECT_EQ(finder({P(2, 2), P(2, 2)}).distance(P(5, 6), &index, &nearest), 5);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(nearest, P(2, 2));
    // As far apart as points get.
    EXPECT_EQ(finder({P(INT_MIN, INT_MIN)}).distance(P(INT_MAX, INT_MAX), &index, nullptr), INT_MAX);
}

TEST(VectorFindC, PointInArea)
{
    struct Row {
        const std::vector<P>* area;
        P point;
        int tolerance;
        bool inside;
    };
    const std::vector<P> open{P(0, 0), P(10, 0), P(10, 10), P(0, 10)}; // closed implicitly
    // Tolerance 0 counts the outline as inside. A positive one reaches out along each axis: (12,
    // 12) passes with 2 although the corner is about 2.83 away. With -1 the outline is half open:
    // the square's left and bottom edges belong to it, its right and top edges do not, so of two
    // squares side by side only one claims a point on the common edge.
    const Row rows[] = {
        {&kSquare, P(5, 5), 0, true},     {&kSquare, P(0, 0), 0, true},      {&kSquare, P(10, 5), 0, true},
        {&kSquare, P(11, 5), 0, false},   {&kSquare, P(12, 5), 2, true},     {&kSquare, P(13, 5), 2, false},
        {&kSquare, P(12, 12), 2, true},   {&kSquare, P(10, 5), -1, false},   {&kSquare, P(0, 5), -1, true},
        {&kSquare, P(5, 0), -1, true},    {&kSquare, P(5, 10), -1, false},   {&open, P(0, 5), 0, true},
        {&open, P(-1, 5), 0, false},      {&kEll, P(4, 4), 0, false},         {&kEll, P(1, 5), -1, true},
        {&kEll, P(4, 1), -1, true},       {&kEll, P(2, 4), 0, true},          {&kEll, P(3, 3), 1, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(finder(*row.area).isPtInArea(row.point, row.tolerance), row.inside)
            << row.point.x << "," << row.point.y << " tolerance " << row.tolerance;
}

TEST(VectorFindC, PointInDegenerateAreas)
{
    EXPECT_FALSE(finder({}).isPtInArea(P(0, 0), 5));
    // (5, 5) lies on the segment, but two points make no area, whatever the distance.
    EXPECT_FALSE(finder({P(0, 0), P(10, 10)}).isPtInArea(P(5, 5), 0));
    // Zero area: on the outline only, never inside.
    const std::vector<P> flat{P(0, 0), P(10, 0), P(5, 0)};
    EXPECT_TRUE(finder(flat).isPtInArea(P(7, 0), 0));
    EXPECT_FALSE(finder(flat).isPtInArea(P(7, 0), -1));
    EXPECT_FALSE(finder(flat).isPtInArea(P(7, 1), 0));
    const std::vector<P> same{P(3, 3), P(3, 3), P(3, 3)};
    EXPECT_TRUE(finder(same).isPtInArea(P(3, 3), 0));
    EXPECT_TRUE(finder(same).isPtInArea(P(4, 4), 1));
    EXPECT_FALSE(finder(same).isPtInArea(P(4, 3), -1));
    // Coordinates at the ends of the range do not overflow.
    const std::vector<P> huge{P(INT_MIN, INT_MIN), P(INT_MAX, INT_MIN), P(INT_MAX, INT_MAX), P(INT_MIN, INT_MAX)};
    // The sides are 2 to the 32nd minus 1 long, so even the difference of two coordinates exceeds
    // an int.
    EXPECT_TRUE(finder(huge).isPtInArea(P(0, 0), -1));
    EXPECT_TRUE(finder(huge).isPtInArea(P(INT_MAX, 0), 0));
    EXPECT_TRUE(finder(huge).isPtInArea(P(0, INT_MAX - 1), 1));
}

TEST(VectorFindC, BoundingRectangleMeetsRectangle)
{
    // Touching at the single corner (10, 10) is enough, while a gap of one unit is not.
    EXPECT_TRUE(finder(kSquare).hasIntersect(TmRect<int>(10, 10, 20, 20)));
    EXPECT_FALSE(finder(kSquare).hasIntersect(TmRect<int>(11, 0, 20, 20)));
    // An empty list and a lone invalid point both answer true for a rectangle anywhere, so true
    // does not prove that there are points in it.
    EXPECT_TRUE(finder({}).hasIntersect(TmRect<int>(5, 5, 6, 6)));
    EXPECT_TRUE(finder({P::invalid()}).hasIntersect(TmRect<int>(-100, -100, -99, -99)));
}

TEST(VectorFindC, AreaAndLine)
{
    struct Row {
        std::vector<P> line;
        int tolerance;
        bool cross;
    };
    // The first line has both ends outside and is found only by crossing edges; the second crosses
    // none and is found only by its points being inside.
    const Row rows[] = {
        {{P(-5, 5), P(15, 5)}, 0, true},    // through the square
        {{P(5, 5), P(6, 6)}, 0, true},      // inside
        {{P(-5, 12), P(15, 12)}, 0, false}, // above
        {{P(5, 12), P(15, 12)}, 0, false},  // a point within 2 of the top edge...
        {{P(5, 12), P(15, 12)}, 2, true},   // ...which the tolerance takes in
        {{P(-5, 5), P(-1, 5)}, 0, false},   // left of it
        {{P(-5, 10), P(15, 10)}, 0, true},  // along the top edge
        {{P(10, -5), P(10, -1)}, 0, false}, // collinear with an edge, apart from it
        {{P(12, -2), P(-2, 12)}, 0, true},  // across a corner
        {{}, 0, false},
    };
    for (const Row& row : rows) {
        const VectorC line(row.line.data(), static_cast<unsigned>(row.line.size()));
        EXPECT_EQ(finder(kSquare).areaAndLineCross(line, row.tolerance), row.cross)
            << (row.line.empty() ? 0 : row.line[0].x) << " tolerance " << row.tolerance;
    }
    EXPECT_FALSE(finder({}).areaAndLineCross(VectorC(kSquare.data(), 2), 0));
}

TEST(VectorFindC, AreaAndArea)
{
    struct Row {
        std::vector<P> other;
        bool cross;
    };
    // Containment leaves the outlines apart, so points must be tested, and the band has no corner
    // inside and none of the square's inside it, so edges must be tested too.
    const Row rows[] = {
        {{P(2, 2), P(4, 2), P(4, 4)}, true},                 // inside
        {{P(-10, -10), P(20, -10), P(20, 20), P(-10, 20)}, true}, // around
        {{P(5, -5), P(15, 5), P(5, 15), P(-5, 5)}, true},     // crossing edges only... and corners inside
        {{P(-5, 4), P(15, 4), P(15, 6), P(-5, 6)}, true},     // a band through it, no corner inside either
        {{P(20, 20), P(30, 20), P(30, 30)}, false},
        {{P(11, 0), P(20, 0), P(20, 10), P(11, 10)}, false},  // beside it
        {{P(10, 0), P(20, 0), P(20, 10), P(10, 10)}, true},   // sharing an edge
        {{}, false},
    };
    for (const Row& row : rows) {
        const VectorC other(row.other.data(), static_cast<unsigned>(row.other.size()));
        EXPECT_EQ(finder(kSquare).areaAndAreaCross(other), row.cross) << row.other.size();
        // Swapping the two areas must not change the answer; for a contained triangle this moves
        // the inner points to the other side of the call.
        EXPECT_EQ(finder(row.other).areaAndAreaCross(VectorC(kSquare.data(), 5)), row.cross) << row.other.size();
    }
}

TEST(VectorFindC, CollinearSegmentsCrossOnlyWhereTheyOverlap)
{
    // Lines along the x axis against a triangle whose first edge lies on it.
    const std::vector<P> area{P(0, 0), P(10, 0), P(20, 10)};
    struct Row {
        std::vector<P> line;
        bool cross;
    };
    // Being on the same straight line is not enough: 12..15 starts 2 beyond the edge's end at 10,
    // while 10..15 shares that end point. -5..30 covers the edge with both ends outside. The
    // zero-length lines count just when their point lies on the edge, as 5 does and 15 does not.
    for (const Row& row : {Row{{P(12, 0), P(15, 0)}, false}, Row{{P(9, 0), P(15, 0)}, true},
                           Row{{P(10, 0), P(15, 0)}, true}, Row{{P(-5, 0), P(0, 0)}, true},
                           Row{{P(-5, 0), P(30, 0)}, true}, Row{{P(15, 0), P(15, 0)}, false},
                           Row{{P(5, 0), P(5, 0)}, true}}) {
        const VectorC line(row.line.data(), 2);
        EXPECT_EQ(finder(area).areaAndLineCross(line, -1), row.cross) << row.line[0].x << ".." << row.line[1].x;
    }
}

} // namespace
