#include "osm_graph.h"
#include "road_tags.h"

#include "routing/routing_flags.h"
#include "tools/area_index.h"
#include "tools/settlements.h"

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

const std::uint8_t kClassSpeeds[16] = {120, 100, 80, 70, 60, 50, 40, 20, 10, 10, 30, 30, 30, 30, 30, 30};

namespace {

// The multipolygons of built-up areas and the boundaries of municipalities with their member
// ways, read before the ways.
class BuiltUpRelations : public osmium::handler::Handler {
public:
    struct Area {
        std::vector<std::int64_t> ways;
        bool municipality = false;
        bool land = false; // built-up land, near which roads are town roads too
    };
    void relation(const osmium::Relation& relation)
    {
        const osmium::TagList& tags = relation.tags();
        const bool multipolygon = isOneOf(tags["type"], {"multipolygon"});
        const bool municipality = (multipolygon || isOneOf(tags["type"], {"boundary"})) &&
                                  (sheetgen::isMunicipality(tags["boundary"], tags["admin_level"]) ||
                                   sheetgen::isDistrict(tags["boundary"], tags["admin_level"]));
        if (!municipality && !(multipolygon && isBuiltUp(tags)))
            return;
        Area area{{}, municipality, !municipality && isBuiltUpLand(tags)};
        for (const osmium::RelationMember& member : relation.members())
            if (member.type() == osmium::item_type::way && std::strcmp(member.role(), "subarea") != 0) {
                area.ways.push_back(member.ref());
                members.insert(member.ref());
            }
        relations.push_back(std::move(area));
    }
    std::vector<Area> relations;
    std::unordered_set<std::int64_t> members;
};

// The area of a polygon in square kilometres.
double squareKilometres(const sheetgen::Polygon& polygon)
{
    constexpr double kMetresPerUnit = 111320.0 / 3600000.0;
    const double lat = polygon.outer.front().y / 3600000.0 * 3.14159265358979323846 / 180;
    double units = std::abs(sheetgen::signedArea(polygon.outer));
    for (const sheetgen::Ring& hole : polygon.holes)
        units -= std::abs(sheetgen::signedArea(hole));
    return units / 2 * kMetresPerUnit * kMetresPerUnit * std::cos(lat) / 1e6;
}

// A municipality no larger than this is a town's built-up area (Monaco, a small town); a larger
// one holds fields and woods, which only its land use tells apart.
constexpr double kTownSquareKilometres = 5.0;

TmPoint<int> mapPoint(const osmium::Location& location)
{
    return TmPoint<int>(static_cast<int>(std::llround(location.lon() * 3600000.0)),
                        static_cast<int>(std::llround(location.lat() * 3600000.0)));
}

// What a way's tags tell of its surroundings' say: whether a limit is posted (a posted limit
// above the town limit keeps the road out of town speeds), and whether it is a town street by kind.
enum WayTraits : std::uint8_t { kPosted = 1, kAboveTownLimit = 2, kTownStreet = 4 };

struct Way {
    std::int64_t id;
    std::uint32_t flags;
    std::uint8_t lanes = 0; // per driving direction; 0 unknown
    bool announce = true;
    std::uint8_t traits = 0;
    std::vector<std::pair<int, int>> limits;                                    // truck limit type, tenths
    std::vector<std::vector<std::pair<std::int64_t, osmium::Location>>> pieces; // runs of located nodes
};

struct Restriction {
    std::int64_t from;
    std::int64_t via;
    std::int64_t to;
    bool only;
};

class Collector : public osmium::handler::Handler {
public:
    std::optional<Clip> clip;
    bool footRoads = false;                    // also the ways of kFootRoads, restricted
    std::unordered_set<std::int64_t> barriers; // nodes that stop motor vehicles
    std::vector<Way> ways;
    std::vector<Restriction> restrictions;
    std::map<std::int64_t, osmium::Location> tieNodes;
    unsigned skipped = 0;
    // Built-up areas: closed ways (built-up land, places and municipalities drawn as areas), and
    // the member ways of the multipolygons (whole ones only).
    const std::unordered_set<std::int64_t>* builtUpMembers = nullptr;
    std::vector<sheetgen::Ring> builtUpLand, builtUpWays, municipalityWays;
    std::unordered_map<std::int64_t, sheetgen::Ring> builtUpMemberWays;
    // Place nodes and how far their built-up area reaches (metres).
    std::vector<std::pair<TmPoint<int>, double>> places;

