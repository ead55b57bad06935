// The main window: menus from the action lists with their dynamic parts, status sections, the
// docks' show requests, the popup menu, arrow keys, printing and closing.

#include "main/action_icons.h"
#include "app/action_holder.h"
#include "beacon/doc.h"
#include "main/screen_fit.h"
#include "main/tavila_application.h"
#include "tests/main/frame_fixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWindow>
#include <QIcon>
#include <QDialog>
#include <QScreen>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace orbisk::test;

namespace {

// Looks the menu up by its object name, not its title, at any depth below the menu bar. It gives
// null when no menu has that name, so each caller asserts the result before opening it.
QMenu* menuNamed(tavila::TavilaMainWindow& window, const char* name)
{
    return window.menuBar()->findChild<QMenu*>(QString::fromLatin1(name));
}

// Opens a menu as a user would, so its aboutToShow rebuilds it, and closes it again.
QString opened(QMenu* menu)
{
    // Emitting the signal runs the directly connected slots before the emit returns and puts no
    // popup on the screen, so the entries read next are the rebuilt ones and the window need not
    // be shown.
    emit menu->aboutToShow();
    return menuEntries(*menu);
}

} // namespace

TEST(MainWindow, MenuBarComesFromTheActionListsAndTheWindowMenuListsMapWindows)
{
    FrameFixture frame;
    auto& window = frame.window();
    EXPECT_EQ(menuEntries(*window.menuBar()), "&File> | &View> | &Window> | &Tracking>");
    QMenu* windows = menuNamed(window, "windowMenu");
    ASSERT_TRUE(windows);
    // With no subwindow in the workspace, a placeholder entry stands after the separator, so the
    // list is not simply empty.
    EXPECT_EQ(opened(windows), "Cascade | - | ~<no map view>");

    auto* area = window.workspace();
    for (const char* title : {"Prague", "Brno"}) {
        auto* view = area->addSubWindow(new QWidget);
        view->setWindowTitle(QString::fromLatin1(title));
        view->show();
    }
    // Without this the active window would depend on the order of showing. Making the first one
    // active by hand fixes the "*" on Prague.
    area->setActiveSubWindow(area->subWindowList().first());
    EXPECT_EQ(opened(windows), "Cascade | - | Prague* | Brno");
    EXPECT_EQ(opened(windows), "Cascade | - | Prague* | Brno") << "a second opening lists each window once";
}

TEST(MainWindow, LayoutsMenuKeepsItsHeadAndCountsLayoutsAsTheManagerDoes)
{
    // The fixture takes XML for its settings, here the default layout and two more. The one called
    // _current_layout must not turn up in the menu, so three stored layouts give two dynamic
    // entries.
    FrameFixture frame(std::string(kDefaultLayout) +
                       "<layout><id>_current_layout</id><fileName>_current_layout.dat</fileName></layout>"
                       "<layout><id>Night</id><fileName>_user_layout1.dat</fileName></layout>");
    QMenu* layouts = menuNamed(frame.window(), "layoutsMenu");
    ASSERT_TRUE(layouts);
    EXPECT_EQ(opened(layouts), "Layouts... | - | Default layout | Night");
    EXPECT_EQ(opened(layouts), "Layouts... | - | Default layout | Night");

    // The second dynamic entry is "Night": applying it gives its toolbar-less layout.
    layouts->actions().last()->trigger();
    // findChildren also returns hidden toolbars, so an empty list means that the toolbars have
    // left the window and are not merely out of sight.
    EXPECT_TRUE(frame.window().findChildren<QToolBar*>().isEmpty());
}

