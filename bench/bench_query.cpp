// One parameterised query that finds one row by its identifier, executed, fetched and read
// 100,000 times, over tables of 10, 100 and 1000 rows (identifier, name, kind). Identifiers cycle
// through the table.
//
// Both sides do the same work, measured two ways (second argument):
//   0 "first": the scan stops at the first matching row (ours fetches once; SQLite's statement
//     carries LIMIT 1), so on average half the rows are tested;
//   1 "all": the scan reads to the end of the table (ours fetches until the end; SQLite steps until
//     SQLITE_DONE), so every execution tests every row.
// Ours: a tie::query bound once, its parameter set before every exec, over a memory table ("mem1")
// and over a writable table file (".ttw"); neither has an index. The query keeps its cursor from
// one exec to the next: over ".ttw" that keeps the file open and its shared lock held for the
// whole run (writers of this and other processes are refused meanwhile, so every walk sees whole
// writes), and a walk makes no system call. Peers: an SQLite prepared statement (bind, step, read
// the name, reset) without an index, in an in-memory database (the peer of "mem1") and in a
// database file opened for writing, both with its defaults (a lock taken and the journal checked
// on every statement) and inside one read transaction held over the run (its shared lock kept, as
// ours is: the equal guarantee); for reference only, SQLite in memory with the identifier as its
// INTEGER PRIMARY KEY (a tree lookup, not the same work). Each side reads the name in the form it
// stores it, without conversion: ours a wide string, SQLite its UTF-8 text (the default encoding).
// SQLite runs at its strongest for reads: mapped (mmap_size 256 MiB), a 256 MiB page cache, one
// prepared statement reused.
//
// Before anything is timed, both sides answer every identifier of every table (and one that is
// not there) in both shapes; a difference fails the program.
//
// Each measure runs 5 repetitions; the last lines give ours / SQLite in CPU time (wall beside it)
// with each side's spread. Run pinned to one core (taskset -c N).

#include "tie_base/base.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_cmp.h"
#include "tie_base/query.h"
#include "tie_driver/mem1/driver_mem1.h"
#include "tie_driver/ttw/driver_ttb2w.h"

#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kQueries = 100000;

std::wstring nameOf(int id) { return L"Place " + std::to_wstring(id); }

tie::attrInfo nameColumn()
{
    tie::attrInfo name("NAME", tie::_wstring);
    name.setLength(24);
    return name;
}

// A database object with one table "poi" of the given rows, in the driver named.
class TieTable {
public:
    TieTable(const std::string& driverName, int rows)
        : m_folder(std::filesystem::temp_directory_path() / ("bench_query_" + std::to_string(::getpid()))),
          m_ttw(m_folder.wstring())
    {
        m_db.registerDriver(&m_mem);
        m_db.registerDriver(&m_ttw);
        m_db.createRelation(driverName, "poi", {tie::attrInfo("UNID", tie::_int), nameColumn(), tie::attrInfo("KIND", tie::_int)},
                            nullptr);
        tie::query insert(&m_db, tie::scheme(tie::_insert,
                                             {tie::projItem(tie::reference("poi", "UNID")),
                                              tie::projItem(tie::reference("poi", "NAME")),
                                              tie::projItem(tie::reference("poi", "KIND"))},
                                             tie::predItem()));
        insert.exec();
        for (int id = 1; id <= rows; ++id)
            insert.input({tie::atom(id, tie::_int), tie::atom(nameOf(id)), tie::atom(id % 7, tie::_int)});
    }
    ~TieTable()
    {
        m_db.unRegisterDriver(&m_ttw);
        m_db.unRegisterDriver(&m_mem);
        std::filesystem::remove_all(m_folder);
    }

    tie::scheme byId() const
    {
        using equalInt = tie::cmpNode<tie_engine::fncmpEqualInt, tie::_equalInt>;
        const equalInt pred(tie::argNode("poi", "UNID"), tie::argNode("id"));
        return tie::scheme({tie::relItem("poi")}, {tie::projItem(tie::reference("poi", "NAME"))}, tie::predItem(pred),
                           tie::_cross);
    }
    tie::base* db() { return &m_db; }

private:
    std::filesystem::path m_folder;
    tie::base m_db;
    tie_engine::driverMem1 m_mem;
    tie_engine::driverTtb2W m_ttw;
};

