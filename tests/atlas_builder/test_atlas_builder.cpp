// Atlases built from real OpenStreetMap extracts at test time and opened the way the program
// opens them: the atlas tree over the description, the sheets through the data provider, the
// tables through the packed-table driver over the atlas, names through the lookups and ids
// through the converter; every answer is checked against the extract's own tags.

#include "atlas/atlas_tree.h"
#include "atlas/id_map_generator.h"
#include "common/unicode.h"
#include "common/xpath_node.h"
#include "magma/category_set.h"
#include "magma/data_provider.h"
#include "magma/find_processor.h"
#include "ptolemaios/album.h"
#include "tests/common/log_capture.h"
#include "tests/support/test_support.h"
#include "tie_base/base.h"
#include "tie_base/node_predicate.h"
#include "tie_base/query.h"
#include "tie_deps/convert.h"
#include "tie_deps/dbs_config.h"
#include "tie_deps/from_xml.h"
#include "tie_deps/lookup.h"
#include "tie_driver/ttr/driver_ttr.h"
#include "tools/atlas_builder/atlas_builder.h"
#include "tools/coastline.h"

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cwctype>
#include <map>
#include <memory>
#include <set>

namespace {

namespace fs = std::filesystem;
using atlasgen::AtlasReport;

// The tags the tests compare with, by object kind ('n', 'w') and id.
struct Source {
    struct Object {
        std::wstring name;
        std::wstring ref;
        TmPoint<int> location{0, 0};
    };
    std::map<std::pair<char, std::int64_t>, Object> objects;
};

class SourceReader : public osmium::handler::Handler {
public:
    explicit SourceReader(Source& source) : m_source(source) {}
    void node(const osmium::Node& node) { take('n', node); }
    void way(const osmium::Way& way) { take('w', way); }

private:
    void take(char kind, const osmium::OSMObject& object)
    {
        const char* name = object.tags().get_value_by_key("name");
        const char* ref = object.tags().get_value_by_key("ref");
        if (!name && !ref)
            return;
        Source::Object& o = m_source.objects[{kind, object.id()}];
        o.name = velm::unicode::fromUtf8(name ? name : "");
        o.ref = velm::unicode::fromUtf8(ref ? ref : "");
        if (kind == 'n') {
            const osmium::Location at = static_cast<const osmium::Node&>(object).location();
            o.location = TmPoint<int>(static_cast<int>(std::lround(at.lon() * 3600000.0)),
                                      static_cast<int>(std::lround(at.lat() * 3600000.0)));
        }
    }
    Source& m_source;
};

// One extract built once per run into its own folder, with its source tags.
struct Built {
    orbisk::test::TempDir dir;
    AtlasReport report;
    Source source;
};

const Built& built(const fs::path& extract)
{
    static std::map<fs::path, std::unique_ptr<Built>> cache;
    std::unique_ptr<Built>& entry = cache[extract];
    if (!entry) {
        entry = std::make_unique<Built>();
        entry->report = atlasgen::buildAtlas(extract, entry->dir.path());
        SourceReader reader(entry->source);
        osmium::io::Reader input(extract.string(), osmium::osm_entity_bits::node | osmium::osm_entity_bits::way);
        osmium::apply(input, reader);
        input.close();
    }
    return *entry;
}

class Identity : public tie_deps::TranslateCbk {
public:
    std::wstring translate(const std::wstring& text) override { return text; }
};

// Collects what the data provider delivers.
class Collector : public magma::EntityProcessor {
public:
    Collector()
    {
        m_projector.setCalculateRecipe("[Null()]");
        m_pProjector = &m_projector;
    }
    bool pickup() override
    {
        ids.push_back(m_cache.ids);
        points.emplace_back(m_cache.points, m_cache.points + m_cache.count);
        return true;
    }
    convertor::PlanarProjector m_projector;
    std::vector<MpvIdsEx> ids;
    std::vector<std::vector<TmPoint<int>>> points;
};

// The opened atlas with its categories, sheets and map database, as the program sets them up.
class OpenAtlas {
public:
    explicit OpenAtlas(const AtlasReport& report)
        : atlas(filedriver::FilePath(report.description.wstring())), provider(categories), driver(atlas, true, true),
          sheetId(report.sheetId)
    {
        atlas.setInstalledSheets(L"", true);
        atlas.setSheetState(AtlasComposer::SheetClosed);
        atlas.setSheetState(velm::unicode::fromUtf8(report.sheetId), AtlasComposer::SheetOpen);
        categories.configure(atlas, beacon::XPathNode(atlas.item(L"mpv_map").c_str(), beacon::XPathNode::FromFile),
                             true);
        provider.configure(atlas, true);
        driver.setCommonCodeBookPath(atlas.item(L"dbs_codebooks"));
        db.registerDriver(&driver);
        Identity translate;
        config.init(atlas.item(L"dbs_config"), translate, {L"D"}, nullptr);
        lookup.init(&db, config, L"L");
        convert.init(atlas);
    }
    ~OpenAtlas()
    {
        lookup.free();
        convert.free();
        db.unRegisterDriver(&driver);
    }

