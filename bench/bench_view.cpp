// A full redraw of a 1920×1080 map view, against Mapnik drawing the same data at the same size.
// Each city (the OpenStreetMap extracts of Monaco and Andorra in shared/data/osm, and the dense
// centre of Berlin round the Victory Column, read as a sheet of Germany) becomes an atlas through
// the atlas builder, opened as the map view opens it, with the day scheme of the
// sample style album. The view is centred on the middle of the extract; zoom/1000 metres a pixel
// (500: a view about 1 km wide ... 8000: about 15 km).
//
//   BM_ViewRedraw/<city>/<zoom>: ours, one core: the full reload of every shown category (load,
//     clip, sort, labels placed by the paver with their texts from the table database) and the
//     rendering of all layers, labels and overlays into the canvas, then the canvas shown (drawn
//     onto a window-sized image with QPainter). Warm: the sheets' plot caches, the retriever's
//     texts and the style caches are filled by the first redraw, as in a running map view.
//   BM_MapnikRedraw/<city>/<zoom>/<indexed>/<smooth>: Mapnik's AGG renderer drawing the same view
//     into an RGBA image: the same entities (those our view loads at that zoom, written once per
//     zoom into shapefiles with their "name", "ref" and "model", in the same planar metres, so
//     Mapnik reprojects nothing), styled from the same drawers at that zoom: areas filled, lines
//     framed and filled with their widths, icons with their pictures and scales, street names along
//     the roads, road numbers, and the names of points beside them, with the halo our text drawer
//     strokes (none in the sample style), without collisions (Mapnik draws no house numbers, which
//     ours places at the closest zooms). Datasources and font caches warm. indexed 1: each
//     shapefile with the quadtree index of Mapnik's shapeindex tool (Debian mapnik-utils), which
//     its shapefile plug-in reads; 0: without. smooth 0: areas and lines hard-edged through a
//     threshold gamma, as our layers draw them (the equal picture); 1: Mapnik's antialiasing, for
//     reference. Text is antialiased on both sides. Mapnik's memory datasource was tried as the
//     faster setup and dropped: with the same features it drew only part of the roads and areas
//     (Mapnik 3.1 of Debian 12), so its time was not for the same picture.
//   BM_ViewTest/<city>: the view benchmark of the view core (`test`) over a generated positions
//     file of the five zooms; prints its log (the load, render and show lines of every view and
//     the totals) and reports the totals in ms as counters.
//
// The peer is in its strongest honest setup: data already in its planar metres, its fastest
// datasource that draws the whole picture (both forms of the shapefile plug-in are measured), the
// map, styles and datasources made once outside the timing, one renderer per frame as Mapnik asks.
// Before timing, Mapnik's picture of each view is compared with ours block by block: the run fails
// when they do not show the same map (see agreement()).
// Goals: a full redraw under 50 ms on one core, and faster than Mapnik on the same view.
// With ORBISK_BENCH_VIEW_PICTURES naming a folder, each redraw benchmark saves its picture there.

#include "crust/view_core.h"
#include "ptolemaios/text_atom.h"
#include "tests/crust/open_map.h"

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <mapnik/agg_renderer.hpp>
#include <mapnik/datasource_cache.hpp>
#include <mapnik/font_engine_freetype.hpp>
#include <mapnik/image.hpp>
#include <mapnik/image_util.hpp>
#include <mapnik/load_map.hpp>
#include <mapnik/map.hpp>
#include <mapnik/layer.hpp>
#include <shapefil.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ptolemaios::Properties;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kZooms[] = {500, 1000, 2000, 4000, 8000};
// How far a block's mean colour may lie from the other side's (in 0..255 per channel), and the
// share of blocks that must lie that close.
constexpr long long kBlockTolerance = 24;
constexpr double kAgreementNeeded = 0.9;
const char* const kIconFolder = ORBISK_STYLE_ICONS;

struct CityInput {
    const char* name;
    const char* extract;
    // The sheet of the atlas id table the extract becomes; empty: the one its file name names.
    const char* sheetId;
};
constexpr CityInput kCities[] = {{"monaco", "monaco.osm.pbf", ""},
                                 {"andorra", "andorra.osm.pbf", ""},
                                 {"berlin", "berlin-siegessaeule.osm.gz", "germany_vel"}};
