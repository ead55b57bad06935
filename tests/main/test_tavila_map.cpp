// The open map over a main window, with a small map view of the test's own in place of the map
// view plug-in: it makes plain widgets as map windows and keeps a centre, zoom and rotation for
// each, as the plug-in answers the map's signals.

#include "bss/circuit.h"
#include "common/exception.h"
#include "atlas/atlas_tree.h"
#include "main/prompts.h"
#include "main/tavila_map.h"
#include "main/tavila_subsystems.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/main/frame_fixture.h"

#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <tuple>

using namespace orbisk::test;
using tavila::TavilaMap;

namespace {

using View = std::tuple<int, int, int, int>; // longitude, latitude, zoom, rotation

// Each label made here is the key of its own tuple in views, and m_active picks the tuple that the
// slots below read or change. The tests compare views and adapted with what the map sent.
class FakeMapView : public QObject {
    Q_OBJECT

public:
    explicit FakeMapView(QMdiArea* area) : m_area(area) {}

    int created = 0;
    std::map<const QWidget*, View> views;
    // Holds the positions in the order they came, so a test can check the whole run or just the
    // last one.
    QList<View> adapted;

public slots:
    void createView()
    {
        auto* window = new QLabel(QStringLiteral("view %1").arg(++created));
        QMdiSubWindow* frame = m_area->addSubWindow(window);
        frame->show();
        m_area->setActiveSubWindow(frame);
        // A new view starts at 0,0 with zoom 1000 and no rotation. m_active is set last, so the
        // new window is the current one whatever activateView was told while the subwindow was
        // being activated.
        views[window] = {0, 0, 1000, 0};
        m_active = window;
    }
    void activateView(const QWidget* window)
    {
        // A null window means the area's current subwindow; with no subwindow there either,
        // m_active becomes null and the other slots have no view to work on.
        m_active = window ? window : (m_area->currentSubWindow() ? m_area->currentSubWindow()->widget() : nullptr);
    }
    void adaptView(Point32bit centre, int zoom, int rotation)
    {
        // Logged before the check for an active window, so a call is seen even when no view takes
        // it. The numbers are kept as they come, without any clamping.
        adapted << View{centre.x, centre.y, zoom, rotation};
        if (m_active)
            views[m_active] = {centre.x, centre.y, zoom, rotation};
    }
    void cbkViewParam(Point32bit* centre, int* zoom, int* rotation)
    {
        // Without an active window the outputs stay as the caller set them.
        if (!m_active)
            return;
        const auto [x, y, z, r] = views[m_active];
        *centre = Point32bit(x, y);
        *zoom = z;
        *rotation = r;
    }
    void cbkViewPixmap(QPixmap& pixmap, const QSize*)
    {
        // The requested size is ignored: the picture is 40 by 30, the size the saved file is
        // checked for. Without an active window the pixmap stays as it was passed.
        if (m_active) {
            pixmap = QPixmap(40, 30);
            pixmap.fill(Qt::darkCyan);
        }
    }

private:
    QMdiArea* m_area;
    const QWidget* m_active = nullptr;
};

// Six features, with which open() gets through to the views; BrokenCircuits passes only the first
// of them.
const char* const kMapCircuits = "<cir><feature><id>OPENMAP-CIR</id></feature><feature><id>MPVSYS-CIR</id></feature>"
                                 "<feature><id>MPVAUX-CIR</id></feature><feature><id>EXTENDMAP-CIR</id></feature>"
                                 "<feature><id>DATABASE-CIR</id></feature><feature><id>ROUTING-CIR</id></feature></cir>";

class OpenMap : public ::testing::Test {
protected:
    // The settings text and the circuits are parameters so that derived fixtures can start from
    // stored views or from an incomplete set of circuits.
    explicit OpenMap(const std::string& app = "<savemaponexit>1</savemaponexit>", const char* circuits = kMapCircuits)
        : frame(app), m_circuits(circuits)
    {
        atlas_fixture::writeDescription(m_dir / "atlas.xml", atlas_fixture::sheet("earth"));
        m_atlas = std::make_unique<AtlasTree>(filedriver::FilePath((m_dir / "atlas.xml").wstring()));
        // The application gets a bare pointer while m_atlas keeps the ownership, so the destructor
        // has to take the pointer back before the atlas goes.
        frame.app().setAtlas(m_atlas.get());
        writeFile(m_dir / "map.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<map><common/></map>\n");
        map = std::make_unique<TavilaMap>(&frame.window(), frame);
        view = std::make_unique<FakeMapView>(frame.window().workspace());
        QObject::connect(map.get(), &TavilaMap::createView, view.get(), &FakeMapView::createView);
        QObject::connect(map.get(), &TavilaMap::activateView, view.get(), &FakeMapView::activateView);
        QObject::connect(map.get(), qOverload<Point32bit, int, int>(&TavilaMap::adaptView), view.get(), &FakeMapView::adaptView);
        // Undo and redo send positions through a signal of their own; joined to the same slot,
        // they end up in adapted like the map's own.
        QObject::connect(&map->undo(), &urbMap::adaptView, view.get(), &FakeMapView::adaptView);
        QObject::connect(map.get(), &TavilaMap::cbkViewParam, view.get(), &FakeMapView::cbkViewParam);
        QObject::connect(map.get(), &TavilaMap::cbkViewPixmap, view.get(), &FakeMapView::cbkViewPixmap);
    }
    // The map goes first, while the fake view, the atlas and the frame still exist; the default
    // order would destroy the view before it. The prompts are global, so a replacement set by one
    // test must not reach the next.
    ~OpenMap() override
    {
        tavila::resetPrompts();
        map.reset();
        frame.app().setAtlas(nullptr);
    }

