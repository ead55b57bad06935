#pragma once

// The one top-level window of the program: map windows in the central workspace, the menu bar
// from named action lists, the input dock (left) and output dock (bottom) whose tabs carry the
// subsystems' dialogs, the toolbars of the window layout in use, and the status bar with its
// named permanent sections. The circuit document wires its signals and slots by their texts.

#include <QDockWidget>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QSignalMapper>
#include <QTabWidget>

class QLabel;
class QMdiArea;
class QPrinter;

namespace tavila {

class LayoutsManager;

// The tab widget of a dock; a class of its own so that styles and circuits can tell it apart.
class IODialogTabWidget : public QTabWidget {
    Q_OBJECT

public:
    using QTabWidget::QTabWidget;
};

class TavilaMainWindow : public QMainWindow {
    Q_OBJECT

public:
    TavilaMainWindow();
    ~TavilaMainWindow() override;

    // Menus, docks, the layouts manager and the arrow keys; once, before the window is shown.
    void setupFrame();
    // After every change of the dock tabs.
    void updateInputDock(bool bShow);
    void updateOutputDock();
    // At shutdown, after the circuits are gone: the vehicle actions submenu and the layouts.
    void releaseFrameObjects();

    QMdiArea* workspace() const;
    QDockWidget* inputDock() const { return m_pInputDock; }
    QDockWidget* outputDock() const { return m_pOutputDock; }
    IODialogTabWidget* inputTabWidget() const { return m_pInputTabs; }
    IODialogTabWidget* outputTabWidget() const { return m_pOutputTabs; }
    LayoutsManager* layoutsManager() const { return m_pLayoutsManager; }
    QLabel* statusSection(const QString& section) const { return m_statusSections.value(section); }

    // Draws the current map view on the printer, one page; printCurrentView asks for the
    // printer first.
    void printTo(QPrinter& printer);
    // Where a view picture of that size goes on the page: the full width, or the full height
    // when the picture is taller in proportion, from the page's top-left corner.
    static QRect printTarget(const QRect& page, const QSize& picture);

signals:
    void getVehicleActionsSubmenu(QMenu*& pSubMenu);
    void inputDialogActivated(const QWidget*);
    void inputDockWidgetVisibilityChanged(bool);
    void enableInputDockWidget(bool);
    void outputDockWidgetVisibilityChanged(bool);
    void enableOutputDockWidget(bool);
    void cbkViewPixmap(QPixmap& pixmap, const QSize* pSize);
    void mapUp();
    void mapDown();
    void mapLeft();
    void mapRight();

protected slots:
    void aboutToShowMenuView();
    void aboutToShowSubMenuViewWindows();
    void aboutToShowSubMenuFilePositionMarks();
    void aboutToShowSubMenuViewLayouts();
    void aboutToShowSubMenuTracking();
    void trackingVehicleActionsDestroyed();

public slots:
    void showStatusBarMessage(QString message, QString section, int milisecondsVisible);
    void showStatusBarMessage(QString message, QString section);
    void showStatusBarMessage(QString message);

protected slots:
    void inputTabWidgetCurrentPageChanged(int iPage);

public slots:
    void showInputDockWidget(bool bShow);
    void changeInputDockWidgetVisibility(bool bVisible);
    void showOutputDockWidget(bool bShow);
    void changeOutputDockWidgetVisibility(bool bVisible);
    void showLayoutsDialog();
    void printCurrentView();

protected slots:
    QMenu* createPopupMenu() override;
    void toggleMenuVisible();

public slots:
    virtual void customize();
    void moveUp();
    void moveDown();
    void moveLeft();
    void moveRight();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    static void trimToStaticHead(QMenu* menu, const QString& listName);

    QPointer<QMenu> m_pPositionMarksMenu;
    QPointer<QMenu> m_pWindowMenu;
    QPointer<QMenu> m_pShowHideMenu;
    QPointer<QMenu> m_pLayoutsMenu;
    QPointer<QMenu> m_pTrackingMenu;
    QPointer<QMenu> m_pVehicleActionsMenu;
    QPointer<QSignalMapper> m_pInputDialogMapper;
    QPointer<QSignalMapper> m_pLayoutMapper;
    QPointer<QSignalMapper> m_pPositionMarkMapper;
    QMap<QString, QLabel*> m_statusSections;
    QPointer<QDockWidget> m_pInputDock;
    QPointer<QDockWidget> m_pOutputDock;
    LayoutsManager* m_pLayoutsManager = nullptr;

    // Kept for the window's life, also while a maximized dialog fills the input dock.
    IODialogTabWidget* m_pInputTabs = nullptr;
    IODialogTabWidget* m_pOutputTabs = nullptr;
};

} // namespace tavila
