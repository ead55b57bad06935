// The map view subsystem as the program and the plug-ins meet it, driven by the mouse and the
// keyboard the way a person works a map window over the sample atlas of Monaco: clicks, zoom
// rectangles, dragging, the wheel, the arrow keys, resizing, the scale bar and the cursor
// coordinates, shapes drawn for a requester, measuring, and the subsystem's signals.

#include "tests/plugins/mapview/mapview_fixture.h"

#include "plugins/mapview/data_core_qt.h"
#include "plugins/mapview/find_sys.h"
#include "plugins/mapview/mouse_info.h"
#include "plugins/mapview/mouse_operator.h"
#include "plugins/mapview/mpv_meat_holder.h"
#include "plugins/mapview/mpv_sys.h"
#include "plugins/mapview/overview_sys.h"
#include "plugins/mapview/qt_scroller.h"
#include "plugins/mapview/shape_holder.h"
#include "plugins/mapview/view_core_qt.h"
#include "plugins/mapview/view_list.h"
#include "plugins/mapview/widget_cursor.h"
#include "plugins/mapview/widget_scale.h"
#include "plugins/mapview/widget_view.h"

#include "beacon/r_operator.h"
#include "common/velm_math.h"
#include "crust/view_core.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QThread>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace mapview;
using mapview_test::MapSession;

// A person at the mouse: presses, moves with the buttons held, releases.
class Hand {
public:
    // Keeps only a reference, so the widget has to outlive the hand; the fixture's TearDown lets
    // go of the hand first.
    explicit Hand(QWidget& widget) : m_widget(widget) {}

    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // The button joins the held ones before the event is sent, since Qt reports a press with
        // the new button already among them.
        m_buttons |= button;
        send(QEvent::MouseButtonPress, at, button);
    }
    // Carries the held buttons but no button of its own. With nothing held it is plain hovering.
    void move(QPoint to) { send(QEvent::MouseMove, to, Qt::NoButton); }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Taken out before sending, as Qt's release event no longer counts the released button as
        // held.
        m_buttons &= ~button;
        send(QEvent::MouseButtonRelease, at, button);
    }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        press(at, button);
        release(at, button);
    }
    // A drag in steps, as the mouse reports it.
    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton)
    {
        press(from, button);
        // Multiplying before dividing keeps the steps even: from (200, 150) to (260, 190) they are
        // (215, 160), (230, 170), (245, 180) and (260, 190). The last step reaches the target, so
        // the release adds no movement.
        for (int i = 1; i <= 4; ++i)
            move(from + (to - from) * i / 4);
        release(to, button);
    }
    void wheel(QPoint at, int delta)
    {
        // A delta of 120 is one notch of an ordinary wheel, positive when turned away from the
        // user.
        QWheelEvent event(at, m_widget.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&m_widget, &event);
    }

private:
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button)
    {
        // The event is handled before sendEvent returns, so a test may check the state right after
        // a gesture. It goes straight to the widget, whatever window is active or lies on top.
        QMouseEvent event(type, at, m_widget.mapToGlobal(at), button, m_buttons, Qt::NoModifier);
        QApplication::sendEvent(&m_widget, &event);
    }

    QWidget& m_widget;
    Qt::MouseButtons m_buttons;
};

