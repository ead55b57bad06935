/*
 * Checks how a polyline is cut into steps for placing a label along it, and the geometry built on
 * that. Positions are listed for both reading directions, each with an offset from its own end and
 * a score that is positive when the text runs left to right. The remaining tests cover points by
 * length, the middle, simplifying to a chord and parallel copies.
 */
#include "label_layout/lay_vector.h"

#include <gtest/gtest.h>

#include <vector>

using laytext_engine::_position;
using laytext_engine::layVector;

namespace {

layVector makeLine(std::vector<TmPoint<int>> points, int step)
{
    return layVector(geometry::VectorC(points.data(), static_cast<unsigned>(points.size())), step);
}

std::vector<int> offsets(const std::vector<_position>& list, bool backwards)
{
    std::vector<int> out;
    for (const _position& p : list)
        if (p.backwards == backwards)
            out.push_back(p.offset);
    return out;
}

} // namespace

// A length of 12 with step 5 splits into 2, 5 and 5, hence three steps. A label of 9 holds one
// whole step, which leaves three places in each direction.
TEST(LayVector, StepsCoverHalfAStepThenWholeStepsFromEitherEnd)
{
    const layVector line = makeLine({{0, 0}, {7, 0}, {12, 0}}, 5);
    EXPECT_EQ(line.length(), 12u);
    ASSERT_EQ(line.steps(), 3u);
    const std::vector<_position> list = line.positions(9);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(offsets(list, false), (std::vector<int>{0, 5, 10}));
    EXPECT_EQ(offsets(list, true), (std::vector<int>{0, 5, 10}));
    // Forward first, and one step of the label: the progress over stretch i alone (2, 5, 5).
    EXPECT_FALSE(list[0].backwards);
    EXPECT_EQ(list[0].score, 2);
    EXPECT_EQ(list[1].score, 5);
    EXPECT_EQ(list[5].score, -5);
}

TEST(LayVector, ReadingDirectionScoresFollowTheScreen)
{
    const layVector rightToLeft = makeLine({{100, 10}, {0, 10}}, 5);
    for (const _position& p : rightToLeft.positions(30)) {
        if (p.backwards)
            EXPECT_GT(p.score, 0) << p.offset;
        else
            EXPECT_LT(p.score, 0) << p.offset;
    }
}

TEST(LayVector, ShortLinesAndLongLabels)
{
    // Shorter than half a step: no steps, yet a label shorter than a step gets one place each way.
    const layVector tiny = makeLine({{0, 0}, {1, 0}}, 5);
    EXPECT_EQ(tiny.steps(), 0u);
    const std::vector<_position> list = tiny.positions(4);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].offset, 0);
    EXPECT_EQ(list[0].score, 0);
    EXPECT_TRUE(list[1].backwards);
    // A label with more whole steps than the line has gets no place at all.
    EXPECT_TRUE(makeLine({{0, 0}, {12, 0}}, 5).positions(40).empty());
}

// Lengths run across corners: 20 from the start is 10 along the first segment and 10 down the
// last. Lengths past an end stop at that end, in either direction.
TEST(LayVector, PointsByLengthStayOnTheLine)
{
    // A repeated point makes a segment of length 0.
    const layVector line = makeLine({{0, 0}, {10, 0}, {10, 0}, {10, 20}}, 5);
    EXPECT_EQ(line.length(), 30u);
    EXPECT_EQ(line.pointByLength(5, false), TmPoint<int>(5, 0));
    EXPECT_EQ(line.pointByLength(10, false), TmPoint<int>(10, 0));
    EXPECT_EQ(line.pointByLength(20, false), TmPoint<int>(10, 10));
    EXPECT_EQ(line.pointByLength(5, true), TmPoint<int>(10, 15));
    EXPECT_EQ(line.pointByLength(45, false), TmPoint<int>(10, 20));
    EXPECT_EQ(line.pointByLength(45, true), TmPoint<int>(0, 0));
    EXPECT_EQ(line.pointByLength(-3, false), TmPoint<int>(0, 0));
    EXPECT_GT(line.steps(), 0u);
}

TEST(LayVector, MiddlePointTellsWhetherItsSegmentIsFlat)
{
    TmPoint<int> middle;
    EXPECT_FALSE(makeLine({{0, 0}, {10, 10}}, 5).middlePoint(middle));
    EXPECT_EQ(middle, TmPoint<int>(5, 5));
    EXPECT_TRUE(makeLine({{0, 0}, {20, 0}, {20, 4}}, 5).middlePoint(middle));
    // The length is 24, so the middle lies 12 along, still on the level first segment; the short
    // vertical end does not matter.
    EXPECT_EQ(middle, TmPoint<int>(12, 0));
    EXPECT_FALSE(layVector().middlePoint(middle));
}

// The chord between the two ends lies at y 20 and moves by half the given 10, to 15 above or 25
// below, as y grows downwards.
TEST(LayVector, SimplifyShiftsTheChordToEitherSide)
{
    layVector above = makeLine({{0, 20}, {50, 0}, {100, 20}}, 5);
    layVector below = above;
    above.simplify(10, true);
    below.simplify(10, false);
    ASSERT_EQ(above.count(), 2u);
    EXPECT_EQ(above[0], TmPoint<int>(0, 15));
    EXPECT_EQ(above[1], TmPoint<int>(100, 15));
    EXPECT_EQ(below[0], TmPoint<int>(0, 25));
    EXPECT_EQ(above.length(), 100u);
    EXPECT_EQ(above.steps(), below.steps());

    // Start and end coincide, so there is no chord and the line ends up with length 0.
    layVector closed = makeLine({{0, 0}, {30, 0}, {30, 30}, {0, 0}}, 5);
    closed.simplify(10, true);
    EXPECT_EQ(closed.length(), 0u);
}

TEST(LayVector, SpawnLinesPutsTheFirstCopyBelowALeftToRightSegment)
{
    geometry::Vector first, second;
    layVector::spawnLines({0, 50}, {40, 50}, first, second, 7);
    ASSERT_EQ(first.count(), 2u);
    EXPECT_EQ(first[0], TmPoint<int>(0, 57));
    EXPECT_EQ(first[1], TmPoint<int>(40, 57));
    EXPECT_EQ(second[0], TmPoint<int>(0, 43));
    geometry::Vector a, b;
    // A segment without length has no direction to shift across, so the copy stays on the point.
    layVector::spawnLines({5, 5}, {5, 5}, a, b, 7);
    EXPECT_EQ(a[0], TmPoint<int>(5, 5));
}
