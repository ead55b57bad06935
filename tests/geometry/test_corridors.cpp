// Line simplification against a reference built from its definition, and corridors around lines
// against the exact distance to the line at many sample points.

#include "common/geometry/vector.h"
#include "common/geometry/vector_ddp_c.h"
#include "common/geometry/vector_find_c.h"
#include "common/geometry/vector_tortrix_c.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using geometry::Vector;
using geometry::VectorDdpC;
using geometry::VectorFindC;
using geometry::VectorTortrixC;
using P = TmPoint<int>;

// The point is projected onto the line through a and b, and the fraction t is held to 0..1 so that
// places beyond an end are measured to that end. For a = (0, 0) and b = (10, 0), the point (13, 4)
// gives t = 1.3, held to 1, and the distance hypot(3, 4) = 5.
double segmentDistance(const P& p, const P& a, const P& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
    // Two equal ends give len 0; t then stays 0 and the result is the plain distance to a. A
    // closed line reaches this in reference(), where the first and last points coincide.
    double t = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0;
    t = std::fmin(1, std::fmax(0, t));
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

double lineDistance(const P& p, const std::vector<P>& line)
{
    // A single point has no segment, so the loop below would never run and the distance would stay
    // at 1e300.
    if (line.size() == 1)
        return std::hypot(p.x - line[0].x, p.y - line[0].y);
    double best = 1e300;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        best = std::fmin(best, segmentDistance(p, line[i], line[i + 1]));
    return best;
}

// Douglas-Peucker straight from its definition, recursively.
void reference(const std::vector<P>& pts, std::size_t from, std::size_t to, double tol, std::vector<bool>& keep)
{
    // Starting below zero lets even a point lying on the segment be recorded, so best holds a real
    // distance whenever there is a point between the ends.
    double best = -1;
    // Index 0 can stand for "nothing between the ends", because the loop starts at from + 1 and
    // never reaches it.
    std::size_t far = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        const double d = segmentDistance(pts[i], pts[from], pts[to]);
        // The strict comparison picks the first of several equally far points. The choice decides
        // where the line is split, and so which points are kept.
        if (d > best) {
            best = d;
            far = i;
        }
    }
    // A point exactly at the tolerance is dropped. Both halves include the split point as an end
    // and are shorter than the whole, so the recursion ends.
    if (far && best > tol) {
        keep[far] = true;
        reference(pts, from, far, tol, keep);
        reference(pts, far, to, tol, keep);
    }
}

// Each step is drawn from -step..step on both axes, so neighbouring points can coincide. The
// result holds the origin even when n is below 1.
std::vector<P> randomWalk(std::mt19937& rng, int n, int step)
{
    std::uniform_int_distribution<int> d(-step, step);
    std::vector<P> pts{P(0, 0)};
    for (int i = 1; i < n; ++i)
        pts.emplace_back(pts.back().x + d(rng), pts.back().y + d(rng));
    return pts;
}

} // namespace

TEST(Simplification, AgreesWithTheDefinitionAndKeepsEveryDroppedPointWithinTheTolerance)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        // Lines of 2 to 61 points meet tolerances of 0, 9, ... 54. Round 20, for example, has 22
        // points and the tolerance 20 % 7 * 9 = 54.
        const std::vector<P> pts = randomWalk(rng, 2 + round % 60, 50);
        const int tol = round % 7 * 9;
        std::vector<bool> keep(pts.size(), false);
        // reference() marks only points between the ends it is given, so the two outer ends have
        // to be marked here.
        keep.front() = keep.back() = true;
        reference(pts, 0, pts.size() - 1, tol, keep);

        VectorDdpC line(pts);
        line.decimate(tol);
        std::vector<P> expected;
        for (std::size_t i = 0; i < pts.size(); ++i)
            if (keep[i])
                expected.push_back(pts[i]);
        std::vector<P> got;
        line.points(got);
        ASSERT_EQ(got, expected) << "round " << round;
        // This holds apart from the comparison with the reference: a dropped point was within the
        // tolerance of the segment that replaced it, and that segment is part of the result. The
        // 1e-9 allows for rounding.
        for (const P& p : pts)
            ASSERT_LE(lineDistance(p, got), tol + 1e-9);
    }
}