// Runs a whole map view subsystem over the sample atlas with one window in an MDI workspace, and
// works it with synthetic mouse and key events. A gesture enters at the inner widget through the
// hand or at the view as a key, and its effect is read from the view's projection, the widget's
// mode and state, the subsystem's signals and the recorded status-bar fields. Earth and pixel
// conversions follow the current view, so a place has to be noted before the gesture that moves
// it. SetUp brings the window to a known size, centre and zoom, on which the pixel positions in
// the tests depend.
class MapViewSubsystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        const atlasgen::AtlasReport* report = mapview_test::monaco();
        if (!report)
            GTEST_SKIP() << "no osm/monaco.osm.pbf in the shared data";
        session = std::make_unique<MapSession>(
            *report, "<zoom_divider>2</zoom_divider><coordinate>Format:ddd</coordinate>");
        // Built on the session's application and map document, so it has to be released before the
        // session.
        map = std::make_unique<mapview_test::SessionMap>(session->app(), session->mapDoc());
        bss::ASubsystem* made = createSys("MPVSYS", &session->app());
        ASSERT_NE(made, nullptr);
        sys = static_cast<MpvSys*>(made);
        sys->setMap(map.get());
        sys->xmlDocumentsChanged(true, true, true);
        // Connected ahead of createView, so that a request for the parent area made there is
        // answered with this workspace. SessionMap itself would answer null.
        QObject::connect(sys, &MpvSys::cbkGetMapViewParent, [this](QMdiArea*& area) { area = &workspace; });
        workspace.resize(900, 700);
        workspace.show();
        sys->createView();
        view = sys->viewList().current();
        ASSERT_NE(view, nullptr);
        // Sized before adaptView, so that the centre and zoom are set for the final window. The
        // tests use pixels as far as about (420, 320), which must lie inside it.
        view->windowFrame()->resize(520, 420);
        sys->adaptView(mapview_test::monteCarlo(), 1000, 0);
        QApplication::processEvents();
        widget = view->widgetView();
        hand = std::make_unique<Hand>(*widget);
        QObject::connect(sys, &MpvSys::shapeCreated, [this](QString, geometry::VectorC shape, QString) {
            received.assign(shape.points(), shape.points() + shape.count());
        });
    }
    // Undone in reverse order of dependence: the hand refers to the widget, the subsystem to the
    // map and application, the map to the session. After a skipped SetUp sys is still null and
    // there is nothing to destroy.
    void TearDown() override
    {
        hand.reset();
        if (sys)
            destroySys(sys);
        map.reset();
        session.reset();
    }

    crust::ViewCore& core() { return view->viewCore(); }
    // Converts in place on a copy with the view as it stands now. The same pixel gives another
    // place after a zoom or pan, so tests call this before the gesture when they want to follow a
    // place.
    TmPoint<int> earthAt(QPoint pixel)
    {
        TmPoint<int> p(pixel.x(), pixel.y());
        core().convertCoord(p, magma::ScreenToEarth);
        return p;
    }
    // The way back: shows at which pixel a noted place lies after the view has changed.
    QPoint pixelOf(const TmPoint<int>& earth)
    {
        TmPoint<int> p = earth;
        core().convertCoord(p, magma::EarthToScreen);
        return QPoint(p.x, p.y);
    }
    // Pending events are handled first so that the picture shows the latest state. The pictures
    // are for looking at only; a failed save fails no test.
    void shoot(const char* name)
    {
        QApplication::processEvents();
        QDir().mkpath(QStringLiteral(MAPVIEW_SCREENSHOTS));
        view->grab().save(QStringLiteral(MAPVIEW_SCREENSHOTS "/") + QLatin1String(name) + QStringLiteral(".png"));
    }

    std::unique_ptr<MapSession> session;
    std::unique_ptr<mapview_test::SessionMap> map;
    QMdiArea workspace;
    // Made by createSys and given back only through destroySys, never by delete.
    MpvSys* sys = nullptr;
    ViewCoreQt* view = nullptr;
    WidgetView* widget = nullptr;
    std::unique_ptr<Hand> hand;
    // The points of the last shape, copied while it was emitted.
    std::vector<TmPoint<int>> received;
};

TEST(ChartpaneEntry, SubsystemsAreMadeByTheirExactIdentifier)
{
    // A null application gives null. So do other letter case, a trailing blank and a null name
    // below, none of which may crash.
    EXPECT_EQ(createSys("mpvsys", nullptr), nullptr);
    orbisk::test::TestApplication app;
    EXPECT_EQ(createSys("mpvsys", &app), nullptr) << "letter case counts";
    EXPECT_EQ(createSys("MPVSYS ", &app), nullptr);
    EXPECT_EQ(createSys(nullptr, &app), nullptr);
    EXPECT_EQ(createSys("findsys", &app), nullptr);
    bss::ASubsystem* find = createSys("FINDSYS", &app);
    // The dynamic_cast shows that the identifier chose the right class, where a non-null result
    // alone would not.
    EXPECT_NE(dynamic_cast<FindSys*>(find), nullptr);
    destroySys(find);
    bss::ASubsystem* overview = createSys("OVERVIEWSYS", &app);
    EXPECT_NE(dynamic_cast<OverviewSys*>(overview), nullptr);
    destroySys(overview);
    destroySys(nullptr);
}

