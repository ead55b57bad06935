// Map windows over the sample atlas of Monaco: several windows on one map, the active one and
// what only it does, zoom steps, titles with their scale, sizes, the record of view changes
// handed over after each paint, redraw blocking of the shared map content, and a picture of a
// window as a person sees it.

#include "tests/plugins/mapview/mapview_fixture.h"

#include "plugins/mapview/data_core_qt.h"
#include "plugins/mapview/mouse_info.h"
#include "plugins/mapview/mpv_meat_holder.h"
#include "plugins/mapview/picture_bag.h"
#include "plugins/mapview/view_core_qt.h"
#include "plugins/mapview/view_list.h"
#include "plugins/mapview/widget_scale.h"
#include "plugins/mapview/widget_view.h"

#include "common/velm_math.h"
#include "crust/view_core.h"
#include "ptolemaios/tour.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

using namespace mapview;
using mapview_test::MapSession;
using mapview_test::RecordingOwner;

// Works on DataCoreQt directly, without the subsystem around it. `owner` takes the place of the
// subsystem and records what the core reports: texts, fetched and emptied by take(), and in
// `touched` one record of the view change per paint. Most tests open windows, clear these records,
// do one thing and compare what was added.
class MapWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        const atlasgen::AtlasReport* report = mapview_test::monaco();
        if (!report)
            GTEST_SKIP() << "no osm/monaco.osm.pbf in the shared data";
        // settingsXml() is virtual and is called here instead of in a constructor, so a derived
        // fixture's settings are used.
        session = std::make_unique<MapSession>(*report, settingsXml());
        core = std::make_unique<DataCoreQt>(session->app(), owner);
        // Windows are opened only after the core has read the settings and the map document.
        core->xmlDocumentsChanged(true, true, session->mapDoc());
    }
    // The core was built on the session's application object, so it goes first. After a skip both
    // pointers are null and nothing happens.
    void TearDown() override
    {
        core.reset();
        session.reset();
    }
    // Two pixels a metre at the most detailed zoom (500), so that zoom 1000 can step in.
    virtual std::string settingsXml() const { return "<zoom_divider>2</zoom_divider>"; }

    // A window shown at 400 x 300 over Monte-Carlo at zoom 1000.
    ViewCoreQt* openWindow()
    {
        ViewCoreQt* view = core->createView(session->mapDoc(), nullptr);
        view->resize(400, 300);
        view->show();
        // Centre, zoom and rotation in degrees. The events processed afterwards let the first
        // paint happen, so a test does not meet it later as an unexpected record.
        view->adaptView(mapview_test::monteCarlo(), 1000, 0);
        QApplication::processEvents();
        return view;
    }
    ViewList& views() { return core->meatHolder().viewList(); }

    // Declared before the core that reports to it, and so destroyed after it.
    RecordingOwner owner;
    std::unique_ptr<MapSession> session;
    std::unique_ptr<DataCoreQt> core;
};

TEST_F(MapWindows, ThreeWindowsOnOneMapAndOnlyTheActiveOneChangesItsOperation)
{
    ViewCoreQt* first = openWindow();
    ViewCoreQt* second = openWindow();
    ViewCoreQt* third = openWindow();
    EXPECT_EQ(views().count(), 3);
    EXPECT_EQ(views().current(), third) << "a new window becomes the active one";
    // Also empties the list, which the exact comparison after the next activation depends on.
    EXPECT_TRUE(owner.take().contains(QStringLiteral("windows left yes")));

    core->activateView(second);
    EXPECT_EQ(views().current(), second);
    EXPECT_EQ(owner.take(), QStringList{QStringLiteral("cursor mode 1")}) << "activation reports the operation";

    // An operation alone concerns the active window; with an action it goes to all of them.
    core->setMouseMode(ActionNone, OperationPan, QString());
    // Zoom is the operation a new window starts with; only the second window has left it.
    EXPECT_EQ(first->widgetView()->operationMode(), OperationZoom);
    EXPECT_EQ(second->widgetView()->operationMode(), OperationPan);
    EXPECT_EQ(third->widgetView()->operationMode(), OperationZoom);
    EXPECT_EQ(owner.take(), QStringList{QStringLiteral("cursor mode 2")});
    core->setMouseMode(ActionRectangle, OperationRectangle, QStringLiteral("x"));
    for (ViewCoreQt* view : {first, second, third}) {
        EXPECT_EQ(view->widgetView()->actionMode(), ActionRectangle);
        EXPECT_EQ(view->requester(), QStringLiteral("x"));
    }

    // A window that is not of this map view leaves none active.
    QWidget stranger;
    // The stranger is not in the list, so no window is active afterwards and calls meant for the
    // active one, such as touchView(), answer false.
    core->activateView(&stranger);
    EXPECT_EQ(views().current(), nullptr);
    EXPECT_FALSE(core->touchView(TouchZoomIn));
}

