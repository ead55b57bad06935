// Journey reports over a year of one vehicle's history: drives along the real GPS tracks of the
// shared data (gps-traces/berlin_gps_traces.csv), a record every 10 seconds, drives from the
// morning to the evening with pauses of 10 to 90 minutes, 365 days in day files written through
// the tracking core.
//   - Plugin_Year/<type>: each report of the year, from the day files to the HTML file and its
//     pictures, through the plug-in's request without wizard or preview (the simple report:
//     journeys cut by a 300 s pause, their lengths, the 500 m filter, every row and the summary;
//     the graph report one speed graph a week). Goal: every report within 2 s.
//   - Plugin_Year_First/<type>: the first run of each report in the program, alone, before its
//     repetitions (cold for that report: what it does only the first time counts). Goal: the first
//     run of every report under 1 s, as that is the one a user waits for.
// Baseline: SQLite with the same records in one file-backed table keyed by the second of the
// record (WITHOUT ROWID, memory-mapped), one prepared query that cuts the year into the same
// journeys with window functions and gives each its first and last second, count, maximal and
// mean speed and driven length (great-circle steps between moving records, with SQLite's math
// functions); the journeys of 500 m or more are kept. The peer writes no page, so it does less.
// items_per_second counts records. Goal for the simple report: under 1 s, and no slower than SQLite.
// CPU time is the process's: the graph report saves its pictures on worker threads, whose work
// counts as well; the user waits the wall time.
//
// That is SQLite's strongest honest setup for a read of the year: the file mapped (mmap_size
// 256 MiB), a 64 MiB page cache, WAL, the query prepared once.

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "bss/an_application.h"
#include "common/unit_convertor.h"
#include "tests/tools/vhl_history.h"
#include "velm/reporter_velm.h"
#include "velm/settings.h"

#include <QApplication>
#include <QAbstractButton>
#include <QFileInfo>
#include <QMessageBox>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const velm::Date kFirstDay(2025, 1, 1);
constexpr unsigned kDays = 365;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_reports";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

// The year's records and its day files, made once.
struct Year {
    Year()
    {
        const auto tracks =
            vhl_history::readTraceTracks(orbisk::bench::sharedData() / "gps-traces" / "berlin_gps_traces.csv");
        if (tracks.empty())
            return;
        records = vhl_history::generatedDays(tracks, kFirstDay, kDays);
        vehicle = std::make_unique<vhl_history::HistoryVehicle>(1, L"Trace 1", folder.path);
        if (!vehicle->write(records))
            std::abort();
    }
    orbisk::bench::TempFolder folder;
    std::vector<vhl::VhlData> records;
    std::unique_ptr<vhl_history::HistoryVehicle> vehicle;
};

Year& year()
{
    static Year made;
    return made;
}

qint64 g_reportBytes = 0;

bool wholeYear(reporter_velm::ReporterVelm& reporter)
{
    reporter_velm::Settings& settings = *reporter.reportSettings();
    settings.setPeriodFrom(QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0)));
    settings.setPeriodTo(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)));
    settings.m_workFrom = QTime(8, 0);
    settings.m_workTo = QTime(16, 0);
    settings.m_mandatoryBreak = true;
    settings.m_breakEach = QTime(4, 30);
    settings.m_breakLength = QTime(0, 45);
    // One picture a week.
    settings.m_graphResolution = 3;
    return true;
}

QWidget* measureOnly(reporter_velm::ReporterVelm&, reporter_velm::AReport*, const QString&)
{
    return nullptr;
}

// Reports above 10 MB ask before they are previewed: the benchmark goes on as if previewing.
int previewAnyway(QMessageBox& box)
{
    for (QAbstractButton* button : box.buttons())
        if (button->text() == QStringLiteral("&Preview anyway"))
            button->click();
    return 0;
}

bool lastRecord(vehicles::Vehicle& vehicle, vhl::VhlData& data, void*)
{
    data = vehicle.vhlDataLast(true);
    return data.coordinateValid();
}

