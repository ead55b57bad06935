// Route requests in a transit mode against the plain bidirectional search, on the same pairs in
// the same run.
//   - The grid: a synthetic grid of 710 x 710 junctions (1,006,780 edges): local roads at 50 km/h,
//     and every tenth row and column a major road at 90 km/h, from which the builder's transit
//     level is made. Pairs are short (10 junctions apart), medium (80) and long (500). The
//     two-level search runs with a 1 km hand-over limit, so every medium and long route is handed
//     over, and with the product's default limit (50 km at 60 km/h) on the long pairs.
//   - Real extracts (Andorra, Krems, Monaco: BM_TwoLevelExtract): 500 seeded pairs of road edges
//     routed quickest over the transit graph with the product's default limit, as the provider
//     runs it by default (the graph builder's files, the default car speeds).
// The counter "cost_ratio" is the mean of the two-level cost over the exact optimum (the plain
// search), "worst_ratio" the largest, "above_optimum" the share of pairs not at the optimum.
// Goal: long grid queries at least 10 times faster than the plain search, cost at most 1.2 times
// the optimum; on the extracts, the optimum. No outside peer reads these graphs; the plain
// search is the baseline, and beside it a standard one: Boost Graph's binary-heap Dijkstra
// (BM_BoostDijkstra) over the same grid as the search sees it, built once before timing as a
// compressed sparse row graph whose vertices are the directed road edges and whose arcs are the
// steps the car's forward view allows, weighted with the view's step costs (the same costs,
// turns included). It runs one-way from the start edge and stops when it settles the target,
// then follows its predecessors back into the path; its distances and predecessors are reset
// for every query, as the library asks. Its cost must equal the plain search's on every pair
// (counter "cost_mismatches").
//
// Boost's Dijkstra runs in its strongest honest setup for one query: the graph built once as a
// compressed sparse row graph, the no-colour-map variant with its binary heap, stopping at the
// target through a visitor.

#include "bench_support.h"
#include "common/log_file.h"
#include "graph_fixtures.h"
#include "map_files.h"
#include "osm_graph.h"
#include "ratio_reporter.h"
#include "routing/dual_mega_routing.h"
#include "routing/vehicles_profile.h"
#include "searcher.h"
#include "transit_level.h"

#include <benchmark/benchmark.h>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths_no_color_map.hpp>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

using namespace routing;

constexpr std::uint64_t kSide = 710;

struct Sample {
    std::filesystem::path folder;
    std::unique_ptr<MemPool2> pool;
    GraphData2 basic;
    GraphData2 transit;
    BasicToTransitPacked lists;
    std::uint32_t horizontal[kSide][kSide - 1]; // edge index of the road from (x, y) to (x + 1, y)