TEST_F(MapWindows, ZoomStepsTitlesAndSizes)
{
    ViewCoreQt* view = openWindow();
    crust::ViewCore& core3 = view->viewCore();
    ASSERT_EQ(core3.currView().m_zoom, 1000);
    // The defaults say 0.1 m of screen is 341 pixels: zoom 1000 is a scale of 1:3410.
    EXPECT_TRUE(view->windowTitle().startsWith(QStringLiteral("43\u00B044'"))) << view->windowTitle().toStdString();
    EXPECT_TRUE(view->windowTitle().contains(QStringLiteral(", 7\u00B025'")));
    EXPECT_TRUE(view->windowTitle().endsWith(QStringLiteral(", 1:3410"))) << view->windowTitle().toStdString();

    // One zoom step with the zoom and the scale it must lead to.
    struct Step {
        TouchViewMode mode;
        int zoom;
        const char* scale;
    };
    // A step divides or multiplies by 1.75 and drops the fraction: 1000 / 1.75 gives 571, 571 x
    // 1.75 gives 999 and not 1000 again, and 999 x 1.75 gives 1748. The title rounds the scale to
    // three digits: 571 is 0.571 m to a pixel, times 3410 pixels per metre of screen is 1947,
    // shown as 1:1950.
    for (const Step& step : {Step{TouchZoomIn, 571, "1:1950"}, Step{TouchZoomOut, 999, "1:3410"},
                             Step{TouchZoomOut, 1748, "1:5960"}}) {
        ASSERT_TRUE(core->touchView(step.mode));
        EXPECT_EQ(core3.currView().m_zoom, step.zoom);
        EXPECT_TRUE(view->windowTitle().endsWith(QString::fromLatin1(step.scale))) << view->windowTitle().toStdString();
    }
    // The largest int keeps the centre and the rotation, so only the zoom is put back to a round
    // 1000 and the next step out gives exactly 1750.
    view->adaptView(TmPoint<int>(2147483647, 2147483647), 1000, 2147483647);
    ASSERT_TRUE(core->touchView(TouchZoomOut));
    EXPECT_EQ(core3.currView().m_zoom, 1750);

    const QSize pixels = core->viewSize(QStringLiteral("pixel"));
    EXPECT_EQ(pixels, QSize(core3.screenSize().cx, core3.screenSize().cy));
    // At zoom 1750 a pixel is 1.75 m, so 400 pixels would be 700 m.
    EXPECT_EQ(core->viewSize(QStringLiteral("meter")),
              QSize(static_cast<int>(std::lround(pixels.width() * 1.75)), static_cast<int>(std::lround(pixels.height() * 1.75))));
    EXPECT_EQ(core->viewSize(QStringLiteral("Meter")), QSize(-1, -1)) << "the type is compared exactly";

    // Zoom limits: a step beyond one records nothing; the most detailed zoom follows the divider.
    ASSERT_TRUE(core->touchView(TouchZoomDetail));
    // The limit is 1000 divided by the zoom_divider of 2.
    EXPECT_EQ(core3.currView().m_zoom, 500);
    // Lets the paint of the zoom change happen before the records are cleared; otherwise it could
    // be taken for one caused by the next step.
    QApplication::processEvents();
    owner.touched.clear();
    ASSERT_TRUE(core->touchView(TouchZoomIn));
    EXPECT_TRUE(owner.touched.empty()) << "no change, no paint";
    // A first element of 0 means that no change is waiting to be handed over.
    EXPECT_EQ(view->touched()[0], 0);
    ASSERT_TRUE(core->touchView(TouchNorthUp));
    ASSERT_FALSE(owner.touched.empty()) << "north up on a north-up view still counts as a touch";
    EXPECT_EQ(owner.touched.back()[0], TouchedUser);
}

