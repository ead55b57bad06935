/*
 * Turns an ordered list of points into a stored route. routeFind takes the points pair by pair and
 * routeStageFind asks the engine for each stage, cuts the outer edges at the points and appends
 * the stage to the route. A route enters m_routes only when its last stage is found, so a failed
 * request leaves nothing behind. xmlDocumentsChanged has to run first, because it makes the points
 * profile without which routeFind returns 0. Engine calls and route building run inside try blocks
 * that log an exception and turn it into a failed result.
 */
#include "rtg/rtg_core.h"

#include "rtg/azimuthor.h"
#include "rtg/navigation_data.h"
#include "rtg/profile_rtg_point.h"
#include "rtg/route.h"
#include "rtg/route_edge_coordinates.h"
#include "rtg/route_edge_info.h"
#include "routing/a_routing.h"
#include "routing/routing_provider.h"

#include "common/exception.h"
#include "common/log_file.h"
#include "kanagom/usr_object_loose.h"
#include "profiles/user_entity_core_profile.h"

#include <algorithm>
#include <cmath>

using kanagom::usrObject;
using user_entity::read;

namespace rtg {

namespace {

// Into -179 to 180.
int signedAngle(int degrees)
{
    const int a = Azimuthor::normalizeAngle(degrees);
    return a > 180 ? a - 360 : a;
}

int degreesOf(double radians)
{
    // The cast cuts toward zero instead of rounding: 1.5 radians is 85.94 degrees and gives 85.
    return static_cast<int>(radians * 57.29577951308232);
}

// The planar azimuth in whole degrees from one map point to another.
int azimuth(const TmPoint<int>& from, const TmPoint<int>& to)
{
    const TmPoint<int> both[2] = {from, to};
    return degreesOf(RouteEdgeCoordinates(geometry::VectorC(both, 2)).planarAzimuth(0, true, 0));
}

geometry::Vector reversed(const geometry::VectorC& line)
{
    geometry::Vector out;
    // The unsigned k stops at 1 and is used as k - 1, so an empty line skips the loop and the
    // index never wraps below zero.
    for (unsigned k = line.count(); k > 0; --k)
        out.addPoint(line[k - 1]);
    return out;
}

const wchar_t* optimisationText(int mode)
{
    if (mode == routing::ARouting::omFastestTransit)
        return L"fastest-transit";
    if (mode == routing::ARouting::omShortestTransit)
        return L"shortest-transit";
    return L"other";
}

const wchar_t* vehicleText(int type)
{
    switch (type) {
    case routing::ARouting::vtCar:
        return L"car";
    case routing::ARouting::vtTruck:
        return L"truck";
    case routing::ARouting::vtPedestrian:
        return L"pedestrian";
    default:
        return L"unknown";
    }
}

} // namespace

RtgCore::RtgCore(kanagom::tube& store, const AtlasComposer& atlas) : m_atlas(atlas), m_store(store)
{
    RouteStage::createUserEntityLineProfile(&m_store, nullptr);
    m_engine = routing::createNewRoutingModulePreview();
    // The engine keeps a raw pointer to this core as the callback's context, so the core has to
    // outlive its engine.
    if (m_engine)
        m_engine->setBreakCallback(&RtgCore::rtgBreakCallbackFnPtr, this);
    m_navigationData = std::make_unique<NavigationData>(m_atlas);
    RouteEdgeInfo::initRtgCore(this);
}

RtgCore::~RtgCore()
{
    // Routes go first, while the engine, the navigation data and the line profile still exist;
    // left to member destruction they would go after all of these.
    while (!m_routes.empty())
        deleteRoute(m_routes.begin()->first);
    m_navigationData.reset();
    routing::destroyRoutingModulePreview(m_engine);
    m_engine = nullptr;
    m_pointsProfile.reset();
    RouteStage::deleteUserEntityLineProfile();
    // The pointer is static and a core built later may have replaced it, so it is cleared only
    // when it still names this one.
    if (RouteEdgeInfo::m_pRtgCore == this)
        RouteEdgeInfo::initRtgCore(nullptr);
}

// The caller owns the result. It is called from xmlDocumentsChanged and not from the constructor,
// where a derived class's override would not be reached.
profileRtgPoint* RtgCore::createRoutingPointsProfile()
{
    return new profileRtgPoint(&m_store, nullptr);
}

bool RtgCore::rtgBreakCallbackFnPtr(void* context)
{
    if (!context)
        return false;
    auto* core = static_cast<RtgCore*>(context);
    const bool broken = core->rtgBreakProgress();
    // Once set, the flag stays set until routeFind clears it for the next stage, so a later
    // callback returning false does not hide an earlier stop.
    core->m_broken = core->m_broken || broken;
    return broken;
}

Route* RtgCore::route(unsigned id)
{
    const auto found = m_routes.find(id);
    return found == m_routes.end() ? nullptr : found->second.get();
}

const Route* RtgCore::route(unsigned id) const
{
    const auto found = m_routes.find(id);
    return found == m_routes.end() ? nullptr : found->second.get();
}

bool RtgCore::deleteRoute(unsigned id)
{
    const auto found = m_routes.find(id);
    if (found == m_routes.end())
        return false;
    // The entry leaves the map before the route is destroyed, so a lookup of this id during the
    // route's destructor finds nothing. Pointers got earlier from route() dangle afterwards.
    std::unique_ptr<Route> route = std::move(found->second);
    m_routes.erase(found);
    route.reset();
    return true;
}

void RtgCore::xmlDocumentsChanged(bool atlasChanged, bool, beacon::Doc* settings)
{
    if (!m_pointsProfile) {
        m_pointsProfile.reset(createRoutingPointsProfile());
        if (m_pointsProfile)
            m_pointsProfile->setRoutingEngine(m_engine);
    }
    // Road edges found near points on the old map name nothing on the new one.
    if (atlasChanged && m_pointsProfile)
        m_pointsProfile->forgetNearestEdges();
    try {
        // Data comes before settings, so a call that loads a new atlas also reads the settings
        // into the engine just loaded. The settings are read on each call once the data is ready,
        // whatever the unnamed second argument says.
        if (atlasChanged && m_engine)
            m_routingDataReady = m_engine->updateRoutingData(m_atlas);
        if (m_routingDataReady && m_engine)
            m_engine->readSettings(settings);
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
}

void RtgCore::setHighlightsProfile(HighlightsProfile* highlights)
{
    m_highlightsProfile = highlights;
    if (m_pointsProfile)
        m_pointsProfile->setHighlightsProfile(highlights);
    RouteStage::newHighlightsProfile(highlights);
}

unsigned RtgCore::routeFind(const std::vector<usrObject>& points, const routing::VehiclesProfile& profile,
                            std::int16_t heading)
{
    // Cleared before the early return, so that a refused request does not show the pair left by an
    // earlier one.
    m_unjoinedStage.reset();
    // A route needs two points: a route of no stage would be reported as found and then
    // fail everything that reads its last stage.
    if (points.size() < 2 || !m_pointsProfile)
        return 0;
    const routing::VehiclesProfile copy(profile);
    // Declared before the route, so an unfinished route is destroyed while this is still in force,
    // on every way out.
    RedrawBlocker bracket(*m_pointsProfile);
    std::unique_ptr<Route> route;
    try {
        route = std::make_unique<Route>(*this, points, copy, 0xFFFFFFFFu);
        const std::vector<usrObject>& copies = route->routingPoints();
        // i is the point a stage ends at: three points give the stages 0 to 1 and 1 to 2. The
        // caller's heading applies to the first stage only.
        for (std::size_t i = 1; i < copies.size(); ++i) {
            std::int16_t h = kNoHeading;
            if (i == 1) {
                h = heading;
            } else if (read(&copies[i - 1], "turn_back_disabled", false)) {
                // Neither subtraction can wrap: from the second round on a stage has been
                // appended, and routeStageFind refuses an empty edge list.
                const unsigned stage = route->routeStagesCount() - 1;
                const RouteEdge last(route.get(), stage,
                                     static_cast<unsigned>(route->routeStage(stage).edges()->size()) - 1);
                if (RouteEdgeInfo* info = route->routeEdgeInfo(last)) {
                    const geometry::Vector& line = info->coordinates();
                    if (line.count() >= 2) {
                        const RouteEdgeCoordinates coordinates(line);
                        // The segment starting at count - 2 is the last one, hence the direction
                        // of arrival at the waypoint. With fewer than two points h stays
                        // kNoHeading and the stage may start either way.
                        h = static_cast<std::int16_t>(
                            Azimuthor::normalizeAngle(degreesOf(coordinates.planarAzimuth(line.count() - 2, true, 0))));
                    }
                }
            }
            bool found = false;
            bool unjoined = false;
            m_broken = false;
            if (h != kNoHeading)
                found = routeStageFind(*route, copies[i - 1], copies[i], copy, h);
            // Only this free search reports unjoined: a failure with a fixed starting direction
            // does not prove that the points cannot be joined.
            if (!found)
                found = routeStageFind(*route, copies[i - 1], copies[i], copy, kNoHeading, &unjoined);
            routeStageFoundProgress();
            if (!found) {
                // The search ran to its end without meeting the other point: no way open to the
                // vehicle joins them.
                if (unjoined && !m_broken)
                    m_unjoinedStage.emplace(i - 1, i);
                return 0;
            }
        }
        // The id is read before the move, which leaves route null.
        const unsigned id = route->id();
        m_routes.emplace(id, std::move(route));
        return id;
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
    return 0;
}

geometry::Vector RtgCore::findOverlapp(const geometry::VectorC& a, const geometry::VectorC& b, unsigned n) const
{
    geometry::Vector out;
    if (a.count() > 0) {
        // Drops the last n points of a and puts b's end in their place. Take an edge V0 to V4 with
        // start S after V0 and target T after V2, each part including its cut point: a is S V1 V2
        // V3 V4 and n is 3 for T V3 V4, so last is 2 and the result is S V1 V2 T. With n zero,
        // last equals the count and the second loop condition ends the copy.
        const unsigned last = a.count() - std::min(a.count(), n);
        for (unsigned k = 0; k <= last && k < a.count(); ++k)
            out.addPoint(a[k]);
    }
    if (b.count() > 0 && (out.count() == 0 || out[out.count() - 1] != b[b.count() - 1]))
        out.addPoint(b[b.count() - 1]);
    return out;
}

bool RtgCore::routeStageFind(Route& route, const usrObject& from, const usrObject& to,
                             const routing::VehiclesProfile& profile, std::int16_t heading, bool* unjoined)
{
    // Cleared at once, so that the early return and the exceptions below count as failures and not
    // as proof that no way exists.
    if (unjoined)
        *unjoined = false;
    try {
        if (!m_engine || !m_pointsProfile)
            return false;
        RtgIdsEx start(static_cast<std::uint16_t>(read(&from, "nearest_edge_map_id", 0u)),
                       static_cast<std::uint16_t>(read(&from, "nearest_edge_parcell_id", 0u)),
                       static_cast<std::uint16_t>(read(&from, "nearest_edge_edge_id", 0u)), false);
        const RtgIds target(static_cast<std::uint16_t>(read(&to, "nearest_edge_map_id", 0u)),
                            static_cast<std::uint16_t>(read(&to, "nearest_edge_parcell_id", 0u)),
                            static_cast<std::uint16_t>(read(&to, "nearest_edge_edge_id", 0u)));
        const double startRatio = read(&from, "ratio_part1_to_whole", 0.0);
        const double targetRatio = read(&to, "ratio_part1_to_whole", 0.0);
        geometry::Vector fromPart1, fromPart2, toPart1, toPart2;
        // Part 1 runs from the edge's beginning to the point and part 2 from the point to the
        // edge's end, both in the edge's own direction.
        m_pointsProfile->getEdgePartCoordinates(from, true, fromPart1);
        m_pointsProfile->getEdgePartCoordinates(from, false, fromPart2);
        m_pointsProfile->getEdgePartCoordinates(to, true, toPart1);
        m_pointsProfile->getEdgePartCoordinates(to, false, toPart2);

        if (heading != kNoHeading && fromPart1.count() >= 1 && fromPart2.count() >= 2) {
            const int b = azimuth(fromPart1[fromPart1.count() - 1], fromPart1[0]);
            const int f = azimuth(fromPart2[0], fromPart2[1]);
            // The differences are wrapped before they are compared. With heading 350, b 10 and f
            // 190 they are -20 and 160, so the start goes against the edge; unwrapped, 340 would
            // lose to 160. A tie goes along the edge.
            const int db = signedAngle(heading - b);
            const int df = signedAngle(heading - f);
            start.m_direction = std::abs(db) < std::abs(df);
        }

        m_engine->setVehicleProfile(profile);
        g_log.dump(L"Routing::memSize() = %u (before)", m_engine->memSize());
        const wchar_t direction = heading == kNoHeading ? L' ' : start.m_direction ? L'-' : L'+';
        g_log.dump(L"Finding route (%ls, %ls) [route:%lc %d %d %d %lf %d %d %d %lf]",
                   optimisationText(profile.optimization()), vehicleText(profile.type()), direction,
                   int(start.m_sheet), int(start.m_plot), int(start.m_entity), startRatio, int(target.m_sheet),
                   int(target.m_plot), int(target.m_entity), targetRatio);
        // The third argument frees the starting direction when there is no heading. The returned
        // list is owned here until the stage takes it over.
        std::unique_ptr<std::vector<routing::JoinedEdge>> edges(
            m_engine->findJoinedRoute(start, startRatio, heading == kNoHeading, target, targetRatio));
        g_log.dump(L"Routing::memSize() = %u (after)", m_engine->memSize());
        if (!edges || edges->empty()) {
            // A search that could not read the routing data says why; it is no answer about the roads.
            const auto* provider = dynamic_cast<const routing::RoutingProvider*>(m_engine);
            if (unjoined)
                *unjoined = !provider || provider->lastError().empty();
            return false;
        }

        // The index is the place the stage will get from appendStage below. After release() the
        // list is reachable only through the stage.
        RouteStage stage(route, route.routeStagesCount(), edges.release());
        const std::vector<routing::JoinedEdge>& joined = *stage.edges();
        const bool firstReversed = !joined.front().empty() && joined.front().front().m_direction;
        RouteEdgeInfo first(joined.front());
        // With several edges the first runs from the start point to the end it leaves by. A single
        // edge has to be cut at both points, which findOverlapp does in the direction of travel.
        if (joined.size() > 1)
            first.fillCoordinates(firstReversed ? reversed(fromPart1) : fromPart2);
        else if (firstReversed)
            first.fillCoordinates(findOverlapp(reversed(fromPart1), reversed(toPart2), toPart1.count()));
        else
            first.fillCoordinates(findOverlapp(fromPart2, toPart1, toPart2.count()));
        route.cacheRouteEdgeInfo(RouteEdge(nullptr, stage.index(), 0), first, true);
        // A single edge is already cached with both cuts; caching it again here would replace that
        // line with one cut only at the target.
        if (joined.size() > 1) {
            const bool lastReversed = !joined.back().empty() && joined.back().back().m_direction;
            RouteEdgeInfo last(joined.back());
            last.fillCoordinates(lastReversed ? reversed(toPart2) : toPart1);
            route.cacheRouteEdgeInfo(RouteEdge(nullptr, stage.index(), static_cast<unsigned>(joined.size()) - 1), last,
                                     true);
        }
        g_log.dump(L"Route info (len = %dm, time = %dsec)", int(stage.length()), int(stage.time()));
        // Appended last, so an exception before this leaves the stage count unchanged and a second
        // search gets the same index.
        route.appendStage(stage);
        return true;
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
    return false;
}

} // namespace rtg
