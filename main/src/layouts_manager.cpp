#include "main/layouts_manager.h"

#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/file_path.h"
#include "common/log_file.h"
#include "common/number.h"
#include "main/frame_host.h"
#include "main/layout_selector.h"
#include "main/screen_fit.h"
#include "main/settings_nodes.h"

#include "app/action_holder.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QSaveFile>
#include <QToolBar>

namespace tavila {

namespace {

const QString kCurrent = QStringLiteral("_current_layout");
const QString kDefault = QStringLiteral("_default_layout");
const QString kSeparator = QStringLiteral("SEPARATOR");

// A file name from the settings document is joined to the user's folder: only a plain name
// may stay there, never one that leads elsewhere.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// The flags are written "1" and "0"; the number helpers' own "yes" reads as true as well.
bool readFlag(const beacon::ROperator& op, const wchar_t* path, const wchar_t* def)
{
    const std::wstring text = op.read(path, std::wstring(def), std::nothrow);
    return text == L"1" || velm::WNumber::toBool(text);
}

} // namespace

DockLayout::DockLayout(const beacon::ROperator& element)
{
    name = readText(element, L"name");
    id = readText(element, L"id");
    if (readFlag(element, L"translate_name", L"0"))
        name = QCoreApplication::translate("QObject", name.toUtf8().constData());
    beacon::ROperator actionId;
    for (actionId.init(element, L"action_id"); actionId.isValid(); actionId.next())
        actionIds << QString::fromStdWString(actionId.read(std::nothrow));
}

void DockLayout::write(beacon::RWBOperator& element) const
{
    appendChild(element, L"id", id);
    appendChild(element, L"name", name);
    for (const QString& actionId : actionIds)
        appendChild(element, L"action_id", actionId);
}

void DockLayout::capture()
{
    if (!toolbar)
        return;
    id = toolbar->objectName();
    name = toolbar->windowTitle();
}

bool DockLayout::fillToolbar(const QHash<QString, QAction*>& actions)
{
    bool added = false;
    for (const QString& actionId : actionIds) {
        if (actionId == kSeparator) {
            toolbar->addSeparator();
        } else if (QAction* action = actions.value(actionId)) {
            toolbar->addAction(action);
            added = true;
        }
    }
    toolbar->setWindowTitle(name);
    toolbar->setObjectName(id);
    return added;
}

bool WindowLayout::read(beacon::Doc* settings, const QString& name)
{
    const std::wstring key = name.toStdWString();
    beacon::ROperator layout;
    if (!settings || !layout.init(settings, L"/APP/layout", L"id", key.c_str())) {
        m_valid = false;
        return false;
    }
    m_menuVisible = readFlag(layout, L"menu_visible", L"1");
    beacon::ROperator dock;
    for (dock.init(layout, L"dockLayout"); dock.isValid(); dock.next())
        m_dockLayouts.append(new DockLayout(dock));
    m_fileName = readText(layout, L"fileName");
    m_valid = true;
    return true;
}

bool WindowLayout::applyTo(QMainWindow* window, const QHash<QString, QAction*>& actions)
{
    if (!m_valid)
        return false;
    window->setUpdatesEnabled(false);
    window->menuBar()->setVisible(m_menuVisible);
    for (DockLayout* dock : m_dockLayouts) {
        auto* toolbar = new QToolBar(window);
        toolbar->setMovable(true);
        toolbar->setAllowedAreas(Qt::AllToolBarAreas);
        window->addToolBar(Qt::TopToolBarArea, toolbar);
        dock->toolbar = toolbar;
        if (!dock->fillToolbar(actions)) {
            delete toolbar;
            dock->toolbar = nullptr;
        }
    }
    window->setUpdatesEnabled(true);
    return true;
}

void WindowLayout::capture(QMainWindow* window)
{
    // isHidden: the menu bar of a window not shown yet is not "visible", yet it will be.
    m_menuVisible = !window->menuBar()->isHidden();
    for (DockLayout* dock : m_dockLayouts)
        dock->capture();
    m_valid = true;
}

void WindowLayout::write(beacon::Doc* settings, const QString& name) const
{
    const std::wstring key = name.toStdWString();
    // The old element goes only once the new one is complete, so a failed write loses nothing.
    beacon::RWBOperator old;
    const bool replacing = old.init(settings, L"/APP/layout", L"id", key.c_str());
    beacon::RWBOperator root(settings, nullptr);
    root.createNode(L"/APP");
    beacon::RWBOperator layout(settings, L"/APP");
    layout.createNode(L".", L"layout");
    appendChild(layout, L"id", name);
    appendChild(layout, L"fileName", m_fileName);
    appendChild(layout, L"menu_visible", m_menuVisible ? QStringLiteral("1") : QStringLiteral("0"));
    for (const DockLayout* dock : m_dockLayouts) {
        beacon::RWBOperator element(layout);
        element.createNode(L".", L"dockLayout");
        dock->write(element);
    }
    if (replacing)
        old.removeNode(L".");
}

void WindowLayout::clear()
{
    for (DockLayout* dock : m_dockLayouts) {
        delete dock->toolbar;
        delete dock;
    }
    m_dockLayouts.clear();
}

LayoutsManager::LayoutsManager(QMainWindow* mainWindow, FrameHost* host) : m_pMainWindow(mainWindow), m_pHost(host) {}

beacon::Doc* LayoutsManager::settings() const
{
    return m_pHost && m_pHost->application() ? m_pHost->application()->sfsDoc() : nullptr;
}

QStringList LayoutsManager::layoutIds() const
{
    QStringList ids;
    beacon::ROperator layout;
    if (!settings())
        return ids;
    for (layout.init(settings(), L"/APP/layout"); layout.isValid(); layout.next())
        ids << readText(layout, L"id");
    return ids;
}

QStringList LayoutsManager::userLayoutFileNames() const
{
    QStringList names;
    beacon::ROperator layout;
    if (!settings())
        return names;
    for (layout.init(settings(), L"/APP/layout"); layout.isValid(); layout.next()) {
        const QString id = readText(layout, L"id");
        if (id != kDefault && id != kCurrent)
            names << readText(layout, L"fileName");
    }
    return names;
}

void LayoutsManager::deleteLayout(const QString& name)
{
    const std::wstring key = name.toStdWString();
    beacon::RWBOperator layout;
    if (settings() && layout.init(settings(), L"/APP/layout", L"id", key.c_str()))
        layout.removeNode(L".");
}

QString LayoutsManager::getUserDataPath()
{
    if (!m_pHost)
        return QString();
    filedriver::FilePath user;
    filedriver::FileOp::userDataFiles(filedriver::FilePath(m_pHost->atlasItem(L"sfs_settings")), false, nullptr, &user);
    // The folder as the system names it: a backslash is no separator here, and would put the
    // files beside the data folder under a name that holds the whole path.
    return QString::fromStdWString(user.extractFilePath()).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

void LayoutsManager::reportFileError(const QString& fileName, const QString& error) const
{
    bss::AnApplication::messageWarning(tr("Error"), tr("Failed to open %1\n%2").arg(fileName, error), QMessageBox::Ok);
}

bool LayoutsManager::apply(QString layoutName)
{
    m_current.clear();
    if (!m_current.read(settings(), layoutName))
        return false;
    m_current.applyTo(m_pMainWindow,
                      m_pHost->actionHolder() ? m_pHost->actionHolder()->actions() : QHash<QString, QAction*>());

    bool restored = false;
    QString path;
    if (layoutName == kDefault)
        path = QString::fromStdWString(m_pHost->atlasItem(L"default_layout_dat"));
    else if (isPlainFileName(m_current.fileName()))
        path = getUserDataPath() + m_current.fileName();
    if (path.isEmpty()) {
        g_log.warning(false, L"Layout '%ls' names no usable file '%ls'.", layoutName.toStdWString().c_str(),
                      m_current.fileName().toStdWString().c_str());
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            reportFileError(m_current.fileName(), file.errorString());
        } else {
            const QByteArray bytes = file.readAll();
            const int n = bytes.isEmpty() ? -1 : static_cast<unsigned char>(bytes[0]);
            // A size byte beyond the file, or no state after the geometry: refused untouched.
            if (n >= 0 && bytes.size() > 1 + n) {
                const QByteArray geometry = bytes.mid(1, n);
                const QByteArray state = bytes.mid(1 + n);
                restored = m_pMainWindow->restoreGeometry(geometry) && m_pMainWindow->restoreState(state, 0);
                // Saved on another screen or at another scale factor, the window may be larger
                // than this screen: it is kept inside it, as when it was first shown.
                if (restored && !m_pMainWindow->isMaximized() && !m_pMainWindow->isFullScreen())
                    ScreenFit::fit(m_pMainWindow);
            }
        }
    }
    if (layoutName != kCurrent)
        m_current.setFileName(kCurrent + QStringLiteral(".dat"));
    return restored;
}

bool LayoutsManager::apply()
{
    return apply(kCurrent);
}

void LayoutsManager::apply(int iLayout)
{
    int k = 0;
    for (const QString& id : layoutIds()) {
        if (id == kCurrent)
            continue;
        if (k++ == iLayout) {
            if (m_pMainWindow->isMaximized())
                m_pMainWindow->showNormal();
            apply(id);
            return;
        }
    }
}

void LayoutsManager::writeCurrentLayout(QString layoutName)
{
    if (!settings())
        return;
    const QString old = m_current.fileName();
    if (layoutName != kCurrent) {
        const QStringList used = userLayoutFileNames();
        int n = 1;
        while (used.contains(QStringLiteral("_user_layout%1.dat").arg(n)))
            ++n;
        m_current.setFileName(QStringLiteral("_user_layout%1.dat").arg(n));
    } else if (!isPlainFileName(m_current.fileName())) {
        // A name that would lead out of the user's folder, or none at all: the layout in use
        // gets its own file.
        m_current.setFileName(kCurrent + QStringLiteral(".dat"));
    }
    m_current.capture(m_pMainWindow);
    try {
        m_current.write(settings(), layoutName);
    } catch (velm::exception& ex) {
        // A slot: nothing may cross the signal delivery. The file is not written either.
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        m_current.setFileName(old);
        return;
    }

    const QByteArray geometry = m_pMainWindow->saveGeometry();
    if (geometry.size() > 255) {
        // The size byte could not say how long it is; a file read back would be garbage.
        g_log.error(false, L"Window geometry of %d bytes does not fit a layout file.",
                    static_cast<int>(geometry.size()));
        return;
    }
    QSaveFile file(getUserDataPath() + m_current.fileName());
    if (!file.open(QIODevice::WriteOnly)) {
        reportFileError(m_current.fileName(), file.errorString());
        return;
    }
    file.putChar(static_cast<char>(geometry.size() & 0xff));
    file.write(geometry);
    file.write(m_pMainWindow->saveState(0));
    if (!file.commit()) {
        reportFileError(m_current.fileName(), file.errorString());
        return;
    }
    // After saving a named layout, the layout in use keeps writing to its own file.
    if (layoutName != kCurrent)
        m_current.setFileName(old);
}

void LayoutsManager::writeCurrentLayout()
{
    writeCurrentLayout(kCurrent);
}

void LayoutsManager::showLayoutsDialog()
{
    LayoutSelector dialog(this, m_pMainWindow);
    dialog.exec();
}

} // namespace tavila