constexpr int kCityCount = static_cast<int>(std::size(kCities));

struct City {
    orbisk::bench::TempFolder folder;
    atlasgen::AtlasReport report;
    std::unique_ptr<crust_test::OpenMap> map;
    TmPoint<int> centre;
    std::string recipe;
    // Mapnik's map per zoom, over shapefiles of that zoom's entities.
    std::map<int, std::unique_ptr<mapnik::Map>> mapnik;
    TmPoint<int> planarCentre;
    // The farthest zoom the view shows the whole sheet at; it shows no farther.
    int zoomLimit = 0;
    // Our redraw of each shown zoom, for the comparison with the peer's picture.
    std::map<int, QImage> pictures;
    bool ok = false;
};

City* makeCity(const CityInput& input)
{
    auto* city = new City;
    const fs::path source = orbisk::bench::sharedData() / "osm" / input.extract;
    if (!fs::exists(source))
        return city;
    city->report = atlasgen::buildAtlas(source, city->folder.path / "atlas", input.sheetId);
    city->map = std::make_unique<crust_test::OpenMap>(city->report, L"default");
    const TmRect<int>& b = city->report.boundary;
    city->centre = TmPoint<int>(b.ctx(), b.cty());
    char recipe[64];
    std::snprintf(recipe, sizeof recipe, "[Flatten(%lf)]", b.cty() / 3600000.0);
    city->recipe = recipe;
    city->map->view->resize(kWidth, kHeight);
    city->zoomLimit = city->map->view->maxZoom();
    city->ok = true;
    return city;
}

City* city(int i)
{
    static City* cities[kCityCount] = {};
    if (!cities[i]) {
        cities[i] = makeCity(kCities[i]);
        static bool cleanup = (std::atexit([] {
                                   for (City*& c : cities) {
                                       // Mapnik's maps outlive its plug-ins at exit: they are left
                                       // to the process, the folders are removed.
                                       if (c)
                                           for (auto& [zoom, map] : c->mapnik)
                                               (void)map.release();
                                       delete c;
                                       c = nullptr;
                                   }
                               }),
                               true);
        (void)cleanup;
    }
    return cities[i];
}

std::string hex(const velm::Colour& colour)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.rValue(), colour.gValue(), colour.bValue());
    return text;
}

std::string xmlText(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
}

// Collects entities in earth units.
class Collector : public magma::EntityProcessor {
public:
    Collector()
    {
        m_projector.setCalculateRecipe("[Null()]");
        m_pProjector = &m_projector;
    }
    bool pickup() override
    {
        entities.addEntity(m_cache, false);
        return true;
    }
    convertor::PlanarProjector m_projector;
    magma::MpvEntities entities;
};

// One entity of a Mapnik layer: its points in planar metres and the texts of its labels.
struct PeerFeature {
    std::vector<double> xs, ys;
    std::string name, ref;
    int model = 0;
};

struct PeerLayer {
    DataMeaning meaning = dmArea;
    std::vector<PeerFeature> features;
};

// The entities of one category as our view loads them at the zoom, in planar metres with the
// texts of their labels.
PeerLayer collectLayer(City& city, std::uint16_t category, ptolemaios::DrawerFarm& farm, DataMeaning meaning, int zoom)
{
    crust_test::OpenMap& map = *city.map;
    Collector collector;
    magma::Shape shape(collector.m_projector, nullptr);
    const TmRect<int>& b = city.report.boundary;
    shape.init(magma::Shape::LatlonSide, b.x0, b.y0, b.x1, b.y1);
    map.provider.loadMeatShape(collector, zoom, shape, farm.dataSet());
    PeerLayer layer;
    layer.meaning = meaning;
    convertor::PlanarProjector planar;
    planar.setCalculateRecipe(city.recipe.c_str());
    for (int i = 0; i < collector.entities.size(); ++i) {
        const magma::MpvData& e = collector.entities[i];
        PeerFeature& f = layer.features.emplace_back();
        for (int p = 0; p < e.count; ++p) {
            TmPoint<int> point = e.points[p];
            planar.projectF(point);
            f.xs.push_back(point.x);
            f.ys.push_back(point.y);
        }
        if (meaning == dmArea && (f.xs.front() != f.xs.back() || f.ys.front() != f.ys.back())) {
            f.xs.push_back(f.xs.front());
            f.ys.push_back(f.ys.front());
        }
        std::wstring name, ref;
        if (meaning == dmLine) {
            name = map.retriever.label(map.retriever.retrieve(crust::FullRetriever::kStreetName, e.ids),
                                       crust::FullRetriever::kStreetName);
            ref = map.retriever.label(map.retriever.retrieve(crust::FullRetriever::kRoadNumber, e.ids),
                                      crust::FullRetriever::kRoadNumber);
        } else if (meaning == dmIcon) {
            name = map.retriever.label(map.retriever.retrieve(crust::FullRetriever::kPointName, e.ids),
                                       crust::FullRetriever::kPointName);
        }
        f.name = velm::unicode::toUtf8(name);
        f.ref = velm::unicode::toUtf8(ref);
        f.model = e.ids.m_model;
    }
    return layer;
}

