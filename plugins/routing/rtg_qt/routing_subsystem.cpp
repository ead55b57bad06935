#include "rtg_qt/routing_subsystem.h"

#include "rtg_qt/route_itinerary_dlg.h"
#include "rtg_qt/routes_summary_dlg.h"
#include "rtg_qt/routing_dlg.h"
#include "rtg_qt/settings_dlg.h"
#include "rtg_qt/rtg_qt_types.h"

#include "rtg/profile_rtg_closed_edges.h"
#include "rtg/profile_rtg_point.h"
#include "rtg/route.h"

#include "atlas/atlas_composer.h"
#include "beacon/r_operator.h"
#include "bss/a_map.h"
#include "bss/an_application.h"
#include "bss/user_objects_actions.h"
#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/geometry/vector_c.h"
#include "common/log_file.h"
#include "common/unit_convertor.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "profiles/profile_templates.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QTimer>

#include <cmath>
#include <memory>

using kanagom::usrObject;
using kanagom::usrObjectLoose;
using user_entity::read;

namespace rtg_qt {

namespace {

using PointsProfile = UfoProfile<profileRtgPoint, RoutingSubsystem>;

const std::wstring kCurrentSet = L" ";
const std::wstring kGpsDepartureSet = L"_temp_gps_departure";

// The slot texts that the allow-list keys name.
const QString kSetDepartureMPV = QStringLiteral("setDepartureMPV(const QString&, const Point32bit&)");
const QString kSetWaypointMPV = QStringLiteral("setWaypointMPV(const QString&, const Point32bit&)");
const QString kSetDestinationMPV = QStringLiteral("setDestinationMPV(const QString&, const Point32bit&)");
const QString kSetHomePointMPV = QStringLiteral("setHomePointMPV(const QString&, const Point32bit&)");
const QString kSetDepartureDBS =
    QStringLiteral("setDepartureDBS(const QString&, const QStringList&, const vector<unsigned int>&)");
const QString kSetWaypointDBS =
    QStringLiteral("setWaypointDBS(const QString&, const QStringList&, const vector<unsigned int>&)");
const QString kSetDestinationDBS =
    QStringLiteral("setDestinationDBS(const QString&, const QStringList&, const vector<unsigned int>&)");
const QString kSetHomePointDBS =
    QStringLiteral("setHomePointDBS(const QString&, const QStringList&, const vector<unsigned int>&)");
const QString kCloseEdgeDBS =
    QStringLiteral("closeEdgeDBS(const QString&, const QStringList&, const vector<unsigned int>&)");

// The database record of object j: three values per object, a remainder ignored.
DbsIds dbsIdsOf(const vector<uint>& data, std::size_t j)
{
    return DbsIds(static_cast<std::uint16_t>(data[3 * j + 2] & 0xFFFF), static_cast<std::uint16_t>(data[3 * j] & 0xFFFF),
                  data[3 * j + 1]);
}

// Releases the map views on every way out of a batch.
class BlockBracket {
public:
    explicit BlockBracket(RoutingSubsystem& subsystem, void (RoutingSubsystem::*signal)(BlockState))
        : m_subsystem(subsystem), m_signal(signal)
    {
        emit(m_subsystem.*m_signal)(33);
    }
    ~BlockBracket() { emit(m_subsystem.*m_signal)(32); }
    BlockBracket(const BlockBracket&) = delete;
    BlockBracket& operator=(const BlockBracket&) = delete;

private:
    RoutingSubsystem& m_subsystem;
    void (RoutingSubsystem::*m_signal)(BlockState);
};

} // namespace

RoutingSubsystem::RoutingSubsystem(bss::AnApplication& application, const AtlasComposer& atlas)
    : bss::ASubsystem(application), rtg::RtgCore(*application.tube(), atlas)
{
    registerRoutingSignalTypes();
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
    HighlightsProfile* highlights = map() ? map()->highlightsProfile() : nullptr;
    setHighlightsProfile(highlights);
    m_pRtgClosedEdgesProfile = new ClosedEdgesProfile(this, app().tube(), highlights, true);
    m_pRtgClosedEdgesProfile->setUserName(tr("Closed roads").toStdWString());
    m_pRtgClosedEdgesProfile->init(app().atlasComposer(), routingEngine());
    bss::ASubsystem::init();

    m_pRtgInputDlg = new RoutingDlg(*this, nullptr);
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
        if (m_bDocumentsLoaded) {
            if (m_pRtgClosedEdgesProfile)
                m_pRtgClosedEdgesProfile->save(folder);
            if (routingPointsProfile())
                routingPointsProfile()->deleteAllUserObjects();
            if (m_pRtgClosedEdgesProfile)
                m_pRtgClosedEdgesProfile->deleteAllUserObjects();
        }
        const std::wstring item = app().atlasComposer() ? app().atlasComposer()->item(L"routing_points") : std::wstring();
        if (!item.empty() && routingPointsProfile()) {
            filedriver::FilePath user;
            filedriver::FileOp::userDataFiles(filedriver::FilePath(item), false, nullptr, &user);
            routingPointsProfile()->loadXML(user);
        }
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

void RoutingSubsystem::loadSettings()
{
    if (!sfsDoc())
        return;
    const beacon::ROperator settings(sfsDoc(), nullptr);
    if (!settings.pathExist(L"/RTG"))
        return;
    const beacon::ROperator rtg(sfsDoc(), L"/RTG");
    m_maxResultTabs = std::max(1, rtg.read(L"maxresulttabs", 3, std::nothrow));
    m_consumptionUrban = rtg.read(L"consumption_urban", 12.5, std::nothrow);
    m_consumptionExtraUrban = rtg.read(L"consumption_extraurban", 8.1, std::nothrow);
    m_fuelCost = rtg.read(L"fuelcost", 0.0, std::nothrow);
    while (static_cast<int>(m_routeTabs.size()) > m_maxResultTabs) {
        QWidget* oldest = m_routeTabs.begin()->second;
        m_routeTabs.erase(m_routeTabs.begin());
        delete oldest;
    }
}

void RoutingSubsystem::getSettingsWidgets()
{
    auto* page = new SettingsDlg(this);
    m_pSettingsDlg = page;
    connect(page, &QObject::destroyed, this, &RoutingSubsystem::widgetClosed);
    emit addSettingsWidget(tr("Routing"), QPixmap(QStringLiteral(":/pics/rtgSettings.png")), page);
}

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
            m_routeTabs.erase(it);
            if (m_routeTabs.empty() && m_pRoutesSummaryDlg)
                m_pRoutesSummaryDlg->deleteLater();
            return;
        }
}