void runTie(benchmark::State& state, const std::string& driverName)
{
    const int rows = static_cast<int>(state.range(0));
    const bool all = state.range(1) != 0;
    TieTable table(driverName, rows);
    {
        tie::query q(table.db(), table.byId());
        int id = 0;
        std::size_t found = 0;
        for (auto _ : state) {
            id = id % rows + 1;
            q.parameter("id", tie::atom(id, tie::_int));
            if (!q.exec())
                continue;
            while (q.fetch()) {
                found += q.output()[0].getWstring().size();
                if (!all)
                    break;
            }
        }
        benchmark::DoNotOptimize(found);
        if (found == 0)
            state.SkipWithError("no row found");
    }
}

enum class SqliteStore { memory, primaryKey, file, fileHeld };

// The table "poi" in SQLite, filled as ours is, and the selection of one row by its identifier.
class SqliteTable {
public:
    SqliteTable(SqliteStore store, int rows, bool all)
        : m_store(store),
          m_file(std::filesystem::temp_directory_path() / ("bench_query_" + std::to_string(::getpid()) + ".db"))
    {
        std::filesystem::remove(m_file);
        const bool onDisk = store == SqliteStore::file || store == SqliteStore::fileHeld;
        sqlite3_open(onDisk ? m_file.c_str() : ":memory:", &m_db);
        // Mapped, with a page cache of 256 MB: SQLite's strongest setup for reads.
        sqlite3_exec(m_db, "PRAGMA mmap_size=268435456; PRAGMA cache_size=-262144", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db,
                     store == SqliteStore::primaryKey
                         ? "CREATE TABLE poi (UNID INTEGER PRIMARY KEY, NAME TEXT, KIND INTEGER)"
                         : "CREATE TABLE poi (UNID INTEGER, NAME TEXT, KIND INTEGER)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO poi VALUES (?, ?, ?)", -1, &insert, nullptr);
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        for (int id = 1; id <= rows; ++id) {
            const std::wstring name = nameOf(id);
            const std::string narrow(name.begin(), name.end());
            sqlite3_bind_int(insert, 1, id);
            sqlite3_bind_text(insert, 2, narrow.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 3, id % 7);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        sqlite3_prepare_v2(m_db,
                           all ? "SELECT NAME FROM poi WHERE UNID = ?" : "SELECT NAME FROM poi WHERE UNID = ? LIMIT 1",
                           -1, &m_select, nullptr);
        if (store == SqliteStore::fileHeld)
            sqlite3_exec(m_db, "BEGIN; SELECT count(*) FROM poi", nullptr, nullptr, nullptr);
    }
    ~SqliteTable()
    {
        if (m_store == SqliteStore::fileHeld)
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(m_select);
        sqlite3_close(m_db);
        std::filesystem::remove(m_file);
    }
    SqliteTable(const SqliteTable&) = delete;
    SqliteTable& operator=(const SqliteTable&) = delete;

    sqlite3_stmt* select() const { return m_select; }

private:
    SqliteStore m_store;
    std::filesystem::path m_file;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
};

void runSqlite(benchmark::State& state, SqliteStore store)
{
    const int rows = static_cast<int>(state.range(0));
    const bool all = state.range(1) != 0;
    const SqliteTable table(store, rows, all);
    sqlite3_stmt* select = table.select();
    int id = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        id = id % rows + 1;
        sqlite3_bind_int(select, 1, id);
        while (sqlite3_step(select) == SQLITE_ROW) {
            // The name as SQLite stores it (UTF-8): no conversion that ours does not make either.
            benchmark::DoNotOptimize(sqlite3_column_text(select, 0));
            found += static_cast<std::size_t>(sqlite3_column_bytes(select, 0));
        }
        sqlite3_reset(select);
    }
    benchmark::DoNotOptimize(found);
}

// The names each side answers for every identifier of the table, one list per identifier, in
// the order the identifiers are asked, plus the answers for an identifier that is not there.
using Answers = std::vector<std::vector<std::wstring>>;

Answers tieAnswers(const std::string& driverName, int rows, bool all)
{
    TieTable table(driverName, rows);
    tie::query q(table.db(), table.byId());
    Answers answers;
    for (int id = 1; id <= rows + 1; ++id) {
        q.parameter("id", tie::atom(id, tie::_int));
        std::vector<std::wstring>& names = answers.emplace_back();
        if (!q.exec())
            continue;
        while (q.fetch()) {
            names.push_back(q.output()[0].getWstring());
            if (!all)
                break;
        }
    }
    return answers;
}

