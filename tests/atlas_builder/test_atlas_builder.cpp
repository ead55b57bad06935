// Atlases built from real OpenStreetMap extracts at test time and opened the way the program
// opens them: the atlas tree over the description, the sheets through the data provider, the
// tables through the packed-table driver over the atlas, names through the lookups and ids
// through the converter; every answer is checked against the extract's own tags.

#include "atlas/atlas_tree.h"
#include "atlas/id_map_generator.h"
#include "atlas/import_config.h"
#include "common/convertor/screen_projector.h"
#include "common/data_version.h"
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
#include "tie_deps/signpost.h"
#include "tie_driver/ttr/driver_ttr.h"
#include "tools/atlas_builder/atlas_builder.h"
#include "tools/atlas_builder/atlas_parts.h"
#include "tools/coastline.h"
#include "tools/graph_builder/osm_graph.h"
#include "routing/routing_flags.h"
#include "tools/road_network.h"

#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using atlasgen::AtlasReport;
using sheetgen::Ring;

// The tags the tests compare with, by object kind ('n', 'w', 'r') and id.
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
    void relation(const osmium::Relation& relation) { take('r', relation); }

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
        // A "ref" without a digit is a name in the wrong field.
        if (std::none_of(o.ref.begin(), o.ref.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
            if (o.name.empty())
                o.name = o.ref;
            o.ref.clear();
        }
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
        osmium::io::Reader input(extract.string(), osmium::osm_entity_bits::nwr);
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

    // ROWNO and a text column of every row of a table.
    std::map<std::uint32_t, std::wstring> rowTexts(const std::string& table, const std::string& column)
    {
        const std::string relation = sheetId + "/" + table;
        tie::query q(&db, tie::scheme(tie::_select, {tie::relItem(relation)},
                                      {tie::projItem(tie::reference(relation, "ROWNO")),
                                       tie::projItem(tie::reference(relation, column))},
                                      {}, tie::predItem(tie::trueNode()), tie::_cross));
        std::map<std::uint32_t, std::wstring> texts;
        if (!q.exec())
            return texts;
        while (q.fetch())
            texts[static_cast<std::uint32_t>(q.output()[0].getInt())] = q.output()[1].getWstring();
        return texts;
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
    // Multipolygons become areas, points of interest mapped as areas become icons, and streets
    // carry the house numbers of their addresses.
    EXPECT_GT(report.multipolygonAreas, 0u);
    EXPECT_GT(report.areaPoints, 0u);
    EXPECT_GT(report.houseNumbers, 0u);
    // The data set is dated by the extract's header.
    const std::map<std::string, std::string> dates{{"monaco.osm.pbf", "201603050"}, {"andorra.osm.pbf", "201305280"}};
    EXPECT_NE(logText().find("version '" + dates.at(GetParam()) + "'"), std::string::npos) << logText();

    // The atlas finds one sheet file per category written, by the number in its name, and the
    // categories of the map document know each of them but the postcode areas, which the map
    // does not draw (their points are read by identifier).
    std::set<int> numbers, written;
    for (const AtlasCategoriser::SheetCategory& item :
         open.atlas.engineCategoryItems(AtlasCategoriser::FileGraphic, AtlasComposer::SheetOpen))
        numbers.insert(item.number);
    for (const AtlasReport::Category& c : report.categories) {
        written.insert(c.number);
        EXPECT_EQ(open.categories.category(static_cast<std::uint16_t>(c.number)) != nullptr, c.number != 33)
            << c.number;
    }
    EXPECT_EQ(numbers, written);
    for (const int withRows : {1, 30, 40})
        EXPECT_EQ(written.count(withRows), 1u) << withRows;

    // The full-detail floor of every category holds every entity once, with the flags the
    // converter steers by; the widest floor of the roads still shows something.
    for (const AtlasReport::Category& c : report.categories) {
        SCOPED_TRACE(c.name);
        if (c.number == 33)
            continue;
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

    // The import wizard finds pictures to propose for imported points in the picture folder.
    const fs::path importIcons = fs::path(open.atlas.item(L"images")) / "import";
    int icons = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(importIcons)) {
        EXPECT_FALSE(QImage(QString::fromStdString(entry.path().string())).isNull()) << entry.path();
        ++icons;
    }
    EXPECT_GE(icons, 8);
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
    // Points of interest mapped as areas keep their way's id negated, a relation's below all ways'.
    int areas = 0;
    for (Sampled& s : all)
        if (s.id < 0) {
            ++areas;
            s.kind = -s.id >= (std::int64_t(1) << 48) ? 'r' : 'w';
            s.id = s.kind == 'r' ? -s.id - (std::int64_t(1) << 48) : -s.id;
        }
    EXPECT_GT(areas, 0);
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
    ASSERT_TRUE(finder.entities(tie_deps::kPointsOfInterestCategory, 0xFFFF, middle, 1, 0, found));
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

// A road way is cut into pieces at its junctions (nodes that two road ways share, or one way
// twice; nodes at one map position count as one) and at barriers closed to motor vehicles, so
// that each piece is one routing edge: the
// road category holds one entity per piece at the full detail, more entities than the extract
// has road ways (a way crossed by three others in its middle is four entities); its sheet file
// holds more still, because roads of the higher classes are copied into the wider floors. The list of pieces beside the sheet names each entity's way and nodes: no piece
// passes a junction, and every piece ends at one.
TEST_P(AtlasBuilder, RoadWaysAreCutAtTheirJunctionsIntoOneEntityPerPiece)
{
    ORBISK_REQUIRE_SHARED_DATA(extract, std::string("osm/") + GetParam());
    const Built& b = built(extract);
    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    struct Roads : osmium::handler::Handler {
        void node(const osmium::Node& node)
        {
            if (node.tags()["barrier"] && roadnet::stopsMotorVehicles(node.tags()))
                barriers.insert(node.id());
        }
        void way(const osmium::Way& way)
        {
            sheetgen::Tags tags;
            for (const osmium::Tag& tag : way.tags())
                tags.emplace_back(tag.key(), tag.value());
            int model = 0;
            std::string value;
            if (atlasgen::build::classifyTags(dmLine, tags, model, value) != tie_deps::kRoadCategory)
                return;
            // Nodes at one map position are one node.
            std::vector<std::int64_t> nodes;
            for (const osmium::NodeRef& ref : way.nodes()) {
                if (!ref.location().valid())
                    continue;
                const std::pair<long, long> at{std::lround(ref.location().lon() * 3600000.0),
                                               std::lround(ref.location().lat() * 3600000.0)};
                const std::int64_t node = positions.try_emplace(at, ref.ref()).first->second;
                if (node != ref.ref())
                    merged[ref.ref()] = node;
                if (nodes.empty() || nodes.back() != node)
                    nodes.push_back(node);
            }
            if (nodes.size() < 2)
                return;
            ++count;
            for (const std::int64_t node : nodes)
                ++uses[node];
            uses[nodes.front()] += 2;
            uses[nodes.back()] += 2;
            ways.push_back(std::move(nodes));
        }
        bool junction(std::int64_t node) const
        {
            const auto found = uses.find(node);
            return found != uses.end() && (found->second >= 2 || barriers.count(node) ||
                                           std::any_of(merged.begin(), merged.end(), [&](const auto& m) {
                                               return m.second == node && barriers.count(m.first);
                                           }));
        }
        std::map<std::pair<long, long>, std::int64_t> positions;
        std::map<std::int64_t, std::int64_t> merged;
        int count = 0;
        std::map<std::int64_t, int> uses;
        std::set<std::int64_t> barriers;
        std::vector<std::vector<std::int64_t>> ways;
    } roads;
    Index index;
    osmium::handler::NodeLocationsForWays<Index> locations(index);
    locations.ignore_errors();
    osmium::io::Reader input(extract.string(), osmium::osm_entity_bits::node | osmium::osm_entity_bits::way);
    osmium::apply(input, locations, roads);
    input.close();
    int pieces = 0;
    for (const std::vector<std::int64_t>& way : roads.ways)
        pieces += 1 + static_cast<int>(std::count_if(way.begin() + 1, way.end() - 1,
                                                     [&](std::int64_t node) { return roads.junction(node); }));

    const auto road = std::find_if(b.report.categories.begin(), b.report.categories.end(),
                                   [](const AtlasReport::Category& c) { return c.number == tie_deps::kRoadCategory; });
    ASSERT_NE(road, b.report.categories.end());
    EXPECT_GT(pieces, roads.count);
    EXPECT_EQ(road->entities, pieces);
    EXPECT_GT(road->copies, 0);

    OpenAtlas open(b.report);
    Collector all;
    open.load(all, tie_deps::kRoadCategory, 1000, grown(b.report.boundary));
    EXPECT_EQ(static_cast<int>(all.ids.size()), pieces);

    const std::vector<roadnet::RoadPiece> listed =
        roadnet::readRoadPieces(b.report.sheetFolder / roadnet::kRoadNodesFile);
    ASSERT_EQ(static_cast<int>(listed.size()), pieces);
    std::set<std::pair<int, int>> spots;
    for (const MpvIdsEx& ids : all.ids)
        spots.insert({ids.m_plot, ids.m_entity});
    for (const roadnet::RoadPiece& piece : listed) {
        EXPECT_TRUE(spots.count({piece.plot, piece.entity})) << piece.plot << "/" << piece.entity;
        EXPECT_TRUE(roads.junction(piece.nodes.front()) && roads.junction(piece.nodes.back())) << piece.way;
        EXPECT_TRUE(std::none_of(piece.nodes.begin() + 1, piece.nodes.end() - 1,
                                 [&](std::int64_t node) { return roads.junction(node); }))
            << "way " << piece.way;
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

// The older Monaco extract was cut along a polygon, so its coast ends short of its box: closed
// along the edge of its data, the harbour and the open sea are water again.
TEST(AtlasBuilderInput, AnExtractCutShortOfItsBoxStillGetsItsSea)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    ORBISK_REQUIRE_SHARED_DATA(extract, "osm/monaco.osm.gz");
    orbisk::test::TempDir dir;
    LogCapture log;
    const AtlasReport report = atlasgen::buildAtlas(extract, dir.path(), "monaco_vel");
    EXPECT_EQ(log.text().find("cannot be closed"), std::string::npos) << log.text();
    OpenAtlas open(report);
    Collector water;
    open.load(water, 12, 1000, grown(report.boundary));
    const auto at = [](double lon, double lat) {
        return TmPoint<int>(static_cast<int>(std::lround(lon * 3600000)), static_cast<int>(std::lround(lat * 3600000)));
    };
    const auto wet = [&](const TmPoint<int>& p) {
        return std::any_of(water.points.begin(), water.points.end(),
                           [&](const auto& ring) { return sheetgen::insideRing(ring, p); });
    };
    EXPECT_TRUE(wet(at(7.4240, 43.7350))) << "Port Hercule";
    EXPECT_TRUE(wet(at(7.4300, 43.7330))) << "off the harbour";
    EXPECT_FALSE(wet(at(7.4283, 43.7393))) << "the casino";
    EXPECT_FALSE(wet(at(7.4210, 43.7310))) << "Monaco-Ville";
}

// A hand-written extract whose header declares a box at 10° E, 50° N, 0.02° on a side, built into
// a sheet: what the build logged, and the sea drawn. Places are shares of the box (x east, y north)
// from its south-west corner.
class DeclaredBoxExtract {
public:
    struct Place {
        const char* name;
        double x, y;
        bool water;
    };

    static TmPoint<int> at(double x, double y)
    {
        return TmPoint<int>(static_cast<int>(std::lround((10 + 0.02 * x) * 3600000)),
                            static_cast<int>(std::lround((50 + 0.02 * y) * 3600000)));
    }

    static std::string node(int id, double x, double y)
    {
        char line[160];
        std::snprintf(line, sizeof line, "<node id='%d' lat='%.7f' lon='%.7f'/>", id, 50 + 0.02 * y, 10 + 0.02 * x);
        return line;
    }

    static std::string coastline(int id, const std::vector<int>& nodes)
    {
        std::string way = "<way id='" + std::to_string(id) + "'>";
        for (const int node : nodes)
            way += "<nd ref='" + std::to_string(node) + "'/>";
        return way + "<tag k='natural' v='coastline'/></way>";
    }

    // The extract of these nodes and ways.
    explicit DeclaredBoxExtract(const std::string& content)
    {
        orbisk::test::TempDir dir;
        orbisk::test::writeFile(dir / "harbour.osm", "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>"
                                                     "<bounds minlat='50' minlon='10' maxlat='50.02' maxlon='10.02'/>" +
                                                         content + "</osm>\n");
        LogCapture log;
        const AtlasReport report = atlasgen::buildAtlas(dir / "harbour.osm", dir / "out", "monaco_vel");
        said = log.text();
        OpenAtlas open(report);
        // The sea fills the box beyond the features that make the sheet's boundary.
        const TmPoint<int> southWest = at(0, 0), northEast = at(1, 1);
        open.load(m_water, 12, 1000, grown(TmRect<int>(southWest.x, southWest.y, northEast.x, northEast.y)));
    }

    void expectPlaces(const std::vector<Place>& places) const
    {
        for (const Place& place : places) {
            const TmPoint<int> p = at(place.x, place.y);
            EXPECT_EQ(std::any_of(m_water.points.begin(), m_water.points.end(),
                                  [&](const auto& ring) { return sheetgen::insideRing(ring, p); }),
                      place.water)
                << place.name;
        }
    }

    std::string said;

private:
    Collector m_water;
};

// A harbour town cut out of the map by the extract's box: its coast leaves the box through the
// south edge round two headlands and comes back, ways end at nodes beyond the box that the extract
// left out, the harbour's way lacks a node in the middle of the town, an island lies in the sea,
// one of two ways and one cut by the box. On the drawn sheet the town, the headlands and the
// islands are land; the sea, the bays and the harbour basin are water, in three areas that the
// headlands part. (Reading each run of a cut way's located nodes as a way of its own broke the
// harbour's chain: the town was drawn as sea, the basin as land, the islands in no sea.)
TEST(AtlasBuilderInput, ACoastTheBoxCutsManyTimesKeepsLandAndWaterApart)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    struct Node {
        int id;
        double x, y;
    };
    // Beyond the box, or left out in the town: in the ways, not in the extract.
    const std::set<int> leftOut{1, 6, 7, 13, 18, 19, 22, 40, 41};
    const std::vector<Node> nodes{
        {1, -0.1, 0.4},   {2, 0.01, 0.4},   {3, 0.15, 0.4},   {4, 0.19, 0.1},  {5, 0.21, 0.01},  {6, 0.22, -0.1},
        {7, 0.3, -0.1},   {8, 0.31, 0.01},  {9, 0.33, 0.2},   {10, 0.4, 0.4},  {11, 0.45, 0.4},  {12, 0.45, 0.6},
        {13, 0.52, 0.6},  {14, 0.6, 0.6},   {15, 0.6, 0.4},   {16, 0.7, 0.4},  {17, 0.76, 0.01}, {18, 0.78, -0.1},
        {19, 0.86, -0.1}, {20, 0.87, 0.01}, {21, 0.99, 0.4},  {22, 1.1, 0.4},  {30, 0.5, 0.15},  {31, 0.6, 0.15},
        {32, 0.6, 0.25},  {33, 0.5, 0.25},  {40, 0.9, -0.05}, {41, 0.97, -0.05}, {42, 0.97, 0.015}, {43, 0.9, 0.015},
        {50, 0.42, 0.1},  {51, 0.46, 0.1},  {52, 0.46, 0.14}, {53, 0.42, 0.14},
        // The town's streets, north of the coast.
        {60, 0.05, 0.8},  {61, 0.95, 0.8},  {62, 0.3, 0.45},  {63, 0.3, 0.99}, {64, 0.8, 0.45},  {65, 0.8, 0.99}};
    const std::vector<std::pair<int, std::vector<int>>> coast{
        {100, {1, 2, 3, 4, 5, 6}},     {101, {6, 7, 8, 9, 10, 11}},   {102, {11, 12, 13, 14, 15}},
        {103, {15, 16, 17, 18, 19, 20, 21, 22}}, {200, {30, 31, 32, 33, 30}}, {201, {40, 41, 42, 43, 40}},
        {202, {50, 51, 52}},           {203, {52, 53, 50}}};
    std::string xml;
    for (const Node& node : nodes)
        if (!leftOut.count(node.id))
            xml += DeclaredBoxExtract::node(node.id, node.x, node.y);
    // Listed out of order: the sea joins them.
    for (auto way = coast.rbegin(); way != coast.rend(); ++way)
        xml += DeclaredBoxExtract::coastline(way->first, way->second);
    xml += "<way id='300'><nd ref='60'/><nd ref='61'/><tag k='highway' v='residential'/><tag k='name' v='Quai'/></way>"
           "<way id='301'><nd ref='62'/><nd ref='63'/><tag k='highway' v='residential'/></way>"
           "<way id='302'><nd ref='64'/><nd ref='65'/><tag k='highway' v='residential'/></way>";
    const DeclaredBoxExtract extract(xml);
    const std::string& said = extract.said;
    EXPECT_NE(said.find("Sea: 3 water areas from 8 coastline ways, 2 islands cut in"), std::string::npos) << said;
    EXPECT_EQ(said.find("lies in no sea"), std::string::npos) << said;
    EXPECT_EQ(said.find("cannot be closed"), std::string::npos) << said;

    extract.expectPlaces({{"the town's west", 0.3, 0.8, false},
                          {"the town's east", 0.8, 0.7, false},
                          {"the town above the harbour", 0.52, 0.7, false},
                          {"the town by the gap in the harbour's way", 0.52, 0.62, false},
                          {"the west headland", 0.26, 0.05, false},
                          {"the east headland", 0.81, 0.05, false},
                          {"the island", 0.55, 0.2, false},
                          {"the island of two ways", 0.44, 0.12, false},
                          {"the island the box cuts", 0.935, 0.007, false},
                          {"the harbour basin", 0.52, 0.5, true},
                          {"the harbour's mouth", 0.52, 0.41, true},
                          {"the west bay", 0.05, 0.2, true},
                          {"the open sea", 0.5, 0.05, true},
                          {"between the islands", 0.65, 0.2, true},
                          {"the east bay", 0.95, 0.1, true},
                          {"north of the cut island", 0.935, 0.03, true}});
}

// A harbour town cut out of the map by the extract's box, its nodes far apart: the coast's first
// and last nodes in the box lie 6 % of the box from its edges, farther than a coast may end and
// still be taken to the edge of the box or of the data, which fills the box. The box is the one the
// extract declares, so what it left out lies beyond it: the coast left the box there and runs
// straight out, whether the extract left out the coast's nodes beyond the box or, at its start, the
// whole way that leads in (a cutting tool leaves out a way whose first node lies beyond the box).
// The basin and the sea are water up to the edges, the town land. (These coasts were taken as
// broken and no sea was drawn.)
TEST(AtlasBuilderInput, ACoastThatEndsDeepInTheDeclaredBoxLeftItThere)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    // The coast, land north: in from the west, round the harbour basin, out to the east. Its first
    // and last nodes (1 and 8) lie beyond the box.
    const std::vector<std::pair<double, double>> coast{{-0.1, 0.3}, {0.06, 0.3}, {0.4, 0.35}, {0.4, 0.6},
                                                       {0.6, 0.6},  {0.6, 0.35}, {0.94, 0.3}, {1.1, 0.3}};
    const struct {
        const char* name;
        std::vector<int> way;
    } cuts[] = {{"the nodes beyond the box left out", {1, 2, 3, 4, 5, 6, 7, 8}},
                {"the way that leads in left out", {2, 3, 4, 5, 6, 7, 8}}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        std::string xml;
        for (int id = 2; id <= 7; ++id)
            xml += DeclaredBoxExtract::node(id, coast[id - 1].first, coast[id - 1].second);
        // A street across the town, and a node out at sea: the data fills the box.
        xml += DeclaredBoxExtract::node(20, 0.01, 0.8) + DeclaredBoxExtract::node(21, 0.99, 0.8) +
               DeclaredBoxExtract::node(22, 0.5, 0.01) + DeclaredBoxExtract::coastline(100, cut.way) +
               "<way id='300'><nd ref='20'/><nd ref='21'/><tag k='highway' v='residential'/></way>";
        const DeclaredBoxExtract extract(xml);
        EXPECT_NE(extract.said.find("Sea: 1 water areas"), std::string::npos) << extract.said;
        EXPECT_EQ(extract.said.find("cannot be closed"), std::string::npos) << extract.said;
        extract.expectPlaces({{"the town", 0.5, 0.8, false},
                              {"the quay west of the basin", 0.3, 0.5, false},
                              {"the quay east of the basin", 0.8, 0.5, false},
                              {"the town between the coast's first node and the edge", 0.03, 0.35, false},
                              {"the town between the coast's last node and the edge", 0.97, 0.35, false},
                              {"the harbour basin", 0.5, 0.5, true},
                              {"the open sea", 0.5, 0.1, true},
                              {"the sea between the coast's first node and the edge", 0.03, 0.25, true},
                              {"the sea between the coast's last node and the edge", 0.97, 0.25, true}});
    }
}

// A coast the builder cannot close into consistent sea (one of its ways is missing from the
// extract, so a chain ends in the middle of the town) gets no sea at all rather than sea over the
// town, and the log says so.
TEST(AtlasBuilderInput, ACoastThatCannotBeClosedDrawsNoSea)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    orbisk::test::TempDir dir;
    orbisk::test::writeFile(
        dir / "broken.osm",
        "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>"
        "<bounds minlat='50' minlon='10' maxlat='50.02' maxlon='10.02'/>"
        "<node id='1' lat='50.006' lon='10'/><node id='2' lat='50.006' lon='10.008'/>"
        "<node id='3' lat='50.006' lon='10.012'/><node id='4' lat='50.006' lon='10.02'/>"
        "<node id='5' lat='50.004' lon='10.0'/><node id='6' lat='50.004' lon='10.02'/>"
        "<node id='7' lat='50.015' lon='10.005'/><node id='8' lat='50.015' lon='10.015'/>"
        // The strait's north shore runs east with the land north of it; its middle way is missing.
        "<way id='10'><nd ref='1'/><nd ref='2'/><tag k='natural' v='coastline'/></way>"
        "<way id='12'><nd ref='3'/><nd ref='4'/><tag k='natural' v='coastline'/></way>"
        // The south shore runs west with the land south of it.
        "<way id='13'><nd ref='6'/><nd ref='5'/><tag k='natural' v='coastline'/></way>"
        "<way id='20'><nd ref='7'/><nd ref='8'/><tag k='highway' v='residential'/></way>"
        "</osm>\n");
    LogCapture log;
    const AtlasReport report = atlasgen::buildAtlas(dir / "broken.osm", dir / "out", "monaco_vel");
    const std::string said = log.text();
    EXPECT_NE(said.find("cannot be closed"), std::string::npos) << said;
    EXPECT_NE(said.find("would cover land"), std::string::npos) << said;
    EXPECT_NE(said.find("Sea: 0 water areas"), std::string::npos) << said;
    const auto water = std::find_if(report.categories.begin(), report.categories.end(),
                                    [](const AtlasReport::Category& c) { return c.number == 12; });
    EXPECT_TRUE(water == report.categories.end() || water->entities == 0);
}