TEST_F(MapViewSubsystem, AShortRectangleIsAClickAndASquareOneWaitsForTheDecidingClick)
{
    QSignalSpy clicks(sys, &MpvSys::mouseLclick);
    QSignalSpy selections(sys, &MpvSys::mouseLselection);
    // Noted first, because the cases below are told apart by whether the zoom stayed, fell or
    // rose.
    const int zoom = core().currView().m_zoom;

    // 3 x 50 pixels: narrower than the action square (4), so a click, not a zoom.
    hand->drag(QPoint(100, 100), QPoint(103, 150));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(selections.count(), 1);
    EXPECT_EQ(core().currView().m_zoom, zoom);
    EXPECT_EQ(widget->mouseOperator().state(), 1);
    // Where the button went up, within the pixel that planar metres round to.
    const QList<QVariant> click = clicks.takeFirst();
    EXPECT_NEAR(click.at(0).value<Point32bit>().x, 103, 1);
    EXPECT_NEAR(click.at(0).value<Point32bit>().y, 150, 1);
    const TmPoint<int> earth = click.at(1).value<Point32bit>();
    // The distance is in metres, and at zoom 1000 a pixel is about a metre, so this allows a pixel
    // and a half.
    EXPECT_LT(velm::orthodrome(earth, earthAt(QPoint(103, 150))), 1.5);

    // 10 x 10: the rectangle stays and waits; a click inside zooms into it.
    hand->drag(QPoint(200, 150), QPoint(260, 190));
    // State 3 is the waiting rectangle and state 1 the idle operator. The 60 by 40 pixel drag has
    // changed nothing in the view yet.
    EXPECT_EQ(widget->mouseOperator().state(), 3);
    EXPECT_EQ(core().currView().m_zoom, zoom);
    shoot("zoom_rectangle");
    // The pixel is the middle of the rectangle from (200, 150) to (260, 190). Its place is noted
    // before the click, which changes the projection.
    const TmPoint<int> inside = earthAt(QPoint(230, 170));
    hand->click(QPoint(230, 170));
    // A smaller m_zoom is a closer view.
    EXPECT_LT(core().currView().m_zoom, zoom);
    EXPECT_EQ(widget->mouseOperator().state(), 1);
    EXPECT_EQ(clicks.count(), 0) << "the deciding click is used up by the zoom";
    const QPoint nowAt = pixelOf(inside);
    const TmSize<int> size = core().screenSize();
    EXPECT_NEAR(nowAt.x(), size.cx / 2, 3) << "the middle of the rectangle is the middle of the view";
    EXPECT_NEAR(nowAt.y(), size.cy / 2, 3);

    // A click outside a waiting rectangle zooms out: the old view shrinks into the rectangle.
    const int before = core().currView().m_zoom;
    hand->drag(QPoint(100, 100), QPoint(200, 180));
    ASSERT_EQ(widget->mouseOperator().state(), 3);
    // The rectangle ends at (200, 180), so this click falls clearly outside it.
    hand->click(QPoint(300, 300));
    EXPECT_GT(core().currView().m_zoom, before);

    // A right click cancels a waiting rectangle.
    const int after = core().currView().m_zoom;
    hand->drag(QPoint(100, 100), QPoint(200, 180));
    // Placed inside the rectangle, where a left click would zoom in: the button decides here, not
    // the position.
    hand->click(QPoint(150, 150), Qt::RightButton);
    EXPECT_EQ(widget->mouseOperator().state(), 1);
    EXPECT_EQ(widget->shapeHolder().kind(), ShapeHolder::None);
    EXPECT_EQ(core().currView().m_zoom, after);
}

