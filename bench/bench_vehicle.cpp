// A vehicle's history at the size of a busy day: 86,400 records (one a second).
//   - LoadDay: loading the day into the shared record buffer for a range read of all of it;
//   - AtTime: finding the record of a time of day in the loaded day;
//   - MergeDay: 10,000 new positions received (appended to the downloads file) and merged into a
//     day of 76,400 records, which is rewritten and flushed to the disk;
//   - NewestPosition: the newest valid position of each of 500 vehicles without unmerged data.
// Baseline: SQLite with the same records in one file-backed table keyed by (vehicle, date, time)
// without a row id, WAL journal and synchronous=FULL (so a merge is as durable as the day
// rewrite), prepared statements, and the same results built as records.
// items_per_second counts records (NewestPosition: vehicles). Goals: LoadDay under 20 ms,
// MergeDay under 100 ms, NewestPosition under 1 ms a vehicle.
//
// SQLite is at its strongest for the reads at that durability: the file mapped (mmap_size 256 MiB),
// a 256 MiB page cache, statements prepared once.

#include "bench/bench_support.h"
#include "bench/vhl_records.h"
#include "ratio_reporter.h"
#include "vehicles/vehicle.h"
#include "vhl/vhl_file.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vhl::VhlData;

namespace {

// The one date of every record here, whichever store holds it; Sqlite::day() and Sqlite::at() bind
// it themselves, so data of another date would not be found by them.
const velm::Date kDay(2024, 5, 1);
constexpr unsigned kDaySeconds = 86400;
constexpr unsigned kNewRecords = 10000;
constexpr unsigned kVehicles = 500;

// The benchmarks call only history methods on a vehicle, so the two hierarchy overrides do nothing
// and report false.
class BenchVehicle : public vehicles::Vehicle {
public:
    // Name and root folder are the same for every vehicle of a benchmark; only the id tells apart
    // the 500 that share one folder in BM_Vehicle_NewestPosition.
    BenchVehicle(std::uint32_t id, const std::wstring& root) : Vehicle(nullptr, L"V", L"/", nullptr, root, {}, id) {}
    bool vehiclesHierarchyRead(const vehicles::VehiclesManager*, const std::wstring&, beacon::ROperator&,
                               const std::vector<thd::ATrackingHardware*>&,
                               const std::list<vehicles::VehiclePropertyDefinition>&) override
    {
        return false;
    }
    bool vehiclesHierarchyWrite(const std::wstring&, vehicles::VehicleElements&) const override { return false; }
};

VhlData recordAt(unsigned second)
{
    return orbisk::bench::vhlRecordAt(
        kDay, second, TmPoint<int>(48600000 + static_cast<int>(second) * 7, 189000000 - static_cast<int>(second) * 5));
}

// The seconds that MergeDay receives new: every 8th to 9th second, 10,000 in all.
bool isNew(unsigned second)
{
    // True where the whole part of second * 10000 / 86400 steps up. Second 8 is new (80000 gives
    // 0, 90000 gives 1), then 17, then 25. The quotient runs from 0 to exactly 10,000 over the day
    // in steps of at most one, so exactly 10,000 seconds are taken. The largest product,
    // 864,000,000, still fits 32 bits; a much larger kNewRecords would overflow.
    return second * kNewRecords / kDaySeconds != (second + 1) * kNewRecords / kDaySeconds;
}

// Records come out in ascending time with no time twice. The filter is a plain function pointer,
// so a lambda passed here must not capture anything.
std::vector<VhlData> records(bool (*take)(unsigned))
{
    std::vector<VhlData> out;
    for (unsigned s = 0; s < kDaySeconds; ++s)
        if (take(s))
            out.push_back(recordAt(s));
    return out;
}

using Folder = orbisk::bench::TempFolder;

// Receives the records, then merges them; a refused first step skips the second. Either failure
// ends the program, as a partly filled day would give meaningless times. It serves both as untimed
// setup and as the timed work of BM_Vehicle_MergeDay.
void fillDay(vehicles::Vehicle& vehicle, const std::vector<VhlData>& day)
{
    if (!vehicle.newVhlData(day) || !vehicle.mergeNewVhlData())
        std::abort();
}

// Finds records at times spread over the day, one a call.
template <class Find> void measureAtTime(benchmark::State& state, Find find)
{
    unsigned second = 0;
    for (auto _ : state) {
        // 7919 is prime and does not divide 86400, so the walk meets every second of the day once
        // before it repeats, in long jumps: 7919, 15838, ... 79190, then 709. Successive lookups
        // thus never ask for neighbouring records.
        second = (second + 7919) % kDaySeconds;
        // Splits the second into hours, minutes and seconds: 7919 becomes 2:11:59.
        if (!find(velm::Time(second / 3600, second / 60 % 60, second % 60)))
            state.SkipWithError("a record was not found");
    }
    state.SetItemsProcessed(state.iterations());
}

// Times merging the new records into a fresh store that holds the rest of the day.
template <class Open, class Merge, class Count>
void measureMerge(benchmark::State& state, Open open, Merge merge, Count count)
{
    const Folder folder;
    const std::vector<VhlData> fresh = records(isNew);
    // The exact complement of the new records: 76,400, so that both sets together make 86,400 with
    // no time in common.
    const std::vector<VhlData> base = records([](unsigned s) { return !isNew(s); });
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass starts from an empty folder. Otherwise the second pass would merge records
        // that the day already holds.
        fs::remove_all(folder.path);
        fs::create_directories(folder.path);
        auto store = open(folder, base);
        state.ResumeTiming();
        merge(*store, fresh);
        state.PauseTiming();
        // Checked with the timer stopped: a lost record on either side of the merge changes the
        // count.
        if (count(*store) != kDaySeconds)
            state.SkipWithError("the merged day is not whole");
        // Destroys the store before the next pass deletes the folder under it, and keeps its
        // closing out of the time. For SQLite, closing the last connection also checkpoints the
        // WAL.
        store.reset();
        // The pass must end with the timer running, because the next one begins by pausing it.
        state.ResumeTiming();
    }
    // Counts the records merged in, not the 86,400 of the resulting day.
    state.SetItemsProcessed(state.iterations() * kNewRecords);
}

