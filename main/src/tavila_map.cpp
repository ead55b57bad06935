/*
 * Carries a map from loading to closing: it reads the map document, builds the circuits, restores
 * the saved views and later stores and dismantles all of this. Views are driven by the signals
 * createView, activateView and adaptView, while cbkViewParam and cbkViewPixmap bring their answers
 * back through pointers and references. activeMapWidget settles which view is meant, a subwindow's
 * or the full-screen one. The order matters in close, where the state is saved while the views,
 * the map document and the circuits still exist. The flag m_undoBlocked is shared by the undo
 * methods, so that stepping through old positions records no new ones.
 */
#include "main/tavila_map.h"

#include "atlas/atlas_composer.h"
#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "bss/circuit.h"
#include "bss/profile_highlights_ufo.h"
#include "bss/user_objects_actions.h"
#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"
#include "common/profiler.h"
#include "kanagom/tube.h"
#include "main/digger_binding.h"
#include "main/frame_host.h"
#include "main/layouts_manager.h"
#include "main/program_report.h"
#include "main/prompts.h"
#include "main/goto_icon_profile.h"
#include "main/tavila_goto_dlg.h"
#include "main/tavila_main_window.h"
#include "main/tavila_pushpins.h"
#include "main/tavila_subsystems.h"
#include "profiles/profile_templates.h"
#include "profiles/user_entity_core_profile.h"

#include <QApplication>
#include <QClipboard>
#include <QImageWriter>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

using filedriver::FileOp;
using filedriver::FilePath;

namespace tavila {

namespace {

// Stands for a value not given: adaptView gets it for a zoom or rotation the caller does not
// specify, and view parameters start with it before a view is asked.
constexpr int kNone = INT_MAX;

// The result is stored as the first number of a saved view entry and compared with 1 and 2 when
// windows are restored, so changing the numbers would misread existing settings.
int windowState(const QMdiSubWindow* window)
{
    if (window->isMaximized())
        return 1;
    if (window->isMinimized())
        return 2;
    return 0;
}

// The nine integers of one entry of the views list; empty unless there are exactly nine.
QList<int> viewEntry(const QString& text)
{
    // Empty parts are kept on purpose: in "0,10,,640" the third part fails toInt and rejects the
    // whole entry, instead of shifting the later numbers one place.
    const QStringList parts = text.split(QLatin1Char(','));
    QList<int> numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok)
            return {};
        numbers << value;
    }
    return numbers.size() == 9 ? numbers : QList<int>();
}

// The file-type filter of the picture formats that can be written, each named once.
QString imageFilter()
{
    QStringList entries;
    bool jpeg = false;
    for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
        const QString name = QString::fromLatin1(format);
        const auto starts = [&](const char* prefix) { return name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive); };
        if (starts("bmp")) {
            entries << TavilaMap::tr("Windows bitmap") + QStringLiteral(" (*.bmp)");
        } else if (starts("jpg") || starts("jpeg")) {
            // Qt can report both "jpg" and "jpeg"; the first one met adds the entry and sets the
            // flag, so the second adds nothing.
            if (!jpeg)
                entries << TavilaMap::tr("JPEG picture") + QStringLiteral(" (*.jpeg)");
            jpeg = true;
        } else if (starts("png")) {
            entries << TavilaMap::tr("PNG picture") + QStringLiteral(" (*.png)");
        } else if (starts("ppm")) {
            entries << TavilaMap::tr("Portable Pixmap") + QStringLiteral(" (*.ppm)");
        } else if (starts("xbm")) {
            entries << TavilaMap::tr("X11 Bitmap") + QStringLiteral(" (*.xbm)");
        } else if (starts("xpm")) {
            entries << TavilaMap::tr("X11 Pixmap") + QStringLiteral(" (*.xpm)");
        } else {
            // The format name serves as both label and extension: "webp" yields "webp (*.webp)"
            // after the translated prefix.
            entries << TavilaMap::tr("Picture format: ") + QStringLiteral(" %1 (*.%2)").arg(name, name);
        }
    }
    // Qt's file dialogs expect two semicolons between filters.
    return entries.join(QLatin1String(";;"));
}

} // namespace

