// Loading the entities of a map view and finding the nearest road, over sheets that the sheet
// generator makes from real OpenStreetMap extracts (Monaco and Krems, shared/data/osm). Each city
// becomes one open atlas sheet with one sheet file per category of the generator's rules, every
// entity in the leaf plot that holds the centre of its bounds; categories have no zoom thresholds
// and their plots floor 0, so every category loads at every zoom, each through a plot cache.
//
//   BM_ViewReload/<city>/<zoom>: a full reload of a 1920×1080 view centred on the city, through
//     the data provider: every category, every plot the view meets, every entity decoded,
//     projected to the screen and handed to the view. zoom/1000 metres a pixel at the centre
//     (500: a view about 1 km wide ... 8000: about 15 km). Time per reload in ms;
//     items_per_second counts delivered entities. Warm: plot caches and file cache filled by the
//     first reload. Goal: a full city reload under 20 ms.
//   BM_Nearest/<city>/<peer>: the road nearest to each of 1000 fixed points in the city, on the
//     category of roads with the most entities. peer 0 is ours: the entity finder (squares of
//     100 m doubling until one is found, read through the sheets and their plot caches, exact
//     polyline distance). peer 1 is SQLite's R*Tree in memory holding the same roads' bounding
//     boxes in metres: the same doubling squares as box queries through a prepared statement,
//     each candidate measured with the same exact polyline distance over the roads kept projected
//     in memory (the peer never decodes or projects). items_per_second counts queries; the
//     counter "agree" is the share of queries where both found the same distance (±1 m).
//     Goal: ours no slower than the R*Tree.
//
// The R*Tree runs in its strongest honest setup: in memory, one prepared statement reused, the roads
// already projected and decoded (it pays for no file read).

#include "atlas/atlas_tree.h"
#include "common/data_version.h"
#include "common/geometry/vector_find_c.h"
#include "magma/category_set.h"
#include "magma/data_provider.h"
#include "magma/find_processor.h"
#include "magma/mef_sheet.h"
#include "magma/mef_writer.h"
#include "magma/view_base.h"
#include "ratio_reporter.h"
#include "tools/sheet_builder.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct CityInput {
    const char* extract;
    const char* sheetId;
};
constexpr CityInput kCities[] = {{"monaco.osm.pbf", "monaco_vel"}, {"krems.osm.gz", "austria_vel"}};

void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

struct City {
    fs::path folder;
    std::unique_ptr<AtlasTree> atlas;
    magma::CategorySet categories;
    std::unique_ptr<magma::DataProvider> provider;
    TmRect<int> boundary;
    std::vector<std::uint16_t> ids;
    long long entities = 0;
    std::uint16_t roads = 0;
    std::string recipe;
    std::vector<TmPoint<int>> queries;
    // The roads in metres for the peer, by R*Tree id.
    std::vector<std::vector<TmPoint<int>>> projectedRoads;
    bool ok = false;
};

