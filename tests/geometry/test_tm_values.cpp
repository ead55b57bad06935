/*
 * Pins down the small value types for points, sizes and rectangles: their invalid defaults,
 * integer arithmetic and rounding, azimuths, parsing a rectangle from text, and intersection. The
 * tests share no state, and many of them probe the ends of the int range, where plain arithmetic
 * would overflow.
 */
#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "common/tm_size.h"

#include <gtest/gtest.h>

#include <cmath>
#include <climits>

namespace {

TEST(TmValues, DefaultsAreTheInvalidValues)
{
    // An invalid rectangle is inside out, its minimums at INT_MAX and its maximums at INT_MIN,
    // which is why intersecting with it yields it again.
    EXPECT_EQ(TmPoint<int>(), TmPoint<int>(2147483647, 2147483647));
    EXPECT_EQ(TmPoint<int>::invalid(), TmPoint<int>());
    EXPECT_EQ(TmSize<int>(), TmSize<int>(INT_MIN, INT_MIN));
    EXPECT_EQ(TmSize<int>::invalid(), TmSize<int>());
    EXPECT_EQ(TmRect<int>(), TmRect<int>(2147483647, 2147483647, INT_MIN, INT_MIN));
    EXPECT_EQ(TmRect<int>::invalid(), TmRect<int>());
    // The sizes leave room for the two or four 32-bit numbers alone, so a virtual function or an
    // extra member would stop the build.
    static_assert(sizeof(Point32bit) == 8 && sizeof(Rect32bit) == 16 && sizeof(TmSize<int>) == 8);
}

TEST(TmValues, PointArithmetic)
{
    const TmPoint<int> p(10, -7);
    EXPECT_EQ(p + TmPoint<int>(1, 2), TmPoint<int>(11, -5));
    EXPECT_EQ(p - TmPoint<int>(1, 2), TmPoint<int>(9, -9));
    EXPECT_EQ(p * 3, TmPoint<int>(30, -21));
    EXPECT_EQ(p / 3, TmPoint<int>(3, -2)); // toward zero
    EXPECT_EQ(p << 2, TmPoint<int>(40, -28));
    EXPECT_EQ(p >> 2, TmPoint<int>(2, -2)); // keeps the sign
    TmPoint<int> q = p;
    q += TmPoint<int>(5, 5);
    EXPECT_EQ(q, TmPoint<int>(15, -2));
    q -= TmPoint<int>(15, -2);
    EXPECT_EQ(q, TmPoint<int>(0, 0));
    EXPECT_NE(q, p);
    // The invalid point plus one wraps instead of being undefined.
    EXPECT_EQ(TmPoint<int>::invalid() + TmPoint<int>(1, 0), TmPoint<int>(INT_MIN, INT_MAX));

    TmPoint<int> r;
    // Latitude comes first in the call but is stored in y, so (10, 20) becomes x = 20, y = 10.
    r.setLatLon(10, 20);
    EXPECT_EQ(r, TmPoint<int>(20, 10));
    EXPECT_EQ(r.lon(), 20);
    EXPECT_EQ(r.lat(), 10);
}

TEST(TmValues, Azimuth)
{
    constexpr double pi = 3.14159265358979323846;
    struct Row {
        int x, y;
        double radians;
        int degrees;
    };
    // The angle runs clockwise from the positive y axis and stays within one non-negative turn:
    // (-1, 1) is 315 degrees, not -45. The zero vector gives 0. In the last row about 179.99994
    // degrees must become 180, so whole degrees are rounded, not cut off.
    for (const Row& row : {Row{0, 0, 0.0, 0}, Row{0, 5, 0.0, 0}, Row{0, -5, pi, 180}, Row{-3, 0, 1.5 * pi, 270},
                           Row{4, 0, 0.5 * pi, 90}, Row{1, 1, pi / 4, 45}, Row{-1, 1, 1.75 * pi, 315},
                           Row{-1, -1, 1.25 * pi, 225}, Row{1, -1000000, pi - 1e-6, 180}}) {
        const TmPoint<int> p(row.x, row.y);
        EXPECT_NEAR(p.azimuth(), row.radians, 1e-9) << row.x << "," << row.y;
        EXPECT_EQ(p.azimuthDegree(), row.degrees) << row.x << "," << row.y;
    }
}

TEST(TmValues, SizeArithmetic)
{
    EXPECT_EQ(TmSize<int>(10, -7) * 2, TmSize<int>(20, -14));
    EXPECT_EQ(TmSize<int>(10, -7) / 2, TmSize<int>(5, -3));
    EXPECT_NE(TmSize<int>(1, 2), TmSize<int>(2, 1));
}

TEST(TmValues, RectangleFromText)
{
    struct Row {
        const char* text;
        TmRect<int> expected;
    };
    // Spaces and a plus sign may precede a number and text may follow the fourth, but the
    // separator must be a comma. A missing or unreadable number invalidates the whole rectangle,
    // as does one beyond int: 4294967296 is 2 to the 32nd and must not wrap to 0.
    for (const Row& row : {Row{"-5,0,5,10", TmRect<int>(-5, 0, 5, 10)},
                           Row{" -5, +0,5,  10 trailing", TmRect<int>(-5, 0, 5, 10)},
                           Row{"1,2,3", TmRect<int>()},
                           Row{"a,b,c,d", TmRect<int>()},
                           Row{"1;2;3;4", TmRect<int>()},
                           Row{"1,2,3,4294967296", TmRect<int>()},
                           Row{"-2147483648,0,2147483647,0", TmRect<int>(INT_MIN, 0, INT_MAX, 0)},
                           Row{"", TmRect<int>()}}) {
        EXPECT_EQ(TmRect<int>(row.text), row.expected) << row.text;
    }
    EXPECT_EQ(TmRect<int>(static_cast<const char*>(nullptr)), TmRect<int>());
}

TEST(TmValues, RectangleSizeCentreAndEdges)
{
    const TmRect<int> r("-5,0,5,10");
    // Width is the plain difference 5 - (-5) = 10, without counting both end coordinates.
    EXPECT_EQ(r.cx(), 10);
    EXPECT_EQ(r.cy(), 10);
    EXPECT_EQ(r.ctx(), 0);
    EXPECT_EQ(r.cty(), 5);
    EXPECT_EQ(r.lonMin(), -5);
    EXPECT_EQ(r.latMin(), 0);
    EXPECT_EQ(r.lonMax(), 5);
    EXPECT_EQ(r.latMax(), 10);
    // The centre of the widest rectangle and of the empty one does not overflow.
    EXPECT_EQ(TmRect<int>(INT_MIN, INT_MIN, INT_MAX, INT_MAX).ctx(), 0);
    EXPECT_EQ(TmRect<int>().ctx(), 0);
    EXPECT_EQ(TmRect<int>(3, 3, 3, 3).ctx(), 3);
    EXPECT_EQ(TmRect<int>(-3, -3, -3, -3).cty(), -2); // each half truncates toward zero

    TmRect<int> s;
    s.setLatLon(1, 2, 3, 4);
    EXPECT_EQ(s, TmRect<int>(2, 1, 4, 3));
}

TEST(TmValues, Intersection)
{
    TmRect<int> a(0, 0, 10, 10);
    a.intersect(TmRect<int>(5, -5, 15, 8));
    // The larger minimum and the smaller maximum win on each axis: x from max(0, 5) to min(10,
    // 15), y from max(0, -5) to min(10, 8).
    EXPECT_EQ(a, TmRect<int>(5, 0, 10, 8));

    TmRect<int> disjoint(0, 0, 1, 1);
    disjoint.intersect(TmRect<int>(5, 5, 6, 6));
    // Without overlap the result is inverted on at least one axis; callers have to test for that,
    // as it need not equal the invalid rectangle.
    EXPECT_TRUE(disjoint.x0 > disjoint.x1 || disjoint.y0 > disjoint.y1);

    TmRect<int> withEmpty(0, 0, 10, 10);
    withEmpty.intersect(TmRect<int>());
    EXPECT_EQ(withEmpty, TmRect<int>());
}

} // namespace