// The order counts: open creates the circuits from first to last and close deletes them from last
// to first. The names are also the keys under which the circuits are kept in wires().
const char* const TavilaMap::kCircuits[6] = {"OPENMAP-CIR",   "MPVSYS-CIR",   "MPVAUX-CIR",
                                             "EXTENDMAP-CIR", "DATABASE-CIR", "ROUTING-CIR"};

// Creates only the helpers that need no map document; the document, the circuits and the goto
// icons follow in open.
TavilaMap::TavilaMap(TavilaMainWindow* mainWindow, FrameHost& host)
    : bss::AMap(*host.application()), m_pMainWindow(mainWindow), m_host(host)
{
    m_pPushpins = std::make_unique<TavilaPushpins>(this);
    m_pDigger = std::make_unique<DiggerBinding>(this, m_app.sfsDoc(), m_app.atlasComposer());
}

// A map deleted without closing still frees its document.
TavilaMap::~TavilaMap()
{
    // The helpers were given this map, so they go while its document still exists. After close the
    // document pointer is null and the delete does nothing.
    m_pDigger.reset();
    m_pGotoIcons.reset();
    m_pPushpins.reset();
    delete m_pMapDoc;
    m_pMapDoc = nullptr;
}

// Null without a main window, which callers have to allow for.
QMdiArea* TavilaMap::workspace() const
{
    return m_pMainWindow ? m_pMainWindow->workspace() : nullptr;
}

QMdiSubWindow* TavilaMap::currentWindow() const
{
    QMdiArea* area = workspace();
    return area ? area->currentSubWindow() : nullptr;
}

// Loads the document first, then builds the circuits, the subsystems and the views on top of it.
// The wait cursor set here is restored near the end, so an added early return would have to
// restore it too.
void TavilaMap::open(const QString& mapPath, beacon::Doc* circuitDoc, bool restoring)
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_app.showStatusBarMessage(tr("loading the map, please wait..."), QString(), -1);
    runReported([&] {
        const FilePath given(mapPath.toStdWString());
        // Fills in both paths from the one given: the map as delivered and the user's own copy of
        // it.
        FileOp::userDataFiles(given, false, &m_systemMapPath, &m_userMapPath);
        // An atlas may ship its map document under the item's own name, without a default copy.
        if (!FileOp::isAccessAllowed(m_systemMapPath, false))
            m_systemMapPath = given;
        m_pMapDoc = beacon::Doc::createDoc(beacon::XmlDocument);
        // The delivered map is read when defaults are asked for or the user's copy cannot be
        // accessed. m_userMapPath stays set either way, so saveState can still write a user's copy
        // afterwards.
        const bool system = m_host.startWithDefaults() || !FileOp::isAccessAllowed(m_userMapPath, false);
        m_pMapDoc->init((system ? m_systemMapPath : m_userMapPath).c_str(), false);
        initializeEffectors();
        // Subsystems draw highlights as they take the map (the closed roads of the last run): their
        // colours must be known by then.
        readHighlightSchemes();

        for (const char* name : kCircuits) {
            g_profiler.profilerStart();
            const QString id = QString::fromLatin1(name);
            // The circuit is held by a plain pointer in wires(); close takes it out by the same id
            // and deletes it.
            auto* circuit = new app::Circuit(m_app, circuitDoc, id, m_host.actionHolder(), QString());
            m_app.wires().insert(id, circuit);
            if (id == QLatin1String("OPENMAP-CIR")) {
                circuit->connectExternalObject(QStringLiteral("TAVILAMAP"), this);
                circuit->connectExternalObject(QStringLiteral("TAVILAHIGHLIGHTS"),
                                               dynamic_cast<bss::ProfileHighlightsUFO*>(highlightsProfile()));
            } else if (id == QLatin1String("EXTENDMAP-CIR")) {
                circuit->connectExternalObject(QStringLiteral("TAVILAUNDO"), &m_undo);
                circuit->connectExternalObject(QStringLiteral("PUSHPINS"), m_pPushpins.get());
            }
            g_profiler.logStep((id + QStringLiteral(" WIRES INITIALIZATION AND CONNECTED OBJECTS CONSTRUCTION"))
                                   .toUtf8()
                                   .constData());
        }
        // Subsystems come before restoreState, which activates their input and output dialogs.
        m_host.initSubsystems(-1);
        restoreState(restoring);
        // While this flag is set viewTouched ignores view changes. Clearing it after restoreState
        // means that recording is on once the saved views are in place.
        m_undoBlocked = false;
    });
    // Built after the circuits and released in close before they are deleted; gotoCoordinates
    // tests the pointer, as it is null outside that span.
    m_pGotoIcons = std::make_unique<UfoProfile<GotoIconProfile, TavilaMap>>(this, m_app.tube(), highlightsProfile());
    m_pGotoIcons->setUserName(tr("Goto Icons").toStdWString());
    m_app.showStatusBarMessage(QString(), QString(), -1);
    QCoreApplication::processEvents();
    emit setBlockState(32);
    emit setBlockState(64);
    QApplication::restoreOverrideCursor();
    emit enableDigger(m_pDigger->isAvailable());
}

