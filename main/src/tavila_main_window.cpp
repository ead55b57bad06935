/*
 * Builds and runs the frame around a central QMdiArea: menus, two tabbed docks, status bar
 * sections and printing. The constructor makes only the central area and the status bar;
 * setupFrame must follow before the dock methods are used, since it creates the docks, their tabs
 * and the layouts manager. Several menus are filled when they are about to open, from data fetched
 * through FrameHost, which may be absent. Many commands leave as signals for other objects to act
 * on. At shutdown releaseFrameObjects destroys the layouts manager while the window still lives.
 */
#include "main/tavila_main_window.h"

#include "app/action_holder.h"
#include "bss/an_application.h"
#include "main/action_icons.h"
#include "main/frame_host.h"
#include "main/layouts_manager.h"
#include "main/tavila_subsystems.h"
#include "main/toolbars_editor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSignalMapper>
#include <QStatusBar>
#include <QToolBar>

namespace tavila {

namespace {

app::ActionHolder* holder()
{
    FrameHost* host = FrameHost::instance();
    return host ? host->actionHolder() : nullptr;
}

// The separator above the vehicle actions entry is appended once in a run of the program.
bool g_trackingSeparatorAdded = false;

// The object name is the key by which QMainWindow saves and restores a dock's place; a changed
// name loses the stored position. Closing the dock only hides it, and its toggleViewAction can
// show it again.
IODialogTabWidget* makeDock(QMainWindow* window, QPointer<QDockWidget>& dock, Qt::DockWidgetArea area,
                            QTabWidget::TabPosition tabs, const char* objectName, const QString& title)
{
    dock = new QDockWidget(window);
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    window->addDockWidget(area, dock);
    auto* tabWidget = new IODialogTabWidget(dock);
    tabWidget->setTabPosition(tabs);
    tabWidget->setFocusPolicy(Qt::NoFocus);
    dock->setWidget(tabWidget);
    dock->setObjectName(QString::fromLatin1(objectName));
    dock->setWindowTitle(title);
    return tabWidget;
}

// The slot is connected only when the mapper is made. A new connection at every opening of the
// menu would run the slot several times for one click.
QSignalMapper* mapperOnFirstUse(QPointer<QSignalMapper>& mapper, QObject* parent, QObject* receiver, const char* slot)
{
    if (!mapper) {
        mapper = new QSignalMapper(parent);
        if (receiver)
            QObject::connect(mapper, SIGNAL(mappedInt(int)), receiver, slot);
    }
    return mapper;
}

} // namespace

TavilaMainWindow::TavilaMainWindow() : QMainWindow(nullptr)
{
    auto* area = new QMdiArea(this);
    setCentralWidget(area);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWindowTitle(tr("Orbisk"));
    statusBar()->showMessage(QString(), 0);
}

TavilaMainWindow::~TavilaMainWindow()
{
    delete m_pLayoutsManager;
}

QMdiArea* TavilaMainWindow::workspace() const
{
    return static_cast<QMdiArea*>(centralWidget());
}

// Menus and docks exist before a layout is applied, so that the layout finds them.
void TavilaMainWindow::setupFrame()
{
    buildMenus();
    m_pInputTabs =
        makeDock(this, m_pInputDock, Qt::LeftDockWidgetArea, QTabWidget::North, "inputDock", tr("Input Windows"));
    connect(m_pInputTabs, &QTabWidget::currentChanged, this, &TavilaMainWindow::inputTabWidgetCurrentPageChanged);
    m_pOutputTabs =
        makeDock(this, m_pOutputDock, Qt::BottomDockWidgetArea, QTabWidget::South, "outputDock", tr("Output Windows"));

    m_pLayoutsManager = new LayoutsManager(this, FrameHost::instance());
    // The default layout is the fallback when the current one can't be applied.
    if (!m_pLayoutsManager->apply(QStringLiteral("_current_layout")))
        m_pLayoutsManager->apply(QStringLiteral("_default_layout"));

    const std::pair<Qt::Key, void (TavilaMainWindow::*)()> keys[] = {{Qt::Key_Up, &TavilaMainWindow::moveUp},
                                                                     {Qt::Key_Down, &TavilaMainWindow::moveDown},
                                                                     {Qt::Key_Left, &TavilaMainWindow::moveLeft},
                                                                     {Qt::Key_Right, &TavilaMainWindow::moveRight}};
    // A shortcut works only while its action belongs to a widget, so the actions, which are put in
    // no menu here, are added to the window itself.
    for (const auto& [key, slot] : keys) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(key));
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    }
}

