#pragma once

// Routing points as user objects ("routing_point"): map icons with a label that carry a type
// (departure, waypoint, destination, home), the set they belong to, a waypoint order and the
// road edge they are snapped to. A route runs through the points of one set in route order: the
// departure, the waypoints by ascending order, the destination.
//
// Sets: " " is the current set that the routing dialog edits, "__home" holds the home point,
// names beginning with two underscores are transient ("__temp", "__temp2" during exchanges,
// "__copy_for_route_<id>" for the points a route keeps) and never saved; others are saved sets.
//
// The class is the routing point profile of three concerns, in three sources: the rules of types,
// orders and moves (profile_rtg_point.cpp), creation with snapping to the nearest road edge and
// the edge queries (profile_rtg_point_snap.cpp), and whole sets with their XML file
// (profile_rtg_point_sets.cpp).

#include "profiles/user_entity_icon_and_text_profile.h"

#include "common/geometry/vector.h"
#include "common/tm_point.h"
#include "kanagom/map_values.h"
#include "magma/find_processor.h"
#include "routing/rtg_ids.h"

#include <string>
#include <vector>

namespace filedriver {
class FilePath;
}
namespace routing {
class ARouting;
}

class profileRtgPoint : public UserEntityIconAndTextProfile {
public:
    // Metres within which road edges are searched for a point.
    static constexpr unsigned m_maxNearestEdgeDistance = 10000;
    static constexpr int kNoPosition = 2147483647;

    profileRtgPoint(kanagom::tube* base, HighlightsProfile* highlights);
    profileRtgPoint(const profileRtgPoint&) = default;
    profileRtgPoint& operator=(const profileRtgPoint&) = default;
    ~profileRtgPoint() override;

    std::string name() const override;
    void setRoutingEngine(routing::ARouting* routing)
    {
        m_pRouting = routing;
        forgetNearestEdges();
    }
    // Forgets the road edges found near points so far: the map they were found on changed.
    void forgetNearestEdges() const { m_nearest.clear(); }
    // "departure,waypoint,destination,home,invalid".
    const char* allowedTypeValues() const;

    bool actionDo(kanagom::usrObject& object, int action, const kanagom::attrSet* params) override;
    bool actIsEnabled(kanagom::usrObject& object, int action) const override;
    bool actionCreate(kanagom::usrObject& object) override;
    bool actionDestroy(kanagom::usrObject& object) override;

    // The points of a set in store order or in route order (a null type: every type; positioned
    // only: without the points no road edge was found for).
    std::vector<kanagom::usrObject> getRtgPoints(const std::wstring& set, bool positionedOnly, const char* type) const;
    std::vector<kanagom::usrObject> getOrderedRtgPoints(const std::wstring& set, bool positionedOnly,
                                                        const char* type) const;
    unsigned getRtgPointsCount(const std::wstring& set, bool positionedOnly, const char* type) const;
    bool getHomePoint(kanagom::usrObject& home, bool positionedOnly) const;

    // Road entities near a point, nearest first, and the first of them.
    std::vector<MpvDistance> findNearestEdges(const TmPoint<int>& point, unsigned count, unsigned maxDistance) const;
    MpvDistance findNearestEdge(const TmPoint<int>& point, unsigned maxDistance) const;
    MpvDistance findNearestEdge(const DbsIds& record, unsigned maxDistance) const;
    // The edge's polyline in driving order; false when the map has no such entity.
    bool getEdgeCoordinates(const RtgIdsEx& edge, geometry::Vector& out) const;
    void getEdgePartCoordinates(const kanagom::usrObject& point, bool firstPart, geometry::Vector& out) const;
    // The road's name, number, road type and settlement from its database record.
    bool getEdgeDbInfo(const RtgIds& edge, std::wstring& name, std::wstring& number, std::wstring& roadType,
                       std::wstring& settlement) const;