TEST_F(MapWindows, TheTouchedRecordKeepsTheViewBeforeTheFirstChange)
{
    ViewCoreQt* view = openWindow();
    const TmPoint<int> c = mapview_test::monteCarlo();
    owner.touched.clear();
    // While drawing is blocked the two changes gather in one record, and releasing the block
    // paints once.
    view->blockDraw(true);
    view->adaptView(c, 2000, 2147483647);
    // Each of the two calls keeps what the other one sets: the first passes the largest int for
    // the rotation, this one for the zoom.
    view->adaptView(TmPoint<int>(c.x + 1000, c.y), 2147483647, 45);
    view->blockDraw(false);
    ASSERT_EQ(owner.touched.size(), 1u) << "one paint for the two changes";
    const std::vector<int>& record = owner.touched.back();
    // The order is the cause, then the new view, then the view before the first change, each as y,
    // x, zoom and rotation. The old zoom is 1000 and not the 2000 that held between the calls.
    EXPECT_EQ(record, (std::vector<int>{TouchedProgram, c.y, c.x + 1000, 2000, 45, c.y, c.x, 1000, 0}));
    EXPECT_EQ(view->touched()[0], 0) << "handed over and reset";

    // Whole degrees rounded half up, from the radians the view keeps.
    int rotation = 0;
    ASSERT_TRUE(core->viewParam(nullptr, nullptr, &rotation));
    EXPECT_EQ(rotation, 45);
    // 0.7854 radians are just over 45 degrees. In the next line -0.0087 radians are about -0.498
    // degrees, which still rounds up to 0.
    EXPECT_EQ(ViewCoreQt::degrees(0.7854), 45);
    EXPECT_EQ(ViewCoreQt::degrees(-0.0087), 0);
}

TEST_F(MapWindows, ShowingARectangleZoomsInOnlyWhenAllowed)
{
    ViewCoreQt* view = openWindow();
    const int before = view->viewCore().currView().m_zoom;
    const TmPoint<int> c = mapview_test::monteCarlo();
    // About 45 m by 31 m, far smaller than the window at a metre to a pixel, so fitting it would
    // mean zooming in. Without leave to do so, only the centre moves.
    const TmRect<int> small(c.x + 2000, c.y + 2000, c.x + 4000, c.y + 3000);
    ASSERT_TRUE(core->adaptView(small, false));
    EXPECT_EQ(view->viewCore().currView().m_zoom, before) << "only re-centred";
    // 40 units of longitude are about 0.9 m here.
    EXPECT_NEAR(view->viewCore().currView().m_centreX, c.x + 3000, 40) << "within a metre";
    ASSERT_TRUE(core->adaptView(small, true));
    EXPECT_LT(view->viewCore().currView().m_zoom, before);
    // About 670 m west of the window's first centre, outside the view at either zoom.
    const TmPoint<int> far(c.x - 30000, c.y);
    EXPECT_TRUE(core->viewTest(TmPoint<int>(c.x + 3000, c.y + 2500)));
    EXPECT_FALSE(core->viewTest(far));
    // With false a single visible point is enough; with true each point has to be visible, which
    // an empty list fulfils.
    EXPECT_TRUE(core->viewTest({far, TmPoint<int>(c.x + 3000, c.y + 2500)}, false));
    EXPECT_FALSE(core->viewTest({far, TmPoint<int>(c.x + 3000, c.y + 2500)}, true));
    EXPECT_TRUE(core->viewTest(std::vector<TmPoint<int>>{}, true));
}

TEST_F(MapWindows, ClosingWindowsActivatesTheFirstRemainingOne)
{
    ViewCoreQt* first = openWindow();
    ViewCoreQt* second = openWindow();
    openWindow();
    owner.take();
    core->destroyView(); // the third, active one
    // Closing may finish through posted events, so they are run before the windows are counted.
    QApplication::processEvents();
    EXPECT_EQ(views().count(), 2);
    // The first in the list takes over, although the second was opened later.
    EXPECT_EQ(views().current(), first);
    EXPECT_EQ(owner.take(), QStringList{QStringLiteral("windows left yes")});
    second->close();
    first->close();
    QApplication::processEvents();
    // One message per closed window; it says "no" only when the last one has gone.
    EXPECT_EQ(owner.take(), (QStringList{QStringLiteral("windows left yes"), QStringLiteral("windows left no")}));
    EXPECT_TRUE(views().isEmpty());
    // With no window left the questions still get an answer that says so: a size of -1, a null
    // picture, false.
    EXPECT_EQ(core->viewSize(QStringLiteral("pixel")), QSize(-1, -1));
    EXPECT_TRUE(core->viewPixmap(nullptr).isNull());
    EXPECT_FALSE(core->viewParam(nullptr, nullptr, nullptr));
}

