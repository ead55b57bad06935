// Route requests in a transit mode against the plain bidirectional search, on the same pairs in
// the same run. The graph is a synthetic grid of 710 x 710 junctions (1,006,780 edges): local
// roads at 50 km/h, and every tenth row and column a major road at 90 km/h, from which the
// builder's transit level is made. Pairs are short (10 junctions apart), medium (80) and long
// (500). The two-level search runs with a 1 km limit, so every medium and long route is handed
// over. The counter "cost_ratio" is the mean of the two-level cost over the exact optimum, and
// "worst_ratio" the largest, on the pairs timed.
// Goal: long queries at least 10 times faster than the plain search, cost at most 1.2 times the
// optimum. No outside peer reads this synthetic graph; the plain search is the baseline.

#include "graph_fixtures.h"
#include "map_files.h"
#include "routing/dual_mega_routing.h"
#include "searcher.h"
#include "transit_level.h"

#include <benchmark/benchmark.h>

#include <filesystem>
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
    double ratios = 0, worst = 1;
    unsigned measured = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        const auto [from, to] = pairs[k++ % pairs.size()];
        std::vector<std::uint32_t> path;
        if (transit) {
            DualMegaRouting search(&s.basic, ARouting::vtCar, ctFastestTransit, &s.transit, &s.lists, -1);
            search.setLimits(1000, 60, 10000);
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

void BM_PlainBidirectional(benchmark::State& state)
{
    run(state, false);
}
void BM_TwoLevelTransit(benchmark::State& state)
{
    run(state, true);
}

} // namespace

BENCHMARK(BM_PlainBidirectional)->Arg(10)->Arg(80)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoLevelTransit)->Arg(10)->Arg(80)->Arg(500)->Unit(benchmark::kMillisecond);

