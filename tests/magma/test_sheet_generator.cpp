// Sheets generated from real OpenStreetMap extracts and shapefiles read back to the geometry
// they were made from, entity by entity, rounded to the coordinate shift.

#include "magma/mef_pool.h"
#include "magma/mef_sheet.h"
#include "magma/mef_writer.h"
#include "magma/mpv_entities.h"
#include "tests/magma/sheet_expect.h"
#include "tests/support/test_support.h"
#include "tools/area_rings.h"
#include "tools/sheet_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

namespace {

filedriver::FilePath wide(const std::filesystem::path& path)
{
    return filedriver::FilePath(path.wstring());
}

// Reads every category the builder wrote and compares each entity with its feature.
void expectSheetsReadBack(const sheetgen::SheetBuilder& builder, const std::vector<sheetgen::CategoryReport>& reports,
                          const std::filesystem::path& folder)
{
    ASSERT_FALSE(reports.empty());
    for (const sheetgen::CategoryReport& report : reports) {
        SCOPED_TRACE(report.name);
        int category = 0;
        while (builder.rules()[static_cast<std::size_t>(category)].name != report.name)
            ++category;
        const std::vector<sheetgen::Feature>& features = builder.features(category);
        ASSERT_EQ(report.placement.size(), features.size());

        magma::MefSheet sheet;
        ASSERT_TRUE(sheet.open(wide(report.sheetFile)));
        EXPECT_EQ(sheet.kind(), report.kind);
        EXPECT_EQ(sheet.index().floorMask(), 1u << builder.rules()[static_cast<std::size_t>(category)].floor);
        magma::MefPool pool;
        magma::MefDriver& driver = pool.addDriver(1, 8, 65536);
        std::map<std::pair<int, int>, std::pair<magma::MefRecord, magma::PlotInfoEx>> read;
        driver.begin();
        sheet.forEachEntity(driver, 0, [&](int plot, const magma::MefRecord& record) {
            read[{plot, record.m_index}] = {record, driver.info()};
        });
        driver.end();
        EXPECT_EQ(static_cast<int>(read.size()), report.entities);

        // The entity loader stops on each path of the plot tree at its first plot of the
        // category's floor: the plots it reaches that way must hold every entity of the sheet.
        const int floor = builder.rules()[static_cast<std::size_t>(category)].floor;
        const magma::BlockPlotEx& index = sheet.index();
        std::set<int> reached;
        std::function<void(int)> walk = [&](int plot) {
            if (plot >= index.count())
                return;
            if (index.member(plot).present() && index.member(plot).floor() == floor) {
                reached.insert(plot);
                return;
            }
            walk(2 * plot + 1);
            walk(2 * plot + 2);
        };
        walk(0);
        int delivered = 0;
        for (const auto& entry : read)
            delivered += reached.count(entry.first.first) ? 1 : 0;
        EXPECT_EQ(delivered, report.entities);

        int compared = 0;
        for (std::size_t i = 0; i < features.size(); ++i) {
            const auto [plot, entity] = report.placement[i];
            if (entity < 0)
                continue;
            const auto found = read.find({plot, entity});
            ASSERT_NE(found, read.end()) << "feature " << i;
            const auto& [record, info] = found->second;
            EXPECT_EQ(record.m_model, features[i].model) << "feature " << i;
            ASSERT_EQ(record.m_points, magma_test::expectedPoints(report.kind, features[i].points, info))
                << "feature " << i;
            ++compared;
        }
        EXPECT_EQ(compared, report.entities);

        magma::MpvEntities names;
        ASSERT_TRUE(names.readFromCSV(wide(folder / (report.name + ".names.csv"))));
        for (int i = 0; i < names.size(); ++i)
            ASSERT_TRUE(read.count({names[i].ids.m_plot, names[i].ids.m_entity})) << "a name of no entity";
    }
}

} // namespace

