// A full redraw of a 1920×1080 map view, against Mapnik drawing the same extract at the same
// size. Both read the OpenStreetMap extracts of Monaco and Andorra (shared/data/osm) sorted into
// the sheet generator's categories: lines (roads, railways, waterways), areas (water, land use,
// leisure, buildings) and icons (places, points of interest), with the names of roads and places.
//
//   BM_MapnikRedraw/<city>/<zoom>: Mapnik's AGG renderer drawing the view into an RGBA image:
//     every layer read from shapefiles (with a "name" and a "model" field) that this benchmark
//     writes once, already in the map's planar projection (metres of a plane at the city's
//     latitude), so Mapnik reprojects nothing; polygons filled, lines stroked, icons as markers,
//     road names placed along their lines and place names beside their points, without
//     collisions. zoom/1000 metres a pixel at the centre (500: a view about 1 km wide ... 8000:
//     about 15 km). Time per redraw in ms. Mapnik's datasources and font cache are warm after
//     the first iteration, as a map view's are after its first redraw.
//
// Goals: a full redraw of ours under 50 ms on one core, and faster than Mapnik on the same view.

#include "tools/sheet_builder.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <mapnik/agg_renderer.hpp>
#include <mapnik/datasource_cache.hpp>
#include <mapnik/font_engine_freetype.hpp>
#include <mapnik/image.hpp>
#include <mapnik/image_util.hpp>
#include <mapnik/load_map.hpp>
#include <mapnik/map.hpp>
#include <shapefil.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kZooms[] = {500, 1000, 2000, 4000, 8000};
constexpr double kEarthRadius = 6378137.0;
constexpr double kDegree = 3.14159265358979323846 / 180;

struct CityInput {
    const char* name;
    const char* extract;
};
constexpr CityInput kCities[] = {{"monaco", "monaco.osm.pbf"}, {"andorra", "andorra.osm.pbf"}};

// Earth units (1/3,600,000 degree) to metres of a plane at the latitude lat0 (radians).
struct Plane {
    double cosLat0 = 1;
    double x(int earthX) const { return earthX / 3600000.0 * kDegree * kEarthRadius * cosLat0; }
    double y(int earthY) const { return earthY / 3600000.0 * kDegree * kEarthRadius; }
};

// One category as a shapefile with its name and model fields; false when nothing was written.
bool writeLayer(const fs::path& base, DataMeaning kind, const std::vector<sheetgen::Feature>& features,
                const Plane& plane)
{
    const int type = kind == dmIcon ? SHPT_POINT : kind == dmLine ? SHPT_ARC : SHPT_POLYGON;
    SHPHandle shp = SHPCreate(base.string().c_str(), type);
    DBFHandle dbf = DBFCreate(base.string().c_str());
    if (!shp || !dbf) {
        if (shp)
            SHPClose(shp);
        if (dbf)
            DBFClose(dbf);
        return false;
    }
    DBFSetWriteEndOfFileChar(dbf, 0);
    const int nameField = DBFAddField(dbf, "name", FTString, 200, 0);
    const int modelField = DBFAddField(dbf, "model", FTInteger, 4, 0);
    std::vector<double> xs, ys;
    for (const sheetgen::Feature& feature : features) {
        xs.clear();
        ys.clear();
        for (const TmPoint<int>& p : feature.points) {
            xs.push_back(plane.x(p.x));
            ys.push_back(plane.y(p.y));
        }
        if (kind == dmArea && feature.points.front() != feature.points.back()) {
            xs.push_back(xs.front());
            ys.push_back(ys.front());
        }
        SHPObject* object = SHPCreateSimpleObject(type, static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr);
        const int record = SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        const std::string name = velm::unicode::toUtf8(feature.name).substr(0, 200);
        DBFWriteStringAttribute(dbf, record, nameField, name.c_str());
        DBFWriteIntegerAttribute(dbf, record, modelField, feature.model);
    }
    SHPClose(shp);
    DBFClose(dbf);
    return true;
}

