/*
 * Measures how fast the routing engine drives through a town. townCentre picks the middle of the
 * town from the extract's place nodes, or from the extent of the roads if no place fits.
 * measureCitySpeeds then routes between random pairs of roads around such a centre and sums up the
 * average speeds of the routes. It translates edge numbers to the engine's parcels and back, so
 * the edges of the map must stand in the same order as in the routing data.
 */
#include "city_speeds.h"

#include "routing/routing_flags.h"
#include "routing/routing_provider.h"
#include "routing/vehicles_profile.h"
#include "tools/area_rings.h"

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace graph_builder {

namespace {

using routing::RoutingFlags;

// Treats the ground as flat, with the cosine of the mean latitude for the east-west part, which is
// close enough over the size of a town.
double metresBetween(const TmPoint<int>& a, const TmPoint<int>& b)
{
    const double east = std::cos((a.y + b.y) / 2.0 / 3600000.0 * 3.14159265358979323846 / 180);
    return std::hypot((a.x - double(b.x)) * east, a.y - double(b.y)) / 3600000.0 * 111320.0;
}

class Places : public osmium::handler::Handler {
public:
    void node(const osmium::Node& node)
    {
        // The position in this list is the rank, and townCentre prefers the lowest. Other kinds of
        // place are ignored.
        static constexpr const char* kKinds[] = {"city", "town", "village", "suburb"};
        const char* place = node.tags()["place"];
        if (!place || !node.location().valid())
            return;
        for (int rank = 0; rank < 4; ++rank)
            if (std::strcmp(place, kKinds[rank]) == 0)
                found.push_back({rank, TmPoint<int>(static_cast<int>(std::lround(node.location().lon() * 3600000.0)),
                                                    static_cast<int>(std::lround(node.location().lat() * 3600000.0)))});
    }
    std::vector<std::pair<int, TmPoint<int>>> found;
};

bool drivable(const OsmGraph& graph, std::size_t i)
{
    const RoutingFlags flags(graph.graph.records[i].flags);
    return !flags.restricted() && flags.roadClass() <= RoutingFlags::frcLocalRoadMinorImportance;
}

} // namespace

// Returns the place of the best rank that has drivable roads within the radius. Without one it
// returns the centre of the box around the roads, and (0, 0) if there are no drivable roads.
TmPoint<int> townCentre(const std::string& extract, const OsmGraph& graph, double radiusMetres)
{
    std::vector<TmPoint<int>> middles;
    for (std::size_t i = 0; i < graph.edges.size(); ++i)
        if (drivable(graph, i))
            middles.push_back(sheetgen::middleOf(graph.edges[i].points));
    Places places;
    osmium::io::Reader reader{extract, osmium::osm_entity_bits::node};
    osmium::apply(reader, places);
    // Closing the reader here lets a late read error come out as an exception, which its
    // destructor would swallow.
    reader.close();
    std::optional<std::pair<int, std::size_t>> best;
    TmPoint<int> centre(0, 0);
    for (const auto& [rank, place] : places.found) {
        // A plain copy, because a lambda cannot portably capture a structured binding.
        const TmPoint<int> at = place;
        const auto around = static_cast<std::size_t>(std::count_if(
            middles.begin(), middles.end(), [&](const TmPoint<int>& m) { return metresBetween(m, at) <= radiusMetres; }));
        // Rank goes before the number of roads: a town with 50 around it beats a village with 900.
        // Within a rank more roads win, and on a tie the first place read stays.
        if (around > 0 && (!best || rank < best->first || (rank == best->first && around > best->second))) {
            best = {rank, around};
            centre = at;
        }
    }
    if (best || middles.empty())
        return centre;
    int x0 = middles.front().x, x1 = x0, y0 = middles.front().y, y1 = y0;
    for (const TmPoint<int>& m : middles) {
        x0 = std::min(x0, m.x), x1 = std::max(x1, m.x);
        y0 = std::min(y0, m.y), y1 = std::max(y1, m.y);
    }
    // Each side is halved before adding, so the sum cannot overflow; this may cost one unit.
    return TmPoint<int>(x0 / 2 + x1 / 2, y0 / 2 + y1 / 2);
}

// Gives back a result with only the centre set when fewer than two roads lie near, the routing
// data does not load or no route is usable.
CitySpeeds measureCitySpeeds(const std::string& folder, const RoutingMap& map, const TmPoint<int>& centre,
                             double radiusMetres, unsigned pairs)
{
    CitySpeeds result;
    result.centre = centre;
    const OsmGraph& graph = map.osm;
    std::vector<std::size_t> near;
    for (std::size_t i = 0; i < graph.edges.size(); ++i)
        if (drivable(graph, i) && metresBetween(sheetgen::middleOf(graph.edges[i].points), centre) <= radiusMetres)
            near.push_back(i);
    if (near.size() < 2)
        return result;
    // Edge i of the map as the engine names it: its parcel and its number in the parcel.
    const auto ids = [&](std::size_t i) {
        // With parcels of 100 and 80 edges, edge 130 becomes edge 30 of parcel 1. The number
        // within a parcel must fit 16 bits.
        std::uint16_t parcel = 0;
        while (parcel < map.parcels.size() && i >= map.parcels[parcel])
            i -= map.parcels[parcel++];
        return std::pair<std::uint16_t, std::uint16_t>(parcel, static_cast<std::uint16_t>(i));
    };
    std::vector<std::size_t> edgeOf; // the first edge of each parcel
    for (std::size_t p = 0, first = 0; p < map.parcels.size(); first += map.parcels[p++])
        edgeOf.push_back(first);
    routing::RoutingProvider provider;
    if (!provider.loadRoutingData({{0, (std::filesystem::path(folder) / "hydra_tab.bin").wstring()}}, {}, false))
        return result;
    routing::VehiclesProfile car(routing::ARouting::vtCar);
    car.setOptimization(routing::ARouting::omFastest);
    provider.setVehicleProfile(car);
    std::vector<double> speeds;
    double metres = 0, urbanMetres = 0;
    // The fixed seed makes the same map give the same pairs, so that results can be compared
    // between runs.
    std::uint64_t seed = 12345;
    const auto next = [&seed](std::size_t count) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The high bits are used because the low bits of such a generator repeat after short
        // cycles.
        return static_cast<std::size_t>((seed >> 33) % count);
    };
    // Draws can fail, so they are limited to 20 per pair wanted; fewer routes may come out than
    // asked for.
    for (unsigned tries = 0; speeds.size() < pairs && tries < pairs * 20; ++tries) {
        const std::size_t a = near[next(near.size())], b = near[next(near.size())];
        // Pairs too close together are drawn again: with a radius of 4,000 m the middles must be
        // 1,000 m apart.
        if (metresBetween(sheetgen::middleOf(graph.edges[a].points), sheetgen::middleOf(graph.edges[b].points)) <
            radiusMetres / 4)
            continue;
        const auto [fromParcel, fromEdge] = ids(a);
        const auto [toParcel, toEdge] = ids(b);
        std::unique_ptr<std::vector<RtgIdsExInfo>> parts(provider.findRoute(
            RtgIdsEx(0, fromParcel, fromEdge, false), 0.0, true, RtgIds(0, toParcel, toEdge), 1.0));
        if (!parts || parts->empty())
            continue;
        double routeMetres = 0, routeMs = 0;
        for (const RtgIdsExInfo& part : *parts) {
            // A part without a length or a time is left out of both sums, so that it cannot
            // distort the speed.
            if (part.m_meters == RtgIdsExInfo::kNotComputed || part.m_miliseconds == RtgIdsExInfo::kNotComputed)
                continue;
            routeMetres += part.m_meters;
            routeMs += part.m_miliseconds;
            // The way back from ids: parcel 1, edge 30 is edge 130 again.
            const std::size_t edge = edgeOf[part.m_plot] + part.m_entity;
            if (edge < graph.graph.records.size() && RoutingFlags(graph.graph.records[edge].flags).urban())
                urbanMetres += part.m_meters;
        }
        // Also keeps the division below from a time of zero.
        if (routeMs <= 0 || routeMetres < radiusMetres / 8)
            continue;
        metres += routeMetres;
        // Metres per millisecond times 3,600 are km/h: 1,000 m in 72,000 ms make 50.
        speeds.push_back(routeMetres / routeMs * 3600.0);
    }
    if (speeds.empty())
        return result;
    std::sort(speeds.begin(), speeds.end());
    result.routes = static_cast<unsigned>(speeds.size());
    // An even count has no middle value, so the two nearest to it are averaged.
    result.median = speeds.size() % 2 ? speeds[speeds.size() / 2]
                                      : (speeds[speeds.size() / 2 - 1] + speeds[speeds.size() / 2]) / 2;
    // Of 20 sorted speeds this is the one at index 18, with one above it.
    result.p90 = speeds[std::min(speeds.size() - 1, speeds.size() * 9 / 10)];
    result.max = speeds.back();
    result.urbanShare = metres > 0 ? urbanMetres / metres : 0;
    return result;
}

} // namespace graph_builder