// A layer as a shapefile (".shp", ".shx", ".dbf" at base).
bool writeShapefile(const PeerLayer& layer, const fs::path& base)
{
    const int type = layer.meaning == dmIcon ? SHPT_POINT : layer.meaning == dmLine ? SHPT_ARC : SHPT_POLYGON;
    SHPHandle shp = SHPCreate(base.string().c_str(), type);
    DBFHandle dbf = DBFCreate(base.string().c_str());
    if (!shp || !dbf) {
        if (shp)
            SHPClose(shp);
        if (dbf)
            DBFClose(dbf);
        return false;
    }
    const int nameField = DBFAddField(dbf, "name", FTString, 200, 0);
    const int refField = DBFAddField(dbf, "ref", FTString, 40, 0);
    const int modelField = DBFAddField(dbf, "model", FTInteger, 4, 0);
    for (const PeerFeature& f : layer.features) {
        SHPObject* object =
            SHPCreateSimpleObject(type, static_cast<int>(f.xs.size()), f.xs.data(), f.ys.data(), nullptr);
        const int record = SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        DBFWriteStringAttribute(dbf, record, nameField, f.name.c_str());
        DBFWriteStringAttribute(dbf, record, refField, f.ref.c_str());
        DBFWriteIntegerAttribute(dbf, record, modelField, f.model);
    }
    SHPClose(shp);
    DBFClose(dbf);
    return true;
}

// The label's halo is the one our text atom strokes: an outline of (effect >> 8) & 0xFF 64ths of a
// pixel in the drawer's fill colour when the drawer's surround is an outline, none otherwise.
std::string textSymbolizer(const ptolemaios::Drawer& text, const std::string& field, const std::string& placement)
{
    const int effect = text.param(Properties::TextEffect, Properties::DefaultTextEffect);
    const bool outlined = ((effect >> 28) & 7) == ptolemaios::TextAtom::SurroundOutline && ((effect >> 8) & 0xFF) != 0;
    const std::string halo = outlined ? " halo-fill=\"" +
                                            hex(text.param(Properties::ColourFill, velm::Colour(255, 255, 255))) +
                                            "\" halo-radius=\"" + std::to_string(((effect >> 8) & 0xFF) / 64.0) + "\""
                                      : std::string();
    return "<TextSymbolizer face-name=\"DejaVu Sans Book\" size=\"" +
           std::to_string(text.param(Properties::Height, 12)) + "\" fill=\"" +
           hex(text.param(Properties::ColourText, velm::Colour(0, 0, 0))) + "\"" + halo + " placement=\"" +
           placement + "\"" +
           (placement == "line" ? " spacing=\"300\" max-char-angle-delta=\"30\"" : " dx=\"10\"") + ">[" + field +
           "]</TextSymbolizer>";
}

