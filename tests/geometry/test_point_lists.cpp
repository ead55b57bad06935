/*
 * Pins down the exact integer results of the point lists and of the border rectangle, mostly at
 * their limits: empty lists, invalid points, the ends of the int range and the moments when
 * storage grows. VectorC only looks at points the caller holds, while Vector and PointArray own
 * theirs and grow in blocks. The tests share no state, but inside a test one object often goes
 * through many calls, so an expected count, capacity or corner depends on the calls before it.
 * Inserting or reordering a statement there changes the values that follow.
 */
#include "common/geometry/border.h"
#include "common/geometry/point_array.h"
#include "common/geometry/vector.h"
#include "common/geometry/vector_c.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using geometry::Border;
using geometry::PointArray;
using geometry::Vector;
using geometry::VectorC;
using P = TmPoint<int>;

TEST(VectorC, SharesTheCallersPoints)
{
    std::vector<P> points{P(0, 0), P(3, 4), P(4, 5)};
    const VectorC v(points.data(), 3);
    const VectorC copy(v);
    // Even a copy points at the caller's storage, so that storage has to outlive every view of it.
    EXPECT_EQ(copy.points(), points.data());
    EXPECT_EQ(copy.count(), 3u);
    // Pointer and count are kept consistent: a null pointer forces the count to 0, and a count of
    // 0 forces the pointer to null.
    EXPECT_EQ(VectorC(nullptr, 5).count(), 0u);
    EXPECT_EQ(VectorC(points.data(), 0).points(), nullptr);
    // The points belong to the caller and are not counted in the weight; Vector below does count
    // its storage.
    EXPECT_EQ(v.weight(), sizeof(VectorC));
}

TEST(VectorC, LengthFloorsEachSegment)
{
    std::vector<P> points{P(0, 0), P(3, 4), P(4, 5), P(4, 5)};
    const VectorC v(points.data(), 4);
    EXPECT_EQ(v.length(), 6u); // 5 + floor(sqrt 2) + 0
    // The arguments are the indexes of the first and last point, so this is the single segment
    // from (3, 4) to (4, 5), floor(1.41) = 1. A range given backwards has no length.
    EXPECT_EQ(v.length(1, 2), 1u);
    EXPECT_EQ(v.length(2, 1), 0u);
    EXPECT_EQ(v.length(0, 4), 0u); // an index out of range
    EXPECT_EQ(VectorC(points.data(), 1).length(), 0u);
    EXPECT_EQ(VectorC().length(), 0u);
    // The longest segment there is: floor(sqrt(2 * (2^32 - 1)^2)) = 6074000998.
    std::vector<P> corners{P(INT_MIN, INT_MIN), P(INT_MAX, INT_MAX)};
    // The sum does not fit 32 bits, and the cast gives the wrapped value that is expected:
    // 6074000998 - 4294967296 = 1779033702.
    EXPECT_EQ(VectorC(corners.data(), 2).length(), static_cast<unsigned>(6074000998ull));
}

TEST(VectorC, BorderPassesOverInvalidPoints)
{
    std::vector<P> points{P(1, 1), P::invalid(), P(5, -2)};
    EXPECT_EQ(VectorC(points.data(), 3).border(), TmRect<int>(1, -2, 5, 1));
    // A list holding nothing but invalid points has the same border as an empty list.
    EXPECT_EQ(VectorC(points.data() + 1, 1).border(), TmRect<int>());
    EXPECT_EQ(VectorC().border(), TmRect<int>());
}

TEST(VectorC, CenterOfMassRoundsHalfUp)
{
    struct Row {
        std::vector<P> points;
        P expected;
    };
    // Halves go towards the larger number: 0.5 becomes 1 and -0.5 becomes 0, while -11 / 3 = -3.67
    // becomes -4. The row of extreme values has sums that overflow an int, so they need a wider
    // type.
    for (const Row& row : {Row{{P(0, 0), P(1, 1)}, P(1, 1)}, Row{{P(0, 0), P(-1, -1)}, P(0, 0)},
                           Row{{P(0, 0), P(0, 1), P(0, 1)}, P(0, 1)}, Row{{P(-2, -3), P(-2, -4), P(-2, -4)}, P(-2, -4)},
                           Row{{P(INT_MAX, INT_MIN), P(INT_MAX, INT_MIN)}, P(INT_MAX, INT_MIN)}, Row{{}, P::invalid()}}) {
        EXPECT_EQ(VectorC(row.points.data(), static_cast<unsigned>(row.points.size())).centerOfMass(), row.expected);
    }
}

