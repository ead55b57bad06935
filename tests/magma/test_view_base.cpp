// One map view's geometry: how new parameters are held within their limits, zooming to a
// window rectangle, following a moving position, the scroll bars and sliders, the outline of
// thick segments, the area to load and the model filter.

#include "magma/view_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using P = TmPoint<int>;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

// A map of 1,000,000 units a side seen through a window of 200 by 100 pixels. A zoom of 1000 shows
// one unit a pixel, so zoom / 1000 is the scale behind the expected numbers below: 50000 gives 50
// units a pixel.
class View : public magma::ViewBase {
public:
    View()
    {
        setMapProjection("[Null()]", TmRect<int>(0, 0, 1000000, 1000000));
        resize(200, 100);
    }
    bool pickup() override { return true; }
    // Process levels only rise, so a test lowers the level by hand before the call whose effect on
    // it is to be seen.
    void settle() { m_processLevel = magma::ProcessNone; }
    // Sends all four parameters, so a call that names only centre and zoom also turns rotation and
    // tilt back to 0.
    bool go(P centre, int zoom, double rotation = 0, double tilt = 0)
    {
        return setView(&centre, &zoom, &rotation, &tilt);
    }
};

class Bar : public magma::Scroller {
public:
    using Scroller::Scroller;
    void move(int position, bool acceleration = false) { _move(position, acceleration); }
};

} // namespace

TEST(ViewBase, HoldsRotationTiltZoomAndCentreWithinTheirRanges)
{
    View view;
    struct RotationCase {
        double given, stored;
    } const rotations[] = {{-kPi / 2, 3 * kPi / 2}, {5 * kPi, kPi}, {2 * kPi, 2 * kPi}, {0.25, 0.25}};
    // Angles are folded by whole turns: -π/2 becomes 3π/2 and 5π becomes π. Exactly 2π stays 2π,
    // so code that reads m_rotation must accept both 0 and 2π.
    for (const RotationCase& c : rotations) {
        double r = c.given;
        ASSERT_TRUE(view.setView(nullptr, nullptr, &r, nullptr));
        EXPECT_NEAR(view.currView().m_rotation, c.stored, 1e-12) << c.given;
    }
    // 1.5 radians is about 86 degrees; the limit is 80 degrees, 80 · π / 180 = 1.3962634015954636.
    double tilt = 1.5;
    view.setView(nullptr, nullptr, nullptr, &tilt);
    EXPECT_EQ(view.currView().m_tilt, 1.3962634015954636);
    tilt = -0.1;
    view.setView(nullptr, nullptr, nullptr, &tilt);
    EXPECT_EQ(view.currView().m_tilt, 0.0);

    // The whole map (1,000,000 units over 100 rows) needs zoom 10,000,000.
    EXPECT_EQ(view.maxZoom(), 10000000);
    view.setMinZoom(20000000); // above the largest
    // 15,000,000 is below the minimum and becomes 20,000,000, with no second hold against the
    // maximum of 10,000,000. 30,000,000 is not below the minimum, so there the maximum applies.
    int zoom = 15000000;
    view.setView(nullptr, &zoom, nullptr, nullptr);
    EXPECT_EQ(view.currView().m_zoom, 20000000) << "between the crossed limits: the smallest";
    zoom = 30000000;
    view.setView(nullptr, &zoom, nullptr, nullptr);
    EXPECT_EQ(view.currView().m_zoom, 10000000) << "above both: the largest";
}

TEST(ViewBase, InvalidCentreTakesTheWholeMapsCentreAndLevelsRiseOnlyOnChange)
{
    View view;
    ASSERT_TRUE(view.go(P::invalid(), 7000));
    EXPECT_EQ(view.currView().centre(), P(500000, 500000));
    EXPECT_EQ(view.currView().m_zoom, 7000) << "the requested zoom stays";

    // Without this the level raised by the first go would remain and hide that repeating the same
    // view raises nothing.
    view.settle();
    ASSERT_TRUE(view.go(P(500000, 500000), 7000));
    EXPECT_EQ(view.processMode(), magma::ProcessNone);
    ASSERT_TRUE(view.go(P(2000000, 500000), 7000));
    EXPECT_EQ(view.currView().centre(), P(1000000, 500000)) << "held at the boundary";
    view.settle();
    // The requested x of 2,000,000 is compared with the stored 1,000,000 and counts as a change,
    // although the view ends where it was.
    ASSERT_TRUE(view.go(P(2000000, 500000), 7000));
    EXPECT_EQ(view.currView().centre(), P(1000000, 500000));
    EXPECT_EQ(view.processMode(), magma::ProcessMeat) << "compared before the centre is held";

    view.forceProcess(magma::ProcessDraw);
    EXPECT_EQ(view.processMode(), magma::ProcessMeat) << "levels only rise";
}

