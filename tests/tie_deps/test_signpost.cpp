/*
 * Checks Signpost against small sheets written to a temporary folder. For each sheet, writeSheet
 * makes the relations signpost_p1 and signpost_i through a driver of its own and writes
 * signpost_p2.tth directly as bytes. The SignpostTest constructor then registers a second driver
 * over the finished folders, and each test builds its own Signpost on the fixture's atlas and db.
 * A link is looked up in p1, and each record found there takes its further links from the p2 list
 * with the same record number; paths turns the result into strings to compare.
 */
#include "tie_deps/signpost.h"

#include "tests/support/test_support.h"
#include "tests/tie_deps/sheet_folders.h"
#include "tests/tools/tth_writer.h"
#include "tie_base/base.h"
#include "tie_base/info_attribute.h"
#include "tie_deps_fixture.h"
#include "tie_driver/ttr/driver_ttr.h"

#include <gtest/gtest.h>

using namespace tie_deps_test;
using tie_deps::ASignpost;
using tie_deps::Signpost;

namespace {

constexpr std::uint16_t kMonaco = 39;  // "monaco_vel"
constexpr std::uint16_t kAndorra = 11; // "andorra_vel"

// A length of 0 leaves whatever attrInfo set itself; only TXTCONT passes one, 8.
tie::attrInfo column(const std::string& name, tie::aType type, std::uint32_t length = 0)
{
    tie::attrInfo info(name, type);
    if (length != 0)
        info.setLength(length);
    info.setNotNull(true);
    return info;
}

std::uint32_t key(std::uint16_t plot, std::uint16_t index)
{
    // The cast comes before the shift because a 16-bit plot would otherwise be promoted to int,
    // and plots from 0x8000 up would reach its sign bit. key(2, 5) is 0x00020005, so keys sort by
    // plot first and then by index.
    return std::uint32_t(plot) << 16 | index;
}

// Per sheet: "signpost_p1" (link key, content record), "signpost_i" (destination, type, text)
// and "signpost_p2.tth" (record of p1 -> link keys).
void writeSheet(const std::filesystem::path& folder, const std::vector<std::pair<std::uint32_t, int>>& p1,
                const std::vector<std::tuple<int, int, std::wstring>>& info,
                const std::vector<std::vector<std::uint32_t>>& p2)
{
    std::filesystem::create_directories(folder);
    tie_engine::driverTtr driver(folder.wstring() + L"/", false, false);
    tie::base db;
    db.registerDriver(&driver);
    db.createRelation("ttr", "signpost_p1", {column("PLOTMEAT", tie::_int), column("ORDER_LINK", tie::_int)}, nullptr);
    // Rows go in as listed, and a row's position is the record number that also picks its list in
    // p2. The two lists must therefore be kept in step when a row is added or moved.
    std::vector<std::vector<tie::atom>> rows;
    for (const auto& [link, order] : p1)
        rows.push_back({tie::atom(static_cast<int>(link), tie::_int), tie::atom(order, tie::_int)});
    insert(db, "signpost_p1", {"PLOTMEAT", "ORDER_LINK"}, rows);
    db.createRelation("ttr", "signpost_i",
                      {column("DESTSEQ", tie::_int), column("INFOTYP", tie::_int), column("TXTCONT", tie::_wstring, 8)},
                      nullptr);
    rows.clear();
    for (const auto& [dest, type, text] : info)
        rows.push_back({tie::atom(dest, tie::_int), tie::atom(type, tie::_int), tie::atom(text)});
    insert(db, "signpost_i", {"DESTSEQ", "INFOTYP", "TXTCONT"}, rows);
    // The driver is a local registered by address, so it is taken out of db while both still
    // exist.
    db.unRegisterDriver(&driver);

    orbisk::test::tie::TthTableLayout links;
    links.mainBits = 24;
    links.chainBits = 24;
    // The keys given as p2 values all stay below this null value and fit in 24 bits; the largest
    // is key(8, 9) = 0x080009.
    links.nullValue = 0x7FFFFF;
    links.values = p2;
    orbisk::test::writeFile(folder / "signpost_p2.tth", orbisk::test::tie::tthTableBytes(links));
}

class SignpostTest : public ::testing::Test {
protected:
    // In the Monaco p2 list, record 4 has an empty entry, so its path holds just the link asked
    // for. The list stops after record 6; records 7 to 9 have no entry and no test finds a path
    // through them.
    SignpostTest()
    {
        // Monaco: ten signposts sorted by link; records 4, 5 and 6 stand on link (2, 5), record 0
        // on (1, 1).
        writeSheet(
            dir / "mc",
            {{key(1, 1), 7},
             {key(1, 2), 1},
             {key(1, 3), 1},
             {key(2, 0), 1},
             {key(2, 5), 10},
             {key(2, 5), 0},
             {key(2, 5), 20},
             {key(3, 1), 1},
             {key(3, 2), 1},
             {key(4, 0), 1}},
            {{1, 0x85, L"A"}, {2, 0x02, L"B"}, {3, 0x41, L"C"}, {4, 0x03, L"D"}, {5, 0x87, L"E"}, {6, 0x01, L"F"}},
            {{key(1, 9)}, {}, {}, {}, {}, {key(2, 6), key(2, 7)}, {key(3, 3)}});
        // Andorra: a single signpost.
        writeSheet(dir / "ad", {{key(8, 8), 0}}, {{9, 0x81, L"Z"}}, {{key(8, 9)}});
        // The atlas knows the folders by sheet number and the driver in open knows the same
        // folders by prefix, so both must be changed together. Both sheets are fully written
        // before open registers the reading driver.
        atlas.folders = {{kMonaco, dir / "mc"}, {kAndorra, dir / "ad"}};
        open();
    }
    // The driver is declared after db and so is destroyed before it; unregistering here keeps db
    // from being left with a pointer to a driver that is gone.
    ~SignpostTest() override { close(); }