INSTANTIATE_TEST_SUITE_P(Extracts, AtlasBuilder, ::testing::Values("monaco.osm.pbf", "andorra.osm.pbf"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

// The table of an imported data set, as the import writes it, under the name the atlas gives it
// (its sheet id, as table and sheet): the builder's database configuration makes it searchable by
// the words of its names, named in the bubble and labelled on the map.
TEST(AtlasBuilderInput, AnImportedTableIsSearchedNamedAndLabelled)
{
    orbisk::test::TempDir dir;
    atlasgen::build::writeDbsConfig(dir / "dbs_config.xml", {});
    const std::string sheet = "import_0";
    fs::create_directories(dir / sheet);
    {
        tie::base db;
        tie_engine::driverTtr driver(std::vector<tie_engine::driverTtr::_pathPair>{{"", (dir / sheet).wstring()}},
                                     false, false);
        db.registerDriver(&driver);
        std::vector<tie::attrInfo> columns{tie::attrInfo("ID", tie::_uint), tie::attrInfo("NAME", tie::_wstring),
                                           tie::attrInfo("NOTE", tie::_wstring)};
        for (tie::attrInfo& column : columns)
            column.setNotNull(true);
        columns[0].setUnique(true);
        columns[0].setVisible(false);
        db.createRelation("ttr", sheet, columns, nullptr);
        std::vector<tie::projItem> inputs;
        for (const tie::attrInfo& column : columns)
            inputs.emplace_back(tie::reference(sheet, column.name()));
        tie::query insert(&db, tie::scheme(tie::_insert, inputs, tie::predItem(tie::trueNode())));
        ASSERT_TRUE(insert.exec());
        int id = 0;
        for (const wchar_t* name : {L"Fontvieille", L"La Condamine", L"Monte Carlo"})
            insert.input({tie::atom(id++, tie::_uint), tie::atom(std::wstring(name)), tie::atom(std::wstring(L"depot"))});
        insert.free(false, false);
        db.unRegisterDriver(&driver);
    }

    tie::base db;
    tie_engine::driverTtr driver(std::vector<tie_engine::driverTtr::_pathPair>{{sheet + "/", (dir / sheet).wstring()}},
                                 true, true);
    db.registerDriver(&driver);
    ASSERT_NE(db.rel(sheet + "/" + sheet), nullptr);
    ImportConfig depots;
    depots.m_name = L"Depots";
    const std::uint16_t index = velm::atlasID2Index(sheet.c_str());
    const std::vector<tie_deps::DbsConfig::ImportInfo> imports{{depots, index, index}};
    Identity translate;
    tie_deps::DbsConfig config;
    config.init((dir / "dbs_config.xml").wstring(), translate, {L"D"}, &imports);

    // The bubble's name and details, and the label on the map, of the second row.
    for (const wchar_t* purpose : {L"L", L"I", L"T"}) {
        SCOPED_TRACE(velm::unicode::toUtf8(purpose));
        tie_deps::Lookup lookup;
        lookup.init(&db, config, purpose);
        const std::vector<std::wstring> texts = lookup.info(DbsIds(index, index, 1));
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[0], L"Depots");
        EXPECT_EQ(texts[1], L"La Condamine");
        lookup.free();
    }

    // The search panel's category of the data set finds a row by the beginning of a word.
    const tie_deps::TDBCategory* category = nullptr;
    for (const tie_deps::TDBCategory& c : config.dbCategories())
        if (c.name == sheet)
            category = &c;
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->userName, L"Depots");
    {
        tie::query search(&db, tie_deps::fromXml::adaptScheme(category->beginScheme, sheet));
        search.parameters({tie::atom(std::wstring(L"Cond"))});
        ASSERT_TRUE(search.exec());
        std::vector<std::wstring> found;
        while (search.fetch())
            found.push_back(search.output()[0].getWstring());
        EXPECT_EQ(found, std::vector<std::wstring>{L"La Condamine"});
    }
    db.unRegisterDriver(&driver);
}