TEST(ViewBase, WindowSizeAndZoomingToAWindowRectangle)
{
    struct Bare : magma::ViewBase {
        bool pickup() override { return true; }
    } bare;
    int zoom = 2000;
    EXPECT_FALSE(bare.setView(nullptr, &zoom, nullptr, nullptr)) << "no window size yet";
    EXPECT_FALSE(bare.changeWinView(0, 0, 10, 10));
    // A size with a zero side is refused and leaves the view without a size, as the next check
    // shows.
    EXPECT_FALSE(bare.resize(0, 100));
    EXPECT_EQ(bare.screenSize(), TmSize<int>::invalid());

    View view;
    view.settle();
    EXPECT_TRUE(view.resize(200, 100));
    EXPECT_EQ(view.processMode(), magma::ProcessNone) << "the same size changes nothing";

    ASSERT_TRUE(view.go(P(500000, 500000), 40000));
    ASSERT_TRUE(view.changeWinView(0, 0, 200, 100));
    EXPECT_EQ(view.currView().m_zoom, 40000);
    EXPECT_EQ(view.currView().centre(), P(500000, 500000));
    // 50 by 25 pixels is a quarter of the window each way, so the zoom falls to a quarter, from
    // 40000 to 10000.
    ASSERT_TRUE(view.changeWinView(100, 50, 150, 75));
    EXPECT_EQ(view.currView().m_zoom, 10000);
    // The rectangle's centre (125, 62) was 25 px east and 12 px south: 40 units a pixel.
    EXPECT_EQ(view.currView().centre(), P(501000, 499520));
}

TEST(ViewBase, TheScreenOutlineRunsClockwiseFromTheTopLeftCorner)
{
    View view;
    ASSERT_TRUE(view.go(P(500000, 500000), 1000));
    const geometry::VectorFindC& shape = view.geographicShape();
    // Four points a side put the corners at indexes 0, 4, 8 and 12. The window reaches 100 units
    // east and west and 50 north and south of the centre; y grows northward on the map, so the top
    // edge has the larger y.
    ASSERT_EQ(shape.count(), 16u);
    EXPECT_EQ(shape[0], P(499900, 500050));
    EXPECT_EQ(shape[4], P(500100, 500050));
    EXPECT_EQ(shape[8], P(500100, 499950));
    EXPECT_EQ(shape[12], P(499900, 499950));
    EXPECT_TRUE(shape.isPtInArea(P(500000, 500000), -1));
    EXPECT_FALSE(shape.isPtInArea(P(500200, 500000), -1));
    P p;
    EXPECT_EQ(view.convertCoord(p, P(100, 50), magma::ScreenToEarth), P(500000, 500000));
    EXPECT_EQ(view.convertCoord(p, P(7, 8), static_cast<magma::ConvertCoordMode>(9)), P(7, 8));
}