    // Every entity of the category at a zoom, over the whole sheet.
    void load(Collector& collector, std::uint16_t category, int zoom, const TmRect<int>& box)
    {
        magma::Shape shape(collector.m_projector, nullptr);
        shape.init(magma::Shape::LatlonSide, box.x0, box.y0, box.x1, box.y1);
        provider.loadMeatShape(collector, zoom, shape, magma::DataSet(category));
    }

    // ROWNO and ID of every row of a table.
    std::map<std::uint32_t, std::int64_t> rowIds(const std::string& table)
    {
        const std::string relation = sheetId + "/" + table;
        tie::query q(&db, tie::scheme(tie::_select, {tie::relItem(relation)},
                                      {tie::projItem(tie::reference(relation, "ROWNO")),
                                       tie::projItem(tie::reference(relation, "ID"))},
                                      {}, tie::predItem(tie::trueNode()), tie::_cross));
        std::map<std::uint32_t, std::int64_t> ids;
        if (!q.exec())
            return ids;
        while (q.fetch())
            ids[static_cast<std::uint32_t>(q.output()[0].getInt())] = q.output()[1].getLongLong();
        return ids;
    }

    AtlasTree atlas;
    magma::CategorySet categories;
    magma::DataProvider provider;
    tie_engine::driverTtr driver;
    tie::base db;
    tie_deps::DbsConfig config;
    tie_deps::Lookup lookup;
    tie_deps::Convert convert;
    std::string sheetId;
};

TmRect<int> grown(const TmRect<int>& box)
{
    return TmRect<int>(box.x0 - 1000, box.y0 - 1000, box.x1 + 1000, box.y1 + 1000);
}

std::wstring lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// Every test reads the atlas with the log captured: no reader may warn or fail.
class AtlasBuilder : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
            GTEST_SKIP() << "the map document and style album are not in the tree";
        m_log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        if (!m_log)
            return;
        const std::string text = m_log->text();
        EXPECT_EQ(text.find("WRN"), std::string::npos) << text;
        EXPECT_EQ(text.find("ERR"), std::string::npos) << text;
        m_log.reset();
    }
    std::string logText() const { return m_log->text(); }

private:
    std::unique_ptr<LogCapture> m_log;
};