TEST(Vector, GrowsInBlocksOf128)
{
    Vector v;
    EXPECT_EQ(v.capacity(), 128u);
    EXPECT_EQ(v.count(), 0u);
    // The weight follows the capacity, so 128 points are counted although none has been added.
    EXPECT_EQ(v.weight(), 128 * sizeof(P) + sizeof(Vector));
    // One point more than a block holds, so the last one forces the growth to 256.
    for (int i = 0; i < 129; ++i)
        v.addPoint(P(i, -i));
    EXPECT_EQ(v.capacity(), 256u);
    EXPECT_EQ(v.count(), 129u);
    EXPECT_EQ(v[128], P(128, -128));

    std::vector<P> many(300, P(7, 7));
    EXPECT_TRUE(v.setPoints(many.data(), 300));
    // 300 points are rounded up to three blocks, 3 * 128 = 384.
    EXPECT_EQ(v.capacity(), 384u);
    // A refused call returns false and leaves the 300 points in place, as the count below shows.
    EXPECT_FALSE(v.setPoints(nullptr, 3));
    EXPECT_FALSE(v.setPoints(many.data(), 0));
    EXPECT_EQ(v.count(), 300u);
}

TEST(Vector, InsertSetAndInit)
{
    Vector v;
    v.addPoint(P(1, 1));
    v.addPoint(P(3, 3));
    // The last argument is the index at which the new point goes in; later points move up by one.
    v.insertPoint(2, 2, 1);
    v.insertPoint(P(4, 4), 3); // at the count: appends
    v.insertPoint(P(9, 9), 9); // past the count: nothing
    EXPECT_EQ(std::vector<P>(v.points(), v.points() + v.count()), (std::vector<P>{P(1, 1), P(2, 2), P(3, 3), P(4, 4)}));
    v.setPoint(P(0, 0), 0);
    // Setting a point past the end lengthens the list: index 5 with four points present gives a
    // count of 6.
    v.setPoint(P(6, 6), 5);
    EXPECT_EQ(v.count(), 6u);
    EXPECT_EQ(v[0], P(0, 0));
    EXPECT_EQ(v[5], P(6, 6));
    // A point of the vector itself survives the growth that adding it causes.
    for (int i = 0; i < 200; ++i)
        v.addPoint(v[0]);
    // 6 + 200 points make 205 the last index, and the growth past 128 happens on the way. A copy
    // taken from released storage would show up here.
    EXPECT_EQ(v[205], P(0, 0));
    v.init(P(8, 8));
    EXPECT_EQ(v.count(), 1u);
    EXPECT_EQ(v[0], P(8, 8));

    // The copy has its own storage, so the point added to v afterwards must not appear in it.
    const Vector copy(v);
    v.addPoint(P(1, 2));
    EXPECT_EQ(copy.count(), 1u);
    EXPECT_NE(copy.points(), v.points());
    Vector assigned;
    assigned = v;
    EXPECT_EQ(assigned.count(), 2u);
    assigned = Vector();
    EXPECT_EQ(assigned.count(), 0u);
}

TEST(Vector, EllipseOf57Points)
{
    Vector v;
    // The size gives the half axes. The outline starts at (0, 50), turns by pi / 28 per point
    // towards positive x, and reaches an axis every 14 points; the 57th point repeats the first to
    // close it.
    v.createEllipse(P(0, 0), TmSize<int>(100, 50));
    ASSERT_EQ(v.count(), 57u);
    EXPECT_EQ(v[0], P(0, 50));
    EXPECT_EQ(v[14], P(100, 0));
    EXPECT_EQ(v[28], P(0, -50));
    EXPECT_EQ(v[42], P(-100, 0));
    EXPECT_EQ(v[56], v[0]);
    // sin(pi/28) * 100 = 11.196 and cos = 99.371, mirrored in every quadrant.
    EXPECT_EQ(v[1], P(11, 50));
    EXPECT_EQ(v[27], P(11, -50));
    EXPECT_EQ(v[29], P(-11, -50));
    EXPECT_EQ(v[55], P(-11, 50));
    Vector shifted;
    shifted.createEllipse(P(1000, -1000), TmSize<int>(100000, 3));
    // Point 7 is at 45 degrees: 100000 * 0.70711 rounds to 70711 and 3 * 0.70711 = 2.12 to 2, both
    // added to the centre.
    EXPECT_EQ(shifted[7], P(1000 + 70711, -1000 + 2));
}