TEST(MainWindow, ShowHideMenuListsEveryDockAndToolbarAndTheInputDialogs)
{
    FrameFixture frame;
    QMenu* showHide = menuNamed(frame.window(), "showHideMenu");
    ASSERT_TRUE(showHide);
    // The last separator is there even while no input dialog follows it, so the head of the menu
    // has the same shape with and without dialogs.
    EXPECT_EQ(opened(showHide), "Input Windows | Output Windows | - | Main | Zoom | Fleet | -");

    // A plug-in's dock of its own is listed with the program's.
    auto* vehicles = new QDockWidget(QStringLiteral("Vehicles"), &frame.window());
    frame.window().addDockWidget(Qt::RightDockWidgetArea, vehicles);
    // Declared after the fixture, these are destroyed before it. A widget that has a Qt parent by
    // then detaches itself, so the window never tries to delete an object that lives on the stack.
    QWidget search, route;
    frame.subsystems()->newInputDialog("SEARCH", "Search", "find", &search);
    frame.subsystems()->newInputDialog("ROUTING", "Route", "points", &route);
    // Separators count as actions too. Numbered from 0, the list has Vehicles at 2, a separator at
    // 3, Fleet at 6, another separator at 7 and Search at 8. The indices used below rest on this
    // order, so a further dock or toolbar shifts them.
    EXPECT_EQ(opened(showHide), "Input Windows | Output Windows | Vehicles | - | Main | Zoom | Fleet | - | Search* | Route*");
    // Unticking "Search" takes its tab away.
    showHide->actions()[8]->trigger();
    EXPECT_EQ(frame.window().inputTabWidget()->count(), 1);
    EXPECT_EQ(opened(showHide), "Input Windows | Output Windows | Vehicles | - | Main | Zoom | Fleet | - | Search | Route*");
    // A toolbar closed with its x comes back through its entry.
    QToolBar* fleet = frame.window().findChild<QToolBar*>(QStringLiteral("toolbar7"));
    ASSERT_TRUE(fleet);
    // isVisible() is true only when the window is shown as well, so without this the last check
    // would fail whatever the entry does.
    frame.window().show();
    fleet->hide();
    // The menu is not opened again after the toolbar was hidden, so this triggers the entry built
    // at the last opening.
    showHide->actions()[6]->trigger();
    EXPECT_TRUE(fleet->isVisible());
}

TEST(MainWindow, PositionMarksMenuListsTheMarksAfterItsHead)
{
    FrameFixture frame;
    frame.marks = {"Home", "Depot"};
    QMenu* marks = menuNamed(frame.window(), "positionMarksMenu");
    ASSERT_TRUE(marks);
    EXPECT_EQ(opened(marks), "Add mark | - | Home | Depot");
    // The menu has to read the list anew at each opening: "Home" must go while the fixed head and
    // its separator stay.
    frame.marks = {"Depot"};
    EXPECT_EQ(opened(marks), "Add mark | - | Depot");
}

TEST(MainWindow, TrackingMenuShowsOneVehicleSubmenuUnderASingleSeparator)
{
    FrameFixture frame;
    auto& window = frame.window();
    QMenu* tracking = menuNamed(window, "trackingMenu");
    ASSERT_TRUE(tracking);
    bool supply = false;
    // The window asks for the submenu by a signal with a reference to a pointer, which the slot
    // fills in. That works because the slot runs directly, inside the emit. It captures supply by
    // reference, so changing the flag alters the answer at the next opening.
    QObject::connect(&window, &tavila::TavilaMainWindow::getVehicleActionsSubmenu, [&](QMenu*& menu) {
        menu = new QMenu;
        if (supply)
            menu->addAction("Locate");
    });
    // The separator has to stay away as well when there is nothing to put under it.
    EXPECT_EQ(opened(tracking), "&Vehicles") << "an empty submenu gives no entry";
    supply = true;
    EXPECT_EQ(opened(tracking), "&Vehicles | - | Vehicle actions>");
    EXPECT_EQ(opened(tracking), "&Vehicles | - | Vehicle actions>");
    window.releaseFrameObjects();
    // The entries are read without opening the menu, because an opening would ask for the submenu
    // again and hide that the release had taken it out. The separator stays behind.
    EXPECT_EQ(menuEntries(*tracking), "&Vehicles | -");
}