// The shipped database configuration gives imported data sets the template the builder writes.
TEST(AtlasBuilderInput, TheShippedImportTemplateIsTheBuildersOwn)
{
    const auto importTemplate = [](const fs::path& file) {
        std::string text = orbisk::test::readFile(file);
        const std::size_t name = text.find("<name>import</name>");
        const std::size_t begin = text.rfind("<db_template>", name);
        const std::size_t end = text.find("</db_template>", name);
        if (name == std::string::npos || begin == std::string::npos || end == std::string::npos)
            return std::string();
        std::string element;
        bool inTag = false;
        // The elements and their texts, without the blanks that lay them out.
        for (char c : text.substr(begin, end - begin)) {
            if (c == '<')
                inTag = true;
            else if (c == '>')
                inTag = false;
            if (inTag || !std::isspace(static_cast<unsigned char>(c)) || (!element.empty() && element.back() != '>'))
                element += c;
        }
        return element;
    };
    orbisk::test::TempDir dir;
    atlasgen::build::writeDbsConfig(dir / "dbs_config.xml", {});
    const std::string built = importTemplate(dir / "dbs_config.xml");
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(importTemplate(ORBISK_SOURCE_DIR "/main/data/dbs_config.xml"), built);
}

TEST(AtlasBuilderInput, BadInputIsRefusedWithAMessage)
{
    orbisk::test::TempDir dir;
    orbisk::test::writeFile(dir / "monaco.osm.pbf", "not a protobuf file at all");
    orbisk::test::writeFile(dir / "nowhere.osm", "<osm/>");
    // Nothing the map shows: one untagged node; nodes and no ways.
    orbisk::test::writeFile(dir / "one.osm", "<osm version='0.6'><node id='1' lat='43.7' lon='7.4'/></osm>");
    orbisk::test::writeFile(dir / "nodes.osm", "<osm version='0.6'><node id='1' lat='43.7' lon='7.4'/>"
                                               "<node id='2' lat='43.8' lon='7.5'><tag k='note' v='x'/></node></osm>");
    fs::create_directories(dir / "folder.osm");
    const struct {
        fs::path extract;
        std::string sheet;
        std::string message;
        fs::path style = atlasgen::defaultStyleFolder();
    } cases[] = {
        {dir / "missing.osm.pbf", "monaco_vel", "no extract"},
        {dir / "nowhere.osm", "", "version"},
        {dir / "nowhere.osm", "import_0", "is no map sheet"},
        {dir / "nowhere.osm", "saxony_vel", "no map document", dir.path()},
        {dir / "monaco.osm.pbf", "", ""},
        {dir / "folder.osm", "monaco_vel", "is a folder"},
        {dir / "one.osm", "monaco_vel", "holds nothing the map shows"},
        {dir / "nodes.osm", "monaco_vel", "holds nothing the map shows"},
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

// An atlas opened from its description alone knows the area of its sheet from the sheet's data set
// description, so a view that flattens the earth at the middle of that area shows true metres
// both ways: the scale bar's length in pixels times the zoom is the distance on the ground, at
// 55° north as on the equator (with no area, the view took the equator and spread a map at 55°
// north 1.7 times east to west).
TEST(AtlasBuilderInput, AViewOpenedFromTheDescriptionAloneShowsTrueMetres)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    constexpr double kPi = 3.14159265358979323846, kEarthRadius = 6378137.0;
    for (const double latitude : {55.0, 0.0}) {
        SCOPED_TRACE(latitude);
        orbisk::test::TempDir dir;
        char xml[1024];
        std::snprintf(xml, sizeof xml,
                      "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>"
                      "<node id='1' lat='%.4f' lon='10.00'/><node id='2' lat='%.4f' lon='10.02'/>"
                      "<node id='3' lat='%.4f' lon='10.02'/>"
                      "<way id='10'><nd ref='1'/><nd ref='2'/><nd ref='3'/><tag k='highway' v='residential'/></way>"
                      "</osm>\n",
                      latitude, latitude, latitude + 0.01);
        orbisk::test::writeFile(dir / "small.osm", xml);
        const AtlasReport report = atlasgen::buildAtlas(dir / "small.osm", dir / "out", "monaco_vel");

        // The sheet's area as the atlas reads it from the description and the data set it names.
        AtlasTree atlas(filedriver::FilePath(report.description.wstring()));
        const AtlasComposer::Sheet sheet = atlas.sheetSafe(L"monaco_vel");
        EXPECT_EQ(sheet.boundary, report.boundary);
        const TmRect<int>& area = sheet.boundary;
        ASSERT_LE(area.x0, area.x1);
        EXPECT_NEAR(area.x0, 10.00 * 3600000, 1);
        EXPECT_NEAR(area.x1, 10.02 * 3600000, 1);
        EXPECT_NEAR(area.y0, latitude * 3600000, 1);
        EXPECT_NEAR(area.y1, (latitude + 0.01) * 3600000, 1);

        convertor::ScreenProjector view;
        char recipe[64];
        std::snprintf(recipe, sizeof recipe, "[Flatten(%lf)]", area.cty() / 3600000.0);
        view.setCalculateRecipe(recipe);
        view.setBoundary(area);
        convertor::ViewParameters at;
        at.m_centreX = area.ctx();
        at.m_centreY = area.cty();
        at.m_zoom = 2000; // 2 m a pixel: a bar of 100 pixels says 200 m
        view.reset(TmSize<int>(800, 600), at);
        const double bar = 100 * at.m_zoom / 1000.0;
        // The points that bar's length away from the centre east and north on the ground.
        const double lat = area.cty() / 3600000.0 * kPi / 180;
        const double degreesEast = bar / (kEarthRadius * std::cos(lat)) * 180 / kPi;
        const double degreesNorth = bar / kEarthRadius * 180 / kPi;
        TmPoint<int> centre(area.ctx(), area.cty());
        TmPoint<int> east(area.ctx() + static_cast<int>(std::lround(degreesEast * 3600000)), area.cty());
        TmPoint<int> north(area.ctx(), area.cty() + static_cast<int>(std::lround(degreesNorth * 3600000)));
        for (TmPoint<int>* p : {&centre, &east, &north})
            view.projectF(*p);
        EXPECT_NEAR(std::hypot(east.x - centre.x, east.y - centre.y), 100, 1);
        EXPECT_NEAR(std::hypot(north.x - centre.x, north.y - centre.y), 100, 1);
    }
}

TmPoint<int> at(double lon, double lat)
{
    return TmPoint<int>(static_cast<int>(std::lround(lon * 3600000)), static_cast<int>(std::lround(lat * 3600000)));
}

bool insideAny(const Collector& areas, const TmPoint<int>& p)
{
    return std::any_of(areas.points.begin(), areas.points.end(),
                       [&](const auto& ring) { return sheetgen::insideRing(ring, p); });
}

// Multipolygons become areas with holes: a building with a courtyard, a lake tagged the old way
// (on its outer way, drawn once) with an island; one whose ring stays open is logged by id and
// skipped. Points of interest mapped as areas, a closed way and a multipolygon, get an icon
// inside the area with their name and a row of the points of interest.
TEST(AtlasBuilderInput, MultipolygonsHaveHolesAndAreasGetTheirPointsOfInterest)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    // Squares of nodes n..n+3 from (lon, lat) with a side of d degrees, anticlockwise.
    std::string xml = "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>";
    const auto square = [&xml](int n, double lon, double lat, double d) {
        const double corners[4][2] = {{lon, lat}, {lon + d, lat}, {lon + d, lat + d}, {lon, lat + d}};
        for (int k = 0; k < 4; ++k)
            xml += "<node id='" + std::to_string(n + k) + "' lon='" + std::to_string(corners[k][0]) + "' lat='" +
                   std::to_string(corners[k][1]) + "'/>";
    };
    const auto way = [&xml](int id, int n, const std::string& tags, bool closed = true) {
        xml += "<way id='" + std::to_string(id) + "'>";
        for (int k = 0; k < 4; ++k)
            xml += "<nd ref='" + std::to_string(n + k) + "'/>";
        if (closed)
            xml += "<nd ref='" + std::to_string(n) + "'/>";
        xml += tags + "</way>";
    };
    square(1, 7.420, 43.730, 0.002);  // the building
    square(5, 7.4205, 43.7305, 0.001); // its courtyard
    square(11, 7.430, 43.730, 0.004); // the lake
    square(15, 7.431, 43.731, 0.001); // its island
    square(21, 7.440, 43.730, 0.001); // a building whose ring stays open
    square(31, 7.450, 43.730, 0.001); // a car park
    square(41, 7.460, 43.730, 0.002); // a school with a yard
    square(45, 7.4605, 43.7305, 0.001);
    way(100, 1, "");
    way(101, 5, "");
    way(110, 11, "<tag k='natural' v='water'/><tag k='name' v='Lac'/>");
    way(111, 15, "");
    way(120, 21, "", false);
    way(130, 31, "<tag k='amenity' v='parking'/><tag k='name' v='Parking des Pêcheurs'/>");
    way(140, 41, "");
    way(141, 45, "");
    const auto relation = [&xml](int id, int outer, int inner, const std::string& tags) {
        xml += "<relation id='" + std::to_string(id) + "'><member type='way' ref='" + std::to_string(outer) +
               "' role='outer'/>" +
               (inner ? "<member type='way' ref='" + std::to_string(inner) + "' role='inner'/>" : std::string()) +
               "<tag k='type' v='multipolygon'/>" + tags + "</relation>";
    };
    relation(200, 100, 101, "<tag k='building' v='yes'/>");
    relation(210, 110, 111, "");
    relation(220, 120, 0, "<tag k='building' v='yes'/>");
    relation(240, 140, 141, "<tag k='amenity' v='school'/><tag k='name' v='Lycée Albert Iᵉʳ'/>");
    xml += "</osm>\n";
    orbisk::test::TempDir dir;
    orbisk::test::writeFile(dir / "areas.osm", xml);
    LogCapture log;
    const AtlasReport report = atlasgen::buildAtlas(dir / "areas.osm", dir / "out", "monaco_vel");
    EXPECT_NE(log.text().find("Multipolygon 220"), std::string::npos) << log.text();
    EXPECT_EQ(report.multipolygonAreas, 2u) << "the school is no area of the map, only its point";
    EXPECT_EQ(report.areaPoints, 2u);
    std::map<int, int> entities;
    for (const AtlasReport::Category& c : report.categories)
        entities[c.number] = c.entities;
    EXPECT_EQ(entities, (std::map<int, int>{{12, 1}, {14, 1}, {30, 2}}));

    OpenAtlas open(report);
    Collector buildings, water, icons;
    open.load(buildings, 14, 1000, grown(report.boundary));
    open.load(water, 12, 1000, grown(report.boundary));
    open.load(icons, 30, 1000, grown(report.boundary));
    EXPECT_TRUE(insideAny(buildings, at(7.4202, 43.7310)));
    EXPECT_FALSE(insideAny(buildings, at(7.4210, 43.7310))) << "the courtyard";
    EXPECT_TRUE(insideAny(water, at(7.4302, 43.7302)));
    EXPECT_FALSE(insideAny(water, at(7.4315, 43.7315))) << "the island";

    // Each icon lies inside its area and outside the school's yard; its row has the area's name.
    ASSERT_EQ(icons.points.size(), 2u);
    const Ring park{at(7.450, 43.730), at(7.451, 43.730), at(7.451, 43.731), at(7.450, 43.731), at(7.450, 43.730)};
    const Ring school = sheetgen::bridgeHoles(
        {{at(7.460, 43.730), at(7.462, 43.730), at(7.462, 43.732), at(7.460, 43.732), at(7.460, 43.730)},
         {{at(7.4605, 43.7305), at(7.4615, 43.7305), at(7.4615, 43.7315), at(7.4605, 43.7315), at(7.4605, 43.7305)}}});
    std::set<std::wstring> names;
    for (std::size_t i = 0; i < icons.points.size(); ++i) {
        const TmPoint<int> p = icons.points[i].front();
        EXPECT_TRUE(sheetgen::insideRing(park, p) || sheetgen::insideRing(school, p)) << p.x << "," << p.y;
        std::vector<DbsIds> row;
        open.convert.mpv2dbs({icons.ids[i]}, row);
        ASSERT_EQ(row.size(), 1u);
        std::wstring name, type, description, number;
        open.lookup.info(row[0], name, type, description, number);
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::wstring>{L"Parking des Pêcheurs", L"Lycée Albert Iᵉʳ"}));
    // Their rows name the areas they stand for, apart from the ids of nodes.
    std::set<std::int64_t> ids;
    for (const auto& [row, id] : open.rowIds("poi"))
        ids.insert(id);
    EXPECT_EQ(ids, (std::set<std::int64_t>{-130, -((std::int64_t(1) << 48) + 240)}));
}