TEST_F(MapWindows, BlocksOfTheMapContentRedrawOnceAtTheLastRelease)
{
    ViewCoreQt* first = openWindow();
    ViewCoreQt* second = openWindow();
    MpvMeatHolder& mh = core->meatHolder();
    owner.touched.clear();
    // Blocks are counted. Two are set here, so the first release below must leave the windows
    // blocked and the reload waiting.
    mh.block(true);
    mh.block(true);
    EXPECT_TRUE(first->widgetView()->isBlocked());
    EXPECT_TRUE(second->widgetView()->isBlocked());
    mh.setReloadMeat();
    // Called while blocked, this must not pass the status on to the windows; the last release does
    // that, once for each window.
    mh.process();
    mh.block(false);
    EXPECT_TRUE(owner.touched.empty()) << "still blocked: nothing redrawn";
    EXPECT_EQ(first->viewCore().processMode(), 0) << "the status waits in the holder";
    mh.block(false);
    EXPECT_EQ(owner.touched.size(), 2u) << "each window once";
    EXPECT_FALSE(first->widgetView()->isBlocked());
    EXPECT_FALSE(mh.reloadMeat()) << "the status is cleared";
    mh.block(false); // unbalanced: redraws what is pending (nothing) and does not underflow
    EXPECT_EQ(mh.blockDepth(), 0);
    EXPECT_FALSE(first->widgetView()->isBlocked());

    // State 33 blocks the map windows and 32 releases them. The 65 and 17 sent in between must not
    // leave the windows blocked.
    mh.setBlockState(33);
    EXPECT_TRUE(first->widgetView()->isBlocked());
    mh.setBlockState(65); // the overview's
    mh.setBlockState(17);
    mh.setBlockState(32);
    EXPECT_FALSE(first->widgetView()->isBlocked());
    EXPECT_FALSE(second->widgetView()->isBlocked());
}

TEST_F(MapWindows, MouseRecordsKeepThePlaceAndWhatLiesThere)
{
    ViewCoreQt* view = openWindow();
    MouseInfo info(view->viewCore());
    // A new record counts as used until a position is set in it, and does so again after
    // clear(true).
    EXPECT_TRUE(info.isUsed());
    EXPECT_TRUE(info.mpvIds(true).empty());
    // Left of and above the middle of the window, so swapped axes or a mirrored conversion would
    // show.
    const TmPoint<int> middle(180, 130);
    ASSERT_TRUE(info.setPosition(CoordinateScreen, middle));
    // The result tells whether the place changed, so asking again for the same pixel gives false.
    EXPECT_FALSE(info.setPosition(CoordinateScreen, middle)) << "the same place again";
    // Kept in planar units (metres at zoom 1000): back on the screen within a pixel.
    EXPECT_NEAR(info.position(CoordinateScreen).x, middle.x, 1);
    EXPECT_NEAR(info.position(CoordinateScreen).y, middle.y, 1);
    const TmPoint<int> earth = info.position(CoordinateEarth);
    // The pixel is some 20 m from the centre, roughly 900 units of longitude, well within the 2000
    // allowed.
    EXPECT_NEAR(earth.x, view->viewCore().currView().m_centreX, 2000);
    EXPECT_FALSE(info.isUsed());
    // True asks for one object at most, false for everything found at the place.
    EXPECT_LE(info.mpvIds(true).size(), 1u);
    EXPECT_EQ(info.mpvIds(false).size(), static_cast<std::size_t>(info.entityCount()));
    EXPECT_GT(info.entityCount(), 0) << "the middle of Monte-Carlo has streets and buildings";
    info.clear(true);
    EXPECT_TRUE(info.isUsed());
    // A value outside the known coordinate systems gives the invalid point instead of a converted
    // one.
    EXPECT_EQ(info.position(static_cast<CoordinateSystem>(7)), TmPoint<int>::invalid());
}

