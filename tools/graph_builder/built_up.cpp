/*
 * Finds where an extract is built up and sets the urban bit and speed index of the edges that lie
 * there. The order matters: relations are read first, because their set of member ids tells the
 * way handler which rings to keep, then nodes and ways are gathered. assembleBuiltUp joins the
 * member ways into polygons and takes over the gathered data, and markBuiltUp tests the middles of
 * edges against the result. Coordinates are whole units of 1/3,600,000 degree, turned into metres
 * with a cosine for the east-west direction.
 */
#include "built_up.h"
#include "road_tags.h"

#include "routing/routing_flags.h"
#include "tools/settlements.h"

#include <osmium/osm/node.hpp>
#include <osmium/osm/relation.hpp>
#include <osmium/osm/way.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace graph_builder {

using routing::RoutingFlags;

namespace {

// The area of a polygon in square kilometres.
double squareKilometres(const sheetgen::Polygon& polygon)
{
    // A degree is taken as 111,320 m, so one unit is about 3.1 cm.
    constexpr double kMetresPerUnit = 111320.0 / 3600000.0;
    // The latitude of the first outer point stands for the whole polygon, so the outer ring must
    // not be empty.
    const double lat = polygon.outer.front().y / 3600000.0 * 3.14159265358979323846 / 180;
    // Absolute values make the drawing direction of a ring irrelevant: a hole is subtracted
    // whichever way it runs.
    double units = std::abs(sheetgen::signedArea(polygon.outer));
    for (const sheetgen::Ring& hole : polygon.holes)
        units -= std::abs(sheetgen::signedArea(hole));
    // The sums are taken as twice the area, hence the half; the cosine shortens the east-west side
    // only.
    return units / 2 * kMetresPerUnit * kMetresPerUnit * std::cos(lat) / 1e6;
}

// A municipality no larger than this is a town's built-up area (Monaco, a small town); a larger
// one holds fields and woods, which only its land use tells apart.
constexpr double kTownSquareKilometres = 5.0;

} // namespace

// Rounds degrees to the nearest unit: 1.5 degrees become 5,400,000, and 180 degrees become
// 648,000,000, which still fits an int. The location must be valid, as osmium throws when an
// invalid one is asked for its degrees; the callers here check first.
TmPoint<int> mapPoint(const osmium::Location& location)
{
    return TmPoint<int>(static_cast<int>(std::llround(location.lon() * 3600000.0)),
                        static_cast<int>(std::llround(location.lat() * 3600000.0)));
}

// Keeps a relation that is a municipality or district, or a multipolygon of built-up area. A
// boundary relation counts only as a municipality, and one that is both is kept as a municipality,
// never as land, so that the size limit in assembleBuiltUp applies to it.
void BuiltUpRelations::relation(const osmium::Relation& relation)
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
            // The list serves to join this relation's rings later; the set, shared by all
            // relations, is for a quick lookup while ways are read.
            area.ways.push_back(member.ref());
            members.insert(member.ref());
        }
    relations.push_back(std::move(area));
}

namespace {

constexpr double kMetresPerUnit = 111320.0 / 3600000.0;

// The length of a unit east as a share of a unit north: 1 at the equator, 0.5 at 60 degrees. The
// lower bound keeps it above zero at the poles.
double eastScale(int y)
{
    return std::max(0.01, std::cos(y / 3600000.0 * 3.14159265358979323846 / 180));
}

} // namespace

// Rounds down rather than towards zero, so that the cells on both sides of the equator and the
// zero meridian stay apart: -0.5 falls in cell -1, not 0. One degree north is 111,320 m and so row
// 1113.
std::pair<long long, long long> Houses::cellOf(const TmPoint<int>& point)
{
    const double y = point.y * kMetresPerUnit / kHouseCellMetres;
    const double x = point.x * kMetresPerUnit * eastScale(point.y) / kHouseCellMetres;
    return {static_cast<long long>(std::floor(x)), static_cast<long long>(std::floor(y))};
}

void Houses::add(const TmPoint<int>& at, double squareMetres)
{
    const auto [cx, cy] = cellOf(at);
    // Both numbers pass through 32 unsigned bits, or the sign of a negative row would overwrite
    // the column's half of the key. coverAround must build its keys the same way. A building
    // counts whole in the cell of its middle, even if it reaches into the next.
    m_cells[std::uint64_t(static_cast<std::uint32_t>(cx)) << 32 | static_cast<std::uint32_t>(cy)] +=
        static_cast<float>(squareMetres);
}

// Adds up the point's cell and its eight neighbours, 90,000 square metres in all; a cell without
// houses has no entry and adds nothing. With 45 address nodes of 100 square metres there, the
// share is 4,500 / 90,000 = 0.05.
double Houses::coverAround(const TmPoint<int>& point) const
{
    const auto [cx, cy] = cellOf(point);
    double covered = 0;
    for (long long dx = -1; dx <= 1; ++dx)
        for (long long dy = -1; dy <= 1; ++dy)
            if (const auto found = m_cells.find(std::uint64_t(static_cast<std::uint32_t>(cx + dx)) << 32 |
                                                static_cast<std::uint32_t>(cy + dy));
                found != m_cells.end())
                covered += found->second;
    return covered / (9 * kHouseCellMetres * kHouseCellMetres);
}

