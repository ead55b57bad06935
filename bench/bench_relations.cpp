// Queries over several packed tables and index builds, beside SQLite on the same rows in the same
// run. The tables: "places" (100,000 rows: a scrambled unique ID, a country code CC and a number
// N), "countries" (250 rows: CC and CODE), and "north" and "south" (the places split in two
// halves, same columns). Ours are read-only packed tables with hashed indexes on places.ID,
// countries.CC, north.ID and south.ID; SQLite has its strongest schema for these reads (countries
// keyed by CC as INTEGER PRIMARY KEY, a covering index places(ID, CC, N), indexes on north.ID and
// south.ID), and reads its file opened read-only and immutable (no lock, no journal check per
// statement) and mapped with a 256 MB page cache (mmap_size and cache_size), as our tables are
// read from mapped files.
// Both sides run the same 4096 identifiers in the same order, read every column asked for, and
// find one row per identifier; before any timing, every identifier's rows are compared, values
// and all, and a difference fails the program:
//   Join          places.ID = ? joined with countries on CC (ours: a cross query of two
//                 relations; SQLite: the same inner join).
//   MasterDetail  the same pair as master and detail (ours: a master-detail query, which gives
//                 each master row with its detail's first match; countries.CC is unique, so SQLite's
//                 inner join gives the same rows with the same work).
//   Union         the row of the identifier in north or south (ours: a union of the two
//                 relations; SQLite: UNION ALL of the same two selects).
//   IndexBuild    a hashed index over places.ID written anew (ours: createIndex writes its file;
//                 SQLite: CREATE INDEX in a writable copy of its file, without syncing the disk and
//                 with its journal in memory, as ours syncs nothing; the index is dropped outside the
//                 timed part).
// At the end the program prints ours / SQLite for each measure, as medians of five repetitions
// with each side's spread.

#include "tie_base/base.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_cmp.h"
#include "tie_base/query.h"
#include "tie_base/relation.h"
#include "tie_driver/ttr/driver_ttr.h"

#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using equalInt = tie::cmpNode<tie_engine::fncmpEqualInt, tie::_equalInt>;

constexpr int kPlaces = 100000;
constexpr int kCountries = 250;

int idOf(int row)
{
    return static_cast<int>((static_cast<unsigned>(row) * 2654435761u) % 2147483629u);
}
int countryOf(int row)
{
    return (row * 7) % kCountries;
}