TEST(Simplification, EdgeCases)
{
    VectorDdpC none;
    none.decimate(10);
    EXPECT_EQ(none.count(), 0u);
    // Collinear points go at tolerance 0; a ring keeps its start, its far point and its end.
    VectorDdpC straight(std::vector<P>{P(0, 0), P(1, 1), P(2, 2), P(5, 5)});
    straight.decimate(0);
    EXPECT_EQ(straight.count(), 2u);
    VectorDdpC ring(std::vector<P>{P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)});
    // The far point (10, 10) is only 14.1 from the start, well within the tolerance of 100, and
    // reference() would drop it. A ring is expected to keep it all the same, so that it does not
    // shrink to two equal points.
    ring.decimate(100);
    ASSERT_EQ(ring.count(), 3u);
    EXPECT_EQ(ring[1], P(10, 10));
}

TEST(Corridor, HoldsThePlacesWithinTheWidthAndNoOthers)
{
    struct Case {
        const char* what;
        std::vector<P> line;
        int width, tolerance;
    };
    // The tolerances are about a third of the widths. An empty line stands for a random walk,
    // filled in by the loop, which is why the loop takes each case by value.
    const std::vector<Case> cases = {
        {"a point", {P(0, 0)}, 100, 30},
        {"a straight street", {P(0, 0), P(1000, 0)}, 20, 6},
        {"a hairpin narrower than the corridor", {P(0, 0), P(800, 0), P(800, 15), P(0, 30)}, 40, 13},
        {"a line crossing itself", {P(0, 0), P(600, 600), P(600, 0), P(0, 600)}, 50, 16},
        {"a closed loop leaves its inside out", {P(0, 0), P(1000, 0), P(1000, 1000), P(0, 1000), P(0, 0)}, 100, 33},
        {"many short steps", {}, 30, 10},
    };
    // One generator serves the walk and all samples, so adding or reordering cases changes the
    // points that later cases are tested with.
    std::mt19937 rng(11);
    for (Case c : cases) {
        if (c.line.empty())
            c.line = randomWalk(rng, 400, 12);
        const VectorTortrixC line(c.line);
        const std::vector<Vector> rings = line.coat(c.width, c.tolerance);
        ASSERT_FALSE(rings.empty()) << c.what;
        const Vector polygon = VectorTortrixC::joinRings(rings);
        const VectorFindC area(polygon);
        const TmRect<int> box = line.border();
        // A margin of twice the width on every side makes sure that samples also fall well outside
        // the corridor.
        std::uniform_int_distribution<int> x(box.x0 - 2 * c.width, box.x1 + 2 * c.width);
        std::uniform_int_distribution<int> y(box.y0 - 2 * c.width, box.y1 + 2 * c.width);
        // Wrong answers are counted and checked once, so a failing case reports how many samples
        // disagree instead of up to 4000 messages.
        int wrong = 0;
        for (int i = 0; i < 4000; ++i) {
            const P p(x(rng), y(rng));
            const double d = lineDistance(p, c.line);
            // Within the tolerance of the border either answer is right.
            if (std::fabs(d - c.width) <= c.tolerance)
                continue;
            if (area.isPtInArea(p, -1) != (d < c.width))
                ++wrong;
        }
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

TEST(Corridor, JoinedOutlinesKeepTheHoleOfALoop)
{
    const VectorTortrixC loop(std::vector<P>{P(0, 0), P(1000, 0), P(1000, 1000), P(0, 1000), P(0, 0)});
    const std::vector<Vector> rings = loop.coat(100, 20);
    // The corridor covers 100 to either side of the loop, so the hole spans roughly 100 to 900 on
    // both axes.
    ASSERT_EQ(rings.size(), 2u) << "an outline and the hole inside the loop";
    const Vector polygon = VectorTortrixC::joinRings(rings);
    const VectorFindC area(polygon);
    // The three points lie 500, 50 and 200 from the nearest side of the loop: in the hole, in the
    // corridor and beyond the outline.
    EXPECT_FALSE(area.isPtInArea(P(500, 500), -1));
    EXPECT_TRUE(area.isPtInArea(P(500, 50), -1));
    EXPECT_FALSE(area.isPtInArea(P(500, 1200), -1));
    EXPECT_TRUE(VectorTortrixC().coat(10, 5).empty());
}
