#pragma once

// A computed route: its own copies of the routing points it runs through (the set
// "__copy_for_route_<id>"), the vehicle profile, and one stage per pair of consecutive points,
// each holding the joined edges the engine found. Handles (RouteEdge) name one joined edge of a
// route by stage and edge index and register with the route, which invalidates them when it
// goes. The route keeps the edge information of its joined edges in a cache, draws itself as
// one highlight and sums its length and time.

#include "rtg/route_edge_info.h"
#include "routing/joined_edge.h"
#include "routing/vehicles_profile.h"

#include "kanagom/usr_object.h"
#include "tie_deps/signpost.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AtlasComposer;
class HighlightsProfile;
class UserEntityLineProfile;
namespace kanagom {
class tube;
}

namespace rtg {

class Route;
class RtgCore;

class RouteEdge {
public:
    explicit RouteEdge(Route* route = nullptr, unsigned stage = 0xFFFFFFFFu, unsigned edge = 0xFFFFFFFFu);
    RouteEdge(const RouteEdge& other);
    RouteEdge& operator=(const RouteEdge& other);
    virtual ~RouteEdge();

    void init(Route* route, unsigned stage, unsigned edge);
    virtual void invalidate() { init(nullptr, 0, 0); }
    // The route goes: the handle forgets it without unregistering.
    void routeDeleted();
    virtual bool valid() const;

    Route* route() const { return m_pRoute; }
    unsigned routeStage() const { return m_stage; }
    unsigned stageEdge() const { return m_edge; }
    const routing::JoinedEdge& edgeIds() const;
    RouteEdgeInfo* routeEdgeInfo() const;

    bool isFirstStageEdge() const { return m_edge == 0; }
    bool isFirstRouteEdge() const { return m_stage == 0 && m_edge == 0; }
    bool isLastStageEdge() const;
    bool isLastRouteEdge() const;

    // The next and the previous joined edge of the route, across stages; null (the handle
    // unchanged) at either end.
    RouteEdge* operator++();
    RouteEdge* operator--();

    bool operator==(const RouteEdge& other) const
    {
        return m_pRoute == other.m_pRoute && m_stage == other.m_stage && m_edge == other.m_edge;
    }
    bool operator!=(const RouteEdge& other) const { return !(*this == other); }
    // By stage, then edge; the route is not compared, so handles of two routes at the same
    // place are neither less nor greater (nor equal).
    bool operator<(const RouteEdge& other) const
    {
        return m_stage < other.m_stage || (m_stage == other.m_stage && m_edge < other.m_edge);
    }
    bool operator<=(const RouteEdge& other) const { return *this < other || *this == other; }
    bool operator>(const RouteEdge& other) const { return other < *this; }
    bool operator>=(const RouteEdge& other) const { return *this > other || *this == other; }

protected:
    Route* m_pRoute = nullptr;
    unsigned m_stage = 0xFFFFFFFFu;
    unsigned m_edge = 0xFFFFFFFFu;
};

class RoutePosition;

class RouteStage {
public:
    // Takes the vector of joined edges.
    RouteStage(Route& route, unsigned index, std::vector<routing::JoinedEdge>* edges);
    // A deep copy of the joined edges, without the line objects.
    RouteStage(const RouteStage& other);
    RouteStage& operator=(const RouteStage&) = delete;
    ~RouteStage();

    unsigned index() const { return m_index; }
    const std::vector<routing::JoinedEdge>* edges() const { return m_edges.get(); }
    const routing::JoinedEdge& lastStageEdge() const { return m_edges->back(); }
    std::wstring fromName() const;
    std::wstring toName() const;
    // Metres and seconds, never 0.
    unsigned length();
    unsigned time();
    // The positions at the start of the stage and at the end of its last joined edge.
    RoutePosition routeStageStartPosition() const;
    RoutePosition routeStageEndPosition() const;

    // The line objects that draw the stage's first and last joined edges, made on first demand;
    // 0 when none can be made (a stage of one joined edge has no last one of its own).
    unsigned firstEdgeLineUserObjectID(kanagom::tube& store);
    unsigned lastEdgeLineUserObjectID(kanagom::tube& store);

    static bool createUserEntityLineProfile(kanagom::tube* store, HighlightsProfile* highlights);
    static void deleteUserEntityLineProfile();
    static void newHighlightsProfile(HighlightsProfile* highlights);

protected:
    const kanagom::usrObject& rtgPointFrom() const;
    const kanagom::usrObject& rtgPointTo() const;

private:
    unsigned makeLine(kanagom::tube& store, const kanagom::usrObject& point, unsigned edge);

    Route* m_pRoute;
    unsigned m_index;
    std::unique_ptr<std::vector<routing::JoinedEdge>> m_edges;
    unsigned m_length = 0;
    unsigned m_time = 0;
    unsigned m_firstEdgeLineId = 0;
    unsigned m_lastEdgeLineId = 0;

    static UserEntityLineProfile* m_pUserEntityLineProfile;
};

class Route {
public:
    // One announced manoeuvre of an itinerary: the edge at whose end it lies, the road from the
    // previous record to there, and the road the driver turns into.
    struct RouteItineraryData {
        RouteEdge m_edge;
        unsigned m_metres = 0;
        unsigned m_seconds = 0;
        Manoeuvre m_manoeuvre;
        std::wstring m_roadName;
        std::wstring m_roadNumber;
        std::wstring m_roadType;
        std::wstring m_settlementName;
    };