// House numbers of address nodes and building outlines reach the road piece of their street:
// for a street running east, north is its left; each side shows the numbers nearest its ends,
// and a number of another street, or too far from this one, stays off it.
TEST(AtlasBuilderInput, HouseNumbersStandAtTheEndsOfTheirStreet)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    orbisk::test::TempDir dir;
    orbisk::test::writeFile(
        dir / "numbers.osm",
        "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>"
        "<node id='1' lat='43.7300' lon='7.4200'/><node id='2' lat='43.7300' lon='7.4250'/>"
        "<node id='3' lat='43.7300' lon='7.4300'/><node id='4' lat='43.7350' lon='7.4200'/>"
        "<node id='5' lat='43.7350' lon='7.4300'/>"
        "<node id='10' lat='43.7301' lon='7.4205'><tag k='addr:housenumber' v='1'/>"
        "<tag k='addr:street' v='Rue Grimaldi'/></node>"
        "<node id='11' lat='43.7301' lon='7.4250'><tag k='addr:housenumber' v='3'/>"
        "<tag k='addr:street' v='Rue Grimaldi'/></node>"
        "<node id='12' lat='43.7301' lon='7.4295'><tag k='addr:housenumber' v='5bis'/>"
        "<tag k='addr:street' v='Rue Grimaldi'/></node>"
        "<node id='13' lat='43.7299' lon='7.4206'><tag k='addr:housenumber' v='2'/>"
        "<tag k='addr:street' v='Rue Grimaldi'/></node>"
        "<node id='14' lat='43.7301' lon='7.4240'><tag k='addr:housenumber' v='99'/>"
        "<tag k='addr:street' v='Rue Caroline'/></node>"
        "<node id='15' lat='43.7330' lon='7.4240'><tag k='addr:housenumber' v='77'/>"
        "<tag k='addr:street' v='Rue Grimaldi'/></node>"
        "<node id='20' lat='43.72985' lon='7.42930'/><node id='21' lat='43.72985' lon='7.42960'/>"
        "<node id='22' lat='43.72960' lon='7.42960'/><node id='23' lat='43.72960' lon='7.42930'/>"
        "<way id='100'><nd ref='1'/><nd ref='2'/><nd ref='3'/><tag k='highway' v='residential'/>"
        "<tag k='name' v='Rue Grimaldi'/></way>"
        "<way id='101'><nd ref='4'/><nd ref='5'/><tag k='highway' v='residential'/>"
        "<tag k='name' v='Rue Caroline'/></way>"
        "<way id='102'><nd ref='20'/><nd ref='21'/><nd ref='22'/><nd ref='23'/><nd ref='20'/>"
        "<tag k='building' v='yes'/><tag k='addr:housenumber' v='8'/><tag k='addr:street' v='Rue Grimaldi'/></way>"
        "</osm>\n");
    const AtlasReport report = atlasgen::buildAtlas(dir / "numbers.osm", dir / "out", "monaco_vel");
    EXPECT_EQ(report.houseNumbers, 1u);

    OpenAtlas open(report);
    Collector roads;
    open.load(roads, tie_deps::kRoadCategory, 1000, grown(report.boundary));
    ASSERT_EQ(roads.ids.size(), 2u);
    std::map<std::wstring, std::vector<std::wstring>> numbers;
    for (const MpvIdsEx& ids : roads.ids) {
        DbsIds row;
        open.convert.mpv2txtRoutable(ids, row);
        std::wstring name, type, description, number;
        open.lookup.info(row, name, type, description, number);
        open.convert.mpv2txtRoutable(ids, numbers[name]);
        EXPECT_EQ((ids.m_flags & 0x04) != 0, name == L"Rue Grimaldi") << velm::unicode::toUtf8(name);
    }
    // Start right, start left, end right, end left.
    EXPECT_EQ(numbers[L"Rue Grimaldi"], (std::vector<std::wstring>{L"2", L"1", L"8", L"5bis"}));
    EXPECT_TRUE(numbers[L"Rue Caroline"].empty());
}