TEST_F(MapViewSubsystem, DraggingMovesTheMapWithThePointerAndNothingJumps)
{
    sys->setCursorMode(QStringLiteral("toolsMouseGrabberAction"));
    ASSERT_EQ(widget->operationMode(), OperationPan);
    // The place under the pointer at the press, to be found again under the pointer at the
    // release.
    const TmPoint<int> grabbed = earthAt(QPoint(200, 150));
    const int zoom = core().currView().m_zoom;
    hand->press(QPoint(200, 150));
    hand->move(QPoint(180, 140));
    hand->move(QPoint(140, 130));
    // While dragging only the painted image follows the mouse; the view itself waits.
    EXPECT_EQ(widget->offset(), TmPoint<int>(-60, -20));
    // The offset is the pointer less the press point: 140 - 200 = -60 and 130 - 150 = -20. The
    // projection has not moved yet, so the pixel still converts to the grabbed place.
    EXPECT_EQ(earthAt(QPoint(200, 150)), grabbed);
    hand->move(QPoint(100, 120));
    hand->release(QPoint(100, 120));
    // The shift has passed into the view itself, so the offset has to return to zero or it would
    // be counted twice.
    EXPECT_EQ(widget->offset(), TmPoint<int>(0, 0));
    EXPECT_EQ(core().currView().m_zoom, zoom);
    const QPoint landed = pixelOf(grabbed);
    EXPECT_NEAR(landed.x(), 100, 1) << "the grabbed place is under the pointer";
    EXPECT_NEAR(landed.y(), 120, 1);

    // The middle button pans for as long as it is held, from any operation.
    sys->setCursorMode(QStringLiteral("toolsMouseZoomAction"));
    const TmPoint<int> middle = earthAt(QPoint(150, 150));
    // A drag by (100, 50), so the place at (150, 150) has to end up at (250, 200), although the
    // chosen tool is still the zoom.
    hand->drag(QPoint(150, 150), QPoint(250, 200), Qt::MiddleButton);
    EXPECT_EQ(widget->operationMode(), OperationZoom);
    EXPECT_NEAR(pixelOf(middle).x(), 250, 1);
    EXPECT_NEAR(pixelOf(middle).y(), 200, 1);
    hand->click(QPoint(150, 150), Qt::MiddleButton);
    EXPECT_EQ(widget->operationMode(), OperationZoom) << "a middle click without a drag switches back too";
}

TEST_F(MapViewSubsystem, SpaceHeldChoosesTheMoveToolUntilItsRelease)
{
    sys->setCursorMode(QStringLiteral("toolsMouseZoomAction"));
    // Sends the key to the view and not to the inner widget, with or without the mark by which Qt
    // tells a repeat from a real press.
    const auto key = [&](QEvent::Type type, bool repeated) {
        QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), repeated);
        QApplication::sendEvent(view, &event);
    };
    // The tool as it stands once the events so far are handled.
    const auto toolBecomes = [&](MouseOperationMode wanted) {
        QElapsedTimer clock;
        clock.start();
        while (widget->operationMode() != wanted && clock.elapsed() < 5000) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return widget->operationMode() == wanted;
    };
    key(QEvent::KeyPress, false);
    EXPECT_EQ(widget->operationMode(), OperationPan);
    // Held past the keyboard's repeat delay, the key repeats: as presses marked as repeats, as
    // unmarked presses alone, or as a release and a press at once, neither marked.
    const struct {
        const char* how;
        bool releaseFirst;
        bool marked;
    } repeats[] = {{"marked", true, true}, {"a press alone", false, false}, {"an unmarked pair", true, false},
                   {"an unmarked pair", true, false}};
    for (const auto& repeat : repeats) {
        if (repeat.releaseFirst)
            key(QEvent::KeyRelease, repeat.marked);
        key(QEvent::KeyPress, repeat.marked);
        // Gives anything that is already due the chance to run. The move tool has to survive that
        // as well.
        QCoreApplication::processEvents();
        EXPECT_EQ(widget->operationMode(), OperationPan) << repeat.how;
    }
    const TmPoint<int> grabbed = earthAt(QPoint(200, 150));
    // The left button would draw a zoom rectangle with the chosen tool; while the space key is
    // held it pans.
    hand->drag(QPoint(200, 150), QPoint(150, 120), Qt::LeftButton);
    EXPECT_NEAR(pixelOf(grabbed).x(), 150, 1) << "the drag moves the map";
    key(QEvent::KeyRelease, false);
    EXPECT_TRUE(toolBecomes(OperationZoom)) << "let go, the key gives the chosen tool back";
    key(QEvent::KeyRelease, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(widget->operationMode(), OperationZoom) << "a lone release changes nothing";
}

