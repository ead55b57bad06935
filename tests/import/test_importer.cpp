// Plot division and whole imports from a source of our own: the sheet read back through the map
// data layer, the table through the packed-table driver, and the failures that must never pass
// as a finished import.

#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/velm_archive.h"
#include "import/import_core.h"
#include "import/importer.h"
#include "import/plot_builder.h"
#include "import/progress_callback.h"
#include "magma/mef_pool.h"
#include "magma/mef_sheet.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace {

namespace fs = std::filesystem;
using import::PlotBuilder;
using P = TmPoint<int>;

TEST(PlotBuilder, DepthFollowsTheObjectsAndSplitsAtTheMedian)
{
    struct Row {
        std::uint32_t objects;
        int depth;
    };
    for (const Row& row : {Row{1, 1}, Row{383, 1}, Row{384, 2}, Row{895, 2}, Row{896, 3}, Row{100000, 9}}) {
        PlotBuilder builder(nullptr);
        builder.divide(TmRect<int>(0, 0, 1000000, 10000), row.objects);
        EXPECT_EQ(builder.depth(), row.depth) << row.objects;
    }

    // 383 objects: one plot, the bounding box snapped outward to the grid.
    PlotBuilder one(nullptr);
    one.divide(TmRect<int>(-30001, 5, 39999, 20000), 383);
    EXPECT_EQ(one.boundary(), TmRect<int>(-40000, 0, 40000, 20000));
    EXPECT_EQ(one.plotOf(P(0, 0)), std::make_pair(std::uint16_t(0), std::uint16_t(0)));
    EXPECT_EQ(one.plotOf(P(7, 7)), std::make_pair(std::uint16_t(0), std::uint16_t(1)));

    // 384 objects along x: the root splits between the two middle samples, plots 1 and 2; a
    // point on the shared edge goes to the first.
    PlotBuilder two(nullptr);
    two.reserveSamples(384);
    for (int i = 0; i < 384; ++i)
        two.addSample(P(i * 100000, 5));
    two.divide(TmRect<int>(0, 5, 38300000, 5), 384);
    const auto& nodes = two.nodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1].x1, 19160000); // (19100000 + 19200000) / 2, snapped up to the grid
    EXPECT_EQ(nodes[2].x0, 19140000);
    EXPECT_EQ(two.plotOf(P(19150000, 5)).first, 1);
    EXPECT_EQ(two.plotOf(P(19170000, 5)).first, 2);
    EXPECT_EQ(two.plotOf(P(-900000000, 5)).first, 2) << "every point ends in some plot";

    // Objects on one vertical line split by y.
    PlotBuilder column(nullptr);
    for (int i = 0; i < 1000; ++i)
        column.addSample(P(100, i * 1000));
    column.divide(TmRect<int>(100, 0, 100, 999000), 1000);
    EXPECT_EQ(column.nodes()[1].x0, column.nodes()[2].x0);
    EXPECT_LT(column.nodes()[1].y0, column.nodes()[2].y0);
}

TEST(PlotBuilder, ObjectsThatCannotBeNumberedAreRefused)
{
    // Records at one place (one postcode centre) cannot be divided: a plot takes 65535 of them.
    PlotBuilder builder(nullptr);
    for (int i = 0; i < 70000; ++i)
        builder.addSample(P(5, 5));
    builder.divide(TmRect<int>(5, 5, 5, 5), 70000);
    for (int i = 0; i < 65535; ++i)
        builder.plotOf(P(5, 5));
    EXPECT_THROW(builder.plotOf(P(5, 5)), velm::exception);
    PlotBuilder huge(nullptr);
    EXPECT_THROW(huge.divide(std::nullopt, 1u << 24 | 1u << 23), velm::exception);
}

// A source of records held in memory; it can be told to change between readings.
class FakeConnection : public import::ImportDataConnection {
public:
    struct Record {
        std::optional<P> at;
        std::wstring name, kind;
    };
    std::vector<Record> records;
    int opened = 0;
    int dropFromOpening = 0; // from this opening on (1 = first), the last record is gone

