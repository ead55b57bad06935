// Whole sets of routing points (show, reverse, copy, optimise the waypoint order, the home point's
// role) and the XML file that keeps them between sessions.

#include "rtg/profile_rtg_point.h"

#include "rtg/rtg_permutator.h"

#include "common/filedriver/file_op.h"
#include "common/filedriver/file_path.h"
#include "common/log_file.h"
#include "common/number.h"
#include "common/transcoder.h"
#include "common/xpath_node.h"
#include "kanagom/attribute.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"

#include <cerrno>
#include <cwchar>
#include <optional>
#include <set>

using namespace kanagom;
using user_entity::read;

namespace {

// Written to and read from the file like any other coordinate: 2147483647 is the highest value
// wholeNumber accepts, so a point without an unsnapped coordinate survives saving and loading.
const TmPoint<int> kNowhere(2147483647, 2147483647);
// loadXML keeps the points whose set name begins with this text, so the sets made for routes must
// use exactly this prefix.
const std::wstring kRouteCopyPrefix = L"__copy_for_route_";

// "__home" is the one exception among the names with two underscores: the home point is saved and
// loaded like a named set.
bool isTransient(const std::wstring& set)
{
    return set.size() >= 2 && set.compare(0, 2, L"__") == 0 && set != L"__home";
}

// A whole decimal number that fits 32 bits; nothing for any other text.
std::optional<int> wholeNumber(const std::wstring& text)
{
    if (text.empty())
        return std::nullopt;
    // The stop position catches text without digits as well as text after the number: "12a" stops
    // at "a" and "abc" at its first letter, and both are refused. The range is tested on the
    // 64-bit value, before the cast could cut it.
    wchar_t* end = nullptr;
    errno = 0;
    const long long value = std::wcstoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != L'\0' || value < -2147483648LL || value > 2147483647LL)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

bool profileRtgPoint::showRtgPointsSet(const std::wstring& set, bool showDeparture, bool showHome)
{
    if (!base())
        return false;
    RedrawBlocker bracket(*this);
    // Hides the points of every set first, so that nothing of a set shown earlier stays on the
    // map. The selected types are shown afterwards, and points without a position refuse "show"
    // and stay hidden.
    usrObjectLoose all;
    all.attr("_profile") = std::string("routing_point");
    apply(all, "hide", nullptr);
    if (showDeparture)
        apply(points(set, "departure"), "show", nullptr);
    apply(points(set, "waypoint"), "show", nullptr);
    apply(points(set, "destination"), "show", nullptr);
    if (showHome)
        apply(points(L"__home", "home"), "show", nullptr);
    return true;
}

bool profileRtgPoint::reverseRoute(const std::wstring& set) const
{
    if (!base())
        return false;
    RedrawBlocker bracket(*this);
    const std::vector<usrObject> route = getOrderedRtgPoints(set, false, nullptr);
    const std::size_t n = route.size();
    if (n == 0)
        return true;
    // Either end may be missing. The waypoints are counted without the ends that exist: departure,
    // three waypoints and destination give n = 5, first = 1 and waypoints = 3.
    const bool departure = read(&route.front(), "type", std::string()) == "departure";
    const bool destination = read(&route.back(), "type", std::string()) == "destination";
    const std::size_t first = departure ? 1 : 0;
    const std::size_t waypoints = n - (departure ? 1 : 0) - (destination ? 1 : 0);

    usrObjectLoose toDestination, toDeparture;
    toDestination.attr("type") = attribute("destination", allowedTypeValues());
    toDeparture.attr("type") = attribute("departure", allowedTypeValues());
    // With both ends present the old departure waits in "__temp" while the types change, so the
    // set does not hold two destinations or two departures. With a single end there is no partner,
    // and a change of type is enough.
    if (departure && destination) {
        moveIntoSet(route.front(), L"__temp");
        apply(byId(route.front()), "set_type", &toDestination);
        apply(byId(route.back()), "set_type", &toDeparture);
        moveIntoSet(route.front(), set);
    } else if (departure) {
        apply(byId(route.front()), "set_type", &toDestination);
    } else if (destination) {
        apply(byId(route.back()), "set_type", &toDeparture);
    }
    // Exchanges the orders in pairs from the outside in. With three waypoints only i = 0 runs: the
    // first gets order 2, the last gets order 0, and the middle one is not touched.
    for (std::size_t i = 0; waypoints > 1 && i < waypoints / 2; ++i) {
        const usrObject& a = route[first + i];
        const usrObject& b = route[first + waypoints - 1 - i];
        usrObjectLoose last, front;
        last.attr("order") = static_cast<unsigned>(waypoints - 1 - i);
        front.attr("order") = static_cast<unsigned>(i);
        moveIntoSet(a, L"__temp");
        apply(byId(a), "set_order", &last);
        apply(byId(b), "set_order", &front);
        moveIntoSet(a, set);
    }
    return true;
}

bool profileRtgPoint::copyRtgPointsSet(const std::wstring& from, const std::wstring& to, const char* type) const
{
    if (!base())
        return false;
    RedrawBlocker bracket(*this);
    // The source is read before the old points of the target are erased. A type limits both steps,
    // so the target's points of other types stay.
    const std::vector<usrObject> source = getOrderedRtgPoints(from, false, type);
    for (const usrObject& old : getRtgPoints(to, false, type))
        erase(read(&old, "_id", 0u));
    // createPoint takes no order number, so the points are created in route order. It gets the
    // unsnapped coordinate, from which the copy is snapped anew, and not the position already
    // found.
    for (const usrObject& p : source)
        createPoint(read(&p, "type", std::string("invalid")).c_str(), to,
                    read(&p, "unsnapped_coordinate", kNowhere), read(&p, "name", std::wstring()),
                    read(&p, "description", std::wstring()));
    return true;
}

void profileRtgPoint::metamorphoseHomePoint(const char* role) const
{
    usrObject home;
    if (!getHomePoint(home, false))
        return;
    const unsigned id = UO2ID(home);
    const std::string r = role ? role : "";
    // Only the appearance changes here; the stored type of the home point is left as it is, so it
    // can stand in for a missing departure or destination. Any other role, null included, hides
    // it.
    const wchar_t* icon = r == "departure" || r == "destination" || r == "home" ? iconOf(r) : nullptr;
    if (!icon) {
        UserEntityCoreProfile::apply(id, "hide", nullptr);
        return;
    }
    usrObjectLoose iconParams;
    iconParams.attr("icon_file_path") = attribute(icon, atFilePath);
    UserEntityCoreProfile::apply(id, "set_icon_file_path", &iconParams);
    usrObjectLoose zooms;
    zooms.attr("min_zoom") = 0;
    // As a home point it is limited to a zoom of 4000; as an end of the route it has the largest
    // int as its limit, in effect none.
    zooms.attr("max_zoom") = r == "home" ? 4000 : 2147483647;
    UserEntityCoreProfile::apply(id, "set_min_max_zoom", &zooms);
    UserEntityCoreProfile::apply(id, "show", nullptr);
}

bool profileRtgPoint::optimizeWaypointsOrder(const std::wstring& set) const
{
    if (!base())
        return false;
    std::vector<usrObject> route = getOrderedRtgPoints(set, false, nullptr);
    if (route.empty())
        return false;
    usrObject home;
    // A positioned home point closes the route at whichever end has only a waypoint. It is added
    // to the local list and not to the set.
    if (getHomePoint(home, true)) {
        if (read(&route.front(), "type", std::string()) == "waypoint")
            route.insert(route.begin(), home);
        if (read(&route.back(), "type", std::string()) == "waypoint")
            route.push_back(home);
    }
    const std::string start = read(&route.front(), "type", std::string());
    const std::string end = read(&route.back(), "type", std::string());
    // The search needs two fixed ends, so a route that is still open on one side is refused.
    if ((start != "departure" && start != "home") || (end != "destination" && end != "home"))
        return false;
    const std::size_t n = route.size();
    // Fewer than two waypoints between the ends leave nothing to reorder: departure, one waypoint
    // and destination make n = 3.
    if (n < 4)
        return false;

    rtgPermutator permutator;
    permutator.init(static_cast<unsigned>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const TmPoint<int> at = read(&route[i], "position", TmPoint<int>(0, 0));
        permutator.setEuclidianPoint(static_cast<unsigned>(i), at.x, at.y);
    }
    permutator.optimize(0, static_cast<unsigned>(n - 1));

    // All the waypoints leave the set before the first new number is given, so no number meets one
    // still in use. The loop skips both ends, which keeps a borrowed home point in its own set.
    for (std::size_t i = 1; i + 1 < n; ++i)
        moveIntoSet(route[i], L"__temp");
    // Starts at -1 so that the start, which uses up one step, leaves 0 for the first waypoint. The
    // order 0, 2, 1, 3 gives route[2] the number 0 and route[1] the number 1.
    int counter = -1;
    for (const unsigned k : permutator.order()) {
        if (k != 0 && k != n - 1) {
            // Taken out of "__temp" for the change as well, because the waypoints still waiting
            // there carry their old numbers and one of them may equal the new one.
            moveIntoSet(route[k], L"__temp2");
            usrObjectLoose params;
            params.attr("order") = static_cast<unsigned>(counter);
            apply(byId(route[k]), "set_order", &params);
            moveIntoSet(route[k], set);
        }
        ++counter;
    }
    return true;
}

bool profileRtgPoint::loadXML(const filedriver::FilePath& path)
{
    struct Point {
        std::string type;
        TmPoint<int> at;
    };
    struct Set {
        std::wstring name;
        std::vector<Point> points;
    };

    // The whole file first: one that cannot be read changes nothing.
    if (!filedriver::FileOp::isAccessAllowed(path, false)) {
        g_log.warning(false, L"Routing: the routing points file '%ls' cannot be read", path.c_str());
        return false;
    }
    const beacon::XPathNode document(path.c_str(), beacon::XPathNode::FromFile);
    if (!document.initialized() || document.evaluate(L"/routing_points").empty()) {
        g_log.warning(false, L"Routing: the routing points file '%ls' holds no routing points", path.c_str());
        return false;
    }
    std::vector<Set> sets;
    auto readPoints = [&](const beacon::XPathNode& element, Set& into) {
        for (const beacon::XPathNode& child : element.evaluate(L"*")) {
            const std::vector<beacon::XPathNode> lat = child.evaluate(L"lat");
            // Skipped without a log line, because an element without "lat", such as the "name" of
            // a set, is not a point.
            if (lat.empty())
                continue;
            const std::vector<beacon::XPathNode> lon = child.evaluate(L"lon");
            const std::wstring element = child.name() ? child.name() : L"";
            const std::string type = velm::Transcoder::codepage(element);
            const std::optional<int> y = wholeNumber(lat.front().value());
            const std::optional<int> x = lon.empty() ? std::nullopt : wholeNumber(lon.front().value());
            // The element's name is the point type, and iconOf decides whether it has a role. An
            // element "invalid", an unknown name, a missing "lon" or a coordinate that is no whole
            // number drops this point only.
            if (!iconOf(type) || !x || !y) {
                g_log.warning(false, L"Routing: a routing point '%ls' of the set '%ls' in '%ls' is left out",
                              element.c_str(), into.name.c_str(), path.c_str());
                continue;
            }
            into.points.push_back({type, TmPoint<int>(*x, *y)});
        }
    };
    for (const beacon::XPathNode& element : document.evaluate(L"/routing_points/set")) {
        const std::vector<beacon::XPathNode> names = element.evaluate(L"name");
        Set set{names.empty() ? std::wstring() : names.front().value(), {}};
        // A named set may not claim " ", which has an element of its own, nor a transient name,
        // which could mix its points with those of an exchange or a route.
        if (set.name.empty() || set.name == L" " || isTransient(set.name)) {
            g_log.warning(false, L"Routing: a routing points set without a usable name in '%ls' is left out",
                          path.c_str());
            continue;
        }
        readPoints(element, set);
        sets.push_back(std::move(set));
    }
    for (const beacon::XPathNode& element : document.evaluate(L"/routing_points/default_set")) {
        Set set{L" ", {}};
        readPoints(element, set);
        sets.push_back(std::move(set));
    }

    // Every point but those the routes own gives way to the file's.
    RedrawBlocker bracket(*this);
    usrObjectLoose all;
    all.attr("_profile") = std::string("routing_point");
    for (const usrObject& old : base() ? base()->fetch(all) : std::vector<usrObject>()) {
        // A comparison of the beginning only: "__copy_for_route_7" is kept, while " ", "__home"
        // and the saved sets are erased.
        if (read(&old, "rtg_points_set_name", std::wstring()).compare(0, kRouteCopyPrefix.size(), kRouteCopyPrefix) != 0)
            erase(read(&old, "_id", 0u));
    }
    // The points are created in the order of the file, which is how the waypoints keep their
    // sequence, since the file holds no order numbers.
    for (const Set& set : sets)
        for (const Point& p : set.points)
            createPoint(p.type.c_str(), set.name, p.at, L"", L"");
    return true;
}

bool profileRtgPoint::saveXML(const filedriver::FilePath& path) const
{
    beacon::XPathNode document(L"routing_points", beacon::XPathNode::NewDocument);
    std::vector<beacon::XPathNode> roots = document.evaluate(L"/routing_points");
    if (roots.empty())
        return false;
    beacon::XPathNode root = roots.front();
    // A std::set, so each set name is written once however many points carry it.
    std::set<std::wstring> names;
    usrObjectLoose all;
    all.attr("_profile") = std::string("routing_point");
    if (base())
        for (const usrObject& p : base()->fetch(all))
            names.insert(read(&p, "rtg_points_set_name", std::wstring()));
    for (const std::wstring& name : names) {
        if (isTransient(name))
            continue;
        beacon::XPathNode element;
        if (name == L" ") {
            element = root.addChild(L"default_set");
        } else {
            element = root.addChild(L"set");
            element.addChild(L"name").setValue(name);
        }
        // Written in route order, because the place in the file is the only record of a waypoint's
        // order.
        for (const usrObject& p : getOrderedRtgPoints(name, false, nullptr)) {
            const std::string type = read(&p, "type", std::string());
            beacon::XPathNode point =
                element.addChild(velm::Transcoder::unicode(type.empty() ? "invalid" : type).c_str());
            // The unsnapped coordinate is stored rather than the position, so a loaded point is
            // snapped again to the roads of the map in use then.
            const TmPoint<int> at = read(&p, "unsnapped_coordinate", kNowhere);
            point.addChild(L"lat").setValue(velm::WNumber::toWstring(at.y));
            point.addChild(L"lon").setValue(velm::WNumber::toWstring(at.x));
        }
    }
    if (!document.saveDocument(path.c_str())) {
        g_log.warning(false, L"Routing: the routing points cannot be saved to '%ls'", path.c_str());
        return false;
    }
    return true;
}