TEST_F(MapViewSubsystem, TheWheelZoomsAboutThePointer)
{
    const QPoint pointer(120, 90);
    // The place under the pointer is the fixed point of the zoom, so it is noted once and compared
    // after both turns.
    const TmPoint<int> under = earthAt(pointer);
    const int zoom = core().currView().m_zoom;
    hand->wheel(pointer, 120);
    // Integer arithmetic: from zoom 1000 one notch gives (4000 + 3) / 7 = 571.
    EXPECT_EQ(core().currView().m_zoom, (4 * zoom + 3) / 7);
    EXPECT_NEAR(pixelOf(under).x(), pointer.x(), 1);
    EXPECT_NEAR(pixelOf(under).y(), pointer.y(), 1);
    // Turning back is checked only for the place under the pointer; the zoom need not return to
    // exactly its first value.
    hand->wheel(pointer, -120);
    EXPECT_NEAR(pixelOf(under).x(), pointer.x(), 1);
    EXPECT_NEAR(pixelOf(under).y(), pointer.y(), 1);
}

TEST_F(MapViewSubsystem, ArrowKeysPanAndResizingKeepsTheView)
{
    const TmPoint<int> centre = core().currView().centre();
    // The middle of the right edge, half a page from the centre; this is the measure for the step
    // below.
    const TmPoint<int> eastEdge = earthAt(QPoint(core().screenSize().cx, core().screenSize().cy / 2));
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(view, &right);
    const TmPoint<int> moved = core().currView().centre();
    // Three fifths of a page to the east, the latitude kept.
    const int step = (eastEdge.x - centre.x) * 2 * 3 / 5;
    EXPECT_NEAR(moved.x - centre.x, step, step / 100);
    EXPECT_NEAR(moved.y, centre.y, 10);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(view, &left);
    EXPECT_NEAR(core().currView().centre().x, centre.x, step / 100) << "back, within the page's rounding";

    // A copy of the parameters, since the resize may change the view's own.
    const convertor::ViewParameters before = core().currView();
    view->windowFrame()->resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(core().currView().centre(), before.centre());
    EXPECT_EQ(core().currView().m_zoom, before.m_zoom);
    // The projection has to know the new width, or pixels and places would no longer match what is
    // painted.
    EXPECT_EQ(core().screenSize().cx, widget->width());
}

TEST_F(MapViewSubsystem, TheScaleBarAndTheCursorCoordinatesAgreeWithTheProjection)
{
    // The bar's length in pixels spans its label's length on the ground.
    const WidgetScale& scale = *view->widgetScale();
    ASSERT_GT(scale.barLength(), 0);
    // Two pixels on one line, exactly a bar's length apart, whose places are then measured on the
    // ground.
    const QPoint a(50, 150), b(50 + scale.barLength(), 150);
    const double ground = velm::orthodrome(earthAt(a), earthAt(b));
    const QRegularExpressionMatch label = QRegularExpression(QStringLiteral("^([0-9.]+) ?(k?m)$")).match(scale.label());
    ASSERT_TRUE(label.hasMatch()) << scale.label().toStdString();
    // Brings both units to metres: a label of 0.5 km gives 500, which allows 10 m either way.
    const double labelled = label.captured(1).toDouble() * (label.captured(2) == QLatin1String("km") ? 1000 : 1);
    EXPECT_NEAR(ground, labelled, labelled * 0.02);

    // Two known places of Monaco, brought under the pointer: the status bar names them.
    struct Place {
        double lon, lat;
    };
    for (const Place& place : {Place{7.4290, 43.7380}, Place{7.4245, 43.7398}}) {
        // Rounded rather than cut off, because a product such as 7.4290 * 3600000 may fall just
        // short of 26744400.
        const TmPoint<int> earth(static_cast<int>(std::lround(place.lon * 3600000)),
                                 static_cast<int>(std::lround(place.lat * 3600000)));
        const QPoint pixel = pixelOf(earth);
        // Outside the widget the pointer position would mean nothing, so a window too small for
        // the place stops the test here.
        ASSERT_TRUE(widget->rect().contains(pixel)) << place.lon;
        // Hovering without a button is enough to refresh the coordinates in the status bar.
        hand->move(pixel);
        const QString lastCoordinates = session->app().fields.value(QStringLiteral("MPVVIEW_COORDINATES"));
        // Picks the first two decimal numbers out of the text, whatever stands between them:
        // latitude first, then longitude.
        const QRegularExpressionMatch numbers =
            QRegularExpression(QStringLiteral("([0-9]+\\.[0-9]+).*?([0-9]+\\.[0-9]+)")).match(lastCoordinates);
        ASSERT_TRUE(numbers.hasMatch()) << lastCoordinates.toStdString();
        // One pixel at zoom 1000 is a metre: 0.00002 degrees.
        EXPECT_NEAR(numbers.captured(1).toDouble(), place.lat, 0.00003) << lastCoordinates.toStdString();
        EXPECT_NEAR(numbers.captured(2).toDouble(), place.lon, 0.00003) << lastCoordinates.toStdString();
    }
}