    void takeBuiltUp(const osmium::Way& way)
    {
        const osmium::TagList& tags = way.tags();
        const bool member = builtUpMembers && builtUpMembers->count(way.id());
        const bool land = way.is_closed() && isBuiltUpLand(tags);
        const bool closed = way.is_closed() && isBuiltUp(tags);
        const bool municipality = way.is_closed() && (sheetgen::isMunicipality(tags["boundary"], tags["admin_level"]) ||
                                                      sheetgen::isDistrict(tags["boundary"], tags["admin_level"]));
        if (!member && !closed && !municipality)
            return;
        sheetgen::Ring ring;
        for (const osmium::NodeRef& node : way.nodes()) {
            if (!node.location().valid())
                return;
            ring.push_back(mapPoint(node.location()));
        }
        if (ring.size() >= 4 && (land || closed || municipality))
            (land ? builtUpLand : closed ? builtUpWays : municipalityWays).push_back(ring);
        if (member)
            builtUpMemberWays.emplace(way.id(), std::move(ring));
    }

    bool westOfClip(const osmium::Location& location) const { return location.lon() < clip->longitude; }
    // The runs of a piece whose segments belong to this side: the west side takes every segment
    // with a node west of the line, the east side those with both nodes east of it.
    void clipPiece(const std::vector<std::pair<std::int64_t, osmium::Location>>& piece, Way& road)
    {
        std::vector<std::pair<std::int64_t, osmium::Location>> run;
        for (std::size_t k = 0; k + 1 < piece.size(); ++k) {
            const bool westA = westOfClip(piece[k].second);
            const bool westB = westOfClip(piece[k + 1].second);
            if (westA != westB)
                tieNodes.emplace(westA ? piece[k + 1].first : piece[k].first,
                                 westA ? piece[k + 1].second : piece[k].second);
            if ((westA || westB) == clip->west) {
                if (run.empty())
                    run.push_back(piece[k]);
                run.push_back(piece[k + 1]);
            } else if (!run.empty()) {
                road.pieces.push_back(std::move(run));
                run.clear();
            }
        }
        if (!run.empty())
            road.pieces.push_back(std::move(run));
    }

    void node(const osmium::Node& node)
    {
        if (stopsMotorVehicles(node.tags()))
            barriers.insert(node.id());
        if (const double reach = builtUpReach(node.tags()); reach > 0 && node.location().valid())
            places.emplace_back(mapPoint(node.location()), reach);
    }