TEST_F(MapWindows, TracksAreDrawnFromTheirFirstPosition)
{
    ViewCoreQt* view = openWindow();
    owner.touched.clear();
    core->tourCreate(7);
    EXPECT_TRUE(core->tourExists(7));
    EXPECT_TRUE(owner.touched.empty()) << "an empty track draws nothing";
    ptolemaios::Position p;
    p.point = mapview_test::monteCarlo();
    p.value = 100;
    // The first position gives the tour something to draw, so this call causes exactly one paint.
    core->tourMovePosition(7, p);
    ASSERT_EQ(owner.touched.size(), 1u);
    ASSERT_NE(core->meatHolder().tourList()[7], nullptr);
    EXPECT_EQ(core->meatHolder().tourList()[7]->numPositions(), 1);
    core->tourDelete(7);
    EXPECT_FALSE(core->tourExists(7));
    (void)view;
}

// A fleet's start makes each vehicle's tour anew: deleting a tour draws only the tours' layer again,
// over the map picture that was kept, and leaves the map as it was before the tour.
TEST_F(MapWindows, DeletingATourRedrawsOnlyTheToursLayerOverTheKeptMap)
{
    ViewCoreQt* view = openWindow();
    // Runs waiting events before grabbing, so the picture includes the change made just before.
    const auto picture = [&] {
        QApplication::processEvents();
        return view->widgetView()->grab().toImage();
    };
    const QImage bare = picture();
    core->tourCreate(7);
    core->tourSetParam(7, QStringLiteral("TourTailColour"), QStringLiteral("#FF0000"));
    core->tourSetParam(7, QStringLiteral("TourHeadFile"), QStringLiteral("default"));
    // The four positions span 900 units by 600, about 20 by 19 pixels at zoom 1000: short, but
    // enough to change the picture.
    for (int step = 0; step < 4; ++step) {
        ptolemaios::Position p;
        p.point = mapview_test::monteCarlo() + TmPoint<int>(step * 300, step * 200);
        p.value = 100 + step;
        core->tourMovePosition(7, p);
    }
    const QImage tracked = picture();
    // Guards the last comparison: if the track were never drawn, the pictures would be equal for
    // the wrong reason.
    ASSERT_NE(tracked, bare) << "the track is drawn";
    // Read after the track is drawn and before the tour is deleted, so a map drawing caused by the
    // deletion would change it.
    const unsigned draws = view->viewCore().drawStamp();
    core->tourDelete(7);
    const QImage after = picture();
    EXPECT_EQ(view->viewCore().drawStamp(), draws) << "the map picture is not drawn again";
    EXPECT_EQ(after, bare) << "the map without the track, as before it";
}

TEST_F(MapWindows, TheMapWindowAsAPersonSeesIt)
{
    ViewCoreQt* view = openWindow();
    view->adaptView(mapview_test::monteCarlo(), 1500, 0);
    QApplication::processEvents();
    const QImage shot = view->grab().toImage();
    QDir().mkpath(QStringLiteral(MAPVIEW_SCREENSHOTS));
    shot.save(QStringLiteral(MAPVIEW_SCREENSHOTS "/map_window.png"));
    // Many colours: sea, land, streets, buildings and labels, not a blank or single-colour window.
    QSet<QRgb> colours;
    // The map widget alone, so the colours of the scale bar and the title do not add to the count.
    const QImage map = view->widgetView()->grab().toImage();
    // Every third pixel in both directions is enough to count colours and takes a ninth of the
    // work.
    for (int y = 0; y < map.height(); y += 3)
        for (int x = 0; x < map.width(); x += 3)
            colours.insert(map.pixel(x, y));
    EXPECT_GT(colours.size(), 50);
    EXPECT_EQ(view->widgetScale()->barLength() > 0, true);
    EXPECT_FALSE(view->widgetScale()->label().isEmpty());
    // A capture at another size covers at least the window's ground and leaves the window alone.
    const QSize larger(720, 520);
    const QPixmap captured = core->viewPixmap(&larger);
    EXPECT_EQ(captured.size(), larger);
    // The capture has its own size, but the window must keep the zoom it had.
    EXPECT_EQ(view->viewCore().currView().m_zoom, 1500);
    // A size with no width cannot hold a picture, so the result is null.
    const QSize none(0, 10);
    EXPECT_TRUE(core->viewPixmap(&none).isNull());
}

