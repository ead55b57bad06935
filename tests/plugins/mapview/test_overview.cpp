// The overview over the sample atlas of Monaco: it follows the active window at the zoom ratio or
// shows the whole map, draws every window's outline, picks the window under a press (the
// smaller of nested ones, a tiny one as a point) and moves it when its outline is dragged.

#include "tests/plugins/mapview/mapview_fixture.h"

#include "plugins/mapview/accessor_overview.h"
#include "plugins/mapview/mpv_meat_holder.h"
#include "plugins/mapview/mpv_sys.h"
#include "plugins/mapview/overview_sys.h"
#include "plugins/mapview/view_core_qt.h"
#include "plugins/mapview/view_list.h"

#include "beacon/r_operator.h"
#include "crust/view_core.h"
#include "common/geometry/vector_find_c.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QMdiArea>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

using P = TmPoint<int>;

// Joins a map view subsystem and an overview subsystem to a workspace for the map windows, so that
// tests can send mouse events to the overview and read their effect in the windows. SetUp() makes
// the connections between the two by hand: a change in a window reaches the overview through
// synchroniseOverview, and a dragged outline comes back through adaptView. Earth coordinates are
// thousandths of an arc second, and a zoom of 1000 is one metre to a pixel.
class Overview : public mapview_test::MapViewTest {
protected:
    // The overview's zoom is the active window's zoom times ratio_over / ratio_view: with 4 and 1
    // here, a window at 1000 gives an overview at 4000.
    std::string settingsXml() const override
    {
        return "<whole_map>0</whole_map><ratio_view>1</ratio_view><ratio_over>4</ratio_over>";
    }
    void SetUp() override
    {
        MapViewTest::SetUp();
        // A skip or a failed assertion in the base class only returns from its own SetUp(), so it
        // has to be asked for here before `mpv` is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The signal carries a reference which the receiver fills in. The lambda runs within the
        // emit, so the sender finds the workspace in its variable as soon as the emit returns.
        QObject::connect(mpv, &MpvSys::cbkGetMapViewParent, [this](QMdiArea*& area) { area = &workspace; });
        workspace.resize(900, 700);
        workspace.show();

        overview = static_cast<OverviewSys*>(companion("OVERVIEWSYS"));
        ASSERT_NE(overview, nullptr);
        // Again an answer through a reference: the overview asks and the map view subsystem puts
        // in its MpvMeatHolder.
        QObject::connect(overview, &OverviewSys::cbkSynchroniseData, mpv,
                         QOverload<MpvMeatHolder*&>::of(&MpvSys::cbkSynchroniseData));
        QObject::connect(mpv, &MpvSys::synchroniseOverview, overview, &OverviewSys::synchroniseOverview);
        QObject::connect(overview, &OverviewSys::adaptView, mpv,
                         QOverload<Point32bit, int, int>::of(&MpvSys::adaptView));
        QObject::connect(overview, &bss::ASubsystem::newInputDialog,
                         [this](QString, QString, QString id, QWidget* panel) {
                             if (id == QLatin1String("OVERVIEWDLG"))
                                 offered = panel;
                         });
        // Every connection above has to exist by now: the panel is offered while init() runs, and
        // `offered` is compared with the suite right after it.
        overview->init();
        ASSERT_NE(overview->suite(), nullptr) << "the sample map document has /grinder";
        ASSERT_EQ(offered, overview->suite());
        overview->suite()->resize(320, 360);
        overview->suite()->show();
    }