City* makeCity(const CityInput& input)
{
    auto* city = new City;
    const fs::path source = orbisk::bench::sharedData() / "osm" / input.extract;
    if (!fs::exists(source))
        return city;
    std::string name = (fs::temp_directory_path() / "orbisk-bench-view-XXXXXX").string();
    if (!::mkdtemp(name.data()))
        return city;
    city->folder = name;
    const fs::path data = city->folder / "data";
    fs::create_directories(data);
    sheetgen::SheetBuilder builder(sheetgen::defaultRules());
    sheetgen::readOsm(source, builder);
    geometry::Border bounds;
    std::string categories;
    int most = 0;
    std::uint16_t number = 0;
    for (std::size_t rule = 0; rule < builder.rules().size(); ++rule) {
        const sheetgen::CategoryRule& r = builder.rules()[rule];
        const auto& features = builder.features(static_cast<int>(rule));
        if (features.empty())
            continue;
        ++number;
        // Every entity in the leaf that holds the centre of its bounds: a path's first plot of
        // the requested floor ends the loader's descent, so the floor's plots form one level.
        geometry::Border extent;
        for (const auto& feature : features)
            for (const auto& p : feature.points)
                extent.enlarge(p);
        bounds.enlarge(extent.rect());
        const int depth = sheetgen::SheetBuilder::depthFor(features.size());
        magma::MefWriter writer(r.kind, depth, 0);
        for (int plot = 0; plot < writer.plotCount(); ++plot)
            writer.setFloor(plot, plot >= (writer.plotCount() - 1) / 2 ? 0 : 15);
        for (const auto& feature : features) {
            geometry::Border box;
            box.init(feature.points.data(), static_cast<unsigned>(feature.points.size()));
            const TmPoint<int> c(box.rect().ctx(), box.rect().cty());
            const int plot = sheetgen::SheetBuilder::plotFor(extent.rect(), depth, TmRect<int>(c.x, c.y, c.x, c.y));
            if (r.kind == dmIcon)
                writer.addIcon(plot, feature.model, feature.points.front());
            else
                writer.addShape(plot, feature.model, feature.flags, feature.points.data(),
                                static_cast<int>(feature.points.size()));
        }
        char file[16];
        std::snprintf(file, sizeof file, "mef%03u.mef", unsigned(number));
        writer.write(filedriver::FilePath((data / file).wstring()));
        const char* meaning[] = {"", "text", "icon", "line", "area"};
        categories += "<category id=\"" + std::to_string(number) + "\" meaning=\"" + meaning[r.kind] +
                      "\"><cache>256,32767</cache></category>";
        city->ids.push_back(number);
        city->entities += static_cast<long long>(features.size());
        if (r.kind == dmLine && r.name.rfind("roads", 0) == 0 && int(features.size()) > most) {
            most = static_cast<int>(features.size());
            city->roads = number;
        }
    }
    city->boundary = bounds.rect();
    const TmRect<int>& b = city->boundary;
    writeText(data / "id.map", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<map_export><atlas><purpose>region"
                               "</purpose><version>1</version><data_version>28</data_version><sheet><id>" +
                                   std::string(input.sheetId) + "</id><boundary>" + std::to_string(b.x0) + "," +
                                   std::to_string(b.y0) + "," + std::to_string(b.x1) + "," + std::to_string(b.y1) +
                                   "</boundary></sheet></atlas></map_export>\n");
    writeText(city->folder / "atlas.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<atlas_description><atlas>"
                                          "<sheet><id>earth</id><sheet><id>" +
                                              std::string(input.sheetId) + "</id><data_path>" + data.string() +
                                              "</data_path></sheet></sheet></atlas><app/></atlas_description>\n");
    writeText(city->folder / "map.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<map><grinder><ordered_categories>" + categories +
                  "</ordered_categories></grinder></map>\n");
    city->atlas = std::make_unique<AtlasTree>(filedriver::FilePath((city->folder / "atlas.xml").wstring()),
                                              std::vector<filedriver::FilePath>{(data / "id.map").wstring()});
    city->atlas->setSheetState(std::wstring(input.sheetId, input.sheetId + std::strlen(input.sheetId)),
                               AtlasComposer::SheetOpen);
    city->categories.configure(
        *city->atlas, beacon::XPathNode((city->folder / "map.xml").wstring().c_str(), beacon::XPathNode::FromFile),
        true);
    city->provider = std::make_unique<magma::DataProvider>(city->categories);
    city->provider->configure(*city->atlas, false);

    char recipe[64];
    std::snprintf(recipe, sizeof recipe, "[%s(%lf)]", "Flatten", b.cty() / 3600000.0);
    city->recipe = recipe;
    // Fixed query points over the middle half of the city.
    unsigned seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    for (int i = 0; i < 1000; ++i)
        city->queries.emplace_back(b.x0 + int((b.x1 - b.x0) / 4 + double(b.x1 - b.x0) / 2 * next() / 65536.0),
                                   b.y0 + int((b.y1 - b.y0) / 4 + double(b.y1 - b.y0) / 2 * next() / 65536.0));
    city->ok = city->roads != 0;
    return city;
}