TEST(ViewBase, PredictViewKeepsAMovingPositionInSightAndTurnsOnlyBeyondFiveDegrees)
{
    View view;
    const TmRect<int> keepIn(0, 0, 200, 100);
    const P start(500000, 500000);
    ASSERT_TRUE(view.go(start, 50000)); // 50 units a pixel
    // The first call has no earlier position to take a bearing from; it gives the next calls one
    // to measure against.
    EXPECT_FALSE(view.predictView(start, keepIn, magma::ViewBase::PredictRotation));
    EXPECT_FALSE(view.predictView(start, keepIn, magma::ViewBase::PredictRotation)) << "no movement";

    // 1000 units (about 31 m) on a bearing 3 degrees west of north: -bearing lies 3° from 0.
    const auto moved = [&](double degrees) {
        return P(start.x + int(std::lround(1000 * std::sin(degrees * kDegree))),
                 start.y + int(std::lround(1000 * std::cos(degrees * kDegree))));
    };
    EXPECT_FALSE(view.predictView(moved(-3), keepIn, magma::ViewBase::PredictRotation));
    EXPECT_EQ(view.currView().m_rotation, 0.0);

    ASSERT_TRUE(view.go(start, 50000));
    // Passes the start again, so that the next bearing is measured from there and not from the
    // point 3 degrees off.
    view.predictView(start, keepIn, magma::ViewBase::PredictRotation);
    EXPECT_TRUE(view.predictView(moved(-6), keepIn, magma::ViewBase::PredictRotation));
    // The offsets are rounded to whole units, (-105, 995), which makes the bearing about 6.02
    // degrees west of north; hence the tolerance.
    EXPECT_NEAR(view.currView().m_rotation, 6 * kDegree, 0.01);

    // Leaving the rectangle without turning: the position comes back on the far side.
    ASSERT_TRUE(view.go(start, 50000));
    const P east(start.x + 120 * 50, start.y); // 120 px east of the centre: outside
    EXPECT_TRUE(view.predictView(east, keepIn, magma::ViewBase::DoNotRotate));
    P shown = east;
    view.convertCoord(shown, magma::EarthToScreen);
    // The position stood at x = 100 + 120 = 220, past the right edge at 200. It is put three
    // quarters of that distance on the other side of the centre, 100 - 90 = 10, which the formula
    // gives as (700 - 660) / 4.
    EXPECT_EQ(shown, P((7 * 100 - 3 * 220) / 4, 50));
}

TEST(Scroller, PagesStepsAndTheSlidersOfAView)
{
    View view;
    Bar bar(view);
    bar.reset(50, 0, 10, 20);
    EXPECT_EQ(bar.position(), 10);
    EXPECT_EQ(bar.page(), 10);
    EXPECT_EQ(bar.amount(magma::Scroller::SmallForward), 2);
    EXPECT_EQ(bar.amount(magma::Scroller::MediumForward), 6);
    EXPECT_EQ(bar.amount(magma::Scroller::LargeBackward), -8);
    EXPECT_EQ(bar.amount(static_cast<magma::Scroller::MovePolicy>(0x41)), 0);

    Bar horizontal(view), vertical(view), zoom(view), tilt(view);
    view.setScrollers(&horizontal, &vertical, &zoom, &tilt);
    // Once attached, the bars follow each new view. At 1000 units a pixel the window spans 200,000
    // units, and the limits are offsets from the centre to the map's edges. The zoom slider covers
    // four decades in 1000 steps; 1,000,000 lies three decades up, so 3 / 4 · 1000 = 750.
    ASSERT_TRUE(view.go(P(500000, 500000), 1000000, 0, 30 * kDegree));
    EXPECT_EQ(horizontal.minimum(), -500000);
    EXPECT_EQ(horizontal.maximum(), 500000);
    EXPECT_EQ(horizontal.page(), 200000) << "the window's width on the map";
    EXPECT_EQ(tilt.position(), 30);
    EXPECT_EQ(zoom.position(), 750) << "three quarters from 1000 to 10,000,000 on a log scale";

    view.settle();
    horizontal.move(1000, true);
    EXPECT_EQ(view.currView().centre(), P(501000, 500000));
    EXPECT_EQ(horizontal.position(), 0) << "positions are offsets from the new centre";
    EXPECT_TRUE(view.drawAcceleration());
    EXPECT_EQ(view.processMode(), magma::ProcessMeat);

    // Equal zoom limits: the slider stands at 0 instead of dividing by ln 1.
    view.setMinZoom(view.maxZoom());
    ASSERT_TRUE(view.go(P(500000, 500000), view.maxZoom()));
    EXPECT_EQ(zoom.position(), 0);
    // The bars are declared after the view and so are destroyed before it; detaching them leaves
    // the view no pointer to a dead bar.
    view.setScrollers(nullptr, nullptr, nullptr, nullptr);
    view.processScrollers(false); // no driver: nothing happens
}

