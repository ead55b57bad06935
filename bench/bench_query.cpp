// One parameterised query that finds one row by a number, executed, fetched and read 100,000
// times, over tables of 10, 100 and 1000 rows (identifier, name, kind). The numbers asked cycle
// through the table. Two kinds of measure, each with its ratio line:
//
// Keyed<rows>: a row found by its identifier, with the index each side has for it. Ours: the
//   query the map database's lookups run, as they run it (tie_deps::Lookup: "<identifier> = ?"
//   over a packed ".ttr" table whose identifier is its unique column, the implicit row number),
//   bound once and reused: its parameter set before every exec, fetched to the end, its cursor
//   kept from one exec to the next (a packed table takes no lock). The table is in frequent use
//   (its file kept open and mapped), as the lookups keep their tables. The table's cursor reads
//   through the index of its unique column (a table makes one for each such column), so an exec
//   reads the one record the identifier names. Peer: SQLite with the identifier as its INTEGER
//   PRIMARY KEY (how an SQLite user keys an identifier: a search of the table's own tree), in
//   memory, one prepared statement reused (bind, step until SQLITE_DONE reading the name, reset).
//   Both sides read the one row and see the end of the answer; the identifiers are 0 to rows - 1,
//   as row numbers are. For reference only, with no ratio line, KeyedFreed<rows>_Ours: the same
//   query freed (tie::query::free keeping base and scheme) before every row, as a lookup over
//   tables of other drivers does, so every exec makes its executor and cursor anew.
//
// Scan<store><rows><First|All>: a query on a number that no index serves (CODE: unique per row
//   but not the key), over tables without any index, so both sides test the rows in turn:
//   0 "First": the scan stops at the first matching row (ours fetches once; SQLite's statement
//     carries LIMIT 1), so on average half the rows are tested;
//   1 "All": the scan reads to the end of the table (ours fetches until the end; SQLite steps until
//     SQLITE_DONE), so every execution tests every row.
//   Ours: a tie::query bound once, its parameter set before every exec, over a memory table
//   ("mem1", store "Memory") and over a writable table file (".ttw", store "File"). The query keeps
//   its cursor from one exec to the next: over ".ttw" that keeps the file open and its shared lock
//   held for the whole run (writers of this and other processes are refused meanwhile, so every
//   walk sees whole writes), and a walk makes no system call. Peers: an SQLite prepared statement
//   (bind, step, read the name, reset) in an in-memory database (the peer of "mem1") and in a
//   database file opened for writing inside one read transaction held over the run (its shared
//   lock kept, as ours is: the equal guarantee); for reference only, the file with its defaults (a
//   lock taken and the journal checked on every statement), with no ratio line.
//
// Each side reads the name in the form it stores it, without conversion: ours a wide string,
// SQLite its UTF-8 text (the default encoding). SQLite runs at its strongest for reads: mapped
// (mmap_size 256 MiB), a 256 MiB page cache, one prepared statement reused.
//
// Before anything is timed, both sides answer every number of every table (and one that is not
// there) in every measure; a difference fails the program.
//
// Each measure runs 5 repetitions; the last lines give ours / SQLite in CPU time (wall beside it)
// with each side's spread. Run pinned to one core (taskset -c N).

#include "tie_base/base.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_cmp.h"
#include "tie_base/query.h"
#include "tie_base/relation.h"
#include "tie_driver/mem1/driver_mem1.h"
#include "tie_driver/ttr/driver_ttr.h"
#include "tie_driver/ttw/driver_ttb2w.h"

#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using equalInt = tie::cmpNode<tie_engine::fncmpEqualInt, tie::_equalInt>;

constexpr int kQueries = 100000;

std::wstring nameOf(int id)
{
    return L"Place " + std::to_wstring(id);
}

tie::attrInfo nameColumn()
{
    tie::attrInfo name("NAME", tie::_wstring);
    name.setLength(24);
    return name;
}

fs::path scratch(const std::string& suffix)
{
    return fs::temp_directory_path() / ("bench_query_" + std::to_string(::getpid()) + suffix);
}

// The query of the name of the row whose column equals the parameter "id".
tie::scheme nameWhere(const std::string& column)
{
    const equalInt pred(tie::argNode("poi", column), tie::argNode("id"));
    return tie::scheme({tie::relItem("poi")}, {tie::projItem(tie::reference("poi", "NAME"))}, tie::predItem(pred),
                       tie::_cross);
}

