// The database side of an import:
//   - Lookup100k, Lookup1M: the two lookup files of 100,000 and 1,000,000 imported objects
//     ("tie_2_m2d.tth" from category, plot and entity to row, "tie_2_d2m.tth" from row and
//     category back), written by the lookup-table writer;
//   - Table100k: the whole table importer for 100,000 objects: the table "import" (ID, NAME,
//     NOTE) and both lookup files.
// Baseline: SQLite inserting the same rows into a file-backed table (row, category, plot,
// entity; Table100k also the name and note) with the same two indexes, in one transaction with
// a prepared statement and the indexes built after the rows (its fastest bulk load), at its
// default durability (the writer syncs each file it completes as well).
// Goal: no slower than SQLite.
//
// That is the peer's strongest honest setup at equal durability: one transaction, one prepared
// statement, indexes built once over all rows.

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "import/tie_importer.h"
#include "tie_driver/tth/tth_file_create.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using tie_engine::TthFileIntCreate;
constexpr auto column = &TthFileIntCreate::column;

// Objects as a plot division leaves them: about 125 in each leaf of a tree over the area.
std::vector<import::ImportedEntity> objects(std::uint32_t count)
{
    const std::uint32_t plots = std::max<std::uint32_t>(1, count / 125);
    std::vector<import::ImportedEntity> list(count);
    for (std::uint32_t n = 0; n < count; ++n)
        list[n].ids = MpvIds(255, 3, static_cast<std::uint16_t>(plots - 1 + (std::uint64_t(n) * 7919u) % plots),
                             static_cast<std::uint16_t>(n / plots));
    return list;
}

std::wstring nameOf(std::uint32_t n)
{
    return L"Object " + std::to_wstring(n);
}

std::wstring noteOf(std::uint32_t n)
{
    return std::to_wstring(n % 99991) + L", Long Street " + std::to_wstring(n % 317);
}

void writeLookupFiles(const orbisk::bench::TempFolder& folder, const std::vector<import::ImportedEntity>& list)
{
    const auto count = static_cast<std::uint32_t>(list.size());
    tie_engine::TthFileIntCreate mapToRow(folder.wide() + L"tie_2_m2d.tth",
                                          {column("CATEGORY", tie_engine::tth_uchar, true),
                                           column("PLOT", tie_engine::tth_ushort, true),
                                           column("MEAT", tie_engine::tth_ushort, true),
                                           column("UNILABEL", tie_engine::tth_3uchar, false)},
                                          count);
    tie_engine::TthFileIntCreate rowToMap(folder.wide() + L"tie_2_d2m.tth",
                                          {column("UNILABEL", tie_engine::tth_3uchar, true),
                                           column("CATEGORY", tie_engine::tth_uchar, true),
                                           column("PLOT", tie_engine::tth_ushort, false),
                                           column("MEAT", tie_engine::tth_ushort, false)},
                                          count);
    // One key and value list each, reused for every object, as the table importer does.
    std::vector<std::uint32_t> mapKey, rowKey;
    std::vector<unsigned> row, spot;
    for (std::uint32_t n = 0; n < count; ++n) {
        const MpvIds& ids = list[n].ids;
        mapKey.assign({ids.m_category, ids.m_plot, ids.m_entity});
        rowKey.assign({n, ids.m_category});
        mapToRow.key(mapKey);
        rowToMap.key(rowKey);
    }
    for (std::uint32_t n = 0; n < count; ++n) {
        const MpvIds& ids = list[n].ids;
        mapKey.assign({ids.m_category, ids.m_plot, ids.m_entity});
        rowKey.assign({n, ids.m_category});
        row.assign({n});
        spot.assign({ids.m_plot, ids.m_entity});
        mapToRow.write(mapKey, row);
        rowToMap.write(rowKey, spot);
    }
    mapToRow.complete();
    rowToMap.complete();
}

void check(int code, sqlite3* db)
{
    if (code != SQLITE_OK && code != SQLITE_DONE) {
        std::cerr << "sqlite: " << sqlite3_errmsg(db) << "\n";
        std::abort();
    }
}