TEST(PictureBag, LoadsOnceAndStandsInForMissingFiles)
{
    PictureBag bag;
    bag.load(QStringLiteral("/nonexistent/"));
    ASSERT_TRUE(bag.isLoaded());
    for (int n = 1; n <= PictureBag::kCursors; ++n)
        EXPECT_NE(bag.cursor(n), nullptr) << n;
    // The numbers start at 1; 0 and numbers past the end give a null pointer.
    EXPECT_EQ(bag.cursor(0), nullptr);
    EXPECT_EQ(bag.cursor(20), nullptr);
    EXPECT_EQ(bag.cursor(12)->shape(), Qt::ClosedHandCursor);
    ASSERT_NE(bag.picture(9), nullptr);
    // The two kinds of nothing differ: picture 9 has a number but no file, so it is an empty
    // pixmap, while 10 is no picture's number and gives a null pointer.
    EXPECT_TRUE(bag.picture(9)->isNull());
    EXPECT_EQ(bag.picture(10), nullptr);
    EXPECT_STREQ(PictureBag::cursorFile(18), "cursor-target.png");
    EXPECT_STREQ(PictureBag::pictureFile(2), "menu-tools-cursor-grabber-hand.png");
}

// The same fixture with settings that leave the defaults or break a limit, one for each rule the
// test checks.
class MapSettings : public MapWindows {
protected:
    std::string settingsXml() const override
    {
        return "<status_coord>1</status_coord><zoom_divider>0</zoom_divider><panning_area>20</panning_area>"
               "<scale_meter>0.05</scale_meter><scale_pixel>200</scale_pixel>";
    }
};

TEST_F(MapSettings, SettingsAreReadWithTheirDefaultsAndLimits)
{
    const MpvMeatHolder& mh = core->meatHolder();
    // The document says 1, which is not taken for true.
    EXPECT_FALSE(mh.statusCoord()) << "only \"yes\" is true";
    EXPECT_TRUE(mh.viewCompass());
    EXPECT_EQ(mh.zoomDivider(), 1) << "a divider of 0 counts as 1";
    EXPECT_EQ(mh.panningArea(), 20);
    EXPECT_EQ(mh.actionSquare(), MpvMeatHolder::DefaultActionSquare);
    EXPECT_DOUBLE_EQ(mh.scaleMeter(), 0.05);
    EXPECT_DOUBLE_EQ(mh.scalePixel(), 200.0);
    EXPECT_EQ(mh.scheme(), L"default");
    EXPECT_FALSE(mh.projection().empty()) << "the coordinate systems' default";
    ViewCoreQt* view = openWindow();
    // With a divider of 1 the most detailed zoom is 1000, where the divider of 2 in the base
    // fixture gives 500.
    EXPECT_EQ(view->viewCore().minZoom(), 1000);
    // 0.05 m = 200 pixels: zoom 1000 is 1:4000.
    EXPECT_TRUE(view->windowTitle().endsWith(QStringLiteral("1:4000"))) << view->windowTitle().toStdString();

    MpvMeatHolder defaults(*session->app().atlasComposer());
    orbisk::test::FixtureDoc empty("<settings/>");
    // An empty document shows each default by itself, apart from the values set above.
    defaults.loadSfs(empty.get());
    EXPECT_EQ(defaults.panningArea(), 10);
    EXPECT_EQ(defaults.zoomDivider(), 1);
    EXPECT_EQ(defaults.actionSquare(), 4);
    EXPECT_DOUBLE_EQ(defaults.scaleMeter(), 0.1);
    EXPECT_DOUBLE_EQ(defaults.scalePixel(), 341.0);
    EXPECT_TRUE(defaults.statusCoord());
    EXPECT_TRUE(defaults.flashHighlights());
}