    // Whole sets (the routing dialog's operations).
    bool showRtgPointsSet(const std::wstring& set, bool showDeparture, bool showHome);
    bool reverseRoute(const std::wstring& set) const;
    bool copyRtgPointsSet(const std::wstring& from, const std::wstring& to, const char* type) const;
    void metamorphoseHomePoint(const char* role) const;
    bool optimizeWaypointsOrder(const std::wstring& set) const;
    // The sets file: loading replaces the saved sets, the home point and the current set by the
    // file's, and only once the whole file was read (a file that cannot be read changes nothing;
    // a bad set or point is left out with a log line). The points routes own stay.
    bool loadXML(const filedriver::FilePath& path);
    // Writes every set but the transient ones; false (logged) when the file cannot be saved.
    bool saveXML(const filedriver::FilePath& path) const;

protected:
    using PointDo = bool (profileRtgPoint::*)(kanagom::usrObject&, const kanagom::attrSet*);
    using PointEnabled = bool (profileRtgPoint::*)(kanagom::usrObject&) const;

    // The icon of a point type; null for a type without a role.
    static const wchar_t* iconOf(const std::string& type);
    // -1 puts a first, 1 puts b first, 0 for points of no role.
    int compareRtgPoints(const kanagom::usrObject& a, const kanagom::usrObject& b) const;
    bool changeRoutingPointType(const kanagom::usrObject& point, const kanagom::usrObjectLoose& role) const;
    bool switchRoutingPoints(const kanagom::usrObject& a, const kanagom::usrObject& b) const;
    void updateWaypointsOrderValues(const std::wstring& set) const;

    bool snapToNearestEdge(kanagom::usrObject& point);
    bool nameRoutingPoint(kanagom::usrObject& point);
    TmPoint<int> convertMpvData(const std::vector<MpvIds>& entities) const;
    TmPoint<int> convertDbsData(const DbsIds& record) const;

    bool action_setRtgPointsSetName(kanagom::usrObject& point, const kanagom::attrSet* params);
    bool action_setType(kanagom::usrObject& point, const kanagom::attrSet* params);
    bool action_setTurnBackDisabled(kanagom::usrObject& point, const kanagom::attrSet* params);
    bool action_setUnsnappedCoordinate(kanagom::usrObject& point, const kanagom::attrSet* params);
    bool action_setOrder(kanagom::usrObject& point, const kanagom::attrSet* params);
    bool action_setPassed(kanagom::usrObject& point, const kanagom::attrSet* params);
    bool action_show(kanagom::usrObject& point, const kanagom::attrSet* params);
    bool action_highlight(kanagom::usrObject& point, const kanagom::attrSet* params);
    bool action_rtgPointMoveBackward(kanagom::usrObject& point, const kanagom::attrSet* params);
    bool action_rtgPointMoveForward(kanagom::usrObject& point, const kanagom::attrSet* params);
    bool action_isSetAttributeEnabled(kanagom::usrObject& point) const;
    bool action_isRtgPointMoveEnabled(kanagom::usrObject& point) const;

    // A loose set for a filter or the arguments of an action; "type" gets its allowed values.
    kanagom::usrObjectLoose points(const std::wstring& set, const char* type) const;
    kanagom::usrObjectLoose byId(const kanagom::usrObject& point) const;
    // Runs an action on the points the filter selects.
    bool apply(const kanagom::usrObjectLoose& filter, const char* action, const kanagom::usrObjectLoose* params) const;
    bool moveIntoSet(const kanagom::usrObject& point, const std::wstring& set) const;
    // Creates a point as the store-owning wrapper does: false when its creation was refused.
    bool createPoint(const char* type, const std::wstring& set, const TmPoint<int>& unsnapped,
                     const std::wstring& name, const std::wstring& description) const;

    routing::ARouting* m_pRouting = nullptr;
    int m_baseActionCount = 0;
    std::vector<PointEnabled> m_enabledHandlers;
    std::vector<PointDo> m_actionHandlers;

private:
    bool move(kanagom::usrObject& point, bool backward);

    // The last answers of the map's search for road edges near a point, kept while a routing
    // engine is set and its map unchanged: a route snaps its copies of the points that were
    // just snapped, from the same coordinates.
    struct NearestEdges {
        TmPoint<int> point;
        unsigned count = 0;
        unsigned maxDistance = 0;
        std::vector<MpvDistance> found;
    };
    static constexpr std::size_t kNearestKept = 4;
    mutable std::vector<NearestEdges> m_nearest;
};
