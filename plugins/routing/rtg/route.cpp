/*
 * Holds a computed route as a sequence of stages between routing points, with its edge cache, its
 * highlight on the map and its private copies of the points. RouteEdge handles walk over the edges
 * of the stages and register with their Route, which detaches them when it is destroyed. Edge
 * details are built on demand through Route::routeEdgeInfo and kept in a cache that evicts by last
 * use. Stages add up length and time lazily and own the line objects drawn for their outer edges.
 * The line profile is static and shared by the stages, so it must exist before lines are requested
 * and outlast the stages that made them.
 */
#include "rtg/route.h"

#include "rtg/profile_rtg_point.h"
#include "rtg/rtg_core.h"
#include "routing/a_routing.h"

#include "common/exception.h"
#include "kanagom/attribute.h"
#include "kanagom/highlights_profile.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "profiles/user_entity_line_profile.h"

#include <algorithm>
#include <stdexcept>

using kanagom::attribute;
using kanagom::usrObject;
using kanagom::usrObjectLoose;
using user_entity::read;

namespace rtg {

// ---------------------------------------------------------------------------------------------
// RouteEdge

RouteEdge::RouteEdge(Route* route, unsigned stage, unsigned edge) : m_pRoute(route), m_stage(stage), m_edge(edge)
{
    // The route keeps the address of this handle, so that its destructor can detach it. Each
    // constructor and init therefore has to register, and the destructor has to withdraw.
    if (m_pRoute)
        m_pRoute->routePositionAdded(this);
}

// Delegates so that the copy registers under its own address; a memberwise copy would leave the
// route unaware of it.
RouteEdge::RouteEdge(const RouteEdge& other) : RouteEdge(other.m_pRoute, other.m_stage, other.m_edge) {}

RouteEdge& RouteEdge::operator=(const RouteEdge& other)
{
    if (this != &other)
        init(other.m_pRoute, other.m_stage, other.m_edge);
    return *this;
}

RouteEdge::~RouteEdge()
{
    if (m_pRoute)
        m_pRoute->routePositionDeleted(this);
}

// Withdraws from the old route before the pointer changes and registers with the new one
// afterwards. In the other order the old route would keep a pointer to a handle it no longer
// serves.
void RouteEdge::init(Route* route, unsigned stage, unsigned edge)
{
    if (m_pRoute)
        m_pRoute->routePositionDeleted(this);
    m_pRoute = route;
    m_stage = stage;
    m_edge = edge;
    if (m_pRoute)
        m_pRoute->routePositionAdded(this);
}

// Called by the route's destructor. The pointer is cleared so that later calls on the handle, its
// own destructor included, don't reach into the destroyed route.
void RouteEdge::routeDeleted()
{
    m_pRoute = nullptr;
    invalidate();
}

bool RouteEdge::valid() const
{
    // The order of the tests matters: routeStage throws for an index out of range, so the stage is
    // checked before its edges are touched.
    return m_pRoute && m_stage < m_pRoute->routeStagesCount() &&
           m_edge < m_pRoute->routeStage(m_stage).edges()->size();
}

// Throws std::out_of_range for a missing route, stage or edge alike. Callers that can't be sure
// test valid() first, as Route::routeEdgeInfo does.
const routing::JoinedEdge& RouteEdge::edgeIds() const
{
    if (!m_pRoute)
        throw std::out_of_range("a route edge handle without route");
    return m_pRoute->routeStage(m_stage).edges()->at(m_edge);
}

// The returned object belongs to the route's cache and may be evicted by a later lookup; nullptr
// means a detached or invalid handle.
RouteEdgeInfo* RouteEdge::routeEdgeInfo() const
{
    return m_pRoute ? m_pRoute->routeEdgeInfo(*this) : nullptr;
}

bool RouteEdge::isLastStageEdge() const
{
    // Written as m_edge + 1 == size rather than size - 1, which would wrap around for a stage
    // without edges.
    return m_pRoute && m_edge + 1 == m_pRoute->routeStage(m_stage).edges()->size();
}

bool RouteEdge::isLastRouteEdge() const
{
    return m_pRoute && m_stage + 1 == m_pRoute->routeStagesCount() && isLastStageEdge();
}

// Steps to the next edge across stage borders: after edge 3 of a stage with 4 edges comes edge 0
// of the next stage. At the end of the route it returns nullptr and leaves the handle on the last
// edge, so loops must test the result.
RouteEdge* RouteEdge::operator++()
{
    if (!m_pRoute)
        return nullptr;
    if (m_edge + 1 < m_pRoute->routeStage(m_stage).edges()->size()) {
        ++m_edge;
        return this;
    }
    if (m_stage + 1 < m_pRoute->routeStagesCount()) {
        ++m_stage;
        m_edge = 0;
        return this;
    }
    return nullptr;
}

// Mirror of operator++: from edge 0 of stage 1 it goes to the last edge of stage 0. At the start
// of the route it returns nullptr and the handle doesn't move.
RouteEdge* RouteEdge::operator--()
{
    if (!m_pRoute)
        return nullptr;
    if (m_edge > 0) {
        --m_edge;
        return this;
    }
    if (m_stage == 0)
        return nullptr;
    --m_stage;
    m_edge = static_cast<unsigned>(m_pRoute->routeStage(m_stage).edges()->size()) - 1;
    return this;
}

// ---------------------------------------------------------------------------------------------
// RouteStage

UserEntityLineProfile* RouteStage::m_pUserEntityLineProfile = nullptr;

// Takes ownership of edges, which must come from new. The route is only referenced and has to
// outlive the stage.
RouteStage::RouteStage(Route& route, unsigned index, std::vector<routing::JoinedEdge>* edges)
    : m_pRoute(&route), m_index(index), m_edges(edges)
{
}

// The edges are copied in depth along with the totals already worked out. The ids of the line
// objects are left out on purpose: the destructor erases lines by id, so a copy sharing them would
// remove the lines of the original.
RouteStage::RouteStage(const RouteStage& other)
    : m_pRoute(other.m_pRoute), m_index(other.m_index),
      m_edges(other.m_edges ? std::make_unique<std::vector<routing::JoinedEdge>>(*other.m_edges) : nullptr),
      m_length(other.m_length), m_time(other.m_time)
{
}

RouteStage::~RouteStage()
{
    // Lines can be erased only while the shared profile exists. If it was deleted earlier the ids
    // are simply dropped, so stages should go before the profile.
    if (m_pUserEntityLineProfile) {
        for (const unsigned id : {m_firstEdgeLineId, m_lastEdgeLineId})
            if (id != 0)
                m_pUserEntityLineProfile->erase(id);
    }
}

const usrObject& RouteStage::rtgPointFrom() const
{
    // Stage i runs from point i to point i + 1, so a route of n stages needs n + 1 points. The
    // at() throws when a point is missing.
    return m_pRoute->routingPoints().at(m_index);
}

const usrObject& RouteStage::rtgPointTo() const
{
    return m_pRoute->routingPoints().at(m_index + 1);
}

std::wstring RouteStage::fromName() const
{
    return read(&rtgPointFrom(), "name", std::wstring());
}

std::wstring RouteStage::toName() const
{
    return read(&rtgPointTo(), "name", std::wstring());
}

unsigned RouteStage::length()
{
    // 0 means not yet computed. The sum is therefore clamped to at least 1, or a stage of no
    // length would be added up again on each call; the upper clamp replaces a wrap-around by the
    // largest unsigned value.
    if (m_length == 0) {
        std::uint64_t sum = 0;
        for (const routing::JoinedEdge& edge : *m_edges)
            sum += edge.meters();
        m_length = static_cast<unsigned>(std::clamp<std::uint64_t>(sum, 1, 0xFFFFFFFFu));
    }
    return m_length;
}

unsigned RouteStage::time()
{
    if (m_time == 0) {
        std::uint64_t sum = 0;
        for (const routing::JoinedEdge& edge : *m_edges)
            sum += edge.miliseconds();
        // Whole seconds, cut off after summing the milliseconds so that the edges' fractions
        // aren't lost one by one: 600 and 700 ms give 1 s. A sum of 400 ms would give 0 and is
        // raised to 1, as 0 marks the value as not computed.
        m_time = static_cast<unsigned>(std::clamp<std::uint64_t>(sum / 1000, 1, 0xFFFFFFFFu));
    }
    return m_time;
}

// Creates a line object with the look of the line model stored on the point and the geometry of
// the given edge, and puts it into the store. Requires the shared profile, which both callers
// check. Returns 0 if the edge has no info, so the caller keeps 0 and tries again next time.
unsigned RouteStage::makeLine(kanagom::tube& store, const usrObject& point, unsigned edge)
{
    const unsigned model = read(&point, "nearest_edge_line_model_id", 0u);
    usrObjectLoose values = m_pUserEntityLineProfile->lineModelAttributes(1, model);
    RouteEdge handle(m_pRoute, m_index, edge);
    RouteEdgeInfo* info = handle.routeEdgeInfo();
    if (!info)
        return 0;
    const geometry::Vector& line = info->coordinates();
    // The coordinates are copied, so the line object doesn't depend on the cache entry behind
    // info.
    values.attr("coordinates") = std::vector<TmPoint<int>>(line.points(), line.points() + line.count());
    values.attr("status") = 1;
    const usrObject object(values, m_pUserEntityLineProfile);
    store.insert(object);
    return read(&object, "_id", 0u);
}

unsigned RouteStage::firstEdgeLineUserObjectID(kanagom::tube& store)
{
    // Created once on first request; later calls return the same id and ignore their store
    // argument.
    if (m_firstEdgeLineId == 0 && m_pUserEntityLineProfile)
        m_firstEdgeLineId = makeLine(store, rtgPointFrom(), 0);
    return m_firstEdgeLineId;
}

unsigned RouteStage::lastEdgeLineUserObjectID(kanagom::tube& store)
{
    if (m_lastEdgeLineId != 0)
        return m_lastEdgeLineId;
    // With a single edge the first and the last are the same, and its line comes from
    // firstEdgeLineUserObjectID. Returning 0 avoids a second line on top of it.
    if (m_edges->size() == 1 || !m_pUserEntityLineProfile)
        return 0;
    m_lastEdgeLineId = makeLine(store, rtgPointTo(), static_cast<unsigned>(m_edges->size()) - 1);
    return m_lastEdgeLineId;
}

bool RouteStage::createUserEntityLineProfile(kanagom::tube* store, HighlightsProfile* highlights)
{
    // Only the first call creates the profile; while it exists, a further call changes neither its
    // store nor its highlights. newHighlightsProfile is there to replace the latter.
    if (!m_pUserEntityLineProfile)
        m_pUserEntityLineProfile = new UserEntityLineProfile(store, highlights);
    return m_pUserEntityLineProfile != nullptr;
}

void RouteStage::deleteUserEntityLineProfile()
{
    delete m_pUserEntityLineProfile;
    // Cleared so that stage destructors and line requests see that the profile is gone and a later
    // create call can make a new one.
    m_pUserEntityLineProfile = nullptr;
}

void RouteStage::newHighlightsProfile(HighlightsProfile* highlights)
{
    if (m_pUserEntityLineProfile)
        m_pUserEntityLineProfile->setHighlightsProfile(highlights);
}

// ---------------------------------------------------------------------------------------------
// Route

unsigned Route::m_uniqueRouteId = 1;

// Works on copies of the given points, kept in a set whose name contains the route id, so changes
// to the user's points don't alter the route. The capacity is at least 1, leaving the cache room
// for the entry being asked for.
Route::Route(RtgCore& core, const std::vector<usrObject>& points, const routing::VehiclesProfile& profile,
             unsigned cacheCapacity)
    : m_core(core), m_id(m_uniqueRouteId++), m_profile(profile), m_capacity(std::max(cacheCapacity, 1u))
{
    profileRtgPoint* pointsProfile = m_core.routingPointsProfile();
    kanagom::tube& store = m_core.tube();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const usrObject& point = points[i];
        usrObjectLoose values;
        const char* allowed =
            pointsProfile ? pointsProfile->allowedTypeValues() : "departure,waypoint,destination,home,invalid";
        for (const char* name : {"name", "description"})
            values.attr(name) = read(&point, name, std::wstring());
        // Only the raw coordinate is taken over; the position and the edge found for the original
        // are not copied here.
        if (const attribute* unsnapped = point.attpc("unsnapped_coordinate"); unsnapped && !unsnapped->isNull())
            values.attr("unsnapped_coordinate") = unsnapped->coordConstValue();
        std::string type = read(&point, "type", std::string("invalid"));
        // A home point has no role of its own in a route: in first place it becomes the departure,
        // anywhere else the destination.
        if (type == "home")
            type = i == 0 ? "departure" : "destination";
        values.attr("type") = attribute(type.empty() ? "invalid" : type.c_str(), allowed);
        values.attr("rtg_points_set_name") = rtgPointsSetName();
        // The copy keeps what routes read of a point beyond its place.
        values.attr("turn_back_disabled") = read(&point, "turn_back_disabled", false);
        const usrObject copy(values, pointsProfile);
        usrObjectLoose byId;
        byId.attr("_id") = read(&copy, "_id", 0u);
        // Constructing the copy with the points profile may already have stored it. The lookup by
        // id prevents a second insert of the same point.
        if (store.fetch(byId).empty())
            store.insert(copy);
        m_routingPoints.push_back(copy);
    }
}