// ---------------------------------------------------------------------------------------------
// The vehicle

void BM_Vehicle_LoadDay(benchmark::State& state)
{
    // Declared before the vehicle, so it is destroyed after it; the other benchmarks keep the same
    // order.
    const Folder folder;
    BenchVehicle vehicle(1, folder.wide());
    fillDay(vehicle, records([](unsigned) { return true; }));
    for (auto _ : state) {
        // The buffer is shared by the whole process and outlives a pass; freeing it makes each
        // pass load the day again.
        vhl::VhlFile::vhlDataBufferFree();
        const VhlData* first = nullptr;
        // Both ends of the range count: 0:00:00 to 23:59:59 must give all 86,400 records.
        const unsigned count =
            vehicle.vhlDataGetAccess(kDay, &first, velm::Time(0, 0, 0), velm::Time(23, 59, 59), nullptr);
        // Each access is given back before the next pass frees the buffer.
        vehicle.vhlDataRealeaseAccess();
        if (count != kDaySeconds)
            state.SkipWithError("the day is not whole");
    }
    state.SetItemsProcessed(state.iterations() * kDaySeconds);
}
// The function's name is also the text by which addRatio() below pairs it with its SQLite
// counterpart, so rename both together.
BENCHMARK(BM_Vehicle_LoadDay)->Unit(benchmark::kMillisecond);

void BM_Vehicle_AtTime(benchmark::State& state)
{
    const Folder folder;
    BenchVehicle vehicle(1, folder.wide());
    fillDay(vehicle, records([](unsigned) { return true; }));
    VhlData found;
    unsigned index = 0;
    // Nothing frees the shared buffer between lookups, unlike in LoadDay, so the loop itself
    // forces no reload.
    measureAtTime(state, [&](const velm::Time& time) { return vehicle.vhlDataAtTime(kDay, time, found, index); });
}
BENCHMARK(BM_Vehicle_AtTime);

void BM_Vehicle_MergeDay(benchmark::State& state)
{
    // The timed step is the whole of fillDay(): receiving the new records as well as merging them.
    measureMerge(
        state,
        [](const Folder& folder, const std::vector<VhlData>& base) {
            auto vehicle = std::make_unique<BenchVehicle>(1, folder.wide());
            fillDay(*vehicle, base);
            return vehicle;
        },
        [](BenchVehicle& vehicle, const std::vector<VhlData>& fresh) { fillDay(vehicle, fresh); },
        [](BenchVehicle& vehicle) { return vehicle.vhlDataCount(kDay); });
}
BENCHMARK(BM_Vehicle_MergeDay)->Unit(benchmark::kMillisecond);