TEST(MainWindow, StatusSectionsHideWhenEmptiedAndComeBackInPlace)
{
    FrameFixture frame;
    auto& window = frame.window();
    // A call without a section name sets the status bar's own message. The calls with a name below
    // write to a label of their own.
    window.showStatusBarMessage("Ready");
    EXPECT_EQ(window.statusBar()->currentMessage(), "Ready");
    window.showStatusBarMessage("12 vehicles", "fleet");
    window.showStatusBarMessage("1:5000", "scale", 100);
    QLabel* fleet = window.statusSection("fleet");
    ASSERT_TRUE(fleet);
    // The window is never shown in this test, so isVisible() would be false throughout. isHidden()
    // tells the label's own state.
    EXPECT_FALSE(fleet->isHidden());
    window.showStatusBarMessage("", "fleet");
    EXPECT_TRUE(fleet->isHidden());
    window.showStatusBarMessage("11 vehicles", "fleet");
    EXPECT_FALSE(fleet->isHidden());
    EXPECT_EQ(fleet->text(), "11 vehicles");
    // Comparing the pointers shows that an emptied section is only hidden and then used again. A
    // new label could end up in another position.
    EXPECT_EQ(window.statusSection("fleet"), fleet) << "the same label, in the same place";
    EXPECT_EQ(window.statusBar()->currentMessage(), "Ready") << "sections leave the message alone";
}

TEST(MainWindow, DockRequestsFollowTheirTabCounts)
{
    FrameFixture frame;
    auto& window = frame.window();
    window.show();
    QSignalSpy inputChanged(&window, &tavila::TavilaMainWindow::inputDockWidgetVisibilityChanged);
    window.showInputDockWidget(true);
    EXPECT_TRUE(window.inputDock()->isHidden()) << "an empty input dock stays hidden";
    // With no tab in the input dock this must not be passed on as a change, so the spy stays at 0.
    window.changeInputDockWidgetVisibility(true);
    EXPECT_EQ(inputChanged.count(), 0);
    window.showOutputDockWidget(true);
    EXPECT_FALSE(window.outputDock()->isHidden()) << "the output dock shows even when empty";

    QWidget dialog;
    // This gives the input dock its first tab, and from here on the same requests that were
    // refused above are carried out.
    frame.subsystems()->newInputDialog("SEARCH", "Search", "find", &dialog);
    window.showInputDockWidget(false);
    EXPECT_TRUE(window.inputDock()->isHidden());
    window.showInputDockWidget(true);
    EXPECT_FALSE(window.inputDock()->isHidden());
    window.changeInputDockWidgetVisibility(true);
    // The spy has counted since the start of the test, so exactly 1 also means that adding the
    // dialog and both calls of showInputDockWidget gave no signal. It is an assertion because the
    // next line reads the first record.
    ASSERT_EQ(inputChanged.count(), 1);
    EXPECT_TRUE(inputChanged[0][0].toBool());
}

TEST(MainWindow, PopupMenuPutsMenuFirstAndEditToolbarsLast)
{
    FrameFixture frame;
    frame.window().show();
    // The call goes through the QMainWindow base, where the virtual function is public, and still
    // reaches an override in the derived class. The caller owns the menu it gets, and the
    // unique_ptr, declared after the fixture, deletes it before the window goes.
    std::unique_ptr<QMenu> popup(static_cast<QMainWindow&>(frame.window()).createPopupMenu());
    const QString entries = menuEntries(*popup);
    EXPECT_TRUE(entries.startsWith("Menu* | - | Input Windows* | Output Windows* | - | Main* | Zoom* | Fleet*"))
        << entries.toStdString();
    EXPECT_TRUE(entries.endsWith(" | - | Edit toolbars")) << entries.toStdString();

    // The first entry is the ticked "Menu", so triggering it unticks it and the menu bar goes.
    popup->actions().first()->trigger();
    EXPECT_TRUE(frame.window().menuBar()->isHidden());
}