TEST(SheetGenerator, OsmExtractsReadBackEntityByEntity)
{
    for (const char* extract : {"osm/monaco.osm.pbf", "osm/andorra.osm.pbf"}) {
        SCOPED_TRACE(extract);
        ORBISK_REQUIRE_SHARED_DATA(source, extract);
        orbisk::test::TempDir dir;
        sheetgen::SheetBuilder builder(sheetgen::defaultRules());
        ASSERT_GT(sheetgen::readOsm(source, builder), 1000u);
        const auto reports = builder.write(dir.path(), 1);
        // The extracts hold icons, lines and areas.
        std::map<DataMeaning, int> kinds;
        for (const auto& report : reports)
            kinds[report.kind] += report.entities;
        EXPECT_GT(kinds[dmIcon], 10);
        EXPECT_GT(kinds[dmLine], 100);
        EXPECT_GT(kinds[dmArea], 100);
        expectSheetsReadBack(builder, reports, dir.path());
    }
}

// Categories that are only drawn keep their features packed: their sheets are the same, byte for
// byte, and their features are placed the same.
TEST(SheetGenerator, PackedCategoriesWriteTheSameSheets)
{
    ORBISK_REQUIRE_SHARED_DATA(source, "osm/monaco.osm.pbf");
    orbisk::test::TempDir plain, packed;
    std::vector<sheetgen::CategoryRule> rules = sheetgen::defaultRules();
    sheetgen::SheetBuilder plainBuilder(rules);
    for (sheetgen::CategoryRule& rule : rules)
        rule.packed = true;
    sheetgen::SheetBuilder packedBuilder(rules);
    ASSERT_EQ(sheetgen::readOsm(source, plainBuilder), sheetgen::readOsm(source, packedBuilder));
    EXPECT_TRUE(packedBuilder.features(0).empty());
    EXPECT_EQ(packedBuilder.bounds(), plainBuilder.bounds());
    const auto plainReports = plainBuilder.write(plain.path(), 1, false);
    const auto packedReports = packedBuilder.write(packed.path(), 1, false);
    ASSERT_EQ(packedReports.size(), plainReports.size());
    for (std::size_t c = 0; c < plainReports.size(); ++c) {
        SCOPED_TRACE(plainReports[c].name);
        EXPECT_EQ(packedReports[c].entities, plainReports[c].entities);
        EXPECT_EQ(packedReports[c].placement, plainReports[c].placement);
        const auto bytes = [](const std::filesystem::path& file) {
            std::ifstream in(file, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        EXPECT_EQ(bytes(packedReports[c].sheetFile), bytes(plainReports[c].sheetFile));
    }
}

TEST(SheetGenerator, ShapefilesReadBackEntityByEntity)
{
    ORBISK_REQUIRE_SHARED_DATA(hawaii, "shp/CoHI_GCS12.shp");
    ORBISK_REQUIRE_SHARED_DATA(australia, "shp/LGA_2013_AUST.shp");
    orbisk::test::TempDir dir;
    sheetgen::SheetBuilder builder({});
    EXPECT_GE(sheetgen::readShapefile(hawaii, builder), 4u);
    EXPECT_GE(sheetgen::readShapefile(australia, builder), 1u) << "null shapes are passed over";
    expectSheetsReadBack(builder, builder.write(dir.path(), 2), dir.path());
}

// A shape holds 65,535 points at most. A sea with a long toothed shore and islands cut in, and a
// line longer than that, go into the sheet in pieces that each fit: the area's pieces cover its
// ground (the same area), the line's follow one another end to end.
TEST(SheetGenerator, ShapesBeyondTheLimitGoInPiecesThatFit)
{
    const std::size_t limit = magma::MefWriter::kMaxPoints;
    sheetgen::Polygon sea;
    constexpr int kTeeth = 40000, kWidth = kTeeth * 2000;
    for (int i = 0; i < kTeeth; ++i)
        sea.outer.insert(sea.outer.end(), {{i * 2000, 0}, {i * 2000 + 1000, -1000}});
    sea.outer.insert(sea.outer.end(), {{kWidth, 0}, {kWidth, kWidth}, {0, kWidth}, {0, 0}});
    std::reverse(sea.outer.begin(), sea.outer.end());
    for (int row = 1; row < 10; ++row)
        for (int column = 1; column < 10; ++column) {
            const int x = column * kWidth / 10, y = row * kWidth / 10;
            sea.holes.push_back({{x + 5000, y}, {x, y + 5000}, {x - 5000, y}, {x, y - 5000}, {x + 5000, y}});
        }
    ASSERT_LT(sheetgen::signedArea(sea.outer), 0);
    const sheetgen::Ring ring = sheetgen::bridgeHoles(sea);
    ASSERT_GT(ring.size(), limit);
    std::vector<TmPoint<int>> line;
    for (int i = 0; i < 150000; ++i)
        line.emplace_back(i * 500, (i % 2) * 700);

    orbisk::test::TempDir dir;
    sheetgen::SheetBuilder builder(
        {{"water", dmArea, 0, {"natural"}, {}, true}, {"river", dmLine, 0, {"waterway"}, {}, true}});
    sheetgen::Feature water;
    water.points = ring;
    water.name = L"Open Sea";
    builder.add(0, water);
    sheetgen::Feature river;
    river.points = line;
    builder.add(1, river);

    const std::vector<sheetgen::Feature>& pieces = builder.features(0);
    ASSERT_GT(pieces.size(), 1u);
    double area = 0;
    for (const sheetgen::Feature& piece : pieces) {
        EXPECT_LE(piece.points.size() - 1, limit);
        EXPECT_EQ(piece.name.str(), L"Open Sea");
        area += sheetgen::signedArea(piece.points);
    }
    EXPECT_EQ(area, sheetgen::signedArea(ring));
    const std::vector<sheetgen::Feature>& runs = builder.features(1);
    ASSERT_EQ(runs.size(), 3u);
    std::vector<TmPoint<int>> joined = runs[0].points;
    for (std::size_t k = 1; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k].points.front(), runs[k - 1].points.back());
        joined.insert(joined.end(), runs[k].points.begin() + 1, runs[k].points.end());
    }
    EXPECT_EQ(joined, line);

    const auto reports = builder.write(dir.path(), 1);
    expectSheetsReadBack(builder, reports, dir.path());
    for (const auto& report : reports)
        EXPECT_EQ(report.entities, builder.featureCount(report.name == "water" ? 0 : 1)) << report.name;
}