    std::string driverName() override { return "FAKE"; }
    std::wstring gatherInformation(const std::wstring& c) override { return c; }
    std::wstring describe(const std::wstring&) override { return L"fake"; }
    bool open(const std::wstring& config) override
    {
        if (config == L"fail")
            return false;
        ++opened;
        m_open = true;
        m_index = -1;
        m_count = static_cast<int>(records.size()) - (dropFromOpening && opened >= dropFromOpening ? 1 : 0);
        return true;
    }
    void close() override { m_open = false; }
    bool isOpen() override { return m_open; }
    std::string lastError() override { return m_open ? "" : "no such place: 100% gone"; }
    std::vector<std::wstring> columnNames() override { return {L"name", L"kind"}; }
    int recordCount() override { return m_count; }
    std::set<std::wstring> distinctValues(const std::wstring&, int) override { return {}; }
    int coordinateKind() override { return 0; }
    void setPositionColumns(const std::string&, const std::pair<std::wstring, std::wstring>&) override {}
    int iconStyleKind() override { return 1; }
    void setIconRules(const std::vector<ImportStyle>& styles, const std::wstring&) override { m_rules = styles; }
    std::vector<ImportStyle> iconStyles(const std::wstring&, int, bool& complete) override
    {
        complete = true;
        return {};
    }
    bool nextRecord() override { return ++m_index < m_count; }
    bool position(P& out) override
    {
        if (!records[m_index].at)
            return false;
        out = *records[m_index].at;
        return true;
    }
    const std::vector<std::wstring>& values() override
    {
        m_values = {records[m_index].name, records[m_index].kind};
        return m_values;
    }
    const ImportStyle* iconStyle() override
    {
        for (const ImportStyle& s : m_rules)
            if (s.distinctStyle() == records[m_index].kind)
                return &s;
        return nullptr;
    }

private:
    bool m_open = false;
    int m_index = -1, m_count = 0;
    std::vector<ImportStyle> m_rules;
    std::vector<std::wstring> m_values;
};

struct FakeDriver : import::ImportDataDriver {
    FakeConnection* next = nullptr;
    std::vector<std::string> driverNames() override { return {"FAKE"}; }
    import::ImportDataConnection* createConnection(const std::string&) override { return next; }
    void releaseConnection(import::ImportDataConnection*) override {}
    std::wstring driverCaption(const std::string&) override { return L"fake"; }
};

struct FakeCore : import::ImportCore {
    digger::DiggerConvertor convertorOf{this};
    FakeCore() : import::ImportCore(filedriver::FilePath()) {}
    import::ImportConvertor* convertor() override { return &convertorOf; }
};

struct Reporter : import::ProgressCallback {
    std::vector<std::pair<int, std::wstring>> lines;
    std::vector<int> wrongPlaces, wrongIcons;
    int stopAfter = -1;
    bool progress() override { return stopAfter < 0 || stopAfter-- > 0; }
    void wrongCoordinates(int record) override { wrongPlaces.push_back(record); }
    void wrongIcon(int record) override { wrongIcons.push_back(record); }
    void longText(int, const char*) override {}
    void report(int level, const std::wstring& text) override { lines.emplace_back(level, text); }
    bool said(const std::wstring& part) const
    {
        for (const auto& line : lines)
            if (line.second.find(part) != std::wstring::npos)
                return true;
        return false;
    }
};

struct Import : ::testing::Test {
    orbisk::test::TempDir dir;
    FakeCore core;
    FakeDriver driver;
    FakeConnection source;
    Reporter reporter;
    ImportConfig config;

    void SetUp() override
    {
        core.addDriver(&driver);
        driver.next = &source;
        config.m_driver = "FAKE";
        config.m_packed = false;
        config.m_openConfig = L"memory";
        config.m_defaultStyle = ImportStyle(ImportStyle::ObjectIcon, L"", 7);
        ImportColumn name;
        name.name = L"name";
        name.storedInTable = name.visibleOnMap = true;
        name.originalColumn = 0;
        config.m_columns.push_back(name);
    }
    void points(int count)
    {
        source.records.clear();
        for (int i = 0; i < count; ++i)
            source.records.push_back({P(36000000 + (i % 400) * 3001, 180000000 + (i / 400) * 2999),
                                      L"p" + std::to_wstring(i), i % 3 ? L"shop" : L"bar"});
    }
    // The names in the imports folder, sorted.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool run(const std::string& folder = "one")
    {
        import::Importer importer(core);
        importer.setProgressCallback(&reporter);
        return importer.run(config, (dir / folder).wstring() + L"/");
    }
};