TEST(MainWindow, ArrowKeysMoveTheMap)
{
    FrameFixture frame;
    auto& window = frame.window();
    window.show();
    window.activateWindow();
    // Key handling can depend on the window being active, and activation comes asynchronously from
    // the window system, so no key is sent before it has happened.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy up(&window, &tavila::TavilaMainWindow::mapUp);
    QSignalSpy down(&window, &tavila::TavilaMainWindow::mapDown);
    QSignalSpy left(&window, &tavila::TavilaMainWindow::mapLeft);
    QSignalSpy right(&window, &tavila::TavilaMainWindow::mapRight);
    for (Qt::Key key :
         {Qt::Key_Up, Qt::Key_Left, Qt::Key_Left, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down})
        QTest::keyClick(&window, key);
    // Left is sent twice and Down three times, so a mix-up of either with another direction
    // changes the counts. keyClick delivers its events before it returns, so no waiting is needed.
    EXPECT_EQ(up.count(), 1);
    EXPECT_EQ(left.count(), 2);
    EXPECT_EQ(right.count(), 1);
    EXPECT_EQ(down.count(), 3);
}

TEST(MainWindow, ClosingQuitsThroughTheApplication)
{
    FrameFixture frame;
    frame.window().show();
    frame.window().close();
    // close() delivers the close event before it returns. The fixture's application counts the
    // request to quit.
    EXPECT_EQ(frame.app().quitings, 1);
}

TEST(MainWindow, PrintTargetFillsTheWidthOrTheHeightFromTheTopLeft)
{
    const QRect page(0, 0, 1000, 1400);
    // Each picture is scaled by one factor for both sides. 500x250 at full width is 1000 * 250 /
    // 500 = 500 high and fits. 300x900 at full width would be 3000 high, over the 1400 of the
    // page, so the height is filled and the width is 1400 * 300 / 900 = 466.67, cut to 466.
    // 333x100 gives 300.3, cut to 300.
    struct Case {
        QSize picture;
        QRect target;
    } cases[] = {{{500, 250}, {0, 0, 1000, 500}},  // wide: full width
                 {{300, 900}, {0, 0, 466, 1400}},  // taller in proportion: full height
                 {{100, 140}, {0, 0, 1000, 1400}}, // same proportion: full height
                 {{333, 100}, {0, 0, 1000, 300}}}; // heights truncate
    for (const Case& c : cases)
        EXPECT_EQ(tavila::TavilaMainWindow::printTarget(page, c.picture), c.target)
            << c.picture.width() << "x" << c.picture.height();
}

TEST(MainWindow, PrintingWritesTheViewToAPdfFile)
{
    FrameFixture frame;
    auto& window = frame.window();
    // The window has no picture of its own to print: it asks for one by this signal and the slot
    // fills the pixmap in place. The size passed for printing is null, so the slot chooses
    // 400x300, which the image list is searched for below.
    QObject::connect(&window, &tavila::TavilaMainWindow::cbkViewPixmap, [](QPixmap& pixmap, const QSize* size) {
        EXPECT_EQ(size, nullptr);
        pixmap = QPixmap(400, 300);
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        painter.setPen(Qt::darkGreen);
        painter.drawLine(0, 0, 400, 300);
    });
    const QString pdf = QString::fromStdString((frame.dir() / "view.pdf").string());
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    window.printTo(printer);
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(QFile(pdf).size() > 0, true);

    // The checks of the file itself have already run by now. Only the reading with outside tools
    // is left out where they are not installed.
    if (QStandardPaths::findExecutable("pdfimages").isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    QProcess text;
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished());
    EXPECT_EQ(text.exitCode(), 0) << "a PDF that a reader accepts";
    QProcess images;
    images.start("pdfimages", {"-list", pdf});
    ASSERT_TRUE(images.waitForFinished());
    const QString listing = QString::fromUtf8(images.readAllStandardOutput());
    // The columns of the list are page, number, type, width and height, padded with blanks. The
    // pattern wants image 0 on page 1 to be 400x300, so the pixmap must be stored at its own
    // resolution and enlarged only by the page's scaling.
    EXPECT_TRUE(listing.contains(QRegularExpression(R"(\b1\s+0\s+image\s+400\s+300\b)"))) << listing.toStdString();
}