// Fills the relation "poi" of db with rows rows of (the number, its name, a kind); numbers counts
// from first.
void fillPoi(tie::base& db, const std::string& column, int rows, int first, tie::aType numberType)
{
    tie::query insert(
        &db, tie::scheme(tie::_insert,
                         {tie::projItem(tie::reference("poi", column)), tie::projItem(tie::reference("poi", "NAME")),
                          tie::projItem(tie::reference("poi", "KIND"))},
                         tie::predItem()));
    insert.exec();
    for (int n = first; n < first + rows; ++n)
        insert.input({tie::atom(n, numberType), tie::atom(nameOf(n)), tie::atom(n % 7, tie::_int)});
    insert.free(true, true);
}

// The scanned tables: "poi" of the given rows (CODE 1 to rows, NAME, KIND) without index, in the
// driver named.
class ScanTable {
public:
    ScanTable(const std::string& driverName, int rows) : m_folder(scratch("")), m_ttw(m_folder.wstring())
    {
        m_db.registerDriver(&m_mem);
        m_db.registerDriver(&m_ttw);
        m_db.createRelation(driverName, "poi",
                            {tie::attrInfo("CODE", tie::_int), nameColumn(), tie::attrInfo("KIND", tie::_int)},
                            nullptr);
        fillPoi(m_db, "CODE", rows, 1, tie::_int);
    }
    ~ScanTable()
    {
        m_db.unRegisterDriver(&m_ttw);
        m_db.unRegisterDriver(&m_mem);
        fs::remove_all(m_folder);
    }
    ScanTable(const ScanTable&) = delete;
    ScanTable& operator=(const ScanTable&) = delete;

    tie::base* db() { return &m_db; }
    static tie::aType numberType() { return tie::_int; }
    static tie::scheme byNumber() { return nameWhere("CODE"); }

private:
    fs::path m_folder;
    tie::base m_db;
    tie_engine::driverMem1 m_mem;
    tie_engine::driverTtb2W m_ttw;
};

// The keyed table: "poi" of the given rows as a packed table whose identifier UNID (0 to rows - 1)
// is its unique column, written once and then opened for reading, in frequent use.
class KeyedTable {
public:
    explicit KeyedTable(int rows) : m_folder(scratch(".ttr"))
    {
        fs::create_directories(m_folder);
        const std::wstring folder = m_folder.wstring() + L"/";
        {
            tie::base writer;
            tie_engine::driverTtr driver(folder, true, false);
            writer.registerDriver(&driver);
            // A packed table holds no null values.
            std::vector<tie::attrInfo> columns{tie::attrInfo("UNID", tie::_uint), nameColumn(),
                                               tie::attrInfo("KIND", tie::_int)};
            for (tie::attrInfo& column : columns)
                column.setNotNull(true);
            columns[0].setUnique(true);
            writer.createRelation("ttr", "poi", columns, nullptr);
            fillPoi(writer, "UNID", rows, 0, tie::_uint);
            writer.unRegisterDriver(&driver);
        }
        m_driver = std::make_unique<tie_engine::driverTtr>(folder, true, false);
        m_db.registerDriver(m_driver.get());
        m_db.rel("poi")->frequentUse(true);
    }
    ~KeyedTable()
    {
        m_db.rel("poi")->frequentUse(false);
        m_db.unRegisterDriver(m_driver.get());
        fs::remove_all(m_folder);
    }
    KeyedTable(const KeyedTable&) = delete;
    KeyedTable& operator=(const KeyedTable&) = delete;

    tie::base* db() { return &m_db; }
    // As the lookups give a row number.
    static tie::aType numberType() { return tie::_uint; }
    static tie::scheme byNumber() { return nameWhere("UNID"); }

private:
    fs::path m_folder;
    tie::base m_db;
    std::unique_ptr<tie_engine::driverTtr> m_driver;
};

// The names of the rows whose number is n, read from the query: the first only, or every one.
template <class Sink> void readNames(tie::query& q, tie::aType type, int n, bool all, Sink&& sink, bool freed = false)
{
    if (freed)
        q.free(true, true);
    q.parameter("id", tie::atom(n, type));
    if (!q.exec())
        return;
    while (q.fetch()) {
        sink(q.output()[0].getWstring());
        if (!all)
            break;
    }
}

template <class Table> void runTie(benchmark::State& state, Table& table, int first)
{
    const int rows = static_cast<int>(state.range(0));
    const bool all = state.range(1) != 0;
    const bool freed = state.range(2) != 0;
    tie::query q(table.db(), Table::byNumber());
    int n = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        readNames(
            q, Table::numberType(), first + n, all, [&found](const std::wstring& name) { found += name.size(); },
            freed);
        n = (n + 1) % rows;
    }
    benchmark::DoNotOptimize(found);
    if (found == 0)
        state.SkipWithError("no row found");
}