TEST_P(AtlasBuilder, TheAtlasOpensAndEverySheetReadsBackWithoutWarnings)
{
    ORBISK_REQUIRE_SHARED_DATA(extract, std::string("osm/") + GetParam());
    const Built& b = built(extract);
    const AtlasReport& report = b.report;
    OpenAtlas open(report);

    const AtlasComposer::Sheet sheet = open.atlas.sheetSafe(velm::unicode::fromUtf8(report.sheetId));
    EXPECT_EQ(sheet.index, report.sheetIndex);
    EXPECT_EQ(sheet.openState, AtlasComposer::SheetOpen);
    EXPECT_EQ(sheet.level, AtlasComposer::LevelCountry);
    // The map chooser lists countries under their continent.
    const AtlasComposer::Sheet continent = open.atlas.sheet(sheet.id, AtlasComposer::LevelContinent);
    EXPECT_EQ(continent.caption, L"Europe");
    EXPECT_EQ(continent.subSheets, std::vector<std::wstring>{sheet.id});
    EXPECT_EQ(sheet.purpose, IdMapGenerator::PurposeRegion);
    EXPECT_EQ(sheet.dataVersion, 28u);
    // The data set is dated by the extract's header.
    const std::map<std::string, std::string> dates{{"monaco.osm.pbf", "201603050"}, {"andorra.osm.pbf", "201305280"}};
    EXPECT_NE(logText().find("version '" + dates.at(GetParam()) + "'"), std::string::npos) << logText();

    // The atlas finds one sheet file per category written, by the number in its name, and the
    // categories of the map document know each of them.
    std::set<int> numbers, written;
    for (const AtlasCategoriser::SheetCategory& item :
         open.atlas.engineCategoryItems(AtlasCategoriser::FileGraphic, AtlasComposer::SheetOpen))
        numbers.insert(item.number);
    for (const AtlasReport::Category& c : report.categories) {
        written.insert(c.number);
        EXPECT_NE(open.categories.category(static_cast<std::uint16_t>(c.number)), nullptr) << c.number;
    }
    EXPECT_EQ(numbers, written);
    for (const int withRows : {1, 30, 40})
        EXPECT_EQ(written.count(withRows), 1u) << withRows;

    // The full-detail floor of every category holds every entity once, with the flags the
    // converter steers by; the widest floor of the roads still shows something.
    for (const AtlasReport::Category& c : report.categories) {
        SCOPED_TRACE(c.name);
        Collector all;
        open.load(all, static_cast<std::uint16_t>(c.number), 1000, grown(report.boundary));
        EXPECT_EQ(static_cast<int>(all.ids.size()), c.entities);
        std::set<std::pair<int, int>> distinct;
        for (const MpvIdsEx& id : all.ids) {
            distinct.insert({id.m_plot, id.m_entity});
            ASSERT_TRUE(id.m_flags & tie_deps::kFlagUpperHalf);
        }
        EXPECT_EQ(distinct.size(), all.ids.size());
    }
    Collector wide;
    open.load(wide, 1, 400000, grown(report.boundary));
    EXPECT_FALSE(wide.ids.empty());

    // The style album reads in both schemes, and every picture it names decodes from the
    // atlas's picture archive.
    ptolemaios::Album album(filedriver::FilePath(open.atlas.item(L"mpv_style")));
    album.setPicturePath(open.atlas.item(L"images").c_str());
    const std::vector<std::wstring> fonts = open.atlas.item(L"font_path", L".");
    ASSERT_EQ(fonts.size(), 1u);
    album.addFontPath(filedriver::FilePath(fonts[0]));
    album.poluteFonts();
    ASSERT_EQ(album.enumSchemes().size(), 2u);
    for (const auto& [scheme, caption] : album.enumSchemes()) {
        album.setScheme(scheme);
        EXPECT_GT(album.numProperties(), 0);
    }
    ASSERT_GT(album.numPictures(), 0);
    for (int id = 0; id < album.numPictures(); ++id)
        EXPECT_FALSE(album.picturePixmap(static_cast<unsigned>(id)).isNull())
            << velm::unicode::toUtf8(album.pictureFile(static_cast<unsigned>(id)));
}

