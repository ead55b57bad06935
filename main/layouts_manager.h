#pragma once

// Window layouts: which toolbars exist with which actions, whether the menu bar is shown, and
// where Qt put the window, its toolbars and docks. A layout's description is a "layout" element
// under "/APP" of the settings document:
//   <layout><id/><fileName/><menu_visible/>
//     <dockLayout><id/><name/>[translate_name]<action_id/>...</dockLayout>...</layout>
// and its geometry and state a binary file in the user's data folder: one byte n, n bytes of
// QWidget::saveGeometry, then QMainWindow::saveState(0) to the end.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class QAction;
class QMainWindow;
class QToolBar;

namespace beacon {
class Doc;
class ROperator;
class RWBOperator;
} // namespace beacon

namespace tavila {

class FrameHost;

// One toolbar of a layout.
class DockLayout {
public:
    // From a cursor standing on a "dockLayout" element.
    explicit DockLayout(const beacon::ROperator& element);

    void write(beacon::RWBOperator& element) const;
    void capture();
    // Puts the actions on the toolbar; true when at least one action (not a separator) went on.
    bool fillToolbar(const QHash<QString, QAction*>& actions);

    QString id;
    QString name;
    QToolBar* toolbar = nullptr;
    QStringList actionIds;
};

class WindowLayout {
public:
    WindowLayout() = default;
    ~WindowLayout() { clear(); }
    WindowLayout(const WindowLayout&) = delete;
    WindowLayout& operator=(const WindowLayout&) = delete;

    bool read(beacon::Doc* settings, const QString& name);
    void write(beacon::Doc* settings, const QString& name) const;
    void capture(QMainWindow* window);
    bool applyTo(QMainWindow* window, const QHash<QString, QAction*>& actions);
    // Deletes the toolbars and the dock layouts.
    void clear();

    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }
    bool isValid() const { return m_valid; }
    bool menuVisible() const { return m_menuVisible; }
    const QVector<DockLayout*>& dockLayouts() const { return m_dockLayouts; }

private:
    bool m_valid = false;
    bool m_menuVisible = true;
    QString m_fileName;
    QVector<DockLayout*> m_dockLayouts;
};

class LayoutsManager : public QObject {
    Q_OBJECT

public:
    LayoutsManager(QMainWindow* mainWindow, FrameHost* host);
    ~LayoutsManager() override = default;

    QStringList layoutIds() const;
    QStringList userLayoutFileNames() const;
    void deleteLayout(const QString& name);
    const WindowLayout& currentLayout() const { return m_current; }

public slots:
    bool apply(QString layoutName);
    bool apply();
    void apply(int iLayout);
    void writeCurrentLayout(QString layoutName);
    void writeCurrentLayout();
    QString getUserDataPath();
    void showLayoutsDialog();

private:
    beacon::Doc* settings() const;
    void reportFileError(const QString& fileName, const QString& error) const;

    QMainWindow* m_pMainWindow;
    FrameHost* m_pHost;
    WindowLayout m_current;
};

} // namespace tavila