// Saving comes first because saveState reads the open windows, the active dialog and the map
// document, all of which must still be there.
void TavilaMap::close()
{
    emit setBlockState(65);
    emit aboutToClose();
    saveState();
    m_pGotoIcons.reset();
    m_pDigger->saveTasks();
    // The scheduler holds the import tasks by reference: they must be gone from it before the
    // wires to it and the tasks themselves go.
    emit unschedule(L"__digger__");
    delete m_pMapDoc;
    m_pMapDoc = nullptr;
    // Announced after the pointer is cleared, so that a receiver asking for the map document in
    // response finds null and not a freed object.
    m_host.spreadXMLDocumentsChanges(false, false, true);
    // Runs backwards through the creation order, so that a circuit goes before those created ahead
    // of it.
    for (auto it = std::rbegin(kCircuits); it != std::rend(kCircuits); ++it) {
        const QString id = QString::fromLatin1(*it);
        delete m_app.wires().take(id);
    }
}

void TavilaMap::readHighlightSchemes()
{
    HighlightsProfile* highlights = highlightsProfile();
    if (!highlights || !m_app.sfsDoc())
        return;
    // The schemes lie below the settings' root element, as every settings reader takes "/UFO";
    // a file with a declaration has that declaration as its top node.
    const beacon::XPathNode top = m_app.sfsDoc()->implementation();
    std::wstring path = L"/UFO/selection_set";
    // With a declaration on top and a root element named "settings", the path becomes
    // "/settings/UFO/selection_set". Without a declaration, or without a name to read, it stays
    // "/UFO/selection_set".
    if (top.isDeclaration())
        if (const wchar_t* root = top.getChildNode(0).name())
            path = L"/" + std::wstring(root) + path;
    highlights->readHighlightSchemes(top, path.c_str());
}

// A change of the settings document reloads the highlight colours and the import schedule, both of
// which are read from it. The first flag passes the ids of the opened sheets to the highlights.
void TavilaMap::xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool)
{
    HighlightsProfile* highlights = highlightsProfile();
    if (sfsChanged)
        readHighlightSchemes();
    if (sfsChanged)
        runReported([&] { m_pDigger->reschedule(); });
    if (acmChanged) {
        std::set<unsigned> open;
        for (const unsigned short id : m_app.openedSheetsIds())
            open.insert(id);
        highlights->updateSheetsStatesChanged(open);
    }
}

// State

void TavilaMap::restoreState(bool restoring)
{
    runReported([&] {
        // The subsystems may be absent, so both dialog steps test for them, while the views and
        // pushpins are restored regardless.
        const beacon::ROperator app(m_app.sfsDoc(), L"/APP");
        if (m_host.subsystems())
            m_host.subsystems()->activateFirstOutputDialog();
        QString active = QString::fromStdWString(app.read(L"activeinputdialog", std::nothrow));
        if (!active.isEmpty() && m_host.subsystems()) {
            // Undoes the form written by saveState: "[Routes,Start]" gives subsystem "Routes" and
            // dialog "Start". Without a comma, left(-1) returns the whole text as the subsystem,
            // and the dialog stays empty.
            active.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
            const qsizetype comma = active.indexOf(QLatin1Char(','));
            m_host.subsystems()->activateInputDialog(active.left(comma).simplified(),
                                                     comma < 0 ? QString() : active.mid(comma + 1).simplified(), false);
        }
        if (restoring)
            restoreViews();
        // Reached with no windows when nothing was to be restored, the saved list was empty or
        // none of its entries was usable.
        if (workspace() && workspace()->subWindowList().isEmpty()) {
            // The map's only window fills the workspace and shows what the map holds, not the
            // place where a view starts.
            emit createView();
            if (QMdiSubWindow* window = currentWindow())
                window->showMaximized();
            const TmRect<int> area = openedArea();
            g_log.dump(L"a new map window over the opened area %d,%d - %d,%d", area.x0, area.y0, area.x1, area.y1);
            // With no extent in either direction there is nothing to fit, and the new view stays
            // where createView put it.
            if (area.x0 < area.x1 && area.y0 < area.y1)
                emit adaptView(Rect32bit(area));
        }
        m_pPushpins->loadPushpins();
    });
}

