/*
 * Turns an OpenStreetMap extract into edge records, tie points, truck limits and turn tables, and
 * writes them with the transit level into a folder. The extract is read twice: first for relations
 * alone, then in full to fill a Collector with ways, barriers and turn restrictions. Ways are cut
 * into edges at junctions, or taken as an atlas sheet has cut them, and the edge index i then
 * links the records, traits, first nodes and last nodes, which must stay of equal length. The
 * directed number 2 * i is edge i from its first node to its last, 2 * i + 1 the reverse. Built-up
 * marking has to come before the slowing of link roads, which reads the speeds of the records.
 */
#include "osm_graph.h"
#include "built_up.h"
#include "road_tags.h"

#include "routing/routing_flags.h"

#include <osmium/geom/haversine.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace graph_builder {

using routing::RoutingFlags;

// The class speed is an upper bound: tableSpeed takes the smaller of it and the top speed of the
// edge's speed category.
const std::uint8_t kClassSpeeds[16] = {120, 100, 80, 70, 60, 50, 40, 20, 10, 10, 30, 30, 30, 30, 30, 30};

namespace {

// A way accepted as a road. Its flags, lanes, traits and limits are copied to each edge cut from
// it, so they must hold for the whole length. A piece has at least two nodes.
struct Way {
    std::int64_t id;
    std::uint32_t flags;
    std::uint8_t lanes = 0; // per driving direction; 0 unknown
    bool announce = true;
    std::uint8_t traits = 0;
    std::vector<std::pair<int, int>> limits;                                    // truck limit type, tenths
    std::vector<std::vector<std::pair<std::int64_t, osmium::Location>>> pieces; // runs of located nodes
};

// "from" and "to" are way ids, "via" is a node id. buildFromOsm turns them into directed edges
// once the ways are cut.
struct Restriction {
    std::int64_t from;
    std::int64_t via;
    std::int64_t to;
    bool only;
};

// Handler of the second pass. The clip, footRoads and the members of builtUp have to be set before
// reading starts, and a handler that fills in node locations must run ahead of it on the same
// stream.
class Collector : public osmium::handler::Handler {
public:
    std::optional<Clip> clip;
    bool footRoads = false;                    // also the ways of kFootRoads, restricted
    std::unordered_set<std::int64_t> barriers; // nodes that stop motor vehicles
    std::vector<Way> ways;
    std::vector<Restriction> restrictions;
    // The node east of the line on each segment that crosses it. Keyed by node id, so a node
    // reached by several crossing segments is kept once.
    std::map<std::int64_t, osmium::Location> tieNodes;
    unsigned skipped = 0;
    BuiltUpWays builtUp;

    // Needs a clip to be set. A node exactly on the meridian counts as east.
    bool westOfClip(const osmium::Location& location) const { return location.lon() < clip->longitude; }
    // The runs of a piece whose segments belong to this side: the west side takes every segment
    // with a node west of the line, the east side those with both nodes east of it.
    void clipPiece(const std::vector<std::pair<std::int64_t, osmium::Location>>& piece, Way& road)
    {
        // Nodes W1 W2 E3 E4 give the west map the run W1 W2 E3 and the east map E3 E4. Both runs
        // end at E3, the tie node.
        std::vector<std::pair<std::int64_t, osmium::Location>> run;
        for (std::size_t k = 0; k + 1 < piece.size(); ++k) {
            const bool westA = westOfClip(piece[k].second);
            const bool westB = westOfClip(piece[k + 1].second);
            // Done before the side is tested, so that the west and the east build find the same
            // tie nodes from the same extract.
            if (westA != westB)
                tieNodes.emplace(westA ? piece[k + 1].first : piece[k].first,
                                 westA ? piece[k + 1].second : piece[k].second);
            if ((westA || westB) == clip->west) {
                // Only the first segment of a run adds its start node; later ones share it with
                // the segment before.
                if (run.empty())
                    run.push_back(piece[k]);
                run.push_back(piece[k + 1]);
            } else if (!run.empty()) {
                // A road that winds over the line leaves and re-enters this side, so one piece can
                // give several runs.
                road.pieces.push_back(std::move(run));
                run.clear();
            }
        }
        if (!run.empty())
            road.pieces.push_back(std::move(run));
    }

    void node(const osmium::Node& node)
    {
        // Collected for nodes on and off roads alike; whether a road runs there is known only
        // after the ways are read.
        if (stopsMotorVehicles(node.tags()))
            barriers.insert(node.id());
        builtUp.node(node);
    }

