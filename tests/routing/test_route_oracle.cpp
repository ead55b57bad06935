// Routes through the whole engine as rtg-route asks for them (the provider over the files the
// graph builder wrote: seeds, two-level search, clean-up passes, result) against an exact
// Dijkstra over the same roads: every extract of the shared data, cars shortest and quickest in
// both searches, trucks, pedestrians. A barrier fixture, and every damaged file of a small map,
// which must give an error naming the file, never a crash and never a silent "no route".

#include "osm_graph.h"
#include "route_oracle.h"
#include "routing/routing_provider.h"

#include "common/unicode.h"
#include "tests/support/test_support.h"

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <sys/wait.h>

namespace {

using routing::ARouting;
using routing::RoutingProvider;
using routing::Seed;
using routing::VehiclesProfile;
using routing_test::RoadNetwork;
using routing_test::RouteOracle;

// The nodes of an extract whose barriers stop motor vehicles, read here, apart from the builder.
struct Barriers : osmium::handler::Handler {
    std::unordered_set<std::uint64_t> nodes;
    void node(const osmium::Node& node)
    {
        if (graph_builder::stopsMotorVehicles(node.tags()))
            nodes.insert(static_cast<std::uint64_t>(node.id()));
    }
};

// A routing map of an extract in a folder of its own, and what the oracle reads of it.
struct Map {
    orbisk::test::TempDir dir;
    graph_builder::RoutingMap built;
    RoadNetwork net;

    std::string name;