    Route(RtgCore& core, const std::vector<kanagom::usrObject>& points, const routing::VehiclesProfile& profile,
          unsigned cacheCapacity);
    Route(const Route&) = delete;
    Route& operator=(const Route&) = delete;
    virtual ~Route();

    unsigned id() const { return m_id; }
    RtgCore& rtgCore() { return m_core; }
    const RtgCore& rtgCore() const { return m_core; }
    const std::vector<kanagom::usrObject>& routingPoints() const { return m_routingPoints; }
    const routing::VehiclesProfile& vehicleProfile() const { return m_profile; }

    void appendStage(const RouteStage& stage);
    unsigned routeStagesCount() const { return static_cast<unsigned>(m_stages.size()); }
    RouteStage& routeStage(unsigned index);
    const RouteStage& routeStage(unsigned index) const;
    const RouteStage& lastRouteStage() const { return m_stages.back(); }
    std::wstring fromName() const { return m_stages.front().fromName(); }
    std::wstring toName() const { return m_stages.back().toName(); }
    unsigned length();
    unsigned time();

    RouteEdgeInfo* routeEdgeInfo(const RouteEdge& edge);
    bool cacheRouteEdgeInfo(const RouteEdge& edge, const RouteEdgeInfo& info, bool permanently);
    bool routeEdgeInfoCached(const RouteEdge& edge) const;
    bool routeEdgeInfoCachedPermanently(const RouteEdge& edge) const;
    bool setRouteEdgeInfoCachedPermanently(const RouteEdge& edge, bool permanently);
    static unsigned cacheObjectId(const RouteEdge& edge) { return (edge.routeStage() << 16) | edge.stageEdge(); }
    static unsigned cacheObjectStage(unsigned key) { return key >> 16; }
    static unsigned cacheObjectEdge(unsigned key) { return key & 0xFFFF; }

    bool highlight(const std::wstring& group, const std::wstring& name, const std::wstring& scheme, bool view);
    bool unhighlight();
    bool isRouteHighlighted() const { return m_highlightId != 0; }
    unsigned highlightCategory() const;
    unsigned highlightId() const { return m_highlightId; }
    bool zoom();
    unsigned setPassedPoints(const RouteEdge& edge, unsigned count);

    // Moves the handle to the next edge (from itself on) whose manoeuvre is at least that
    // significant, or whose end is a route event; false, the handle on the last edge, when none.
    bool nextManoeuvre(RouteEdge& edge, ManoeuvreSignificance significance);
    bool nextManoeuvre(const AtlasComposer& atlas, RouteEdge& edge, ManoeuvreSignificance significance,
                       bool stopAtRouteEvents);
    // Up to `count` records from the handle on; the handle ends on the edge after the last
    // record, or invalid when the route ran out.
    std::vector<RouteItineraryData> itineraryData(const AtlasComposer& atlas, RouteEdge& edge, unsigned count,
                                                  ManoeuvreSignificance significance, bool stopAtRouteEvents);
    // The next signpost from `edge` on (the handle stays on the signpost's edge) and, in
    // `manoeuvre`, the edge of the manoeuvre it belongs to; empty, both invalid, when none.
    std::vector<std::vector<tie_deps::ASignpost::Element>> nextSignpost(RouteEdge& edge, RouteEdge& manoeuvre,
                                                                        tie_deps::ASignpost& signposts);
    // The lanes of the next edge from `edge` on that has any, and in `position` where to show
    // them: 500 m before its junction on a motorway, 200 m elsewhere. Empty, the handle invalid,
    // when none.
    std::vector<tie_deps::ALane::OneLane> nextLanesInfo(RoutePosition& position, RouteEdge& edge,
                                                        tie_deps::ALane& lanes);
    // The polyline of the arrow that shows one manoeuvre: 50 m of approach, a roundabout and a
    // manoeuvre joined to it, and the departure.
    geometry::Vector manoeuvreArrowCoordinates(unsigned stage, unsigned edge, ManoeuvreSignificance significance);

    // For tests, which expect the first route of a run to be 1.
    static void resetUniqueRouteId() { m_uniqueRouteId = 1; }

private:
    friend class RouteEdge;
    struct CacheEntry {
        RouteEdgeInfo info;
        bool evictable = true;
        unsigned lastUse = 0;
    };

    std::wstring rtgPointsSetName() const;
    void routePositionAdded(RouteEdge* handle);
    void routePositionDeleted(RouteEdge* handle);
    void makeRoom();
    void touch(CacheEntry& entry) { entry.lastUse = ++m_useCounter; }

    RtgCore& m_core;
    unsigned m_id;
    std::vector<kanagom::usrObject> m_routingPoints;
    routing::VehiclesProfile m_profile;
    std::list<RouteStage> m_stages;
    std::vector<RouteEdge*> m_handles;
    unsigned m_length = 0;
    unsigned m_time = 0;
    unsigned m_useCounter = 0;
    std::map<unsigned, CacheEntry> m_cache;
    unsigned m_capacity = 0;
    unsigned m_permanentCount = 0;
    unsigned m_highlightId = 0;
    unsigned m_passedPoints = 0;

    static unsigned m_uniqueRouteId;
};

} // namespace rtg
