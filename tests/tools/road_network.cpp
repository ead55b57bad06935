/*
 * Reads the drivable ways of a map extract into a directed graph and finds the quickest path
 * between two named streets. While the file is read, a handler filters the ways and gathers their
 * nodes, speeds and directions; the constructor then numbers the nodes, links neighbours by travel
 * time and picks one node for each street name. Routing searches outward from one such node to
 * another by least time. Points and edge lists share the same node numbers, so both must grow
 * together.
 */
#include "tests/tools/road_network.h"

#include "common/velm_math.h"

#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <queue>
#include <stdexcept>

namespace vhl_history {

namespace {

// Thousandths of an arc second: 3600 seconds times 1000. Even 180 degrees gives 648000000, which
// fits a 32-bit int.
constexpr double kUnitsPerDegree = 3600000.0;

// Speed by road class; 0 for ways a car does not drive.
unsigned classKmh(const char* highway)
{
    static const std::pair<const char*, unsigned> classes[] = {
        {"motorway", 90},     {"trunk", 70},         {"primary", 50},        {"secondary", 50},
        {"tertiary", 40},     {"unclassified", 40},  {"residential", 30},    {"living_street", 10},
        {"motorway_link", 50}, {"trunk_link", 40},   {"primary_link", 40},   {"secondary_link", 40},
        {"tertiary_link", 30}};
    for (const auto& [name, kmh] : classes)
        if (std::strcmp(highway, name) == 0)
            return kmh;
    return 0;
}

// Returns 0 for a way to leave out. The road class is checked before "maxspeed", so a footway with
// a speed limit stays out. A limit that does not start with a number from 5 to 130, such as
// "none", falls back to the speed of the class. A kept way thus has a speed above 0, which the
// constructor divides by.
unsigned wayKmh(const osmium::TagList& tags)
{
    const char* highway = tags["highway"];
    if (!highway)
        return 0;
    const unsigned byClass = classKmh(highway);
    if (!byClass)
        return 0;
    if (const char* access = tags["motor_vehicle"]; access && std::strcmp(access, "no") == 0)
        return 0;
    if (const char* maxspeed = tags["maxspeed"]) {
        const long value = std::strtol(maxspeed, nullptr, 10);
        if (value >= 5 && value <= 130)
            return static_cast<unsigned>(value);
    }
    return byClass;
}

class RoadHandler : public osmium::handler::Handler {
public:
    struct Way {
        std::vector<osmium::object_id_type> nodes;
        std::vector<TmPoint<int>> points;
        unsigned kmh;
        // 1 allows driving in node order only, -1 against it only, and 0 both ways.
        int oneway;
        std::string name;
    };

    void way(const osmium::Way& way)
    {
        const unsigned kmh = wayKmh(way.tags());
        if (!kmh || way.nodes().size() < 2)
            return;
        Way road {{}, {}, kmh, 0, way.tags().get_value_by_key("name", "")};
        const char* oneway = way.tags()["oneway"];
        const char* junction = way.tags()["junction"];
        if (oneway && (std::strcmp(oneway, "yes") == 0 || std::strcmp(oneway, "1") == 0))
            road.oneway = 1;
        else if (oneway && std::strcmp(oneway, "-1") == 0)
            road.oneway = -1;
        else if (junction && std::strcmp(junction, "roundabout") == 0)
            road.oneway = 1;
        // One node without a valid location drops the whole way, as skipping just that node would
        // join its neighbours by a straight line that is no road.
        for (const osmium::NodeRef& node : way.nodes()) {
            if (!node.location().valid())
                return;
            road.nodes.push_back(node.ref());
            road.points.emplace_back(static_cast<int>(std::lround(node.location().lon() * kUnitsPerDegree)),
                                     static_cast<int>(std::lround(node.location().lat() * kUnitsPerDegree)));
        }
        ways.push_back(std::move(road));
    }

