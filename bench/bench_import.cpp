// A whole import of points from a comma-separated file with two text columns:
//   - Import100k, Import1M: the import engine reading the file three times through the CSV source,
//     dividing the plots and writing the table "import" with its lookup files and the sheet
//     "import.mef" (no packing, no icons).
// Baseline: GDAL's ogr2ogr writing the same points from the same file into a GeoPackage with its
// spatial index (its default), in one transaction ("-gt unlimited", its fastest bulk load), the
// columns typed from the file. The process start of ogr2ogr is part of its time, as the import's
// own start is part of ours.
// Goal: no slower than ogr2ogr.
//
// ogr2ogr runs in its strongest honest setup for a bulk load: one transaction for every row and
// the driver's own spatial index, at its default durability, as the import writes whole files.

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "import/import_core.h"
#include "import/importer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace {

// Points spread over central Europe, each with a name and a kind.
void writePoints(const std::filesystem::path& file, int count)
{
    std::ofstream out(file);
    out << "Name,Kind,Lon,Lat\n";
    unsigned state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        const double lon = 5.0 + (state >> 8) % 1000000 / 100000.0;
        state = state * 1103515245u + 12345u;
        const double lat = 45.0 + (state >> 8) % 1000000 / 125000.0;
        out << "Place " << i << ",kind " << i % 17 << "," << lon << "," << lat << "\n";
    }
}

struct Input {
    orbisk::bench::TempFolder folder;
    std::filesystem::path csv;
    explicit Input(int count) : csv(folder.path / "points.csv") { writePoints(csv, count); }
};

ImportConfig configFor(const std::filesystem::path& csv)
{
    ImportConfig config;
    config.m_driver = "VELMCSV_DRIVER";
    config.m_openConfig = csv.wstring();
    config.m_coordinateRecipe = "[Format(3)]";
    config.m_packed = false;
    const wchar_t* names[] = {L"Name", L"Kind", L"Lon", L"Lat"};
    const std::uint32_t meanings[] = {0, 0, ImportColumn::MeaningX, ImportColumn::MeaningY};
    for (int i = 0; i < 4; ++i) {
        ImportColumn column;
        column.name = names[i];
        column.meaning = meanings[i];
        column.originalColumn = i;
        column.storedInTable = i < 2;
        column.visibleOnMap = i == 0;
        config.m_columns.push_back(column);
    }
    return config;
}

void BM_Ours(benchmark::State& state, int count)
{
    Input input(count);
    const ImportConfig config = configFor(input.csv);
    for (auto _ : state) {
        auto out = std::make_unique<orbisk::bench::TempFolder>();
        digger::DiggerCore core{filedriver::FilePath()};
        import::Importer importer(core);
        if (!importer.run(config, out->wide() + L"import_0/"))
            std::abort();
        state.PauseTiming();
        out.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}

void BM_Ogr2ogr(benchmark::State& state, int count)
{
    Input input(count);
    // ogr2ogr runs as a child: its CPU time is the children's, not this process's.
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    for (auto _ : state) {
        auto out = std::make_unique<orbisk::bench::TempFolder>();
        const std::string command = "ogr2ogr -q -f GPKG -gt unlimited -oo X_POSSIBLE_NAMES=Lon "
                                    "-oo Y_POSSIBLE_NAMES=Lat -oo AUTODETECT_TYPE=YES -a_srs EPSG:4326 '" +
                                    (out->path / "points.gpkg").string() + "' '" + input.csv.string() + "'";
        if (std::system(command.c_str()) != 0)
            std::abort();
        state.PauseTiming();
        out.reset();
        state.ResumeTiming();
    }
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    const auto ns = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e9 + t.tv_usec * 1e3; };
    state.counters["cpu_ns"] = benchmark::Counter(
        ns(after.ru_utime) + ns(after.ru_stime) - ns(before.ru_utime) - ns(before.ru_stime),
        benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}

void BM_Import100k_Ours(benchmark::State& state) { BM_Ours(state, 100000); }
void BM_Import100k_Ogr2ogr(benchmark::State& state) { BM_Ogr2ogr(state, 100000); }
void BM_Import1M_Ours(benchmark::State& state) { BM_Ours(state, 1000000); }
void BM_Import1M_Ogr2ogr(benchmark::State& state) { BM_Ogr2ogr(state, 1000000); }

BENCHMARK(BM_Import100k_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1);
BENCHMARK(BM_Import100k_Ogr2ogr)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1);
BENCHMARK(BM_Import1M_Ours)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);
BENCHMARK(BM_Import1M_Ogr2ogr)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    orbisk::bench::RatioReporter reporter({"Import100k", "Import1M"}, "Ogr2ogr");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "\nours / ogr2ogr, median CPU time over the repetitions (ogr2ogr's as a child process), wall "
                 "beside it, each side's spread as the coefficient of variation:\n";
    reporter.printRatios(std::cout);
    benchmark::Shutdown();
    return 0;
}
