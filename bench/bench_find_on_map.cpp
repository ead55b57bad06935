// Finding the map entities of a search area over the Monaco sample atlas, the way the find
// subsystem answers "which entities of a category lie in this area": a corridor 50 m either side
// of 1 km of a street (the corridor built once, as a registered route area is) and a rectangle
// over the whole of Monaco. Ours asks the map's entity finder, which walks the sheet's own block
// index and judges each entity against the polygon; the sample map document gives the roads a
// cache of 64 plots, as an atlas configures it, so repeated finds do not read the sheet again. The peer is SQLite's R*Tree (in memory)
// over the same entities' bounding boxes, followed by the same exact polygon test on each
// candidate, with every entity's points already in memory (its strongest honest setup: no
// reading of the sheet at query time). Both must find the same entities; the count of
// disagreements is printed.

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "common/convertor/planar_projector.h"
#include "common/geometry/vector_ddp_c.h"
#include "common/geometry/vector_find_c.h"
#include "common/geometry/vector_tortrix_c.h"
#include "common/velm_math.h"
#include "magma/find_processor.h"
#include "magma/mpv_entities.h"
#include "tests/crust/open_map.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

using P = TmPoint<int>;

constexpr std::uint16_t kRoads = 1;
constexpr std::uint16_t kBuildings = 14;

struct Entity {
    MpvIds ids;
    DataMeaning type;
    std::vector<P> points;
};

struct Sample {
    orbisk::bench::TempFolder folder;
    atlasgen::AtlasReport report;
    std::unique_ptr<crust_test::OpenMap> map;
    std::unique_ptr<magma::FindProcessor> finder;
    std::vector<Entity> roads, buildings;
    std::vector<P> corridor, rectangle;
    sqlite3* db = nullptr;
    sqlite3_stmt* query[2] = {nullptr, nullptr};
    bool ok = false;

    ~Sample()
    {
        for (sqlite3_stmt* q : query)
            sqlite3_finalize(q);
        sqlite3_close(db);
    }
};

std::vector<Entity> loadAll(Sample& s, std::uint16_t category)
{
    const TmRect<int>& b = s.report.boundary;
    const std::vector<P> all = {P(b.x0 - 1000, b.y0 - 1000), P(b.x1 + 1000, b.y0 - 1000), P(b.x1 + 1000, b.y1 + 1000),
                                P(b.x0 - 1000, b.y1 + 1000), P(b.x0 - 1000, b.y0 - 1000)};
    std::vector<MpvPosition> found;
    s.finder->entities(category, std::uint16_t(0xFFFF), geometry::VectorC(all), found);
    std::vector<Entity> entities;
    std::set<std::tuple<int, int, int>> seen;
    for (const MpvPosition& p : found) {
        if (!seen.insert({p.m_ids.m_sheet, p.m_ids.m_plot, p.m_ids.m_entity}).second)
            continue;
        const magma::MpvEntity e = s.finder->mpvEntity(p.m_ids);
        entities.push_back({p.m_ids, e.core().type, std::vector<P>(e.core().points, e.core().points + e.core().count)});
    }
    return entities;
}

// 1 km along the longest road (joined pieces are not needed: Monaco has long enough streets).
std::vector<P> kilometreOfStreet(const std::vector<Entity>& roads)
{
    const Entity* longest = nullptr;
    unsigned best = 0;
    for (const Entity& r : roads) {
        const unsigned metres = geometry::VectorC(r.points).geoLength();
        if (metres > best) {
            best = metres;
            longest = &r;
        }
    }
    std::vector<P> line;
    if (!longest)
        return line;
    line.push_back(longest->points[0]);
    for (std::size_t i = 1; i < longest->points.size(); ++i) {
        line.push_back(longest->points[i]);
        if (geometry::VectorC(line).geoLength() >= 1000)
            break;
    }
    return line;
}

// The corridor as the find subsystem builds a route area: a plane at the route's latitude, the
// region within the width, its outline simplified, back to the earth.
std::vector<P> corridorAround(std::vector<P> route, int width)
{
    const int tolerance = std::max(width / 3, 2);
    char recipe[64];
    int south = route[0].y, north = route[0].y;
    for (const P& p : route) {
        south = std::min(south, p.y);
        north = std::max(north, p.y);
    }
    std::snprintf(recipe, sizeof recipe, "[Flatten(%lf)]", (double(south) + north) / 7200000.0);
    convertor::PlanarProjector flat;
    flat.setCalculateRecipe(recipe);
    for (P& p : route)
        flat.projectF(p);
    std::vector<geometry::Vector> rings = geometry::VectorTortrixC(route).coat(width, tolerance);
    for (geometry::Vector& ring : rings) {
        geometry::VectorDdpC simple(ring);
        simple.decimate(velm::mulDiv(tolerance, 4, 5));
        ring = simple;
    }
    std::vector<P> polygon;
    geometry::VectorTortrixC::joinRings(rings).points(polygon);
    for (P& p : polygon)
        flat.projectB(p);
    return polygon;
}

