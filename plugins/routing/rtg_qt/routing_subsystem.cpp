/*
 * Runs the routing subsystem's life from start to end: it makes the closed roads profile and the
 * input dialog, reloads their data when the atlas or the settings change, draws the closed roads,
 * and takes everything down again. Widgets handed out to the application may be deleted by others,
 * so widgetClosed() resets the pointer that belonged to each. A running route request splits the
 * end in two: free() removes what it can, and finishFree() deletes the dialog and the closed roads
 * profile later. Changes of closed roads do not draw at once but start a zero timer that ends in
 * drawClosedRoads().
 */
#include "rtg_qt/routing_subsystem.h"

#include "rtg_qt/routes_summary_dlg.h"
#include "rtg_qt/routing_dlg.h"
#include "rtg_qt/routing_subsystem_internal.h"
#include "rtg_qt/settings_dlg.h"
#include "rtg_qt/rtg_qt_types.h"

#include "rtg/profile_rtg_closed_edges.h"
#include "rtg/profile_rtg_point.h"

#include "atlas/atlas_composer.h"
#include "beacon/r_operator.h"
#include "bss/a_map.h"
#include "bss/an_application.h"
#include "common/filedriver/file_op.h"
#include "kanagom/highlights_profile.h"
#include "kanagom/tube.h"
#include "profiles/profile_templates.h"

#include "common/exception.h"

#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QTimer>

#include <memory>
#include <utility>

namespace rtg_qt {

using internal::BlockBracket;

namespace {

using PointsProfile = UfoProfile<profileRtgPoint, RoutingSubsystem>;

} // namespace

RoutingSubsystem::RoutingSubsystem(bss::AnApplication& application, const AtlasComposer& atlas)
    : bss::ASubsystem(application), rtg::RtgCore(*application.tube(), atlas)
{
    registerRoutingSignalTypes();
    // The closed roads' drawing follows their objects, whoever changes them.
    connect(this, &RoutingSubsystem::userObjectChanged, this, [this](const string& profileName, uint, bool, bool) {
        // This signal names the profile, the one below carries a pointer to it; a change may be
        // announced either way.
        if (profileName == "routing_closed_edges")
            scheduleClosedRoadsDrawing();
    });
    connect(this, &RoutingSubsystem::userObjectsChanged, this, [this](UserEntityCoreProfile* profile) {
        // The null test matters before init(): a null profile would equal the closed roads
        // pointer, which is still null then, and start a drawing for nothing.
        if (profile && profile == static_cast<UserEntityCoreProfile*>(m_pRtgClosedEdgesProfile))
            scheduleClosedRoadsDrawing();
    });
}

RoutingSubsystem::~RoutingSubsystem()
{
    // The tabs and dialogs hold the core; they go before it.
    m_routeTabs.clear();
}

void RoutingSubsystem::dependencies(QStringList& first, QStringList&)
{
    first << QStringLiteral("MPVSYS") << QStringLiteral("TOSSYS");
}

void RoutingSubsystem::warn(const QString& text) const
{
    bss::AnApplication::messageWarning(tr("Routing"), text, QMessageBox::Ok);
}

// Lifecycle

void RoutingSubsystem::init()
{
    // Without a map the highlights are null, and drawClosedRoads() then draws nothing.
    HighlightsProfile* highlights = map() ? map()->highlightsProfile() : nullptr;
    setHighlightsProfile(highlights);
    m_pRtgClosedEdgesProfile = new ClosedEdgesProfile(this, app().tube(), highlights, true);
    m_pRtgClosedEdgesProfile->setUserName(tr("Closed roads").toStdWString());
    m_pRtgClosedEdgesProfile->init(app().atlasComposer(), routingEngine());
    bss::ASubsystem::init();

    m_pRtgInputDlg = new RoutingDlg(*this, nullptr);
    // The dialog has no parent here and is handed out below. Whoever deletes it, the pointer is
    // reset, so a null test is enough before each use.
    connect(m_pRtgInputDlg, &QObject::destroyed, this, &RoutingSubsystem::widgetClosed);
    m_pRtgInputDlg->initialize();
    emit newInputDialog(objectName(), tr("Routing"), QStringLiteral("RTGDLG"), m_pRtgInputDlg);
    emit isRTGInputDlg(true);
}

profileRtgPoint* RoutingSubsystem::createRoutingPointsProfile()
{
    auto* profile = new PointsProfile(this, &tube(), highlightsProfile(), true);
    profile->setUserName(tr("Routing points").toStdWString());
    return profile;
}

// Reading and writing share this folder, so what free() saves is found again by the next load as
// long as the atlas item stays the same.
std::wstring RoutingSubsystem::closedEdgesFolder() const
{
    const AtlasComposer* atlas = app().atlasComposer();
    return filedriver::FileOp::userDataPath(
        filedriver::FilePath(atlas ? atlas->item(L"dbsearch_user") : std::wstring()), true);
}

void RoutingSubsystem::xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool)
{
    BlockBracket block(*this, &RoutingSubsystem::setBlockState);
    rtg::RtgCore::xmlDocumentsChanged(acmChanged, sfsChanged, sfsDoc());
    if (acmChanged) {
        const std::wstring folder = closedEdgesFolder();
        // Nothing has been loaded before the first call, so there is nothing to save or clear yet.
        if (m_bDocumentsLoaded) {
            if (m_pRtgClosedEdgesProfile)
                m_pRtgClosedEdgesProfile->save(folder);
            // Without this the points of the atlas before would stay beside those loaded below.
            if (routingPointsProfile())
                routingPointsProfile()->deleteAllUserObjects();
            if (m_pRtgClosedEdgesProfile)
                m_pRtgClosedEdgesProfile->deleteAllUserObjects();
        }
        const std::wstring item = app().atlasComposer() ? app().atlasComposer()->item(L"routing_points") : std::wstring();
        // An atlas without this item loads no points; after a change of atlas the list is then
        // empty.
        if (!item.empty() && routingPointsProfile()) {
            filedriver::FilePath user;
            filedriver::FileOp::userDataFiles(filedriver::FilePath(item), false, nullptr, &user);
            routingPointsProfile()->loadXML(user);
        }
        // The signal comes back to the handler connected in the constructor, which schedules the
        // drawing of the loaded roads.
        if (m_pRtgClosedEdgesProfile && m_pRtgClosedEdgesProfile->load(folder))
            emit userObjectsChanged(m_pRtgClosedEdgesProfile);
        m_bDocumentsLoaded = true;
    }
    if (sfsChanged) {
        if (m_pRtgInputDlg)
            m_pRtgInputDlg->loadVehicleProfiles();
        loadSettings();
    }
}

