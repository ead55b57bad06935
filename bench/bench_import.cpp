// A whole import of points from a comma-separated file with two text columns:
//   - Import100k, Import1M: the import engine reading the file three times through the CSV source,
//     dividing the plots and writing the table "import" with its lookup files and the sheet
//     "import.mef" (no packing, no icons).
// Baseline: GDAL's ogr2ogr writing the same points from the same file into a GeoPackage with its
// spatial index (its default), in one transaction ("-gt unlimited", its fastest bulk load), the
// columns typed from the file. The process start of ogr2ogr is part of its time, as the import's
// own start is part of ours.
// Goal: no slower than ogr2ogr. Before timing, one import on each side is compared: the same rows
// and the same points (to our grid), or the program fails.
//
// ogr2ogr runs in its strongest honest setup for a bulk load: one transaction for every row and
// the driver's own spatial index, at its default durability, as the import writes whole files.

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "common/unicode.h"
#include "import/import_core.h"
#include "import/importer.h"
#include "magma/mef_pool.h"
#include "magma/mef_sheet.h"
#include "tie_base/base.h"
#include "tie_base/node_predicate.h"
#include "tie_base/query.h"
#include "tie_driver/ttr/driver_ttr.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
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

// What an import gave: each row's values ("Place 1, kind 1") and each point in map units, both
// sorted, since neither side keeps the file's order (ours stores them plot by plot).
struct Answer {
    std::vector<std::string> rows;
    std::vector<std::pair<int, int>> points;
};

constexpr double kUnitsPerDegree = 3600000.0;

Answer ourAnswer(const std::filesystem::path& folder)
{
    Answer answer;
    tie::base db;
    tie_engine::driverTtr driver(folder.wstring(), true, true);
    db.registerDriver(&driver);
    {
        tie::query q(&db, tie::scheme(tie::_select, {tie::relItem("import", "")},
                                      {tie::projItem(tie::reference("import", "NOTE"))}, {},
                                      tie::predItem(tie::trueNode(), {}), tie::_cross));
        if (q.exec())
            while (q.fetch())
                answer.rows.push_back(velm::unicode::toUtf8(q.output()[0].getWstring()));
    }
    db.unRegisterDriver(&driver);
    magma::MefSheet sheet;
    if (sheet.open(filedriver::FilePath((folder / "import.mef").wstring()))) {
        magma::MefPool pool;
        sheet.forEachEntity(pool.driver(0), 0, [&](int, const magma::MefRecord& record) {
            for (const auto& at : record.m_points)
                answer.points.emplace_back(at.x, at.y);
        });
    }
    std::sort(answer.rows.begin(), answer.rows.end());
    std::sort(answer.points.begin(), answer.points.end());
    return answer;
}

// The GeoPackage's features: its attribute columns and its point geometries (the package's
// header, an optional envelope, then the point as well-known binary).
Answer peerAnswer(const std::filesystem::path& file)
{
    Answer answer;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT Name, Kind, geom FROM points", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                answer.rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) +
                                      ", " + reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
                const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 2));
                const int size = sqlite3_column_bytes(statement, 2);
                if (size < 8)
                    continue;
                static constexpr int kEnvelope[] = {0, 32, 48, 48, 64, 0, 0, 0};
                const std::size_t wkb = 8 + static_cast<std::size_t>(kEnvelope[(blob[3] >> 1) & 7]);
                if (static_cast<std::size_t>(size) < wkb + 21 || blob[wkb] != 1)
                    continue;
                double x = 0, y = 0;
                std::memcpy(&x, blob + wkb + 5, sizeof x);
                std::memcpy(&y, blob + wkb + 13, sizeof y);
                answer.points.emplace_back(static_cast<int>(std::lround(x * kUnitsPerDegree)),
                                           static_cast<int>(std::lround(y * kUnitsPerDegree)));
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    std::sort(answer.rows.begin(), answer.rows.end());
    std::sort(answer.points.begin(), answer.points.end());
    return answer;
}

void runOurs(const ImportConfig& config, const orbisk::bench::TempFolder& out)
{
    digger::DiggerCore core{filedriver::FilePath()};
    import::Importer importer(core);
    if (!importer.run(config, out.wide() + L"import_0/"))
        std::abort();
}

std::string ogr2ogr(const Input& input, const orbisk::bench::TempFolder& out)
{
    return "ogr2ogr -q -f GPKG -gt unlimited -oo X_POSSIBLE_NAMES=Lon -oo Y_POSSIBLE_NAMES=Lat "
           "-oo AUTODETECT_TYPE=YES -a_srs EPSG:4326 '" +
           (out.path / "points.gpkg").string() + "' '" + input.csv.string() + "'";
}

// Before timing, one import on each side: the same rows, and the same points to the map's grid
// (ours stores points on a grid of 16 units, about 4 µ°, so a point may lie that far from the
// peer's double).
bool sameAnswers(benchmark::State& state, int count)
{
    static std::map<int, bool> checked;
    if (const auto found = checked.find(count); found != checked.end())
        return found->second || orbisk::bench::answersDiffer(state, "the imports differ (see above)");
    Input input(count);
    orbisk::bench::TempFolder ours, peer;
    runOurs(configFor(input.csv), ours);
    if (std::system(ogr2ogr(input, peer).c_str()) != 0) {
        state.SkipWithError("ogr2ogr failed (Debian package gdal-bin)");
        return false;
    }
    const Answer a = ourAnswer(ours.path / "import_0"), b = peerAnswer(peer.path / "points.gpkg");
    bool same = a.rows == b.rows && a.points.size() == b.points.size() && a.rows.size() == std::size_t(count);
    for (std::size_t i = 0; same && i < a.points.size(); ++i)
        same = std::abs(a.points[i].first - b.points[i].first) <= 16 &&
               std::abs(a.points[i].second - b.points[i].second) <= 16;
    checked[count] = same;
    if (!same)
        orbisk::bench::answersDiffer(state, "import of " + std::to_string(count) + " points: ours " +
                                                std::to_string(a.rows.size()) + " rows, " +
                                                std::to_string(a.points.size()) + " points; ogr2ogr " +
                                                std::to_string(b.rows.size()) + " rows, " +
                                                std::to_string(b.points.size()) + " points, or other values");
    return same;
}

void BM_Ours(benchmark::State& state, int count)
{
    if (!sameAnswers(state, count))
        return;
    Input input(count);
    const ImportConfig config = configFor(input.csv);
    for (auto _ : state) {
        auto out = std::make_unique<orbisk::bench::TempFolder>();
        runOurs(config, *out);
        state.PauseTiming();
        out.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}

void BM_Ogr2ogr(benchmark::State& state, int count)
{
    if (!sameAnswers(state, count))
        return;
    Input input(count);
    // ogr2ogr runs as a child: its CPU time is the children's, not this process's.
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    for (auto _ : state) {
        auto out = std::make_unique<orbisk::bench::TempFolder>();
        if (std::system(ogr2ogr(input, *out).c_str()) != 0)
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
    return orbisk::bench::differencesStatus();
}
