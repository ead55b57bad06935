// The sample atlas: atlas_builder turns the Andorra and Monaco extracts (shared/data/osm) into a
// complete atlas (sheets per category and floor, packed tables with indexes and code book,
// identifier tables, configuration, style and picture archive) in a fresh folder per run.
//   - ours: the whole build, with every file written through the system's writers;
//   - baseline: libosmium alone reading the same extract with node locations for its ways, the
//     floor under any builder that reads the extract through it.
// bytes_per_second counts the bytes of the extract. Run it on one core (taskset -c 0) for the
// figure of the goal: the Andorra atlas in under 10 s on one core.
//
// The baseline is libosmium at its strongest for this work: its reader without object metadata
// (read_meta::no; no builder needs it), its in-memory FlexMem location index, its default threads
// for the blocks (pinned to one core with the rest).

#include "ratio_reporter.h"
#include "tools/atlas_builder/atlas_builder.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

namespace fs = std::filesystem;

namespace {

class Counter : public osmium::handler::Handler {
public:
    void way(const osmium::Way& way)
    {
        for (const osmium::NodeRef& ref : way.nodes())
            sum += ref.location().valid() ? ref.location().x() : 0;
    }
    long long sum = 0;
};

// Runs the work once per iteration over the named extract and counts its bytes.
template <class Work> void overExtract(benchmark::State& state, const char* name, Work&& work)
{
    const fs::path file = orbisk::bench::sharedData() / "osm" / name;
    if (!fs::exists(file)) {
        state.SkipWithError("no sample extract");
        return;
    }
    for (auto _ : state)
        work(file);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}

void BM_BuildAtlas(benchmark::State& state, const char* name)
{
    overExtract(state, name, [](const fs::path& file) {
        orbisk::bench::TempFolder out;
        const atlasgen::AtlasReport report = atlasgen::buildAtlas(file, out.path);
        benchmark::DoNotOptimize(report.features);
    });
}

void BM_ReadExtract(benchmark::State& state, const char* name)
{
    overExtract(state, name, [](const fs::path& file) {
        using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
        Index index;
        osmium::handler::NodeLocationsForWays<Index> locations(index);
        locations.ignore_errors();
        Counter counter;
        osmium::io::Reader reader(file.string(), osmium::osm_entity_bits::node | osmium::osm_entity_bits::way,
                                  osmium::io::read_meta::no);
        osmium::apply(reader, locations, counter);
        reader.close();
        benchmark::DoNotOptimize(counter.sum);
    });
}

} // namespace

BENCHMARK_CAPTURE(BM_BuildAtlas, andorra, "andorra.osm.pbf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadExtract, andorra, "andorra.osm.pbf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildAtlas, monaco, "monaco.osm.pbf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadExtract, monaco, "monaco.osm.pbf")->Unit(benchmark::kMillisecond);

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("Andorra vs osmium read", "BM_BuildAtlas/andorra", "BM_ReadExtract/andorra") &&
    orbisk::bench::addRatio("Monaco vs osmium read", "BM_BuildAtlas/monaco", "BM_ReadExtract/monaco");