    std::vector<Way> ways;
};

} // namespace

RoadNetwork::RoadNetwork(const std::filesystem::path& extract)
{
    RoadHandler handler;
    try {
        osmium::io::Reader reader(extract.string(), osmium::osm_entity_bits::node | osmium::osm_entity_bits::way);
        osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location> index;
        osmium::handler::NodeLocationsForWays<decltype(index)> locations(index);
        // For each object the location handler runs before the road handler, so the nodes of a way
        // have their coordinates by the time way() reads them. This relies on nodes coming before
        // ways in the extract.
        osmium::apply(reader, locations, handler);
        reader.close();
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot read the extract " + extract.string() + ": " + error.what());
    }
    std::unordered_map<osmium::object_id_type, std::uint32_t> nodeIndex;
    // Gives a node its index on first sight and the same index afterwards. Ways that share a node
    // id therefore meet at one graph node, which is what makes a junction.
    auto indexOf = [&](osmium::object_id_type id, const TmPoint<int>& point) {
        auto [it, added] = nodeIndex.emplace(id, static_cast<std::uint32_t>(m_points.size()));
        if (added) {
            m_points.push_back(point);
            m_edges.emplace_back();
        }
        return it->second;
    };
    std::unordered_map<std::string, double> longest;
    for (const RoadHandler::Way& way : handler.ways) {
        std::vector<std::uint32_t> nodes;
        for (std::size_t i = 0; i < way.nodes.size(); ++i)
            nodes.push_back(indexOf(way.nodes[i], way.points[i]));
        double length = 0;
        for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
            const double metres = velm::orthodrome(m_points[nodes[i]], m_points[nodes[i + 1]]);
            length += metres;
            // Dividing by 3.6 turns km/h into metres per second: 100 m at 50 km/h takes 7.2 s.
            const double seconds = metres / (way.kmh / 3.6);
            if (way.oneway >= 0)
                m_edges[nodes[i]].push_back({nodes[i + 1], way.kmh, seconds});
            if (way.oneway <= 0)
                m_edges[nodes[i + 1]].push_back({nodes[i], way.kmh, seconds});
        }
        // A name often covers several ways; the longest one wins, and the first of equally long
        // ones stays. With 5 nodes the middle is index 2, with 2 nodes it is index 1.
        if (!way.name.empty() && length > longest[way.name]) {
            longest[way.name] = length;
            m_streets[way.name] = nodes[nodes.size() / 2];
        }
    }
}

std::uint32_t RoadNetwork::streetNode(const std::string& street) const
{
    const auto found = m_streets.find(street);
    if (found == m_streets.end())
        throw std::runtime_error("no street named " + street);
    return found->second;
}

TmPoint<int> RoadNetwork::streetPoint(const std::string& street) const
{
    return m_points[streetNode(street)];
}

// Dijkstra's algorithm over travel seconds. The path has one speed fewer than points; if both
// streets are the same it holds one point and no speed.
Path RoadNetwork::route(const std::string& fromStreet, const std::string& toStreet) const
{
    const std::uint32_t source = streetNode(fromStreet);
    const std::uint32_t target = streetNode(toStreet);
    constexpr double kFar = std::numeric_limits<double>::infinity();
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<double> cost(m_points.size(), kFar);
    std::vector<std::uint32_t> previous(m_points.size(), kNone);
    std::vector<unsigned> kmh(m_points.size(), 0);
    using Item = std::pair<double, std::uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    cost[source] = 0;
    open.emplace(0.0, source);
    while (!open.empty()) {
        const auto [at, node] = open.top();
        open.pop();
        // A node is queued again whenever a cheaper way to it is found, so an entry dearer than
        // the known cost is outdated.
        if (at > cost[node])
            continue;
        // Times are never negative, so the first valid entry of the target already has its least
        // cost.
        if (node == target)
            break;
        for (const Edge& edge : m_edges[node]) {
            const double next = at + edge.seconds;
            if (next < cost[edge.to]) {
                cost[edge.to] = next;
                previous[edge.to] = node;
                // Kept with the node the edge leads to, so it is the speed of the segment that
                // ends there.
                kmh[edge.to] = edge.kmh;
                open.emplace(next, edge.to);
            }
        }
    }
    if (cost[target] == kFar)
        throw std::runtime_error("no road joins " + fromStreet + " to " + toStreet);
    std::vector<std::uint32_t> nodes;
    // No cost can fall below the 0 of the source, so its previous stays kNone and ends the walk
    // back.
    for (std::uint32_t node = target; node != kNone; node = previous[node])
        nodes.push_back(node);
    Path path;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        path.points.push_back(m_points[*it]);
        if (it != nodes.rbegin())
            path.kmh.push_back(kmh[*it]);
    }
    return path;
}

} // namespace vhl_history