TEST_F(MapViewSubsystem, AShapeDrawnForARequesterIsReportedOnceInEarthCoordinates)
{
    QSignalSpy shapes(sys, &MpvSys::shapeCreated);
    sys->createShape(QStringLiteral("t"), QStringLiteral("Square"));
    EXPECT_EQ(widget->actionMode(), ActionNone) << "an unknown type changes no window";
    sys->createShape(QStringLiteral("t"), QStringLiteral("Circle"));
    ASSERT_EQ(widget->actionMode(), ActionCircle);
    EXPECT_EQ(widget->operationMode(), OperationCircle);
    EXPECT_FALSE(session->app().fields.value(QStringLiteral("MPVVIEW")).isEmpty()) << "the action's hint";

    // On one row, so the radius is 60 pixels, about 60 metres at this zoom.
    const QPoint centre(200, 160), rim(260, 160);
    const TmPoint<int> centreEarth = earthAt(centre), rimEarth = earthAt(rim);
    hand->click(centre);
    // Moves between the two clicks as a real pointer would; only the second click fixes the
    // radius, so this position must leave no trace.
    hand->move(QPoint(240, 170));
    hand->move(rim);
    hand->click(rim);
    ASSERT_EQ(shapes.count(), 1);
    // Empties the spy, so that the free shape further down can be counted from zero again.
    const QList<QVariant> shape = shapes.takeFirst();
    EXPECT_EQ(shape.at(0).toString(), QStringLiteral("t"));
    EXPECT_EQ(shape.at(2).toString(), QStringLiteral("Circle"));
    // The points, as a receiver sees them during the emission.
    ASSERT_EQ(received.size(), 57u);
    EXPECT_EQ(received.front(), received.back()) << "closed";
    const double radius = velm::orthodrome(centreEarth, rimEarth);
    // Measured on the ground and not in pixels, so each point has to lie on a true circle around
    // the first click.
    for (const TmPoint<int>& p : received)
        EXPECT_NEAR(velm::orthodrome(centreEarth, p), radius, 2.0);
    EXPECT_EQ(widget->actionMode(), ActionNone) << "every window is back to plain operation";
    EXPECT_EQ(widget->shapeHolder().kind(), ShapeHolder::None);

    // A free shape ends with the right click and comes back closed on its first point.
    sys->createShape(QStringLiteral("FNDSYS"), QStringLiteral("Float"));
    for (QPoint p : {QPoint(100, 100), QPoint(200, 100), QPoint(200, 200)}) {
        hand->move(p);
        hand->click(p);
    }
    hand->move(QPoint(120, 220));
    hand->click(QPoint(120, 220), Qt::RightButton);
    ASSERT_EQ(shapes.count(), 1);
    EXPECT_EQ(shapes.takeFirst().at(2).toString(), QStringLiteral("Float"));
    // Three clicked corners and the closing copy of the first. The right click at (120, 220) only
    // ends the shape and adds no corner.
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0], earthAt(QPoint(100, 100)));
    EXPECT_EQ(received[2], earthAt(QPoint(200, 200)));
    EXPECT_EQ(received[3], received[0]);
}