    void way(const osmium::Way& way)
    {
        // Must precede the return for ways that are no roads, since land areas count for the
        // built-up test too.
        builtUp.way(way);
        const osmium::TagList& tags = way.tags();
        std::optional<unsigned> roadClass = roadClassOf(tags);
        bool foot = false;
        // Reached only for ways that have no car road class. The test of "highway" also guards
        // strcmp against a null pointer.
        if (!roadClass && footRoads && tags["highway"] && !isOneOf(tags["area"], {"yes"})) {
            for (const char* kind : kFootRoads)
                foot = foot || std::strcmp(tags["highway"], kind) == 0;
            if (foot)
                roadClass = RoutingFlags::frcOtherRoad;
        }
        if (!roadClass)
            return;
        Way road{way.id(), 0, 0, true, 0, {}, {}};
        road.announce = *roadClass != RoutingFlags::frcOtherRoad;
        if (const char* lanes = tags["lanes"]) {
            // strtol reads the leading number and gives 0 for text, which means unknown. A two-way
            // road with 3 lanes gets 3 / 2 = 1 per direction, a one-way with 3 gets 3, and a
            // one-way with 12 is held at 7.
            const long total = std::strtol(lanes, nullptr, 10);
            const bool oneway = directionCode(tags) != RoutingFlags::dcBoth;
            const long each = oneway ? total : total / 2;
            road.lanes = static_cast<std::uint8_t>(std::clamp(each, 0L, 7L));
        }
        bool urban = false;
        double posted = 0;
        const unsigned category = speedCategory(tags, urban, &posted);
        // These bits travel beside the flags because the graph's flag word does not keep them.
        // slowLinks reads kPosted to leave links with a posted limit alone.
        road.traits =
            static_cast<std::uint8_t>((posted > 0 ? kPosted : 0) | (posted > kUrbanSpeed + 0.5 ? kAboveTownLimit : 0) |
                                      (isTownStreet(tags) ? kTownStreet : 0));
        // The speed index packs class, category and urban bit. The direction code is set through
        // the wrapper, after which the remaining bits are simply or-ed into the plain word.
        RoutingFlags flags(RoutingFlags::speedIndexOf(*roadClass, category, urban) << RoutingFlags::kSpeedIndexShift);
        flags.setDirectionCode(directionCode(tags));
        std::uint32_t word = flags.value();
        if (isOneOf(tags["junction"], {"roundabout", "circular"}))
            word |= RoutingFlags::bitRoundabout;
        // Link roads are the sliproads of the road they join.
        if (const char* highway = tags["highway"]; highway && std::strstr(highway, "_link"))
            word |= RoutingFlags::bitSliproad;
        if (isOneOf(tags["toll"], {"yes"}))
            word |= RoutingFlags::bitToll;
        // Closed roads stay in the graph as marked edges instead of being dropped.
        if (isOneOf(tags["access"], {"no", "private"}) || isOneOf(tags["motor_vehicle"], {"no", "private"}) ||
            isOneOf(tags["motorcar"], {"no", "private"}))
            word |= RoutingFlags::bitRestricted;
        if (foot) {
            word |= RoutingFlags::bitRestricted2;
            road.announce = false;
        }
        static constexpr std::pair<const char*, int> kLimitTags[] = {{"maxweight", routing::tlGrossWeight},
                                                                     {"maxaxleload", routing::tlAxleWeight},
                                                                     {"maxlength", routing::tlLength},
                                                                     {"maxwidth", routing::tlWidth},
                                                                     {"maxheight", routing::tlHeight}};
        for (const auto& [key, type] : kLimitTags) {
            if (const std::optional<double> value = measure(tags[key])) {
                // Rounded to the nearest tenth: 3.5 is stored as 35. A value that rounds to 0 is
                // not recorded, and a huge one is capped at the largest 32-bit integer.
                const auto tenths = static_cast<long long>(std::floor(*value * 10 + 0.5));
                if (tenths > 0)
                    road.limits.emplace_back(type, static_cast<int>(std::min<long long>(tenths, 0x7FFFFFFF)));
            }
        }
        // The flag and the truck entries come from the same list, so an edge is marked exactly
        // when it has entries.
        if (!road.limits.empty())
            word |= RoutingFlags::bitTruckRecord;
        road.flags = word;

        // Nodes outside the extract have no location: the way falls apart into runs of located nodes.
        std::vector<std::pair<std::int64_t, osmium::Location>> run;
        // Ends the current run. A single node makes no segment and is dropped. With a clip the run
        // may yield several pieces, or none on this side.
        auto closeRun = [&]() {
            if (run.size() >= 2) {
                if (clip)
                    clipPiece(run, road);
                else
                    road.pieces.push_back(run);
            }
            run.clear();
        };
        for (const osmium::NodeRef& node : way.nodes()) {
            // Without the break an edge would jump straight across the gap. Nodes 1 2 x 4 5, with
            // x unlocated, become the runs 1 2 and 4 5.
            if (!node.location().valid()) {
                closeRun();
                continue;
            }
            // A node repeated directly after itself would add a segment of no length.
            if (run.empty() || run.back().first != node.ref())
                run.emplace_back(node.ref(), node.location());
        }
        closeRun();
        if (!road.pieces.empty())
            ways.push_back(std::move(road));
    }