void TavilaMap::saveState()
{
    // Everything here reads live objects, so it has to run before close starts deleting them.
    runReported([&] {
        m_pPushpins->savePushpins();
        saveViews();
        if (LayoutsManager* layouts = m_pMainWindow ? m_pMainWindow->layoutsManager() : nullptr)
            layouts->writeCurrentLayout(QStringLiteral("_current_layout"));
        QString subsystem;
        QString dialog;
        if (m_host.subsystems())
            m_host.subsystems()->getActiveInputDialog(subsystem, dialog);
        // Both parts are needed to find the dialog again; if either is missing an empty text is
        // stored, and restoreState then activates no input dialog.
        const QString active = subsystem.isEmpty() || dialog.isEmpty()
                                   ? QString()
                                   : QStringLiteral("[%1,%2]").arg(subsystem, dialog);
        beacon::RWBOperator root(m_app.sfsDoc(), nullptr);
        root.write(L"/APP/activeinputdialog", active.toStdWString());

        const beacon::ROperator app(m_app.sfsDoc(), L"/APP");
        // The user's map is written only if its path is known, a document is loaded, no exception
        // was recorded in this run and the setting is non-zero; an absent setting counts as 0. A
        // map left half changed by an error therefore does not replace the last good copy.
        if (!m_userMapPath.empty() && m_pMapDoc && !velm::g_exceptionHandler.wasException() &&
            app.read(L"savemaponexit", 0, std::nothrow) != 0) {
            m_pMapDoc->save(m_userMapPath.c_str());
            // The DTD is copied from the delivered map's folder to the user's. A delivered folder
            // without one is accepted, but a copy that fails raises an exception.
            const FilePath dtd = m_systemMapPath.extractFilePath() + L"map.dtd";
            if (FileOp::isAccessAllowed(dtd, false) &&
                !FileOp::fileCopy(m_userMapPath.extractFilePath() + L"map.dtd", dtd, false))
                VELM_THROW(velm::exception("can't copy file '%ls'", dtd.c_str()));
        }
    });
}

void TavilaMap::saveViews()
{
    runReported([&] {
        QStringList entries;
        if (QMdiArea* area = workspace()) {
            // Creation order lets restoreViews create the windows in the same sequence.
            for (QMdiSubWindow* window : area->subWindowList(QMdiArea::CreationOrder)) {
                const int state = windowState(window);
                const QRect frame = window->geometry();
                // cbkViewParam names no window, so the view to be asked has to be made the active
                // one first.
                emit activateView(window->widget());
                Point32bit centre(kNone, kNone);
                int zoom = kNone;
                int rotation = kNone;
                emit cbkViewParam(&centre, &zoom, &rotation);
                // The fields are state, frame x, y, width, height, centre y, centre x, zoom and
                // rotation. In "0,10,20,640,480,500,300,8,0" the centre is x 300, y 500;
                // restoreViews relies on this order.
                entries << QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9")
                               .arg(state)
                               .arg(frame.x())
                               .arg(frame.y())
                               .arg(frame.width())
                               .arg(frame.height())
                               .arg(centre.y)
                               .arg(centre.x)
                               .arg(zoom)
                               .arg(rotation);
            }
        }
        beacon::RWBOperator root(m_app.sfsDoc(), nullptr);
        // Written even with no window open, so that an emptied workspace does not bring back the
        // views of an earlier run.
        root.write(L"/APP/openedviewslist", entries.join(QLatin1Char(';')).toStdWString());
    });
}