TEST_F(MapViewSubsystem, MeasuringShowsLengthsAndAreasAndReportsNothing)
{
    QSignalSpy shapes(sys, &MpvSys::shapeCreated);
    sys->startMeasuration(QStringLiteral("toolsMeasureDistance"));
    ASSERT_EQ(widget->actionMode(), ActionDistance);
    hand->click(QPoint(100, 100));
    hand->move(QPoint(200, 100));
    hand->click(QPoint(200, 100));
    hand->move(QPoint(200, 150));
    // Read before the measuring ends, while the pointer still pulls the last part. The whole is
    // 100 + 50 = 150 m and the last part 50 m; due south is a bearing of 180.
    const QString status = session->app().fields.value(QStringLiteral("MPVVIEW"));
    // 100 pixels east at a metre a pixel, then 50 south.
    const QRegularExpressionMatch parts =
        QRegularExpression(QStringLiteral("^Whole length ([0-9.]+) m, last part ([0-9.]+) m, bearing 180\u00B0$"))
            .match(status);
    ASSERT_TRUE(parts.hasMatch()) << status.toStdString();
    EXPECT_NEAR(parts.captured(1).toDouble(), 150, 2);
    EXPECT_NEAR(parts.captured(2).toDouble(), 50, 1.5);
    hand->click(QPoint(200, 150), Qt::RightButton);
    EXPECT_EQ(widget->actionMode(), ActionNone);
    // Measuring uses the same drawing gestures as a requested shape, but has no requester to be
    // told of the result.
    EXPECT_EQ(shapes.count(), 0);

    sys->startMeasuration(QStringLiteral("toolsMeasureLandArea"));
    hand->click(QPoint(100, 100));
    hand->move(QPoint(200, 100));
    hand->click(QPoint(200, 100));
    hand->move(QPoint(200, 200));
    EXPECT_TRUE(session->app().fields.value(QStringLiteral("MPVVIEW")).startsWith(QStringLiteral("Land area")));
    hand->click(QPoint(200, 200), Qt::RightButton);
    // An unknown tool name starts nothing and leaves the window in plain operation.
    sys->startMeasuration(QStringLiteral("toolsMeasureVolume"));
    EXPECT_EQ(widget->actionMode(), ActionNone);
}

TEST_F(MapViewSubsystem, ClicksSelectionsAndPositionsReachTheirRequesters)
{
    QSignalSpy leftSelections(sys, &MpvSys::mouseLselection);
    QSignalSpy rightClicks(sys, &MpvSys::mouseRclick);
    QSignalSpy rightSelections(sys, &MpvSys::mouseRselection);
    QSignalSpy selections(sys, &MpvSys::mouseSelection);
    QSignalSpy positions(sys, &MpvSys::mousePosition);

    // A place with something under it: the click selects exactly that.
    QPoint middle;
    std::size_t under = 0;
    // Probes a grid of 20 pixels and stops at the first hit. Both loops test the count, and middle
    // is set with each probe, so it still holds the hit when they end.
    for (int y = 60; y < 320 && under == 0; y += 20)
        for (int x = 60; x < 420 && under == 0; x += 20) { // inside the panning border
            // Uses the view's own projection to ask what lies under a pixel, without sending a
            // mouse event that would raise signals.
            MouseInfo probe(core());
            probe.setPosition(CoordinateScreen, TmPoint<int>(x, y));
            under = probe.mpvIds(false).size();
            middle = QPoint(x, y);
        }
    ASSERT_GT(under, 0u) << "Monte-Carlo has streets and buildings";
    hand->click(middle);
    ASSERT_EQ(leftSelections.count(), 1);
    // Compared by number: the click has to find as many entities as the probe found at the same
    // pixel.
    EXPECT_EQ(leftSelections.takeFirst().at(0).value<vector<MpvIdsEx>>().size(), under);

    // A right click reports itself and its entities; a selection asked for right after it
    // completes at once from that click.
    hand->click(middle, Qt::RightButton);
    EXPECT_EQ(rightClicks.count(), 1);
    EXPECT_EQ(rightSelections.count(), 1);
    sys->getMouseSelection(QStringLiteral("bubble"));
    ASSERT_EQ(selections.count(), 1);
    EXPECT_EQ(selections.first().at(0).toString(), QStringLiteral("bubble"));
    // The request was answered from the click before it, so the window must not be left waiting
    // for another one.
    EXPECT_EQ(widget->actionMode(), ActionNone);

    // A position asked for waits for the next left click.
    sys->getMousePosition(QStringLiteral("goto"));
    EXPECT_EQ(widget->actionMode(), ActionPosition);
    EXPECT_EQ(widget->cursor().shape(), Qt::CrossCursor) << "the target cursor";
    hand->click(QPoint(90, 80));
    ASSERT_EQ(positions.count(), 1);
    // Converted after the click, which is sound because giving a position does not change the
    // view.
    EXPECT_EQ(positions.first().at(1).value<Point32bit>(), earthAt(QPoint(90, 80)));
    EXPECT_EQ(widget->actionMode(), ActionNone);
}