    void open(bool restoring) { map->open(QString::fromStdString((m_dir / "map.xml").string()), m_circuits.get(), restoring); }
    QList<QMdiSubWindow*> windows() const
    {
        return frame.window().workspace()->subWindowList(QMdiArea::CreationOrder);
    }
    // The text between the tags, or "(none)" without the opening tag. The 17 is the length of
    // "<openedviewslist>".
    std::string viewsList() const
    {
        const std::string text = frame.settingsText();
        const auto from = text.find("<openedviewslist>");
        const auto to = text.find("</openedviewslist>");
        return from == std::string::npos ? "(none)" : text.substr(from + 17, to - from - 17);
    }

    TempDir m_dir;
    // mutable because the const helpers windows() and viewsList() go through it.
    mutable FrameFixture frame;
    FixtureDoc m_circuits;
    std::unique_ptr<AtlasTree> m_atlas;
    std::unique_ptr<TavilaMap> map;
    std::unique_ptr<FakeMapView> view;
};

class RestoredViews : public OpenMap {
protected:
    // An entry is nine numbers: state, x, y, width, height, latitude, longitude, zoom, rotation.
    // The first gives a window at 10,20 of 300 by 200 centred on longitude 26000, latitude 157000;
    // the last starts with 2 and comes up minimized. The middle one has only eight numbers.
    RestoredViews()
        : OpenMap("<openedviewslist>0,10,20,300,200,157000,26000,1000,0;1,2,3,4,5,6,7,8;"
                  "2,0,0,100,100,1,2,3,4</openedviewslist><activeinputdialog>[ SEARCH , POI ]</activeinputdialog>")
    {
    }
};

TEST_F(RestoredViews, EveryGoodEntryBecomesAWindowAndClosingWritesThemBack)
{
    // Two input dialogs; the stored active one is found by its ids without the blanks.
    QWidget postcode, poi;
    frame.subsystems()->newInputDialog(QStringLiteral("SEARCH"), QStringLiteral("Postcodes"),
                                       QStringLiteral("PC"), &postcode);
    frame.subsystems()->newInputDialog(QStringLiteral("SEARCH"), QStringLiteral("Places"), QStringLiteral("POI"),
                                       &poi);
    // Starts on the first page, so the later check for the places dialog holds only if the restore
    // switched pages.
    frame.window().inputTabWidget()->setCurrentIndex(0);

    open(true);
    ASSERT_EQ(windows().size(), 2) << "the entry of eight numbers is skipped";
    EXPECT_EQ(windows()[0]->geometry(), QRect(10, 20, 300, 200));
    EXPECT_TRUE(windows()[1]->isMinimized());
    EXPECT_EQ(frame.window().workspace()->currentSubWindow(), windows()[1]) << "the last one restored is active";
    // The centre has longitude as x, so the stored pair 157000,26000 arrives as 26000,157000, and
    // 1,2 as 2,1.
    EXPECT_EQ(view->adapted, (QList<View>{{26000, 157000, 1000, 0}, {2, 1, 3, 4}}));
    EXPECT_EQ(tavila::dialogOfPage(frame.window().inputTabWidget()->currentWidget()), &poi);
    EXPECT_EQ(frame.passes, QStringList{QStringLiteral("init -1")});
    for (const char* id : TavilaMap::kCircuits)
        EXPECT_TRUE(frame.app().wires().contains(QString::fromLatin1(id))) << id;

    // The spy has to be in place before close(), which sends the signal.
    QSignalSpy unschedule(map.get(), &TavilaMap::unschedule);
    map->close();
    const std::string saved = viewsList();
    EXPECT_EQ(saved.substr(0, saved.find(';')), "0,10,20,300,200,157000,26000,1000,0");
    // For the minimized window only the state and the last four numbers are compared; its geometry
    // is left out.
    EXPECT_EQ(saved.substr(saved.find(';') + 1, 2), "2,");
    EXPECT_EQ(saved.substr(saved.size() - 8), ",1,2,3,4") << "no separator after the last entry";
    EXPECT_NE(frame.settingsText().find("<activeinputdialog>[SEARCH,POI]</activeinputdialog>"), std::string::npos);
    ASSERT_EQ(unschedule.size(), 1);
    EXPECT_EQ(unschedule[0][0].value<std::wstring>(), L"__digger__");
    for (const char* id : TavilaMap::kCircuits)
        EXPECT_FALSE(frame.app().wires().contains(QString::fromLatin1(id))) << id;
    EXPECT_EQ(frame.passes.last(), QStringLiteral("changes 001"));
    EXPECT_EQ(map->mapDoc(), nullptr);
}

TEST_F(OpenMap, WithoutStoredViewsOneWindowIsMadeAndItsPositionsCanBeUndone)
{
    // The settings hold no view list here, so restoring falls back to a single new window.
    open(true);
    ASSERT_EQ(view->created, 1);
    int parameters[4];
    ASSERT_TRUE(map->viewParameters(parameters));
    // These are the starting values of createView, fetched through cbkViewParam.
    EXPECT_EQ(std::vector<int>(parameters, parameters + 4), (std::vector<int>{0, 0, 1000, 0}));

    // The first number decides whether a position is recorded: 1 is, 2 is not. The rest are x, y,
    // zoom and rotation. Had the third array been recorded, one undo would lead to 110,210 and not
    // to 100,200.
    const int first[] = {1, 100, 200, 1000, 0};
    const int second[] = {1, 110, 210, 500, 0};
    const int notRecorded[] = {2, 999, 999, 999, 0};
    map->viewTouched(first);
    map->viewTouched(second);
    map->viewTouched(notRecorded);
    map->undoMapPosition();
    EXPECT_EQ(view->adapted.last(), (View{100, 200, 1000, 0}));
    map->redoMapPosition();
    EXPECT_EQ(view->adapted.last(), (View{110, 210, 500, 0}));
    map->centralizeMapView(QStringLiteral("somethingElse"), Point32bit(5, 6));
    // The command is picked by its name. It carries only a point, so zoom and rotation go out as
    // INT_MAX.
    map->centralizeMapView(QStringLiteral("centralizeView"), Point32bit(5, 6));
    EXPECT_EQ(view->adapted.last(), (View{5, 6, INT_MAX, INT_MAX}));
}

TEST_F(OpenMap, WithoutAViewTheCommandsSaySoAndChangeNothing)
{
    // open() is not called in this test, so no window was ever made.
    map->copy();
    map->saveImage();
    EXPECT_EQ(FrameFixture::s_boxes, (QStringList{QStringLiteral("Cannot copy: There is no map view."),
                                                  QStringLiteral("Write image: There is no map view.")}));
    int parameters[4];
    EXPECT_FALSE(map->viewParameters(parameters));
    QSignalSpy menu(map.get(), &TavilaMap::toggleMenuFullScreen);
    map->toggleFullScreen(false);
    map->toggleFullScreen(true);
    EXPECT_EQ(menu.size(), 0);
}

TEST_F(OpenMap, TheViewPictureIsSavedAsTheUserNamesIt)
{
    open(false);
    // Static, so the lambda can use them without a capture. The target is assigned separately
    // because a static initializer runs only once, while each run has its own directory.
    static QString filter;
    static std::string target;
    target = (m_dir / "view.png").string();
    tavila::prompts().saveFileName = [](QWidget*, const QString&, const QString&, const QString& offered) {
        filter = offered;
        return QString::fromStdString(target);
    };
    map->saveImage();
    EXPECT_EQ(QImage(QString::fromStdString(target)).size(), QSize(40, 30));
    // Qt knows both jpg and jpeg as format names; the filter must offer them as one entry.
    EXPECT_EQ(filter.count(QStringLiteral("JPEG picture")), 1) << filter.toStdString();
    EXPECT_TRUE(filter.contains(QStringLiteral("PNG picture (*.png)"))) << filter.toStdString();
}

TEST_F(OpenMap, FullScreenTakesTheWindowOutAndPutsItBackWhereItWas)
{
    open(false);
    frame.window().show();
    QMdiSubWindow* frameWindow = windows().at(0);
    frameWindow->setGeometry(30, 40, 320, 240);
    // The widget is what stays the same through full screen. The subwindow around it is looked up
    // again afterwards and not taken from frameWindow.
    QWidget* mapWindow = frameWindow->widget();
    QSignalSpy menu(map.get(), &TavilaMap::toggleMenuFullScreen);

    map->toggleFullScreen(true);
    EXPECT_EQ(mapWindow->parent(), nullptr);
    EXPECT_TRUE(mapWindow->isFullScreen());
    EXPECT_FALSE(frame.window().isVisible());
    EXPECT_EQ(map->activeMapWidget(), mapWindow);

    map->toggleFullScreen(false);
    EXPECT_TRUE(frame.window().isVisible());
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(windows()[0]->widget(), mapWindow);
    EXPECT_EQ(windows()[0]->geometry(), QRect(30, 40, 320, 240));
    // One signal for entering and one for leaving, in that order.
    ASSERT_EQ(menu.size(), 2);
    EXPECT_TRUE(menu[0][0].toBool());
    EXPECT_FALSE(menu[1][0].toBool());
}

class BrokenCircuits : public OpenMap {
protected:
    BrokenCircuits() : OpenMap("", "<cir><feature><id>OPENMAP-CIR</id></feature></cir>") {}
};

TEST_F(BrokenCircuits, AMissingCircuitEndsTheOpeningButTheMapStillReleasesTheViews)
{
    QSignalSpy blocks(map.get(), &TavilaMap::setBlockState);
    open(true);
    // The failed opening leaves its mark on the global handler; clearing it keeps it from later
    // tests.
    velm::g_exceptionHandler.setException(false);
    EXPECT_EQ(view->created, 0) << "the restore is skipped";
    // Both states must be sent although the opening ended early, 32 before 64.
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0][0].toInt(), 32);
    EXPECT_EQ(blocks[1][0].toInt(), 64);
    // Recording stays blocked after a failed opening.
    view->createView();
    // The same position is recorded after a good opening, so silence from canUndo here comes from
    // the block. The view is made by hand above because the failed opening made none.
    const int touched[] = {1, 100, 200, 1000, 0};
    QSignalSpy undo(&map->undo(), &urbMap::canUndo);
    map->viewTouched(touched);
    EXPECT_EQ(undo.size(), 0);
    // Closing has to work after a failed opening too.
    map->close();
}

} // namespace

#include "test_tavila_map.moc"