// Every icon of the sheet in map units, and the sheet's index.
std::vector<P> icons(const fs::path& path, magma::MefSheet& sheet)
{
    std::vector<P> found;
    EXPECT_TRUE(sheet.open(filedriver::FilePath(path.wstring())));
    magma::MefPool pool;
    sheet.forEachEntity(pool.driver(0), 0, [&](int, const magma::MefRecord& record) {
        found.insert(found.end(), record.m_points.begin(), record.m_points.end());
    });
    return found;
}

TEST_F(Import, PointsReadBackThroughTheMapDataLayer)
{
    for (const int count : {383, 384, 100000}) {
        SCOPED_TRACE(count);
        points(count);
        const std::string folder = "n" + std::to_string(count);
        ASSERT_TRUE(run(folder)) << (reporter.lines.empty() ? std::string() : QString::fromStdWString(reporter.lines.back().second).toStdString());
        magma::MefSheet sheet;
        std::vector<P> read = icons(dir / folder / "import.mef", sheet);
        ASSERT_EQ(read.size(), static_cast<std::size_t>(count));
        std::vector<P> expected;
        for (const auto& record : source.records)
            expected.push_back(*record.at);
        const auto byPlace = [](const P& a, const P& b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); };
        std::sort(read.begin(), read.end(), byPlace);
        std::sort(expected.begin(), expected.end(), byPlace);
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_LE(std::abs(read[i].x - expected[i].x), 16);
            EXPECT_LE(std::abs(read[i].y - expected[i].y), 16);
        }
        // The first plot's data follows the index: 30 bytes of header, the entry count, 13 bytes
        // per entry with data and 9 per entry without.
        const magma::BlockPlotEx& index = sheet.index();
        std::uint32_t entries = 0, first = 0, size = 0;
        for (int i = 0; i < index.count(); ++i) {
            std::uint32_t offset = 0, length = 0;
            index.plotRange(i, offset, length);
            entries += length > 0 ? 13 : 9;
            if (length > 0 && first == 0)
                first = offset;
        }
        EXPECT_EQ(first, 30 + 2 + entries);
        EXPECT_EQ(index.count(), count < 384 ? 1 : count < 896 ? 3 : 511);
        (void)size;
        for (const char* file : {"import.ttr", "tie_2_m2d.tth", "tie_2_d2m.tth", "id.map", "digger_config.xml"})
            EXPECT_TRUE(fs::exists(dir / folder / file)) << file;
        EXPECT_TRUE(reporter.said(L"Import finished"));
    }
}

TEST_F(Import, RecordsWithoutPlaceOrIconAreReportedAndTheRestImported)
{
    points(3);
    source.records[1].at.reset();
    source.records[2].kind = L"unknown";
    config.m_styles = {ImportStyle(ImportStyle::ObjectIcon, L"bar", 2), ImportStyle(ImportStyle::ObjectIcon, L"shop", 3)};
    ImportColumn kind;
    kind.name = L"kind";
    kind.meaning = ImportColumn::MeaningIcon;
    kind.originalColumn = 1;
    config.m_columns.push_back(kind);
    ASSERT_TRUE(run());
    EXPECT_EQ(reporter.wrongPlaces, std::vector<int>{1});
    EXPECT_EQ(reporter.wrongIcons, std::vector<int>{2});
    magma::MefSheet sheet;
    EXPECT_EQ(icons(dir / "one" / "import.mef", sheet).size(), 2u);
    EXPECT_TRUE(reporter.said(L"Importing 2 objects"));
    // The default picture names no file: told, and the import still finishes.
    EXPECT_TRUE(reporter.said(L"Cannot copy the file ''."));
}