// A plain style of each kind: the look of a road map at a city scale.
std::string layerStyle(const std::string& style, const sheetgen::CategoryRule& rule)
{
    const std::string text = "<TextSymbolizer face-name=\"DejaVu Sans Book\" size=\"11\" fill=\"#202020\" "
                             "halo-fill=\"#ffffff\" halo-radius=\"1.5\"";
    std::string rules;
    switch (rule.kind) {
    case dmArea: {
        const char* fill = rule.name == "water"       ? "#aad3df"
                           : rule.name == "leisure"   ? "#c8facc"
                           : rule.name == "buildings" ? "#d9d0c9"
                                                      : "#e0dfdf";
        rules = std::string("<Rule><PolygonSymbolizer fill=\"") + fill + "\"/>" +
                (rule.name == "buildings" ? "<LineSymbolizer stroke=\"#b9a99a\" stroke-width=\"0.5\"/>" : "") +
                "</Rule>";
        break;
    }
    case dmLine: {
        const bool road = rule.name.rfind("roads", 0) == 0;
        const char* colour = road                       ? (rule.name == "roads_major" ? "#f7c66b" : "#ffffff")
                             : rule.name == "waterways" ? "#aad3df"
                                                        : "#707070";
        const char* width = rule.name == "roads_major" ? "6" : road ? "3.5" : "1.5";
        if (road)
            rules += std::string("<Rule><LineSymbolizer stroke=\"#a09080\" stroke-width=\"") +
                     std::to_string(std::atof(width) + 1.5) +
                     "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/></Rule>";
        rules += std::string("<Rule><LineSymbolizer stroke=\"") + colour + "\" stroke-width=\"" + width +
                 "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/></Rule>";
        if (road)
            rules += "<Rule><Filter>[name] != ''</Filter>" + text +
                     " placement=\"line\" spacing=\"300\" max-char-angle-delta=\"30\">[name]</TextSymbolizer></Rule>";
        break;
    }
    case dmIcon:
        rules = "<Rule><MarkersSymbolizer fill=\"#d04020\" width=\"10\" height=\"10\" stroke=\"#ffffff\" "
                "stroke-width=\"1\" allow-overlap=\"true\"/></Rule><Rule><Filter>[name] != ''</Filter>" +
                text + " dx=\"8\" placement=\"point\">[name]</TextSymbolizer></Rule>";
        break;
    default:
        break;
    }
    return "<Style name=\"" + style + "\">" + rules + "</Style>";
}

struct MapnikCity {
    orbisk::bench::TempFolder folder;
    Plane plane;
    double centreX = 0;
    double centreY = 0;
    std::unique_ptr<mapnik::Map> map;
    bool ok = false;
};