TEST(MainWindow, ScreenshotWithTwoDocks)
{
    FrameFixture frame;
    auto& window = frame.window();
    window.resize(900, 600);
    auto* view = window.workspace()->addSubWindow(new QLabel("map view"));
    view->setWindowTitle("Prague");
    view->resize(400, 280);
    QLabel search("Find a place:"), route("Route points"), results("3 results");
    frame.subsystems()->newInputDialog("SEARCH", "Search", "find", &search);
    frame.subsystems()->newInputDialog("ROUTING", "Route", "points", &route);
    frame.subsystems()->newOutputDialog("SEARCH", "Results", 1, &results);
    window.showStatusBarMessage("Ready");
    window.showStatusBarMessage("12 vehicles", "fleet");
    window.show();
    // Lets the pending show and layout events run, so that the docks have their final state and
    // size before they are checked and drawn.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.inputDock()->isHidden());
    EXPECT_FALSE(window.outputDock()->isHidden());
    EXPECT_EQ(window.findChildren<QToolBar*>().size(), 3);
    FrameFixture::screenshot(window, "main_window");
}

TEST(ProgramActions, EveryActionOfTheProgramHasAPictureWithoutAnIconTheme)
{
    // The theme name is state of the whole process, so the old one is kept to be set again at the
    // end. With an empty name the pictures have to come from giveActionsIcons, not from the
    // desktop.
    const QString theme = QIcon::themeName();
    QIcon::setThemeName(QString());
    beacon::Doc circuits;
    circuits.init(QStringLiteral(ORBISK_MAIN_DIR "/data/circuits/tavila.cir").toStdWString().c_str());
    QWidget parent;
    app::ActionHolder holder;
    holder.readActions(&circuits, &parent, QString());
    tavila::giveActionsIcons(holder.actions());
    QStringList missing;
    QList<QIcon> icons;
    QStringList ids = holder.actions().keys();
    // Sorting gives the list of missing pictures and the sheet the same order in every run.
    ids.sort();
    for (const QString& id : ids) {
        const QAction* action = holder.actions().value(id);
        if (action->isSeparator())
            continue;
        if (action->icon().isNull())
            missing << id;
        // A null icon is added as well, so it leaves a gap on the sheet.
        icons << action->icon();
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString();
    // Without a lower limit, a document that gave no actions would leave the missing list empty
    // and the check above would pass for nothing.
    ASSERT_GE(icons.size(), 30);

    // A name written inside another is still well-formed XML, but the menu shows the words before
    // the inner one alone.
    QFile document(QStringLiteral(ORBISK_MAIN_DIR "/data/circuits/tavila.cir"));
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    // The class [^<]* stops at the next tag. "<name>Open<name>" matches, while
    // "<name>Open</name><name>" does not, because the closing tag comes first.
    const QRegularExpressionMatch nested =
        QRegularExpression(QStringLiteral("<name>[^<]*<name>")).match(QString::fromUtf8(document.readAll()));
    EXPECT_FALSE(nested.hasMatch()) << nested.captured().toStdString();

    // A sheet of them at menu and toolbar sizes, to be looked at.
    QImage sheet(10 + 34 * 10, 10 + 34 * ((icons.size() + 9) / 10) * 2, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < icons.size(); ++i) {
        painter.drawPixmap(10 + 34 * (i % 10), 10 + 68 * (i / 10), icons[i].pixmap(16, 16));
        painter.drawPixmap(10 + 34 * (i % 10), 36 + 68 * (i / 10), icons[i].pixmap(24, 24));
    }
    // Painting must be finished before the image is saved.
    painter.end();
    QDir().mkpath(QStringLiteral(ORBISK_SCREENSHOT_DIR));
    sheet.save(QStringLiteral(ORBISK_SCREENSHOT_DIR "/action_icons.png"));
    QIcon::setThemeName(theme);
}


TEST(ScreenFit, WindowsLargerThanTheScreenOrOffItAreBroughtWithinIt)
{
    // The area starts at y = 30, so clamping to 0 instead of to its top would be noticed. Its
    // right and bottom limits are 800 and 600: a 300x200 window wanted at (700, 500) moves to (800
    // - 300, 600 - 200) = (500, 400) and keeps its size.
    const QRect area(0, 30, 800, 570);
    const struct {
        QRect wanted, fitted;
    } rows[] = {
        {QRect(10, 40, 300, 200), QRect(10, 40, 300, 200)},   // inside: as it is
        {QRect(700, 500, 300, 200), QRect(500, 400, 300, 200)}, // off the bottom right: moved back
        {QRect(-50, 0, 300, 200), QRect(0, 30, 300, 200)},    // off the top left
        {QRect(100, 100, 1080, 1212), QRect(0, 30, 800, 570)}, // larger: shrunk to the area
    };
    for (const auto& row : rows)
        EXPECT_EQ(tavila::fitInto(row.wanted, area), row.fitted) << row.wanted.x();

    tavila::ScreenFit fit;
    // A filter on the application sees the events of its widgets, so the dialog needs no call of
    // its own. No event loop runs between show() and the check, so the fitting must happen within
    // show().
    qApp->installEventFilter(&fit);
    QDialog dialog;
    dialog.resize(5000, 4000);
    dialog.show();
    const QRect available = dialog.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(dialog.frameGeometry())) << dialog.frameGeometry().width();
    qApp->removeEventFilter(&fit);
}

