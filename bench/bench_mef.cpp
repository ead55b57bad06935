// Map sheets of real geometry: the sheet generator turns the Monaco and Andorra extracts
// (shared/data/osm) into sheets of icons, lines and areas and writes the same source geometry as
// shapefiles. Each run reads every entity of every sheet with all its points:
//   - ours: open each sheet (header, directory, index) and read every plot through the sheet
//     file access without a plot cache, decoding every record into points;
//   - baseline: shapelib opening each shapefile (.shp with its .shx) in its fast read mode and
//     reading every shape with SHPReadObject.
// Both sum the coordinates so that nothing is optimised away. items_per_second counts
// entities, bytes_per_second the bytes of the files read. The files are written once before the
// runs; the operating system's file cache is warm (a cold cache cannot be forced here).
// Goal: our reader at least as fast as shapelib on the same points.

#include "magma/mef_pool.h"
#include "magma/mef_sheet.h"
#include "tools/sheet_builder.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Sheets {
    fs::path folder;
    std::vector<sheetgen::CategoryReport> reports;
    std::uintmax_t mefBytes = 0;
    std::uintmax_t shapeBytes = 0;
    long long entities = 0;
    long long points = 0;
};

const Sheets* sheets()
{
    static Sheets* made = [] {
        auto* s = new Sheets;
        std::string name = (fs::temp_directory_path() / "orbisk-bench-mef-XXXXXX").string();
        if (!::mkdtemp(name.data()))
            return s;
        s->folder = name;
        int sheet = 0;
        for (const char* extract : {"monaco.osm.pbf", "andorra.osm.pbf"}) {
            const fs::path source = orbisk::bench::sharedData() / "osm" / extract;
            if (!fs::exists(source))
                continue;
            sheetgen::SheetBuilder builder(sheetgen::defaultRules());
            sheetgen::readOsm(source, builder);
            for (auto& report : builder.write(s->folder / extract, ++sheet)) {
                s->mefBytes += fs::file_size(report.sheetFile);
                s->shapeBytes += fs::file_size(report.shapeFile) +
                                 fs::file_size(fs::path(report.shapeFile).replace_extension(".shx"));
                s->entities += report.entities;
                s->points += report.points;
                s->reports.push_back(std::move(report));
            }
        }
        std::atexit([] { fs::remove_all(sheets()->folder); });
        return s;
    }();
    return made;
}

bool ready(benchmark::State& state)
{
    if (!sheets()->reports.empty())
        return true;
    state.SkipWithError("sample data not found: osm/monaco.osm.pbf, osm/andorra.osm.pbf");
    return false;
}

void BM_MefReadAll(benchmark::State& state)
{
    if (!ready(state))
        return;
    magma::MefPool pool;
    magma::MefDriver& driver = pool.driver(0);
    long long entities = 0;
    for (auto _ : state) {
        long long sum = 0;
        entities = 0;
        for (const auto& report : sheets()->reports) {
            magma::MefSheet sheet;
            sheet.open(filedriver::FilePath(report.sheetFile.wstring()));
            driver.begin();
            sheet.forEachEntity(driver, 0, [&](int, const magma::MefRecord& record) {
                for (const TmPoint<int>& p : record.m_points)
                    sum += p.x ^ p.y;
                ++entities;
            });
            driver.end();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * entities);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sheets()->mefBytes));
    state.counters["entities"] = static_cast<double>(entities);
    state.counters["points"] = static_cast<double>(sheets()->points);
}

void BM_ShapelibReadAll(benchmark::State& state)
{
    if (!ready(state))
        return;
    long long entities = 0;
    for (auto _ : state) {
        double sum = 0;
        entities = 0;
        for (const auto& report : sheets()->reports) {
            SHPHandle shp = SHPOpen(report.shapeFile.string().c_str(), "rb");
            if (!shp) {
                state.SkipWithError("shapefile cannot be opened");
                return;
            }
            SHPSetFastModeReadObject(shp, 1);
            int count = 0;
            SHPGetInfo(shp, &count, nullptr, nullptr, nullptr);
            for (int i = 0; i < count; ++i) {
                SHPObject* object = SHPReadObject(shp, i);
                if (!object)
                    continue;
                for (int k = 0; k < object->nVertices; ++k)
                    sum += object->padfX[k] - object->padfY[k];
                ++entities;
                SHPDestroyObject(object);
            }
            SHPClose(shp);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * entities);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sheets()->shapeBytes));
    state.counters["entities"] = static_cast<double>(entities);
}

} // namespace

BENCHMARK(BM_MefReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapelibReadAll)->Unit(benchmark::kMillisecond);