class Bench {
public:
    Bench() : m_folder(fs::temp_directory_path() / ("bench_relations_" + std::to_string(::getpid())))
    {
        fs::create_directories(m_folder);
        buildOurs();
        buildSqlite();
        std::mt19937 random(7);
        for (int i = 0; i < 4096; ++i)
            m_ids.push_back(idOf(static_cast<int>(random() % kPlaces)));
    }
    ~Bench()
    {
        m_queries.clear();
        if (m_pReader) {
            for (const char* name : {"places", "countries", "north", "south"})
                m_pReader->rel(name)->frequentUse(false);
            m_pReader->unRegisterDriver(m_pDriver.get());
        }
        m_pReader.reset();
        for (auto& [name, statement] : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close(m_pSqlite);
        sqlite3_close(m_pWritable);
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    const std::vector<int>& ids() const { return m_ids; }
    tie::query& query(const std::string& name) { return *m_queries.at(name); }
    sqlite3_stmt* statement(const std::string& name) { return m_statements.at(name); }
    sqlite3* writable() { return m_pWritable; }
    const fs::path& folder() const { return m_folder; }
    std::wstring wideFolder() const { return m_folder.wstring() + L"/"; }

private:
    // One table of _int columns; rows gives each row's values.
    static void table(tie::base& db, const std::string& name, const std::vector<std::string>& columns, int count,
                      const std::function<std::vector<int>(int)>& row)
    {
        std::vector<tie::attrInfo> attributes;
        std::vector<tie::projItem> inputs;
        for (const std::string& column : columns) {
            attributes.emplace_back(column, tie::_int);
            attributes.back().setNotNull(true);
            inputs.emplace_back(tie::reference(name, column));
        }
        db.createRelation("ttr", name, attributes, nullptr);
        tie::query insert(&db, tie::scheme(tie::_insert, inputs, tie::predItem()));
        insert.exec();
        std::vector<tie::atom> values;
        for (int i = 0; i < count; ++i) {
            values.clear();
            for (const int value : row(i))
                values.emplace_back(value, tie::_int);
            insert.input(values);
        }
        insert.free(true, true);
    }

    void buildOurs()
    {
        const std::wstring folder = wideFolder();
        {
            tie::base db;
            tie_engine::driverTtr driver(folder, true, false);
            db.registerDriver(&driver);
            const auto place = [](int i) { return std::vector<int>{i, idOf(i), countryOf(i), i % 1000}; };
            table(db, "places", {"ROW", "ID", "CC", "N"}, kPlaces, place);
            table(db, "countries", {"CC", "CODE"}, kCountries, [](int i) { return std::vector<int>{i, 1000 + i}; });
            table(db, "north", {"ROW", "ID", "CC", "N"}, kPlaces / 2, place);
            table(db, "south", {"ROW", "ID", "CC", "N"}, kPlaces / 2, [&](int i) { return place(i + kPlaces / 2); });
            db.createIndex("places_ID", "places", {"ID"}, "");
            db.createIndex("countries_CC", "countries", {"CC"}, "");
            db.createIndex("north_ID", "north", {"ID"}, "");
            db.createIndex("south_ID", "south", {"ID"}, "");
            db.unRegisterDriver(&driver);
        }
        m_pReader = std::make_unique<tie::base>();
        m_pDriver = std::make_unique<tie_engine::driverTtr>(folder, true, false);
        m_pReader->registerDriver(m_pDriver.get());
        for (const char* name : {"places", "countries", "north", "south"})
            m_pReader->rel(name)->frequentUse(true);

        const tie::andNode joined(equalInt(tie::argNode("places", "ID"), tie::argNode("id")),
                                  equalInt(tie::argNode("countries", "CC"), tie::argNode("places", "CC")));
        const std::vector<tie::projItem> pair = {tie::projItem(tie::reference("places", "ROW")),
                                                 tie::projItem(tie::reference("places", "N")),
                                                 tie::projItem(tie::reference("countries", "CODE"))};
        const std::vector<tie::relItem> both = {tie::relItem("places"), tie::relItem("countries")};
        m_queries["join"] =
            std::make_unique<tie::query>(m_pReader.get(), tie::scheme(both, pair, tie::predItem(joined), tie::_cross));
        m_queries["master"] = std::make_unique<tie::query>(
            m_pReader.get(), tie::scheme(both, pair, tie::predItem(joined), tie::_masterdetail));
        const equalInt byId(tie::argNode("#union", "ID"), tie::argNode("id"));
        std::vector<tie::projItem> unionColumns;
        for (const char* name : {"north", "south"}) {
            unionColumns.emplace_back(tie::reference(name, "ROW"), tie::reference("", "ROW"));
            unionColumns.emplace_back(tie::reference(name, "N"), tie::reference("", "N"));
        }
        m_queries["union"] =
            std::make_unique<tie::query>(m_pReader.get(), tie::scheme({tie::relItem("north"), tie::relItem("south")},
                                                                      unionColumns, tie::predItem(byId), tie::_union));
    }

    static void exec(sqlite3* db, const char* sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::cerr << "SQLite: " << (message ? message : "error") << " in " << sql << "\n";
            sqlite3_free(message);
        }
    }

    void buildSqlite()
    {
        const fs::path file = m_folder / "relations.db";
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        exec(db, "BEGIN");
        for (const char* name : {"places", "north", "south"}) {
            exec(db, ("CREATE TABLE " + std::string(name) +
                      " (row INTEGER PRIMARY KEY, id INTEGER NOT NULL, cc INTEGER NOT NULL, n INTEGER NOT NULL)")
                         .c_str());
        }
        // The countries keyed by their code, as a SQLite user would declare them: a lookup by CC is
        // then a search of the table's own tree.
        exec(db, "CREATE TABLE countries (cc INTEGER PRIMARY KEY, code INTEGER NOT NULL)");
        sqlite3_stmt* insert = nullptr;
        for (const auto& [name, from, count] : {std::tuple<const char*, int, int>{"places", 0, kPlaces},
                                                {"north", 0, kPlaces / 2},
                                                {"south", kPlaces / 2, kPlaces / 2}}) {
            sqlite3_prepare_v2(db, ("INSERT INTO " + std::string(name) + " VALUES (?, ?, ?, ?)").c_str(), -1, &insert,
                               nullptr);
            for (int i = from; i < from + count; ++i) {
                sqlite3_bind_int(insert, 1, i);
                sqlite3_bind_int(insert, 2, idOf(i));
                sqlite3_bind_int(insert, 3, countryOf(i));
                sqlite3_bind_int(insert, 4, i % 1000);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
        }
        sqlite3_prepare_v2(db, "INSERT INTO countries VALUES (?, ?)", -1, &insert, nullptr);
        for (int i = 0; i < kCountries; ++i) {
            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_int(insert, 2, 1000 + i);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec(db, "COMMIT");
        exec(db, "CREATE INDEX north_id ON north(id)");
        exec(db, "CREATE INDEX south_id ON south(id)");
        // The index builds work on a copy that still lacks places(id).
        exec(db, "VACUUM");
        sqlite3_close(db);
        fs::copy_file(file, m_folder / "build.db");
        sqlite3_open((m_folder / "build.db").c_str(), &m_pWritable);
        exec(m_pWritable, "PRAGMA synchronous=OFF");
        exec(m_pWritable, "PRAGMA journal_mode=MEMORY");
        sqlite3_open(file.c_str(), &db);
        // A covering index: the join reads CC and N (and the row, which every index holds) from
        // the index alone, never the table.
        exec(db, "CREATE INDEX places_id ON places(id, cc, n)");
        sqlite3_close(db);

        const std::string uri = "file:" + file.string() + "?immutable=1";
        sqlite3_open_v2(uri.c_str(), &m_pSqlite, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        // Mapped as our tables are, with a page cache of 256 MB: its strongest setup for reads.
        exec(m_pSqlite, "PRAGMA mmap_size=268435456");
        exec(m_pSqlite, "PRAGMA cache_size=-262144");
        const std::map<std::string, const char*> statements = {
            {"join", "SELECT p.row, p.n, c.code FROM places p JOIN countries c ON c.cc = p.cc WHERE p.id = ?"},
            {"master", "SELECT p.row, p.n, c.code FROM places p JOIN countries c ON c.cc = p.cc WHERE p.id = ?"},
            {"union", "SELECT row, n FROM north WHERE id = ?1 UNION ALL SELECT row, n FROM south WHERE id = ?1"},
        };
        for (const auto& [name, sql] : statements) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(m_pSqlite, sql, -1, &statement, nullptr) != SQLITE_OK)
                std::cerr << "SQLite: " << sqlite3_errmsg(m_pSqlite) << "\n";
            m_statements[name] = statement;
        }
    }

    fs::path m_folder;
    std::unique_ptr<tie::base> m_pReader;
    std::unique_ptr<tie_engine::driverTtr> m_pDriver;
    std::map<std::string, std::unique_ptr<tie::query>> m_queries;
    sqlite3* m_pSqlite = nullptr;
    sqlite3* m_pWritable = nullptr;
    std::map<std::string, sqlite3_stmt*> m_statements;
    std::vector<int> m_ids;
};

Bench& bench()
{
    static Bench instance;
    return instance;
}

void report(benchmark::State& state, std::size_t rows)
{
    state.counters["rows_per_query"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

using Rows = std::vector<std::vector<int>>;

// The rows of each side for one identifier, every column read, in their order of delivery.
Rows ourRows(const char* name, int id)
{
    tie::query& q = bench().query(name);
    q.parameter("id", tie::atom(id, tie::_int));
    Rows rows;
    if (q.exec()) {
        while (q.fetch()) {
            std::vector<int>& row = rows.emplace_back();
            for (const tie::atom& value : q.output())
                row.push_back(value.getInt());
        }
    }
    return rows;
}

Rows sqliteRows(const char* name, int id)
{
    sqlite3_stmt* statement = bench().statement(name);
    sqlite3_bind_int(statement, 1, id);
    Rows rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<int>& row = rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            row.push_back(sqlite3_column_int(statement, i));
    }
    sqlite3_reset(statement);
    return rows;
}

// Before any timing, both sides give the same rows with the same values for every identifier
// (one row each: the identifiers are unique and every country is listed). A union's rows are
// compared as a set: neither side promises their order.
bool sameAnswers(const char* name)
{
    for (const int id : bench().ids()) {
        Rows ours = ourRows(name, id), peer = sqliteRows(name, id);
        if (std::string(name) == "union") {
            std::sort(ours.begin(), ours.end());
            std::sort(peer.begin(), peer.end());
        }
        if (ours != peer || ours.size() != 1) {
            orbisk::bench::answersDiffer(std::string(name) + ": identifier " + std::to_string(id) + " gives " +
                                         std::to_string(ours.size()) + " rows of ours, " +
                                         std::to_string(peer.size()) + " of SQLite, or other values");
            return false;
        }
    }
    return true;
}

void runOurs(benchmark::State& state, const char* name)
{
    tie::query& q = bench().query(name);
    const std::vector<int>& ids = bench().ids();
    std::size_t rows = 0;
    std::size_t at = 0;
    for (auto _ : state) {
        q.parameter("id", tie::atom(ids[at++ % ids.size()], tie::_int));
        if (q.exec()) {
            while (q.fetch()) {
                benchmark::DoNotOptimize(q.output());
                ++rows;
            }
        }
    }
    report(state, rows);
}

void runSqlite(benchmark::State& state, const char* name)
{
    sqlite3_stmt* statement = bench().statement(name);
    const std::vector<int>& ids = bench().ids();
    std::size_t rows = 0;
    std::size_t at = 0;
    for (auto _ : state) {
        sqlite3_bind_int(statement, 1, ids[at++ % ids.size()]);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                benchmark::DoNotOptimize(sqlite3_column_int(statement, i));
            ++rows;
        }
        sqlite3_reset(statement);
    }
    report(state, rows);
}

void BM_IndexBuild_Ours(benchmark::State& state)
{
    const fs::path file = bench().folder() / "places_ID.thn";
    const fs::path moved = bench().folder() / "kept.thn";
    fs::rename(file, moved);
    for (auto _ : state) {
        tie::base db;
        tie_engine::driverTtr driver(bench().wideFolder(), true, false);
        db.registerDriver(&driver);
        db.createIndex("places_ID", "places", {"ID"}, "");
        db.unRegisterDriver(&driver);
        state.PauseTiming();
        fs::remove(file);
        state.ResumeTiming();
    }
    fs::rename(moved, file);
}

void BM_IndexBuild_Sqlite(benchmark::State& state)
{
    sqlite3* db = bench().writable();
    for (auto _ : state) {
        sqlite3_exec(db, "CREATE INDEX places_id ON places(id)", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_exec(db, "DROP INDEX places_id", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
}

// Both sides of a measure run the same identifiers the same number of times; the median of five
// repetitions is what counts, so that a busy moment of the machine does not.
void repeated(benchmark::internal::Benchmark* b, int iterations)
{
    b->Iterations(iterations)->Repetitions(5)->ReportAggregatesOnly(true);
}

void registerQueries()
{
    for (const auto& [measure, query] :
         {std::pair<std::string, const char*>{"Join", "join"}, {"MasterDetail", "master"}, {"Union", "union"}}) {
        repeated(benchmark::RegisterBenchmark(("BM_" + measure + "_Ours").c_str(), runOurs, query), 100000);
        repeated(benchmark::RegisterBenchmark(("BM_" + measure + "_Sqlite").c_str(), runSqlite, query), 100000);
    }
    repeated(benchmark::RegisterBenchmark("BM_IndexBuild_Ours", BM_IndexBuild_Ours), 20);
    repeated(benchmark::RegisterBenchmark("BM_IndexBuild_Sqlite", BM_IndexBuild_Sqlite), 20);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench();
    for (const char* name : {"join", "master", "union"})
        if (!sameAnswers(name))
            return orbisk::bench::differencesStatus();
    registerQueries();
    orbisk::bench::RatioReporter reporter({"Join", "MasterDetail", "Union", "IndexBuild"}, "Sqlite");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "\nours / SQLite, median time over the repetitions, each side's spread as the coefficient of "
                 "variation:\n";
    reporter.printRatios(std::cout);
    benchmark::Shutdown();
    return orbisk::bench::differencesStatus();
}