// Nodes out of range are left out, and said: each with its id, and the ways that lose them.
TEST(AtlasBuilderInput, CoordinatesOutOfRangeAreLoggedWithTheirIds)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    orbisk::test::TempDir dir;
    orbisk::test::writeFile(dir / "range.osm",
                            "<osm version='0.6'><node id='1' lat='43.73' lon='7.42'/><node id='2' lat='95' lon='7.43'/>"
                            "<node id='3' lat='43.74' lon='200'/><node id='4' lat='43.75' lon='7.44'/>"
                            "<node id='5' lat='43.735' lon='7.42'/><node id='6' lat='43.755' lon='7.44'/>"
                            "<way id='10'><nd ref='1'/><nd ref='5'/><nd ref='2'/><nd ref='3'/><nd ref='4'/>"
                            "<nd ref='6'/><tag k='highway' v='residential'/></way></osm>");
    LogCapture log;
    const AtlasReport report = atlasgen::buildAtlas(dir / "range.osm", dir / "out", "monaco_vel");
    const std::string text = log.text();
    for (const char* said : {"Node 2 lies out of range", "Node 3 lies out of range", "Way 10: its node 2",
                             "Way 10: its node 3"})
        EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
    ASSERT_EQ(report.categories.size(), 1u);
    EXPECT_EQ(report.categories[0].entities, 2) << "the road keeps its runs of good nodes, no line across the bad";
}

// A broken extract with many nodes out of range: the log lists the first hundred and says how many.
TEST(AtlasBuilderInput, ManyCoordinatesOutOfRangeAreCountedNotEachListed)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    orbisk::test::TempDir dir;
    std::string osm = "<osm version='0.6'><node id='1' lat='43.73' lon='7.42'/><node id='2' lat='43.74' lon='7.43'/>"
                      "<node id='3' lat='43.735' lon='7.42'/>";
    std::string refs = "<nd ref='1'/><nd ref='3'/>";
    for (int id = 100; id < 250; ++id) {
        osm += "<node id='" + std::to_string(id) + "' lat='43.73' lon='190'/>";
        refs += "<nd ref='" + std::to_string(id) + "'/>";
    }
    osm += "<way id='10'>" + refs + "<nd ref='2'/><tag k='highway' v='residential'/></way></osm>";
    orbisk::test::writeFile(dir / "range.osm", osm);
    LogCapture log;
    const AtlasReport report = atlasgen::buildAtlas(dir / "range.osm", dir / "out", "monaco_vel");
    const std::string text = log.text();
    EXPECT_NE(text.find("Node 199 lies out of range"), std::string::npos) << text;
    EXPECT_EQ(text.find("Node 200 lies out of range"), std::string::npos) << text;
    EXPECT_NE(text.find("Way 10: its node 199 "), std::string::npos) << text;
    EXPECT_EQ(text.find("Way 10: its node 200 "), std::string::npos) << text;
    EXPECT_NE(text.find("150 nodes lie out of range and were dropped, 150 times left out of ways"), std::string::npos)
        << text;
    ASSERT_EQ(report.categories.size(), 1u);
    EXPECT_EQ(report.categories[0].entities, 1) << "the road keeps its run of good nodes";
}

// An extract without a date: a café on a named street.
const char kCafeOnAStreet[] = "<osm version='0.6'><node id='1' lat='43.73' lon='7.42'/><node id='2' lat='43.74' lon='7.43'>"
                              "<tag k='amenity' v='cafe'/><tag k='name' v='Café'/></node>"
                              "<way id='10'><nd ref='1'/><nd ref='2'/><tag k='highway' v='residential'/>"
                              "<tag k='name' v='Rue Basse'/></way></osm>";

// Starts the atlas builder as a program of its own, its output dropped.
pid_t startAtlasBuilder(const fs::path& extract, const fs::path& atlas)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(ORBISK_ATLAS_BUILDER, ORBISK_ATLAS_BUILDER, extract.c_str(), atlas.c_str(), "monaco_vel",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Every file below the folder by its relative path, with its bytes.
std::map<std::string, std::string> filesBelow(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.emplace(fs::relative(entry.path(), folder).string(), orbisk::test::readFile(entry.path()));
    return files;
}

// One extract makes one atlas: built twice, each time by a run of the program of its own into the
// same folder under a fixed clock, the atlas is the same, file for file and byte for byte. An
// extract without a date of its own takes the clock's day as its data's.
TEST(AtlasBuilderInput, AnExtractBuiltTwiceGivesTheSameAtlasByteForByte)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    orbisk::test::TempDir dir;
    orbisk::test::writeFile(dir / "undated.osm", kCafeOnAStreet);
    // 2 January 2026, 10:00 UTC.
    const orbisk::test::ScopedEnv clock("SOURCE_DATE_EPOCH", "1767348000");
    const struct {
        fs::path extract;
        const char* version;  // of the atlas's data, in its sheet's id.map
    } cases[] = {{fs::path(ORBISK_SOURCE_DIR) / "data" / "osm" / "monaco.osm.pbf", "201603050"},
                 {dir / "undated.osm", "202601020"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extract.filename().string());
        std::map<std::string, std::string> builds[2];
        for (std::map<std::string, std::string>& build : builds) {
            fs::remove_all(dir / "atlas");
            int status = 0;
            waitpid(startAtlasBuilder(c.extract, dir / "atlas"), &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            build = filesBelow(dir / "atlas");
        }
        ASSERT_TRUE(builds[0].contains("monaco_vel/id.map")) << builds[0].size() << " files";
        EXPECT_NE(builds[0].at("monaco_vel/id.map").find(std::string("<version>") + c.version + "</version>"),
                  std::string::npos)
            << builds[0].at("monaco_vel/id.map");
        std::set<std::string> names[2];
        for (int i = 0; i < 2; ++i)
            for (const auto& [name, bytes] : builds[i])
                names[i].insert(name);
        ASSERT_EQ(names[0], names[1]);
        for (const auto& [name, bytes] : builds[0])
            EXPECT_TRUE(bytes == builds[1].at(name)) << name << " differs between the two builds";
    }
}

// A build killed at random moments over a complete atlas: after each kill the atlas opens, its
// sheet holds every file of a complete build and its style files are whole.
TEST(AtlasBuilderInput, ABuildKilledAtAnyMomentLeavesAWholeAtlas)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    orbisk::test::TempDir dir;
    orbisk::test::writeFile(dir / "small.osm", kCafeOnAStreet);
    const AtlasReport report = atlasgen::buildAtlas(dir / "small.osm", dir / "atlas", "monaco_vel");
    std::set<std::string> complete;
    for (const fs::directory_entry& entry : fs::directory_iterator(report.sheetFolder))
        complete.insert(entry.path().filename().string());
    const std::string map = orbisk::test::readFile(atlasgen::defaultStyleFolder() / "sample_map.xml");
    const std::string album = orbisk::test::readFile(atlasgen::defaultStyleFolder() / "sample_style.xml");

    const auto start = [&] { return startAtlasBuilder(dir / "small.osm", dir / "atlas"); };
    // How long a whole build takes, to kill within it.
    const auto begin = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(start(), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);

    // Each run starts a whole program, so the suite kills 30 times; ORBISK_KILL_ROUNDS asks for more.
    const char* rounds = std::getenv("ORBISK_KILL_ROUNDS");
    const int kills = rounds ? std::atoi(rounds) : 30;
    std::mt19937 random(7);
    std::uniform_int_distribution<long long> moment(0, whole.count());
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE(kill);
        const pid_t pid = start();
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        std::set<std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(report.sheetFolder))
            files.insert(entry.path().filename().string());
        ASSERT_EQ(files, complete);
        ASSERT_EQ(orbisk::test::readFile(dir / "atlas" / "style" / "map.xml"), map);
        ASSERT_EQ(orbisk::test::readFile(dir / "atlas" / "style" / "album.xml"), album);
        ASSERT_NO_THROW(AtlasTree(filedriver::FilePath(report.description.wstring())));
    }
}

// A small extract written by a test: nodes on a grid of 0.001 degree from 7.42 E, 43.73 N, ways
// over them and relations; tags as "k=v;k=v".
class SmallExtract {
public:
    SmallExtract& node(int id, double lonStep, double latStep, const std::string& tags = "")
    {
        char at[96];
        std::snprintf(at, sizeof at, " lon='%.6f' lat='%.6f'>", 7.42 + 0.001 * lonStep, 43.73 + 0.001 * latStep);
        m_xml += "<node id='" + std::to_string(id) + "'" + at + tagsOf(tags) + "</node>";
        return *this;
    }
    SmallExtract& way(int id, std::initializer_list<int> nodes, const std::string& tags = "")
    {
        m_xml += "<way id='" + std::to_string(id) + "'>";
        for (const int n : nodes)
            m_xml += "<nd ref='" + std::to_string(n) + "'/>";
        m_xml += tagsOf(tags) + "</way>";
        return *this;
    }
    // members: (way, role).
    SmallExtract& relation(int id, std::initializer_list<std::pair<int, const char*>> members, const std::string& tags)
    {
        m_xml += "<relation id='" + std::to_string(id) + "'>";
        for (const auto& [way, role] : members)
            m_xml += "<member type='way' ref='" + std::to_string(way) + "' role='" + role + "'/>";
        m_xml += tagsOf(tags) + "</relation>";
        return *this;
    }
    // A square of four nodes id..id+3 and the closed way `way` round it.
    SmallExtract& square(int way, int id, double lonStep, double latStep, double side, const std::string& tags = "")
    {
        node(id, lonStep, latStep).node(id + 1, lonStep + side, latStep);
        node(id + 2, lonStep + side, latStep + side).node(id + 3, lonStep, latStep + side);
        return this->way(way, {id, id + 1, id + 2, id + 3, id}, tags);
    }
    AtlasReport build(const orbisk::test::TempDir& dir, const std::string& sheet = "monaco_vel") const
    {
        orbisk::test::writeFile(dir / "small.osm", "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>" +
                                                        m_xml + "</osm>\n");
        return atlasgen::buildAtlas(dir / "small.osm", dir / "out", sheet);
    }

private:
    // Tags parted by ';'; "\\;" is a ';' inside a value.
    static std::string tagsOf(const std::string& tags)
    {
        std::string xml;
        for (std::size_t at = 0; at < tags.size();) {
            std::size_t end = tags.find(';', at);
            while (end != std::string::npos && end > at && tags[end - 1] == '\\')
                end = tags.find(';', end + 1);
            end = std::min(end, tags.size());
            std::string tag = tags.substr(at, end - at);
            for (std::size_t escaped; (escaped = tag.find("\\;")) != std::string::npos;)
                tag.erase(escaped, 1);
            const std::size_t eq = tag.find('=');
            xml += "<tag k='" + tag.substr(0, eq) + "' v='" + tag.substr(eq + 1) + "'/>";
            at = end + 1;
        }
        return xml;
    }
    std::string m_xml;
};

TmPoint<int> step(double lonStep, double latStep)
{
    return at(7.42 + 0.001 * lonStep, 43.73 + 0.001 * latStep);
}

std::map<int, int> entitiesOf(const AtlasReport& report)
{
    std::map<int, int> entities;
    for (const AtlasReport::Category& c : report.categories)
        entities[c.number] = c.entities;
    return entities;
}