void BuiltUpWays::node(const osmium::Node& node)
{
    if (!node.location().valid())
        return;
    // A reach of zero means that the node is no place that counts. A node may be both a place and
    // an address.
    if (const double reach = builtUpReach(node.tags()); reach > 0)
        places.emplace_back(mapPoint(node.location()), reach);
    if (node.tags()["addr:housenumber"])
        houses.add(mapPoint(node.location()), kAddressSquareMetres);
}

// Sorts a way into the lists by its tags. The nodes must carry their locations by now, and members
// must already hold the ids from the relations; with a null members no way counts as a member.
void BuiltUpWays::way(const osmium::Way& way)
{
    const osmium::TagList& tags = way.tags();
    const bool member = members && members->count(way.id());
    // Buildings are taken before the early return below, since a building need not be an area or a
    // member.
    if (const char* building = tags["building"]; building && std::strcmp(building, "no") != 0 && way.is_closed())
        addHouse(way);
    const bool isLand = way.is_closed() && isBuiltUpLand(tags);
    const bool closed = way.is_closed() && isBuiltUp(tags);
    const bool municipality = way.is_closed() && (sheetgen::isMunicipality(tags["boundary"], tags["admin_level"]) ||
                                                  sheetgen::isDistrict(tags["boundary"], tags["admin_level"]));
    if (!member && !closed && !municipality)
        return;
    sheetgen::Ring ring;
    for (const osmium::NodeRef& node : way.nodes()) {
        // One node without a location drops the whole way. A relation that needs it then finds a
        // member missing and is left out too, rather than closed with a wrong outline.
        if (!node.location().valid())
            return;
        ring.push_back(mapPoint(node.location()));
    }
    // A closed ring repeats its first node at the end, so four points make a triangle, the least
    // that has an area. A way goes into one list only, land before areas before municipalities. It
    // is copied, because a member way still needs the ring below.
    if (ring.size() >= 4 && (isLand || closed || municipality))
        (isLand ? land : closed ? areas : municipalities).push_back(ring);
    if (member)
        memberWays.emplace(way.id(), std::move(ring));
}

// Counts a building by its outline's area at the mean of its nodes. The closing node counts twice
// in that mean, which matters little for cells of 100 m.
void BuiltUpWays::addHouse(const osmium::Way& way)
{
    sheetgen::Ring ring;
    // Sums need 64 bits: four longitudes near 180 degrees already add up to about 2,592,000,000,
    // more than an int holds.
    long long x = 0, y = 0;
    for (const osmium::NodeRef& node : way.nodes()) {
        if (!node.location().valid())
            return;
        ring.push_back(mapPoint(node.location()));
        x += ring.back().x;
        y += ring.back().y;
    }
    if (ring.size() < 4)
        return;
    // The size is made signed before the division, as an unsigned one would turn a negative sum,
    // west or south of zero, into a huge number.
    const TmPoint<int> middle(static_cast<int>(x / static_cast<long long>(ring.size())),
                              static_cast<int>(y / static_cast<long long>(ring.size())));
    const double squareMetres =
        std::abs(sheetgen::signedArea(ring)) / 2 * kMetresPerUnit * kMetresPerUnit * eastScale(middle.y);
    houses.add(middle, squareMetres);
}

// Builds the area indexes from closed ways and relations, then empties the gathered lists. Rings
// of closed ways are moved out, so this can be done only once per pass.
BuiltUp assembleBuiltUp(BuiltUpWays& ways, const BuiltUpRelations& relations)
{
    BuiltUp result;
    for (sheetgen::Ring& ring : ways.land)
        result.land.add({std::move(ring), {}}, 0);
    for (sheetgen::Ring& ring : ways.areas)
        result.areas.add({std::move(ring), {}}, 0);
    for (sheetgen::Ring& ring : ways.municipalities) {
        sheetgen::Polygon polygon{std::move(ring), {}};
        if (squareKilometres(polygon) <= kTownSquareKilometres)
            result.areas.add(std::move(polygon), 0);
    }
    for (const BuiltUpRelations::Area& relation : relations.relations) {
        std::vector<sheetgen::RingWay> members;
        // Rings of member ways are copied, not moved, because two relations may share a way, as
        // neighbouring municipalities share a border.
        for (const std::int64_t id : relation.ways)
            if (const auto found = ways.memberWays.find(id); found != ways.memberWays.end())
                members.push_back({id, found->second});
        if (members.size() != relation.ways.size())
            continue; // reaches beyond the extract
        std::string problem;
        std::vector<sheetgen::Polygon> polygons = sheetgen::assemblePolygons(members, problem);
        // The parts of a municipality are measured together: two of 3 square kilometres make 6 and
        // are left out, though each alone would pass.
        double size = 0;
        for (const sheetgen::Polygon& polygon : polygons)
            size += squareKilometres(polygon);
        if (relation.municipality && size > kTownSquareKilometres)
            continue;
        for (sheetgen::Polygon& polygon : polygons)
            (relation.land ? result.land : result.areas).add(std::move(polygon), 0);
    }
    ways.land.clear();
    ways.areas.clear();
    ways.municipalities.clear();
    ways.memberWays.clear();
    result.places = std::move(ways.places);
    ways.places.clear();
    result.houses = std::move(ways.houses);
    // A moved-from map is in no specified state, so a fresh one takes its place.
    ways.houses = Houses();
    return result;
}