Route::~Route()
{
    // Runs over a copy of the list, so the loop stays valid even if a handle changes the
    // registration while being detached. It comes first so that no handle refers to the route
    // while its contents are torn down.
    for (RouteEdge* handle : std::vector<RouteEdge*>(m_handles))
        handle->routeDeleted();
    m_handles.clear();
    unhighlight();
    // Erases the copies made by the constructor, found by the set name unique to this route. An
    // exception from the store is caught and reported here because leaving a destructor with one
    // would end the program.
    try {
        usrObjectLoose filter;
        filter.attr("rtg_points_set_name") = rtgPointsSetName();
        m_routingPoints.clear();
        m_core.tube().erase(filter);
        if (routing::ARouting* engine = m_core.routingEngine())
            engine->releaseMemory();
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
    m_cache.clear();
    // Emptied explicitly while the route is still intact, since stage destructors erase their line
    // objects and stages point back to the route.
    m_stages.clear();
}

std::wstring Route::rtgPointsSetName() const
{
    return L"__copy_for_route_" + std::to_wstring(m_id);
}

void Route::appendStage(const RouteStage& stage)
{
    // Stores a copy, which starts without line objects. Stages should be complete before length()
    // or time() is asked, because those totals are kept once computed.
    m_stages.push_back(stage);
}

RouteStage& Route::routeStage(unsigned index)
{
    // std::next past the end would be undefined behaviour, so the index is checked first and
    // reported as std::out_of_range.
    if (index >= m_stages.size())
        throw std::out_of_range("route stage index");
    return *std::next(m_stages.begin(), index);
}

const RouteStage& Route::routeStage(unsigned index) const
{
    if (index >= m_stages.size())
        throw std::out_of_range("route stage index");
    return *std::next(m_stages.begin(), index);
}

unsigned Route::length()
{
    // As a stage returns at least 1, a total of 0 can only mean that nothing has been added up yet
    // or that there are no stages. time() follows the same pattern.
    if (m_length == 0)
        for (RouteStage& stage : m_stages)
            m_length += stage.length();
    return m_length;
}

unsigned Route::time()
{
    if (m_time == 0)
        for (RouteStage& stage : m_stages)
            m_time += stage.time();
    return m_time;
}

void Route::routePositionAdded(RouteEdge* handle)
{
    // A handle is entered once at most, so the single erase in routePositionDeleted is enough to
    // forget it.
    if (std::find(m_handles.begin(), m_handles.end(), handle) == m_handles.end())
        m_handles.push_back(handle);
}

void Route::routePositionDeleted(RouteEdge* handle)
{
    const auto found = std::find(m_handles.begin(), m_handles.end(), handle);
    if (found != m_handles.end())
        m_handles.erase(found);
}

// Frees a place for one more evictable entry by dropping those with the oldest use. Permanent
// entries don't count towards the capacity: with capacity 3 and 5 entries, 2 of them permanent, 3
// >= 3 holds and one is evicted.
void Route::makeRoom()
{
    while (m_cache.size() - m_permanentCount >= m_capacity) {
        auto oldest = m_cache.end();
        for (auto entry = m_cache.begin(); entry != m_cache.end(); ++entry)
            if (entry->second.evictable && (oldest == m_cache.end() || entry->second.lastUse < oldest->second.lastUse))
                oldest = entry;
        // Nothing left that may be evicted; without this exit the loop would erase end().
        if (oldest == m_cache.end())
            return;
        m_cache.erase(oldest);
    }
}

// Returns the cached info of an edge, building it from the edge ids on a miss. The pointer leads
// into the cache, so it should be used before further lookups, which may evict the entry.
RouteEdgeInfo* Route::routeEdgeInfo(const RouteEdge& edge)
{
    if (!edge.valid())
        return nullptr;
    const unsigned key = cacheObjectId(edge);
    auto found = m_cache.find(key);
    if (found == m_cache.end()) {
        cacheRouteEdgeInfo(edge, RouteEdgeInfo(edge.edgeIds()), false);
        found = m_cache.find(key);
    }
    touch(found->second);
    return &found->second.info;
}

bool Route::cacheRouteEdgeInfo(const RouteEdge& edge, const RouteEdgeInfo& info, bool permanently)
{
    const unsigned key = cacheObjectId(edge);
    const auto found = m_cache.find(key);
    // An entry already present is kept with its info and its permanence; only its time of use is
    // renewed. Permanence is changed through setRouteEdgeInfoCachedPermanently.
    if (found != m_cache.end()) {
        touch(found->second);
        return true;
    }
    // Room is made before the insert, so the new entry can't be the one evicted. Permanent entries
    // need none, being outside the capacity.
    if (!permanently)
        makeRoom();
    CacheEntry entry{info, !permanently, ++m_useCounter};
    m_cache.emplace(key, std::move(entry));
    if (permanently)
        ++m_permanentCount;
    return true;
}

bool Route::routeEdgeInfoCached(const RouteEdge& edge) const
{
    return m_cache.count(cacheObjectId(edge)) != 0;
}

bool Route::routeEdgeInfoCachedPermanently(const RouteEdge& edge) const
{
    const auto found = m_cache.find(cacheObjectId(edge));
    return found != m_cache.end() && !found->second.evictable;
}

// Switches an existing entry between evictable and permanent and keeps m_permanentCount in step,
// on which the calculation in makeRoom rests. False means that the edge isn't cached.
bool Route::setRouteEdgeInfoCachedPermanently(const RouteEdge& edge, bool permanently)
{
    const auto found = m_cache.find(cacheObjectId(edge));
    if (found == m_cache.end())
        return false;
    // Already in the wanted state; counting again would falsify m_permanentCount.
    if (permanently == !found->second.evictable)
        return true;
    if (!permanently) {
        makeRoom(); // the entry is still permanent here, so never the one evicted
        found->second.evictable = true;
        --m_permanentCount;
        return true;
    }
    found->second.evictable = false;
    ++m_permanentCount;
    return true;
}

// Collects the geometry of the outer edges and the ids of everything between them, opens a
// highlight with the former and then adds the latter stage by stage. Returns true at once if the
// route is already highlighted.
bool Route::highlight(const std::wstring& group, const std::wstring& name, const std::wstring& scheme, bool view)
{
    if (isRouteHighlighted())
        return true;
    HighlightsProfile* highlights = m_core.highlightsProfile();
    if (!highlights)
        return false;
    try {
        std::vector<TmPoint<int>> tails;
        std::vector<unsigned> info;
        std::vector<std::vector<RtgIds>> middles;
        const TmPoint<int> separator(2147483647, 2147483647);
        unsigned stageIndex = 0;
        for (RouteStage& stage : m_stages) {
            const std::vector<routing::JoinedEdge>& edges = *stage.edges();
            const unsigned lastEdge = static_cast<unsigned>(edges.size()) - 1;
            for (const unsigned e : {0u, lastEdge}) {
                if (e == lastEdge && lastEdge == 0)
                    break;
                RouteEdge handle(this, stageIndex, e);
                if (RouteEdgeInfo* edgeInfo = routeEdgeInfo(handle)) {
                    const geometry::Vector& line = edgeInfo->coordinates();
                    tails.insert(tails.end(), line.points(), line.points() + line.count());
                }
                // Closes the run of points of one edge. It is added even if the edge has no info,
                // so in a stage of several edges the second run is still recognised as the last
                // edge.
                tails.push_back(separator);
            }
            std::vector<RtgIds> middle;
            // Joined edges are unfolded into their parts, and the very first and very last part of
            // the stage are left out. Edges of 2, 1 and 3 parts give 6 parts, 4 of which go into
            // middle.
            for (std::size_t j = 0; j < edges.size(); ++j)
                for (std::size_t k = 0; k < edges[j].size(); ++k) {
                    const bool firstPart = j == 0 && k == 0;
                    const bool lastPart = j + 1 == edges.size() && k + 1 == edges[j].size();
                    if (!firstPart && !lastPart)
                        middle.push_back(edges[j][k]);
                }
            // Three numbers per stage: the count of middle parts and the line models at its two
            // ends. They are needed by highlightStart, so the middles are gathered first and sent
            // only once the highlight has an id.
            info.push_back(static_cast<unsigned>(middle.size()));
            info.push_back(read(&m_routingPoints.at(stageIndex), "nearest_edge_line_model_id", 0u));
            info.push_back(read(&m_routingPoints.at(stageIndex + 1), "nearest_edge_line_model_id", 0u));
            middles.push_back(std::move(middle));
            ++stageIndex;
        }
        m_highlightId = highlights->highlightStart(group, name, scheme, view, view, view, false, info, tails);
        // A new highlight starts with nothing passed, so setPassedPoints counts from 0 again.
        m_passedPoints = 0;
        if (m_highlightId == 0)
            return false;
        for (const std::vector<RtgIds>& middle : middles)
            highlights->highlight(std::wstring(), middle, m_highlightId);
        highlights->highlightEnd(m_highlightId);
        return true;
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
    // Reached only after an exception. It removes a highlight that was started but not completed.
    unhighlight();
    return false;
}

// Succeeds without doing anything if there is no highlight. Otherwise the id is forgotten once the
// erase has returned, and the result tells whether exactly one object was removed; if the erase
// throws, the id is kept.
bool Route::unhighlight()
{
    HighlightsProfile* highlights = m_core.highlightsProfile();
    if (!highlights)
        return false;
    if (!isRouteHighlighted())
        return true;
    try {
        usrObjectLoose filter;
        filter.attr("_id") = m_highlightId;
        const unsigned erased = highlights->base() ? highlights->base()->erase(filter) : 0;
        m_highlightId = 0;
        return erased == 1;
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
    return false;
}

unsigned Route::highlightCategory() const
{
    HighlightsProfile* highlights = m_core.highlightsProfile();
    // 0 stands for no category, both without a highlights profile and without a highlight.
    return highlights && isRouteHighlighted() ? highlights->routeHighlightCategory(m_highlightId) : 0;
}

bool Route::zoom()
{
    HighlightsProfile* highlights = m_core.highlightsProfile();
    if (!isRouteHighlighted() || !highlights || !highlights->base())
        return false;
    try {
        usrObjectLoose filter;
        filter.attr("_id") = m_highlightId;
        return highlights->base()->apply(filter, "zoom", nullptr);
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
    return false;
}

// Takes the total of points passed so far, not an increment, and removes the highlight from the
// newly passed ones. After 12, a call with 20 handles 8 and returns 8; a following 15 returns 0,
// as progress doesn't go backwards.
unsigned Route::setPassedPoints(const RouteEdge&, unsigned count)
{
    if (count <= m_passedPoints)
        return 0;
    const unsigned difference = count - m_passedPoints;
    m_passedPoints = count;
    if (HighlightsProfile* highlights = m_core.highlightsProfile())
        highlights->unhighlightLine(difference, m_highlightId, 1);
    return difference;
}

} // namespace rtg
