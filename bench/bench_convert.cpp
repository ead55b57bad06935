// Converting the identifiers of every entity of a view to database rows: 20,000 entities of one
// sheet, half of them roads ("tie_3_m2d.tth", key plot and index), half of another category
// ("tie_2_m2d.tth", key category, plot and index), all with rows.
//
// Ours: tie_deps::Convert over lookup-table files written for the sheet, with its slots warm (the
// tables stay open between runs) and cold (every run reopens them, as after a change of sheet).
// Baseline: SQLite answering the same key -> row lookups from one in-memory table indexed by its
// key (a WITHOUT ROWID table whose primary key is the key), a prepared statement bound, stepped,
// read and reset per entity.
//
// SQLite runs in its strongest honest setup for these lookups: in memory (no file, no lock, no
// journal), the key as the clustered primary key, one prepared statement reused.

#include "ratio_reporter.h"
#include "tests/tie_deps/sheet_folders.h"
#include "tie_deps/convert.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint16_t kSheet = 39;
constexpr std::uint16_t kPlots = 100;
constexpr std::uint16_t kPerPlot = 100;

std::uint32_t rowOf(std::uint16_t category, std::uint16_t plot, std::uint16_t index)
{
    return (category == 1 ? 0 : 1000000u) + plot * 1000u + index;
}

struct View {
    View()
    {
        folder = std::filesystem::temp_directory_path() / ("orbisk-bench-convert-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        tie_deps_test::IntEntries roads;
        tie_deps_test::IntEntries others;
        for (std::uint16_t plot = 0; plot < kPlots; ++plot) {
            for (std::uint16_t index = 0; index < kPerPlot; ++index) {
                const std::uint16_t category = index % 2 ? 5 : 1;
                entities.emplace_back(MpvIds(category, kSheet, plot, index), 0, 0x18);
                if (category == 1)
                    roads.push_back({{plot, index}, {rowOf(1, plot, index)}});
                else
                    others.push_back({{5, plot, index}, {rowOf(5, plot, index)}});
            }
        }
        tie_deps_test::writeIntTable(folder / "tie_3_m2d.tth", 2, 1, roads);
        tie_deps_test::writeIntTable(folder / "tie_2_m2d.tth", 3, 1, others);
        atlas.folders = {{kSheet, folder}};
        atlas.importRange = {0xFFFF, 0xFFFF};
    }
    ~View() { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::vector<MpvIdsEx> entities;
    tie_deps_test::SheetAtlas atlas;
};

View& view()
{
    static View v;
    return v;
}

void convertAll(benchmark::State& state, bool cold)
{
    tie_deps::Convert conv;
    conv.init(view().atlas);
    std::vector<DbsIds> rows;
    rows.reserve(view().entities.size());
    for (auto _ : state) {
        if (cold)
            conv.free();
        rows.clear();
        conv.mpv2dbs(view().entities, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    if (rows.size() != view().entities.size())
        state.SkipWithError("not every entity converted");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * view().entities.size()));
}

void BM_ConvertWarm(benchmark::State& state)
{
    convertAll(state, false);
}
void BM_ConvertCold(benchmark::State& state)
{
    convertAll(state, true);
}

void BM_SqliteIndexed(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE TABLE ids (category INTEGER, plot INTEGER, idx INTEGER, row INTEGER, "
                 "PRIMARY KEY (category, plot, idx)) WITHOUT ROWID",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO ids VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
    for (const MpvIdsEx& e : view().entities) {
        sqlite3_bind_int(insert, 1, e.m_category);
        sqlite3_bind_int(insert, 2, e.m_plot);
        sqlite3_bind_int(insert, 3, e.m_entity);
        sqlite3_bind_int64(insert, 4, rowOf(e.m_category, e.m_plot, e.m_entity));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(db, "SELECT row FROM ids WHERE category = ? AND plot = ? AND idx = ?", -1, &find, nullptr);
    std::vector<DbsIds> rows;
    rows.reserve(view().entities.size());
    for (auto _ : state) {
        rows.clear();
        for (const MpvIdsEx& e : view().entities) {
            sqlite3_bind_int(find, 1, e.m_category);
            sqlite3_bind_int(find, 2, e.m_plot);
            sqlite3_bind_int(find, 3, e.m_entity);
            if (sqlite3_step(find) == SQLITE_ROW)
                rows.emplace_back(e.m_category, e.m_sheet, static_cast<std::uint32_t>(sqlite3_column_int64(find, 0)));
            sqlite3_reset(find);
        }
        benchmark::DoNotOptimize(rows.data());
    }
    sqlite3_finalize(find);
    sqlite3_close(db);
    if (rows.size() != view().entities.size())
        state.SkipWithError("not every entity found");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * view().entities.size()));
}

BENCHMARK(BM_ConvertWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteIndexed)->Unit(benchmark::kMillisecond);

} // namespace

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios = orbisk::bench::addRatio("Warm vs SQLite", "BM_ConvertWarm", "BM_SqliteIndexed") &&
                                      orbisk::bench::addRatio("Cold vs SQLite", "BM_ConvertCold", "BM_SqliteIndexed");