// A few streets and a square block built far from the equator, shown in the world projection the
// program starts with: the window shows the block square and the scale bar's length is the
// ground length it names, at 55° north as on the equator (a world projection drawn as it stands
// spreads the map 1.7 times east to west at 55° north and the bar counts equator metres).
TEST(MapWindowsAwayFromTheEquator, ShowShapesTrueAndTheScaleBarInGroundMetres)
{
    namespace fs = std::filesystem;
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    constexpr double kRadian = 0.017453292519943295;
    // The equator is the control: there a degree is equally long in both directions, so a fault
    // that shows only at 55 degrees comes from the latitude.
    for (const double latitude : {55.0, 0.0}) {
        SCOPED_TRACE(latitude);
        orbisk::test::TempDir dir;
        // A block 200 m square with a street along its south side.
        const double side = 200.0 / 6371000 / kRadian, across = side / std::cos(latitude * kRadian);
        char xml[1536];
        // Nodes 1 to 4 are the block's corners from the south-west one round, and 5 and 6 the
        // street, which runs a tenth of a side further south and overhangs the block at both ends.
        // Six decimals of a degree are about 0.1 m. Text beyond the buffer would be cut off, so a
        // longer document needs a larger array.
        std::snprintf(xml, sizeof xml,
                      "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>"
                      "<node id='1' lat='%.6f' lon='%.6f'/><node id='2' lat='%.6f' lon='%.6f'/>"
                      "<node id='3' lat='%.6f' lon='%.6f'/><node id='4' lat='%.6f' lon='%.6f'/>"
                      "<node id='5' lat='%.6f' lon='%.6f'/><node id='6' lat='%.6f' lon='%.6f'/>"
                      "<way id='10'><nd ref='1'/><nd ref='2'/><nd ref='3'/><nd ref='4'/><nd ref='1'/>"
                      "<tag k='building' v='yes'/></way>"
                      "<way id='11'><nd ref='5'/><nd ref='6'/><tag k='highway' v='residential'/></way>"
                      "</osm>\n",
                      latitude, 10.0, latitude, 10.0 + across, latitude + side, 10.0 + across, latitude + side, 10.0,
                      latitude - side / 10, 10.0 - across, latitude - side / 10, 10.0 + 2 * across);
        orbisk::test::writeFile(dir / "small.osm", xml);
        const atlasgen::AtlasReport report = atlasgen::buildAtlas(dir / "small.osm", dir / "out", "monaco_vel");
        MapSession session(report, "<conversion><id>World:Miller</id><name>World</name><recipe>[Miller(0.0)]</recipe>"
                                   "</conversion><projection>World:Miller</projection>");
        RecordingOwner owner;
        // Declared after the session and the owner it uses, so it is destroyed before both.
        DataCoreQt core(session.app(), owner);
        core.xmlDocumentsChanged(true, true, session.mapDoc());
        ViewCoreQt* view = core.createView(session.mapDoc(), nullptr);
        view->resize(400, 300);
        view->show();
        // Ten degrees east in thousandths of an arc second: 10 x 3600000. 55 degrees make
        // 198000000, well within an int.
        const TmPoint<int> corner(36000000, static_cast<int>(std::lround(latitude * 3600000)));
        const TmPoint<int> middle(corner.x + static_cast<int>(std::lround(across / 2 * 3600000)),
                                  corner.y + static_cast<int>(std::lround(side / 2 * 3600000)));
        // One metre to a pixel, so the block's 200 m have to measure 200 pixels.
        view->adaptView(middle, 1000, 0);
        QApplication::processEvents();
        if (latitude > 0) {
            QDir().mkpath(QStringLiteral(MAPVIEW_SCREENSHOTS));
            view->grab().toImage().save(QStringLiteral(MAPVIEW_SCREENSHOTS "/square_block_55n.png"));
        }

        // The block's sides on the screen: as long as each other, 200 pixels at a metre a pixel.
        auto pixelOf = [&](TmPoint<int> p) {
            view->viewCore().convertCoord(p, magma::EarthToScreen);
            return p;
        };
        const TmPoint<int> a = pixelOf(corner);
        const TmPoint<int> east = pixelOf(TmPoint<int>(corner.x + static_cast<int>(std::lround(across * 3600000)), corner.y));
        const TmPoint<int> north = pixelOf(TmPoint<int>(corner.x, corner.y + static_cast<int>(std::lround(side * 3600000))));
        const double eastward = std::hypot(east.x - a.x, east.y - a.y);
        const double northward = std::hypot(north.x - a.x, north.y - a.y);
        // Drawn without regard to latitude, the block at 55 degrees would be about 349 by 200
        // pixels, far outside these 2 percent.
        EXPECT_NEAR(eastward, northward, northward * 0.02);
        EXPECT_NEAR(northward, 200, 200 * 0.03);

        // The bar's length in pixels spans its label's length on the ground.
        const WidgetScale& scale = *view->widgetScale();
        ASSERT_GT(scale.barLength(), 0);
        auto earthAt = [&](int x, int y) {
            TmPoint<int> p(x, y);
            view->viewCore().convertCoord(p, magma::ScreenToEarth);
            return p;
        };
        // Both ends are taken on pixel row 150, as far apart as the bar is long, and the
        // great-circle distance between them is the ground the bar really spans.
        const double ground = velm::orthodrome(earthAt(50, 150), earthAt(50 + scale.barLength(), 150));
        const QRegularExpressionMatch label =
            QRegularExpression(QStringLiteral("^([0-9.]+) ?(k?m)$")).match(scale.label());
        ASSERT_TRUE(label.hasMatch()) << scale.label().toStdString();
        // Brings the label to metres: "200 m" gives 200 and "1.5 km" gives 1500.
        const double labelled = label.captured(1).toDouble() * (label.captured(2) == QLatin1String("km") ? 1000 : 1);
        EXPECT_NEAR(ground, labelled, labelled * 0.03);
        view->close();
    }
}