// The whole report of the year through the plug-in's request, with one question for the
// addresses answered at once.
void BM_Plugin_Year(benchmark::State& state, int type)
{
    application();
    Year& data = year();
    if (!data.vehicle) {
        state.SkipWithError("no gps-traces/berlin_gps_traces.csv in the shared data");
        return;
    }
    const velm::UnitConvertor units;
    const auto noAddresses = [](const std::vector<vhl::VhlData>& positions, std::vector<std::wstring>& addresses,
                                void*) { addresses.assign(positions.size(), std::wstring()); };
    reporter_velm::ReporterVelm reporter(units, noAddresses, lastRecord, nullptr);
    reporter_velm::ReporterVelm::setWizardRunner(wholeYear);
    reporter_velm::ReporterVelm::setPreviewMaker(measureOnly);
    bss::AnApplication::setMessageAnswerer(previewAnyway);
    QObject::connect(&reporter, &reporter_velm::ReporterVelm::reportGenerated,
                     [](const QString& file) { g_reportBytes = QFileInfo(file).size(); });
    const std::vector<reporter::ReportedVehicle> vehicles = {reporter::ReportedVehicle(data.vehicle.get())};
    for (auto _ : state) {
        g_reportBytes = 0;
        if (type == reporter_velm::NearestReportType)
            reporter.reportNearest(vehicles, vehicles::JourneySeparator(300), reporter::AReporter::ReportSettings(),
                                   data.records[data.records.size() / 2].coordinate());
        else
            reporter.doReport(static_cast<unsigned>(type), vehicles, vehicles::JourneySeparator(300),
                              reporter::AReporter::ReportSettings());
        if (g_reportBytes == 0)
            state.SkipWithError("the report was not written");
    }
    state.SetLabel(reporter_velm::Settings::defaultReportName(type).toStdString());
    state.counters["report_bytes"] = static_cast<double>(g_reportBytes);
    if (type == reporter_velm::SimpleReportType) {
        // The journeys of the rows, to compare with the peer's.
        const auto journeys = vehicles.front().journeys(kFirstDay, kFirstDay + static_cast<int>(kDays - 1),
                                                        vehicles::JourneySeparator(300));
        state.counters["journeys"] = static_cast<double>(std::count_if(
            journeys.begin(), journeys.end(), [](const auto& journey) { return journey.length() >= 500; }));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(data.records.size()));
}
// Each report first runs once alone (BM_Plugin_Year_First/<type>): that cold run, which carries
// what the report does the first time (its fonts, pictures, threads and files), is the one a user
// waits for, and stands as its own figure; the repetitions of BM_Plugin_Year/<type> come after it.
[[maybe_unused]] const bool kYearReports = [] {
    for (const int type : {reporter_velm::SimpleReportType, reporter_velm::DetailedReportType,
                           reporter_velm::FleetReportType, reporter_velm::InputsReportType,
                           reporter_velm::WTimeReportType, reporter_velm::IdlingReportType,
                           reporter_velm::GraphReportType, reporter_velm::LastPositionReportType,
                           reporter_velm::NearestReportType}) {
        benchmark::RegisterBenchmark(("BM_Plugin_Year_First/" + std::to_string(type)).c_str(), BM_Plugin_Year, type)
            ->Iterations(1)
            ->Repetitions(1)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Plugin_Year/" + std::to_string(type)).c_str(), BM_Plugin_Year, type)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

void BM_Sqlite_YearJourneys(benchmark::State& state)
{
    Year& data = year();
    if (!data.vehicle) {
        state.SkipWithError("no gps-traces/berlin_gps_traces.csv in the shared data");
        return;
    }
    const orbisk::bench::TempFolder folder;
    sqlite3* db = nullptr;
    if (sqlite3_open((folder.path / "history.db").c_str(), &db) != SQLITE_OK)
        std::abort();
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA mmap_size=268435456; PRAGMA cache_size=-65536", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE history (t INTEGER PRIMARY KEY, lon INTEGER, lat INTEGER, speed INTEGER, "
                 "status INTEGER) WITHOUT ROWID",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO history VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const vhl::VhlData& r : data.records) {
        sqlite3_bind_int64(insert, 1, vhl_history::moment(r).serialSeconds());
        sqlite3_bind_int(insert, 2, r.coordinate().x);
        sqlite3_bind_int(insert, 3, r.coordinate().y);
        sqlite3_bind_int(insert, 4, r.speed());
        sqlite3_bind_int(insert, 5, r.status());
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);

    // Journeys break at pauses of 300 s; lengths add the steps between moving records (radians
    // of the thousandths of an arc second; the haversine on the sphere of 6,371,008.8 m).
    const char* cut =
        "WITH s AS (SELECT t, lon, lat, speed, LAG(t) OVER (ORDER BY t) AS pt FROM history WHERE t BETWEEN ?1 AND ?2), "
        "b AS (SELECT t, lon, lat, speed, SUM(CASE WHEN pt IS NULL OR t - pt >= 300 THEN 1 ELSE 0 END) "
        "  OVER (ORDER BY t) AS j FROM s), "
        "m AS (SELECT j, lon, lat, LAG(lon) OVER w AS plon, LAG(lat) OVER w AS plat FROM b "
        "  WHERE speed > 0 AND speed < 65535 WINDOW w AS (PARTITION BY j ORDER BY t)), "
        "d AS (SELECT j, SUM(CASE WHEN plon IS NULL THEN 0 ELSE 2 * 6371008.8 * asin(sqrt("
        "  pow(sin((lat - plat) * 4.84813681109536e-9 / 2), 2) + cos(lat * 4.84813681109536e-9) * "
        "  cos(plat * 4.84813681109536e-9) * pow(sin((lon - plon) * 4.84813681109536e-9 / 2), 2))) END) AS len "
        "  FROM m GROUP BY j), "
        "g AS (SELECT j, MIN(t) AS first, MAX(t) AS last, COUNT(*) AS n, "
        "  MAX(CASE WHEN speed < 65535 THEN speed END) AS top, AVG(CASE WHEN speed < 65535 THEN speed END) AS mean "
        "  FROM b GROUP BY j) "
        "SELECT g.j, first, last, n, top, mean, COALESCE(len, 0) FROM g LEFT JOIN d ON d.j = g.j "
        "WHERE COALESCE(len, 0) >= 500 ORDER BY g.j";
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, cut, -1, &query, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    const std::int64_t from = velm::DateTime(kFirstDay, velm::Time(0, 0, 0)).serialSeconds() - 86400;
    const std::int64_t to = from + (kDays + 2) * 86400;
    unsigned journeys = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(query, 1, from);
        sqlite3_bind_int64(query, 2, to);
        journeys = 0;
        while (sqlite3_step(query) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(query, 1) + sqlite3_column_int64(query, 2) +
                                     sqlite3_column_int(query, 4) + sqlite3_column_double(query, 5) +
                                     sqlite3_column_double(query, 6));
            ++journeys;
        }
        sqlite3_reset(query);
        if (journeys == 0)
            state.SkipWithError("no journeys");
    }
    state.counters["journeys"] = journeys;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(data.records.size()));
    sqlite3_finalize(query);
    sqlite3_close(db);
}
BENCHMARK(BM_Sqlite_YearJourneys)->Unit(benchmark::kMillisecond);

} // namespace

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("Simple report vs SQLite", "BM_Plugin_Year/0", "BM_Sqlite_YearJourneys");