Answers sqliteAnswers(SqliteStore store, int rows, bool all)
{
    const SqliteTable table(store, rows, all);
    sqlite3_stmt* select = table.select();
    Answers answers;
    for (int id = 1; id <= rows + 1; ++id) {
        sqlite3_bind_int(select, 1, id);
        std::vector<std::wstring>& names = answers.emplace_back();
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
            // The names are ASCII: widened byte by byte.
            names.emplace_back(text, text + sqlite3_column_bytes(select, 0));
        }
        sqlite3_reset(select);
    }
    return answers;
}

// Both sides must give the same names for every identifier in every shape and store before any
// is timed: a faster wrong answer is no result. Prints each difference; false when there is one.
bool sameAnswers()
{
    bool same = true;
    for (const bool all : {false, true}) {
        for (const int rows : {10, 100, 1000}) {
            const std::pair<const char*, SqliteStore> stores[] = {{"mem1", SqliteStore::memory},
                                                                  {"ttb2w", SqliteStore::fileHeld}};
            for (const auto& [driver, store] : stores) {
                const Answers ours = tieAnswers(driver, rows, all);
                const Answers peer = sqliteAnswers(store, rows, all);
                for (std::size_t i = 0; i < std::max(ours.size(), peer.size()); ++i) {
                    if (i < ours.size() && i < peer.size() && ours[i] == peer[i])
                        continue;
                    std::cerr << "different answers over " << driver << ", " << rows << " rows, "
                              << (all ? "all" : "first") << ", identifier " << i + 1 << ": ours "
                              << (i < ours.size() ? ours[i].size() : 0) << " rows, SQLite "
                              << (i < peer.size() ? peer[i].size() : 0) << " rows\n";
                    same = false;
                    break;
                }
            }
        }
    }
    return same;
}

// One pair of benchmarks per measure, named BM_<measure>_Ours and BM_<measure>_Sqlite for the
// ratio lines: <store><rows><First|All>, store "Memory" (memory table against SQLite in memory) or
// "File" (table file against an SQLite file in a held read transaction). SQLite's file with its
// defaults and its primary-key lookup run as references, with no ratio line.
std::vector<std::string> registerAll()
{
    std::vector<std::string> measures;
    const auto add = [](const std::string& name, int rows, bool all, int iterations, auto run) {
        benchmark::RegisterBenchmark(name.c_str(), run)
            ->Args({rows, all ? 1 : 0})
            ->Iterations(iterations)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    };
    for (const bool all : {false, true}) {
        for (const int rows : {10, 100, 1000}) {
            const std::string shape = std::to_string(rows) + (all ? "All" : "First");
            add("BM_Memory" + shape + "_Ours", rows, all, kQueries,
                [](benchmark::State& state) { runTie(state, "mem1"); });
            add("BM_Memory" + shape + "_Sqlite", rows, all, kQueries,
                [](benchmark::State& state) { runSqlite(state, SqliteStore::memory); });
            add("BM_File" + shape + "_Ours", rows, all, kQueries,
                [](benchmark::State& state) { runTie(state, "ttb2w"); });
            add("BM_File" + shape + "_Sqlite", rows, all, kQueries,
                [](benchmark::State& state) { runSqlite(state, SqliteStore::fileHeld); });
            // A lock and a journal check per statement: far slower, fewer queries.
            add("BM_FileDefaults" + shape + "_Sqlite", rows, all, kQueries / 10,
                [](benchmark::State& state) { runSqlite(state, SqliteStore::file); });
            add("BM_PrimaryKey" + shape + "_Sqlite", rows, all, kQueries,
                [](benchmark::State& state) { runSqlite(state, SqliteStore::primaryKey); });
            measures.push_back("Memory" + shape);
            measures.push_back("File" + shape);
        }
    }
    return measures;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> measures = registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!sameAnswers()) {
        std::cerr << "ours and SQLite answer differently: nothing is timed\n";
        return 1;
    }
    orbisk::bench::RatioReporter reporter(measures, "Sqlite");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "\nours / SQLite, median time per query over the repetitions, each side's spread as the\n"
                 "coefficient of variation (goal: <= 1 on every shape):\n";
    reporter.printRatios(std::cout);
    benchmark::Shutdown();
    return 0;
}