    void way(const osmium::Way& way)
    {
        takeBuiltUp(way);
        const osmium::TagList& tags = way.tags();
        std::optional<unsigned> roadClass = roadClassOf(tags);
        bool foot = false;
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
            const long total = std::strtol(lanes, nullptr, 10);
            const bool oneway = directionCode(tags) != RoutingFlags::dcBoth;
            const long each = oneway ? total : total / 2;
            road.lanes = static_cast<std::uint8_t>(std::clamp(each, 0L, 7L));
        }
        bool urban = false, posted = false;
        const unsigned category = speedCategory(tags, urban, &posted);
        road.traits = static_cast<std::uint8_t>((posted ? kPosted : 0) |
                                                (posted && kCategoryTop[category] > kUrbanSpeed ? kAboveTownLimit : 0) |
                                                (isTownStreet(tags) ? kTownStreet : 0));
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
                const auto tenths = static_cast<long long>(std::floor(*value * 10 + 0.5));
                if (tenths > 0)
                    road.limits.emplace_back(type, static_cast<int>(std::min<long long>(tenths, 0x7FFFFFFF)));
            }
        }
        if (!road.limits.empty())
            word |= RoutingFlags::bitTruckRecord;
        road.flags = word;

        // Nodes outside the extract have no location: the way falls apart into runs of located nodes.
        std::vector<std::pair<std::int64_t, osmium::Location>> run;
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
            if (!node.location().valid()) {
                closeRun();
                continue;
            }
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
        const bool only = std::strncmp(kind, "only_", 5) == 0;
        if (!only && std::strncmp(kind, "no_", 3) != 0)
            return;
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
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> leaving;
    for (std::uint32_t i = 0; i < firstNodes.size(); ++i) {
        leaving[firstNodes[i]].push_back(2 * i);
        leaving[lastNodes[i]].push_back(2 * i + 1);
    }
    auto endOf = [&](std::uint32_t edge) { return (edge & 1) ? firstNodes[edge / 2] : lastNodes[edge / 2]; };
    auto closeAll = [&](std::uint32_t from) {
        allowed.erase(from);
        std::set<std::uint32_t>& all = prohibited[from];
        for (const std::uint32_t out : leaving[endOf(from)])
            if (out != (from ^ 1))
                all.insert(out);
    };
    for (const std::int64_t node : barriers) {
        const auto found = leaving.find(static_cast<std::uint64_t>(node));
        if (found == leaving.end())
            continue;
        for (const std::uint32_t out : found->second)
            closeAll(out ^ 1); // the edge that arrives over this end
    }
    for (auto it = allowed.begin(); it != allowed.end();) {
        const std::uint32_t from = it->first;
        std::set<std::uint32_t> kept;
        const std::set<std::uint32_t>& no = prohibited[from];
        std::set_difference(it->second.begin(), it->second.end(), no.begin(), no.end(),
                            std::inserter(kept, kept.end()));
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
            result.graph.records[from / 2].flags |= RoutingFlags::bitTurnRestrictions;
            unsigned count = 0;
            for (auto t = to.begin(); t != to.end() && count < routing::graph_format::kMaxList; ++t, ++count)
                table.push_back({from, *t});
        }
    };
    emit(allowed, result.graph.allowedTurns);
    emit(prohibited, result.graph.prohibitedTurns);
}

// Road ends within this of built-up land still lie among its houses (the land is mapped block
// by block, the streets between the blocks).
constexpr double kBuiltUpLandReach = 50;
// The road network of a town: at least this many junctions per square kilometre, counted over
// the cells of about 250 m around a road's middle and the eight cells round that one.
constexpr double kCellMetres = 250;
constexpr double kTownJunctions = 40;

// A grid over the map in cells of about kCellMetres (east to west at the latitude of the map).
class Cells {
public:
    explicit Cells(int latitude)
    {
        m_y = kCellMetres / 111320.0 * 3600000.0;
        m_x = m_y / std::max(0.01, std::cos(latitude / 3600000.0 * 3.14159265358979323846 / 180));
    }
    std::pair<long long, long long> of(const TmPoint<int>& p) const
    {
        return {static_cast<long long>(std::floor(p.x / m_x)), static_cast<long long>(std::floor(p.y / m_y))};
    }
    static std::uint64_t key(long long cx, long long cy)
    {
        return std::uint64_t(static_cast<std::uint32_t>(cx)) << 32 | static_cast<std::uint32_t>(cy);
    }
    // The number of cells across that the distance spans (at least 1).
    long long span(double metres) const { return static_cast<long long>(std::ceil(metres / kCellMetres)); }

private:
    double m_x = 1, m_y = 1;
};