City* city(int i)
{
    static City* cities[2] = {nullptr, nullptr};
    if (!cities[i]) {
        cities[i] = makeCity(kCities[i]);
        static bool cleanup = (std::atexit([] {
                                   for (City* c : cities)
                                       if (c && !c->folder.empty())
                                           fs::remove_all(c->folder);
                               }),
                               true);
        (void)cleanup;
    }
    return cities[i];
}

class BenchView : public magma::ViewBase {
public:
    bool pickup() override
    {
        ++entities;
        sum += m_cache.points[0].x;
        return true;
    }
    long long entities = 0;
    long long sum = 0;
};

void BM_ViewReload(benchmark::State& state)
{
    City* c = city(static_cast<int>(state.range(0)));
    if (!c->ok) {
        state.SkipWithError("sample data not found: osm/monaco.osm.pbf, osm/krems.osm.gz");
        return;
    }
    BenchView view;
    view.setMapProjection(c->recipe.c_str(), c->boundary);
    view.resize(1920, 1080);
    view.setMinZoom(1);
    const TmPoint<int> centre(c->boundary.ctx(), c->boundary.cty());
    int zoom = static_cast<int>(state.range(1));
    view.setView(&centre, &zoom, nullptr, nullptr);
    const auto reload = [&] {
        magma::Shape screen(view.projector(), nullptr);
        screen.init(magma::Shape::PlanarSide, 0, 0, 1920, 1080);
        for (std::uint16_t id : c->ids)
            c->provider->loadMeatShape(view, zoom, screen, magma::DataSet(id));
    };
    reload(); // warm: plot caches and the file cache
    state.counters["sheet_entities"] = static_cast<double>(c->entities);
    long long perReload = 0;
    for (auto _ : state) {
        view.entities = 0;
        reload();
        perReload = view.entities;
    }
    benchmark::DoNotOptimize(view.sum);
    state.SetItemsProcessed(state.iterations() * perReload);
    state.counters["entities"] = static_cast<double>(perReload);
}

// The peer's road store: an in-memory R*Tree of bounding boxes in metres, and the roads.
struct RTree {
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    ~RTree()
    {
        sqlite3_finalize(query);
        sqlite3_close(db);
    }
};