// The styles of one category from its drawers at the cabinet's zoom: frames below fills (the
// whole category framed first, as our layer frames its composition), then labels.
// Hard-edged (antialias false): areas and lines through a threshold gamma, so every pixel is
// covered or not, as our layer draws them; labels and icons stay smooth on both sides.
std::string categoryStyles(ptolemaios::DrawerFarm& farm, DataMeaning meaning, const std::string& name,
                           bool antialias, std::vector<std::string>& styleNames)
{
    const std::string areaEdges = antialias ? "" : " gamma=\"0.5\" gamma-method=\"threshold\"";
    const std::string lineEdges = antialias ? "" : " stroke-gamma=\"0.5\" stroke-gamma-method=\"threshold\"";
    std::string frames, fills, labels;
    for (int model = 0; model <= farm.maxModel(); ++model) {
        const std::string filter = "<Filter>[model] = " + std::to_string(model) + "</Filter>";
        const ptolemaios::Drawer* main = farm.drawer(static_cast<unsigned>(model), meaning, dpMain);
        if (main && main->status() >= dsVisible) {
            const std::string fill = hex(main->param(Properties::ColourFill, velm::Colour(255, 255, 255)));
            const std::string frame = hex(main->param(Properties::ColourFrame, velm::Colour(0, 0, 0)));
            if (meaning == dmArea) {
                fills += "<Rule>" + filter + "<PolygonSymbolizer fill=\"" + fill + "\"" + areaEdges + "/></Rule>";
                if (farm.paintFrame())
                    frames +=
                        "<Rule>" + filter + "<LineSymbolizer stroke=\"" + frame + "\" stroke-width=\"1\"" + lineEdges + "/></Rule>";
            } else if (meaning == dmLine) {
                const int width = main->param(Properties::LineWidth, 1);
                fills += "<Rule>" + filter + "<LineSymbolizer stroke=\"" + fill + "\" stroke-width=\"" +
                         std::to_string(width) + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"" + lineEdges + "/></Rule>";
                if (farm.paintFrame())
                    frames += "<Rule>" + filter + "<LineSymbolizer stroke=\"" + frame + "\" stroke-width=\"" +
                              std::to_string(width + 2) +
                              "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"" + lineEdges + "/></Rule>";
            } else if (meaning == dmIcon) {
                // The album names pictures inside its archive ("poi.mca\\name.png"): the bare name.
                const std::wstring file = main->album().pictureFile(main->param(Properties::IdPicture));
                const fs::path picture = fs::path(kIconFolder) / file.substr(file.find_last_of(L"/\\") + 1);
                const double scale = std::min(main->param(Properties::Scale, 34), 100) / 100.0;
                fills += "<Rule>" + filter + "<PointSymbolizer file=\"" + xmlText(picture.string()) +
                         "\" transform=\"scale(" + std::to_string(scale) + ")\" allow-overlap=\"true\"/></Rule>";
            }
        }
        const std::pair<DrawerPurpose, std::pair<const char*, const char*>> texts[] = {
            {dpStreetName, {"name", "line"}}, {dpRoadNumber, {"ref", "line"}}, {dpHorizontalText, {"name", "point"}}};
        for (const auto& [purpose, how] : texts) {
            const ptolemaios::Drawer* text = farm.drawer(static_cast<unsigned>(model), dmText, purpose);
            if (text && text->status() >= dsVisible)
                labels += "<Rule><Filter>[model] = " + std::to_string(model) + " and [" + how.first +
                          "] != ''</Filter>" + textSymbolizer(*text, how.first, how.second) + "</Rule>";
        }
    }
    std::string xml;
    for (const auto& [suffix, rules] :
         {std::pair<const char*, const std::string*>{"_frames", &frames}, {"_fills", &fills}, {"_labels", &labels}})
        if (!rules->empty()) {
            styleNames.push_back(name + suffix);
            xml += "<Style name=\"" + name + suffix + "\">" + *rules + "</Style>";
        }
    return xml;
}

// Mapnik's shapefile plug-in over files written once, plain or with the quadtree index that its
// shapeindex tool writes beside each file (the plug-in uses an index it finds).
enum PeerSource { kShapefiles = 0, kIndexed = 1 };

