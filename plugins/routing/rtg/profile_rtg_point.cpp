/*
 * Declares the attributes and actions of a routing point and applies the rules by which points of
 * a set trade types and places. The constructor fills two handler tables indexed by action number;
 * actionDo and actIsEnabled look there first and fall back to the inherited profile. A handler
 * works on the one object it is given, while moves, exchanges and renumbering pick points by id
 * through a filter and run the "set_" actions on the store. The type has to be set before the
 * order, since only a waypoint accepts an order.
 */
#include "rtg/profile_rtg_point.h"

#include "kanagom/attribute.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"

#include <algorithm>
#include <cstring>

using namespace kanagom;
using user_entity::read;

namespace {

// The null name in the last row ends the table. The default of "order", 4294967295, is the largest
// unsigned and serves throughout as "no order", so such a waypoint sorts behind the numbered ones.
// The values of "type" must stay equal to allowedTypeValues(), which is used when a type is built
// for a filter or an action.
const _attr_dscr kAttributes[] = {
    {"source_dbs_data", atDbsIds, nullptr, L"Original data to be highlighted", -1, nullptr, false, L"", false},
    {"source_mpv_data", atMpvIdsArray, nullptr, L"Original data to be highlighted", -1, nullptr, false, L"", false},
    {"conversion", atString, nullptr, L"Effector data conversion name (XXX->MPV)", 16, nullptr, false, L"", false},
    {"rtg_points_set_name", atWstring, nullptr, L"Routing points set name", 128, nullptr, false, L"", true},
    {"unsnapped_coordinate", atCoord, nullptr, L"Original unsnapped coordinate", -1, nullptr, false, L"", true},
    {"prefered_direction", atInt, nullptr, L"Snap to edge with prefered direction", -1, nullptr, false, L"2147483647",
     false},
    {"type", atEnum, L"Type", L"Routing point type", 16, "departure,waypoint,destination,home,invalid", false, L"",
     true},
    {"turn_back_disabled", atBool, nullptr, L"Drive through or turn back enabled waypoint", -1, nullptr, false, L"0",
     true},
    {"town", atWstring, nullptr, L"Routing point town location", 64, nullptr, false, L"", false},
    {"order", atUint, nullptr, L"Waypoint order", -1, nullptr, false, L"4294967295", true},
    {"pause", atUint, nullptr, L"Waypoint pause in minutes", -1, nullptr, false, L"0", true},
    {"nearest_edge_map_id", atUint, nullptr, L"Nearest edge map id", -1, nullptr, false, L"0", false},
    {"nearest_edge_parcell_id", atUint, nullptr, L"Nearest edge parcell id", -1, nullptr, false, L"0", false},
    {"nearest_edge_edge_id", atUint, nullptr, L"Nearest edge edge id", -1, nullptr, false, L"0", false},
    {"nearest_edge_line_model_id", atUint, nullptr, L"Nearest edge line map model id", -1, nullptr, false, L"0",
     false},
    {"edge_coordinates_part1", atCoordArray, nullptr, L"Edge coordinates from one end to the snapped position", -1,
     nullptr, false, L"", false},
    {"edge_coordinates_part2", atCoordArray, nullptr, L"Edge coordinates from the other end to the snapped position",
     -1, nullptr, false, L"", false},
    {"ratio_part1_to_whole", atDouble, nullptr, L"First edge part length to whole edge length ratio", -1, nullptr,
     false, L"0.0", false},
    {"passed", atBool, nullptr, L"Departure, waypoint or destination passed", -1, nullptr, false, L"0", true},
    {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

// The constructor walks this table up to the null name, so that row must stay last. A new row also
// needs an entry in the constructor's handler list, or actionDo returns false for it. Names that
// begin with "move_" get the enabling check that depends on "EffectorMeat".
const _action_dscr kActions[] = {
    {"set_rtg_points_set_name", "", L"Set routing points set name", L"Set routing points set name"},
    {"set_type", "", L"Set type", L"Set routing point type"},
    {"set_turn_back_disabled", "", L"Set turn back disabled", L"Set waypoint turn back disabled"},
    {"set_unsnapped_coordinate", "", L"Set unsnapped coordinate", L"Set routing point unsnapped coordinate"},
    {"set_order", "", L"Set waypoint order", L"Set waypoint order"},
    {"move_rtg_point_backward", "EffectorMeat", L"Move waypoint backward",
     L"Move waypoint backward before previous waypoint"},
    {"move_rtg_point_forward", "EffectorMeat", L"Move waypoint forward",
     L"Move waypoint forward behind following waypoint"},
    {"set_passed", "", L"Set passed flag", L"Set passed flag"},
    {nullptr, nullptr, nullptr, nullptr},
};

// The position of a point that has no place on a road. It is also the default when "position" is
// read, so a missing value and an explicit one at the int maximum are treated alike.
const TmPoint<int> kNowhere(2147483647, 2147483647);

} // namespace

// A null result doubles as the test for a type without a role: action_setType reports failure on
// it, metamorphoseHomePoint hides the point, and loadXML leaves the point out.
const wchar_t* profileRtgPoint::iconOf(const std::string& type)
{
    if (type == "departure")
        return L"routing-start.png";
    if (type == "waypoint")
        return L"routing-waypoint.png";
    if (type == "destination")
        return L"routing-end.png";
    if (type == "home")
        return L"routing-home.png";
    return nullptr;
}

profileRtgPoint::profileRtgPoint(tube* base, HighlightsProfile* highlights)
    : UserEntityCoreProfile(), UserEntityIconAndTextProfile(base, highlights)
{
    appendAttributes(kAttributes);
    attrSetSerialisable(attrIdx("name"), false);
    attrSetSerialisable(attrIdx("description"), false);
    attrSetUserEditable(attrIdx("icon_file_path"), false);

    // Must be taken before the class's own actions are parsed: an index below it is an inherited
    // action and may be passed on, an index from it upwards belongs to this class alone.
    m_baseActionCount = numOfActions();
    parse_dscr(nullptr, kActions, true);
    const auto count = static_cast<std::size_t>(numOfActions());
    // Both tables cover the inherited actions too; a null entry means that this class has no
    // handler of its own for that index.
    m_actionHandlers.assign(count, nullptr);
    m_enabledHandlers.assign(count, nullptr);
    const std::pair<const char*, PointDo> actions[] = {
        {"set_rtg_points_set_name", &profileRtgPoint::action_setRtgPointsSetName},
        {"set_type", &profileRtgPoint::action_setType},
        {"set_turn_back_disabled", &profileRtgPoint::action_setTurnBackDisabled},
        {"set_unsnapped_coordinate", &profileRtgPoint::action_setUnsnappedCoordinate},
        {"set_order", &profileRtgPoint::action_setOrder},
        {"move_rtg_point_backward", &profileRtgPoint::action_rtgPointMoveBackward},
        {"move_rtg_point_forward", &profileRtgPoint::action_rtgPointMoveForward},
        {"set_passed", &profileRtgPoint::action_setPassed},
        {"show", &profileRtgPoint::action_show},
        {"highlight", &profileRtgPoint::action_highlight},
    };
    // "show" and "highlight" are not in kActions but are inherited actions taken over here, so a
    // name that is not found is skipped instead of being used as an index.
    for (const auto& [name, handler] : actions) {
        const int index = actIdx(name);
        if (index >= 0)
            m_actionHandlers[static_cast<std::size_t>(index)] = handler;
    }
    // Only the rows of kActions get an enabling check; "show" and "highlight" keep the inherited
    // one, although their handlers were replaced above.
    for (const _action_dscr* row = kActions; row->name; ++row) {
        const bool moves = std::strncmp(row->name, "move_", 5) == 0;
        m_enabledHandlers[static_cast<std::size_t>(actIdx(row->name))] =
            moves ? &profileRtgPoint::action_isRtgPointMoveEnabled : &profileRtgPoint::action_isSetAttributeEnabled;
    }
}

profileRtgPoint::~profileRtgPoint() = default;

std::string profileRtgPoint::name() const
{
    return "routing_point";
}

const char* profileRtgPoint::allowedTypeValues() const
{
    return "departure,waypoint,destination,home,invalid";
}

bool profileRtgPoint::actionDo(usrObject& object, int action, const attrSet* params)
{
    // The test has to come before the cast: -1 would turn into a huge index, find no handler, and
    // then count as an inherited action because -1 is below m_baseActionCount.
    if (action < 0)
        return false;
    const auto index = static_cast<std::size_t>(action);
    const PointDo handler = index < m_actionHandlers.size() ? m_actionHandlers[index] : nullptr;
    // No handler for an inherited index means the base profile does the work; for one of this
    // class's own indexes it means the action is refused.
    if (!handler)
        return action < m_baseActionCount ? UserEntityIconAndTextProfile::actionDo(object, action, params) : false;
    return (this->*handler)(object, params);
}

bool profileRtgPoint::actIsEnabled(usrObject& object, int action) const
{
    if (action < 0)
        return false;
    const auto index = static_cast<std::size_t>(action);
    const PointEnabled handler = index < m_enabledHandlers.size() ? m_enabledHandlers[index] : nullptr;
    // The same fallback as in actionDo, so an index is enabled by whichever class would carry it
    // out.
    if (!handler)
        return action < m_baseActionCount ? UserEntityIconAndTextProfile::actIsEnabled(object, action) : false;
    return (this->*handler)(object);
}

// ---------------------------------------------------------------------------------------------
// Filters and helpers

usrObjectLoose profileRtgPoint::points(const std::wstring& set, const char* type) const
{
    usrObjectLoose filter;
    filter.attr("_profile") = std::string("routing_point");
    filter.attr("rtg_points_set_name") = set;
    // A null type leaves the attribute out of the filter, which then matches points of every type
    // in the set.
    if (type)
        filter.attr("type") = attribute(type, allowedTypeValues());
    return filter;
}

usrObjectLoose profileRtgPoint::byId(const usrObject& point) const
{
    // Selects by the stored id alone, so the filter still finds the point after its set, type or
    // order has changed in the middle of an exchange.
    usrObjectLoose filter;
    filter.attr("_id") = read(&point, "_id", 0u);
    return filter;
}

bool profileRtgPoint::apply(const usrObjectLoose& filter, const char* action, const usrObjectLoose* params) const
{
    // False without a store, so callers that only apply actions need no check of their own.
    return base() && base()->apply(filter, action, params);
}

bool profileRtgPoint::moveIntoSet(const usrObject& point, const std::wstring& set) const
{
    usrObjectLoose params;
    params.attr("rtg_points_set_name") = set;
    return apply(byId(point), "set_rtg_points_set_name", &params);
}

// ---------------------------------------------------------------------------------------------
// Handlers

bool profileRtgPoint::action_isSetAttributeEnabled(usrObject&) const
{
    return true;
}

bool profileRtgPoint::action_isRtgPointMoveEnabled(usrObject&) const
{
    return eff("EffectorMeat") != nullptr;
}

bool profileRtgPoint::action_setRtgPointsSetName(usrObject& point, const attrSet* params)
{
    point.attr("rtg_points_set_name") = read(params, "rtg_points_set_name", std::wstring());
    return true;
}

bool profileRtgPoint::action_setPassed(usrObject& point, const attrSet* params)
{
    point.attr("passed") = read(params, "passed", false);
    return true;
}

bool profileRtgPoint::action_setTurnBackDisabled(usrObject& point, const attrSet* params)
{
    point.attr("turn_back_disabled") = read(params, "turn_back_disabled", false);
    return true;
}

bool profileRtgPoint::action_setOrder(usrObject& point, const attrSet* params)
{
    // Departure, destination and home have no order. A point that becomes a waypoint must
    // therefore get its type first, or its new order is refused here.
    if (read(&point, "type", std::string()) != "waypoint")
        return false;
    // Without an "order" argument the present value is taken, so the action changes nothing and
    // still succeeds.
    const unsigned order = read(params, "order", read(&point, "order", 4294967295u));
    if (order != read(&point, "order", 4294967295u))
        point.attr("order") = order;
    return true;
}

bool profileRtgPoint::action_setType(usrObject& point, const attrSet* params)
{
    const std::string type = read(params, "type", std::string());
    attribute& cell = point.attr("type");
    // A cell that was never set has no list of allowed values yet, so it gets one before the type
    // is assigned.
    if (cell.isNull())
        cell.setAllowedValues(allowedTypeValues());
    // The type is written before the icon is looked up: setting "invalid" changes the type, leaves
    // the old icon and returns false.
    cell = type;
    const wchar_t* icon = iconOf(type);
    if (!icon)
        return false;
    // Spares the icon action when the icon already fits, for instance when the type is set to the
    // value it had.
    if (read(&point, "icon_file_path", std::wstring()) == icon)
        return true;
    usrObjectLoose iconParams;
    iconParams.attr("icon_file_path") = attribute(icon, atFilePath);
    return UserEntityCoreProfile::apply(UO2ID(point), "set_icon_file_path", &iconParams);
}

bool profileRtgPoint::action_show(usrObject& point, const attrSet* params)
{
    // A point without a road position has nowhere to be drawn, so showing a whole set passes over
    // it.
    if (read(&point, "position", kNowhere) == kNowhere)
        return false;
    return UserEntityCoreProfile::action_show(point, params);
}

bool profileRtgPoint::action_highlight(usrObject& point, const attrSet* params)
{
    // A point whose status is 0 or less is refused as well; a missing status reads as 2 and
    // passes.
    if (read(&point, "position", kNowhere) == kNowhere || read(&point, "status", 2) <= 0)
        return false;
    return UserEntityCoreProfile::action_highlight(point, params);
}

bool profileRtgPoint::action_rtgPointMoveBackward(usrObject& point, const attrSet*)
{
    return move(point, true);
}

bool profileRtgPoint::action_rtgPointMoveForward(usrObject& point, const attrSet*)
{
    return move(point, false);
}

// ---------------------------------------------------------------------------------------------
// Route order

int profileRtgPoint::compareRtgPoints(const usrObject& a, const usrObject& b) const
{
    // Ranks departure, waypoints, destination, home. Two waypoints compare by order, so 0 against
    // 2 gives -1, and equal orders give 1. The answer is not symmetric: two departures give -1
    // either way round and two homes give 1, so this must not be handed to std::sort, which needs
    // a strict weak ordering.
    const std::string ta = read(&a, "type", std::string());
    const std::string tb = read(&b, "type", std::string());
    if (ta == "departure")
        return -1;
    if (ta == "waypoint") {
        if (tb == "departure")
            return 1;
        if (tb == "waypoint")
            return read(&a, "order", 4294967295u) < read(&b, "order", 4294967295u) ? -1 : 1;
        return -1;
    }
    if (ta == "destination")
        return tb == "home" ? -1 : 1;
    if (ta == "home")
        return 1;
    return 0;
}

std::vector<usrObject> profileRtgPoint::getRtgPoints(const std::wstring& set, bool positionedOnly,
                                                     const char* type) const
{
    if (!base())
        return {};
    std::vector<usrObject> found = base()->fetch(points(set, type));
    // The filter cannot express "has a position", so the points without one are removed after the
    // fetch.
    if (positionedOnly)
        std::erase_if(found, [](const usrObject& p) { return read(&p, "position", kNowhere) == kNowhere; });
    return found;
}

std::vector<usrObject> profileRtgPoint::getOrderedRtgPoints(const std::wstring& set, bool positionedOnly,
                                                            const char* type) const
{
    std::vector<usrObject> found = getRtgPoints(set, positionedOnly, type);
    // A plain exchange sort, which ends after a fixed number of comparisons whatever
    // compareRtgPoints answers for equal points. Destination, waypoint 1, departure, waypoint 0
    // becomes departure, waypoint 0, waypoint 1, destination.
    for (std::size_t i = 0; i + 1 < found.size(); ++i)
        for (std::size_t j = i + 1; j < found.size(); ++j)
            if (compareRtgPoints(found[i], found[j]) == 1)
                std::swap(found[i], found[j]);
    return found;
}

unsigned profileRtgPoint::getRtgPointsCount(const std::wstring& set, bool positionedOnly, const char* type) const
{
    return static_cast<unsigned>(getRtgPoints(set, positionedOnly, type).size());
}

bool profileRtgPoint::getHomePoint(usrObject& home, bool positionedOnly) const
{
    // The home point is known by its set, not by its type, and the first one found is taken. When
    // there is none, the caller's object is left untouched.
    const std::vector<usrObject> found = getRtgPoints(L"__home", positionedOnly, nullptr);
    if (found.empty())
        return false;
    home = found.front();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Types, exchanges and moves

bool profileRtgPoint::changeRoutingPointType(const usrObject& point, const usrObjectLoose& role) const
{
    if (!base())
        return false;
    // The comparisons below read the caller's object, while the changes go to the stored point
    // through this filter. An action is run only where the role differs.
    const usrObjectLoose filter = byId(point);
    const std::string type = read(&role, "type", std::string());
    if (type != read(&point, "type", std::string())) {
        usrObjectLoose params;
        params.attr("type") = attribute(type.c_str(), allowedTypeValues());
        apply(filter, "set_type", &params);
    }
    const unsigned order = read(&role, "order", 4294967295u);
    // Comes after "set_type" because action_setOrder accepts waypoints only. A departure given the
    // role of waypoint 0 first becomes a waypoint and then gets order 0; a point that stops being
    // a waypoint keeps its old number.
    if (type == "waypoint" && read(&point, "order", 4294967295u) != order) {
        usrObjectLoose params;
        params.attr("order") = order;
        apply(filter, "set_order", &params);
    }
    return true;
}

namespace {

// Captures type and order as a separate set of values, so that a role can be handed to another
// point after its first owner has changed.
usrObjectLoose roleOf(const usrObject& point, const char* allowed)
{
    usrObjectLoose role;
    role.attr("type") = attribute(read(&point, "type", std::string("invalid")).c_str(), allowed);
    role.attr("order") = read(&point, "order", 4294967295u);
    return role;
}

} // namespace

bool profileRtgPoint::switchRoutingPoints(const usrObject& a, const usrObject& b) const
{
    if (!base())
        return false;
    // Only the first point's set is read, and that point returns to it at the end, so both points
    // must belong to the same set.
    const std::wstring set = read(&a, "rtg_points_set_name", std::wstring());
    // Both roles are taken before anything changes. With departure A and waypoint B of order 0, A
    // becomes waypoint 0 while out of the set, B becomes the departure, and A then comes back.
    const usrObjectLoose roleA = roleOf(a, allowedTypeValues());
    const usrObjectLoose roleB = roleOf(b, allowedTypeValues());
    // Out of its set for the exchange, so that the set never holds two points of one role.
    moveIntoSet(a, L"__temp");
    changeRoutingPointType(a, roleB);
    changeRoutingPointType(b, roleA);
    moveIntoSet(a, set);
    return true;
}

void profileRtgPoint::updateWaypointsOrderValues(const std::wstring& set) const
{
    if (!base())
        return;
    // Closes gaps and makes the numbers start at 0: waypoints with orders 1, 3 and 4 end up as 0,
    // 1 and 2.
    std::vector<usrObject> waypoints = base()->fetch(points(set, "waypoint"));
    for (std::size_t i = 0; i + 1 < waypoints.size(); ++i)
        for (std::size_t j = i + 1; j < waypoints.size(); ++j)
            if (read(&waypoints[i], "order", 4294967295u) > read(&waypoints[j], "order", 4294967295u))
                std::swap(waypoints[i], waypoints[j]);
    // Working upwards matters. With distinct orders the number j is never above the waypoint's old
    // one and the later waypoints all have higher numbers, so no two waypoints share an order on
    // the way.
    for (std::size_t j = 0; j < waypoints.size(); ++j) {
        if (read(&waypoints[j], "order", 4294967295u) == j)
            continue;
        // Set and type stay in the filter beside the id, so the number reaches the point only
        // while it is still a waypoint of this set.
        usrObjectLoose filter = points(set, "waypoint");
        filter.attr("_id") = read(&waypoints[j], "_id", 0u);
        usrObjectLoose params;
        params.attr("order") = static_cast<unsigned>(j);
        apply(filter, "set_order", &params);
    }
}

// The moves work on the point's actual place in the route order, not on a place computed from
// its number: a set whose first waypoint became its departure keeps numbering from 1 until it
// is renumbered, and a place taken from "order" would then be one off.
bool profileRtgPoint::move(usrObject& point, bool backward)
{
    if (!base())
        return false;
    RedrawBlocker bracket(*this);
    const std::string type = read(&point, "type", std::string());
    // These two already stand at the end of the route they would move towards.
    if (type == (backward ? "departure" : "destination"))
        return false;
    const std::wstring set = read(&point, "rtg_points_set_name", std::wstring());
    // Points without a position are included, since they hold a place in the route order too.
    const std::vector<usrObject> route = getOrderedRtgPoints(set, false, nullptr);
    if (route.size() == 1)
        return false;
    const unsigned id = read(&point, "_id", 0u);
    const auto found = std::find_if(route.begin(), route.end(),
                                    [id](const usrObject& p) { return read(&p, "_id", 0u) == id; });
    if (found == route.end())
        return false;
    const auto k = static_cast<std::size_t>(found - route.begin());
    // The home point of a set stands after its destination and has no place in the route.
    if (type == "home")
        return false;
    usrObjectLoose role;
    // No neighbour is left on that side, so the point takes the role of that end. In a set of
    // waypoints 0 and 1 without a departure, moving the first backward makes it the departure, and
    // the other is renumbered from 1 to 0. The size test must precede the look at route[k + 1],
    // which would otherwise run past the end; a home point there counts as the end.
    if (backward ? k == 0 : k + 1 >= route.size() || read(&route[k + 1], "type", std::string()) == "home") {
        role.attr("type") = attribute(backward ? "departure" : "destination", allowedTypeValues());
        changeRoutingPointType(point, role);
        updateWaypointsOrderValues(set);
        return true;
    }
    // Refers to the fetched route, whose positions stay valid for the test below because an
    // exchange trades type and order, not positions.
    const usrObject& passed = backward ? route[k - 1] : route[k + 1];
    if (backward)
        switchRoutingPoints(route[k - 1], route[k]);
    else
        switchRoutingPoints(route[k], route[k + 1]);
    // Passing a point that has no place on the map would look like no move at all, so the move
    // goes on until a positioned point is passed or the end of the route is reached.
    if (read(&passed, "position", kNowhere) == kNowhere)
        return move(point, backward);
    return true;
}

bool profileRtgPoint::actionDestroy(usrObject& point)
{
    if (read(&point, "type", std::string()) == "waypoint")
        updateWaypointsOrderValues(read(&point, "rtg_points_set_name", std::wstring()));
    return UserEntityCoreProfile::actionDestroy(point);
}
