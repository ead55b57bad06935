#include "crust/full_retriever.h"

#include "tests/tie_deps/sheet_folders.h"
#include "tests/tie_deps/tie_deps_fixture.h"
#include "tie_base/base.h"
#include "tie_driver/mem1/driver_mem1.h"

#include <gtest/gtest.h>

using crust::FullRetriever;
using namespace tie_deps_test;

namespace {

constexpr std::uint16_t kSheet = 39;
constexpr std::uint16_t kUndef = FullRetriever::_undef;

std::string column(const std::string& name, const std::string& role)
{
    return "<table_column><name>" + name + "</name><" + role + ">T</" + role +
           "><column_type>wchar</column_type></table_column>";
}

// Roads (1), zoomed roads (99) and points (5), each NAME and STR_NUMBER by row number, read for
// the labels' purpose "T".
std::string configXml()
{
    const std::string rowNo = "<table_column><name>ROWNO</name><input>T</input><column_type>uint</column_type>"
                              "</table_column>";
    std::string xml = "<cfg><dbsearch>";
    for (const auto& [name, id] : {std::pair<std::string, int>{"roads", 1}, {"zroads", 99}, {"pois", 5}})
        xml += "<db_table><name>" + name + "</name><id>" + std::to_string(id) + "</id><user_name>" + name +
               "</user_name><purpose>T</purpose>" + column("NAME", "output") + column("STR_NUMBER", "output") + rowNo +
               "</db_table>";
    return xml + "</dbsearch><table_data/></cfg>";
}

MpvIdsEx entity(std::uint16_t category, std::uint16_t plot, std::uint16_t index, std::uint8_t flags)
{
    return MpvIdsEx(MpvIds(category, kSheet, plot, index), 0, flags);
}

// Road entities carry house numbers (0x04) and lie in the upper half (0x10) unless a test says.
MpvIdsEx road(std::uint16_t index, std::uint8_t flags = 0x1C)
{
    return entity(1, 3, index, flags);
}

class FullRetrieverTest : public ::testing::Test {
protected:
    FullRetrieverTest()
    {
        std::filesystem::create_directories(dir / "A");
        atlas.folders = {{kSheet, dir / "A"}};
        // Pieces 9 and 10 are one street (row 1), 11 another (row 2) with the same road number
        // before its ",", 12 a row the database lacks, 13 a street without a name; 14 lies below
        // the upper half, where rows are those of the zoomed streets.
        writeIntTable(dir / "A/tie_3_m2d.tth", 2, 1,
                      {{{3, 9}, {1}}, {{3, 10}, {1}}, {{3, 11}, {2}}, {{3, 12}, {7}}, {{3, 13}, {3}}});
        writeIntTable(dir / "A/tie_3z_m2d.tth", 2, 1, {{{3, 14}, {1}}});
        writeIntTable(dir / "A/tie_2z_m2d.tth", 3, 1, {{{5, 4, 1}, {1}}, {{5, 4, 2}, {2}}, {{5, 4, 3}, {9}}});
        // Two numbers for piece 9, five for piece 11, and numbers for piece 20 that has no row.
        writeHouseNumbers(dir / "A", {{{3, 9}, L"12a"},
                                      {{3, 9}, L"14"},
                                      {{3, 11}, L"1"},
                                      {{3, 11}, L"3"},
                                      {{3, 11}, L"5"},
                                      {{3, 11}, L"7"},
                                      {{3, 11}, L"9"},
                                      {{3, 12}, L"2"},
                                      {{3, 20}, L"8"}});

        db.registerDriver(&driver);
        const std::vector<std::string> names{"ROWNO", "NAME", "STR_NUMBER"};
        const std::vector<tie::attrInfo> columns{tie::attrInfo("ROWNO", tie::_uint),
                                                 tie::attrInfo("NAME", tie::_wstring),
                                                 tie::attrInfo("STR_NUMBER", tie::_wstring)};
        const auto row = [](int n, const std::wstring& name, const std::wstring& number) {
            return std::vector<tie::atom>{tie::atom(n, tie::_uint), tie::atom(name), tie::atom(number)};
        };
        db.createRelation("mem1", "roads", columns, nullptr);
        insert(db, "roads", names,
               {row(1, L"Rue Grimaldi", L"D6007,E80"), row(2, L"Boulevard Albert", L"D6007"), row(3, L"", L"A8")});
        db.createRelation("mem1", "zroads", columns, nullptr);
        insert(db, "zroads", names, {row(1, L"Grimaldi", L"")});
        db.createRelation("mem1", "pois", columns, nullptr);
        insert(db, "pois", names, {row(1, L"Casino", L""), row(2, L"", L"")});
        BracketTranslate translate;
        config.init(writeXml(dir, "cfg.xml", configXml()), translate, {L"D"}, nullptr);
        retriever.configure(atlas, &db, &config);
    }
    ~FullRetrieverTest() override
    {
        retriever.suspend();
        db.unRegisterDriver(&driver);
    }