mapnik::Map& mapnikMap(City& city, int zoom, PeerSource source, bool antialias)
{
    std::unique_ptr<mapnik::Map>& made = city.mapnik[zoom * 4 + source * 2 + (antialias ? 1 : 0)];
    if (made)
        return *made;
    crust_test::OpenMap& map = *city.map;
    ptolemaios::DrawerCabinet& cabinet = *map.cabinet;
    cabinet.setZoom(zoom);
    const std::string srs = "+proj=eqc +lat_ts=0 +ellps=WGS84 +units=m +no_defs";
    std::string styles;
    std::vector<mapnik::layer> layers;
    const fs::path folder =
        city.folder.path / ("mapnik-" + std::to_string(zoom) + (source == kIndexed ? "-indexed" : ""));
    fs::create_directories(folder);
    for (const std::uint16_t id : cabinet.ordering()) {
        ptolemaios::DrawerFarm* farm = cabinet[id];
        const DataMeaning meaning = map.categories.meaning(id);
        if (!farm || (meaning != dmArea && meaning != dmLine && meaning != dmIcon) || !farm->activate(dsVisible))
            continue;
        const std::string name = "c" + std::to_string(id);
        const PeerLayer collected = collectLayer(city, id, *farm, meaning, zoom);
        if (collected.features.empty())
            continue;
        if (!fs::exists(folder / (name + ".shp"))) {
            if (!writeShapefile(collected, folder / name))
                continue;
            if (source == kIndexed &&
                std::system(("shapeindex '" + (folder / name).string() + ".shp' >/dev/null").c_str()) != 0)
                throw std::runtime_error("shapeindex (Debian: mapnik-utils) failed on " + name);
        }
        mapnik::parameters parameters;
        parameters["type"] = "shape";
        parameters["file"] = (folder / name).string();
        const mapnik::datasource_ptr datasource = mapnik::datasource_cache::instance().create(parameters);
        std::vector<std::string> styleNames;
        styles += categoryStyles(*farm, meaning, name, antialias, styleNames);
        mapnik::layer& layer = layers.emplace_back(name, srs);
        for (const std::string& style : styleNames)
            layer.add_style(style);
        layer.set_datasource(datasource);
    }
    const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Map srs=\"" + srs + "\" background-color=\"" +
                            hex(cabinet.colourBackground()) + "\">" + styles + "</Map>";
    made = std::make_unique<mapnik::Map>(kWidth, kHeight);
    mapnik::load_map_string(*made, xml, true);
    for (mapnik::layer& layer : layers)
        made->add_layer(std::move(layer));
    convertor::PlanarProjector planar;
    planar.setCalculateRecipe(city.recipe.c_str());
    city.planarCentre = city.centre;
    planar.projectF(city.planarCentre);
    return *made;
}

// The zoom the view shows for the one asked: a small extract (the Berlin centre is about 2 km
// wide) fits the window before the farthest zooms, and both sides draw the view the map shows.
int shownZoom(const City& city, int zoom, benchmark::State& state)
{
    const int shown = std::min(zoom, city.zoomLimit);
    state.counters["shown_zoom"] = shown;
    return shown;
}

void savePicture(const QImage& image, const std::string& peer, const benchmark::State& state)
{
    const char* folder = std::getenv("ORBISK_BENCH_VIEW_PICTURES");
    if (!folder || !*folder)
        return;
    const fs::path file = fs::path(folder) / (peer + "-" + kCities[state.range(0)].name + "-" +
                                              std::to_string(state.range(1)) + ".png");
    image.save(QString::fromStdString(file.string()), "PNG");
}

// Our view of the city at the zoom, redrawn as a running map view redraws it.
struct OurView {
    crust_test::OpenMap& map;
    QImage window{kWidth, kHeight, QImage::Format_RGB32};
    OurView(City& c, int zoom) : map(*c.map) { map.draw(kWidth, kHeight, c.centre, zoom, 0.0, 0.0); }
    void redraw()
    {
        map.view->forceProcess(magma::ProcessMeat);
        map.view->updateCanvas();
        QPainter painter(&window);
        map.canvas.copyMapTo(&painter, 0, 0);
    }
};

// Our picture of the zoom, drawn once (empty when the view shows another zoom).
const QImage& ourPicture(City& c, int zoom)
{
    if (const auto found = c.pictures.find(zoom); found != c.pictures.end())
        return found->second;
    OurView view(c, zoom);
    view.redraw();
    return c.pictures[zoom] = view.map.view->currView().m_zoom == zoom ? view.window.copy() : QImage();
}