void TavilaMainWindow::buildMenus()
{
    if (app::ActionHolder* actions = holder()) {
        giveActionsIcons(actions->actions());
        actions->populateActionList(QStringLiteral("tavilaFrameMenu"), menuBar());
    }
    const struct {
        const char* name;
        QPointer<QMenu>* menu;
        void (TavilaMainWindow::*slot)();
    } menus[] = {{"positionMarksMenu", &m_pPositionMarksMenu, &TavilaMainWindow::aboutToShowSubMenuFilePositionMarks},
                 {"windowMenu", &m_pWindowMenu, &TavilaMainWindow::aboutToShowMenuView},
                 {"showHideMenu", &m_pShowHideMenu, &TavilaMainWindow::aboutToShowSubMenuViewWindows},
                 {"layoutsMenu", &m_pLayoutsMenu, &TavilaMainWindow::aboutToShowSubMenuViewLayouts},
                 {"trackingMenu", &m_pTrackingMenu, &TavilaMainWindow::aboutToShowSubMenuTracking}};
    for (const auto& entry : menus) {
        // findChild also searches submenus. A menu that isn't found is skipped and gets no
        // handler.
        QMenu* menu = menuBar()->findChild<QMenu*>(QString::fromLatin1(entry.name));
        if (!menu)
            continue;
        *entry.menu = menu;
        connect(menu, &QMenu::aboutToShow, this, entry.slot);
    }
}

// Cuts the entries of the last opening off the end. With a list of 3 actions and 8 in the menu,
// the last 5 go; without a holder the head is 0 and the menu is emptied.
void TavilaMainWindow::trimToStaticHead(QMenu* menu, const QString& listName)
{
    app::ActionHolder* actions = holder();
    const qsizetype head = actions ? actions->actionListItemsCount(listName) : 0;
    while (menu->actions().size() > head) {
        QAction* last = menu->actions().last();
        menu->removeAction(last);
        // Entries made here belong to the menu; the list's own actions belong to the holder.
        if (last->parent() == menu)
            delete last;
    }
}

void TavilaMainWindow::aboutToShowMenuView()
{
    if (!m_pWindowMenu)
        return;
    trimToStaticHead(m_pWindowMenu, QStringLiteral("windowMenu"));
    const QList<QMdiSubWindow*> windows = workspace()->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) {
        QAction* none = m_pWindowMenu->addAction(tr("<no map view>"));
        none->setEnabled(false);
        return;
    }
    QMdiSubWindow* active = workspace()->activeSubWindow();
    for (QMdiSubWindow* window : windows) {
        QAction* entry = m_pWindowMenu->addAction(window->windowTitle());
        connect(entry, SIGNAL(triggered()), window, SLOT(setFocus()));
        if (window == active) {
            entry->setCheckable(true);
            entry->setChecked(true);
        }
    }
}