// Without a settings document or its RTG branch all values stay as they are, which at the start
// means the zeros of the header. A single missing value gets the default named in its read.
void RoutingSubsystem::loadSettings()
{
    if (!sfsDoc())
        return;
    const beacon::ROperator settings(sfsDoc(), nullptr);
    if (!settings.pathExist(L"/RTG"))
        return;
    const beacon::ROperator rtg(sfsDoc(), L"/RTG");
    // At least 1, for the loop below: a stored -1 would keep it running on an empty map, since 0 >
    // -1, and it would dereference the map's end.
    m_maxResultTabs = std::max(1, rtg.read(L"maxresulttabs", 3, std::nothrow));
    m_consumptionUrban = rtg.read(L"consumption_urban", 12.5, std::nothrow);
    m_consumptionExtraUrban = rtg.read(L"consumption_extraurban", 8.1, std::nothrow);
    m_fuelCost = rtg.read(L"fuelcost", 0.0, std::nothrow);
    // A lowered limit takes effect at once. With five tabs and a limit of 3, the two with the
    // lowest keys go.
    while (static_cast<int>(m_routeTabs.size()) > m_maxResultTabs) {
        QWidget* oldest = m_routeTabs.begin()->second;
        // The entry leaves the map before the widget is deleted, so widgetClosed() can find no
        // entry that points to a deleted tab.
        m_routeTabs.erase(m_routeTabs.begin());
        delete oldest;
    }
}

void RoutingSubsystem::getSettingsWidgets()
{
    auto* page = new SettingsDlg(this);
    // Each call makes a new page and remembers the newest. When an older page goes later, it no
    // longer equals this pointer, and widgetClosed() leaves the new one alone.
    m_pSettingsDlg = page;
    connect(page, &QObject::destroyed, this, &RoutingSubsystem::widgetClosed);
    emit addSettingsWidget(tr("Routing"), QPixmap(QStringLiteral(":/pics/rtgSettings.png")), page);
}

// Called from the destructor of QObject, when the widget part is already gone: the pointer may be
// compared, but not cast or used to call anything.
void RoutingSubsystem::widgetClosed(QObject* pWidget)
{
    if (pWidget == m_pRtgInputDlg) {
        m_pRtgInputDlg = nullptr;
        emit isRTGInputDlg(false);
        return;
    }
    if (pWidget == m_pRoutesSummaryDlg) {
        m_pRoutesSummaryDlg = nullptr;
        return;
    }
    if (pWidget == m_pSettingsDlg) {
        m_pSettingsDlg = nullptr;
        return;
    }
    for (auto it = m_routeTabs.begin(); it != m_routeTabs.end(); ++it)
        if (it->second == pWidget) {
            // Erasing ends the validity of the iterator, so the loop must not go on; hence the
            // return below.
            m_routeTabs.erase(it);
            // The summary goes with the last tab. deleteLater() leaves that to the event loop, so
            // the pointer is still set when this returns.
            if (m_routeTabs.empty() && m_pRoutesSummaryDlg)
                m_pRoutesSummaryDlg->deleteLater();
            return;
        }
}