TEST(SpaceForwarding, SpaceReachesTheMapOnceFromOutsideItAndNeverFromATextEditor)
{
    QWidget map;
    QWidget inMap(&map);
    QPushButton button;
    QLineEdit edit;
    QTableWidget table(1, 1);
    table.setCurrentCell(0, 0);
    // This table has no cells and so no current one, and a space cannot start editing there.
    QTableWidget empty;
    QWindow window;
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // One object serves the whole test, because it remembers from a press whether the release
    // belongs to the map. The order of the calls below therefore matters.
    tavila::SpaceForwarding space;
    const struct {
        const char* what;
        const QObject* receiver;
        bool forwarded;
    } rows[] = {
        {"a button", &button, true},
        {"an editable table", &table, false}, // a space there starts editing the cell with it
        {"a table with no item", &empty, true},
        {"a line editor", &edit, false},
        {"the map", &map, false},          // it gets the key itself
        {"a widget in the map", &inMap, false},
        {"the window, before its focus widget", &window, false},
    };
    for (const auto& row : rows) {
        // The press goes first for each receiver, since the answer to a release depends on the
        // press before it.
        EXPECT_EQ(space.forwards(row.receiver, press, &map), row.forwarded) << row.what;
        EXPECT_EQ(space.forwards(row.receiver, release, &map), row.forwarded) << row.what;
    }

    // One key as Qt delivers it, to the window and then to the focus widget: one press, one release.
    EXPECT_EQ(int(space.forwards(&window, press, &map)) + int(space.forwards(&button, press, &map)), 1);
    // The release seen by the window comes between the button's press and release and must not
    // clear what was remembered.
    EXPECT_EQ(int(space.forwards(&window, release, &map)) + int(space.forwards(&button, release, &map)), 1);
    // A space typed into an editor gives the map no lone release when the focus has moved on.
    EXPECT_FALSE(space.forwards(&edit, press, &map));
    // The same call gave true in the table above, after a press on the button. Here the last press
    // went to the editor, so the map gets nothing.
    EXPECT_FALSE(space.forwards(&button, release, &map));

    const QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    const QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // An auto-repeated press, another key and a missing map are each refused, although the button
    // is a receiver whose space is forwarded otherwise.
    EXPECT_FALSE(space.forwards(&button, repeat, &map));
    EXPECT_FALSE(space.forwards(&button, letter, &map));
    EXPECT_FALSE(space.forwards(&button, press, nullptr));
}