void sqliteTable(const orbisk::bench::TempFolder& folder, const std::vector<import::ImportedEntity>& list,
                 bool texts)
{
    sqlite3* db = nullptr;
    check(sqlite3_open((folder.path / "import.db").c_str(), &db), db);
    check(sqlite3_exec(db,
                       texts ? "CREATE TABLE import (ID INTEGER PRIMARY KEY, CATEGORY INTEGER, PLOT INTEGER, "
                               "MEAT INTEGER, NAME TEXT NOT NULL, NOTE TEXT NOT NULL)"
                             : "CREATE TABLE import (ID INTEGER PRIMARY KEY, CATEGORY INTEGER, PLOT INTEGER, "
                               "MEAT INTEGER)",
                       nullptr, nullptr, nullptr),
          db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             texts ? "INSERT INTO import VALUES (?, ?, ?, ?, ?, ?)"
                                   : "INSERT INTO import VALUES (?, ?, ?, ?)",
                             -1, &insert, nullptr),
          db);
    std::string name, note;
    for (std::uint32_t n = 0; n < list.size(); ++n) {
        const MpvIds& ids = list[n].ids;
        sqlite3_bind_int(insert, 1, static_cast<int>(n));
        sqlite3_bind_int(insert, 2, ids.m_category);
        sqlite3_bind_int(insert, 3, ids.m_plot);
        sqlite3_bind_int(insert, 4, ids.m_entity);
        if (texts) {
            name = velm::unicode::toUtf8(nameOf(n));
            note = velm::unicode::toUtf8(noteOf(n));
            sqlite3_bind_text(insert, 5, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 6, note.c_str(), static_cast<int>(note.size()), SQLITE_STATIC);
        }
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "CREATE UNIQUE INDEX m2d ON import (CATEGORY, PLOT, MEAT)", nullptr, nullptr, nullptr),
          db);
    check(sqlite3_exec(db, "CREATE INDEX d2m ON import (ID, CATEGORY)", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

void ourTable(const orbisk::bench::TempFolder& folder, const std::vector<import::ImportedEntity>& list)
{
    import::TieImporter importer;
    importer.begin(folder.wide(), static_cast<std::uint32_t>(list.size()));
    for (const import::ImportedEntity& entity : list)
        importer.addKeys(entity);
    importer.beginTables();
    for (std::uint32_t n = 0; n < list.size(); ++n) {
        importer.beginRecord(list[n]);
        importer.addNote(noteOf(n));
        importer.setName(nameOf(n));
        importer.endRecord();
    }
    importer.finish();
}

template <class Write> void run(benchmark::State& state, std::uint32_t count, Write write)
{
    const std::vector<import::ImportedEntity> list = objects(count);
    for (auto _ : state) {
        auto folder = std::make_unique<orbisk::bench::TempFolder>();
        write(*folder, list);
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}

void BM_Lookup100k_Ours(benchmark::State& state)
{
    run(state, 100000, writeLookupFiles);
}
void BM_Lookup100k_Sqlite(benchmark::State& state)
{
    run(state, 100000, [](const auto& folder, const auto& list) { sqliteTable(folder, list, false); });
}
void BM_Lookup1M_Ours(benchmark::State& state)
{
    run(state, 1000000, writeLookupFiles);
}
void BM_Lookup1M_Sqlite(benchmark::State& state)
{
    run(state, 1000000, [](const auto& folder, const auto& list) { sqliteTable(folder, list, false); });
}
void BM_Table100k_Ours(benchmark::State& state)
{
    run(state, 100000, ourTable);
}
void BM_Table100k_Sqlite(benchmark::State& state)
{
    run(state, 100000, [](const auto& folder, const auto& list) { sqliteTable(folder, list, true); });
}

BENCHMARK(BM_Lookup100k_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Lookup100k_Sqlite)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Lookup1M_Ours)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);
BENCHMARK(BM_Lookup1M_Sqlite)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);
BENCHMARK(BM_Table100k_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Table100k_Sqlite)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    orbisk::bench::RatioReporter reporter({"Lookup100k", "Lookup1M", "Table100k"}, "Sqlite");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "\nours / SQLite, median time over the repetitions, each side's spread as the coefficient of "
                 "variation:\n";
    reporter.printRatios(std::cout);
    benchmark::Shutdown();
    return 0;
}