    void relation(const osmium::Relation& relation)
    {
        const osmium::TagList& tags = relation.tags();
        if (!isOneOf(tags["type"], {"restriction"}))
            return;
        const char* kind = tags["restriction"];
        if (!kind)
            kind = tags["restriction:motorcar"];
        if (!kind)
            return;
        // The prefix decides the kind: "only_right_turn" permits just the named turn,
        // "no_left_turn" forbids it. Other values are ignored and not counted as skipped.
        const bool only = std::strncmp(kind, "only_", 5) == 0;
        if (!only && std::strncmp(kind, "no_", 3) != 0)
            return;
        // The first "from" way and the first "to" way count; further ones are passed over. Vias
        // are stricter: nodes 42 and 43 first set via to 42, then to -1, so the relation ends up
        // among the skipped.
        std::optional<std::int64_t> from, via, to;
        for (const osmium::RelationMember& member : relation.members()) {
            const std::string role = member.role();
            if (role == "from" && member.type() == osmium::item_type::way && !from)
                from = member.ref();
            else if (role == "to" && member.type() == osmium::item_type::way && !to)
                to = member.ref();
            else if (role == "via" && member.type() == osmium::item_type::node && !via)
                via = member.ref();
            else if (role == "via")
                via = -1; // a via way, or several vias: not a turn at one node
        }
        if (from && to && via && *via >= 0)
            restrictions.push_back({*from, *via, *to, only});
        else
            ++skipped;
    }
};

// Length of the path from node "first" to node "last", both included. The sum is rounded once at
// the end, so that rounding errors do not add up over many short segments: 12.34 m gives 123.
std::uint32_t decimetres(const std::vector<std::pair<std::int64_t, osmium::Location>>& nodes, std::size_t first,
                         std::size_t last)
{
    double metres = 0;
    for (std::size_t k = first; k < last; ++k)
        metres += osmium::geom::haversine::distance(osmium::geom::Coordinates(nodes[k].second),
                                                    osmium::geom::Coordinates(nodes[k + 1].second));
    return static_cast<std::uint32_t>(std::llround(metres * 10));
}

// The turn tables of the graph. A from-edge keeps one list: its only-turns less those a
// restriction forbids, or, when none are left or it ends at a barrier, every turn forbidden; else
// its forbidden turns. So both search directions, which read an only-list first, agree.
void writeTurns(OsmGraph& result, const std::vector<std::uint64_t>& firstNodes,
                const std::vector<std::uint64_t>& lastNodes, const std::unordered_set<std::int64_t>& barriers,
                std::map<std::uint32_t, std::set<std::uint32_t>>& allowed,
                std::map<std::uint32_t, std::set<std::uint32_t>>& prohibited)
{
    // For each node the directed edges that leave it. A loop, with one node at both ends, is
    // entered there in both directions.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> leaving;
    for (std::uint32_t i = 0; i < firstNodes.size(); ++i) {
        leaving[firstNodes[i]].push_back(2 * i);
        leaving[lastNodes[i]].push_back(2 * i + 1);
    }
    // Edge 7 is edge 3 driven backwards, so it ends at firstNodes[3].
    auto endOf = [&](std::uint32_t edge) { return (edge & 1) ? firstNodes[edge / 2] : lastNodes[edge / 2]; };
    // Replaces the list of one from-edge by a ban on every exit at its end, except turning back on
    // itself (from ^ 1). It erases the edge's only-list, so a caller that iterates over "allowed"
    // must have stepped past that entry.
    auto closeAll = [&](std::uint32_t from) {
        allowed.erase(from);
        std::set<std::uint32_t>& all = prohibited[from];
        for (const std::uint32_t out : leaving[endOf(from)])
            if (out != (from ^ 1))
                all.insert(out);
    };
    // Barriers go first, so that the only-lists of closed edges are gone before the loop below
    // weighs the rest.
    for (const std::int64_t node : barriers) {
        const auto found = leaving.find(static_cast<std::uint64_t>(node));
        if (found == leaving.end())
            continue;
        // The edge out ^ 1 ends at this very node, so the lookup in closeAll finds an existing
        // entry and does not grow the map during the loop.
        for (const std::uint32_t out : found->second)
            closeAll(out ^ 1); // the edge that arrives over this end
    }
    // Settles edges that have both kinds of list. With only-turns {10, 14} and 14 forbidden, {10}
    // is kept and the forbidden list is dropped, as anything outside an only-list is closed
    // anyway. With only {14} nothing is left and all exits are closed.
    for (auto it = allowed.begin(); it != allowed.end();) {
        const std::uint32_t from = it->first;
        std::set<std::uint32_t> kept;
        const std::set<std::uint32_t>& no = prohibited[from];
        std::set_difference(it->second.begin(), it->second.end(), no.begin(), no.end(),
                            std::inserter(kept, kept.end()));
        // Advance before closeAll can erase this entry; iterators to other entries of a std::map
        // stay valid.
        ++it;
        if (kept.empty()) {
            closeAll(from);
        } else {
            allowed[from] = std::move(kept);
            prohibited.erase(from);
        }
    }
    // A from-edge keeps at most as many turns as the search views hold; a node holds no more ends.
    auto emit = [&](const std::map<std::uint32_t, std::set<std::uint32_t>>& turns, std::vector<Turn>& table) {
        for (const auto& [from, to] : turns) {
            if (to.empty())
                continue;
            // Set on the record that both directions share, so an edge with a turn list in one
            // direction is marked for both.
            result.graph.records[from / 2].flags |= RoutingFlags::bitTurnRestrictions;
            unsigned count = 0;
            // The sets are ordered, so the lowest edge numbers come first and the tables are
            // sorted by from-edge and then by to-edge.
            for (auto t = to.begin(); t != to.end() && count < routing::graph_format::kMaxList; ++t, ++count)
                table.push_back({from, *t});
        }
    };
    emit(allowed, result.graph.allowedTurns);
    emit(prohibited, result.graph.prohibitedTurns);
}

// The speed the graph's table gives a speed index.
unsigned tableSpeed(unsigned speedIndex)
{
    // Also fills the speed table of the finished graph, so slowLinks compares the very speeds that
    // the table will hold.
    const RoutingFlags index(speedIndex << RoutingFlags::kSpeedIndexShift);
    unsigned speed = std::min<unsigned>(kClassSpeeds[index.roadClass()], kCategoryTop[index.speedCategory()]);
    // In a built-up area the roads below the major ones run at town speed.
    if ((speedIndex & 0x80) && index.roadClass() >= RoutingFlags::frcOtherMajorRoad &&
        index.roadClass() <= RoutingFlags::frcLocalRoadMinorImportance)
        speed = std::min(speed, kUrbanSpeed);
    return speed;
}

// A link road without a posted limit is never faster than the roads it leaves and joins: each
// run of link roads joined end to end takes the speed category not above the slowest of the
// other car roads at its ends (a motorway's slip road onto a town street is not driven at
// motorway speed).
void slowLinks(OsmGraph& result, const std::vector<std::uint8_t>& traits, const std::vector<std::uint64_t>& firstNodes,
               const std::vector<std::uint64_t>& lastNodes)
{
    auto& records = result.graph.records;
    // Ways open to pedestrians only are left out, even when they carry the sliproad bit.
    const auto isLink = [&](std::size_t i) {
        const RoutingFlags flags(records[i].flags);
        return flags.has(RoutingFlags::bitSliproad) && !flags.has(RoutingFlags::bitRestricted2);
    };
    // Service ways and closed roads that meet a link are not the roads it leads to.
    const auto isRoad = [&](std::size_t i) {
        const RoutingFlags flags(records[i].flags);
        return !flags.has(RoutingFlags::bitSliproad) && !flags.restricted() &&
               flags.roadClass() <= RoutingFlags::frcLocalRoad;
    };
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> atNode;
    // A union-find forest over edge indexes: links that meet end to end share a root. Other edges
    // remain roots of their own.
    std::vector<std::uint32_t> parent(records.size());
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        parent[i] = i;
        if (isLink(i) || isRoad(i))
            for (const std::uint64_t node : {firstNodes[i], lastNodes[i]})
                atNode[node].push_back(i);
    }
    // Halves the path on the way up, which keeps later lookups short. The result is a valid run
    // key only once all unions are done, hence the separate loops below.
    const auto find = [&parent](std::uint32_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    // Joining each link to the first one at its node is enough to unite all links there. A ramp in
    // two parts from a 120 motorway to a 50 street thus forms one run, and the part that touches
    // only the motorway is held to 50 as well.
    for (const auto& [node, edges] : atNode) {
        std::optional<std::uint32_t> first;
        for (const std::uint32_t link : edges)
            if (isLink(link)) {
                if (first)
                    parent[find(link)] = find(*first);
                else
                    first = link;
            }
    }
    // Per run of links, the slowest road at its ends.
    std::unordered_map<std::uint32_t, unsigned> slowest;
    for (const auto& [node, edges] : atNode)
        for (const std::uint32_t link : edges)
            if (isLink(link))
                for (const std::uint32_t road : edges)
                    if (isRoad(road)) {
                        const unsigned speed = tableSpeed(RoutingFlags(records[road].flags).speedIndex());
                        // The first road met sets the value, later ones can only lower it.
                        const auto [at, added] = slowest.try_emplace(find(link), speed);
                        if (!added)
                            at->second = std::min(at->second, speed);
                    }
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        // Runs that touch no ordinary road have no entry and keep their speed, as do links with a
        // posted limit.
        const auto found = slowest.find(find(i));
        if (!isLink(i) || (traits[i] & kPosted) || found == slowest.end())
            continue;
        const RoutingFlags flags(records[i].flags);
        // Links are slowed, never raised.
        if (tableSpeed(flags.speedIndex()) <= found->second)
            continue;
        // Only the eight bits of the speed index are replaced. Class and urban bit are put back
        // unchanged, and the other flags lie outside the mask.
        const unsigned category = std::min(flags.speedCategory(), categoryNotAbove(found->second));
        records[i].flags =
            (records[i].flags & ~(0xFFu << RoutingFlags::kSpeedIndexShift)) |
            (RoutingFlags::speedIndexOf(flags.roadClass(), category, flags.urban()) << RoutingFlags::kSpeedIndexShift);
    }
}

} // namespace