    Sample()
    {
        g_log.initFile(L"/dev/null");
        folder = std::filesystem::temp_directory_path() / ("bench_two_level_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::vector<routing_test::Road> roads;
        for (std::uint64_t y = 0; y < kSide; ++y) {
            for (std::uint64_t x = 0; x < kSide; ++x) {
                const std::uint64_t node = y * kSide + x;
                if (x + 1 < kSide) {
                    horizontal[y][x] = static_cast<std::uint32_t>(roads.size());
                    roads.push_back({node, node + 1, 1000, routing_test::flagsOf(y % 10 == 0 ? 1 : 5, 0)});
                }
                if (y + 1 < kSide)
                    roads.push_back({node, node + kSide, 1000, routing_test::flagsOf(x % 10 == 0 ? 1 : 5, 0)});
            }
        }
        graph_builder::GraphFile file = routing_test::graphOf(roads);
        for (unsigned i = 0; i < 256; ++i)
            file.speeds[i] = RoutingFlags(i << 8).roadClass() == 1 ? 90 : 50;
        std::vector<std::uint64_t> firsts, lasts;
        for (const auto& road : roads) {
            firsts.push_back(road.first);
            lasts.push_back(road.last);
        }
        const graph_builder::TransitLevel level = graph_builder::buildTransitLevel(file, firsts, lasts, 2);
        graph_builder::writeFile((folder / "graph.bin").string(), graph_builder::encodeGraph(file, 7));
        graph_builder::writeFile((folder / "transit.bin").string(), graph_builder::encodeGraph(level.graph, 7));
        graph_builder::writeFile((folder / "bas2tra.bin").string(),
                                 graph_builder::encodeBasicToTransit(level.lists, 3));
        // Large enough to hold both graphs: the search's own work is timed, not the disk.
        pool = std::make_unique<MemPool2>(1 << 20, 64);
        basic.load((folder / "graph.bin").wstring(), pool.get());
        transit.load((folder / "transit.bin").wstring(), pool.get());
        lists.setPool(pool.get());
        lists.load(0, (folder / "bas2tra.bin").wstring());
    }
    ~Sample() { std::filesystem::remove_all(folder); }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs(unsigned apart, unsigned count)
    {
        std::mt19937 random(apart);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
        while (list.size() < count) {
            const std::uint64_t x = random() % (kSide - 1 - apart), y = random() % (kSide - apart);
            const std::uint64_t dy = random() % (apart + 1);
            list.emplace_back(2 * horizontal[y][x], 2 * horizontal[y + dy][x + apart - dy]);
        }
        return list;
    }
};

Sample& sample()
{
    static Sample s;
    return s;
}

long long pathCost(const std::vector<std::uint32_t>& path)
{
    long long sum = 0;
    for (std::size_t i = 1; i < path.size(); ++i)
        sum += sample().basic.edgeCost(ctFastest, ARouting::vtCar, path[i]);
    return sum;
}

void run(benchmark::State& state, bool transit)
{
    Sample& s = sample();
    const auto pairs = s.pairs(static_cast<unsigned>(state.range(0)), 20);
    const double limit = transit ? static_cast<double>(state.range(1)) : 0;
    double ratios = 0, worst = 1;
    unsigned measured = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        const auto [from, to] = pairs[k++ % pairs.size()];
        std::vector<std::uint32_t> path;
        if (transit) {
            DualMegaRouting search(&s.basic, ARouting::vtCar, ctFastestTransit, &s.transit, &s.lists, -1);
            search.setLimits(limit, 60, 10000);
            search.findRoute({{from, 0}}, {{to, 0}}, path);
        } else {
            routing_test::Searcher plain(s.basic, ctFastest);
            path = plain.route({{from, 0}}, {{to, 0}});
        }
        benchmark::DoNotOptimize(path.data());
        if (transit && measured < pairs.size()) {
            state.PauseTiming();
            routing_test::Searcher plain(s.basic, ctFastest);
            const long long best = pathCost(plain.route({{from, 0}}, {{to, 0}}));
            const double ratio = best ? static_cast<double>(pathCost(path)) / best : 1.0;
            ratios += ratio;
            worst = std::max(worst, ratio);
            ++measured;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (transit && measured) {
        state.counters["cost_ratio"] = ratios / measured;
        state.counters["worst_ratio"] = worst;
    }
}

// The grid as a Boost graph of directed road edges, arcs weighted by the car's step costs.
struct BoostGrid {
    struct Arc {
        int cost;
    };
    using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, Arc>;
    Graph graph;
    std::vector<long long> distance;
    std::vector<Graph::vertex_descriptor> predecessor;

    BoostGrid()
    {
        routing::BinGraph2 view(&sample().basic, ctFastest, ARouting::vtCar, false);
        const auto vertices = static_cast<std::uint32_t>(2 * sample().basic.edgeCount());
        std::vector<std::pair<std::uint32_t, std::uint32_t>> arcs;
        std::vector<Arc> costs;
        std::uint32_t list[AbstractGraphQuery::kListSize];
        for (std::uint32_t x = 0; x < vertices; ++x) {
            view.neighbours(x, list);
            const std::uint32_t count = list[0];
            std::uint32_t next[AbstractGraphQuery::kListSize];
            std::copy(list + 1, list + 1 + count, next);
            for (std::uint32_t k = 0; k < count; ++k) {
                arcs.emplace_back(x, next[k]);
                costs.push_back({view.stepCost(x, next[k])});
            }
        }
        graph = Graph(boost::edges_are_sorted, arcs.begin(), arcs.end(), costs.begin(), vertices);
        distance.resize(vertices);
        predecessor.resize(vertices);
    }

    // The path from one directed edge to another, and its cost (-1 when there is none).
    long long route(std::uint32_t from, std::uint32_t to, std::vector<std::uint32_t>& path)
    {
        struct Settled {};
        struct StopAtTarget : boost::default_dijkstra_visitor {
            std::uint32_t target;
            void examine_vertex(Graph::vertex_descriptor v, const Graph&) const
            {
                if (v == target)
                    throw Settled();
            }
        } visitor;
        visitor.target = to;
        const auto index = boost::get(boost::vertex_index, graph);
        try {
            boost::dijkstra_shortest_paths_no_color_map(
                graph, from,
                boost::predecessor_map(boost::make_iterator_property_map(predecessor.begin(), index))
                    .distance_map(boost::make_iterator_property_map(distance.begin(), index))
                    .weight_map(boost::get(&Arc::cost, graph))
                    .visitor(visitor));
        } catch (const Settled&) {
        }
        path.clear();
        if (distance[to] == std::numeric_limits<long long>::max())
            return -1;
        for (std::uint32_t v = to;; v = static_cast<std::uint32_t>(predecessor[v])) {
            path.push_back(v);
            if (v == from || predecessor[v] == v)
                break;
        }
        std::reverse(path.begin(), path.end());
        return distance[to];
    }
};

BoostGrid& boostGrid()
{
    static BoostGrid grid;
    return grid;
}

void BM_BoostDijkstra(benchmark::State& state)
{
    BoostGrid& grid = boostGrid();
    const auto pairs = sample().pairs(static_cast<unsigned>(state.range(0)), 20);
    // Untimed: the same cost as the plain search on every pair.
    routing::BinGraph2 view(&sample().basic, ctFastest, ARouting::vtCar, false);
    const auto viewCost = [&](const std::vector<std::uint32_t>& path) {
        long long sum = 0;
        for (std::size_t i = 1; i < path.size(); ++i)
            sum += view.stepCost(path[i - 1], path[i]);
        return sum;
    };
    int mismatches = 0;
    for (const auto& [from, to] : pairs) {
        std::vector<std::uint32_t> path;
        const long long cost = grid.route(from, to, path);
        routing_test::Searcher plain(sample().basic, ctFastest);
        mismatches += cost != viewCost(plain.route({{from, 0}}, {{to, 0}}));
    }
    std::size_t k = 0;
    std::vector<std::uint32_t> path;
    for (auto _ : state) {
        const auto [from, to] = pairs[k++ % pairs.size()];
        benchmark::DoNotOptimize(grid.route(from, to, path));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["cost_mismatches"] = mismatches;
}

void BM_PlainBidirectional(benchmark::State& state)
{
    run(state, false);
}
void BM_TwoLevelTransit(benchmark::State& state)
{
    run(state, true);
}

// A real extract's routing map as the graph builder writes it, with the default car speeds.
struct Extract {
    orbisk::bench::TempFolder folder;
    std::unique_ptr<MemPool2> pool = std::make_unique<MemPool2>(1 << 20, 16);
    GraphData2 basic;
    GraphData2 transit;
    BasicToTransitPacked lists;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    bool loaded = false;

    explicit Extract(const std::string& name)
    {
        const std::filesystem::path extract = orbisk::bench::sharedData() / "osm" / name;
        if (!std::filesystem::exists(extract))
            return;
        const graph_builder::RoutingMap map = graph_builder::writeRoutingMap(extract.string(), folder.path.string());
        loaded = basic.load((folder.path / "graph.bin").wstring(), pool.get()) &&
                 transit.load((folder.path / "transit.bin").wstring(), pool.get());
        lists.setPool(pool.get());
        loaded = loaded && lists.load(0, (folder.path / "bas2tra.bin").wstring());
        const VehiclesProfile car(ARouting::vtCar);
        for (GraphData2* graph : {&basic, &transit})
            for (const auto& [roadClass, p] : car.roadClassParameters())
                graph->setRoadClassSpeeds(roadClass, p.speedExtraUrban(), p.speedUrban(), p.speedRestrictions());
        std::mt19937 random(500);
        const auto edges = static_cast<std::uint32_t>(map.firstNodes.size());
        while (pairs.size() < 500) {
            const std::uint32_t from = 2 * (random() % edges) + random() % 2, to = 2 * (random() % edges) + random() % 2;
            const RoutingFlags a(basic.flagWord(from)), b(basic.flagWord(to));
            if (from / 2 != to / 2 && a.drivable(from & 1) && b.drivable(to & 1) && !a.restricted() && !b.restricted())
                pairs.emplace_back(from, to);
        }
    }
};

void BM_TwoLevelExtract(benchmark::State& state, const char* name)
{
    static std::map<std::string, std::unique_ptr<Extract>> extracts;
    auto& e = extracts[name];
    if (!e)
        e = std::make_unique<Extract>(name);
    if (!e->loaded) {
        state.SkipWithError((std::string("sample data not found: osm/") + name).c_str());
        return;
    }
    std::vector<std::vector<std::uint32_t>> paths(e->pairs.size());
    for (auto _ : state) {
        for (std::size_t k = 0; k < e->pairs.size(); ++k) {
            DualMegaRouting search(&e->basic, ARouting::vtCar, ctFastestTransit, &e->transit, &e->lists, -1);
            search.setLimits(50000, 60, 10000);
            // The car's classes, as the plain search's views have them.
            search.setProhibitedClasses({RoutingFlags::frcLocalRoadMinorImportance, RoutingFlags::frcOtherRoad});
            search.findRoute({{e->pairs[k].first, 0}}, {{e->pairs[k].second, 0}}, paths[k]);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * e->pairs.size()));
    auto cost = [&](const std::vector<std::uint32_t>& path) {
        long long sum = 0;
        for (std::size_t i = 1; i < path.size(); ++i)
            sum += e->basic.edgeCost(ctFastest, ARouting::vtCar, path[i]);
        return sum;
    };
    double ratios = 0, worst = 1;
    unsigned measured = 0, above = 0;
    routing_test::Searcher plain(e->basic, ctFastest);
    for (std::size_t k = 0; k < e->pairs.size(); ++k) {
        const std::vector<std::uint32_t> best = plain.route({{e->pairs[k].first, 0}}, {{e->pairs[k].second, 0}});
        if (best.empty() || paths[k].empty())
            continue;
        const double ratio = cost(best) ? static_cast<double>(cost(paths[k])) / cost(best) : 1.0;
        ratios += ratio;
        worst = std::max(worst, ratio);
        above += ratio > 1.0;
        ++measured;
    }
    if (measured) {
        state.counters["cost_ratio"] = ratios / measured;
        state.counters["worst_ratio"] = worst;
        state.counters["above_optimum"] = static_cast<double>(above) / measured;
    }
}

} // namespace

BENCHMARK(BM_PlainBidirectional)->Arg(10)->Arg(80)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostDijkstra)->Arg(10)->Arg(80)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoLevelTransit)
    ->Args({10, 1000})
    ->Args({80, 1000})
    ->Args({500, 1000})
    ->Args({500, 50000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TwoLevelExtract, andorra, "andorra.osm.pbf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TwoLevelExtract, krems, "krems.osm.gz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TwoLevelExtract, monaco, "monaco.osm.pbf")->Unit(benchmark::kMillisecond);

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("Transit/10/1000 vs plain", "BM_TwoLevelTransit/10/1000", "BM_PlainBidirectional/10") &&
    orbisk::bench::addRatio("Transit/10/1000 vs Boost", "BM_TwoLevelTransit/10/1000", "BM_BoostDijkstra/10") &&
    orbisk::bench::addRatio("Transit/80/1000 vs plain", "BM_TwoLevelTransit/80/1000", "BM_PlainBidirectional/80") &&
    orbisk::bench::addRatio("Transit/80/1000 vs Boost", "BM_TwoLevelTransit/80/1000", "BM_BoostDijkstra/80") &&
    orbisk::bench::addRatio("Transit/500/1000 vs plain", "BM_TwoLevelTransit/500/1000", "BM_PlainBidirectional/500") &&
    orbisk::bench::addRatio("Transit/500/1000 vs Boost", "BM_TwoLevelTransit/500/1000", "BM_BoostDijkstra/500") &&
    orbisk::bench::addRatio("Transit/500/50000 vs plain", "BM_TwoLevelTransit/500/50000",
                            "BM_PlainBidirectional/500") &&
    orbisk::bench::addRatio("Transit/500/50000 vs Boost", "BM_TwoLevelTransit/500/50000", "BM_BoostDijkstra/500") &&
    orbisk::bench::addRatio("Plain/10 vs Boost", "BM_PlainBidirectional/10", "BM_BoostDijkstra/10") &&
    orbisk::bench::addRatio("Plain/80 vs Boost", "BM_PlainBidirectional/80", "BM_BoostDijkstra/80") &&
    orbisk::bench::addRatio("Plain/500 vs Boost", "BM_PlainBidirectional/500", "BM_BoostDijkstra/500");