    void open()
    {
        driver = std::make_unique<tie_engine::driverTtr>(
            std::vector<tie_engine::driverTtr::_pathPair>{{"monaco_vel/", (dir / "mc").wstring() + L"/"},
                                                          {"andorra_vel/", (dir / "ad").wstring() + L"/"}},
            true, false);
        db.registerDriver(driver.get());
    }
    void close() { db.unRegisterDriver(driver.get()); }

    // "record:link link ..." per path.
    std::vector<std::string> paths(Signpost& signs, const RtgIds& link)
    {
        // Paths keep the order querySigns gave them, so the tests check the search order as well
        // as the contents.
        std::vector<std::string> found;
        for (const ASignpost::Path& path : signs.querySigns(link)) {
            EXPECT_EQ(path.sheet, link.m_sheet);
            std::string text = std::to_string(path.record) + ":";
            for (const RtgIds& l : path.links)
                text +=
                    " " + std::to_string(l.m_sheet) + "/" + std::to_string(l.m_plot) + "/" + std::to_string(l.m_entity);
            found.push_back(text);
        }
        return found;
    }

    orbisk::test::TempDir dir;
    SheetAtlas atlas;
    tie::base db;
    std::unique_ptr<tie_engine::driverTtr> driver;
};

// The misses cover each side of the keys: (0, 1) lies below the first, (2, 4) between (2, 0) and
// (2, 5), (9, 0) above (4, 0), and (8, 7) just under Andorra's only key. Sheet 40 has no folder in
// the atlas.
TEST_F(SignpostTest, PathsOfALinkInSearchOrder)
{
    // The number before the colon is the second column of p1, not the row. Rows 5, 4 and 6 hold 0,
    // 10 and 20, which gives the order expected below.
    Signpost signs(atlas, db);
    // The search first probes record 5, then collects 4 and 6 around it.
    EXPECT_EQ(paths(signs, RtgIds(kMonaco, 2, 5)),
              (std::vector<std::string>{"0: 39/2/5 39/2/6 39/2/7", "10: 39/2/5", "20: 39/2/5 39/3/3"}));
    // Record 0 and the only record of a one-record table are found too.
    EXPECT_EQ(paths(signs, RtgIds(kMonaco, 1, 1)), (std::vector<std::string>{"7: 39/1/1 39/1/9"}));
    EXPECT_EQ(paths(signs, RtgIds(kAndorra, 8, 8)), (std::vector<std::string>{"0: 11/8/8 11/8/9"}));
    // Links without signposts, below, between and above the keys; a sheet without the tables.
    for (const RtgIds& link : {RtgIds(kMonaco, 0, 1), RtgIds(kMonaco, 2, 4), RtgIds(kMonaco, 9, 0),
                               RtgIds(kAndorra, 8, 7), RtgIds(40, 2, 5)})
        EXPECT_TRUE(paths(signs, link).empty()) << link.m_sheet << "/" << link.m_plot << "/" << link.m_entity;
}

// Signpost goes on using the link table it has open while the sheet stays the same: after the file
// is replaced, Andorra still gives 8/9, and gives 8/1 only once a Monaco query has come between.
TEST_F(SignpostTest, EverySheetChangeReopensTheLinkTable)
{
    Signpost signs(atlas, db);
    EXPECT_EQ(paths(signs, RtgIds(kAndorra, 8, 8)), (std::vector<std::string>{"0: 11/8/8 11/8/9"}));
    orbisk::test::tie::TthTableLayout other;
    other.mainBits = 24;
    other.nullValue = 0x7FFFFF;
    other.values = {{key(8, 1)}};
    orbisk::test::writeFile(dir / "new.tth", orbisk::test::tie::tthTableBytes(other));
    replaceFile(dir / "new.tth", dir / "ad/signpost_p2.tth");
    EXPECT_EQ(paths(signs, RtgIds(kAndorra, 8, 8)), (std::vector<std::string>{"0: 11/8/8 11/8/9"}));
    EXPECT_EQ(paths(signs, RtgIds(kMonaco, 1, 1)), (std::vector<std::string>{"7: 39/1/1 39/1/9"}));
    EXPECT_EQ(paths(signs, RtgIds(kAndorra, 8, 8)), (std::vector<std::string>{"0: 11/8/8 11/8/1"}));

    // Andorra was asked last, so the Monaco query has to open its table again and meets the
    // removed file. The Andorra query before this is what makes the throw certain to be tested.
    std::filesystem::remove(dir / "mc/signpost_p2.tth");
    EXPECT_ANY_THROW(signs.querySigns(RtgIds(kMonaco, 1, 1)));
}

// Signpost 0 covers records 0 to 3 of signpost_i and stops before record 4, whose type is 0x87.
// Within it a new row begins at record 2, type 0x41. The expected types 5, 2, 1 and 3 are 0x85,
// 0x02, 0x41 and 0x03 without their two top bits.
TEST_F(SignpostTest, ContentRowsEndAtTheNextSignpost)
{
    Signpost signs(atlas, db);
    const auto rows = signs.signContent({kMonaco, 0});
    ASSERT_EQ(rows.size(), 2u);
    const auto element = [](const ASignpost::Element& e) {
        return std::to_string(e.infoType) + "/" + std::to_string(e.destSeq) + "/" + narrowText(e.text);
    };
    std::vector<std::vector<std::string>> texts;
    for (const auto& row : rows) {
        texts.emplace_back();
        for (const auto& e : row)
            texts.back().push_back(element(e));
    }
    EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{{"5/1/A", "2/2/B"}, {"1/3/C", "3/4/D"}}));
    // The last signpost runs to the end of the table.
    const auto last = signs.signContent({kMonaco, 4});
    // Fatal on purpose, since the next line indexes last[0].
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].size(), 2u);
    // Sheets 0xFFFF and 40 are not in the atlas, and record 99 is past the six Monaco records;
    // each gives an empty result and no exception.
    EXPECT_TRUE(signs.signContent({0xFFFF, 0}).empty());
    EXPECT_TRUE(signs.signContent({40, 0}).empty());
    EXPECT_TRUE(signs.signContent({kMonaco, 99}).empty());
}

} // namespace