OsmGraph buildFromOsm(const std::string& path, const std::optional<Clip>& clip,
                      const std::vector<roadnet::RoadPiece>* pieces)
{
    // The edges of a sheet are numbered by its entities; leaving some out would shift the numbers
    // of those that follow.
    if (clip && pieces)
        throw std::invalid_argument("the road pieces of a sheet cannot be clipped");
    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    Collector collector;
    collector.clip = clip;
    collector.footRoads = pieces != nullptr;
    BuiltUpRelations builtUpRelations;
    Index index;
    try {
        // Relations usually follow the ways in an extract, yet the built-up handler needs their
        // members while the ways stream past, hence a pass of their own. builtUpRelations has to
        // outlive the second pass, which holds a pointer into it.
        osmium::io::Reader relations{path, osmium::osm_entity_bits::relation};
        osmium::apply(relations, builtUpRelations);
        relations.close();
        collector.builtUp.members = &builtUpRelations.members;
        osmium::handler::NodeLocationsForWays<Index> locations{index};
        // Without this, a way with a node outside the extract would make the handler throw. Now
        // the node's location stays invalid and Collector::way splits the way there.
        locations.ignore_errors();
        osmium::io::Reader reader{path, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way |
                                            osmium::osm_entity_bits::relation};
        // The order matters: for each object "locations" runs first, so the collector sees ways
        // whose nodes are already placed.
        osmium::apply(reader, locations, collector);
        reader.close();
    } catch (const std::exception& ex) {
        throw std::runtime_error("cannot read '" + path + "': " + ex.what());
    }
    const BuiltUp builtUp = assembleBuiltUp(collector.builtUp, builtUpRelations);

    OsmGraph result;
    std::vector<std::uint64_t> firstNodes, lastNodes;
    std::vector<std::uint8_t> traits; // of each edge's way
    std::map<std::int64_t, std::vector<std::uint32_t>> edgesOfWay;
    // Appends the edge that runs through nodes[start] to nodes[k], both included. It is the one
    // place that grows the parallel vectors, which keeps a single index valid for all of them.
    const auto addEdge = [&](const Way& way, const std::vector<std::pair<std::int64_t, osmium::Location>>& nodes,
                             std::size_t start, std::size_t k) {
        const auto index = static_cast<std::uint32_t>(result.edges.size());
        OsmEdge edge{way.id, {}, {}, way.lanes, way.announce};
        for (std::size_t n = start; n <= k; ++n) {
            edge.nodes.push_back(nodes[n].first);
            // Degrees to map units: 12.5 degrees become 45,000,000. The largest value, 180
            // degrees, is 648,000,000 and fits an int.
            edge.points.emplace_back(static_cast<int>(std::llround(nodes[n].second.lon() * 3600000.0)),
                                     static_cast<int>(std::llround(nodes[n].second.lat() * 3600000.0)));
        }
        result.edges.push_back(std::move(edge));
        result.graph.records.push_back(EdgeRecord{decimetres(nodes, start, k), way.flags, 0, 0});
        traits.push_back(way.traits);
        firstNodes.push_back(static_cast<std::uint64_t>(nodes[start].first));
        lastNodes.push_back(static_cast<std::uint64_t>(nodes[k].first));
        edgesOfWay[way.id].push_back(index);
        // Repeated for every edge of the way, as truck entries are looked up by edge.
        for (const auto& [type, value] : way.limits)
            result.truck.push_back({index, type, value});
    };

    if (pieces) {
        // The sheet cut its roads: each piece is one edge, in the order of the sheet's entities.
        std::unordered_map<std::int64_t, const Way*> ways;
        std::unordered_set<std::int64_t> onRoads;
        // The pointers stay valid because collector.ways no longer changes.
        for (const Way& way : collector.ways)
            ways.emplace(way.id, &way);
        // A way the map draws as a road but the graph does not know (a road mapped as an area)
        // keeps its place as a restricted edge.
        RoutingFlags other(RoutingFlags::speedIndexOf(RoutingFlags::frcOtherRoad, 7, false)
                           << RoutingFlags::kSpeedIndexShift);
        other.setDirectionCode(RoutingFlags::dcBoth);
        std::vector<std::pair<std::int64_t, osmium::Location>> nodes;
        for (const roadnet::RoadPiece& piece : *pieces) {
            const auto found = ways.find(piece.way);
            const Way unknown{piece.way, other.value() | RoutingFlags::bitRestricted2, 0, false, 0, {}, {}};
            nodes.clear();
            for (const std::int64_t node : piece.nodes) {
                // Taken from the location index and not from the collected ways, so pieces of ways
                // the collector did not keep can be placed too. An unplaced node ends the build,
                // since skipping its piece would break the match between edges and entities.
                const osmium::Location location =
                    index.get_noexcept(static_cast<osmium::unsigned_object_id_type>(node));
                if (!location.valid())
                    throw std::runtime_error("the road pieces name node " + std::to_string(node) +
                                             ", which the extract does not place: was the atlas built from it?");
                nodes.emplace_back(node, location);
                onRoads.insert(node);
            }
            addEdge(found == ways.end() ? unknown : *found->second, nodes, 0, nodes.size() - 1);
        }
        for (const std::int64_t node : collector.barriers)
            result.barriers += onRoads.count(node) != 0;
    } else {
        // Junctions: every node that two road pieces share, or one piece twice, and every piece
        // end; a barrier cuts its road in two, so that the turns through it can be closed.
        roadnet::Junctions junctions;
        // Junctions are used in a fixed order: all runs and cuts are added, then seal, and only
        // then are they queried.
        std::vector<std::int64_t> ids;
        for (const Way& way : collector.ways) {
            for (const auto& piece : way.pieces) {
                ids.clear();
                for (const auto& node : piece)
                    ids.push_back(node.first);
                junctions.addRun(ids);
            }
        }
        // A tie node need not be the end of a run. In the west map W2 E3 W4 is one run, and
        // without the cut E3 would lie inside an edge and could not become a tie point.
        for (const auto& [node, location] : collector.tieNodes)
            junctions.addCut(node);
        for (const std::int64_t node : collector.barriers)
            junctions.addCut(node);
        junctions.seal();
        // A barrier that a road runs through cuts it.
        for (const std::int64_t node : collector.barriers)
            result.barriers += junctions.isJunction(node);
        for (const Way& way : collector.ways) {
            for (const auto& piece : way.pieces) {
                ids.clear();
                for (const auto& node : piece)
                    ids.push_back(node.first);
                // Each pair gives the first and last position of an edge in the piece: nodes A B C
                // D with a junction at C give (0, 2) and (2, 3), so neighbouring edges share C.
                for (const auto& [start, k] : junctions.cut(ids))
                    addEdge(way, piece, start, k);
            }
        }
    }
    if (result.edges.size() > routing::graph_format::kMaxEdges)
        throw std::runtime_error("more roads than a graph file holds");
    // Must run before slowLinks, because the urban bit lowers the speed of some roads that links
    // are measured against.
    markBuiltUp(result, traits, firstNodes, lastNodes, builtUp);
    slowLinks(result, traits, firstNodes, lastNodes);

    // Counts road ends, so a loop counts twice at its node. One more than kMaxList is allowed,
    // because an arriving edge needs no list entry for its own way back.
    std::unordered_map<std::uint64_t, unsigned> ends;
    for (std::size_t i = 0; i < firstNodes.size(); ++i) {
        for (const std::uint64_t node : {firstNodes[i], lastNodes[i]}) {
            if (++ends[node] > routing::graph_format::kMaxList + 1)
                throw std::runtime_error("node " + std::to_string(node) + " joins more than 16 road ends");
        }
    }
    linkRings(result.graph.records, firstNodes, lastNodes);

    // Tie points in map coordinates (1/3,600,000 degree); the node id tells apart roads that
    // cross at one position without meeting.
    for (std::uint32_t i = 0; i < firstNodes.size(); ++i) {
        // The direction that ends at the first node is 2 * i + 1, at the last node 2 * i. An edge
        // with tie nodes at both ends yields two records.
        for (const auto& [node, edge] : {std::pair{firstNodes[i], 2 * i + 1}, std::pair{lastNodes[i], 2 * i}}) {
            const auto tie = collector.tieNodes.find(static_cast<std::int64_t>(node));
            if (tie == collector.tieNodes.end())
                continue;
            // Position and key come from the node alone, so both neighbouring maps write equal
            // values. The mask keeps the low 31 bits of the id, which makes the key non-negative.
            result.ties.push_back({edge, static_cast<std::int32_t>(std::llround(tie->second.lat() * 3600000.0)),
                                   static_cast<std::int32_t>(std::llround(tie->second.lon() * 3600000.0)),
                                   static_cast<std::int32_t>(node & 0x7FFFFFFF)});
            result.graph.records[i].flags |= RoutingFlags::bitMapBorder;
        }
    }

    // Turn restrictions: the from-way's edges that end at the via node into the to-way's edges
    // that leave it.
    std::map<std::uint32_t, std::set<std::uint32_t>> allowed, prohibited;
    // Runs after the cutting, since a way may now be many edges. If edge 4 ends at the via node
    // and edge 5 starts there, both from the from-way, the arriving directions are 8 and 11. A way
    // without edges gives an empty list, and the restriction is counted as skipped.
    for (const Restriction& r : collector.restrictions) {
        std::vector<std::uint32_t> from, to;
        for (const std::uint32_t i : edgesOfWay[r.from]) {
            if (lastNodes[i] == static_cast<std::uint64_t>(r.via))
                from.push_back(2 * i);
            if (firstNodes[i] == static_cast<std::uint64_t>(r.via))
                from.push_back(2 * i + 1);
        }
        for (const std::uint32_t i : edgesOfWay[r.to]) {
            if (firstNodes[i] == static_cast<std::uint64_t>(r.via))
                to.push_back(2 * i);
            if (lastNodes[i] == static_cast<std::uint64_t>(r.via))
                to.push_back(2 * i + 1);
        }
        if (from.empty() || to.empty()) {
            ++result.restrictionsSkipped;
            continue;
        }
        ++result.restrictions;
        // Each arriving direction is paired with each leaving one. The sets absorb turns that
        // several relations name.
        for (const std::uint32_t f : from)
            for (const std::uint32_t t : to)
                (r.only ? allowed : prohibited)[f].insert(t);
    }
    result.restrictionsSkipped += collector.skipped;
    writeTurns(result, firstNodes, lastNodes, collector.barriers, allowed, prohibited);

    // Fills an entry for every possible eight-bit index, whether or not an edge uses it.
    for (unsigned i = 0; i < 256; ++i)
        result.graph.speeds[i] = static_cast<std::uint8_t>(tableSpeed(i));
    return result;
}