TEST(Tracer, OutlinesThickSegmentsFlatAndTilted)
{
    magma::Tracer tracer;
    const P zero[2] = {P(5, 5), P(5, 5)};
    // Both ends coincide, so there is no direction to lay the width across.
    EXPECT_FALSE(tracer.setSegment(zero, 4));
    const P flat[2] = {P(0, 0), P(10, 0)};
    ASSERT_TRUE(tracer.setSegment(flat, 4));
    const P* corners = tracer.segmentPoints();
    // Half the width, 2, goes to either side of the line. Points 0 and 1 lie across the start, an
    // order the tilted check below relies on.
    EXPECT_EQ(std::vector<P>(corners, corners + 4), (std::vector<P>{P(0, -2), P(0, 2), P(10, 2), P(10, -2)}));
    EXPECT_EQ(tracer.segmentMaxWidth(), 4);
    EXPECT_EQ(tracer.capEnd().m_direction, TmSize<int>(-10, 0));
    EXPECT_TRUE(tracer.is2D());

    View view;
    ASSERT_TRUE(view.go(P(500000, 500000), 1000, 0, 60 * kDegree));
    magma::Tracer tilted = view.tracer();
    EXPECT_FALSE(tilted.is2D());
    const P across[2] = {P(20, 20), P(180, 20)};
    ASSERT_TRUE(tilted.setSegment(across, 9));
    const TmSize<int> bend = tilted.bendSize(20, 9);
    EXPECT_LT(bend.cy, bend.cx) << "foreshortened along the view";
    // Along a row the outline is as thick as the foreshortened width there.
    EXPECT_NEAR(tilted.segmentPoints()[1].y - tilted.segmentPoints()[0].y, bend.cy, 1);
    EXPECT_EQ(tilted.segmentMaxWidth(), bend.cy);
    const P thin[2] = {P(20, 20), P(180, 20)};
    EXPECT_FALSE(tilted.setSegment(thin, 0)) << "thinner than a pixel at both ends";
}

TEST(Shape, RectanglesAndPolygonsOnBothSidesOfTheViewsProjector)
{
    View view;
    ASSERT_TRUE(view.go(P(500000, 500000), 1000));
    magma::Shape shape(view.projector(), nullptr);
    // Before init the border is the whole int range, so a fresh shape excludes nothing. The
    // minimum is written as a difference because 2147483648 does not fit an int.
    EXPECT_EQ(shape.latlonBorder().rect(), TmRect<int>(-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647));
    shape.init(magma::Shape::PlanarSide, 0, 0, 200, 100);
    EXPECT_FALSE(shape.useZone());
    EXPECT_EQ(shape.latlonBorder().rect(), TmRect<int>(499900, 499950, 500100, 500050));

    const std::vector<P> triangle{P(500000, 500000), P(500100, 500000), P(500000, 500050), P(500000, 500000)};
    shape.init(magma::Shape::LatlonSide, geometry::VectorC(triangle.data(), 4));
    EXPECT_TRUE(shape.useZone());
    EXPECT_EQ(shape.planarBorder().rect(), TmRect<int>(100, 0, 200, 50)) << "screen pixels";
    const magma::Shape copy = shape;
    // On the screen the corners are (100, 50), (200, 50) and (100, 0). The slanted side passes y =
    // 10 at x = 120, so (120, 40) lies inside.
    EXPECT_TRUE(copy.planarZone().isPtInArea(P(120, 40), -1));
    EXPECT_NE(copy.planarZone().points(), shape.planarZone().points()) << "the copy owns its points";
}

TEST(DataSet, EmptyListWantsEveryModelAndAModelAbove255Throws)
{
    // An empty list means no filter, not an empty selection: a caller whose list comes out empty
    // is given every model.
    const magma::DataSet all(7, {});
    EXPECT_TRUE(all.has(0) && all.has(255));
    EXPECT_EQ(all.idCategory(), 7);
    const magma::DataSet some(7, {3, 255});
    EXPECT_TRUE(some.has(3) && some.has(255));
    EXPECT_FALSE(some.has(4));
    EXPECT_THROW(magma::DataSet(7, {256}), std::out_of_range);
}