// A lake mapped as a multipolygon whose outer way carries the lake's tags too, with two islands,
// one of them given the role "outer" by mistake: the lake is drawn once, by the relation, with
// both islands dry; a park whose relation has other tags than its outer way keeps both areas.
TEST(AtlasBuilderInput, AnOuterWayTaggedAsItsRelationLeavesTheHolesOpen)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    SmallExtract x;
    x.square(100, 1, 0, 0, 10, "natural=water;name=Lac");
    x.square(101, 11, 1, 1, 2).square(102, 21, 5, 5, 2);
    x.relation(200, {{100, "outer"}, {101, "inner"}, {102, "outer"}}, "type=multipolygon;natural=water;name=Lac");
    // A wood round a clearing, whose outline is a meadow of its own (the relation draws the wood).
    x.square(110, 31, 20, 0, 6, "landuse=meadow").square(111, 41, 22, 2, 1);
    x.relation(210, {{110, "outer"}, {111, "inner"}}, "type=multipolygon;landuse=forest");
    orbisk::test::TempDir dir;
    const AtlasReport report = x.build(dir);
    EXPECT_EQ(entitiesOf(report), (std::map<int, int>{{10, 1}, {11, 1}, {12, 1}}));

    OpenAtlas open(report);
    Collector water, green;
    open.load(water, 12, 1000, grown(report.boundary));
    open.load(green, 11, 1000, grown(report.boundary));
    EXPECT_TRUE(insideAny(water, step(0.5, 0.5)));
    EXPECT_TRUE(insideAny(water, step(8, 2)));
    EXPECT_FALSE(insideAny(water, step(2, 2))) << "the first island";
    EXPECT_FALSE(insideAny(water, step(6, 6))) << "the island given the role outer";
    EXPECT_TRUE(insideAny(green, step(20.5, 0.5)));
    EXPECT_FALSE(insideAny(green, step(22.5, 2.5))) << "the clearing";
}

// Only ways whose own tags make them roads are roads: a pedestrian square (a closed way and a
// multipolygon) is an area of the land use, and a street's relation or a square's relation gives
// no road to its untagged ways; the street itself and a ferry from its end are the road pieces.
TEST(AtlasBuilderInput, OnlyRoadsAndFerriesAreRoadPieces)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    SmallExtract x;
    x.node(1, 0, 0).node(2, 10, 0).node(3, 20, -5);
    x.way(100, {1, 2}, "highway=residential;name=Quai Antoine");
    x.way(101, {2, 3}, "route=ferry;name=Navette");
    x.square(110, 11, 0, 2, 3, "highway=pedestrian;area=yes;name=Place du Palais");
    x.square(111, 21, 5, 2, 3);
    x.relation(210, {{111, "outer"}}, "type=multipolygon;highway=pedestrian;name=Place des Armes");
    x.square(112, 31, 0, 6, 1, "building=yes");
    x.relation(220, {{100, "street"}, {112, "house"}}, "type=associatedStreet;highway=residential;name=Quai Antoine");
    orbisk::test::TempDir dir;
    const AtlasReport report = x.build(dir);
    EXPECT_EQ(entitiesOf(report), (std::map<int, int>{{1, 2}, {10, 2}, {14, 1}}));

    std::set<std::int64_t> ways;
    for (const roadnet::RoadPiece& piece : roadnet::readRoadPieces(report.sheetFolder / roadnet::kRoadNodesFile))
        ways.insert(piece.way);
    EXPECT_EQ(ways, (std::set<std::int64_t>{100, 101}));

    OpenAtlas open(report);
    Collector roads, land;
    open.load(roads, tie_deps::kRoadCategory, 1000, grown(report.boundary));
    open.load(land, 10, 1000, grown(report.boundary));
    std::map<std::wstring, int> models;
    for (const MpvIdsEx& ids : roads.ids) {
        std::vector<DbsIds> row;
        open.convert.mpv2dbs({ids}, row);
        ASSERT_EQ(row.size(), 1u);
        std::wstring name, type, description, number;
        open.lookup.info(row[0], name, type, description, number);
        models[name] = ids.m_model;
    }
    EXPECT_EQ(models, (std::map<std::wstring, int>{{L"Quai Antoine", 3}, {L"Navette", 9}}));
    EXPECT_TRUE(insideAny(land, step(1, 3)));
    EXPECT_TRUE(insideAny(land, step(6, 3)));
    for (const MpvIdsEx& ids : land.ids)
        EXPECT_EQ(ids.m_model, 5);
}

// A street's row holds its name, its number and its town: the municipality whose boundary holds
// it, else the place node nearest within its reach, else the town of the rest of its street (none
// far from every town). A name mapped as "ref" is the name, never the number.
TEST(AtlasBuilderInput, StreetRowsHoldNameNumberAndTown)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    SmallExtract x;
    x.node(1, 0, 0).node(2, 4, 0).node(3, 8, 0).node(4, 30, 0).node(5, 31, 0).node(6, 200, 0).node(7, 201, 0);
    x.node(50, 35, 2, "place=village;name=La Turbie").node(51, 6, 2, "place=suburb;name=Moneghetti");
    x.node(52, 150, 0, "place=hamlet;name=Far");
    // Beausoleil's boundary round the street's west half, as a relation of two ways.
    x.node(60, -1, -1).node(61, 5, -1).node(62, 5, 1).node(63, -1, 1);
    x.way(160, {60, 61, 62}).way(161, {62, 63, 60});
    x.relation(260, {{160, "outer"}, {161, "outer"}},
               "type=boundary;boundary=administrative;admin_level=8;name=Beausoleil");
    x.way(100, {1, 2, 3}, "highway=residential;name=Boulevard du Jardin Exotique");
    x.way(101, {4, 5}, "highway=tertiary;name=Route de la Turbie");
    x.way(102, {6, 7}, "highway=tertiary;name=Chemin Perdu;ref=Rue du Mont Agel");
    x.node(8, 30, 1).node(9, 31, 1).node(10, 30, -1).node(11, 31, -1);
    x.way(104, {8, 9}, "highway=tertiary;ref=Rue du Mont Agel").way(105, {10, 11}, "highway=primary;ref=D 6007");
    // Cut at node 2, in the middle of the boundary's east edge.
    x.way(103, {2, 62}, "highway=service");
    orbisk::test::TempDir dir;
    const AtlasReport report = x.build(dir);

    OpenAtlas open(report);
    EXPECT_EQ(open.lookup.columns(1), (std::vector<std::wstring>{L"NAME", L"STR_NUMBER", L"area09_name"}));
    std::multiset<std::vector<std::wstring>> rows;
    for (const auto& [row, id] : open.rowIds("streets")) {
        const std::vector<std::wstring> texts = open.lookup.info(DbsIds(1, report.sheetIndex, row));
        ASSERT_EQ(texts.size(), 4u);
        rows.insert({texts.begin() + 1, texts.end()});
    }
    EXPECT_EQ(rows, (std::multiset<std::vector<std::wstring>>{{L"Boulevard du Jardin Exotique", L"", L"Beausoleil"},
                                                              {L"Route de la Turbie", L"", L"La Turbie"},
                                                              {L"Rue du Mont Agel", L"", L"La Turbie"},
                                                              {L"", L"D 6007", L"La Turbie"},
                                                              {L"Chemin Perdu", L"", L""}}));
}

// A street is one row in its town, however its pieces lie: cut at its junctions, or a second
// carriageway that never meets the first; the row leads to every piece. The same name in another
// town is a row of its own, and outside any town only pieces joined end to end are one street.
TEST(AtlasBuilderInput, AStreetInOneTownIsOneRowOfAllItsPieces)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    SmallExtract x;
    x.node(50, 6, 5, "place=town;name=Monaco").node(51, 100, 5, "place=village;name=La Turbie");
    x.node(1, 0, 0).node(2, 4, 0).node(3, 8, 0).node(4, 12, 0).node(5, 4, -3).node(6, 8, -3);
    x.way(100, {1, 2, 3, 4}, "highway=secondary;oneway=yes;name=Rue Grimaldi");
    x.way(101, {2, 5}, "highway=residential;name=Rue Caroline").way(102, {3, 6}, "highway=residential;name=Rue Suffren");
    x.node(7, 12, 1).node(8, 0, 1);
    x.way(103, {7, 8}, "highway=secondary;oneway=yes;name=Rue Grimaldi");
    x.node(9, 100, 0).node(10, 104, 0);
    x.way(104, {9, 10}, "highway=residential;name=Rue Grimaldi");
    x.node(11, 300, 0).node(12, 301, 0).node(13, 305, 0).node(14, 306, 0);
    x.way(105, {11, 12}, "highway=track;name=Chemin Perdu").way(106, {13, 14}, "highway=track;name=Chemin Perdu");
    orbisk::test::TempDir dir;
    const AtlasReport report = x.build(dir);

    OpenAtlas open(report);
    std::multiset<std::pair<std::wstring, std::wstring>> rows;
    std::optional<DbsIds> grimaldi;
    for (const auto& [row, id] : open.rowIds("streets")) {
        const DbsIds ids(1, report.sheetIndex, row);
        const std::vector<std::wstring> texts = open.lookup.info(ids);
        ASSERT_EQ(texts.size(), 4u);
        rows.insert({texts[1], texts[3]});
        if (texts[1] == L"Rue Grimaldi" && texts[3] == L"Monaco")
            grimaldi = ids;
    }
    EXPECT_EQ(rows, (std::multiset<std::pair<std::wstring, std::wstring>>{{L"Rue Grimaldi", L"Monaco"},
                                                                         {L"Rue Caroline", L"Monaco"},
                                                                         {L"Rue Suffren", L"Monaco"},
                                                                         {L"Rue Grimaldi", L"La Turbie"},
                                                                         {L"Chemin Perdu", L""},
                                                                         {L"Chemin Perdu", L""}}));
    ASSERT_TRUE(grimaldi);
    // Its highlight and zoom: the three pieces of one carriageway and the other carriageway.
    std::vector<MpvIds> entities;
    open.convert.dbs2mpv({*grimaldi}, entities);
    Collector shown;
    open.provider.loadMeatIds(shown, entities, false);
    std::set<std::pair<int, int>> ends;
    for (const std::vector<TmPoint<int>>& line : shown.points)
        for (const TmPoint<int>& p : line)
            ends.insert({p.x, p.y});
    for (const auto& [lon, lat] : {std::pair{0, 0}, {4, 0}, {8, 0}, {12, 0}, {0, 1}, {12, 1}}) {
        const TmPoint<int> p = step(lon, lat);
        EXPECT_TRUE(std::any_of(ends.begin(), ends.end(), [&](const auto& e) {
            return std::abs(e.first - p.x) <= 32 && std::abs(e.second - p.y) <= 32;
        })) << "no piece reaches " << lon << "," << lat;
    }
}

// The rows of the streets as (name, town), and the names of the columns the search lists.
std::multiset<std::pair<std::wstring, std::wstring>> streetRows(OpenAtlas& open, const AtlasReport& report)
{
    std::multiset<std::pair<std::wstring, std::wstring>> rows;
    for (const auto& [row, id] : open.rowIds("streets")) {
        const std::vector<std::wstring> texts = open.lookup.info(DbsIds(1, report.sheetIndex, row));
        if (texts.size() == 4)
            rows.insert({texts[1], texts[3]});
    }
    return rows;
}