void runScan(benchmark::State& state, const std::string& driverName)
{
    ScanTable table(driverName, static_cast<int>(state.range(0)));
    runTie(state, table, 1);
}

void runKeyed(benchmark::State& state)
{
    KeyedTable table(static_cast<int>(state.range(0)));
    runTie(state, table, 0);
}

enum class SqliteStore { memory, primaryKey, file, fileHeld };

// The table "poi" in SQLite, filled as ours is, and the selection of one row by its number: by
// CODE (no index) in the scanned stores, by the INTEGER PRIMARY KEY UNID in store primaryKey.
class SqliteTable {
public:
    SqliteTable(SqliteStore store, int rows, bool all) : m_store(store), m_file(scratch(".db"))
    {
        fs::remove(m_file);
        const bool onDisk = store == SqliteStore::file || store == SqliteStore::fileHeld;
        const bool keyed = store == SqliteStore::primaryKey;
        sqlite3_open(onDisk ? m_file.c_str() : ":memory:", &m_db);
        // Mapped, with a page cache of 256 MB: SQLite's strongest setup for reads.
        sqlite3_exec(m_db, "PRAGMA mmap_size=268435456; PRAGMA cache_size=-262144", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db,
                     keyed ? "CREATE TABLE poi (UNID INTEGER PRIMARY KEY, NAME TEXT, KIND INTEGER)"
                           : "CREATE TABLE poi (CODE INTEGER, NAME TEXT, KIND INTEGER)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO poi VALUES (?, ?, ?)", -1, &insert, nullptr);
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        for (int n = first(store); n < first(store) + rows; ++n) {
            const std::wstring name = nameOf(n);
            const std::string narrow(name.begin(), name.end());
            sqlite3_bind_int(insert, 1, n);
            sqlite3_bind_text(insert, 2, narrow.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 3, n % 7);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        const char* select = keyed ? "SELECT NAME FROM poi WHERE UNID = ?"
                             : all ? "SELECT NAME FROM poi WHERE CODE = ?"
                                   : "SELECT NAME FROM poi WHERE CODE = ? LIMIT 1";
        sqlite3_prepare_v2(m_db, select, -1, &m_select, nullptr);
        if (store == SqliteStore::fileHeld)
            sqlite3_exec(m_db, "BEGIN; SELECT count(*) FROM poi", nullptr, nullptr, nullptr);
    }
    ~SqliteTable()
    {
        if (m_store == SqliteStore::fileHeld)
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(m_select);
        sqlite3_close(m_db);
        fs::remove(m_file);
    }
    SqliteTable(const SqliteTable&) = delete;
    SqliteTable& operator=(const SqliteTable&) = delete;

    // The first number: identifiers are row numbers from 0, codes count from 1.
    static int first(SqliteStore store) { return store == SqliteStore::primaryKey ? 0 : 1; }
    sqlite3_stmt* select() const { return m_select; }

private:
    SqliteStore m_store;
    fs::path m_file;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
};

// The names of the rows whose number is n: the first only, or every one.
template <class Sink> void readNames(sqlite3_stmt* select, int n, bool all, Sink&& sink)
{
    sqlite3_bind_int(select, 1, n);
    while (sqlite3_step(select) == SQLITE_ROW) {
        // The name as SQLite stores it (UTF-8): no conversion that ours does not make either.
        sink(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
             static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
        if (!all)
            break;
    }
    sqlite3_reset(select);
}

void runSqlite(benchmark::State& state, SqliteStore store)
{
    const int rows = static_cast<int>(state.range(0));
    const bool all = state.range(1) != 0;
    const SqliteTable table(store, rows, all);
    sqlite3_stmt* select = table.select();
    const int first = SqliteTable::first(store);
    int n = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        readNames(select, first + n, all, [&found](const char* text, std::size_t bytes) {
            benchmark::DoNotOptimize(text);
            found += bytes;
        });
        n = (n + 1) % rows;
    }
    benchmark::DoNotOptimize(found);
}

// The names each side answers for every number of the table, one list per number, in the order
// the numbers are asked, plus the answers for a number that is not there.
using Answers = std::vector<std::vector<std::wstring>>;

template <class Table> Answers tieAnswers(Table& table, int first, int rows, bool all)
{
    tie::query q(table.db(), Table::byNumber());
    Answers answers;
    for (int n = first; n <= first + rows; ++n) {
        std::vector<std::wstring>& names = answers.emplace_back();
        readNames(q, Table::numberType(), n, all, [&names](const std::wstring& name) { names.push_back(name); });
    }
    return answers;
}

Answers sqliteAnswers(SqliteStore store, int rows, bool all)
{
    const SqliteTable table(store, rows, all);
    const int first = SqliteTable::first(store);
    Answers answers;
    for (int n = first; n <= first + rows; ++n) {
        std::vector<std::wstring>& names = answers.emplace_back();
        // The names are ASCII: widened byte by byte.
        readNames(table.select(), n, all,
                  [&names](const char* text, std::size_t bytes) { names.emplace_back(text, text + bytes); });
    }
    return answers;
}

// Prints the first difference of the two; false when there is one.
bool same(const Answers& ours, const Answers& peer, const std::string& what)
{
    for (std::size_t i = 0; i < std::max(ours.size(), peer.size()); ++i) {
        if (i < ours.size() && i < peer.size() && ours[i] == peer[i])
            continue;
        std::cerr << "different answers over " << what << ", number " << i << " asked: ours "
                  << (i < ours.size() ? ours[i].size() : 0) << " rows, SQLite "
                  << (i < peer.size() ? peer[i].size() : 0) << " rows\n";
        return false;
    }
    return true;
}

// Both sides must give the same names for every number in every measure before any is timed: a
// faster wrong answer is no result.
bool sameAnswers()
{
    bool agree = true;
    for (const int rows : {10, 100, 1000}) {
        const std::string size = std::to_string(rows) + " rows";
        KeyedTable keyed(rows);
        agree = same(tieAnswers(keyed, 0, rows, true), sqliteAnswers(SqliteStore::primaryKey, rows, true),
                     "the keyed table, " + size) &&
                agree;
        for (const bool all : {false, true}) {
            const std::pair<const char*, SqliteStore> stores[] = {{"mem1", SqliteStore::memory},
                                                                  {"ttb2w", SqliteStore::fileHeld}};
            for (const auto& [driver, store] : stores) {
                ScanTable scanned(driver, rows);
                agree = same(tieAnswers(scanned, 1, rows, all), sqliteAnswers(store, rows, all),
                             std::string(driver) + ", " + size + (all ? ", all" : ", first")) &&
                        agree;
            }
        }
    }
    return agree;
}

// One pair of benchmarks per measure, named BM_<measure>_Ours and BM_<measure>_Sqlite for the
// ratio lines: Keyed<rows>, and Scan<store><rows><First|All> with store "Memory" (memory table
// against SQLite in memory) or "File" (table file against an SQLite file in a held read
// transaction). The keyed query freed between rows and SQLite's file with its defaults run as
// references, with no ratio line.
std::vector<std::string> registerAll()
{
    std::vector<std::string> measures;
    const auto add = [](const std::string& name, int rows, bool all, int iterations, auto run, bool freed = false) {
        benchmark::RegisterBenchmark(name.c_str(), run)
            ->Args({rows, all ? 1 : 0, freed ? 1 : 0})
            ->Iterations(iterations)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    };
    for (const int rows : {10, 100, 1000}) {
        const std::string keyed = "Keyed" + std::to_string(rows);
        add("BM_" + keyed + "_Ours", rows, true, kQueries, [](benchmark::State& state) { runKeyed(state); });
        add("BM_" + keyed + "_Sqlite", rows, true, kQueries,
            [](benchmark::State& state) { runSqlite(state, SqliteStore::primaryKey); });
        add(
            "BM_KeyedFreed" + std::to_string(rows) + "_Ours", rows, true, kQueries,
            [](benchmark::State& state) { runKeyed(state); }, true);
        measures.push_back(keyed);
    }
    for (const bool all : {false, true}) {
        for (const int rows : {10, 100, 1000}) {
            const std::string shape = std::to_string(rows) + (all ? "All" : "First");
            add("BM_ScanMemory" + shape + "_Ours", rows, all, kQueries,
                [](benchmark::State& state) { runScan(state, "mem1"); });
            add("BM_ScanMemory" + shape + "_Sqlite", rows, all, kQueries,
                [](benchmark::State& state) { runSqlite(state, SqliteStore::memory); });
            add("BM_ScanFile" + shape + "_Ours", rows, all, kQueries,
                [](benchmark::State& state) { runScan(state, "ttb2w"); });
            add("BM_ScanFile" + shape + "_Sqlite", rows, all, kQueries,
                [](benchmark::State& state) { runSqlite(state, SqliteStore::fileHeld); });
            // A lock and a journal check per statement: far slower, fewer queries.
            add("BM_ScanFileDefaults" + shape + "_Sqlite", rows, all, kQueries / 10,
                [](benchmark::State& state) { runSqlite(state, SqliteStore::file); });
            measures.push_back("ScanMemory" + shape);
            measures.push_back("ScanFile" + shape);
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
                 "coefficient of variation (goal: <= 1 on every measure):\n";
    reporter.printRatios(std::cout);
    benchmark::Shutdown();
    return 0;
}