RTree* rtree(City& c)
{
    auto* tree = new RTree;
    sqlite3_open(":memory:", &tree->db);
    sqlite3_exec(tree->db, "CREATE VIRTUAL TABLE roads USING rtree(id, minx, maxx, miny, maxy)", nullptr, nullptr,
                 nullptr);
    magma::MefSheet sheet;
    char file[16];
    std::snprintf(file, sizeof file, "mef%03u.mef", unsigned(c.roads));
    sheet.open(filedriver::FilePath((c.folder / "data" / file).wstring()));
    magma::MefPool pool;
    magma::MpvEntities roads;
    sheet.readAll(pool, c.roads, 0, roads);
    convertor::PlanarProjector metres;
    metres.setCalculateRecipe(c.recipe.c_str());
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(tree->db, "INSERT INTO roads VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    sqlite3_exec(tree->db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < roads.size(); ++i) {
        std::vector<TmPoint<int>> line(roads[i].points, roads[i].points + roads[i].count);
        for (TmPoint<int>& p : line)
            metres.projectF(p);
        geometry::Border box;
        box.init(line.data(), static_cast<unsigned>(line.size()));
        sqlite3_bind_int(insert, 1, static_cast<int>(c.projectedRoads.size()));
        sqlite3_bind_double(insert, 2, box.x1());
        sqlite3_bind_double(insert, 3, box.x2());
        sqlite3_bind_double(insert, 4, box.y1());
        sqlite3_bind_double(insert, 5, box.y2());
        sqlite3_step(insert);
        sqlite3_reset(insert);
        c.projectedRoads.push_back(std::move(line));
    }
    sqlite3_exec(tree->db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    sqlite3_prepare_v2(tree->db, "SELECT id FROM roads WHERE maxx >= ?1 AND minx <= ?2 AND maxy >= ?3 AND miny <= ?4",
                       -1, &tree->query, nullptr);
    return tree;
}

// The nearest road's distance by the R*Tree, with the finder's doubling squares; -1 for none.
int peerNearest(City& c, RTree& tree, const convertor::PlanarProjector& metres, TmPoint<int> place,
                const TmRect<int>& planarBounds)
{
    const_cast<convertor::PlanarProjector&>(metres).projectF(place);
    for (long long g = 100;; g *= 2) {
        sqlite3_bind_double(tree.query, 1, double(place.x - g));
        sqlite3_bind_double(tree.query, 2, double(place.x + g));
        sqlite3_bind_double(tree.query, 3, double(place.y - g));
        sqlite3_bind_double(tree.query, 4, double(place.y + g));
        long long best = -1;
        while (sqlite3_step(tree.query) == SQLITE_ROW) {
            const auto& road = c.projectedRoads[static_cast<std::size_t>(sqlite3_column_int(tree.query, 0))];
            const geometry::VectorFindC line(road.data(), static_cast<unsigned>(road.size()));
            const long long d = line.distance(place, nullptr, nullptr);
            if (d <= g && (best < 0 || d < best))
                best = d;
        }
        sqlite3_reset(tree.query);
        if (best >= 0)
            return static_cast<int>(best);
        if (place.x - g < planarBounds.x0 && place.x + g > planarBounds.x1 && place.y - g < planarBounds.y0 &&
            place.y + g > planarBounds.y1)
            return -1;
    }
}

void BM_Nearest(benchmark::State& state)
{
    City* c = city(static_cast<int>(state.range(0)));
    if (!c->ok) {
        state.SkipWithError("sample data not found: osm/monaco.osm.pbf, osm/krems.osm.gz");
        return;
    }
    static RTree* trees[2] = {nullptr, nullptr};
    RTree*& tree = trees[state.range(0)];
    if (!tree)
        tree = rtree(*c);
    convertor::PlanarProjector metres;
    metres.setCalculateRecipe(c->recipe.c_str());
    const TmRect<int> planarBounds = metres.envelopeBorderF(c->boundary);
    magma::FindProcessor finder(*c->provider);
    finder.setMapBoundary(c->boundary);
    std::vector<MpvDistance> found;
    const auto ours = [&](const TmPoint<int>& q) {
        finder.entities(c->roads, 0xFFFF, q, 1, 0, found);
        return found.empty() ? -1 : found[0].m_distance;
    };
    int agree = 0;
    for (const TmPoint<int>& q : c->queries)
        agree += std::abs(ours(q) - peerNearest(*c, *tree, metres, q, planarBounds)) <= 1;
    const bool peer = state.range(1) == 1;
    std::size_t i = 0;
    long long sum = 0;
    for (auto _ : state) {
        const TmPoint<int>& q = c->queries[i++ % c->queries.size()];
        sum += peer ? peerNearest(*c, *tree, metres, q, planarBounds) : ours(q);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["agree"] = double(agree) / double(c->queries.size());
    state.counters["roads"] = static_cast<double>(c->projectedRoads.size());
}

} // namespace

BENCHMARK(BM_ViewReload)->ArgsProduct({{0, 1}, {500, 1000, 2000, 4000, 8000}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nearest)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("Nearest/0 vs R*Tree", "BM_Nearest/0/0", "BM_Nearest/0/1") &&
    orbisk::bench::addRatio("Nearest/1 vs R*Tree", "BM_Nearest/1/0", "BM_Nearest/1/1");
