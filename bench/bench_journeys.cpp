// Journeys out of a vehicle's history at the size of a busy day: 86,400 records, one a second.
//   - DayJourneys: cutting a day into journeys (journey input off for one minute every half
//     hour, so 48 stops and 97 journeys) with their counts, speeds and driven length;
//   - JourneyPositionBack: the metres driven and the first-position test for the last record of
//     a journey five days long (432,000 records walked back over five day files).
// Baseline for DayJourneys: SQLite with the same records in one file-backed table keyed by
// (date, time) without a row id, one prepared query that cuts the day with window functions
// and gives each journey's count, maximal and mean speed (the peer computes no driven length,
// which needs trigonometry SQLite lacks, so it does less work than the vehicle). SQLite is at its
// strongest for reads: the file mapped (mmap_size 256 MiB), a 256 MiB page cache, the query
// prepared once and reused.
// items_per_second counts records. Goal: under 10 ms a day.

#include "bench/bench_support.h"
#include "bench/vhl_records.h"
#include "ratio_reporter.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_journey.h"
#include "vhl/vhl_file.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <list>

using vhl::VhlData;

namespace {

const velm::Date kDay(2024, 5, 1);
constexpr unsigned kDaySeconds = 86400;
constexpr unsigned kJourneyDays = 5;

class BenchVehicle : public vehicles::Vehicle {
public:
    BenchVehicle(const std::wstring& root, const std::list<vehicles::VehiclePropertyDefinition>& definitions)
        : Vehicle(nullptr, L"V", L"/", nullptr, root, definitions, 1)
    {
    }
    using Vehicle::createVhlFilesList;
};

// Vehicles point into the definitions list, which outlives them.
const std::list<vehicles::VehiclePropertyDefinition>& byInput()
{
    static const std::list<vehicles::VehiclePropertyDefinition> definitions = {
        {L"__JOURNEY_INPUT", L"Journeys identified by input", L"__all_vehicles", true, "__BOOL", L"yes"}};
    return definitions;
}

// Input 1 is on while driving, off for the first minute of every half hour.
VhlData recordAt(const velm::Date& day, unsigned second, bool stops)
{
    VhlData data = orbisk::bench::vhlRecordAt(
        day, second, TmPoint<int>(48600000 + static_cast<int>(second) * 7, 189000000 - static_cast<int>(second) * 5));
    data.setStatusField(VhlData::StatusInput1, stops && second % 1800 < 60 ? 0 : 1);
    return data;
}

void fillDay(vehicles::Vehicle& vehicle, const velm::Date& day, bool stops)
{
    std::vector<VhlData> records;
    for (unsigned s = 0; s < kDaySeconds; ++s)
        records.push_back(recordAt(day, s, stops));
    if (!vehicle.newVhlData(records) || !vehicle.mergeNewVhlData())
        std::abort();
}

void BM_Vehicle_DayJourneys(benchmark::State& state)
{
    const orbisk::bench::TempFolder folder;
    BenchVehicle vehicle(folder.wide(), byInput());
    fillDay(vehicle, kDay, true);
    vehicles::JourneySeparator separator(300);
    separator.setJourneyIndicatorInputNumber(1);
    for (auto _ : state) {
        const auto journeys = vehicle.dayJourneys(kDay, separator);
        if (journeys.size() != 48 * 60 + 48)
            state.SkipWithError("unexpected number of journeys");
        benchmark::DoNotOptimize(journeys.data());
    }
    state.SetItemsProcessed(state.iterations() * kDaySeconds);
}
BENCHMARK(BM_Vehicle_DayJourneys)->Unit(benchmark::kMillisecond);

void BM_Vehicle_JourneyPositionBack(benchmark::State& state)
{
    const orbisk::bench::TempFolder folder;
    BenchVehicle vehicle(folder.wide(), {});
    for (unsigned d = 0; d < kJourneyDays; ++d)
        fillDay(vehicle, kDay + static_cast<int>(d), false);
    vehicle.createVhlFilesList();
    const vehicles::JourneySeparator separator(300);
    const velm::Date last = kDay + static_cast<int>(kJourneyDays - 1);
    for (auto _ : state) {
        unsigned metres = 0;
        bool first = true;
        if (!vehicle.journeyPosition(last, kDaySeconds - 1, separator, &metres, &first, nullptr) || first ||
            metres == 0)
            state.SkipWithError("the journey was not walked back");
        benchmark::DoNotOptimize(metres);
    }
    state.SetItemsProcessed(state.iterations() * kDaySeconds * kJourneyDays);
}
BENCHMARK(BM_Vehicle_JourneyPositionBack)->Unit(benchmark::kMillisecond);

void BM_Sqlite_DayJourneys(benchmark::State& state)
{
    const orbisk::bench::TempFolder folder;
    sqlite3* db = nullptr;
    if (sqlite3_open((folder.path / "history.db").c_str(), &db) != SQLITE_OK)
        std::abort();
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // Mapped, with a page cache of 256 MB: SQLite's strongest setup for reads.
    sqlite3_exec(db, "PRAGMA mmap_size=268435456; PRAGMA cache_size=-262144", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE history (date INTEGER, time INTEGER, lon INTEGER, lat INTEGER, speed INTEGER, "
                 "status INTEGER, PRIMARY KEY (date, time)) WITHOUT ROWID",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO history VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (unsigned s = 0; s < kDaySeconds; ++s) {
        const VhlData r = recordAt(kDay, s, true);
        sqlite3_bind_int64(insert, 1, r.date().value());
        sqlite3_bind_int64(insert, 2, r.time().value());
        sqlite3_bind_int(insert, 3, r.coordinate().x);
        sqlite3_bind_int(insert, 4, r.coordinate().y);
        sqlite3_bind_int(insert, 5, r.speed());
        sqlite3_bind_int(insert, 6, r.status());
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);

    // A journey starts where either neighbour stands (input 1 off) or the pause is 300 s or more.
    const char* cut = "WITH s AS (SELECT time, speed, status, "
                      "  LAG(status) OVER w AS prev_status, LAG(time) OVER w AS prev_time "
                      "  FROM history WHERE date = ? WINDOW w AS (ORDER BY time)), "
                      "b AS (SELECT speed, CASE WHEN prev_time IS NULL OR ((status >> 2) & 3) = 0 "
                      "  OR ((prev_status >> 2) & 3) = 0 "
                      "  OR ((time >> 16) * 3600 + ((time >> 8) & 255) * 60 + (time & 255)) - "
                      "     ((prev_time >> 16) * 3600 + ((prev_time >> 8) & 255) * 60 + (prev_time & 255)) >= 300 "
                      "  THEN 1 ELSE 0 END AS brk, time FROM s), "
                      "g AS (SELECT SUM(brk) OVER (ORDER BY time) AS j, speed FROM b) "
                      "SELECT j, COUNT(*), MAX(speed), AVG(speed) FROM g GROUP BY j";
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, cut, -1, &query, nullptr) != SQLITE_OK)
        std::abort();
    for (auto _ : state) {
        sqlite3_bind_int64(query, 1, kDay.value());
        unsigned journeys = 0;
        while (sqlite3_step(query) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int(query, 1) + sqlite3_column_int(query, 2) +
                                     sqlite3_column_double(query, 3));
            ++journeys;
        }
        sqlite3_reset(query);
        if (journeys != 48 * 60 + 48)
            state.SkipWithError("unexpected number of journeys");
    }
    state.SetItemsProcessed(state.iterations() * kDaySeconds);
    sqlite3_finalize(query);
    sqlite3_close(db);
}
BENCHMARK(BM_Sqlite_DayJourneys)->Unit(benchmark::kMillisecond);

} // namespace

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("DayJourneys vs SQLite", "BM_Vehicle_DayJourneys", "BM_Sqlite_DayJourneys");