void TavilaMainWindow::aboutToShowSubMenuViewWindows()
{
    if (!m_pShowHideMenu)
        return;
    FrameHost* host = FrameHost::instance();
    TavilaSubsystems* subsystems = host ? host->subsystems() : nullptr;
    QSignalMapper* mapper =
        mapperOnFirstUse(m_pInputDialogMapper, this, subsystems, SLOT(switchInputDialogVisible(int)));
    // This menu has no static head and is rebuilt whole. actions() returns a copy, so removal
    // can't disturb the loop; toggle actions belong to their docks and toolbars and are only taken
    // out.
    for (QAction* action : m_pShowHideMenu->actions()) {
        m_pShowHideMenu->removeAction(action);
        if (action->parent() == m_pShowHideMenu.data())
            delete action;
    }
    m_pShowHideMenu->addAction(m_pInputDock->toggleViewAction());
    m_pShowHideMenu->addAction(m_pOutputDock->toggleViewAction());
    // The plug-ins' own docks and every toolbar, so that one closed with its x comes back here.
    for (QDockWidget* dock : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (dock != m_pInputDock && dock != m_pOutputDock)
            m_pShowHideMenu->addAction(dock->toggleViewAction());
    const QList<QToolBar*> toolbars = findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!toolbars.isEmpty())
        m_pShowHideMenu->addSeparator();
    for (QToolBar* toolbar : toolbars)
        m_pShowHideMenu->addAction(toolbar->toggleViewAction());
    m_pShowHideMenu->addSeparator();
    if (!subsystems)
        return;
    // The mapper gets the index in m_inputDialogs, not the place in the menu. If record 1 of 3 has
    // no widget, the entries carry 0 and 2.
    for (int i = 0; i < subsystems->m_inputDialogs.size(); ++i) {
        const InputDialogItem* record = subsystems->m_inputDialogs[i];
        if (!record->widget)
            continue;
        QAction* entry = m_pShowHideMenu->addAction(record->dialogName);
        entry->setCheckable(true);
        entry->setChecked(record->visible);
        connect(entry, SIGNAL(triggered()), mapper, SLOT(map()));
        mapper->setMapping(entry, i);
    }
}

void TavilaMainWindow::aboutToShowSubMenuFilePositionMarks()
{
    if (!m_pPositionMarksMenu)
        return;
    FrameHost* host = FrameHost::instance();
    QSignalMapper* mapper = mapperOnFirstUse(m_pPositionMarkMapper, this, host ? host->application() : nullptr,
                                             SLOT(openPositionMark(int)));
    trimToStaticHead(m_pPositionMarksMenu, QStringLiteral("positionMarksMenu"));
    const QStringList marks = host ? host->positionMarkNames() : QStringList();
    for (int i = 0; i < marks.size(); ++i) {
        QAction* entry = m_pPositionMarksMenu->addAction(marks[i]);
        connect(entry, SIGNAL(triggered()), mapper, SLOT(map()));
        mapper->setMapping(entry, i);
    }
}

void TavilaMainWindow::aboutToShowSubMenuViewLayouts()
{
    if (!m_pLayoutsMenu || !m_pLayoutsManager)
        return;
    QSignalMapper* mapper = mapperOnFirstUse(m_pLayoutMapper, this, m_pLayoutsManager, SLOT(apply(int)));
    trimToStaticHead(m_pLayoutsMenu, QStringLiteral("layoutsMenu"));
    int k = 0;
    for (const QString& id : m_pLayoutsManager->layoutIds()) {
        // The current layout is skipped without counting it: for the ids _default_layout,
        // _current_layout and night, night gets 1, not 2.
        if (id == QLatin1String("_current_layout"))
            continue;
        QAction* entry = m_pLayoutsMenu->addAction(id == QLatin1String("_default_layout") ? tr("Default layout") : id);
        connect(entry, SIGNAL(triggered()), mapper, SLOT(map()));
        mapper->setMapping(entry, k++);
    }
}

void TavilaMainWindow::aboutToShowSubMenuTracking()
{
    if (!m_pTrackingMenu)
        return;
    // The old submenu goes first; its destroyed signal clears the pointer before a new one is
    // stored.
    delete m_pVehicleActionsMenu.data();
    QMenu* pSubMenu = nullptr;
    // The receiver puts a menu into the reference, which is read straight away, so the connection
    // must be direct. This window then disposes of it: an empty one is deleted below, a filled one
    // at the next opening or in releaseFrameObjects.
    emit getVehicleActionsSubmenu(pSubMenu);
    if (!pSubMenu)
        return;
    if (pSubMenu->actions().isEmpty()) {
        delete pSubMenu;
        return;
    }
    // The submenu is replaced at each opening but the separator stays, so adding it again would
    // pile up separators.
    if (!g_trackingSeparatorAdded) {
        m_pTrackingMenu->addSeparator();
        g_trackingSeparatorAdded = true;
    }
    pSubMenu->setTitle(tr("Vehicle actions"));
    m_pTrackingMenu->addMenu(pSubMenu);
    m_pVehicleActionsMenu = pSubMenu;
    connect(pSubMenu, &QObject::destroyed, this, &TavilaMainWindow::trackingVehicleActionsDestroyed);
}