TEST(Border, EmptyBorderAcceptsEveryPointButMeetsNoRectangle)
{
    Border border;
    EXPECT_TRUE(border.isEmpty());
    EXPECT_TRUE(border.isPointIn(P(123, -456)));
    EXPECT_FALSE(border.hasIntersect(TmRect<int>(INT_MIN, INT_MIN, INT_MAX, INT_MAX)));
    // The corners are inverted on purpose: taking minimum and maximum with any other rectangle
    // gives exactly that rectangle, so growing needs no special start.
    EXPECT_EQ(Border::m_null, TmRect<int>(INT_MAX, INT_MAX, INT_MIN, INT_MIN));
}

TEST(Border, SortsCornersAndGrows)
{
    Border border(TmRect<int>(10, 20, 0, 5));
    EXPECT_EQ(border.rect(), TmRect<int>(0, 5, 10, 20));
    EXPECT_FALSE(border.isEmpty());
    // The edges belong to the border, so a point on a corner is inside.
    EXPECT_TRUE(border.isPointIn(0, 20));
    EXPECT_FALSE(border.isPointIn(P(11, 6)));
    EXPECT_TRUE(border.hasIntersect(TmRect<int>(20, 30, 10, 20))); // touching corners, given unsorted
    EXPECT_FALSE(border.hasIntersect(TmRect<int>(11, 0, 20, 4)));
    // The gap is 1 on both axes, 10 to 11 and 4 to 5, so a margin of 1 is just enough to make them
    // touch.
    EXPECT_TRUE(border.hasIntersect(TmRect<int>(11, 0, 20, 4), 1));
    // 10 + INT_MAX does not fit an int, yet the answer still has to be true.
    EXPECT_TRUE(border.hasIntersect(TmRect<int>(INT_MAX, INT_MAX, INT_MAX, INT_MAX), INT_MAX));

    // Enlarging by the null rectangle must change nothing, although its corners are the extreme
    // ints.
    border.enlarge(Border::m_null);
    EXPECT_EQ(border.rect(), TmRect<int>(0, 5, 10, 20));
    border.enlarge(TmRect<int>(-5, 30, -1, 25));
    EXPECT_EQ(border.rect(), TmRect<int>(-5, 5, 10, 30));
    border.enlarge(P(50, -50));
    EXPECT_EQ(border.rect(), TmRect<int>(-5, -50, 50, 30));

    border.clear();
    EXPECT_TRUE(border.isEmpty());
    EXPECT_EQ(border.rect(), TmRect<int>(-5, -50, 50, 30)); // the corners stay
    // The corners left over from before clear() take no part: growth starts afresh from this
    // point.
    border.enlarge(P(1, 2));
    EXPECT_EQ(border.rect(), TmRect<int>(1, 2, 1, 2));
    EXPECT_TRUE(border.isEmpty()); // a single point
    // A border of one point calls itself empty, yet it turns other points away, unlike a cleared
    // border. isEmpty() alone therefore does not tell whether every point is accepted.
    EXPECT_FALSE(border.isPointIn(P(0, 2)));
    border.clear();
    border.enlarge(TmRect<int>(4, 4, 2, 2));
    EXPECT_EQ(border.rect(), TmRect<int>(2, 2, 4, 4));

    const std::vector<P> points{P(3, -1), P(-2, 7), P(0, 0)};
    border.init(points.data(), 3);
    EXPECT_EQ(border.rect(), TmRect<int>(-2, -1, 3, 7));
    border.init(points.data(), 0);
    EXPECT_TRUE(border.isPointIn(P(1000, 1000)));
}