// A sample of 100 rows over the three tables: the lookup gives the name (and road number) of the
// source object whose id the row holds (a street: of its first piece), the row leads to map
// entities, every one of them leads back to the row and is labelled with the same texts, and a
// point of interest lies where its node lies.
TEST_P(AtlasBuilder, NamesAndIdsAgreeWithTheSourceTags)
{
    ORBISK_REQUIRE_SHARED_DATA(extract, std::string("osm/") + GetParam());
    const Built& b = built(extract);
    OpenAtlas open(b.report);

    struct Sampled {
        std::uint16_t category;
        char kind;
        std::uint32_t row;
        std::int64_t id;
    };
    std::vector<Sampled> all;
    for (const auto& [table, category, kind] :
         {std::tuple<const char*, std::uint16_t, char>{"streets", 1, 'w'}, {"poi", 30, 'n'}, {"towns", 40, 'n'}})
        for (const auto& [row, id] : open.rowIds(table))
            all.push_back({category, kind, row, id});
    ASSERT_GE(all.size(), 100u);
    const std::size_t step = all.size() / 100;
    tie_deps::Lookup labels;
    labels.init(&open.db, open.config, L"T");
    int named = 0, pieces = 0, zoomed = 0;
    for (std::size_t n = 0; n < 100; ++n) {
        const Sampled& s = all[n * step];
        SCOPED_TRACE(std::to_string(s.category) + "/" + std::to_string(s.row));
        const DbsIds row(s.category, b.report.sheetIndex, s.row);
        const auto found = b.source.objects.find({s.kind, s.id});

        std::wstring name, type, description, number;
        open.lookup.info(row, name, type, description, number);
        if (found == b.source.objects.end()) {
            // Points of interest and places have rows without a name; their source has none.
            EXPECT_TRUE(name.empty());
        } else {
            EXPECT_EQ(name, found->second.name);
            if (s.category == 1) {
                EXPECT_EQ(number, found->second.ref);
            }
            named += !name.empty();
        }

        std::vector<MpvIds> entities;
        open.convert.dbs2mpv({row}, entities);
        ASSERT_FALSE(entities.empty());
        Collector shown;
        open.provider.loadMeatIds(shown, entities, false);
        ASSERT_EQ(shown.ids.size(), entities.size());
        // A street made of several pieces has one row for all of them.
        pieces += s.category == 1 && std::count_if(shown.ids.begin(), shown.ids.end(), [](const MpvIdsEx& id) {
                                         return id.m_flags & tie_deps::kFlagUpperHalf;
                                     }) > 1;
        for (std::size_t e = 0; e < shown.ids.size(); ++e) {
            std::vector<DbsIds> back;
            open.convert.mpv2dbs({shown.ids[e]}, back);
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(back[0].m_row, s.row);
            EXPECT_EQ(back[0].m_category, s.category);
            if (s.kind == 'n' && found != b.source.objects.end()) {
                EXPECT_LE(std::abs(shown.points[e].front().x - found->second.location.x), 32);
                EXPECT_LE(std::abs(shown.points[e].front().y - found->second.location.y), 32);
            }
            // The label of the entity as the map asks for it: roads by their own tables, pieces
            // of the wider floors under the category of zoomed streets, the rest as points.
            DbsIds label;
            if (s.category == tie_deps::kRoadCategory) {
                open.convert.mpv2txtRoutable(shown.ids[e], label);
                if (!(shown.ids[e].m_flags & tie_deps::kFlagUpperHalf)) {
                    label.m_category = tie_deps::Lookup::zoomStreetId();
                    ++zoomed;
                }
            } else {
                open.convert.mpv2txtNonRoutable(shown.ids[e], label);
            }
            ASSERT_EQ(label.m_row, s.row);
            std::wstring labelName, labelType, labelNumber;
            labels.info(label, labelName, labelType, labelNumber);
            EXPECT_EQ(labelName, name);
            EXPECT_EQ(labelNumber, number);
        }
    }
    EXPECT_GT(named, 50);
    EXPECT_GT(pieces, 0);
    EXPECT_GT(zoomed, 0);
}