void TavilaMap::restoreViews()
{
    const beacon::ROperator app(m_app.sfsDoc(), L"/APP");
    const QString text = QString::fromStdWString(app.read(L"openedviewslist", std::nothrow));
    for (const QString& entryText : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QList<int> entry = viewEntry(entryText);
        if (entry.isEmpty()) {
            g_log.warning(false, L"a map view entry '%ls' is not nine numbers: skipped",
                          entryText.toStdWString().c_str());
            continue;
        }
        emit createView();
        // The window just created is expected to be the current one; without any, the entry is
        // passed over.
        QMdiSubWindow* window = currentWindow();
        if (!window)
            continue;
        // A maximized or minimized window takes its size from its state, so the saved frame
        // applies to state 0 alone.
        if (entry[0] == 1)
            window->showMaximized();
        else if (entry[0] == 2)
            window->showMinimized();
        else
            window->setGeometry(entry[1], entry[2], entry[3], entry[4]);
        // Lets the pending show and resize events run before the view is positioned, so that it is
        // adapted at its new size.
        QCoreApplication::processEvents();
        emit activateView(window->widget());
        // The centre is stored y first but Point32bit takes x first, hence index 6 before 5.
        emit adaptView(Point32bit(entry[6], entry[5]), entry[7], entry[8]);
    }
}

// Views

bool TavilaMap::viewParameters(int parameters[4])
{
    // Without a view the array is left untouched and the caller gets false. Otherwise it holds
    // centre y, centre x, zoom and rotation, the order in which position marks are stored.
    if (!activeMapWidget())
        return false;
    Point32bit centre(kNone, kNone);
    int zoom = kNone;
    int rotation = kNone;
    emit cbkViewParam(&centre, &zoom, &rotation);
    parameters[0] = centre.y;
    parameters[1] = centre.x;
    parameters[2] = zoom;
    parameters[3] = rotation;
    return true;
}

QWidget* TavilaMap::activeMapWidget() const
{
    // In full screen the map widget has been taken out of its subwindow, so the workspace could
    // not find it.
    if (m_pFullScreenWindow)
        return m_pFullScreenWindow;
    QMdiSubWindow* window = currentWindow();
    return window ? window->widget() : nullptr;
}

void TavilaMap::cbkGetMapViewParent(QMdiArea*& area)
{
    area = workspace();
}

void TavilaMap::cbkGetActiveWidget(QWidget*& pWidget)
{
    pWidget = activeMapWidget();
}

// Sends the block states 33 and 65 before creating the view, then 64 and 32 after it, in reverse
// order.
void TavilaMap::newMapWidget()
{
    emit setBlockState(33);
    emit setBlockState(65);
    emit createView();
    emit setBlockState(64);
    emit setBlockState(32);
}

void TavilaMap::windowActivated(QMdiSubWindow* pWindow)
{
    // Qt reports a null window when the workspace has no active window left.
    if (!pWindow)
        return;
    emit activateView(nullptr);
    m_undo.emitUndoBufferState(activeMapWidget());
}

void TavilaMap::maximizeMapWindow()
{
    if (workspace() && workspace()->subWindowList().isEmpty())
        newMapWidget();
    if (QMdiSubWindow* window = currentWindow())
        window->showMaximized();
}

// Requests under another name are ignored; this one gives a new centre and no zoom or rotation.
void TavilaMap::centralizeMapView(QString name, Point32bit position)
{
    if (name == QLatin1String("centralizeView"))
        emit adaptView(position, kNone, kNone);
}

// The pixmap stays null if no view fills it in. The user is then told under the caller's caption,
// so copy and saveImage just stop on false.
bool TavilaMap::viewPixmap(QPixmap& pixmap, const QString& caption)
{
    emit cbkViewPixmap(pixmap, nullptr);
    if (!pixmap.isNull())
        return true;
    bss::AnApplication::messageInformation(caption, tr("There is no map view."), QMessageBox::Ok);
    return false;
}

void TavilaMap::copy()
{
    QPixmap pixmap;
    if (viewPixmap(pixmap, tr("Cannot copy")))
        QApplication::clipboard()->setPixmap(pixmap);
}