TEST_F(Import, AFailedNewImportLeavesNoFolderAndAFailedRunKeepsAnEarlierImport)
{
    points(3);
    for (auto& record : source.records)
        record.at.reset();
    EXPECT_FALSE(run());
    EXPECT_EQ(reporter.wrongPlaces, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(reporter.said(L"all objects were banned, no data to import..."));
    // Nothing is left that would be listed as an import, or opened as an empty sheet.
    EXPECT_FALSE(fs::exists(dir / "one"));

    // An import made before stays when a later run of it fails.
    points(3);
    ASSERT_TRUE(run());
    for (auto& record : source.records)
        record.at.reset();
    config.m_name = L"changed";
    EXPECT_FALSE(run());
    EXPECT_TRUE(fs::exists(dir / "one" / "import.mef"));
    EXPECT_TRUE(fs::exists(dir / "one" / "digger_config.xml"));
    EXPECT_EQ(read(dir / "one" / "digger_config.xml").find("changed"), std::string::npos);

    // Nor does a failed run of a packed import leave a folder beside its archive, which would be
    // listed as a second import of the name, holding the failed description.
    points(3);
    config.m_packed = true;
    config.m_name = L"first";
    ASSERT_TRUE(run("one.mca"));
    EXPECT_FALSE(fs::exists(dir / "one")) << "the unpacked form of the import stays beside the archive";
    const auto packed = fs::file_size(dir / "one.mca");
    for (auto& record : source.records)
        record.at.reset();
    config.m_name = L"changed";
    EXPECT_FALSE(run("one.mca"));
    EXPECT_EQ(entries(), std::vector<std::string>{"one.mca"});
    EXPECT_EQ(fs::file_size(dir / "one.mca"), packed);
}

TEST_F(Import, AnImportIsBuiltWhereNoListLooksAndWhatAKilledRunLeftGoes)
{
    // What a run killed half-way left: a folder of temporary files with its description.
    fs::create_directories(dir / ".importing" / "half");
    orbisk::test::writeFile(dir / ".importing" / "half" / "digger_config.xml", "<digger/>");
    orbisk::test::writeFile(dir / ".importing" / "half" / "import.ttr.tmp", "cut");
    // And an import a run killed while it changed places had moved aside: it comes back.
    fs::create_directories(dir / ".importing" / "kept.earlier");
    orbisk::test::writeFile(dir / ".importing" / "kept.earlier" / "digger_config.xml", "<digger/>");
    points(3);
    // The report names where the import goes, never where it is built.
    ASSERT_TRUE(run("one"));
    EXPECT_TRUE(reporter.said(L"Output path is '" + (dir / "one").wstring() + L"/'"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"kept", "one"}));
    fs::remove_all(dir / "kept");
    // An unpacked run of a packed import leaves the import once.
    config.m_packed = true;
    ASSERT_TRUE(run("one"));
    EXPECT_EQ(entries(), std::vector<std::string>{"one.mca"});
    config.m_packed = false;
    ASSERT_TRUE(run("one"));
    EXPECT_EQ(entries(), std::vector<std::string>{"one"});
    EXPECT_TRUE(fs::exists(dir / "one" / "import.mef"));
}

TEST_F(Import, FailuresAreNeverAFinishedImport)
{
    points(500);
    // A source that loses a record after its first reading.
    source.dropFromOpening = 2;
    EXPECT_FALSE(run("changed"));
    EXPECT_FALSE(fs::exists(dir / "changed" / "import.mef"));
    // A cancel.
    source.dropFromOpening = 0;
    reporter.stopAfter = 700;
    EXPECT_FALSE(run("cancelled"));
    EXPECT_TRUE(reporter.said(L"cancelled"));
    EXPECT_FALSE(reporter.said(L"Import finished"));
    // A source that cannot open: its own words are reported as they are.
    reporter.stopAfter = -1;
    config.m_openConfig = L"fail";
    EXPECT_FALSE(run("closed"));
    EXPECT_TRUE(reporter.said(L"no such place: 100% gone"));
    EXPECT_TRUE(reporter.said(L"Cannot connect to a data source."));
    config.m_driver = "NONE";
    EXPECT_FALSE(run("nodriver"));
    EXPECT_TRUE(reporter.said(L"Driver 'NONE' is not supported"));
}

TEST_F(Import, APackedRunLeavesOneArchive)
{
    points(400);
    config.m_packed = true;
    orbisk::test::writeFile(dir / "one.mca", "an older archive");
    ASSERT_TRUE(run("one.mca"));
    EXPECT_TRUE(fs::exists(dir / "one.mca"));
    EXPECT_FALSE(fs::exists(dir / "one"));
    EXPECT_GT(fs::file_size(dir / "one.mca"), 1000u);
    EXPECT_TRUE(reporter.said(L"Imported data was packed to"));
    // The header names the sheet as a data set of the user's, not a built-in map.
    const filedriver::VelmArchive::Properties header = filedriver::VelmArchive::readAdditionalHeader((dir / "one.mca").wstring());
    EXPECT_EQ(header.count(L"sheet_id") ? header.at(L"sheet_id") : L"", L"import");
    EXPECT_EQ(header.count(L"data_vendor_id") ? header.at(L"data_vendor_id") : L"", L"255");
    EXPECT_FALSE(header.count(L"data_version") ? header.at(L"data_version").empty() : true);
}

} // namespace