// The urban bit of each edge: town streets by their kind, and other roads (ferries and
// motorways excepted) whose middle lies in a built-up area, near built-up land, within the reach
// of a place node or among a town's density of junctions. A road whose posted limit is above the
// town limit keeps its limit and its class's open-road speed; a town road with no posted limit
// gets the town limit's category, so that no speed it is timed with is above the law.
void markBuiltUp(OsmGraph& result, const std::vector<std::uint8_t>& traits, const std::vector<std::uint64_t>& firstNodes,
                 const std::vector<std::uint64_t>& lastNodes, const sheetgen::AreaIndex& areas,
                 const sheetgen::AreaIndex& land, const std::vector<std::pair<TmPoint<int>, double>>& places)
{
    if (result.edges.empty())
        return;
    const Cells cells(result.edges.front().points.front().y);
    // Junctions of the roads of a town's network (neither service ways, nor paths, nor ferries):
    // nodes where three of their ends meet.
    const auto counted = [&](std::size_t i) {
        const RoutingFlags flags(result.graph.records[i].flags);
        return !flags.has(RoutingFlags::bitRestricted2) && flags.roadClass() <= RoutingFlags::frcLocalRoad;
    };
    std::vector<std::pair<std::uint64_t, std::size_t>> ends; // node, edge end (2 × edge + 1 at its last node)
    for (std::size_t i = 0; i < result.edges.size(); ++i)
        if (counted(i)) {
            ends.emplace_back(firstNodes[i], 2 * i);
            ends.emplace_back(lastNodes[i], 2 * i + 1);
        }
    std::sort(ends.begin(), ends.end());
    std::unordered_map<std::uint64_t, unsigned> junctions;
    for (std::size_t k = 0; k < ends.size();) {
        std::size_t next = k;
        while (next < ends.size() && ends[next].first == ends[k].first)
            ++next;
        if (next - k >= 3) {
            const OsmEdge& edge = result.edges[ends[k].second / 2];
            const auto [cx, cy] = cells.of((ends[k].second & 1) ? edge.points.back() : edge.points.front());
            ++junctions[Cells::key(cx, cy)];
        }
        k = next;
    }
    std::vector<std::pair<std::uint64_t, std::size_t>>().swap(ends);
    const double cellKm2 = kCellMetres * kCellMetres / 1e6;
    const auto dense = [&](const TmPoint<int>& p) {
        const auto [cx, cy] = cells.of(p);
        unsigned count = 0;
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                if (const auto found = junctions.find(Cells::key(cx + dx, cy + dy)); found != junctions.end())
                    count += found->second;
        return count >= kTownJunctions * 9 * cellKm2;
    };
    // The places by cells, each in every cell its reach touches.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> placeCells;
    for (std::size_t k = 0; k < places.size(); ++k) {
        const auto [cx, cy] = cells.of(places[k].first);
        const long long span = cells.span(places[k].second);
        for (long long dx = -span; dx <= span; ++dx)
            for (long long dy = -span; dy <= span; ++dy)
                placeCells[Cells::key(cx + dx, cy + dy)].push_back(k);
    }
    const auto nearPlace = [&](const TmPoint<int>& p) {
        const auto [cx, cy] = cells.of(p);
        const auto found = placeCells.find(Cells::key(cx, cy));
        if (found == placeCells.end())
            return false;
        const double east = std::cos(p.y / 3600000.0 * 3.14159265358979323846 / 180);
        for (const std::size_t k : found->second) {
            const double dx = (places[k].first.x - double(p.x)) / 3600000.0 * 111320.0 * east;
            const double dy = (places[k].first.y - double(p.y)) / 3600000.0 * 111320.0;
            if (std::hypot(dx, dy) <= places[k].second)
                return true;
        }
        return false;
    };
    for (std::size_t i = 0; i < result.edges.size(); ++i) {
        std::uint32_t& flags = result.graph.records[i].flags;
        const RoutingFlags word(flags);
        const unsigned roadClass = word.roadClass();
        if (word.urban() || (traits[i] & kAboveTownLimit) || roadClass == RoutingFlags::frcMotorway ||
            roadClass == RoutingFlags::frcBoatFerry || roadClass == RoutingFlags::frcTrainFerry ||
            word.has(RoutingFlags::bitRestricted2))
            continue;
        const TmPoint<int> middle = sheetgen::middleOf(result.edges[i].points);
        if (!(traits[i] & kTownStreet) && areas.smallestAt(middle) == sheetgen::AreaIndex::npos &&
            !land.near(middle, kBuiltUpLandReach) && !nearPlace(middle) && !dense(middle))
            continue;
        const unsigned category = (traits[i] & kPosted) ? word.speedCategory() : urbanCategory();
        flags = (flags & ~(0xFFu << RoutingFlags::kSpeedIndexShift)) | RoutingFlags::bitUrban |
                (RoutingFlags::speedIndexOf(roadClass, category, true) << RoutingFlags::kSpeedIndexShift);
    }
}

} // namespace