void TavilaMap::saveImage()
{
    runReported([&] {
        QPixmap pixmap;
        if (!viewPixmap(pixmap, tr("Write image")))
            return;
        const QString file = prompts().saveFileName(m_pMainWindow, tr("Save map as..."), QString(), imageFilter());
        // An empty name means the dialog was cancelled, which is no failure. With no format given
        // Qt goes by the file's extension; 95 is the quality on its scale of 0 to 100.
        if (!file.isEmpty() && !pixmap.save(file, nullptr, 95))
            bss::AnApplication::messageInformation(tr("Write image"), tr("Failed to save captured image."),
                                                   QMessageBox::Ok);
    });
}

// Entering moves the map widget out of its subwindow into a window of its own, and leaving puts it
// back. A request that cannot be met, or is already met, returns before toggleMenuFullScreen is
// sent.
void TavilaMap::toggleFullScreen(bool bFullScreen)
{
    QMdiArea* area = workspace();
    if (bFullScreen) {
        QMdiSubWindow* frame = currentWindow();
        if (m_pFullScreenWindow || !frame || !frame->widget() || !area)
            return;
        // Position, size and state are noted before the frame is emptied and hidden, because
        // leaving full screen rebuilds the window from them.
        m_savedPosition = frame->pos();
        m_savedSize = frame->size();
        m_savedWindowState = windowState(frame);
        QWidget* window = frame->widget();
        // The subwindow has to release the widget first; otherwise it would still treat it as its
        // content.
        frame->setWidget(nullptr);
        window->setParent(nullptr);
        frame->hide();
        m_pFullScreenFrame = frame;
        m_pFullScreenWindow = window;
        window->showFullScreen();
        window->setFocus();
        m_pMainWindow->hide();
    } else {
        if (!m_pFullScreenWindow)
            return;
        m_pMainWindow->show();
        m_pMainWindow->setFocus();
        QWidget* window = m_pFullScreenWindow;
        window->showNormal();
        // If the old frame no longer exists, the widget gets a new one, so the view itself
        // survives.
        QMdiSubWindow* frame = m_pFullScreenFrame;
        if (!frame)
            frame = area->addSubWindow(window);
        else
            frame->setWidget(window);
        window->show();
        if (m_savedWindowState == 1) {
            frame->showMaximized();
        } else if (m_savedWindowState == 2) {
            frame->showMinimized();
        } else {
            frame->move(m_savedPosition);
            frame->resize(m_savedSize);
            frame->showNormal();
        }
        area->setActiveSubWindow(frame);
        // Cleared after the activation, so that activeMapWidget keeps returning the map widget to
        // a handler that setActiveSubWindow sets off.
        m_pFullScreenWindow = nullptr;
        m_pFullScreenFrame = nullptr;
    }
    emit toggleMenuFullScreen(bFullScreen);
}

// Undo of map positions

void TavilaMap::viewTouched(const int* params)
{
    QWidget* window = activeMapWidget();
    // Nothing is recorded during undo or redo, without a map widget, or when the bit worth 2 is
    // set in the first number: 2, 3 and 6 are skipped, 1 and 4 are not.
    if (m_undoBlocked || (params[0] & 2) != 0 || !window)
        return;
    // The second and first coordinates change places here: params[2] leads, then params[1].
    const MapPosition position{params[2], params[1], params[3], params[4]};
    m_undo.addUndoPosition(window, &position);
}

void TavilaMap::undoMapPosition()
{
    if (QWidget* window = activeMapWidget()) {
        // Applying an old position moves the view, which may come back through viewTouched.
        // Unblocked, that move would be added to the buffer as a new step.
        m_undoBlocked = true;
        m_undo.undoMapPosition(window);
        m_undoBlocked = false;
    }
}

void TavilaMap::redoMapPosition()
{
    if (QWidget* window = activeMapWidget()) {
        m_undoBlocked = true;
        m_undo.redoMapPosition(window);
        m_undoBlocked = false;
    }
}

// User objects picked on the map

bool TavilaMap::firstUserObject(const std::vector<MpvIdsEx>& entities, kanagom::usrObject& found) const
{
    // The first match in the given order wins. The category is tested before the lookup, so other
    // map entities cost no search, and found is meaningful only when the result is true.
    for (const MpvIdsEx& entity : entities) {
        if (UserEntityCoreProfile::isCategoryUser(entity.m_category) &&
            UserEntityCoreProfile::findUserObject(m_app.tube(), entity.m_category, entity.m_entity, found))
            return true;
    }
    return false;
}