MapnikCity* makeMapnikCity(const CityInput& input)
{
    auto* city = new MapnikCity;
    const fs::path source = orbisk::bench::sharedData() / "osm" / input.extract;
    if (!fs::exists(source))
        return city;
    sheetgen::SheetBuilder builder(sheetgen::defaultRules());
    sheetgen::readOsm(source, builder);
    long long x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool any = false;
    for (std::size_t rule = 0; rule < builder.rules().size(); ++rule)
        for (const sheetgen::Feature& feature : builder.features(static_cast<int>(rule)))
            for (const TmPoint<int>& p : feature.points) {
                x0 = any ? std::min<long long>(x0, p.x) : p.x;
                x1 = any ? std::max<long long>(x1, p.x) : p.x;
                y0 = any ? std::min<long long>(y0, p.y) : p.y;
                y1 = any ? std::max<long long>(y1, p.y) : p.y;
                any = true;
            }
    if (!any)
        return city;
    const int centreX = static_cast<int>((x0 + x1) / 2);
    const int centreY = static_cast<int>((y0 + y1) / 2);
    city->plane.cosLat0 = std::cos(centreY / 3600000.0 * kDegree);
    city->centreX = city->plane.x(centreX);
    city->centreY = city->plane.y(centreY);

    // Areas first, then lines, then icons, as a map draws them.
    std::string styles, layers;
    const std::string srs = "+proj=eqc +lat_ts=0 +ellps=WGS84 +units=m +no_defs";
    for (const DataMeaning kind : {dmArea, dmLine, dmIcon})
        for (std::size_t rule = 0; rule < builder.rules().size(); ++rule) {
            const sheetgen::CategoryRule& r = builder.rules()[rule];
            const auto& features = builder.features(static_cast<int>(rule));
            if (r.kind != kind || features.empty())
                continue;
            const fs::path base = city->folder.path / r.name;
            if (!writeLayer(base, kind, features, city->plane))
                return city;
            styles += layerStyle(r.name, r);
            layers += "<Layer name=\"" + r.name + "\" srs=\"" + srs + "\"><StyleName>" + r.name +
                      "</StyleName><Datasource><Parameter name=\"type\">shape</Parameter><Parameter name=\"file\">" +
                      base.string() + "</Parameter></Datasource></Layer>";
        }
    const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Map srs=\"" + srs +
                            "\" background-color=\"#f2efe9\">" + styles + layers + "</Map>";
    city->map = std::make_unique<mapnik::Map>(kWidth, kHeight);
    mapnik::load_map_string(*city->map, xml, true);
    city->ok = true;
    return city;
}

MapnikCity* mapnikCity(int i)
{
    static bool registered = [] {
        mapnik::datasource_cache::instance().register_datasources(ORBISK_MAPNIK_INPUT_PLUGINS);
        mapnik::freetype_engine::register_fonts(ORBISK_MAPNIK_FONTS, true);
        return true;
    }();
    (void)registered;
    static MapnikCity* cities[2] = {nullptr, nullptr};
    if (!cities[i])
        cities[i] = makeMapnikCity(kCities[i]);
    return cities[i];
}

// With ORBISK_BENCH_VIEW_PICTURES naming a folder, each benchmark's picture is saved there, so
// the two renderings can be compared by eye.
void savePicture(const mapnik::image_rgba8& image, const char* peer, const benchmark::State& state)
{
    const char* folder = std::getenv("ORBISK_BENCH_VIEW_PICTURES");
    if (!folder || !*folder)
        return;
    const fs::path file = fs::path(folder) / (std::string(peer) + "-" + kCities[state.range(0)].name + "-" +
                                              std::to_string(state.range(1)) + ".png");
    mapnik::save_to_file(image, file.string(), "png");
}

void BM_MapnikRedraw(benchmark::State& state)
{
    MapnikCity* city = mapnikCity(static_cast<int>(state.range(0)));
    if (!city->ok) {
        state.SkipWithError("no OpenStreetMap extract in the shared data");
        return;
    }
    const double half = static_cast<double>(state.range(1)) / 1000.0;
    city->map->zoom_to_box(mapnik::box2d<double>(city->centreX - half * kWidth / 2, city->centreY - half * kHeight / 2,
                                                 city->centreX + half * kWidth / 2,
                                                 city->centreY + half * kHeight / 2));
    mapnik::image_rgba8 image(kWidth, kHeight);
    for (auto _ : state) {
        mapnik::agg_renderer<mapnik::image_rgba8> renderer(*city->map, image);
        renderer.apply();
        benchmark::DoNotOptimize(image.data());
    }
    savePicture(image, "mapnik", state);
}

void cityArgs(benchmark::internal::Benchmark* b)
{
    for (int city = 0; city < 2; ++city)
        for (const int zoom : kZooms)
            b->Args({city, zoom});
    b->ArgNames({"city", "zoom"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_MapnikRedraw)->Apply(cityArgs);

} // namespace