void RoutingSubsystem::free()
{
    // The map can close under a running route request, whose nested event loops let that happen:
    // the request is cancelled, and what it still stands on (the input dialog that asked for it,
    // the closed roads the engine searches with) goes once it has returned.
    if (m_requestRunning) {
        m_freePending = true;
        if (m_pProgressDlg)
            m_pProgressDlg->cancel();
    }
    // Saved here even when a request runs, because finishFree() only deletes.
    if (m_pRtgClosedEdgesProfile && app().shouldSaveUserData())
        m_pRtgClosedEdgesProfile->save(closedEdgesFolder());
    eraseClosedRoadsDrawing();
    // The tabs go now, while the map their highlights are on still exists; the request guards
    // the tab it is filling.
    while (!m_routeTabs.empty()) {
        // The first entry is fetched anew on every turn, so no iterator has to survive the
        // deletion of a tab.
        QWidget* tab = m_routeTabs.begin()->second;
        m_routeTabs.erase(m_routeTabs.begin());
        delete tab;
    }
    delete m_pRoutesSummaryDlg;
    // The map goes with its highlights; nothing the request still does may reach them.
    if (m_freePending)
        setHighlightsProfile(nullptr);
    if (!m_freePending) {
        // The dialog's destroyed signal resets its pointer through widgetClosed(). The closed
        // roads profile has no such connection and is set to null by hand, which also stops a
        // drawing that the timer still owes.
        delete m_pRtgInputDlg;
        delete m_pRtgClosedEdgesProfile;
        m_pRtgClosedEdgesProfile = nullptr;
    }
    bss::ASubsystem::free();
}

void RoutingSubsystem::finishFree()
{
    m_freePending = false;
    // The input dialog's own call is still below us.
    if (m_pRtgInputDlg)
        m_pRtgInputDlg->deleteLater();
    delete m_pRtgClosedEdgesProfile;
    m_pRtgClosedEdgesProfile = nullptr;
    // destroyWhenIdle() was called during the request. Calls of this object are still on the
    // stack, so it may only go from the event loop.
    if (m_deletePending)
        deleteLater();
}

// When no request runs, the object is gone on return, and the caller must not touch it again.
void RoutingSubsystem::destroyWhenIdle()
{
    if (m_requestRunning)
        m_deletePending = true;
    else
        delete this;
}

// The flag joins changes: fifty roads closed in one loop, with no events processed between, start
// one timer and give one drawing.
void RoutingSubsystem::scheduleClosedRoadsDrawing()
{
    if (m_closedRoadsDrawingDue)
        return;
    m_closedRoadsDrawingDue = true;
    QTimer::singleShot(0, this, &RoutingSubsystem::drawClosedRoads);
}

void RoutingSubsystem::eraseClosedRoadsDrawing()
{
    if (m_closedRoadsHighlightId == 0)
        return;
    // Set to 0 before the erase, so that a failure or a second call does not try the same id
    // again. Failures stay in here, and free() can go on with the rest.
    const unsigned id = std::exchange(m_closedRoadsHighlightId, 0);
    try {
        UserEntityCoreProfile::erase(&tube(), id);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

void RoutingSubsystem::drawClosedRoads()
{
    // Lowered first, so a change that arrives during the drawing schedules another one.
    m_closedRoadsDrawingDue = false;
    // The old drawing goes before the tests below, so reopening the last closed road leaves none
    // on the map.
    eraseClosedRoadsDrawing();
    HighlightsProfile* highlights = highlightsProfile();
    if (!m_pRtgClosedEdgesProfile || !highlights)
        return;
    try {
        const std::vector<RtgIds> edges = m_pRtgClosedEdgesProfile->closedEdges();
        if (edges.empty())
            return;
        // The scheme "closedRoads" of the settings gives the colour; the map stays where it is. The
        // colour shows as it is over the route that runs there.
        const unsigned id = highlights->highlightStart(L"Routing", tr("Closed roads").toStdWString(), L"closedRoads",
                                                       false, false, false, false, {}, {});
        if (id == 0)
            return;
        // Kept before the highlight is filled: if a later step throws, the next erase still
        // removes the half-made one.
        m_closedRoadsHighlightId = id;
        highlights->highlightOpaque(id);
        highlights->highlight(L"", edges, id);
        highlights->highlightEnd(id);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

void RoutingSubsystem::activateRtgInputDlg()
{
    emit activateInputDialog(objectName(), QStringLiteral("RTGDLG"));
}

filedriver::FilePath RoutingSubsystem::vehiclesProfilesFilePath() const
{
    const AtlasComposer* atlas = app().atlasComposer();
    filedriver::FilePath user;
    filedriver::FileOp::userDataFiles(filedriver::FilePath(atlas ? atlas->item(L"truck_restrictions") : std::wstring()),
                                      false, nullptr, &user);
    return user;
}

namespace internal {

void execActionListMenu(bss::AnApplication& application, const QString& list, QWidget* viewport, const QPoint& at)
{
    try {
        // The menu can live on the stack because exec() returns only once it has closed.
        // Exceptions end here, as Qt does not support them passing through its event handling.
        QMenu menu;
        application.populateActionList(list, &menu);
        menu.exec(viewport->mapToGlobal(at));
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

void activateActionListDefault(bss::AnApplication& application, const QString& list)
{
    try {
        application.activateDefaultAction(list);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

} // namespace internal

} // namespace rtg_qt