TEST_F(MapViewSubsystem, TheSubsystemAnswersThePluginsSlots)
{
    QSignalSpy touched(sys, &MpvSys::viewTouched);
    QSignalSpy overview(sys, &MpvSys::synchroniseOverview);
    QSignalSpy cursorModes(sys, &MpvSys::changeCursorMode);
    QSignalSpy mapViews(sys, &MpvSys::isMapView);

    Point32bit centre;
    // Rotation starts at -1, so reading 0 later shows that it was really written. The other preset
    // values below serve the same purpose.
    int zoom = 0, rotation = -1;
    sys->cbkViewParam(&centre, &zoom, &rotation);
    EXPECT_EQ(centre, core().currView().centre());
    EXPECT_EQ(zoom, 1000);
    EXPECT_EQ(rotation, 0);
    QSize size;
    sys->cbkViewSize(QStringLiteral("meter"), size);
    // The size in metres equals the size in pixels only because one pixel is a metre at zoom 1000.
    EXPECT_EQ(size, QSize(core().screenSize().cx, core().screenSize().cy));
    int inside = -1;
    sys->cbkViewTest(mapview_test::monteCarlo(), inside);
    EXPECT_EQ(inside, 1);
    bool exists = true;
    sys->tourExists(3, exists);
    EXPECT_FALSE(exists);
    MeatHolder* content = nullptr;
    sys->cbkSynchroniseData(content);
    // The caller gets a pointer to the subsystem's own holder, not a copy, so it must not outlive
    // the subsystem.
    EXPECT_EQ(content, &sys->meatHolder());

    sys->viewZoomOut();
    ASSERT_GE(touched.count(), 1);
    EXPECT_GE(overview.count(), 1);
    sys->setCursorMode(QStringLiteral("toolsMouseRotateAction"));
    ASSERT_EQ(cursorModes.count(), 1);
    EXPECT_EQ(cursorModes.first().at(0).toString(), QStringLiteral("toolsMouseRotateAction"));
    sys->setCursorMode(QStringLiteral("somethingElse"));
    // An unknown name leaves the tool chosen before in place.
    EXPECT_EQ(widget->operationMode(), OperationRotate);

    sys->coordinatesSending(false);
    EXPECT_FALSE(sys->meatHolder().statusCoord());
    // The switch has to reach the settings document as well as the holder. It is read through a
    // fresh operator, so the value comes from the document.
    EXPECT_EQ(beacon::ROperator(session->settings(), nullptr).read(L"/MPV/status_coord", std::nothrow), L"no");
    sys->compassSending(false);
    EXPECT_FALSE(widget->compassShown()) << "every window hides its compass at once";
    EXPECT_EQ(beacon::ROperator(session->settings(), nullptr).read(L"/MPV/view_compass", std::nothrow), L"no");

    sys->destroyView();
    // Lets the closing of the window run its course before the last isMapView signal is read.
    QApplication::processEvents();
    ASSERT_FALSE(mapViews.isEmpty());
    EXPECT_FALSE(mapViews.last().at(0).toBool());
    // Without a window the view parameters stay as they were (the failure is logged).
    centre = TmPoint<int>(5, 5);
    // Null for zoom and rotation is allowed: a caller may ask for the centre alone.
    sys->cbkViewParam(&centre, nullptr, nullptr);
    EXPECT_EQ(centre, TmPoint<int>(5, 5));
    sys->cbkViewSize(QStringLiteral("pixel"), size);
    // Without a window the size is not left alone like the centre, but set to -1 by -1, which a
    // caller can test for.
    EXPECT_EQ(size, QSize(-1, -1));
}

} // namespace