// The share of the drawn picture on which both sides agree, judged block by block (32 pixels
// square; the samples' views agree on 96-100 % of their drawn blocks):
// the labels are placed by different rules (ours without collisions, Mapnik along its own
// spacing) and the edges rasterised differently, so pixels may not match, but the same entities
// in the same place and colours give blocks of about the same mean colour. A shifted centre, a
// wrong zoom, a missing layer or other colours take the share far down.
double agreement(const QImage& ours, const QImage& peer)
{
    constexpr int kBlock = 32;
    const QImage a = ours.convertToFormat(QImage::Format_RGB32), b = peer.convertToFormat(QImage::Format_RGB32);
    int blocks = 0, agreeing = 0;
    for (int y0 = 0; y0 + kBlock <= kHeight; y0 += kBlock)
        for (int x0 = 0; x0 + kBlock <= kWidth; x0 += kBlock) {
            long long sums[2][3] = {};
            const QRgb plain = reinterpret_cast<const QRgb*>(a.constScanLine(y0))[x0];
            bool empty = true;
            for (int y = y0; y < y0 + kBlock; ++y) {
                const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
                const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
                for (int x = x0; x < x0 + kBlock; ++x) {
                    sums[0][0] += qRed(rowA[x]), sums[0][1] += qGreen(rowA[x]), sums[0][2] += qBlue(rowA[x]);
                    sums[1][0] += qRed(rowB[x]), sums[1][1] += qGreen(rowB[x]), sums[1][2] += qBlue(rowB[x]);
                    empty = empty && (rowA[x] & 0xFFFFFF) == (plain & 0xFFFFFF) && (rowB[x] & 0xFFFFFF) == (plain & 0xFFFFFF);
                }
            }
            // A block of one colour on both sides (the background beyond the map, open water)
            // would agree whatever the sides drew elsewhere: only drawn blocks count.
            if (empty)
                continue;
            long long worst = 0;
            for (int channel = 0; channel < 3; ++channel)
                worst = std::max(worst, std::abs(sums[0][channel] - sums[1][channel]) / (kBlock * kBlock));
            ++blocks;
            agreeing += worst <= kBlockTolerance;
        }
    return blocks ? double(agreeing) / blocks : 0.0;
}

void BM_ViewRedraw(benchmark::State& state)
{
    City* c = city(static_cast<int>(state.range(0)));
    if (!c->ok) {
        state.SkipWithError("no OpenStreetMap extract in the shared data");
        return;
    }
    const int zoom = shownZoom(*c, static_cast<int>(state.range(1)), state);
    if (ourPicture(*c, zoom).isNull()) {
        orbisk::bench::answersDiffer(state, std::string(kCities[state.range(0)].name) + " at zoom " +
                                                std::to_string(zoom) + ": the view shows another zoom than the peer draws");
        return;
    }
    OurView view(*c, zoom);
    view.redraw();
    for (auto _ : state)
        view.redraw();
    savePicture(view.window, "ours", state);
}

void BM_MapnikRedraw(benchmark::State& state)
{
    City* c = city(static_cast<int>(state.range(0)));
    if (!c->ok) {
        state.SkipWithError("no OpenStreetMap extract in the shared data");
        return;
    }
    static bool registered = [] {
        mapnik::datasource_cache::instance().register_datasources(ORBISK_MAPNIK_INPUT_PLUGINS);
        mapnik::freetype_engine::register_fonts(ORBISK_MAPNIK_FONTS, true);
        return true;
    }();
    (void)registered;
    const int zoom = shownZoom(*c, static_cast<int>(state.range(1)), state);
    const auto source = static_cast<PeerSource>(state.range(2));
    const bool antialias = state.range(3) != 0;
    mapnik::Map& map = mapnikMap(*c, zoom, source, antialias);
    const double half = zoom / 1000.0 / 2;
    const double x = c->planarCentre.x;
    const double y = c->planarCentre.y;
    map.zoom_to_box(
        mapnik::box2d<double>(x - half * kWidth, y - half * kHeight, x + half * kWidth, y + half * kHeight));
    mapnik::image_rgba8 image(kWidth, kHeight);
    {
        mapnik::agg_renderer<mapnik::image_rgba8> renderer(map, image);
        renderer.apply();
    }
    // Before timing: the peer's picture shows what ours shows.
    const QImage picture(image.bytes(), kWidth, kHeight, kWidth * 4, QImage::Format_RGBA8888_Premultiplied);
    const double agree = agreement(ourPicture(*c, zoom), picture);
    state.counters["agreeing_blocks"] = agree;
    if (agree < kAgreementNeeded) {
        orbisk::bench::answersDiffer(state, std::string(kCities[state.range(0)].name) + " at zoom " +
                                                std::to_string(zoom) + ": the pictures agree on " +
                                                std::to_string(agree) + " of the blocks");
        savePicture(picture, "differing-mapnik", state);
        return;
    }
    for (auto _ : state) {
        mapnik::agg_renderer<mapnik::image_rgba8> renderer(map, image);
        renderer.apply();
        benchmark::DoNotOptimize(image.data());
    }
    savePicture(picture, std::string(source == kIndexed ? "mapnik-indexed-" : "mapnik-shapefiles-") +
                             (antialias ? "smooth" : "hard"),
                state);
}