// A street is one row in its town whatever classes and numbers its pieces have: the row has the
// class and number of most of its length (not those of a service piece at its end), and a piece
// beyond the town's reach that nothing else names is its street's.
TEST(AtlasBuilderInput, AStreetIsOneRowWhateverItsClasses)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    SmallExtract x;
    x.node(50, 6, 5, "place=town;name=Monaco");
    x.node(1, 0, 0).node(2, 1, 0).node(3, 9, 0).node(4, 12, 0).node(5, 13, 0).node(6, 120, 0);
    x.way(100, {1, 2}, "highway=service;name=Avenue de la Gare");
    x.way(101, {2, 3}, "highway=primary;ref=D 6007;name=Avenue de la Gare");
    x.way(102, {3, 4}, "highway=secondary;name=Avenue de la Gare");
    x.way(103, {4, 5}, "highway=residential;name=Avenue de la Gare");
    x.way(104, {5, 6}, "highway=primary;ref=D 6007;name=Avenue de la Gare");
    orbisk::test::TempDir dir;
    const AtlasReport report = x.build(dir);

    OpenAtlas open(report);
    std::vector<std::vector<std::wstring>> rows;
    const std::map<std::uint32_t, std::wstring> kinds = open.rowTexts("streets", "KIND");
    for (const auto& [row, id] : open.rowIds("streets")) {
        const std::vector<std::wstring> texts = open.lookup.info(DbsIds(1, report.sheetIndex, row));
        ASSERT_EQ(texts.size(), 4u);
        rows.push_back({texts[1], texts[2], texts[3], kinds.at(row)});
        EXPECT_TRUE(id == 101 || id == 104) << id;
    }
    EXPECT_EQ(rows, (std::vector<std::vector<std::wstring>>{{L"Avenue de la Gare", L"D 6007", L"Monaco", L"primary"}}));
}

// A street's town from the evidence an extract holds: the town its own way names; the houses of
// its name that stand back from it; where neither a boundary nor a town's node is mapped, the
// town that the addresses around it name; and a piece inside a municipality's boundary is that
// municipality's, whatever the addresses along the rest of its street say.
TEST(AtlasBuilderInput, StreetsTakeTheTownsTheirMapTells)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    SmallExtract x;
    // Grand Rue: its west piece inside Beausoleil's boundary, its addresses along its east piece.
    x.node(60, -1, -1).node(61, 5, -1).node(62, 5, 1).node(63, -1, 1);
    x.way(160, {60, 61, 62}).way(161, {62, 63, 60});
    x.relation(260, {{160, "outer"}, {161, "outer"}},
               "type=boundary;boundary=administrative;admin_level=8;name=Beausoleil");
    x.node(1, 0, 0).node(2, 4, 0).node(3, 12, 0);
    x.way(100, {1, 2, 3}, "highway=secondary;name=Grand Rue").way(101, {2, 62}, "highway=service");
    x.node(10, 10, 0.5, "addr:housenumber=2;addr:street=Grand Rue;addr:city=Cap-Martin");
    x.node(11, 11, -0.5, "addr:housenumber=3;addr:street=Grand Rue;addr:city=Cap-Martin");
    // A street that names its town, without house numbers.
    x.node(20, 0, 25).node(21, 5, 25);
    x.way(102, {20, 21}, "highway=residential;name=Chemin du Tag;addr:city=Eze");
    // A street whose houses stand some 250 m back from it.
    x.node(30, 0, 50).node(31, 10, 50);
    x.way(103, {30, 31}, "highway=tertiary;name=Route Haute");
    x.node(32, 5, 52.3, "addr:housenumber=1;addr:street=Route Haute;addr:city=La Turbie");
    x.node(33, 6, 52.3, "addr:housenumber=3;addr:street=Route Haute;addr:city=La Turbie");
    // A street without houses beside one whose houses name the town.
    x.node(40, 0, 75).node(41, 10, 75).node(42, 0, 77).node(43, 10, 77);
    x.way(104, {40, 41}, "highway=residential;name=Rue Sans Maison");
    x.way(105, {42, 43}, "highway=residential;name=Rue des Maisons");
    x.node(44, 3, 77.5, "addr:housenumber=1;addr:street=Rue des Maisons;addr:city=Menton");
    x.node(45, 6, 77.5, "addr:housenumber=3;addr:street=Rue des Maisons;addr:city=Menton");
    orbisk::test::TempDir dir;
    const AtlasReport report = x.build(dir);

    OpenAtlas open(report);
    EXPECT_EQ(streetRows(open, report),
              (std::multiset<std::pair<std::wstring, std::wstring>>{{L"Grand Rue", L"Beausoleil"},
                                                                    {L"Grand Rue", L"Cap-Martin"},
                                                                    {L"Chemin du Tag", L"Eze"},
                                                                    {L"Route Haute", L"La Turbie"},
                                                                    {L"Rue Sans Maison", L"Menton"},
                                                                    {L"Rue des Maisons", L"Menton"}}));
}

// Two villages side by side: a street's town is the one its addresses name, even where the other
// village's node is nearer, and a piece of it without addresses of its own takes its street's;
// a street whose halves have addresses of either village is a row in each, and a street without
// addresses takes the nearest village. Search results show the town.
TEST(AtlasBuilderInput, AddressesTellTheTownOfTheirStreet)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    SmallExtract x;
    x.node(50, 0, 0, "place=village;name=Aville").node(51, 20, 0, "place=village;name=Bville");
    // Rue Longue lies nearer Bville's node; its addresses, all on its eastern piece, say Aville.
    x.node(1, 10, 2).node(2, 13, 2).node(3, 16, 2).node(4, 13, 4);
    x.way(100, {1, 2, 3}, "highway=residential;name=Rue Longue").way(101, {2, 4}, "highway=service");
    x.node(10, 14.5, 2.3, "addr:housenumber=1;addr:street=Rue Longue;addr:city=Aville");
    x.node(11, 15, 1.7, "addr:housenumber=2;addr:street=Rue Longue;addr:city=Aville");
    x.node(12, 14, 1.7, "addr:housenumber=4;addr:street=Rue Longue;addr:place=Aville");
    // Grand Rue runs from one village to the other, its addresses in each half.
    x.node(5, 2, -2).node(6, 10, -2).node(7, 18, -2).node(8, 10, -4);
    x.way(102, {5, 6, 7}, "highway=tertiary;name=Grand Rue").way(103, {6, 8}, "highway=service");
    x.node(13, 4, -1.7, "addr:housenumber=1;addr:street=Grand Rue;addr:city=Aville");
    x.node(14, 16, -1.7, "addr:housenumber=2;addr:street=Grand Rue;addr:city=Bville");
    x.node(15, 17, -2.3, "addr:housenumber=4;addr:street=Grand Rue;addr:city=Bville");
    x.node(20, 15, 5).node(21, 17, 5);
    x.way(104, {20, 21}, "highway=residential;name=Rue Courte");
    orbisk::test::TempDir dir;
    const AtlasReport report = x.build(dir);

    OpenAtlas open(report);
    EXPECT_EQ(streetRows(open, report), (std::multiset<std::pair<std::wstring, std::wstring>>{
                                            {L"Rue Longue", L"Aville"},
                                            {L"Grand Rue", L"Aville"},
                                            {L"Grand Rue", L"Bville"},
                                            {L"Rue Courte", L"Bville"}}));
    const auto streets = std::find_if(open.config.dbCategories().begin(), open.config.dbCategories().end(),
                                      [](const tie_deps::TDBCategory& c) { return c.id == 1; });
    ASSERT_NE(streets, open.config.dbCategories().end());
    EXPECT_TRUE(std::any_of(streets->outputColumns.begin(), streets->outputColumns.end(),
                            [](const tie_deps::TDBOutputColumn& c) { return c.name == L"area09_name" && c.visible; }));
}

// Outside any town, a street is one row however it is mapped: cut at its junctions, or on two
// carriageways whose pieces end at different junctions; pieces of one name far apart stay two.
TEST(AtlasBuilderInput, AStreetOutsideTownsIsOneRowOfItsCarriageways)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    SmallExtract x;
    // Two carriageways 22 m apart, cut by side streets at junctions a few metres apart.
    x.node(1, 0, 0).node(2, 5, 0).node(3, 10, 0).node(4, 15, 0);
    x.node(5, 15, 0.2).node(6, 10.3, 0.2).node(7, 4.6, 0.2).node(8, 0, 0.2);
    x.node(9, 5, -3).node(10, 10.3, 3);
    x.way(100, {1, 2, 3, 4}, "highway=secondary;oneway=yes;name=Avenue Double");
    x.way(101, {5, 6, 7, 8}, "highway=secondary;oneway=yes;name=Avenue Double");
    x.way(102, {2, 9}, "highway=service").way(103, {6, 10}, "highway=service");
    x.node(11, 40, 0).node(12, 45, 0);
    x.way(104, {11, 12}, "highway=secondary;name=Avenue Double");
    orbisk::test::TempDir dir;
    const AtlasReport report = x.build(dir);

    OpenAtlas open(report);
    EXPECT_EQ(streetRows(open, report), (std::multiset<std::pair<std::wstring, std::wstring>>{
                                            {L"Avenue Double", L""}, {L"Avenue Double", L""}}));
}

// A way that the extract cut through (nodes of its middle are missing): the atlas draws each run of
// its located nodes as a line of its own and never a line across the gap, an area that no longer
// closes is not drawn, and the routing graph built on the atlas reads the runs as the car roads
// that a graph built from the extract alone makes of them.
TEST(AtlasBuilderInput, AWayCutByTheExtractIsDrawnAndRoutedAsItsRuns)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    SmallExtract x;
    x.node(1, 0, 0).node(2, 5, 0).node(4, 15, 0).node(5, 20, 0).node(6, 5, -3);
    x.way(100, {1, 2, 3, 4, 5}, "highway=residential;name=Rue Coupée").way(101, {2, 6}, "highway=residential");
    x.node(11, 0, 5).node(12, 5, 5).node(14, 15, 5);
    x.way(102, {11, 12, 13, 14}, "waterway=river;name=Le Gardon");
    x.node(21, 30, 0).node(22, 34, 0).node(24, 30, 4);
    x.way(103, {21, 22, 23, 24, 21}, "landuse=forest");
    orbisk::test::TempDir dir;
    const AtlasReport report = x.build(dir);
    EXPECT_EQ(entitiesOf(report).count(11), 0u) << "the forest that no longer closes";

    OpenAtlas open(report);
    for (const std::uint16_t category : {std::uint16_t(tie_deps::kRoadCategory), std::uint16_t(13)}) {
        Collector lines;
        open.load(lines, category, 1000, grown(report.boundary));
        ASSERT_FALSE(lines.points.empty()) << "category " << category;
        for (const std::vector<TmPoint<int>>& line : lines.points)
            for (std::size_t k = 0; k + 1 < line.size(); ++k)
                EXPECT_LT(std::abs(line[k + 1].x - line[k].x), step(6, 0).x - step(0, 0).x)
                    << "category " << category << " is drawn across the gap";
    }

    std::set<std::vector<std::int64_t>> pieces;
    for (const roadnet::RoadPiece& piece : roadnet::readRoadPieces(report.sheetFolder / roadnet::kRoadNodesFile))
        if (piece.way == 100)
            pieces.insert(piece.nodes);
    EXPECT_EQ(pieces, (std::set<std::vector<std::int64_t>>{{1, 2}, {4, 5}}));
    const graph_builder::RoutingMap onAtlas =
        graph_builder::writeRoutingMap((dir / "small.osm").string(), report.sheetFolder.string());
    ASSERT_TRUE(onAtlas.fromAtlas);
    const graph_builder::OsmGraph alone = graph_builder::buildFromOsm((dir / "small.osm").string());
    const auto edgesOf = [](const graph_builder::OsmGraph& graph) {
        std::set<std::pair<std::vector<std::int64_t>, bool>> edges;
        for (std::size_t i = 0; i < graph.edges.size(); ++i)
            if (graph.edges[i].wayId == 100)
                edges.insert({graph.edges[i].nodes,
                              routing::RoutingFlags(graph.graph.records[i].flags).restricted()});
        return edges;
    };
    EXPECT_EQ(edgesOf(onAtlas.osm), edgesOf(alone));
    EXPECT_EQ(edgesOf(alone), (std::set<std::pair<std::vector<std::int64_t>, bool>>{{{1, 2}, false}, {{4, 5}, false}}));
}