TEST_P(AtlasBuilder, StreetsByNamePrefixAndTheNearestPointOfInterest)
{
    ORBISK_REQUIRE_SHARED_DATA(extract, std::string("osm/") + GetParam());
    const Built& b = built(extract);
    OpenAtlas open(b.report);

    // The prefix: the first four letters of the commonest first word of street names.
    std::map<std::uint32_t, std::wstring> streets;
    std::map<std::wstring, int> firstWords;
    for (const auto& [row, id] : open.rowIds("streets")) {
        const std::wstring name = b.source.objects.at({'w', id}).name;
        streets[row] = name;
        const std::wstring first = name.substr(0, name.find(L' '));
        if (first.size() >= 4)
            ++firstWords[first];
    }
    ASSERT_FALSE(firstWords.empty());
    const auto commonest = std::max_element(firstWords.begin(), firstWords.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::wstring prefix = commonest->first.substr(0, 4);

    const tie_deps::TDBCategory* category = nullptr;
    for (const tie_deps::TDBCategory& c : open.config.dbCategories())
        if (c.name == "streets")
            category = &c;
    ASSERT_NE(category, nullptr);
    tie::query search(&open.db, tie_deps::fromXml::adaptScheme(category->beginScheme, open.sheetId));
    search.parameters({tie::atom(prefix)});
    std::set<std::uint32_t> rows;
    ASSERT_TRUE(search.exec());
    std::size_t rowColumn = 0;
    for (const tie::projItem& out : category->beginScheme.outputs()) {
        if (out.atname() == "ROWNO")
            break;
        ++rowColumn;
    }
    while (search.fetch()) {
        const std::vector<tie::atom>& values = search.output();
        const std::wstring name = values[0].getWstring();
        rows.insert(static_cast<std::uint32_t>(values[rowColumn].getInt()));
        EXPECT_NE(lower(name).find(lower(prefix)), std::wstring::npos) << velm::unicode::toUtf8(name);
    }
    // Every street whose name begins with the prefix is found.
    for (const auto& [row, name] : streets) {
        if (name.compare(0, prefix.size(), prefix) == 0) {
            EXPECT_EQ(rows.count(row), 1u) << velm::unicode::toUtf8(name);
        }
    }
    EXPECT_GE(rows.size(), static_cast<std::size_t>(commonest->second));

    // The nearest point of interest to the middle of the sheet is the one nearest by the nodes'
    // own positions (within a metre for ties and rounding), at about the distance the finder
    // measures on its own plane.
    const TmRect<int>& box = b.report.boundary;
    const TmPoint<int> middle(box.ctx(), box.cty());
    const double metresPerUnit = 111320.0 / 3600000.0;
    const double xScale = std::cos(middle.y / 3600000.0 * M_PI / 180.0);
    const auto metres = [&](const TmPoint<int>& p) {
        return std::hypot((p.x - middle.x) * xScale, double(p.y - middle.y)) * metresPerUnit;
    };
    const std::map<std::uint32_t, std::int64_t> pois = open.rowIds("poi");
    double best = 1e18;
    for (const auto& [row, id] : pois)
        if (const auto o = b.source.objects.find({'n', id}); o != b.source.objects.end())
            best = std::min(best, metres(o->second.location));
    magma::FindProcessor finder(open.provider);
    finder.setMapBoundary(box);
    std::vector<MpvDistance> found;
    ASSERT_TRUE(finder.entities(30, 0xFFFF, middle, 1, 0, found));
    ASSERT_EQ(found.size(), 1u);
    std::vector<DbsIds> row;
    open.convert.mpv2dbs({found[0].m_ids}, row);
    ASSERT_EQ(row.size(), 1u);
    const std::int64_t id = pois.at(row[0].m_row);
    const auto nearest = b.source.objects.find({'n', id});
    if (nearest != b.source.objects.end()) {
        EXPECT_LE(metres(nearest->second.location), best + 1.0);
        const double distance = metres(nearest->second.location);
        EXPECT_NEAR(found[0].m_distance, distance, std::max(2.0, distance / 100));
    }
}

// The sea that the coastline bounds is drawn as water areas: the harbour and the open sea lie in
// one of them, the town does not (an extract without coastline gets no sea).
TEST_P(AtlasBuilder, TheSeaCoversTheSeaSideOfTheCoast)
{
    ORBISK_REQUIRE_SHARED_DATA(extract, std::string("osm/") + GetParam());
    const Built& b = built(extract);
    OpenAtlas open(b.report);
    const auto at = [](double lon, double lat) {
        return TmPoint<int>(static_cast<int>(std::lround(lon * 3600000)), static_cast<int>(std::lround(lat * 3600000)));
    };
    struct Place {
        const char* name;
        TmPoint<int> point;
        bool water;
    };
    const std::map<std::string, std::vector<Place>> places{
        {"monaco.osm.pbf",
         {{"Port Hercule", at(7.4240, 43.7350), true},
          {"off Fontvieille", at(7.4150, 43.7200), true},
          {"off Larvotto", at(7.4400, 43.7300), true},
          {"the casino", at(7.4283, 43.7393), false},
          {"Beausoleil", at(7.4230, 43.7440), false},
          {"Monaco-Ville", at(7.4210, 43.7310), false}}},
        {"andorra.osm.pbf", {{"Andorra la Vella", at(1.5218, 42.5063), false}}}};
    Collector water;
    open.load(water, 12, 1000, grown(b.report.boundary));
    for (const Place& place : places.at(GetParam())) {
        const bool inside = std::any_of(water.points.begin(), water.points.end(),
                                        [&](const auto& ring) { return sheetgen::insideRing(ring, place.point); });
        EXPECT_EQ(inside, place.water) << place.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Extracts, AtlasBuilder, ::testing::Values("monaco.osm.pbf", "andorra.osm.pbf"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

TEST(AtlasBuilderInput, BadInputIsRefusedWithAMessage)
{
    orbisk::test::TempDir dir;
    orbisk::test::writeFile(dir / "monaco.osm.pbf", "not a protobuf file at all");
    orbisk::test::writeFile(dir / "nowhere.osm", "<osm/>");
    const struct {
        fs::path extract;
        std::string sheet;
        std::string message;
        fs::path style = atlasgen::defaultStyleFolder();
    } cases[] = {
        {dir / "missing.osm.pbf", "monaco_vel", "no extract"},
        {dir / "nowhere.osm", "", "names no sheet of the atlas id table"},
        {dir / "nowhere.osm", "import_0", "is no map sheet"},
        {dir / "nowhere.osm", "saxony_vel", "no map document", dir.path()},
        {dir / "monaco.osm.pbf", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extract.string() + " " + c.sheet);
        try {
            atlasgen::buildAtlas(c.extract, dir / "out", c.sheet, c.style);
            ADD_FAILURE() << "built";
        } catch (const std::exception& ex) {
            EXPECT_NE(std::string(ex.what()).find(c.message), std::string::npos) << ex.what();
        }
    }
    EXPECT_FALSE(fs::exists(dir / "out" / "atlas.xml"));
    EXPECT_FALSE(fs::exists(dir / "out" / "monaco_vel.part"));
}

// Boundaries drawn only as relations reach their member ways; a relation of the way's own
// category adds no second line, and of two boundaries the higher rank wins.
TEST(AtlasBuilderInput, WaysTakeTheLinesOfTheirRelations)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    orbisk::test::TempDir dir;
    orbisk::test::writeFile(
        dir / "tiny.osm",
        "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>"
        "<node id='1' lat='43.73' lon='7.42'/><node id='2' lat='43.74' lon='7.43'/>"
        "<node id='3' lat='43.75' lon='7.42'/>"
        "<way id='10'><nd ref='1'/><nd ref='2'/></way>"
        "<way id='11'><nd ref='2'/><nd ref='3'/><tag k='waterway' v='river'/></way>"
        "<relation id='20'><member type='way' ref='10' role='outer'/><tag k='type' v='boundary'/>"
        "<tag k='boundary' v='administrative'/><tag k='admin_level' v='8'/></relation>"
        "<relation id='21'><member type='way' ref='10' role='outer'/><tag k='type' v='boundary'/>"
        "<tag k='boundary' v='administrative'/><tag k='admin_level' v='2'/></relation>"
        "<relation id='22'><member type='way' ref='11' role='main_stream'/><tag k='type' v='waterway'/>"
        "<tag k='waterway' v='river'/></relation>"
        "</osm>\n");
    const AtlasReport report = atlasgen::buildAtlas(dir / "tiny.osm", dir / "out", "monaco_vel");
    std::map<int, int> entities;
    for (const AtlasReport::Category& c : report.categories)
        entities[c.number] = c.entities;
    EXPECT_EQ(entities, (std::map<int, int>{{13, 1}, {15, 1}}));

    OpenAtlas open(report);
    Collector boundary;
    open.load(boundary, 15, 1000, grown(report.boundary));
    ASSERT_EQ(boundary.ids.size(), 1u);
    EXPECT_EQ(boundary.ids[0].m_model, 0) << "admin_level 2";
}

// A build into the folder of an earlier one replaces its sheet whole; a failed one leaves it.
TEST(AtlasBuilderInput, RebuildsReplaceTheSheetAndFailuresLeaveIt)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    ORBISK_REQUIRE_SHARED_DATA(extract, "osm/bautzen.osm");
    orbisk::test::TempDir dir;
    const AtlasReport first = atlasgen::buildAtlas(extract, dir.path(), "saxony_vel");
    orbisk::test::writeFile(first.sheetFolder / "mef099.mef", "left over");
    const AtlasReport second = atlasgen::buildAtlas(extract, dir.path(), "saxony_vel");
    EXPECT_EQ(second.sheetFolder, first.sheetFolder);
    EXPECT_FALSE(fs::exists(second.sheetFolder / "mef099.mef"));
    EXPECT_TRUE(fs::exists(second.sheetFolder / "mef001.mef"));

    orbisk::test::writeFile(dir / "bautzen.osm", "<osm><way id=\"1\"><nd ref=");
    EXPECT_ANY_THROW(atlasgen::buildAtlas(dir / "bautzen.osm", dir.path(), "saxony_vel"));
    EXPECT_TRUE(fs::exists(second.sheetFolder / "mef001.mef"));
    EXPECT_FALSE(fs::exists(dir / "saxony_vel.part"));
    EXPECT_NO_THROW(AtlasTree(filedriver::FilePath(second.description.wstring())));
}

} // namespace