void cityArgs(benchmark::internal::Benchmark* b)
{
    for (int c = 0; c < kCityCount; ++c)
        for (const int zoom : kZooms)
            b->Args({c, zoom});
    b->ArgNames({"city", "zoom"})->Unit(benchmark::kMillisecond);
}

void mapnikArgs(benchmark::internal::Benchmark* b)
{
    for (int c = 0; c < kCityCount; ++c)
        for (const int zoom : kZooms)
            for (const int source : {kShapefiles, kIndexed})
                for (const int antialias : {0, 1}) {
                    b->Args({c, zoom, source, antialias});
                    const std::string view = "city:" + std::to_string(c) + "/zoom:" + std::to_string(zoom);
                    const std::string setup =
                        "/indexed:" + std::to_string(source) + "/smooth:" + std::to_string(antialias);
                    orbisk::bench::addRatio(view + setup, "BM_ViewRedraw/" + view, "BM_MapnikRedraw/" + view + setup);
                }
    b->ArgNames({"city", "zoom", "indexed", "smooth"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ViewRedraw)->Apply(cityArgs);
BENCHMARK(BM_MapnikRedraw)->Apply(mapnikArgs);

// Shows each benchmark picture on a window-sized image, as the map view would.
class ShowingTester : public crust::ViewTester {
public:
    ShowingTester(const filedriver::FilePath& test, const filedriver::FilePath& log, const canvas::CanvasQt& canvas)
        : ViewTester(test, log), m_canvas(canvas), m_window(kWidth, kHeight, QImage::Format_RGB32)
    {
    }
    void redraw() override
    {
        QPainter painter(&m_window);
        m_canvas.copyMapTo(&painter, 0, 0);
    }

private:
    const canvas::CanvasQt& m_canvas;
    QImage m_window;
};

// ddmm.mmmm of a coordinate in degrees.
double degreesMinutes(double degrees)
{
    const double whole = std::floor(std::fabs(degrees));
    return whole * 100 + (std::fabs(degrees) - whole) * 60;
}

void BM_ViewTest(benchmark::State& state)
{
    City* c = city(static_cast<int>(state.range(0)));
    if (!c->ok) {
        state.SkipWithError("no OpenStreetMap extract in the shared data");
        return;
    }
    crust_test::OpenMap& map = *c->map;
    map.draw(kWidth, kHeight, c->centre, 1000, 0.0, 0.0);
    const double latitude = c->centre.y / 3600000.0;
    const double longitude = c->centre.x / 3600000.0;
    std::string positions;
    for (const int zoom : kZooms) {
        char line[128];
        std::snprintf(line, sizeof line, "%09.4f,%c,%010.4f,%c,0,%g,0\n", degreesMinutes(latitude),
                      latitude < 0 ? 'S' : 'N', degreesMinutes(longitude), longitude < 0 ? 'W' : 'E', zoom / 1000.0);
        positions += line;
    }
    const fs::path test = c->folder.path / "positions.txt";
    const fs::path log = c->folder.path / "view-test.log";
    std::ofstream(test, std::ios::binary) << positions;
    ShowingTester tester(test.wstring(), log.wstring(), map.canvas);
    for (auto _ : state)
        map.view->test(tester);
    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::cout << text.str();
    double load = 0, render = 0, show = 0;
    std::string row;
    while (std::getline(text, row)) {
        std::sscanf(row.c_str(), "all views loading    : %lf", &load);
        std::sscanf(row.c_str(), "all views rendering  : %lf", &render);
        std::sscanf(row.c_str(), "all views showing    : %lf", &show);
    }
    state.counters["load_ms"] = load * 1000;
    state.counters["render_ms"] = render * 1000;
    state.counters["show_ms"] = show * 1000;
}

BENCHMARK(BM_ViewTest)->DenseRange(0, kCityCount - 1)->ArgName("city")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
