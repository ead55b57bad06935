// Routing graph reads as a search makes them: for every directed edge of a road grid, in the
// order of a wavefront from its centre (breadth first, as a search expands), the edge's
// successors and the fastest cost of each. The grid has 400 x 400 junctions (319,200 edges),
// so its plain file (5.1 MB) is larger than the engine's pool.
//   - GraphData2 reading the plain (version 4) and packed (version 7) files through the page
//     pool, at the engine's 4 MiB, at 8 MiB (the whole file: no page is read twice) and at
//     16 KiB (four pages);
//   - baseline: the same graph decoded once into memory as adjacency arrays (successor lists and
//     a cost per edge), the strongest form a reader that holds the whole graph can take.
// items_per_second counts successors visited; the counter "bytes" is the memory each holds.
// Goal: memory bounded by the pool whatever the graph's size; the time against the in-memory
// arrays shows what that bound costs.

#include "graph_writer.h"
#include "ratio_reporter.h"
#include "routing/graph_data.h"
#include "routing/routing_flags.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using routing::GraphData2;
using routing::RoutingFlags;

constexpr std::uint32_t kSide = 400;

struct Sample {
    std::filesystem::path folder;
    std::vector<std::uint32_t> order; // directed edges, breadth first from the centre
    // Baseline: successors of edge e at offsets[e] .. offsets[e + 1], and each edge's fastest cost.
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> successors;
    std::vector<std::uint32_t> costs;

    Sample()
    {
        graph_builder::GraphFile graph;
        std::vector<std::uint64_t> firsts, lasts;
        for (std::uint32_t y = 0; y < kSide; ++y) {
            for (std::uint32_t x = 0; x < kSide; ++x) {
                const std::uint64_t node = y * kSide + x;
                for (const std::uint64_t next :
                     {x + 1 < kSide ? node + 1 : node, y + 1 < kSide ? node + kSide : node}) {
                    if (next == node)
                        continue;
                    const unsigned roadClass = (x % 10 == 0 || y % 10 == 0) ? 2 : 6;
                    RoutingFlags flags(RoutingFlags::speedIndexOf(roadClass, 7, false)
                                       << RoutingFlags::kSpeedIndexShift);
                    flags.setDirectionCode(RoutingFlags::dcBoth);
                    graph.records.push_back({static_cast<std::uint32_t>(800 + node % 700), flags.value(), 0, 0});
                    firsts.push_back(node);
                    lasts.push_back(next);
                }
            }
        }
        graph_builder::linkRings(graph.records, firsts, lasts);
        for (unsigned i = 0; i < 256; ++i)
            graph.speeds[i] = static_cast<std::uint8_t>(20 + (i >> 3) * 10);

        folder = std::filesystem::temp_directory_path() / ("bench_graph_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        graph_builder::writeFile((folder / "v4.bin").string(), graph_builder::encodeGraph(graph, 4));
        graph_builder::writeFile((folder / "v7.bin").string(), graph_builder::encodeGraph(graph, 7));

        routing::MemPool2 pool(1 << 20, 4);
        GraphData2 reader;
        reader.load((folder / "v4.bin").wstring(), &pool);
        const std::uint32_t edges = 2 * static_cast<std::uint32_t>(graph.records.size());
        std::uint32_t list[GraphData2::kListSize];
        for (std::uint32_t e = 0; e < edges; ++e) {
            offsets.push_back(static_cast<std::uint32_t>(successors.size()));
            reader.successors(e, list);
            successors.insert(successors.end(), list + 1, list + 1 + list[0]);
            costs.push_back(static_cast<std::uint32_t>(reader.edgeCost(routing::ctFastest, 0, e)));
        }
        offsets.push_back(static_cast<std::uint32_t>(successors.size()));

        std::vector<bool> seen(edges);
        std::deque<std::uint32_t> queue;
        const std::uint32_t centre = 2 * ((kSide / 2) * (2 * kSide - 1));
        queue.push_back(centre);
        seen[centre] = true;
        while (!queue.empty()) {
            const std::uint32_t e = queue.front();
            queue.pop_front();
            order.push_back(e);
            for (std::uint32_t k = offsets[e]; k < offsets[e + 1]; ++k) {
                if (!seen[successors[k]]) {
                    seen[successors[k]] = true;
                    queue.push_back(successors[k]);
                }
            }
        }
    }
    ~Sample() { std::filesystem::remove_all(folder); }
};

const Sample& sample()
{
    static const Sample s;
    return s;
}

void pooled(benchmark::State& state, const char* file)
{
    const Sample& s = sample();
    routing::MemPool2 pool(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
    GraphData2 graph;
    if (!graph.load((s.folder / file).wstring(), &pool)) {
        state.SkipWithError("graph file not loaded");
        return;
    }
    std::uint32_t list[GraphData2::kListSize];
    std::uint64_t visited = 0;
    for (auto _ : state) {
        std::uint64_t total = 0;
        for (const std::uint32_t e : s.order) {
            graph.successors(e, list);
            for (std::uint32_t k = 1; k <= list[0]; ++k)
                total += static_cast<std::uint32_t>(graph.edgeCost(routing::ctFastest, 0, list[k]));
            visited += list[0];
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(visited));
    state.counters["bytes"] = pool.memSize() + graph.memSize();
}

void BM_PooledPlain(benchmark::State& state)
{
    pooled(state, "v4.bin");
}
void BM_PooledPacked(benchmark::State& state)
{
    pooled(state, "v7.bin");
}

void BM_InMemoryArrays(benchmark::State& state)
{
    const Sample& s = sample();
    std::uint64_t visited = 0;
    for (auto _ : state) {
        std::uint64_t total = 0;
        for (const std::uint32_t e : s.order) {
            for (std::uint32_t k = s.offsets[e]; k < s.offsets[e + 1]; ++k)
                total += s.costs[s.successors[k]];
            visited += s.offsets[e + 1] - s.offsets[e];
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(visited));
    state.counters["bytes"] = 4.0 * (s.offsets.size() + s.successors.size() + s.costs.size());
}

BENCHMARK(BM_PooledPlain)->Args({1 << 20, 4})->Args({1 << 20, 8})->Args({16 * 1024, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PooledPacked)->Args({1 << 20, 4})->Args({1 << 20, 8})->Args({16 * 1024, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InMemoryArrays)->Unit(benchmark::kMillisecond);

} // namespace

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("Plain/1048576/4 vs arrays", "BM_PooledPlain/1048576/4", "BM_InMemoryArrays") &&
    orbisk::bench::addRatio("Plain/1048576/8 vs arrays", "BM_PooledPlain/1048576/8", "BM_InMemoryArrays") &&
    orbisk::bench::addRatio("Plain/16384/1 vs arrays", "BM_PooledPlain/16384/1", "BM_InMemoryArrays") &&
    orbisk::bench::addRatio("Packed/1048576/4 vs arrays", "BM_PooledPacked/1048576/4", "BM_InMemoryArrays") &&
    orbisk::bench::addRatio("Packed/1048576/8 vs arrays", "BM_PooledPacked/1048576/8", "BM_InMemoryArrays") &&
    orbisk::bench::addRatio("Packed/16384/1 vs arrays", "BM_PooledPacked/16384/1", "BM_InMemoryArrays");