    std::vector<std::wstring> houseNumbers(const MpvIdsEx& ids)
    {
        std::vector<std::wstring> out{L"next"};
        retriever.labelHouseNumbers(retriever.retrieve(FullRetriever::kHouseNumber, ids), out);
        return out;
    }

    orbisk::test::TempDir dir;
    SheetAtlas atlas;
    tie_engine::driverMem1 driver;
    tie::base db;
    tie_deps::DbsConfig config;
    FullRetriever retriever;
};

TEST_F(FullRetrieverTest, PiecesOfOneRowAndEqualRoadNumbersShareTheirIndexes)
{
    const std::uint16_t name = retriever.retrieve(FullRetriever::kStreetName, road(9));
    EXPECT_EQ(retriever.label(name, FullRetriever::kStreetName), L"Rue Grimaldi");
    EXPECT_EQ(retriever.retrieve(FullRetriever::kStreetName, road(10)), name);
    const std::uint16_t other = retriever.retrieve(FullRetriever::kStreetName, road(11));
    EXPECT_NE(other, name);
    EXPECT_EQ(retriever.label(other, FullRetriever::kStreetName), L"Boulevard Albert");

    // Road numbers are cut before their first ",", so both streets share "D6007".
    const std::uint16_t number = retriever.retrieve(FullRetriever::kRoadNumber, road(9));
    EXPECT_EQ(retriever.label(number, FullRetriever::kRoadNumber), L"D6007");
    EXPECT_EQ(retriever.retrieve(FullRetriever::kRoadNumber, road(11)), number);

    // A road piece below the upper half reads the zoomed streets' rows.
    const std::uint16_t zoomed = retriever.retrieve(FullRetriever::kStreetName, road(14, 0x0C));
    EXPECT_EQ(retriever.label(zoomed, FullRetriever::kStreetName), L"Grimaldi");
    EXPECT_EQ(retriever.retrieve(FullRetriever::kRoadNumber, road(14, 0x0C)), kUndef);

    // A street without a name still has its road number.
    EXPECT_EQ(retriever.retrieve(FullRetriever::kStreetName, road(13)), kUndef);
    EXPECT_EQ(retriever.label(retriever.retrieve(FullRetriever::kRoadNumber, road(13)), FullRetriever::kRoadNumber),
              L"A8");

    // Purposes without texts.
    EXPECT_EQ(retriever.retrieve(1, road(9)), 0);
    EXPECT_EQ(retriever.label(name, FullRetriever::kHouseNumber), L"");
}

TEST_F(FullRetrieverTest, HouseNumbersTakeExactlyFourPlaces)
{
    // Two numbers are padded and five cut, so each entity reads its own four places.
    EXPECT_EQ(houseNumbers(road(9)), (std::vector<std::wstring>{L"12a", L"14", L"", L"", L"next"}));
    EXPECT_EQ(houseNumbers(road(11)), (std::vector<std::wstring>{L"1", L"3", L"5", L"7", L"next"}));
    EXPECT_EQ(houseNumbers(road(9)), (std::vector<std::wstring>{L"12a", L"14", L"", L"", L"next"}));
    EXPECT_EQ(retriever.retrieve(FullRetriever::kHouseNumber, road(10)), kUndef);
}

TEST_F(FullRetrieverTest, MissingRowsAndTextsGiveNoIndex)
{
    // No row: nothing at all, although the sheet has house numbers for the piece.
    for (const int purpose : {FullRetriever::kStreetName, FullRetriever::kRoadNumber, FullRetriever::kHouseNumber})
        EXPECT_EQ(retriever.retrieve(purpose, road(20)), kUndef) << purpose;
    // A row the database lacks keeps its house numbers but has no name or road number.
    EXPECT_EQ(retriever.retrieve(FullRetriever::kStreetName, road(12)), kUndef);
    EXPECT_EQ(retriever.retrieve(FullRetriever::kRoadNumber, road(12)), kUndef);
    EXPECT_EQ(houseNumbers(road(12)), (std::vector<std::wstring>{L"2", L"", L"", L"", L"next"}));

    const std::uint16_t casino = retriever.retrieve(FullRetriever::kPointName, entity(5, 4, 1, 0x08));
    EXPECT_EQ(retriever.label(casino, FullRetriever::kPointName), L"Casino");
    EXPECT_EQ(retriever.retrieve(FullRetriever::kPointName, entity(5, 4, 1, 0x08)), casino);
    EXPECT_EQ(retriever.retrieve(FullRetriever::kPointName, entity(5, 4, 2, 0x08)), kUndef);
    EXPECT_EQ(retriever.retrieve(FullRetriever::kPointName, entity(5, 4, 3, 0x08)), kUndef);
    EXPECT_EQ(retriever.retrieve(FullRetriever::kPointName, entity(5, 4, 4, 0x08)), kUndef);

    // An index out of any list reads as no text; house numbers as four empty places.
    EXPECT_EQ(retriever.label(500, FullRetriever::kPointName), L"");
    std::vector<std::wstring> out;
    retriever.labelHouseNumbers(kUndef, out);
    EXPECT_EQ(out, std::vector<std::wstring>(4));
}

TEST_F(FullRetrieverTest, SuspendEmptiesTheCachesAndReadsAgain)
{
    const std::uint16_t name = retriever.retrieve(FullRetriever::kStreetName, road(9));
    EXPECT_GT(retriever.weight(), 0);
    retriever.suspend();
    EXPECT_EQ(retriever.weight(), 0);
    retriever.configure(atlas, nullptr, nullptr);
    EXPECT_EQ(retriever.label(retriever.retrieve(FullRetriever::kStreetName, road(9)), FullRetriever::kStreetName),
              L"Rue Grimaldi");
    EXPECT_EQ(name, 0);
}

TEST(FullRetrieverWeight, InitEmptiesTheCachesFromTheThreshold)
{
    SheetAtlas atlas;
    FullRetriever retriever;
    retriever.configure(atlas, nullptr, nullptr);
    // Road pieces without rows cost one entity cache entry (14 bytes) each.
    int n = 0;
    for (; 14 * (n + 1) < FullRetriever::_mpv2dbs_size_threshold; ++n)
        retriever.retrieve(FullRetriever::kStreetName, MpvIdsEx(MpvIds(1, 7, 1, static_cast<std::uint16_t>(n)), 0, 0));
    EXPECT_EQ(retriever.weight(), 14 * n);
    retriever.init();
    EXPECT_EQ(retriever.weight(), 14 * n);
    retriever.retrieve(FullRetriever::kStreetName, MpvIdsEx(MpvIds(1, 7, 2, 0), 0, 0));
    EXPECT_GE(retriever.weight(), FullRetriever::_mpv2dbs_size_threshold);
    retriever.init();
    EXPECT_EQ(retriever.weight(), 0);
}

} // namespace