OsmGraph buildFromOsm(const std::string& path, const std::optional<Clip>& clip,
                      const std::vector<roadnet::RoadPiece>* pieces)
{
    if (clip && pieces)
        throw std::invalid_argument("the road pieces of a sheet cannot be clipped");
    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    Collector collector;
    collector.clip = clip;
    collector.footRoads = pieces != nullptr;
    BuiltUpRelations builtUp;
    Index index;
    try {
        osmium::io::Reader relations{path, osmium::osm_entity_bits::relation};
        osmium::apply(relations, builtUp);
        relations.close();
        collector.builtUpMembers = &builtUp.members;
        osmium::handler::NodeLocationsForWays<Index> locations{index};
        locations.ignore_errors();
        osmium::io::Reader reader{path, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way |
                                            osmium::osm_entity_bits::relation};
        osmium::apply(reader, locations, collector);
        reader.close();
    } catch (const std::exception& ex) {
        throw std::runtime_error("cannot read '" + path + "': " + ex.what());
    }

    // Built-up areas that hold a road's middle (places drawn as areas, municipalities of a town's
    // size), and built-up land near which it runs (a street between the blocks of houses).
    sheetgen::AreaIndex builtUpAreas, builtUpLand;
    for (sheetgen::Ring& ring : collector.builtUpLand)
        builtUpLand.add({std::move(ring), {}}, 0);
    for (sheetgen::Ring& ring : collector.builtUpWays)
        builtUpAreas.add({std::move(ring), {}}, 0);
    for (sheetgen::Ring& ring : collector.municipalityWays) {
        sheetgen::Polygon polygon{std::move(ring), {}};
        if (squareKilometres(polygon) <= kTownSquareKilometres)
            builtUpAreas.add(std::move(polygon), 0);
    }
    for (const BuiltUpRelations::Area& relation : builtUp.relations) {
        std::vector<sheetgen::RingWay> ways;
        for (const std::int64_t id : relation.ways)
            if (const auto found = collector.builtUpMemberWays.find(id); found != collector.builtUpMemberWays.end())
                ways.push_back({id, found->second});
        if (ways.size() != relation.ways.size())
            continue; // reaches beyond the extract
        std::string problem;
        std::vector<sheetgen::Polygon> polygons = sheetgen::assemblePolygons(ways, problem);
        double size = 0;
        for (const sheetgen::Polygon& polygon : polygons)
            size += squareKilometres(polygon);
        if (relation.municipality && size > kTownSquareKilometres)
            continue;
        for (sheetgen::Polygon& polygon : polygons)
            (relation.land ? builtUpLand : builtUpAreas).add(std::move(polygon), 0);
    }
    collector.builtUpLand.clear();
    collector.builtUpWays.clear();
    collector.municipalityWays.clear();
    collector.builtUpMemberWays.clear();

    OsmGraph result;
    std::vector<std::uint64_t> firstNodes, lastNodes;
    std::vector<std::uint8_t> traits; // of each edge's way
    std::map<std::int64_t, std::vector<std::uint32_t>> edgesOfWay;
    const auto addEdge = [&](const Way& way, const std::vector<std::pair<std::int64_t, osmium::Location>>& nodes,
                             std::size_t start, std::size_t k) {
        const auto index = static_cast<std::uint32_t>(result.edges.size());
        OsmEdge edge{way.id, {}, {}, way.lanes, way.announce};
        for (std::size_t n = start; n <= k; ++n) {
            edge.nodes.push_back(nodes[n].first);
            edge.points.emplace_back(static_cast<int>(std::llround(nodes[n].second.lon() * 3600000.0)),
                                     static_cast<int>(std::llround(nodes[n].second.lat() * 3600000.0)));
        }
        result.edges.push_back(std::move(edge));
        result.graph.records.push_back(EdgeRecord{decimetres(nodes, start, k), way.flags, 0, 0});
        traits.push_back(way.traits);
        firstNodes.push_back(static_cast<std::uint64_t>(nodes[start].first));
        lastNodes.push_back(static_cast<std::uint64_t>(nodes[k].first));
        edgesOfWay[way.id].push_back(index);
        for (const auto& [type, value] : way.limits)
            result.truck.push_back({index, type, value});
    };

    if (pieces) {
        // The sheet cut its roads: each piece is one edge, in the order of the sheet's entities.
        std::unordered_map<std::int64_t, const Way*> ways;
        std::unordered_set<std::int64_t> onRoads;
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
        std::vector<std::int64_t> ids;
        for (const Way& way : collector.ways) {
            for (const auto& piece : way.pieces) {
                ids.clear();
                for (const auto& node : piece)
                    ids.push_back(node.first);
                junctions.addRun(ids);
            }
        }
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
                for (const auto& [start, k] : junctions.cut(ids))
                    addEdge(way, piece, start, k);
            }
        }
    }
    if (result.edges.size() > routing::graph_format::kMaxEdges)
        throw std::runtime_error("more roads than a graph file holds");
    markBuiltUp(result, traits, firstNodes, lastNodes, builtUpAreas, builtUpLand, collector.places);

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
        for (const auto& [node, edge] : {std::pair{firstNodes[i], 2 * i + 1}, std::pair{lastNodes[i], 2 * i}}) {
            const auto tie = collector.tieNodes.find(static_cast<std::int64_t>(node));
            if (tie == collector.tieNodes.end())
                continue;
            result.ties.push_back({edge, static_cast<std::int32_t>(std::llround(tie->second.lat() * 3600000.0)),
                                   static_cast<std::int32_t>(std::llround(tie->second.lon() * 3600000.0)),
                                   static_cast<std::int32_t>(node & 0x7FFFFFFF)});
            result.graph.records[i].flags |= RoutingFlags::bitMapBorder;
        }
    }

    // Turn restrictions: the from-way's edges that end at the via node into the to-way's edges
    // that leave it.
    std::map<std::uint32_t, std::set<std::uint32_t>> allowed, prohibited;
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
        for (const std::uint32_t f : from)
            for (const std::uint32_t t : to)
                (r.only ? allowed : prohibited)[f].insert(t);
    }
    result.restrictionsSkipped += collector.skipped;
    writeTurns(result, firstNodes, lastNodes, collector.barriers, allowed, prohibited);

    for (unsigned i = 0; i < 256; ++i) {
        const RoutingFlags index(i << RoutingFlags::kSpeedIndexShift);
        unsigned speed = std::min<unsigned>(kClassSpeeds[index.roadClass()], kCategoryTop[index.speedCategory()]);
        // In a built-up area the roads below the major ones run at town speed.
        if ((i & 0x80) && index.roadClass() >= RoutingFlags::frcOtherMajorRoad &&
            index.roadClass() <= RoutingFlags::frcLocalRoadMinorImportance)
            speed = std::min(speed, kUrbanSpeed);
        result.graph.speeds[i] = static_cast<std::uint8_t>(speed);
    }
    return result;
}

std::vector<std::uint8_t> navigationValues(const OsmGraph& graph)
{
    std::vector<std::uint8_t> values;
    values.reserve(graph.edges.size());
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
    const std::filesystem::path roads = std::filesystem::path(folder) / roadnet::kRoadNodesFile;
    std::vector<roadnet::RoadPiece> pieces;
    if (std::filesystem::exists(roads)) {
        if (clip)
            throw std::invalid_argument("an atlas sheet's roads cannot be clipped");
        pieces = roadnet::readRoadPieces(roads);
        map.fromAtlas = true;
        // The parcels are the sheet's plots, up to the last that holds a road.
        for (const roadnet::RoadPiece& piece : pieces) {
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
    map.transit = buildTransitLevel(map.osm.graph, map.firstNodes, map.lastNodes);
    std::string truck;
    try {
        truck = encodeTruck(map.osm.truck, truckVersion);
    } catch (const std::invalid_argument&) {
        // The compact forms cannot hold every graph; the plain form can.
        truck = encodeTruck(map.osm.truck, 1);
        map.truckInVersion1 = true;
    }
    const std::string at = folder + "/";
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