TEST(SheetGenerator, CrowdedFeaturesDeepenTheTreeUntilEachPlotHoldsThem)
{
    // More icons than a plot holds, crowded into one leaf of the tree their number asks for (a
    // thirty-second of the extent each way), with one icon far off that makes the extent.
    sheetgen::SheetBuilder builder({{"icons", dmIcon, 0, {"amenity"}, {}, true}});
    const int side = 270;
    for (int i = 0; i < side * side; ++i) {
        sheetgen::Feature icon;
        icon.points = {{(i % side) * 115, (i / side) * 115}};
        builder.add(0, std::move(icon));
    }
    sheetgen::Feature far;
    far.points = {{1000000, 1000000}};
    builder.add(0, std::move(far));

    orbisk::test::TempDir dir;
    const auto reports = builder.write(dir.path(), 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_GT(reports[0].depth, sheetgen::SheetBuilder::depthFor(side * side + 1));
    EXPECT_EQ(reports[0].entities, side * side + 1);
    expectSheetsReadBack(builder, reports, dir.path());
}

TEST(SheetGenerator, PlotsHoldWhatLiesInsideTheirHalf)
{
    const TmRect<int> extent(0, 0, 1000, 500);
    const struct {
        TmRect<int> box;
        int plot;
    } cases[] = {
        {TmRect<int>(10, 10, 20, 20), 3},     // west half, then its west quarter
        {TmRect<int>(600, 300, 700, 400), 5}, // east half, then its west quarter
        {TmRect<int>(800, 300, 900, 400), 6}, // east half, then its east quarter
        {TmRect<int>(400, 10, 600, 20), 0},   // across the first cut
        {TmRect<int>(200, 10, 300, 20), 1},   // across the second cut of the west half
    };
    for (const auto& c : cases)
        EXPECT_EQ(sheetgen::SheetBuilder::plotFor(extent, 3, c.box), c.plot);
    EXPECT_EQ(sheetgen::SheetBuilder::depthFor(0), 1);
    EXPECT_EQ(sheetgen::SheetBuilder::depthFor(257), 2);
    EXPECT_EQ(sheetgen::SheetBuilder::depthFor(10000000), 10);
}