// Removal takes two steps: this asks for a selection, and mouseSelection erases the object when
// the answer carries the same target name.
void TavilaMap::removeSelectedUserObjectTarget()
{
    emit getMouseSelection(QStringLiteral("TAVILAMAP"));
    m_removalPending = true;
}

void TavilaMap::mouseSelection(QString target, vector<MpvIdsEx> entities)
{
    // Selections meant for another target leave a pending removal waiting.
    if (target != QLatin1String("TAVILAMAP") || !m_removalPending)
        return;
    runReported([&] {
        kanagom::usrObject object;
        if (firstUserObject(entities, object))
            UserEntityCoreProfile::erase(m_app.tube(), user_entity::read(&object, "_id", 0u));
    });
    // Cleared even when no user object was hit, so one request covers one selection and a later
    // click cannot erase anything by itself.
    m_removalPending = false;
}

void TavilaMap::appendUserObjectsMenu(QMenu& menu, vector<MpvIdsEx> entities)
{
    runReported([&] {
        // Only the first user object found gets its actions into the menu; without one the menu is
        // left as it came.
        kanagom::usrObject object;
        if (firstUserObject(entities, object) && m_app.userObjectsActions())
            m_app.userObjectsActions()->populateActionList(QString(), &menu,
                                                           {user_entity::read(&object, "_id", 0u)});
    });
}

} // namespace tavila

namespace tavila {

// Going to coordinates

TmRect<int> TavilaMap::openedArea() const
{
    TmRect<int> area;
    const AtlasComposer* atlas = m_app.atlasComposer();
    if (!atlas)
        return area;
    for (const AtlasComposer::Sheet& sheet : atlas->mapSheets(AtlasComposer::SheetOpen)) {
        const TmRect<int>& b = sheet.boundary;
        // Sheets without data or with reversed corners would distort the result. A boundary with
        // equal corners still counts.
        if (sheet.dataPath.empty() || b.x0 > b.x1 || b.y0 > b.y1)
            continue;
        // Grows the area to enclose the sheet: 0,0 - 10,10 joined with 5,-5 - 20,8 gives 0,-5 -
        // 20,10.
        area = TmRect<int>(std::min(area.x0, b.x0), std::min(area.y0, b.y0), std::max(area.x1, b.x1),
                           std::max(area.y1, b.y1));
    }
    return area;
}

void TavilaMap::gotoCoordinates()
{
    // Without a map window there is no centre to start from; the view would refuse to answer.
    Point32bit centre(kNone, kNone);
    if (activeMapWidget()) {
        try {
            emit cbkViewParam(&centre, nullptr, nullptr);
        } catch (std::exception&) {
            // A view that fails part way may have written one coordinate, so both are reset before
            // the dialog gets them.
            centre = Point32bit(kNone, kNone);
        }
    }
    TavilaGotoDlg dialog(m_pMainWindow, m_app.sfsDoc(), &centre);
    dialog.setMapArea(openedArea());
    if (prompts().dialog(dialog) != QDialog::Accepted)
        return;
    const Point32bit point = dialog.point();
    runReported([&] {
        // The icon's picture is the program's own, beside its other pictures in the atlas folder.
        const AtlasComposer* atlas = m_app.atlasComposer();
        // The icons exist between open and close only, and the picture's folder comes from the
        // atlas; lacking either, the view still moves below.
        if (m_pGotoIcons && atlas) {
            // One mark at a time: the place gone to last.
            m_pGotoIcons->deleteAllUserObjects();
            const std::wstring picture =
                FilePath(atlas->item(L"images")).completeDirectoryName() + L"orbisk/goto.png";
            // Attributes are listed as name, type and value, with y before x for the position; the
            // typed null pointer closes the list.
            const kanagom::usrObject icon(m_pGotoIcons.get(), "name", kanagom::atWstring,
                                          dialog.coordinateText().c_str(), "position", kanagom::atCoord, point.y,
                                          point.x, "icon_file_path", kanagom::atFilePath, picture.c_str(),
                                          static_cast<const char*>(nullptr));
        }
    });
    emit adaptView(point, kNone, kNone);
}

} // namespace tavila