    // Opens a map window and leaves it the active one. MpvSys::adaptView acts on the active
    // window, so it must follow createView() with no other activation between them. The size is
    // that of the frame, so the map inside is at most 420 x 320 pixels.
    ViewCoreQt* openWindow(const P& centre, int zoom)
    {
        mpv->createView();
        ViewCoreQt* view = mpv->viewList().current();
        view->windowFrame()->resize(420, 320);
        mpv->adaptView(centre, zoom, 0);
        QApplication::processEvents();
        return view;
    }
    WidgetOverview& widget() { return *overview->suite()->overview(); }
    int overviewZoom() { return overview->suite()->overviewZoom(); }
    // Gives the place of an earth point in the overview. The conversion uses the overview's
    // present view, so a pixel taken before another window becomes active, or before the active
    // one moves, is out of date afterwards.
    P overviewPixel(const P& earth)
    {
        P p = earth;
        widget().view().convertCoord(p, magma::EarthToScreen);
        return p;
    }
    // Sends one left-button event straight to the overview widget; its effects are there when the
    // call returns. As in Qt's own events, a move names no button of its own and `held` tells what
    // is down: the left button during press and move, nothing at the release.
    void mouse(QEvent::Type type, const P& at, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(at.x, at.y), widget().mapToGlobal(QPointF(at.x, at.y)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&widget(), &event);
    }
    void drag(const P& from, const P& to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Multiplying before dividing makes the last move land exactly on `to`: a way of 20 pixels
        // passes 6, 13 and 20.
        for (int i = 1; i <= 3; ++i)
            mouse(QEvent::MouseMove, P(from.x + (to.x - from.x) * i / 3, from.y + (to.y - from.y) * i / 3), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // The atlas lies wholly in the overview, in its middle, as large as fits.
    void expectWholeAtlas()
    {
        const TmRect<int>& atlas = mapview_test::monaco()->boundary;
        // Earth y grows to the north and screen y downwards, so the upper left pixel comes from x0
        // with y1 and the lower right one from x1 with y0.
        const P a = overviewPixel(P(atlas.x0, atlas.y1)), b = overviewPixel(P(atlas.x1, atlas.y0));
        const int w = widget().width(), h = widget().height();
        EXPECT_GE(a.x, -1);
        EXPECT_GE(a.y, -1);
        EXPECT_LE(b.x, w + 1);
        EXPECT_LE(b.y, h + 1);
        EXPECT_NEAR((a.x + b.x) / 2.0, w / 2.0, 2);
        EXPECT_NEAR((a.y + b.y) / 2.0, h / 2.0, 2);
        // One direction filled to within 4 pixels is enough, since the atlas and the widget need
        // not have the same proportions.
        EXPECT_TRUE(b.x - a.x >= w - 4 || b.y - a.y >= h - 4) << b.x - a.x << " x " << b.y - a.y << " of " << w << " x " << h;
    }
    int setting(const wchar_t* key)
    {
        // The fallback of -1 differs from every value the tests store, so a key that cannot be
        // read fails the comparison.
        return beacon::ROperator(session->settings(), nullptr).read(key, -1, std::nothrow);
    }

    QMdiArea workspace;
    // Borrowed from companion(); the fixture does not delete it.
    OverviewSys* overview = nullptr;
    // The panel that came with newInputDialog under the id OVERVIEWDLG, null until then.
    QWidget* offered = nullptr;
};

TEST_F(Overview, FollowsTheActiveWindowAndADraggedOutlineMovesIt)
{
    const P monteCarlo = mapview_test::monteCarlo();
    // About 335 m west and 247 m south of the second window's centre, so the two outlines are
    // apart enough to be gripped separately.
    ViewCoreQt* first = openWindow(P(monteCarlo.x - 15000, monteCarlo.y - 8000), 1000);
    ViewCoreQt* second = openWindow(monteCarlo, 1500);
    EXPECT_EQ(overviewZoom(), 6000) << "1 : 4 of the active window";
    EXPECT_EQ(widget().view().currView().centre(), second->viewCore().currView().centre());

    QApplication::processEvents();
    QDir().mkpath(QStringLiteral(MAPVIEW_SCREENSHOTS));
    overview->suite()->grab().save(QStringLiteral(MAPVIEW_SCREENSHOTS "/overview_two_windows.png"));

    // Drag the outline of the first (grey) window 30 pixels right and 20 down.
    QSignalSpy adapted(overview, &OverviewSys::adaptView);
    // The overview turns to the first window and its zoom becomes 4 x 1000, so the grip below must
    // be worked out after this line.
    mpv->activateView(first);
    const P grip = overviewPixel(first->viewCore().currView().centre());
    const P before = first->viewCore().currView().centre();
    drag(grip, P(grip.x + 30, grip.y + 20));
    ASSERT_EQ(adapted.count(), 1);
    // The largest int stands for "leave the zoom as it is".
    EXPECT_EQ(adapted.at(0).at(1).toInt(), 2147483647);
    // The overview follows the moved window: compare in the moved window's own pixels.
    const P after = first->viewCore().currView().centre();
    // The window went right and down, so its old centre now lies left of and above the middle,
    // which makes both differences negative.
    P was = before;
    first->viewCore().convertCoord(was, magma::EarthToScreen);
    const P middle(first->viewCore().screenSize().cx / 2, first->viewCore().screenSize().cy / 2);
    EXPECT_NEAR(was.x - middle.x, -30 * 4, 8) << "30 overview pixels are 120 window pixels at 1 : 4";
    EXPECT_NEAR(was.y - middle.y, -20 * 4, 8);
    EXPECT_EQ(first->viewCore().currView().m_zoom, 1000) << "the zoom is kept";

    // A click on the other (not active) outline without moving makes that window the active one
    // and centres it where it is, within an overview pixel (4 m).
    adapted.clear();
    const P secondCentre = second->viewCore().currView().centre();
    // The first window now lies about 327 m south of this point and reaches at most 160 m north
    // from its centre, so only the second outline can be under the press. That matters because the
    // smaller of two outlines would win.
    const P still = overviewPixel(secondCentre);
    mouse(QEvent::MouseButtonPress, still, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, still, Qt::NoButton);
    ASSERT_EQ(adapted.count(), 1);
    EXPECT_EQ(mpv->viewList().current(), second);
    // At this latitude 180 units of longitude and 130 units of latitude are both about 4 m, one
    // pixel of the overview at zoom 4000.
    EXPECT_NEAR(second->viewCore().currView().centre().x, secondCentre.x, 180);
    EXPECT_NEAR(second->viewCore().currView().centre().y, secondCentre.y, 130);
    EXPECT_EQ(first->viewCore().currView().centre(), after) << "the other window stays";
}

TEST_F(Overview, WholeMapAndRatiosAreStoredAndEqualRatiosBlockTheMouse)
{
    ViewCoreQt* view = openWindow(mapview_test::monteCarlo(), 1000);
    OverviewSuite& suite = *overview->suite();
    EXPECT_EQ(overviewZoom(), 4000);
    EXPECT_FALSE(widget().mouseBlock());

    suite.wholeMapBox()->setChecked(true);
    EXPECT_EQ(setting(L"/MPV/whole_map"), 1);
    EXPECT_FALSE(suite.ratioViewBox()->isEnabled());
    const int whole = overviewZoom();
    expectWholeAtlas();
    // Changed while the whole map is shown, the ratio is stored at once but has no effect on the
    // zoom until the box is unchecked below, where 1000 x 8 / 1 gives 8000.
    suite.ratioOverBox()->setValue(8);
    EXPECT_EQ(overviewZoom(), whole) << "the ratios do nothing while the whole map is shown";
    EXPECT_EQ(setting(L"/MPV/ratio_over"), 8);

    suite.wholeMapBox()->setChecked(false);
    EXPECT_EQ(overviewZoom(), 8000);
    // Both ratios are now 8, so the overview has the window's own zoom of 1000.
    suite.ratioViewBox()->setValue(8);
    EXPECT_TRUE(widget().mouseBlock()) << "an overview as detailed as the window";
    QSignalSpy adapted(overview, &OverviewSys::adaptView);
    const P grip = overviewPixel(view->viewCore().currView().centre());
    // The same grip on a window's centre moves the window when the mouse is not blocked, so the
    // missing signal comes from the block.
    drag(grip, P(grip.x + 30, grip.y));
    EXPECT_EQ(adapted.count(), 0);
}

TEST_F(Overview, ATinyWindowIsAPointAndNestedOutlinesPickTheSmaller)
{
    const P centre = mapview_test::monteCarlo();
    ViewCoreQt* wide = openWindow(centre, 3000);
    ViewCoreQt* narrow = openWindow(centre, 1000);
    const ViewList& views = mpv->viewList();
    const int zoom = 4000;
    // At 4 m to a pixel both windows are large enough for an outline and both hold their common
    // centre, so size decides.
    EXPECT_EQ(AccessorOverview::pick(views, centre, zoom), narrow);
    // 15000 units are about 335 m here: beyond the narrow window's half width of at most 210 m,
    // within the wide one's of about 600 m.
    const P nearEdgeOfWide(centre.x + 15000, centre.y);
    EXPECT_EQ(AccessorOverview::pick(views, nearEdgeOfWide, zoom), wide);

    // At a zoom where the narrow window is under 12 pixels it is its centre alone, picked within
    // 6 pixels (360 m here) before the wide one that holds the point.
    const int coarse = 60000;
    ASSERT_EQ(AccessorOverview::outline(*narrow, coarse).size(), 1u);
    EXPECT_EQ(AccessorOverview::outline(*wide, coarse).size(), 17u);
    EXPECT_EQ(AccessorOverview::pick(views, P(centre.x + 7680, centre.y), coarse), narrow) << "171 m away";
    EXPECT_EQ(AccessorOverview::pick(views, P(centre.x + 19200, centre.y), coarse), wide) << "428 m away";
}

// With "Show entire Map" the overview shows the whole atlas as the map windows draw it: the sea
// included, and the land up to both sides of the atlas.
TEST_F(Overview, TheWholeMapIsDrawnAsInTheMapWindows)
{
    openWindow(mapview_test::monteCarlo(), 1000);
    overview->suite()->wholeMapBox()->setChecked(true);
    QApplication::processEvents();
    expectWholeAtlas();
    const QImage shot = widget().grab().toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QStringLiteral(MAPVIEW_SCREENSHOTS));
    overview->suite()->grab().save(QStringLiteral(MAPVIEW_SCREENSHOTS "/overview_whole_map.png"));
    // The sample style's sea.
    const QRgb sea = qRgb(0xAA, 0xCB, 0xE9);
    int seaPixels = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            // Adds 1 for a pixel whose three channel differences sum to less than 12, so slight
            // rounding of the colour still counts as sea while other map colours do not.
            seaPixels += std::abs(qRed(p) - qRed(sea)) + std::abs(qGreen(p) - qGreen(sea)) + std::abs(qBlue(p) - qBlue(sea)) < 12;
        }
    // A twentieth of the picture is a low bar: it tells a drawn sea from an absent one without
    // fixing the atlas's exact share of water.
    EXPECT_GT(seaPixels, shot.width() * shot.height() / 20) << "no sea in the overview";
}

} // namespace