TEST(ItemSet, GrowsByPagesAndReportsTheDisplacement)
{
    PointArray set;
    EXPECT_EQ(set.data(), nullptr);
    EXPECT_EQ(set.capacity(), 0);
    EXPECT_EQ(set.step(), 512);

    const std::vector<P> block(600, P(1, 2));
    // append returns how many bytes the storage moved, so a caller can correct pointers into it.
    // The first allocation counts as a move; 0 means the old pointers still hold.
    const std::ptrdiff_t first = set.append(block.data(), 100);
    EXPECT_EQ(set.capacity(), 512);
    EXPECT_NE(first, 0);
    const P* before = set.data();
    EXPECT_EQ(set.append(block.data(), 400), 0); // fits
    const std::ptrdiff_t moved = set.append(block.data(), 600);
    EXPECT_EQ(reinterpret_cast<const char*>(set.data()) - reinterpret_cast<const char*>(before), moved);
    EXPECT_EQ(set.count(), 1100);
    EXPECT_EQ(set.capacity(), 2048); // 512 + 512, then + 1024: the step follows the capacity
    EXPECT_EQ(set.step(), 2048);
    // 1100 + 4 * 600 = 3500 points exceed the capacity of 2048, so these calls make the set grow
    // once more.
    set.append(block.data(), 600);
    set.append(block.data(), 600);
    set.append(block.data(), 600);
    set.append(block.data(), 600);
    EXPECT_EQ(set.step(), 4096); // at most 32 KiB of points
    EXPECT_EQ(set.append(block.data(), 0), 0);

    // reserve empties the set and returns its storage, ready to be filled.
    EXPECT_EQ(set.reserve(10), set.data());
    EXPECT_EQ(set.count(), 0);
    // Indexing past the end extends the set up to that index, so writing element 3 gives a count
    // of 4.
    set[3] = P(5, 5);
    EXPECT_EQ(set.count(), 4);
    EXPECT_EQ(set[3], P(5, 5));
    // Unlike append, insert replaces what the set held.
    set.insert(block.data(), 2);
    EXPECT_EQ(set.count(), 2);
    set.insert(nullptr, 0);
    EXPECT_EQ(set.count(), 0);

    // With false the storage is kept for reuse; with true it is released and the step goes back to
    // its starting value.
    set.clear(false);
    EXPECT_NE(set.data(), nullptr);
    set.clear(true);
    EXPECT_EQ(set.data(), nullptr);
    EXPECT_EQ(set.capacity(), 0);
    EXPECT_EQ(set.step(), 512);
    // Indexing is allowed even with no storage left, and the element it yields has to read as the
    // invalid point.
    set[0];
    EXPECT_EQ(set[0], P::invalid());
}

TEST(ItemSet, CopiesItsOwnPointsSafely)
{
    PointArray set;
    const std::vector<P> block(512, P(1, 2));
    set.append(block.data(), 512);
    // A marker at the front: after the set is appended to itself it has to turn up again at index
    // 512. The 512 points fill the first page exactly, so that append cannot avoid growing.
    set[0] = P(9, 9);
    set.append(set.data(), 512); // grows while reading its own storage
    EXPECT_EQ(set.count(), 1024);
    EXPECT_EQ(set[512], P(9, 9));
    const PointArray copy(set);
    EXPECT_EQ(copy.count(), 1024);
    EXPECT_NE(copy.data(), set.data());
    PointArray assigned;
    assigned = copy;
    EXPECT_EQ(assigned[1023], P(1, 2));
}

TEST(PointArray, BuildsShapesFromOffsets)
{
    PointArray shape;
    shape.sowFirst(P(10, 10));
    // Each offset counts from the last point added, not from the first: (10, 10), then (15, 10),
    // then (15, 15).
    shape.appendRelative(P(5, 0));
    shape.appendRelative(P(0, 5));
    shape.encloseShape();
    ASSERT_EQ(shape.count(), 4);
    EXPECT_EQ(shape[1], P(15, 10));
    EXPECT_EQ(shape[2], P(15, 15));
    EXPECT_EQ(shape[3], P(10, 10));
    shape.encloseShape(); // already closed
    EXPECT_EQ(shape.count(), 4);
    shape.revert();
    EXPECT_EQ(shape[1], P(15, 15));
    EXPECT_EQ(shape[2], P(15, 10));

    PointArray empty;
    empty.encloseShape();
    empty.revert();
    EXPECT_EQ(empty.count(), 0);
    // With no point before it, the offset counts from (0, 0).
    empty.appendRelative(P(1, 1));
    EXPECT_EQ(empty[0], P(1, 1));
}

} // namespace