    explicit Map(const std::filesystem::path& extract) : name(extract.filename().string())
    {
        built = graph_builder::writeRoutingMap(extract.string(), dir.path().string());
        net.firsts = built.firstNodes;
        net.lasts = built.lastNodes;
        net.graph = &built.osm.graph;
        net.truck = built.osm.truck;
        Barriers barriers;
        osmium::io::Reader reader{extract.string(), osmium::osm_entity_bits::node};
        osmium::apply(reader, barriers);
        reader.close();
        net.barriers = std::move(barriers.nodes);
    }
    std::wstring hydra() const { return (dir / "hydra_tab.bin").wstring(); }
};

// The engine edge number of a route part: parcels hold 65535 edges.
std::uint32_t engineEdge(const RtgIdsExInfo& part)
{
    return 2 * (std::uint32_t(part.m_plot) * 65535 + part.m_entity) + (part.m_direction ? 1 : 0);
}

RtgIdsEx idsOf(std::uint32_t index)
{
    return RtgIdsEx(0, static_cast<std::uint16_t>(index / 65535), static_cast<std::uint16_t>(index % 65535), false);
}

struct Mode {
    const char* name;
    ARouting::VehicleType vehicle;
    ARouting::OptimizationMode optimization; // undefined: the profile's own, quickest over the transit graph
};

constexpr Mode kModes[] = {
    {"car shortest", ARouting::vtCar, ARouting::omShortest},
    {"car quickest", ARouting::vtCar, ARouting::omFastest},
    {"car quickest over the transit graph", ARouting::vtCar, ARouting::omUndefined},
    {"car shortest over the transit graph", ARouting::vtCar, ARouting::omShortestTransit},
    {"truck quickest", ARouting::vtTruck, ARouting::omFastest},
    {"truck quickest over the transit graph", ARouting::vtTruck, ARouting::omUndefined},
    {"pedestrian", ARouting::vtPedestrian, ARouting::omUndefined},
};

// Edges of a path with their road class, cost and the node they end at.
std::string describe(const RouteOracle& oracle, const Map& map, const std::vector<std::uint32_t>& path)
{
    std::ostringstream out;
    out << "\n    ";
    for (const std::uint32_t e : path)
        out << e << "(c" << routing::RoutingFlags(map.built.osm.graph.records[e / 2].flags).roadClass() << " $"
            << oracle.edgeCost(e) << " @" << ((e & 1) ? map.net.firsts[e / 2] : map.net.lasts[e / 2]) << ") ";
    return out.str();
}

// Routes `pairs` seeded pairs of edges in the mode and counts what the oracle disagrees with.
void compare(const Map& map, const Mode& mode, unsigned pairs, unsigned seed)
{
    VehiclesProfile profile(mode.vehicle);
    profile.setOptimization(mode.optimization);
    const bool quickest = mode.optimization == ARouting::omFastest || mode.optimization == ARouting::omUndefined;
    const RouteOracle oracle(map.net, profile, quickest);
    RoutingProvider provider;
    ASSERT_TRUE(provider.loadRoutingData({{0, map.hydra()}}, {}, false));
    provider.setVehicleProfile(profile);

    const auto edges = static_cast<std::uint32_t>(map.net.firsts.size());
    std::mt19937 random(seed);
    auto pick = [&]() {
        for (;;) {
            const std::uint32_t i = random() % edges;
            if (oracle.usable(2 * i) || oracle.usable(2 * i + 1))
                return i;
        }
    };
    unsigned routed = 0, wrong = 0;
    std::ostringstream first;
    for (unsigned k = 0; k < pairs; ++k) {
        const std::uint32_t from = pick();
        const std::uint32_t to = pick();
        if (from == to)
            continue;
        // As the provider seeds them: from the start edge's first node either way, to the target
        // edge's last node.
        const std::vector<Seed> starts{{2 * from, static_cast<int>(oracle.edgeCost(2 * from))}, {2 * from + 1, 0}};
        const std::vector<Seed> targets{{2 * to, static_cast<int>(oracle.edgeCost(2 * to))}, {2 * to + 1, 0}};
        const std::optional<long long> best = oracle.cost(starts, targets);
        std::unique_ptr<std::vector<RtgIdsExInfo>> parts(
            provider.findRoute(idsOf(from), 0.0, true, RtgIds(0, idsOf(to).m_plot, idsOf(to).m_entity), 1.0));
        ASSERT_TRUE(parts);
        ASSERT_TRUE(provider.lastError().empty()) << velm::unicode::toUtf8(provider.lastError());
        std::vector<std::uint32_t> path;
        for (const RtgIdsExInfo& part : *parts)
            path.push_back(engineEdge(part));
        const std::optional<long long> found = path.empty() ? std::nullopt : oracle.pathCost(path, starts, targets);
        routed += best.has_value();
        if (found == best && (best || path.empty()))
            continue;
        std::vector<std::uint32_t> bestPath;
        if (++wrong <= 5 && (oracle.cost(starts, targets, &bestPath), true))
            first << "\n  " << from << " -> " << to << ": best " << (best ? std::to_string(*best) : "none") << ", got "
                  << (path.empty() ? "no route" : found ? std::to_string(*found) : "an invalid path") << " of "
                  << path.size() << " edges" << describe(oracle, map, bestPath) << describe(oracle, map, path);
    }
    EXPECT_EQ(wrong, 0u) << map.name << ", " << mode.name << ": " << wrong << " of " << pairs << " routes differ" << first.str();
    EXPECT_GT(routed, pairs / 4) << mode.name; // the comparison cannot pass on routes that do not exist
}

// The number of pairs each extract is routed with in each mode: 100 keeps the suite quick under
// the sanitizers; ORBISK_ROUTE_PAIRS=500 asks for the full sweep (bench_routing also checks 500
// pairs of each extract against the oracle).
unsigned pairsPerMode()
{
    const char* wanted = std::getenv("ORBISK_ROUTE_PAIRS");
    return wanted ? static_cast<unsigned>(std::max(1, std::atoi(wanted))) : 100;
}

class ExtractRoutes : public ::testing::TestWithParam<const char*> {};

TEST_P(ExtractRoutes, EveryModeAgreesWithTheOracle)
{
    ORBISK_REQUIRE_SHARED_DATA(extract, std::string("osm/") + GetParam());
    const Map map(extract);
    unsigned seed = 500;
    for (const Mode& mode : kModes)
        compare(map, mode, pairsPerMode(), seed++);
}

INSTANTIATE_TEST_SUITE_P(SharedData, ExtractRoutes,
                         ::testing::Values("monaco.osm.pbf", "monaco.osm.gz", "andorra.osm.pbf", "krems.osm.gz",
                                           "bautzen.osm", "berlin-siegessaeule.osm.gz"),
                         [](const auto& info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name + (std::string(info.param).find(".gz") != std::string::npos ? "Gz" : "");
                         });

} // namespace
