// The shared arithmetic and the screen projection: rounding of mulDiv, exact roots, the sides
// of a line, bearings, turning points, joining polylines, and screen ↔ earth conversions at
// every rotation and tilt.

#include "common/convertor/screen_projector.h"
#include "common/geometry/point_array.h"
#include "common/geometry/rotation.h"
#include "common/geometry/vector_unitor.h"
#include "common/velm_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using P = TmPoint<int>;
constexpr double kPi = 3.14159265358979323846;

// Rotation and tilt are in radians; zoom / 1000 is the number of map units a pixel at the middle
// of the window.
convertor::ViewParameters view(int x, int y, int zoom, double rotation, double tilt)
{
    convertor::ViewParameters p;
    p.m_centreX = x;
    p.m_centreY = y;
    p.m_zoom = zoom;
    p.m_rotation = rotation;
    p.m_tilt = tilt;
    return p;
}

} // namespace

TEST(VelmMath, MulDivRoundsHalvesAwayFromZeroAndFailsWithMinusOne)
{
    // 5 · 1 / 2 = 2.5 gives 3 and -2.5 gives -3, whichever argument brings the sign. A zero
    // divisor or a result outside int gives -1, which is also a possible quotient, so a caller
    // cannot tell the two apart by the result alone.
    struct Case {
        int a, b, c, expected;
    } const cases[] = {
        {5, 1, 2, 3},
        {-5, 1, 2, -3},
        {5, -1, 2, -3},
        {-5, -1, -2, -3},
        {7, 1, 2, 4},
        {4, 1, 3, 1},
        {5, 1, 3, 2},
        {1, 1, 0, -1},
        {0, 7, 3, 0},
        // The product needs 64 bits but the result fits.
        {2000000000, 3, 4, 1500000000},
        // Results beyond 32 bits give the failure value, never a wrapped number.
        {2000000000, 2, 1, -1},
        {-2147483647 - 1, -1, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(velm::mulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(VelmMath, IntegerRootsAreExactFloors)
{
    EXPECT_EQ(velm::sqrtInt(0), 0u);
    EXPECT_EQ(velm::sqrtInt(15), 3u);
    EXPECT_EQ(velm::sqrtInt(16), 4u);
    EXPECT_EQ(velm::sqrtInt(4294967295u), 65535u);
    // 64-bit roots at the squares, beside them, where doubles stop holding every integer, and at
    // the top of the range.
    for (const std::uint64_t root : {std::uint64_t(1), std::uint64_t(94906265), std::uint64_t(94906267),
                                     std::uint64_t(3037000499), std::uint64_t(4294967295)}) {
        // The value just below a square must give root - 1, and the last one before the next
        // square, root² + 2 · root = (root + 1)² - 1, must still give root. A root taken in double
        // and cut off can miss by one here: 94906265 is the last root whose square is below 2^53,
        // and beyond that neighbouring integers can share a double.
        const std::uint64_t square = root * root;
        EXPECT_EQ(velm::sqrtInt64(square), root) << square;
        EXPECT_EQ(velm::sqrtInt64(square - 1), root - 1) << square;
        if (root < 4294967295u)
            EXPECT_EQ(velm::sqrtInt64(square + 2 * root), root) << square;
    }
    EXPECT_EQ(velm::sqrtInt64(~std::uint64_t(0)), 4294967295u);
    EXPECT_EQ(velm::pythagorasNorm(0, 0), 0u);
    EXPECT_EQ(velm::pythagorasNorm(3, -4), 5u);
    EXPECT_EQ(velm::pythagorasNorm(1, 1), 1u);
    // (2^31)² · 2 overflows a signed 64-bit sum; the root still comes out exact, as it does just
    // below and above perfect squares.
    EXPECT_EQ(velm::pythagorasNorm(-2147483647 - 1, -2147483647 - 1), 3037000499u);
    // The true root is about 3037000498.56 and is cut down, not rounded up.
    EXPECT_EQ(velm::pythagorasNorm(2147483647, 2147483647), 3037000498u);
    EXPECT_EQ(velm::pythagorasNorm(94906265, 1), 94906265u);
    EXPECT_EQ(velm::pythagorasNorm(94906266, -1), 94906266u);
    EXPECT_EQ(velm::pythagorasNorm(65535, 65535), 92680u);
}

TEST(VelmMath, SidesOfALineBearingsAndGreatCircles)
{
    const P s(0, 0), e(10, 0);
    // 1 is the left side when looking from s to e with y upward. The line has no ends: (20, 0)
    // lies beyond e and still gives 0.
    EXPECT_EQ(velm::whereIsPoint(P(5, 3), s, e), 1);
    EXPECT_EQ(velm::whereIsPoint(P(5, -3), s, e), -1);
    EXPECT_EQ(velm::whereIsPoint(P(20, 0), s, e), 0);

    // The difference is the shorter way round, from 0 to π: 0.1 and 2π - 0.1 are 0.2 apart across
    // zero, -π/2 and 3π/2 are the same direction, and 3π folds to π.
    EXPECT_NEAR(velm::angleDifference(0.1, 2 * kPi - 0.1), 0.2, 1e-12);
    EXPECT_NEAR(velm::angleDifference(-kPi / 2, 3 * kPi / 2), 0.0, 1e-12);
    EXPECT_NEAR(velm::angleDifference(0, 3 * kPi), kPi, 1e-12);

    // One degree of latitude is about 111.2 km on the mean sphere.
    EXPECT_NEAR(velm::orthodrome(P(0, 0), P(0, 3600000)), 111195.0, 1.0);
    EXPECT_DOUBLE_EQ(velm::orthodrome(P(5, 5), P(5, 5)), 0.0);
}

TEST(Rotation, TurnsClockwiseAsTheViewDoesAndLeavesZeroAlone)
{
    const geometry::Rotation none(0.0);
    int x = 0, y = 0;
    // The result must equal the input exactly; large coordinates and a centre away from the origin
    // would show any rounding.
    none.rotatePlanar(x, y, 123456789, -987654321, 5, 5);
    EXPECT_EQ(P(x, y), P(123456789, -987654321));

    const geometry::Rotation quarter(kPi / 2);
    quarter.rotatePlanar(x, y, 100, 110, 100, 100); // 10 north of the centre
    EXPECT_EQ(P(x, y), P(110, 100)) << "north turns to east";

    // A point turned on the map lands where the rotated view shows the unturned point.
    convertor::ScreenProjector projector;
    projector.setCalculateRecipe("[Null()]");
    // Both views are at one unit a pixel. The point goes through the rotated view as it is, then
    // through the unrotated view after being turned by the same angle. Since the turned point is
    // held in whole units, the two pixels may differ by one.
    projector.reset(TmSize<int>(400, 300), view(0, 0, 1000, 0.7, 0));
    P shown(50, 80);
    projector.projectF(shown);
    geometry::Rotation(0.7).rotatePlanar(x, y, 50, 80, 0, 0);
    projector.reset(TmSize<int>(400, 300), view(0, 0, 1000, 0, 0));
    P turned(x, y);
    projector.projectF(turned);
    EXPECT_LE(std::abs(turned.x - shown.x), 1);
    EXPECT_LE(std::abs(turned.y - shown.y), 1);
}

TEST(VectorUnitor, JoinsPiecesWhoseEndsMeetWhateverTheirDirection)
{
    // b runs backwards: it meets a with its last point, so it has to be turned round for (20, 0)
    // to follow (10, 0).
    const std::vector<P> a{P(0, 0), P(10, 0)}, b{P(20, 0), P(10, 0)}, c{P(21, 3), P(30, 0)},
        far{P(100, 100), P(110, 100)};
    geometry::VectorUnitor unitor;
    // The ends (20, 0) and (21, 3) do not coincide but are near enough for a join distance of 7.
    // The united line keeps (20, 0) and drops (21, 3), while far is too distant and stays a line
    // of its own.
    unitor.m_join = 7;
    for (const auto* line : {&a, &b, &c, &far})
        unitor.addVector(geometry::VectorC(line->data(), static_cast<unsigned>(line->size())));
    unitor.unite();
    std::vector<std::vector<P>> lines;
    // An index below count() may hold a vector with no points, so a reader has to skip the empty
    // ones.
    for (int i = 0; i < unitor.count(); ++i) {
        const geometry::VectorC v = unitor.vector(i);
        if (v.count() > 0)
            lines.emplace_back(v.points(), v.points() + v.count());
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (std::vector<P>{P(0, 0), P(10, 0), P(20, 0), P(30, 0)}));
    EXPECT_EQ(lines[1], far);
}

TEST(ScreenProjector, ScreenToEarthToScreenWithinAPixelAtEveryRotationAndTilt)
{
    for (const char* recipe : {"[Null()]", "[Flatten(48.2)]"}) {
        convertor::ScreenProjector projector;
        projector.setCalculateRecipe(recipe);
        for (double rotation : {0.0, 0.5, 2.0, 4.9})
            for (double tilt : {0.0, 0.4, 1.3962634015954636}) {
                projector.reset(TmSize<int>(1920, 1080), view(56000000, 173520000, 20000, rotation, tilt));
                EXPECT_EQ(projector.perspective(), tilt > 0.0);
                // A grid of 9 by 9 points, with the window's edges and corners. The trip starts on
                // the screen because a pixel at the middle covers 20 map units: rounding the earth
                // point to whole units then costs only a small part of a pixel.
                for (int y = 0; y <= 1080; y += 135)
                    for (int x = 0; x <= 1920; x += 240) {
                        P p(x, y);
                        projector.projectB(p);
                        // Each pixel must find ground, the top row at a tilt of 80 degrees
                        // included, or the way back would start from the invalid point.
                        ASSERT_NE(p, P::invalid()) << recipe << " " << x << "," << y;
                        projector.projectF(p);
                        EXPECT_LE(std::abs(p.x - x), 1) << recipe << " r" << rotation << " t" << tilt;
                        EXPECT_LE(std::abs(p.y - y), 1) << recipe << " r" << rotation << " t" << tilt;
                    }
            }
    }
}

// The entities' points go through the projector as whole arrays: each lands where it lands
// alone, at every rotation, with the picture moved, far points and the invalid point included.
TEST(ScreenProjector, ArraysLandWhereTheirPointsLandOneByOne)
{
    for (const char* recipe : {"[Null()]", "[Flatten(43.7)]", ""}) {
        // For the empty recipe setCalculateRecipe is not called, so the projector is also tried in
        // its initial state.
        convertor::ScreenProjector projector;
        if (*recipe)
            projector.setCalculateRecipe(recipe);
        for (const double rotation : {0.0, 0.5, 4.9})
            for (const TmSize<int> shift : {TmSize<int>(0, 0), TmSize<int>(-37, 211)}) {
                projector.reset(TmSize<int>(1920, 1080), view(26735000, 157460000, 5949, rotation, 0.0));
                projector.setShift(shift);
                geometry::PointArray points;
                // Spreads the points up to 45,000 units east and west and 30,000 north and south
                // of the centre. At about 6 units a pixel that is some 7500 and 5000 pixels, far
                // past the window. The products stay below 21 million, well within int.
                for (int i = 0; i < 200; ++i)
                    points.append(P(26735000 + (i * 7919) % 90001 - 45000, 157460000 + (i * 104729) % 60001 - 30000));
                points.append(P(2147483000, -2147483000));
                points.append(P::invalid());
                // The copy has to come before the array call, which overwrites the points in
                // place. With no tilt no point is cut away, so both lists can be compared index by
                // index.
                std::vector<P> alone(points.data(), points.data() + points.count());
                for (P& p : alone)
                    projector.projectF(p);
                projector.projectF(points, dmLine);
                ASSERT_EQ(std::vector<P>(points.data(), points.data() + points.count()), alone)
                    << recipe << " r" << rotation << " shift " << shift.cx;
            }
    }
}

TEST(ScreenProjector, CentreScaleNorthAndTiltedRows)
{
    convertor::ScreenProjector projector;
    projector.setCalculateRecipe("[Null()]");
    projector.reset(TmSize<int>(200, 100), view(1000, 2000, 4000, 0, 0));
    P p(1000, 2000);
    projector.projectF(p);
    EXPECT_EQ(p, P(100, 50));
    p = P(1000 + 400, 2000 + 200); // 4 units a pixel: 100 px east, 50 px north
    projector.projectF(p);
    EXPECT_EQ(p, P(200, 0));

    // Tilted: the centre row keeps its scale, farther ground (up) shrinks, nearer grows.
    projector.reset(TmSize<int>(200, 100), view(1000, 2000, 4000, 0, 0.8));
    // bendSize takes a screen row and a width. On the middle row the width across the screen stays
    // 10, while the one along the view is foreshortened even there. Without tilt both stay 10, as
    // row 7 shows at the end.
    EXPECT_EQ(projector.bendSize(50, 10).cx, 10);
    EXPECT_LT(projector.bendSize(0, 10).cx, 10);
    EXPECT_GT(projector.bendSize(100, 10).cx, 10);
    EXPECT_LT(projector.bendSize(50, 10).cy, 10);
    projector.reset(TmSize<int>(200, 100), view(1000, 2000, 4000, 0, 0));
    EXPECT_EQ(projector.bendSize(7, 10), TmSize<int>(10, 10));
}

TEST(ScreenProjector, GeneratedParametersShowTheRectangleAndPutThePointOnThePixel)
{
    convertor::ScreenProjector projector;
    projector.setCalculateRecipe("[Flatten(43.7)]");
    const TmRect<int> monaco(26400000, 157300000, 26700000, 157500000);
    for (double rotation : {0.0, 1.0})
        for (double tilt : {0.0, 1.2}) {
            // This reset supplies the window size that the parameters are worked out for; its view
            // is only a start and is replaced by the second reset.
            projector.reset(TmSize<int>(800, 600), view(0, 0, 1000, 0, 0));
            const convertor::ViewParameters p = projector.generateParameters(monaco, rotation, tilt);
            projector.reset(TmSize<int>(800, 600), p);
            for (P corner :
                 {P(monaco.x0, monaco.y0), P(monaco.x1, monaco.y0), P(monaco.x0, monaco.y1), P(monaco.x1, monaco.y1)}) {
                projector.projectF(corner);
                EXPECT_TRUE(corner.x >= 0 && corner.x <= 800 && corner.y >= 0 && corner.y <= 600)
                    << corner.x << "," << corner.y << " r" << rotation << " t" << tilt;
            }
            const P place(26500000, 157400000), pixel(700, 500);
            // The argument is evaluated before reset runs, so the 800 by 600 window set above is
            // the one used. Here the zoom is given and the centre is sought; the pixel lies well
            // off the middle, so rotation and tilt both affect the answer.
            projector.reset(TmSize<int>(800, 600), projector.generateParameters(place, pixel, 3000, rotation, tilt));
            P shown = place;
            projector.projectF(shown);
            EXPECT_LE(std::abs(shown.x - pixel.x), 1);
            EXPECT_LE(std::abs(shown.y - pixel.y), 1);
        }
    // A larger zoom shows more: a wider rectangle needs a larger zoom.
    const TmRect<int> wider(26300000, 157300000, 26800000, 157500000);
    // The rectangles are equally high, but one is 500,000 units across and the other 300,000.
    EXPECT_GT(projector.generateParameters(wider, 0, 0).m_zoom, projector.generateParameters(monaco, 0, 0).m_zoom);
}

TEST(ScreenProjector, TiltedShapesBehindTheViewerAreCutNotWrapped)
{
    convertor::ScreenProjector projector;
    projector.setCalculateRecipe("[Null()]");
    projector.reset(TmSize<int>(100, 100), view(0, 0, 1000, 0, 1.3962634015954636));
    // The camera sits 400 px "south" of the centre; ground 2000 units south is behind it.
    geometry::PointArray icon;
    icon.append(P(0, -2000));
    // Dividing by a negative depth would mirror the point to the other side of the picture. The
    // array call removes it instead, so an array can come back shorter, even empty, and count()
    // has to be read again.
    projector.projectF(icon, dmIcon);
    EXPECT_EQ(icon.count(), 0);

    geometry::PointArray line;
    for (P p : {P(0, 100), P(0, -2000), P(50, -2000)})
        line.append(p);
    projector.projectF(line, dmLine);
    // Only (0, 100) is in front. The first segment is cut where it meets the near plane, which
    // makes the second point; the segment from (0, -2000) to (50, -2000) lies wholly behind and
    // adds none.
    ASSERT_EQ(line.count(), 2) << "the visible run ends at the near plane";
    EXPECT_GT(line.data()[1].y, line.data()[0].y) << "toward the viewer is down the screen";

    geometry::PointArray area;
    for (P p : {P(-10, 10), P(10, 10), P(10, -2000), P(-10, -2000), P(-10, 10)})
        area.append(p);
    projector.projectF(area, dmArea);
    // The two corners behind the viewer give way to the two points where the sides meet the near
    // plane, and the first point is repeated to keep the ring closed: 2 + 2 + 1 = 5.
    ASSERT_EQ(area.count(), 5);
    EXPECT_EQ(area.data()[0], area.data()[4]);
}