namespace {

// Road ends within this of built-up land still lie among its houses (the land is mapped block
// by block, the streets between the blocks).
constexpr double kBuiltUpLandReach = 50;
// Houses that cover this share of the land round a road's middle make it a town's: a town's
// blocks, or the houses along a suburb's streets, not a village's farms along its road.
constexpr double kTownHouseCover = 0.05;
// The road network of a town: at least this many junctions per square kilometre, counted over
// the cells of about 250 m around a road's middle and the eight cells round that one.
constexpr double kCellMetres = 250;
constexpr double kTownJunctions = 40;

// A grid over the map in cells of about kCellMetres (east to west at the latitude of the map).
class Cells {
public:
    // One latitude serves the whole grid, so that cell borders line up from row to row. A cell is
    // about 8,085 units high, and at 60 degrees about 16,170 units wide.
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

} // namespace

// The traits, both node lists and the graph's records are indexed by edge and must cover every
// edge, and an edge needs at least one point. Changes only the flags of the records.
void markBuiltUp(OsmGraph& result, const std::vector<std::uint8_t>& traits, const std::vector<std::uint64_t>& firstNodes,
                 const std::vector<std::uint64_t>& lastNodes, const BuiltUp& builtUp)
{
    const std::vector<std::pair<TmPoint<int>, double>>& places = builtUp.places;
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
            // Each edge gives two ends, so a loop that starts and ends at one node counts twice
            // there, and one more road makes that node a junction.
            ends.emplace_back(firstNodes[i], 2 * i);
            ends.emplace_back(lastNodes[i], 2 * i + 1);
        }
    // Sorting brings the ends at one node together, so the loop below can count them as a run.
    std::sort(ends.begin(), ends.end());
    std::unordered_map<std::uint64_t, unsigned> junctions;
    for (std::size_t k = 0; k < ends.size();) {
        std::size_t next = k;
        while (next < ends.size() && ends[next].first == ends[k].first)
            ++next;
        if (next - k >= 3) {
            // Any end of the run gives the node's position. End 7, for example, is the last point
            // of edge 3, and end 6 its first.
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
        // Nine cells of 0.0625 square kilometres at 40 junctions each give 22.5, so 23 junctions
        // are enough.
        return count >= kTownJunctions * 9 * cellKm2;
    };
    // The places by cells, each in every cell its reach touches.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> placeCells;
    for (std::size_t k = 0; k < places.size(); ++k) {
        const auto [cx, cy] = cells.of(places[k].first);
        // A reach of 600 m spans 3 cells, so the place is entered in 7 × 7 cells. nearPlace then
        // needs to look only in the point's own cell.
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
            // The cells only narrow the choice; the distance decides, since their corners lie
            // beyond the reach.
            if (std::hypot(dx, dy) <= places[k].second)
                return true;
        }
        return false;
    };
    for (std::size_t i = 0; i < result.edges.size(); ++i) {
        std::uint32_t& flags = result.graph.records[i].flags;
        const RoutingFlags word(flags);
        const unsigned roadClass = word.roadClass();
        // Edges already urban keep their flags, so marking the same graph twice changes nothing
        // more.
        if (word.urban() || (traits[i] & kAboveTownLimit) || roadClass == RoutingFlags::frcMotorway ||
            roadClass == RoutingFlags::frcBoatFerry || roadClass == RoutingFlags::frcTrainFerry ||
            word.has(RoutingFlags::bitRestricted2))
            continue;
        const TmPoint<int> middle = sheetgen::middleOf(result.edges[i].points);
        // One reason is enough to make a road urban. The tests stop at the first that holds, and
        // an edge is skipped only if all fail.
        if (!(traits[i] & kTownStreet) && builtUp.areas.smallestAt(middle) == sheetgen::AreaIndex::npos &&
            !builtUp.land.near(middle, kBuiltUpLandReach) && !nearPlace(middle) && !dense(middle) &&
            builtUp.houses.coverAround(middle) < kTownHouseCover)
            continue;
        // A sign of the town limit or less is timed as the town limit is, and never above it (a
        // posted 50 km/h lies nearer the 55 km/h category in travel time).
        const unsigned category =
            (traits[i] & kPosted) ? std::min(word.speedCategory(), urbanCategory()) : urbanCategory();
        // The old speed index is cleared first, or its bits would mix with those of the new one.
        flags = (flags & ~(0xFFu << RoutingFlags::kSpeedIndexShift)) | RoutingFlags::bitUrban |
                (RoutingFlags::speedIndexOf(roadClass, category, true) << RoutingFlags::kSpeedIndexShift);
    }
}

} // namespace graph_builder