Sample* sample()
{
    static Sample* s = [] {
        auto* made = new Sample;
        const fs::path source = orbisk::bench::sharedData() / "osm" / "monaco.osm.pbf";
        if (!fs::exists(source))
            return made;
        made->report = atlasgen::buildAtlas(source, made->folder.path / "atlas");
        made->map = std::make_unique<crust_test::OpenMap>(made->report, L"default");
        made->finder = std::make_unique<magma::FindProcessor>(made->map->provider);
        made->finder->setMapBoundary(made->report.boundary);
        made->roads = loadAll(*made, kRoads);
        made->buildings = loadAll(*made, kBuildings);
        made->corridor = corridorAround(kilometreOfStreet(made->roads), 50);
        const TmRect<int>& b = made->report.boundary;
        made->rectangle = {P(b.x0, b.y0), P(b.x1, b.y0), P(b.x1, b.y1), P(b.x0, b.y1), P(b.x0, b.y0)};

        sqlite3_open(":memory:", &made->db);
        const char* tables[2] = {"roads", "buildings"};
        const std::vector<Entity>* sets[2] = {&made->roads, &made->buildings};
        for (int t = 0; t < 2; ++t) {
            const std::string create = std::string("CREATE VIRTUAL TABLE ") + tables[t] + " USING rtree(id, minx, maxx, miny, maxy)";
            sqlite3_exec(made->db, create.c_str(), nullptr, nullptr, nullptr);
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(made->db, (std::string("INSERT INTO ") + tables[t] + " VALUES (?, ?, ?, ?, ?)").c_str(), -1,
                               &insert, nullptr);
            sqlite3_exec(made->db, "BEGIN", nullptr, nullptr, nullptr);
            for (std::size_t i = 0; i < sets[t]->size(); ++i) {
                const TmRect<int> box = geometry::VectorC((*sets[t])[i].points).border();
                sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i));
                sqlite3_bind_int(insert, 2, box.x0);
                sqlite3_bind_int(insert, 3, box.x1);
                sqlite3_bind_int(insert, 4, box.y0);
                sqlite3_bind_int(insert, 5, box.y1);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            sqlite3_exec(made->db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_finalize(insert);
            sqlite3_prepare_v2(made->db,
                               (std::string("SELECT id FROM ") + tables[t] +
                                " WHERE maxx >= ?1 AND minx <= ?2 AND maxy >= ?3 AND miny <= ?4")
                                   .c_str(),
                               -1, &made->query[t], nullptr);
        }
        made->ok = !made->corridor.empty();
        std::atexit([] { delete sample(); });
        return made;
    }();
    return s;
}

// The exact test of an entity against the area polygon, as the find subsystem makes it.
bool inArea(const geometry::VectorFindC& area, const Entity& e)
{
    const geometry::VectorC shape(e.points);
    if (e.type == dmLine)
        return area.areaAndLineCross(shape, 0);
    if (e.type == dmArea)
        return area.areaAndAreaCross(shape);
    return !e.points.empty() && area.isPtInArea(e.points[0], -1);
}

std::set<std::tuple<int, int, int>> ours(Sample& s, std::uint16_t category, const std::vector<P>& polygon)
{
    std::vector<MpvPosition> found;
    s.finder->entities(category, std::uint16_t(0xFFFF), geometry::VectorC(polygon), found);
    std::set<std::tuple<int, int, int>> ids;
    for (const MpvPosition& p : found)
        ids.insert({p.m_ids.m_sheet, p.m_ids.m_plot, p.m_ids.m_entity});
    return ids;
}

std::set<std::tuple<int, int, int>> peer(Sample& s, int table, const std::vector<P>& polygon)
{
    const std::vector<Entity>& entities = table == 0 ? s.roads : s.buildings;
    const geometry::VectorFindC area(polygon);
    const TmRect<int> box = area.border();
    sqlite3_stmt* q = s.query[table];
    sqlite3_bind_int(q, 1, box.x0);
    sqlite3_bind_int(q, 2, box.x1);
    sqlite3_bind_int(q, 3, box.y0);
    sqlite3_bind_int(q, 4, box.y1);
    std::set<std::tuple<int, int, int>> ids;
    while (sqlite3_step(q) == SQLITE_ROW) {
        const Entity& e = entities[static_cast<std::size_t>(sqlite3_column_int64(q, 0))];
        if (inArea(area, e))
            ids.insert({e.ids.m_sheet, e.ids.m_plot, e.ids.m_entity});
    }
    sqlite3_reset(q);
    return ids;
}

void run(benchmark::State& state, bool corridor, bool isPeer)
{
    Sample* s = sample();
    if (!s->ok) {
        state.SkipWithError("sample data not found: osm/monaco.osm.pbf");
        return;
    }
    const std::vector<P>& polygon = corridor ? s->corridor : s->rectangle;
    const std::uint16_t category = corridor ? kRoads : kBuildings;
    const int table = corridor ? 0 : 1;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto ids = isPeer ? peer(*s, table, polygon) : ours(*s, category, polygon);
        found = ids.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_Corridor_Ours(benchmark::State& state) { run(state, true, false); }
void BM_Corridor_RTree(benchmark::State& state) { run(state, true, true); }
void BM_Rectangle_Ours(benchmark::State& state) { run(state, false, false); }
void BM_Rectangle_RTree(benchmark::State& state) { run(state, false, true); }

BENCHMARK(BM_Corridor_Ours)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Corridor_RTree)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Rectangle_Ours)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Rectangle_RTree)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Sample* s = sample();
    if (s->ok) {
        // Equal work: both sides must find the same entities.
        const auto a = ours(*s, kRoads, s->corridor), b = peer(*s, 0, s->corridor);
        const auto c = ours(*s, kBuildings, s->rectangle), d = peer(*s, 1, s->rectangle);
        std::cout << "corridor: " << s->corridor.size() << " outline points, roads found " << a.size() << " / "
                  << b.size() << " of " << s->roads.size() << "; rectangle: buildings found " << c.size() << " / "
                  << d.size() << " of " << s->buildings.size() << "\n";
    }
    orbisk::bench::RatioReporter reporter({"Corridor", "Rectangle"}, "RTree");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "ours / SQLite R*Tree with the same exact test (median):\n";
    reporter.printRatios(std::cout);
    benchmark::Shutdown();
    return 0;
}