void TavilaMainWindow::trackingVehicleActionsDestroyed()
{
    m_pVehicleActionsMenu = nullptr;
}

// Without a section the message is a temporary one of the status bar, and a time of 0 or less
// keeps it until it is cleared or replaced. A named section has a permanent label, made on first
// use, and ignores the time.
void TavilaMainWindow::showStatusBarMessage(QString message, QString section, int milisecondsVisible)
{
    if (section.isEmpty()) {
        statusBar()->showMessage(message, std::max(milisecondsVisible, 0));
        return;
    }
    QLabel* label = m_statusSections.value(section);
    if (label) {
        if (message.isEmpty())
            label->hide();
        else if (label->isHidden())
            label->show();
    } else {
        label = new QLabel(statusBar());
        m_statusSections.insert(section, label);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        statusBar()->addPermanentWidget(label, 0);
        label->show();
    }
    label->setText(message);
}

void TavilaMainWindow::showStatusBarMessage(QString message, QString section)
{
    showStatusBarMessage(message, section, -1);
}

void TavilaMainWindow::showStatusBarMessage(QString message)
{
    showStatusBarMessage(message, QString(), -1);
}

// Announces a page only when the user could see it: the dock's content must be visible and
// enabled, and the dialog visible and listed in m_inputDialogs. When the last page goes, iPage is
// -1 and widget returns null.
void TavilaMainWindow::inputTabWidgetCurrentPageChanged(int iPage)
{
    QWidget* dialog = dialogOfPage(m_pInputTabs->widget(iPage));
    QWidget* shown = m_pInputDock->widget();
    if (!dialog || !shown || !shown->isVisible() || !shown->isEnabled())
        return;
    FrameHost* host = FrameHost::instance();
    TavilaSubsystems* subsystems = host ? host->subsystems() : nullptr;
    if (!subsystems || !dialog->isVisible())
        return;
    for (const InputDialogItem* record : subsystems->m_inputDialogs)
        if (record->widget == dialog) {
            emit inputDialogActivated(dialog);
            return;
        }
}

// bShow only allows showing: with pages and bShow false, the dock stays as it is, hidden or not.
// Without pages it is hidden in either case.
void TavilaMainWindow::updateInputDock(bool bShow)
{
    if (m_pInputTabs->count() > 0) {
        if (bShow)
            m_pInputDock->show();
        emit enableInputDockWidget(true);
    } else {
        m_pInputDock->hide();
        emit enableInputDockWidget(false);
    }
}

void TavilaMainWindow::updateOutputDock()
{
    if (m_pOutputTabs->count() > 0) {
        m_pOutputDock->show();
        emit enableOutputDockWidget(true);
    } else {
        m_pOutputDock->hide();
        emit enableOutputDockWidget(false);
    }
}

void TavilaMainWindow::showInputDockWidget(bool bShow)
{
    m_pInputDock->setVisible(bShow && m_pInputTabs->count() > 0);
}

// Showing an empty dock is undone and not announced; hiding is announced in either case.
void TavilaMainWindow::changeInputDockWidgetVisibility(bool bVisible)
{
    if (bVisible && m_pInputTabs->count() == 0) {
        m_pInputDock->hide();
        return;
    }
    emit inputDockWidgetVisibilityChanged(bVisible);
}

void TavilaMainWindow::showOutputDockWidget(bool bShow)
{
    m_pOutputDock->setVisible(bShow);
}

void TavilaMainWindow::changeOutputDockWidgetVisibility(bool bVisible)
{
    if (bVisible && m_pOutputTabs->count() == 0) {
        m_pOutputDock->hide();
        return;
    }
    emit outputDockWidgetVisibilityChanged(bVisible);
}

void TavilaMainWindow::showLayoutsDialog()
{
    if (m_pLayoutsManager)
        m_pLayoutsManager->showLayoutsDialog();
}

void TavilaMainWindow::printCurrentView()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer);
}