void BM_Vehicle_NewestPosition(benchmark::State& state)
{
    const Folder folder;
    std::vector<std::unique_ptr<BenchVehicle>> fleet;
    // Seconds 32,400 to 35,999, from 9:00 up to but not including 10:00: 3,600 records for each
    // vehicle.
    const std::vector<VhlData> hour = records([](unsigned s) { return s >= 3600 * 9 && s < 3600 * 10; });
    for (unsigned id = 1; id <= kVehicles; ++id) {
        fleet.push_back(std::make_unique<BenchVehicle>(id, folder.wide()));
        fillDay(*fleet.back(), hour);
    }
    for (auto _ : state) {
        // One pass asks the whole fleet, so the goal of 1 ms a vehicle means 500 ms in the printed
        // time.
        for (const auto& vehicle : fleet)
            benchmark::DoNotOptimize(vehicle->vhlDataLast(true));
    }
    state.SetItemsProcessed(state.iterations() * kVehicles);
}
BENCHMARK(BM_Vehicle_NewestPosition)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// The baseline

class Sqlite {
public:
    explicit Sqlite(const fs::path& file)
    {
        if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK)
            std::abort();
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA mmap_size=268435456");
        // A negative cache size is in KiB: 262,144 KiB are 256 MiB. A positive one would count
        // pages.
        exec("PRAGMA cache_size=-262144");
        // Without a row id the rows are stored in key order, so a vehicle's day is one contiguous
        // run already sorted by time. The table must exist before the statements below are
        // prepared, or prepare() aborts.
        exec("CREATE TABLE IF NOT EXISTS history (vehicle INTEGER, date INTEGER, time INTEGER, lon INTEGER, lat "
             "INTEGER, alt INTEGER, speed INTEGER, course INTEGER, flags INTEGER, status INTEGER, "
             "PRIMARY KEY (vehicle, date, time)) WITHOUT ROWID");
        // A row whose vehicle, date and time are already present is skipped and the stored one
        // stays.
        m_insert = prepare("INSERT OR IGNORE INTO history VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        m_day = prepare("SELECT * FROM history WHERE vehicle = ? AND date = ? ORDER BY time");
        m_at = prepare("SELECT * FROM history WHERE vehicle = ? AND date = ? AND time = ?");
        // The order is the key's own, read backwards, so no sort is needed: the scan starts at the
        // vehicle's newest row and stops at the first whose low two status bits equal 1.
        m_newest = prepare("SELECT * FROM history WHERE vehicle = ? AND (status & 3) = 1 ORDER BY date DESC, time "
                           "DESC LIMIT 1");
    }
    ~Sqlite()
    {
        // Statements go first: sqlite3_close refuses to close a connection that still has any.
        for (sqlite3_stmt* s : {m_insert, m_day, m_at, m_newest})
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }

    void exec(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

    void insert(unsigned vehicle, const std::vector<VhlData>& rows)
    {
        // One transaction for the whole batch, so the log is synced once at COMMIT; without it
        // each row would commit and sync by itself.
        exec("BEGIN");
        for (const VhlData& r : rows) {
            // The order must be that of the table's columns, as the INSERT names none.
            const long long values[] = {vehicle,      r.date().value(), r.time().value(), r.longitude(), r.latitude(),
                                        r.altitude(), r.speed(),        r.course(),       r.flags(),     r.status()};
            // Parameters are numbered from 1, while the result columns in row() are numbered from
            // 0.
            for (int k = 0; k < 10; ++k)
                sqlite3_bind_int64(m_insert, k + 1, values[k]);
            sqlite3_step(m_insert);
            // A stepped statement must be reset before it can be bound again for the next row.
            sqlite3_reset(m_insert);
        }
        exec("COMMIT");
    }

    std::vector<VhlData> day(unsigned vehicle)
    {
        std::vector<VhlData> out;
        bindKey(m_day, vehicle, kDay);
        while (sqlite3_step(m_day) == SQLITE_ROW)
            out.push_back(row(m_day));
        sqlite3_reset(m_day);
        return out;
    }

    bool at(unsigned vehicle, std::uint32_t time, VhlData& found)
    {
        bindKey(m_at, vehicle, kDay);
        sqlite3_bind_int64(m_at, 3, time);
        const bool hit = sqlite3_step(m_at) == SQLITE_ROW;
        // The row is copied before the reset, after which its columns can no longer be read. On a
        // miss, found keeps its former value.
        if (hit)
            found = row(m_at);
        sqlite3_reset(m_at);
        return hit;
    }

    VhlData newest(unsigned vehicle)
    {
        // Returned as constructed when the vehicle has no matching row.
        VhlData found;
        sqlite3_bind_int64(m_newest, 1, vehicle);
        if (sqlite3_step(m_newest) == SQLITE_ROW)
            found = row(m_newest);
        sqlite3_reset(m_newest);
        return found;
    }

private:
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            std::abort();
        return statement;
    }
    // Fills parameters 1 and 2, which mean vehicle and date in both m_day and m_at; at() adds the
    // time as the third.
    static void bindKey(sqlite3_stmt* s, unsigned vehicle, const velm::Date& date)
    {
        sqlite3_bind_int64(s, 1, vehicle);
        sqlite3_bind_int64(s, 2, date.value());
    }
    static VhlData row(sqlite3_stmt* s)
    {
        // Column 0, the vehicle, is skipped because a record does not carry it. The numbers follow
        // the column order of CREATE TABLE through SELECT *, so a change there must be made here
        // and in insert() too.
        VhlData r;
        r.setDate(velm::Date(static_cast<std::uint32_t>(sqlite3_column_int64(s, 1))));
        r.setTime(velm::Time(static_cast<std::uint32_t>(sqlite3_column_int64(s, 2))));
        r.setCoordinate(TmPoint<int>(sqlite3_column_int(s, 3), sqlite3_column_int(s, 4)));
        r.setAltitude(static_cast<std::int16_t>(sqlite3_column_int(s, 5)));
        r.setSpeed(static_cast<std::uint16_t>(sqlite3_column_int(s, 6)));
        r.setCourse(static_cast<std::int16_t>(sqlite3_column_int(s, 7)));
        r.setFlags(static_cast<std::uint8_t>(sqlite3_column_int(s, 8)));
        r.setStatus(static_cast<std::uint8_t>(sqlite3_column_int(s, 9)));
        return r;
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_day = nullptr;
    sqlite3_stmt* m_at = nullptr;
    sqlite3_stmt* m_newest = nullptr;
};

void BM_Sqlite_LoadDay(benchmark::State& state)
{
    const Folder folder;
    Sqlite db(folder.path / "history.db");
    db.insert(1, records([](unsigned) { return true; }));
    for (auto _ : state) {
        // Building the vector of records and destroying it again are both part of the time.
        if (db.day(1).size() != kDaySeconds)
            state.SkipWithError("the day is not whole");
    }
    state.SetItemsProcessed(state.iterations() * kDaySeconds);
}
BENCHMARK(BM_Sqlite_LoadDay)->Unit(benchmark::kMillisecond);

void BM_Sqlite_AtTime(benchmark::State& state)
{
    const Folder folder;
    Sqlite db(folder.path / "history.db");
    db.insert(1, records([](unsigned) { return true; }));
    VhlData found;
    // Looks up the same integer form of the time that insert() stored.
    measureAtTime(state, [&](const velm::Time& time) { return db.at(1, time.value(), found); });
}
BENCHMARK(BM_Sqlite_AtTime);

void BM_Sqlite_MergeDay(benchmark::State& state)
{
    measureMerge(
        state,
        [](const Folder& folder, const std::vector<VhlData>& base) {
            auto db = std::make_unique<Sqlite>(folder.path / "history.db");
            db->insert(1, base);
            return db;
        },
        [](Sqlite& db, const std::vector<VhlData>& fresh) { db.insert(1, fresh); },
        [](Sqlite& db) { return static_cast<unsigned>(db.day(1).size()); });
}
BENCHMARK(BM_Sqlite_MergeDay)->Unit(benchmark::kMillisecond);

void BM_Sqlite_NewestPosition(benchmark::State& state)
{
    const Folder folder;
    Sqlite db(folder.path / "history.db");
    const std::vector<VhlData> hour = records([](unsigned s) { return s >= 3600 * 9 && s < 3600 * 10; });
    // All vehicles share one table of 1,800,000 rows; the vehicle leads the key, so each lookup
    // stays within that vehicle's 3,600.
    for (unsigned id = 1; id <= kVehicles; ++id)
        db.insert(id, hour);
    for (auto _ : state) {
        for (unsigned id = 1; id <= kVehicles; ++id)
            benchmark::DoNotOptimize(db.newest(id));
    }
    state.SetItemsProcessed(state.iterations() * kVehicles);
}
BENCHMARK(BM_Sqlite_NewestPosition)->Unit(benchmark::kMillisecond);

} // namespace

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("LoadDay vs SQLite", "BM_Vehicle_LoadDay", "BM_Sqlite_LoadDay") &&
    orbisk::bench::addRatio("AtTime vs SQLite", "BM_Vehicle_AtTime", "BM_Sqlite_AtTime") &&
    orbisk::bench::addRatio("MergeDay vs SQLite", "BM_Vehicle_MergeDay", "BM_Sqlite_MergeDay") &&
    orbisk::bench::addRatio("NewestPosition vs SQLite", "BM_Vehicle_NewestPosition", "BM_Sqlite_NewestPosition");