// Postcodes become postcode areas: one row per postcode (as written on the objects that carry it,
// upper case without spaces, or on a postal code boundary), leading to a point for each such
// object: inside a building, at a node, inside the boundary. The map draws none of them.
TEST(AtlasBuilderInput, PostcodesLeadToThePointsThatCarryThem)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    SmallExtract x;
    x.node(1, 0, 0, "shop=bakery;name=Pain;addr:postcode=98000");
    x.node(2, 4, 0, "addr:housenumber=3;addr:street=Rue Basse;addr:postcode=98000");
    x.square(100, 10, 2, 2, 2, "building=yes;addr:postcode=98000");
    x.square(101, 20, 20, 0, 4, "boundary=postal_code;postal_code=06240");
    x.node(3, 30, 0, "amenity=cafe;name=Bord;addr:postcode=mc 98020");
    orbisk::test::TempDir dir;
    const AtlasReport report = x.build(dir);

    OpenAtlas open(report);
    std::map<std::wstring, std::set<std::pair<int, int>>> points;
    const std::string relation = report.sheetId + "/pcd_area";
    tie::query q(&open.db, tie::scheme(tie::_select, {tie::relItem(relation)},
                                       {tie::projItem(tie::reference(relation, "NAME")),
                                        tie::projItem(tie::reference(relation, "UNID"))},
                                       {}, tie::predItem(tie::trueNode()), tie::_cross));
    ASSERT_TRUE(q.exec());
    while (q.fetch()) {
        std::vector<MpvIds> ids;
        open.convert.dbs2mpv({DbsIds(33, report.sheetIndex, static_cast<std::uint32_t>(q.output()[1].getInt()))}, ids);
        Collector found;
        open.provider.loadMeatIds(found, ids, false);
        std::set<std::pair<int, int>>& at = points[q.output()[0].getWstring()];
        for (const std::vector<TmPoint<int>>& p : found.points) {
            ASSERT_EQ(p.size(), 1u);
            at.insert({p.front().x, p.front().y});
        }
    }
    ASSERT_EQ(points.size(), 3u);
    const auto near = [](const std::set<std::pair<int, int>>& set, double lon, double lat, double within) {
        const TmPoint<int> p = step(lon, lat);
        return std::any_of(set.begin(), set.end(), [&](const auto& q) {
            return std::hypot(q.first - p.x, q.second - p.y) <= within * 3600;
        });
    };
    const std::set<std::pair<int, int>>& main = points[L"98000"];
    EXPECT_EQ(main.size(), 3u);
    EXPECT_TRUE(near(main, 0, 0, 0.01) && near(main, 4, 0, 0.01) && near(main, 3, 3, 1));
    EXPECT_EQ(points[L"06240"].size(), 1u);
    EXPECT_TRUE(near(points[L"06240"], 22, 2, 2));
    EXPECT_TRUE(near(points[L"MC98020"], 30, 0, 0.01));
    // Searched by the postcode panel only; drawn by no drawer of the map.
    const std::string config = orbisk::test::readFile(dir / "out" / "dbs_config.xml");
    EXPECT_NE(config.find("<name>pcd_area</name>"), std::string::npos);
    EXPECT_EQ(open.categories.category(33), nullptr);
}

// A link road with "destination" and "destination:ref" gets a signpost on each road that meets it
// where it begins: the path runs from that road onto the link's first piece, and the sign reads
// the road numbers, then the places, one row each. A link without them and a plain road with them
// get none.
TEST(AtlasBuilderInput, LinkRoadsGetTheSignpostsOfTheirDestinations)
{
    if (!fs::exists(atlasgen::defaultStyleFolder() / "sample_map.xml"))
        GTEST_SKIP() << "the map document and style album are not in the tree";
    SmallExtract x;
    x.node(1, 0, 0).node(2, 4, 0).node(3, 8, 0).node(4, 6, -2).node(5, 10, -4).node(6, 4, 4).node(7, 0, 4);
    x.way(100, {1, 2, 3}, "highway=primary;name=Boulevard Charles III");
    x.way(101, {2, 4, 5}, "highway=primary_link;oneway=yes;destination=Nice\\; Menton;destination:ref=A 8");
    x.way(102, {2, 6}, "highway=secondary_link");
    x.way(103, {6, 7}, "highway=secondary;destination=Nowhere");
    orbisk::test::TempDir dir;
    const AtlasReport report = x.build(dir);
    EXPECT_EQ(report.signposts, 3u) << "one on each piece of the boulevard and on the other link";

    OpenAtlas open(report);
    tie_deps::Signpost signposts(open.atlas, open.db);
    Collector roads;
    open.load(roads, 1, 1000, grown(report.boundary));
    // The road piece between two points, either way round.
    const auto pieceFrom = [&](const TmPoint<int>& a, const TmPoint<int>& b) {
        const auto same = [](const TmPoint<int>& p, const TmPoint<int>& q) {
            return std::abs(p.x - q.x) <= 32 && std::abs(p.y - q.y) <= 32;
        };
        for (std::size_t i = 0; i < roads.points.size(); ++i) {
            const std::vector<TmPoint<int>>& line = roads.points[i];
            if ((same(line.front(), a) && same(line.back(), b)) || (same(line.front(), b) && same(line.back(), a)))
                return RtgIds(report.sheetIndex, roads.ids[i].m_plot, roads.ids[i].m_entity);
        }
        ADD_FAILURE() << "no road piece";
        return RtgIds();
    };
    const RtgIds west = pieceFrom(step(0, 0), step(4, 0)), east = pieceFrom(step(4, 0), step(8, 0));
    const RtgIds link = pieceFrom(step(4, 0), step(10, -4));
    for (const RtgIds& standing : {west, east, pieceFrom(step(4, 0), step(4, 4))}) {
        const std::vector<tie_deps::ASignpost::Path> paths = signposts.querySigns(standing);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0].links, (std::vector<RtgIds>{standing, link}));
        std::vector<std::wstring> rows;
        for (const auto& row : signposts.signContent(paths[0])) {
            ASSERT_EQ(row.size(), 1u);
            rows.push_back(std::to_wstring(row[0].infoType) + L":" + row[0].text);
        }
        EXPECT_EQ(rows, (std::vector<std::wstring>{L"1:A 8", L"2:Nice", L"2:Menton"}));
    }
    EXPECT_TRUE(signposts.querySigns(link).empty());
    EXPECT_TRUE(signposts.querySigns(pieceFrom(step(4, 4), step(0, 4))).empty());
}

// Any extract gets a sheet: the country its name names, by one of its words too, else a sheet
// chosen by the name, always the same, captioned with the extract's own name.
TEST(AtlasBuilderInput, AnyExtractNameGivesASheet)
{
    std::wstring caption;
    const struct {
        const char* file;
        const char* sheet;
        const wchar_t* caption;
    } named[] = {{"monaco.osm.pbf", "monaco_vel", L"Monaco"},
                 {"Monaco-Latest.osm.pbf", "monaco_vel", L"Monaco"},
                 {"/data/ile-de-france.osm.gz", "france_vel", L"France"},
                 {"czech-republic-latest.osm.pbf", "czech_republic_vel", L"Czech republic"}};
    for (const auto& n : named) {
        EXPECT_EQ(atlasgen::derivedSheetId(n.file, &caption), n.sheet) << n.file;
        EXPECT_EQ(caption, n.caption) << n.file;
    }
    const std::string berlin = atlasgen::derivedSheetId("berlin.osm.pbf", &caption);
    EXPECT_EQ(caption, L"Berlin");
    EXPECT_EQ(atlasgen::derivedSheetId("/elsewhere/berlin.osm.pbf"), berlin);
    const unsigned short index = velm::atlasID2Index(berlin.c_str());
    EXPECT_TRUE(index >= 10 && index <= 225) << berlin;
    EXPECT_NE(atlasgen::derivedSheetId("bautzen.osm"), "");
    // Only a name that names no country borrows a sheet's slot.
    bool borrowed = false;
    atlasgen::derivedSheetId("berlin.osm.pbf", nullptr, &borrowed);
    EXPECT_TRUE(borrowed);
    atlasgen::derivedSheetId("monaco-latest.osm.pbf", nullptr, &borrowed);
    EXPECT_FALSE(borrowed);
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

    // A truncated extract, and one the map shows nothing of, leave the good atlas as it was.
    for (const char* text : {"<osm><way id=\"1\"><nd ref=", "<osm version='0.6'><node id='1' lat='51' lon='14'/></osm>"}) {
        orbisk::test::writeFile(dir / "bautzen.osm", text);
        EXPECT_ANY_THROW(atlasgen::buildAtlas(dir / "bautzen.osm", dir.path(), "saxony_vel"));
        EXPECT_TRUE(fs::exists(second.sheetFolder / "mef001.mef"));
    }
    EXPECT_FALSE(fs::exists(dir / "saxony_vel.part"));
    EXPECT_NO_THROW(AtlasTree(filedriver::FilePath(second.description.wstring())));

    // Without a sheet id the town's extract borrows a slot, but its folder is its own: the user
    // finds "bautzen_vel", not another country's name.
    orbisk::test::TempDir own;
    const AtlasReport borrowed = atlasgen::buildAtlas(extract, own.path());
    EXPECT_TRUE(borrowed.slotBorrowed);
    EXPECT_EQ(borrowed.sheetFolder, own.path() / "bautzen_vel");
    EXPECT_TRUE(fs::exists(borrowed.sheetFolder / "mef001.mef"));
    EXPECT_FALSE(fs::exists(own.path() / borrowed.sheetId));
    const AtlasTree tree(filedriver::FilePath(borrowed.description.wstring()));
    EXPECT_EQ(tree.sheetSafe(std::wstring(borrowed.sheetId.begin(), borrowed.sheetId.end())).caption, L"Bautzen");
}

} // namespace