// Map > Whole map, from a view zoomed in near a corner, puts the whole atlas in the middle of the
// window, as large as fits: on Monaco and on Andorra, a larger extract that is taller than wide.
TEST(MapWindowsWholeMap, ShowsTheWholeAtlasInTheMiddleOfTheWindow)
{
    for (const char* extract : {"osm/monaco.osm.pbf", "osm/andorra.osm.pbf"}) {
        SCOPED_TRACE(extract);
        const std::optional<std::filesystem::path> path = orbisk::test::sharedData(extract);
        // Leaves the whole test, not just this round of the loop, so a missing second extract also
        // ends it as skipped.
        if (!path)
            GTEST_SKIP() << "sample data not found: " << extract;
        orbisk::test::TempDir dir;
        const atlasgen::AtlasReport report = atlasgen::buildAtlas(*path, dir / "out", "monaco_vel");
        MapSession session(report, "<zoom_divider>2</zoom_divider>");
        RecordingOwner owner;
        DataCoreQt core(session.app(), owner);
        core.xmlDocumentsChanged(true, true, session.mapDoc());
        ViewCoreQt* view = core.createView(session.mapDoc(), nullptr);
        view->resize(400, 300);
        view->show();
        const TmRect<int>& atlas = report.boundary;
        const int w = atlas.x1 - atlas.x0, h = atlas.y1 - atlas.y0;
        // A tenth of the way in from the south-west corner, so neither the centre nor the zoom is
        // right by chance beforehand.
        view->adaptView(TmPoint<int>(atlas.x0 + w / 10, atlas.y0 + h / 10), 1000, 0);
        QApplication::processEvents();
        ASSERT_TRUE(core.touchView(TouchZoomOverview));
        QApplication::processEvents();

        const TmSize<int> window = view->viewCore().screenSize();
        auto pixelOf = [&](TmPoint<int> p) {
            view->viewCore().convertCoord(p, magma::EarthToScreen);
            return p;
        };
        // The range starts inside out and the corners widen it. All four are used, because the
        // extremes on the screen need not come from two opposite corners once the map is
        // projected.
        int left = window.cx, right = 0, top = window.cy, bottom = 0;
        for (const TmPoint<int>& corner : {TmPoint<int>(atlas.x0, atlas.y0), TmPoint<int>(atlas.x1, atlas.y0),
                                           TmPoint<int>(atlas.x0, atlas.y1), TmPoint<int>(atlas.x1, atlas.y1)}) {
            const TmPoint<int> p = pixelOf(corner);
            left = std::min(left, p.x), right = std::max(right, p.x);
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
        // A pixel of slack on each side allows for rounding in the conversion.
        EXPECT_GE(left, -1);
        EXPECT_LE(right, window.cx + 1);
        EXPECT_GE(top, -1);
        EXPECT_LE(bottom, window.cy + 1);
        EXPECT_NEAR((left + right) / 2.0, window.cx / 2.0, 2);
        EXPECT_NEAR((top + bottom) / 2.0, window.cy / 2.0, 2);
        // Only the tighter direction has to fill the window; for a tall extract that may be the
        // height, with space left at the sides.
        EXPECT_TRUE(right - left >= window.cx - 4 || bottom - top >= window.cy - 4)
            << "the atlas spans " << right - left << " x " << bottom - top << " of " << window.cx << " x " << window.cy;
        // The window goes before its map: its deletion is posted.
        view->close();
        // Returning from close() does not run the posted deletion, so it is sent by hand before
        // `core` and `session` end with this round of the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