std::vector<std::uint8_t> navigationValues(const OsmGraph& graph)
{
    std::vector<std::uint8_t> values;
    values.reserve(graph.edges.size());
    // An announced road with 2 lanes gives 3, with 1 lane or an unknown count 1; a silent road
    // with 2 lanes gives 2.
    for (const OsmEdge& edge : graph.edges)
        values.push_back(static_cast<std::uint8_t>((edge.announce ? 1 : 0) | (edge.lanes > 1 ? 2 : 0)));
    return values;
}

RoutingMap writeRoutingMap(const std::string& extract, const std::string& folder, unsigned version,
                           unsigned truckVersion, const std::optional<Clip>& clip)
{
    if (version < 4 || version > 7 || truckVersion < 1 || truckVersion > 3)
        throw std::invalid_argument("graph versions are 4 to 7, truck versions 1 to 3");
    RoutingMap map;
    // The presence of this file alone decides whether the folder is treated as an atlas sheet.
    const std::filesystem::path roads = std::filesystem::path(folder) / roadnet::kRoadNodesFile;
    std::vector<roadnet::RoadPiece> pieces;
    if (std::filesystem::exists(roads)) {
        if (clip)
            throw std::invalid_argument("an atlas sheet's roads cannot be clipped");
        pieces = roadnet::readRoadPieces(roads);
        map.fromAtlas = true;
        // The parcels are the sheet's plots, up to the last that holds a road.
        for (const roadnet::RoadPiece& piece : pieces) {
            // Plots 0, 0, 2 give the counts {2, 0, 1}: a plot without roads keeps an empty parcel,
            // so parcel and plot numbers agree. The pieces must come in ascending plot order, as a
            // resize to a lower plot would cut off counts already made.
            map.parcels.resize(std::size_t(piece.plot) + 1, 0);
            ++map.parcels[piece.plot];
        }
    }
    map.osm = buildFromOsm(extract, clip, map.fromAtlas ? &pieces : nullptr);
    if (!map.fromAtlas)
        map.parcels = parcelCounts(static_cast<std::uint32_t>(map.osm.edges.size()));
    for (const OsmEdge& edge : map.osm.edges) {
        map.firstNodes.push_back(static_cast<std::uint64_t>(edge.nodes.front()));
        map.lastNodes.push_back(static_cast<std::uint64_t>(edge.nodes.back()));
    }
    // Has to run before the basic graph is encoded below, because it puts the transit marks on
    // that graph's records.
    map.transit = buildTransitLevel(map.osm.graph, map.firstNodes, map.lastNodes);
    std::string truck;
    try {
        // If this throws, version 1 is tried in its place, and truckInVersion1 tells the caller
        // that the file differs from the version asked for.
        truck = encodeTruck(map.osm.truck, truckVersion);
    } catch (const std::invalid_argument&) {
        // The compact forms cannot hold every graph; the plain form can.
        truck = encodeTruck(map.osm.truck, 1);
        map.truckInVersion1 = true;
    }
    const std::string at = folder + "/";
    // The chain stops at the first file that fails, and files already written remain in the
    // folder. "hydra_tab.bin" and "nav.bin" get the same parcel counts, so both number the edges
    // alike.
    if (!writeSealed(at + "graph.bin", encodeGraph(map.osm.graph, version)) ||
        !writeSealed(at + "graph_truck.bin", truck) ||
        !writeSealed(at + "hydra_tab.bin", encodeHydraTab(map.parcels)) ||
        !writeSealed(at + "maptie.bin", encodeTies(map.osm.ties)) ||
        !writeSealed(at + "transit.bin", encodeGraph(map.transit.graph, version)) ||
        !writeSealed(at + "bas2tra.bin", encodeBasicToTransit(map.transit.lists, 3)) ||
        !writeSealed(at + "nav.bin", encodeNavigation(navigationValues(map.osm), 3, false, map.parcels)))
        throw std::runtime_error("cannot write into '" + folder + "'");
    return map;
}

} // namespace graph_builder