void TavilaMainWindow::printTo(QPrinter& printer)
{
    QProgressDialog progress(tr("Printing..."), tr("Abort"), 0, 2, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setValue(0);
    QApplication::processEvents();
    // Device pixels depend on the resolution, so it is set before the page rectangle is read. At
    // 150 dpi an A4 sheet is about 1240 by 1754 pixels.
    printer.setResolution(150);
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    QPixmap pixmap;
    emit cbkViewPixmap(pixmap, nullptr);
    // Abort is looked at once, after the picture is fetched; until then no painter has begun and
    // nothing is sent to the printer.
    if (!progress.wasCanceled()) {
        progress.setValue(1);
        QApplication::processEvents();
        QPainter painter(&printer);
        if (!pixmap.isNull())
            painter.drawPixmap(printTarget(page, pixmap.size()), pixmap);
        painter.end();
        progress.setValue(2);
        QApplication::processEvents();
    }
    progress.hide();
}

// Gives the largest rectangle with the picture's proportions, at the page's top left. On a page of
// 1200 by 1600, a picture of 800 by 600 gets the full width and 600 * 1200 / 800 = 900 in height;
// one of 600 by 1200 would need 2400, so it takes the full height and 600 * 1600 / 1200 = 800 in
// width. The picture must not be empty, as its sides are divisors.
QRect TavilaMainWindow::printTarget(const QRect& page, const QSize& picture)
{
    const int W = page.right() - page.left() + 1;
    const int H = page.bottom() - page.top() + 1;
    const double w = picture.width();
    const double h = picture.height();
    if (H > h * W / w)
        return QRect(page.left(), page.top(), W, static_cast<int>(h * W / w));
    return QRect(page.left(), page.top(), static_cast<int>(w * H / h), H);
}

QMenu* TavilaMainWindow::createPopupMenu()
{
    // Qt gives null when there are no docks or toolbars. The caller owns the menu, and the entries
    // made here have it as parent and go with it.
    QMenu* menu = QMainWindow::createPopupMenu();
    if (!menu)
        menu = new QMenu(this);
    auto* menuEntry = new QAction(tr("Menu"), menu);
    menuEntry->setCheckable(true);
    menuEntry->setChecked(menuBar()->isVisible());
    connect(menuEntry, &QAction::triggered, this, &TavilaMainWindow::toggleMenuVisible);
    auto* editEntry = new QAction(tr("Edit toolbars"), menu);
    connect(editEntry, &QAction::triggered, this, &TavilaMainWindow::customize);
    if (menu->actions().isEmpty()) {
        menu->addAction(menuEntry);
    } else {
        // Both insertions go before the same action, so the order is Menu, separator, then Qt's
        // entries.
        QAction* first = menu->actions().first();
        menu->insertAction(first, menuEntry);
        menu->insertSeparator(first);
    }
    menu->addSeparator();
    menu->addAction(editEntry);
    return menu;
}

void TavilaMainWindow::toggleMenuVisible()
{
    menuBar()->setVisible(!menuBar()->isVisible());
}

void TavilaMainWindow::customize()
{
    FrameHost* host = FrameHost::instance();
    if (!m_pLayoutsManager || !host || !host->application() || !host->actionHolder())
        return;
    // The layout as it stands is stored before the editor opens on the settings document; a
    // cancelled editor applies nothing.
    m_pLayoutsManager->writeCurrentLayout();
    ToolbarsEditor editor(host->application()->sfsDoc(), host->actionHolder()->actions(), this);
    if (editor.exec() == QDialog::Accepted)
        m_pLayoutsManager->apply();
}

// The arrow key actions end in these four slots; the window moves nothing itself and only passes
// them on.
void TavilaMainWindow::moveUp()
{
    emit mapUp();
}
void TavilaMainWindow::moveDown()
{
    emit mapDown();
}
void TavilaMainWindow::moveLeft()
{
    emit mapLeft();
}
void TavilaMainWindow::moveRight()
{
    emit mapRight();
}

// Called while the window lives on. The null pointer makes the layout methods return early and
// keeps the destructor from deleting the manager twice.
void TavilaMainWindow::releaseFrameObjects()
{
    delete m_pVehicleActionsMenu.data();
    delete m_pLayoutsManager;
    m_pLayoutsManager = nullptr;
}

// quit runs before the event is accepted. The close is never refused here, with or without an
// application.
void TavilaMainWindow::closeEvent(QCloseEvent* event)
{
    if (FrameHost* host = FrameHost::instance(); host && host->application())
        host->application()->quit();
    event->accept();
}

} // namespace tavila
