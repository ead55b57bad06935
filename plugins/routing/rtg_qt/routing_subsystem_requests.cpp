/*
 * Turns a list of route points into a route shown in its own result tab, and formats the texts
 * that go with it. One call guards against re-entry, catches exceptions and cleans up, while an
 * inner one completes the points, runs the search and builds the tab. Events are processed along
 * the way, so a cancel, a closed tab or a request to free the subsystem can arrive in the middle.
 * The progress dialog pointer and the pending-free flag carry that news, and they are tested again
 * after the steps that let events in.
 */
#include "rtg_qt/routing_subsystem.h"

#include "rtg_qt/route_itinerary_dlg.h"
#include "rtg_qt/routes_summary_dlg.h"
#include "rtg_qt/routing_dlg.h"
#include "rtg_qt/routing_subsystem_internal.h"

#include "rtg/profile_rtg_point.h"
#include "rtg/route.h"

#include "bss/an_application.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "common/unit_convertor.h"
#include "kanagom/usr_object_loose.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <cmath>

using kanagom::usrObject;
using kanagom::usrObjectLoose;
using user_entity::read;

namespace rtg_qt {

using internal::kGpsDepartureSet;

// The route request

unsigned RoutingSubsystem::findRoute(const routing::VehiclesProfile& profile, const std::wstring& setName)
{
    // Zero stands for "no route" in all the request methods, so a caller needs no other failure
    // value.
    if (!routingPointsProfile())
        return 0;
    return findRoute(routingPointsProfile()->getOrderedRtgPoints(setName, true, nullptr), profile);
}

// A pending free counts as a cancel, so the request unwinds by the same paths as after a click on
// Cancel. Without a progress dialog only the pending free can make this true.
bool RoutingSubsystem::progressCancelled() const
{
    return m_freePending || (m_pProgressDlg && m_pProgressDlg->wasCanceled());
}

bool RoutingSubsystem::rtgBreakProgress()
{
    // Events run first, so a click on Cancel that is still queued is already seen by the test
    // below.
    QCoreApplication::processEvents();
    return progressCancelled();
}

// Moves the bar on by one step; the maximum set in runRequest is counted in these steps. Without a
// dialog it still lets events through.
void RoutingSubsystem::routeStageFoundProgress() const
{
    if (m_pProgressDlg)
        m_pProgressDlg->setValue(m_pProgressDlg->value() + 1);
    QCoreApplication::processEvents();
}

// Blocks the caller but keeps the event loop turning until the timer fires. Anything can happen
// meanwhile, including a request to free the subsystem, so the caller has to test m_freePending
// afterwards.
void RoutingSubsystem::wait(unsigned milliseconds)
{
    m_bWaitOver = false;
    QTimer::singleShot(static_cast<int>(milliseconds), this, &RoutingSubsystem::waitForGPSToStart);
    // WaitForMoreEvents sleeps between events, so the loop does not burn processor time; the
    // timer's own event wakes it for the last test.
    while (!m_bWaitOver)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs from the timer started in wait and only ends that loop; it does not look at the GPS itself.
void RoutingSubsystem::waitForGPSToStart()
{
    m_bWaitOver = true;
}

// Returns the id of the new route, or 0 when the request is refused, fails, is cancelled or
// throws. No exception leaves the search: each is reported and the cleanup below still runs.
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
    // A successful request leaves its dialog open until here, and so does one that threw or was
    // cancelled late. A null pointer means that the dialog was never made or that runRequest has
    // already removed it and sent state 32.
    if (m_pProgressDlg) {
        delete m_pProgressDlg;
        m_pProgressDlg = nullptr;
        emit setBlockState(32);
    }
    // Cleared before finishFree, since no member may be touched after that call.
    m_requestRunning = false;
    if (m_freePending) {
        // Whatever comes after this must not touch the subsystem: it may be gone.
        finishFree();
        return 0;
    }
    return result;
}

// Must be called through findRoute, which catches what this throws and removes the progress dialog
// on the paths that return with it still open.
unsigned RoutingSubsystem::runRequest(const std::vector<usrObject>& points, const routing::VehiclesProfile& profile)
{
    profileRtgPoint* pointsProfile = routingPointsProfile();
    if (!pointsProfile || points.empty())
        return 0;
    // Works on a copy, because a departure or home point may be added or removed below.
    std::vector<usrObject> list = points;
    const bool useGps = m_pRtgInputDlg && m_pRtgInputDlg->useGpsPosition();
    gps::GpsData fix;
    if (useGps) {
        // The GPS position takes the place of a departure given by the caller; a list that starts
        // with another type keeps all its points.
        if (read(&list.front(), "type", std::string()) == "departure")
            list.erase(list.begin());
        bool tracking = false;
        // The flag starts as false, so if nothing answers the signal the request asks for a start
        // and then ends with the warning.
        emit callbackIsGPSTracking(tracking);
        if (!tracking)
            emit startGPS();
        emit callbackIsGPSTracking(tracking);
        if (!tracking) {
            warn(tr("Failed to start gps tracking."));
            return 0;
        }
        emit callbackGetLastKnownGPSData(fix);
        // A receiver that has just started may have no position yet, so it gets one wait of 2.5
        // seconds and a second reading before the request gives up.
        if (!fix.coordinateValid()) {
            wait(2500);
            if (m_freePending)
                return 0;
            emit callbackGetLastKnownGPSData(fix);
        }
        if (!fix.coordinateValid()) {
            warn(tr("Failed to retrieve current gps position."));
            return 0;
        }
        const TmPoint<int> at = fix.coordinate();
        // The position goes through the points profile as a temporary departure in a set of its
        // own and is read back as a usrObject. The copy joins the list and the stored point is
        // erased by its id, so it does not stay in the profile.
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
    // Home fills one missing end at most. A lone destination becomes home, destination; a lone
    // departure becomes departure, home. The list therefore has at least two points from here on.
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

    // State 33 is paired with state 32, sent wherever the progress dialog is deleted. Returns
    // above this line need no such pairing.
    emit setBlockState(33);
    // The maximum grows by four for each further point: two points give 5 steps, three give 9.
    m_pProgressDlg = new QProgressDialog(tr("Searching for route..."), tr("Cancel"), 0,
                                         4 * static_cast<int>(list.size()) - 3, bss::AnApplication::mainWindow());
    m_pProgressDlg->setWindowModality(Qt::ApplicationModal);
    // Without this QProgressDialog would hold itself back for its default delay.
    m_pProgressDlg->setMinimumDuration(0);
    m_pProgressDlg->setValue(0);
    m_pProgressDlg->setWindowIcon(QApplication::windowIcon());
    m_pProgressDlg->setWindowTitle(tr("Routing"));
    m_pProgressDlg->show();

    std::int16_t heading = kNoHeading;
    // A course is used only when it is known and the vehicle moves, since a standing receiver
    // gives no usable direction.
    if (fix.course() != gps::GpsData::kNoCourse && fix.speed() != gps::GpsData::kNoSpeed && fix.speed() > 0)
        heading = fix.course();

    unsigned id = routeFind(list, profile, heading);
    // Cancelled after the last stage was found: no tab is made for it.
    if (id != 0 && progressCancelled()) {
        deleteRoute(id);
        id = 0;
    }
    if (id == 0) {
        // The box replaces the progress dialog rather than stand beside it.
        const bool cancelled = progressCancelled();
        // The cancel state is read before this, because progressCancelled can no longer see a
        // click on Cancel once the dialog is gone.
        delete m_pProgressDlg;
        m_pProgressDlg = nullptr;
        // With the pointer already null, findRoute will not send state 32 a second time.
        emit setBlockState(32);
        if (!cancelled)
            warn(routeFailureText(list, profile));
        return 0;
    }
    rtg::Route* route = this->route(id);
    if (!route)
        return 0;

    // Makes room before the new tab is added: with a limit of 3 and three tabs open, one goes and
    // two stay. A limit below 1 counts as 1. The entry leaves the map before its widget is
    // deleted, because the deletion fires destroyed, which is connected to widgetClosed.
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
    // The summary is made with the first route that gets this far and serves later ones for as
    // long as the pointer is set.
    if (!m_pRoutesSummaryDlg) {
        m_pRoutesSummaryDlg = new RoutesSummaryDlg(*this);
        connect(m_pRoutesSummaryDlg, &QObject::destroyed, this, &RoutingSubsystem::widgetClosed);
        connect(&app(), &bss::AnApplication::unitsSystemChanged, m_pRoutesSummaryDlg,
                &RoutesSummaryDlg::unitsSystemChanged);
        emit newOutputDialog(objectName(), tr("Routes summary"), 1, m_pRoutesSummaryDlg);
    }
    const std::wstring from = route->fromName(), to = route->toName();
    // An unnamed end shows as N/A, so a route from an unnamed point to Depot is called
    // "N/A-Depot".
    QString name = QStringLiteral("%1-%2").arg(from.empty() ? tr("N/A") : QString::fromStdWString(from),
                                              to.empty() ? tr("N/A") : QString::fromStdWString(to));
    m_pRoutesSummaryDlg->makeRouteNameUnique(name);
    emit showOutputDialog(objectName(), title);
    // The tab shows itself only after the whole request: a cancel deletes it unseen.
    const QPointer<QWidget> guard(tab);
    if (!progressCancelled())
        tab->showRouteDescription(id, name, profile.optimization(), true);
    // The guard turns null if the tab is destroyed while events run, so it is tested before the
    // raw pointer is used again.
    if (guard && !progressCancelled() && m_pProgressDlg) {
        m_pProgressDlg->setLabelText(tr("Highlighting the route..."));
        // Lets the new label be painted before the map work starts. The tab can be closed in this
        // very call, hence the second test of the guard.
        QCoreApplication::processEvents();
        if (guard)
            tab->highlightRouteOnMap(true, true);
    }
    // A route whose tab never showed it is not the tab's to delete.
    if (!guard) {
        deleteRoute(id);
        return 0;
    }
    // Here the tab still exists, so both it and the route must go; in the case above only the
    // route was left.
    if (progressCancelled()) {
        delete tab;
        deleteRoute(id);
        return 0;
    }
    tab->show();
    return id;
}

// Texts

QString RoutingSubsystem::routeFailureText(const std::vector<usrObject>& points,
                                           const routing::VehiclesProfile& profile) const
{
    // The stage is a pair of indexes, so the list must be the one the search was given, with any
    // added departure or home. Without a stage, or with an index past the end, only the general
    // sentence is returned.
    const QString failed = tr("Failed to find the route.");
    const auto stage = unjoinedStage();
    if (!stage || stage->second >= points.size())
        return failed;
    // A name that is empty or only blanks falls back to a description of the point's role.
    const auto name = [&](std::size_t index, const QString& otherwise) {
        const QString named = QString::fromStdWString(read(&points[index], "name", std::wstring())).trimmed();
        return named.isEmpty() ? otherwise : QStringLiteral("\u201C%1\u201D").arg(named);
    };
    // With three unnamed points, stage 0 to 1 reads "the departure" and "the next waypoint", and
    // stage 1 to 2 reads "a waypoint" and "the destination".
    const QString from = name(stage->first, stage->first == 0 ? tr("the departure") : tr("a waypoint"));
    const QString to = name(stage->second, stage->second + 1 == points.size() ? tr("the destination") : tr("the next waypoint"));
    QString why;
    switch (profile.type()) {
    case routing::ARouting::vtPedestrian:
        why = tr("No way open to pedestrians connects %1 and %2: they lie in parts of the network that cannot "
                 "be walked between.");
        break;
    case routing::ARouting::vtTruck:
        why = tr("No road open to this truck connects %1 and %2: they lie in parts of the road network that it "
                 "cannot travel between (its size and weight, closed roads and avoided road classes count).");
        break;
    default:
        why = tr("No road open to cars connects %1 and %2: they lie in parts of the road network that cars "
                 "cannot travel between (closed roads and avoided road classes count).");
        break;
    }
    // Both names go into one arg call, so a "%2" inside the first name is not taken for a
    // placeholder.
    return failed + QStringLiteral("\n\n") + why.arg(from, to);
}

// Distances under one metre give an empty text. The negated test also catches NaN, which fails
// every comparison.
std::wstring RoutingSubsystem::formatDistance(double metres, unsigned decimals) const
{
    if (!(metres >= 1))
        return std::wstring();
    // Without a converter the distance is cut to whole metres: 1234.7 gives "1234 m".
    const velm::UnitConvertor* units = app().unitsConvertor();
    if (!units)
        return std::to_wstring(static_cast<long long>(std::floor(metres))) + L" m";
    std::wstring text;
    units->format(metres, velm::UnitConvertor::Distance, text, static_cast<int>(decimals),
                  velm::UnitConvertor::Decimals);
    // A text in neither km nor mls is in a smaller unit, where decimals say little, so it is
    // formatted again with none.
    if (text.find(L"km") == std::wstring::npos && text.find(L"mls") == std::wstring::npos)
        units->format(metres, velm::UnitConvertor::Distance, text, 0, velm::UnitConvertor::Decimals);
    // The converter pads short numbers; a cell reads better without the padding.
    return QString::fromStdWString(text).trimmed().toStdWString();
}

// The largest unit that is not zero picks the form: 3725 seconds give "1:02:05 hr:min:sec", or
// "1:02 hr:min" without seconds. The short form cuts rather than rounds, so 119 seconds read "1
// min", and anything below a minute reads "< 1 min".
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

// A mode without a name here gives an empty string, which the caller must be ready for.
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