void RoutingSubsystem::free()
{
    if (m_pRtgClosedEdgesProfile && app().shouldSaveUserData())
        m_pRtgClosedEdgesProfile->save(closedEdgesFolder());
    delete m_pRtgInputDlg;
    while (!m_routeTabs.empty()) {
        QWidget* tab = m_routeTabs.begin()->second;
        m_routeTabs.erase(m_routeTabs.begin());
        delete tab;
    }
    delete m_pRoutesSummaryDlg;
    delete m_pRtgClosedEdgesProfile;
    m_pRtgClosedEdgesProfile = nullptr;
    bss::ASubsystem::free();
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

// Routing points from the map

bool RoutingSubsystem::setRtgPointMPV(const char* type, int y, int x, const std::wstring& name,
                                      const std::wstring& description, const std::wstring& setName, bool activate,
                                      bool ask)
{
    BlockBracket block(*this, &RoutingSubsystem::setBlockState);
    profileRtgPoint* points = routingPointsProfile();
    if (!points) {
        const velm::exception error("Invalid routing points profile");
        VELM_REPORT_CAUGHT("velm::exception& ex", error);
        return false;
    }
    const TmPoint<int> where(x, y);
    const MpvDistance nearest = points->findNearestEdge(where, profileRtgPoint::m_maxNearestEdgeDistance);
    if (nearest.m_ids.m_sheet == 65535) {
        warn(tr("Failed to add the routing point. There is no road near the specified position"));
        return false;
    }
    if (ask && !userRtgPointAck(RtgIds(nearest.m_ids.m_sheet, nearest.m_ids.m_plot, nearest.m_ids.m_entity), true,
                                nullptr))
        return false;
    usrObjectLoose values;
    values.attr("type") = kanagom::attribute(type, points->allowedTypeValues());
    values.attr("name") = name;
    values.attr("description") = description;
    values.attr("unsnapped_coordinate") = where;
    values.attr("rtg_points_set_name") = setName;
    const usrObject made(values, points);
    if (std::string(type) == "departure" && m_pRtgInputDlg)
        emit setUseGPSPositionAsRouteDeparture(false);
    if (activate)
        activateRtgInputDlg();
    routingPointChanged(type);
    return true;
}

void RoutingSubsystem::setDepartureMPV(const QString& wireName, const Point32bit& position)
{
    if (isNameAllowed(wireName, kSetDepartureMPV))
        setRtgPointMPV("departure", position.y, position.x, L"", L"", kCurrentSet, true, true);
}

void RoutingSubsystem::setWaypointMPV(const QString& wireName, const Point32bit& position)
{
    if (isNameAllowed(wireName, kSetWaypointMPV))
        setRtgPointMPV("waypoint", position.y, position.x, L"", L"", kCurrentSet, true, true);
}

void RoutingSubsystem::setHomePointMPV(const QString& wireName, const Point32bit& position)
{
    if (isNameAllowed(wireName, kSetHomePointMPV))
        setRtgPointMPV("home", position.y, position.x, L"", L"", kCurrentSet, true, true);
}

void RoutingSubsystem::setDestinationMPV(const QString& wireName, const Point32bit& position)
{
    setDestinationMPV(wireName, position, false);
}

void RoutingSubsystem::setDestinationMPV(const QString& wireName, const Point32bit& position, bool bSkipComputeRoute)
{
    if (!isNameAllowed(wireName, kSetDestinationMPV))
        return;
    setRtgPointMPV("destination", position.y, position.x, L"", L"", kCurrentSet, true, true);
    computeRouteAfterDestination(wireName, bSkipComputeRoute, true);
}

void RoutingSubsystem::computeRouteAfterDestination(const QString& wireName, bool bSkipComputeRoute, bool mapPosition)
{
    const bool asks = mapPosition ? wireName == QLatin1String("computeRouteToPCD") ||
                                        wireName == QLatin1String("computeRouteToMPV")
                                  : wireName == QLatin1String("computeRouteToDBS");
    if (bSkipComputeRoute || !asks || !m_pRtgInputDlg)
        return;
    // A request asked for while another runs is refused without a word: the running one answers.
    if (m_requestRunning) {
        g_log.warning(false, L"Routing: a route request arrived while another runs; it is refused");
        return;
    }
    // The request has told the user why it made no route (or the user cancelled it): a second
    // box would only repeat it.
    m_pRtgInputDlg->findRoute();
}

// Routing points from database objects

void RoutingSubsystem::setRtgPointDBS(const char* type, const vector<uint>& data, const QStringList& names,
                                      const std::wstring& setName, bool activate)
{
    BlockBracket block(*this, &RoutingSubsystem::setBlockState);
    profileRtgPoint* points = routingPointsProfile();
    if (!points) {
        const velm::exception error("Invalid routing points profile");
        VELM_REPORT_CAUGHT("velm::exception& ex", error);
        return;
    }
    bool asking = true;
    unsigned misses = 0;
    const std::size_t count = data.size() / 3;
    for (std::size_t j = 0; j < count; ++j) {
        const DbsIds record = dbsIdsOf(data, j);
        const MpvDistance nearest = points->findNearestEdge(record, profileRtgPoint::m_maxNearestEdgeDistance);
        if (nearest.m_ids.m_sheet == 65535) {
            ++misses;
            continue;
        }
        bool restricted = false;
        const bool accepted = userRtgPointAck(RtgIds(nearest.m_ids.m_sheet, nearest.m_ids.m_plot, nearest.m_ids.m_entity),
                                              asking, &restricted);
        if (restricted)
            asking = false;
        if (!accepted)
            continue;
        usrObjectLoose values;
        values.attr("type") = kanagom::attribute(type, points->allowedTypeValues());
        values.attr("name") = j < static_cast<std::size_t>(names.size()) ? names[static_cast<int>(j)].toStdWString()
                                                                          : std::wstring();
        values.attr("description") = std::wstring();
        values.attr("source_dbs_data") = record;
        values.attr("conversion") = std::string("dbs2mpv");
        values.attr("rtg_points_set_name") = setName;
        const usrObject made(values, points);
        if (std::string(type) == "departure" && m_pRtgInputDlg)
            emit setUseGPSPositionAsRouteDeparture(false);
        if (std::string(type) != "waypoint")
            break;
    }
    if (misses > 0)
        warn(tr("Failed to add the routing point. There is no road near the specified position"));
    if (activate)
        activateRtgInputDlg();
    routingPointChanged(type);
}

void RoutingSubsystem::setDepartureDBS(const QString& wireName, const QStringList& names, const vector<uint>& data)
{
    if (isNameAllowed(wireName, kSetDepartureDBS))
        setRtgPointDBS("departure", data, names, kCurrentSet, true);
}

void RoutingSubsystem::setWaypointDBS(const QString& wireName, const QStringList& names, const vector<uint>& data)
{
    if (isNameAllowed(wireName, kSetWaypointDBS))
        setRtgPointDBS("waypoint", data, names, kCurrentSet, true);
}

void RoutingSubsystem::setHomePointDBS(const QString& wireName, const QStringList& names, const vector<uint>& data)
{
    if (isNameAllowed(wireName, kSetHomePointDBS))
        setRtgPointDBS("home", data, names, kCurrentSet, true);
}

void RoutingSubsystem::setDestinationDBS(const QString& wireName, const QStringList& names, const vector<uint>& data)
{
    setDestinationDBS(wireName, names, data, false);
}

void RoutingSubsystem::setDestinationDBS(const QString& wireName, const QStringList& names, const vector<uint>& data,
                                         bool bSkipComputeRoute)
{
    if (!isNameAllowed(wireName, kSetDestinationDBS))
        return;
    setRtgPointDBS("destination", data, names, kCurrentSet, true);
    computeRouteAfterDestination(wireName, bSkipComputeRoute, false);
}

bool RoutingSubsystem::userRtgPointAck(const RtgIds& edge, bool ask, bool* restricted)
{
    routing::ARouting* engine = routingEngine();
    const bool isRestricted =
        engine && engine->edgeFlags(RtgIdsEx(edge.m_sheet, edge.m_plot, edge.m_entity, false)).restricted();
    if (restricted)
        *restricted = isRestricted;
    if (!isRestricted)
        return true;
    if (!ask)
        return false;
    return bss::AnApplication::messageQuestion(tr("Routing"),
                                               tr("Do you really want to set the routing point in restricted area?!"),
                                               QMessageBox::Yes, QMessageBox::No) != QMessageBox::No;
}

// User objects as routing points

void RoutingSubsystem::copyOneUserObject(const usrObject& object, const char* type)
{
    const std::wstring name = read(&object, "name", std::wstring());
    const std::wstring description = read(&object, "description", std::wstring());
    TmPoint<int> point;
    const kanagom::attribute* longitude = object.attpc("longitude");
    const kanagom::attribute* latitude = object.attpc("latitude");
    const kanagom::attribute* position = object.attpc("position");
    const kanagom::attribute* coordinates = object.attpc("coordinates");
    if (longitude && latitude && !longitude->isNull() && !latitude->isNull()) {
        point = TmPoint<int>(read(&object, "longitude", 0), read(&object, "latitude", 0));
    } else if (position && !position->isNull()) {
        point = read(&object, "position", TmPoint<int>());
    } else if (coordinates && !coordinates->isNull() && !coordinates->coordArray().empty()) {
        const std::vector<TmPoint<int>>& line = coordinates->coordArray();
        point = geometry::VectorC(line.data(), static_cast<unsigned>(line.size())).centerOfMass();
    } else {
        return;
    }
    setRtgPointMPV(type, point.y, point.x, name, description, kCurrentSet, false, true);
}

void RoutingSubsystem::copyUserObjectAsRtgPoint(const char* type)
{
    BlockBracket block(*this, &RoutingSubsystem::setBlockState);
    if (bss::UserObjectsActions* actions = app().userObjectsActions()) {
        const std::vector<usrObject> selected = actions->selectedUserObjects();
        for (const usrObject& object : selected)
            copyOneUserObject(object, type);
    }
    activateRtgInputDlg();
}

void RoutingSubsystem::copyUserObjectAsRtgDeparture()
{
    copyUserObjectAsRtgPoint("departure");
}

void RoutingSubsystem::copyUserObjectAsRtgWaypoint()
{
    copyUserObjectAsRtgPoint("waypoint");
}

void RoutingSubsystem::copyUserObjectAsRtgDestination()
{
    copyUserObjectAsRtgPoint("destination");
}

void RoutingSubsystem::copyUserObjectAsRtgHomePoint()
{
    copyUserObjectAsRtgPoint("home");
}

void RoutingSubsystem::copySingleUserObjectAsRtgPoint(const char* rtgPointType, uint id)
{
    BlockBracket block(*this, &RoutingSubsystem::setBlockState);
    usrObjectLoose filter;
    filter.attr("_id") = static_cast<unsigned>(id);
    const std::vector<usrObject> found = tube().fetch(filter);
    if (found.size() != 1 || !rtgPointType)
        return;
    copyOneUserObject(found.front(), rtgPointType);
    activateRtgInputDlg();
}

void RoutingSubsystem::getUserObjectsCopyMenus()
{
    try {
        bss::UserObjectsActions* actions = app().userObjectsActions();
        if (!actions || !routingPointsProfile())
            return;
        const std::vector<usrObject> selected = actions->selectedUserObjects();
        if (selected.empty() || read(&selected.front(), "_profile", std::string()) == routingPointsProfile()->name())
            return;
        auto* menu = new QMenu();
        app().populateActionList(QStringLiteral("RTGCTXCOPY"), menu);
        const bool single = selected.size() == 1;
        emit setCopyUserObjectAsRtgDepartureEnabled(single);
        emit setCopyUserObjectAsRtgDestinationEnabled(single);
        emit setCopyUserObjectAsRtgHomePointEnabled(single);
        emit newUserObjectsCopyMenu(tr("Routing point"), menu);
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

void RoutingSubsystem::homePointExists(bool& bExists)
{
    usrObject home;
    bExists = routingPointsProfile() && routingPointsProfile()->getHomePoint(home, true);
}

void RoutingSubsystem::destinationPointExists(bool& bExists)
{
    bExists = routingPointsProfile() && routingPointsProfile()->getRtgPointsCount(kCurrentSet, true, "destination") > 0;
}

// Closed roads

void RoutingSubsystem::mpvRselection(const vector<MpvIdsEx>& entities)
{
    for (const MpvIdsEx& entity : entities)
        if (entity.m_category == 1) {
            m_closeEdgeIds = entity;
            emit closeForRoutingEnabledMPV(true);
            return;
        }
    emit closeForRoutingEnabledMPV(false);
}

void RoutingSubsystem::closeEdgeMPV()
{
    if (!m_pRtgClosedEdgesProfile)
        return;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QString name, type, description;
    int mapType = 0, mapObject = 0;
    emit translateMpv(m_closeEdgeIds, name, type, description, mapType, mapObject);
    m_pRtgClosedEdgesProfile->addClosedEdges(m_closeEdgeIds, name.toStdWString(),
                                             (type + QLatin1Char(',') + description).toStdWString(), "Closed roads",
                                             tr("Closed roads").toStdWString().c_str());
    QApplication::restoreOverrideCursor();
}

void RoutingSubsystem::closeEdgeDBS(const QString& wireName, const QStringList& names, const vector<uint>& data)
{
    if (!isNameAllowed(wireName, kCloseEdgeDBS) || !m_pRtgClosedEdgesProfile)
        return;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const std::wstring caption = tr("Closed roads").toStdWString();
    for (std::size_t j = 0; j < data.size() / 3; ++j)
        m_pRtgClosedEdgesProfile->addClosedEdges(
            dbsIdsOf(data, j),
            j < static_cast<std::size_t>(names.size()) ? names[static_cast<int>(j)].toStdWString() : std::wstring(),
            std::wstring(), "Closed roads", caption.c_str());
    QApplication::restoreOverrideCursor();
}

// The route request

unsigned RoutingSubsystem::findRoute(const routing::VehiclesProfile& profile, const std::wstring& setName)
{
    if (!routingPointsProfile())
        return 0;
    return findRoute(routingPointsProfile()->getOrderedRtgPoints(setName, true, nullptr), profile);
}

bool RoutingSubsystem::progressCancelled() const
{
    return m_pProgressDlg && m_pProgressDlg->wasCanceled();
}

bool RoutingSubsystem::rtgBreakProgress()
{
    QCoreApplication::processEvents();
    return progressCancelled();
}

void RoutingSubsystem::routeStageFoundProgress() const
{
    if (m_pProgressDlg)
        m_pProgressDlg->setValue(m_pProgressDlg->value() + 1);
    QCoreApplication::processEvents();
}

void RoutingSubsystem::wait(unsigned milliseconds)
{
    m_bWaitOver = false;
    QTimer::singleShot(static_cast<int>(milliseconds), this, &RoutingSubsystem::waitForGPSToStart);
    while (!m_bWaitOver)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void RoutingSubsystem::waitForGPSToStart()
{
    m_bWaitOver = true;
}

unsigned RoutingSubsystem::findRoute(const std::vector<usrObject>& points, const routing::VehiclesProfile& profile)
{
    // The request processes events while it runs: one asked for meanwhile would replace the
    // progress dialog and the tabs under the running one.
    if (m_requestRunning) {
        g_log.warning(false, L"Routing: a route request arrived while another runs; it is refused");
        return 0;
    }
    m_requestRunning = true;
    unsigned result = 0;
    try {
        result = runRequest(points, profile);
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    if (m_pProgressDlg) {
        delete m_pProgressDlg;
        m_pProgressDlg = nullptr;
        emit setBlockState(32);
    }
    m_requestRunning = false;
    return result;
}

unsigned RoutingSubsystem::runRequest(const std::vector<usrObject>& points, const routing::VehiclesProfile& profile)
{
    profileRtgPoint* pointsProfile = routingPointsProfile();
    if (!pointsProfile || points.empty())
        return 0;
    std::vector<usrObject> list = points;
    const bool useGps = m_pRtgInputDlg && m_pRtgInputDlg->useGpsPosition();
    gps::GpsData fix;
    if (useGps) {
        if (read(&list.front(), "type", std::string()) == "departure")
            list.erase(list.begin());
        bool tracking = false;
        emit callbackIsGPSTracking(tracking);
        if (!tracking)
            emit startGPS();
        emit callbackIsGPSTracking(tracking);
        if (!tracking) {
            warn(tr("Failed to start gps tracking."));
            return 0;
        }
        emit callbackGetLastKnownGPSData(fix);
        if (!fix.coordinateValid()) {
            wait(2500);
            emit callbackGetLastKnownGPSData(fix);
        }
        if (!fix.coordinateValid()) {
            warn(tr("Failed to retrieve current gps position."));
            return 0;
        }
        const TmPoint<int> at = fix.coordinate();
        setRtgPointMPV("departure", at.y, at.x, tr("GPS position").toStdWString(), L"", kGpsDepartureSet, false, false);
        const std::vector<usrObject> departures = pointsProfile->getRtgPoints(kGpsDepartureSet, true, "departure");
        if (departures.empty()) {
            warn(tr("No road near current GPS position."));
            return 0;
        }
        list.insert(list.begin(), departures.front());
        pointsProfile->erase(read(&departures.front(), "_id", 0u));
    }
    usrObject home;
    const bool hasHome = pointsProfile->getHomePoint(home, true);
    if (list.empty() || read(&list.front(), "type", std::string()) != "departure") {
        if (!hasHome) {
            warn(tr("No departure nor home point specified."));
            return 0;
        }
        list.insert(list.begin(), home);
    } else if (read(&list.back(), "type", std::string()) != "destination") {
        if (!hasHome) {
            warn(tr("No destination nor home point specified."));
            return 0;
        }
        list.push_back(home);
    }

    emit setBlockState(33);
    m_pProgressDlg = new QProgressDialog(tr("Searching for route..."), tr("Cancel"), 0,
                                         4 * static_cast<int>(list.size()) - 3, bss::AnApplication::mainWindow());
    m_pProgressDlg->setWindowModality(Qt::ApplicationModal);
    m_pProgressDlg->setMinimumDuration(0);
    m_pProgressDlg->setValue(0);
    m_pProgressDlg->setWindowIcon(QApplication::windowIcon());
    m_pProgressDlg->setWindowTitle(tr("Routing"));
    m_pProgressDlg->show();

    std::int16_t heading = kNoHeading;
    if (fix.course() != gps::GpsData::kNoCourse && fix.speed() != gps::GpsData::kNoSpeed && fix.speed() > 0)
        heading = fix.course();

    const unsigned id = routeFind(list, profile, heading);
    if (id == 0) {
        // The box replaces the progress dialog rather than stand beside it.
        const bool cancelled = progressCancelled();
        delete m_pProgressDlg;
        m_pProgressDlg = nullptr;
        emit setBlockState(32);
        if (!cancelled)
            warn(tr("Failed to find the route."));
        return 0;
    }
    rtg::Route* route = this->route(id);
    if (!route)
        return 0;

    while (!m_routeTabs.empty() && static_cast<int>(m_routeTabs.size()) >= std::max(1, m_maxResultTabs)) {
        QWidget* oldest = m_routeTabs.begin()->second;
        m_routeTabs.erase(m_routeTabs.begin());
        delete oldest;
    }
    auto* tab = new RouteItineraryDlg(*this);
    connect(tab, &QObject::destroyed, this, &RoutingSubsystem::widgetClosed);
    connect(&app(), &bss::AnApplication::unitsSystemChanged, tab, &RouteItineraryDlg::unitsSystemChanged);
    const QString title = tr("Route") + QLatin1Char(' ') + QString::number(id);
    emit newOutputDialog(objectName(), title, 0, tab);
    tab->hide();
    m_routeTabs[id] = tab;
    if (!m_pRoutesSummaryDlg) {
        m_pRoutesSummaryDlg = new RoutesSummaryDlg(*this);
        connect(m_pRoutesSummaryDlg, &QObject::destroyed, this, &RoutingSubsystem::widgetClosed);
        connect(&app(), &bss::AnApplication::unitsSystemChanged, m_pRoutesSummaryDlg,
                &RoutesSummaryDlg::unitsSystemChanged);
        emit newOutputDialog(objectName(), tr("Routes summary"), 1, m_pRoutesSummaryDlg);
    }
    const std::wstring from = route->fromName(), to = route->toName();
    QString name = QStringLiteral("%1-%2").arg(from.empty() ? tr("N/A") : QString::fromStdWString(from),
                                              to.empty() ? tr("N/A") : QString::fromStdWString(to));
    m_pRoutesSummaryDlg->makeRouteNameUnique(name);
    emit showOutputDialog(objectName(), title);
    // The tab shows itself only after the whole request: a cancel deletes it unseen.
    const QPointer<QWidget> guard(tab);
    if (!progressCancelled())
        tab->showRouteDescription(id, name, profile.optimization(), true);
    if (guard && !progressCancelled() && m_pProgressDlg) {
        m_pProgressDlg->setLabelText(tr("Highlighting the route..."));
        QCoreApplication::processEvents();
        if (guard)
            tab->highlightRouteOnMap(true, true);
    }
    // A route whose tab never showed it is not the tab's to delete.
    if (!guard) {
        deleteRoute(id);
        return 0;
    }
    if (progressCancelled()) {
        delete tab;
        deleteRoute(id);
        return 0;
    }
    tab->show();
    return id;
}

// Texts

std::wstring RoutingSubsystem::formatDistance(double metres, unsigned decimals) const
{
    if (!(metres >= 1))
        return std::wstring();
    const velm::UnitConvertor* units = app().unitsConvertor();
    if (!units)
        return std::to_wstring(static_cast<long long>(std::floor(metres))) + L" m";
    std::wstring text;
    units->format(metres, velm::UnitConvertor::Distance, text, static_cast<int>(decimals),
                  velm::UnitConvertor::Decimals);
    if (text.find(L"km") == std::wstring::npos && text.find(L"mls") == std::wstring::npos)
        units->format(metres, velm::UnitConvertor::Distance, text, 0, velm::UnitConvertor::Decimals);
    return text;
}

QString RoutingSubsystem::formatTime(unsigned seconds, bool bShowSeconds)
{
    const unsigned h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    QString hours = QString::number(h), minutes = QString::number(m), secs = QString::number(s);
    if (minutes.size() == 1 && h > 0)
        minutes.prepend(QLatin1Char('0'));
    if (secs.size() == 1 && m > 0)
        secs.prepend(QLatin1Char('0'));
    if (h > 0)
        return bShowSeconds ? hours + ':' + minutes + ':' + secs + ' ' + tr("hr:min:sec")
                            : hours + ':' + minutes + ' ' + tr("hr:min");
    if (m > 0)
        return bShowSeconds ? minutes + ':' + secs + ' ' + tr("min:sec") : minutes + ' ' + tr("min");
    return bShowSeconds ? secs + ' ' + tr("sec") : QStringLiteral("< 1 ") + tr("min");
}

QString RoutingSubsystem::optimizationModeName(routing::ARouting::OptimizationMode mode)
{
    switch (mode) {
    case routing::ARouting::omShortestTransit:
        return tr("shortest");
    case routing::ARouting::omFastestTransit:
        return tr("fastest");
    case routing::ARouting::omCheapestTransit:
        return tr("cheapest");
    default:
        return QString();
    }
}

} // namespace rtg_qt
