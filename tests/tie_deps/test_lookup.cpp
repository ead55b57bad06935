/*
 * Checks how Lookup and MpvDbInfo turn an entity's ids into display texts. A memory database and
 * an XML configuration are set up first, then ids of category, sheet and row are looked up and the
 * returned texts compared. Further tests change or delete rows between lookups to tell cached
 * answers from fresh queries, and read a packed table in jumping row order. In both setups the
 * driver is registered before the lookup is initialised, and the lookup is freed before the driver
 * is unregistered.
 */
#include "tie_deps/lookup.h"
#include "tie_deps/mpv_db_info.h"

#include "common/data_version.h"
#include "tests/tie_deps/sheet_folders.h"
#include "tie_base/base.h"
#include "tie_base/info_attribute.h"
#include "tie_base/node_predicate.h"
#include "tie_base/query.h"
#include "tie_deps_fixture.h"
#include "tie_driver/mem1/driver_mem1.h"
#include "tie_driver/ttr/driver_ttr.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tie_deps_test;
using tie_deps::DbsConfig;
using tie_deps::Lookup;

namespace {

// Sheet index used in the ids. PackedSheet turns it into the path prefix of its table with
// velm::atlasIndex2ID.
constexpr std::uint16_t kMonaco = 39;

// The role becomes the tag name, so column("NAME", "output") yields <output>L</output>. L is the
// purpose handed to lookup.init, which is how the column gets picked up.
std::string column(const std::string& name, const std::string& role, const std::string& extra = "")
{
    return "<table_column><name>" + name + "</name><" + role + ">L</" + role + "><column_type>wchar</column_type>" +
           extra + "</table_column>";
}

// Category 5 "streets": NAME, STR_NUMBER, KIND, EXTRA, STREET (KIND the subtype) by row number;
// category 6 names a table the database does not hold; roads (1, no table) and areas (34).
std::string configXml()
{
    // ROWNO is an input: it selects the row and does not appear among the columns a lookup
    // reports.
    const std::string rowNo = "<table_column><name>ROWNO</name><input>L</input><column_type>uint</column_type>"
                              "</table_column>";
    return "<cfg><dbsearch><db_table><name>streets</name><id>5</id><user_name>Street</user_name><purpose>L</purpose>" +
           column("NAME", "output") + column("STR_NUMBER", "output") +
           column("KIND", "output", "<subtype>1</subtype>") + column("EXTRA", "output") + column("STREET", "output") +
           rowNo + "</db_table><db_table><name>gone</name><id>6</id><user_name>Gone</user_name><purpose>L</purpose>" +
           column("NAME", "output") + rowNo +
           "</db_table><db_table><name>roads</name><id>1</id><user_name>Road</user_name><purpose>L</purpose>" +
           column("NAME", "output") + column("area07_name", "output") + column("area01_name", "output") + rowNo +
           "</db_table><db_table><name>areas</name><id>34</id><user_name>Area</user_name><purpose>L</purpose>" +
           column("NAME", "output") + rowNo + "</db_table></dbsearch><table_data/></cfg>";
}

// Builds the database, the configuration and the lookup anew for each test, so a test may rename
// or delete rows without touching the others.
class LookupTest : public ::testing::Test {
protected:
    LookupTest()
    {
        db.registerDriver(&driver);
        std::vector<tie::attrInfo> columns{tie::attrInfo("ROWNO", tie::_uint)};
        // The same list names the columns for insert. The loop below starts at 1 because ROWNO is
        // already there with its own type.
        const std::vector<std::string> names{"ROWNO", "NAME", "STR_NUMBER", "KIND", "EXTRA", "STREET"};
        for (std::size_t i = 1; i < names.size(); ++i)
            columns.emplace_back(names[i], tie::_wstring);
        db.createRelation("mem1", "streets", columns, nullptr);
        const auto row = [](int n, std::vector<std::wstring> texts) {
            std::vector<tie::atom> values{tie::atom(n, tie::_uint)};
            for (const std::wstring& t : texts)
                values.emplace_back(t);
            return values;
        };
        // Row 1 has a number and a KIND equal to the category's user name. Row 2 has no number and
        // an EXTRA that repeats KIND. Between them they reach the different rules for type and
        // description.
        insert(db, "streets", names,
               {row(1, {L"Main Street", L"12", L"Street", L"", L"Old Town"}),
                row(2, {L"Harbour Road", L"", L"Quay", L"Quay", L"Port"})});
        db.createRelation("mem1", "areas", {tie::attrInfo("ROWNO", tie::_uint), tie::attrInfo("NAME", tie::_wstring)},
                          nullptr);
        insert(db, "areas", {"ROWNO", "NAME"}, {{tie::atom(1, tie::_uint), tie::atom(std::wstring(L"Monaco-Ville"))}});
        BracketTranslate translate;
        config.init(writeXml(dir, "cfg.xml", configXml()), translate, {L"D"}, nullptr);
        lookup.init(&db, config, L"L");
    }
    ~LookupTest() override
    {
        // The lookup queries relations that belong to the driver, so it lets go of them while the
        // driver is still registered.
        lookup.free();
        db.unRegisterDriver(&driver);
    }

    // Members are destroyed in reverse order: the lookup goes before the configuration and the
    // database, and the driver outlives the database.
    orbisk::test::TempDir dir;
    tie_engine::driverMem1 driver;
    tie::base db;
    DbsConfig config;
    Lookup lookup;
};

TEST_F(LookupTest, CategoryNamesAndColumns)
{
    EXPECT_TRUE(lookup.isInited());
    EXPECT_EQ(lookup.id(5), L"Street");
    // Output columns in the order of the configuration, without the input ROWNO.
    EXPECT_EQ(lookup.columns(5), (std::vector<std::wstring>{L"NAME", L"STR_NUMBER", L"KIND", L"EXTRA", L"STREET"}));
    EXPECT_TRUE(lookup.id(7).empty());
    EXPECT_TRUE(lookup.names(7).empty());
    EXPECT_EQ(Lookup::townID(), L"area09_name");
    EXPECT_EQ(Lookup::zoomStreetId(), 99);
}

TEST_F(LookupTest, NameTypeNumberAndDescription)
{
    std::wstring name, type, description, number;
    // The user name repeated and the empty text are left out of the description.
    ASSERT_TRUE(lookup.info(DbsIds(5, kMonaco, 1), name, type, description, number));
    // Of the remaining columns KIND equals the user name "Street" and EXTRA is empty, which leaves
    // "Old Town" for the description.
    EXPECT_EQ(name, L"Main Street");
    EXPECT_EQ(number, L"12");
    EXPECT_EQ(type, L"Street");
    EXPECT_EQ(description, L"Old Town");
    // Without a number the subtype column's text becomes the type; repeats are skipped.
    ASSERT_TRUE(lookup.info(DbsIds(5, kMonaco, 2), name, type, description, number));
    // STR_NUMBER is empty, so KIND's "Quay" replaces "Street" as the type. EXTRA holds "Quay"
    // again and is dropped, leaving "Port".
    EXPECT_EQ(name, L"Harbour Road");
    EXPECT_EQ(number, L"");
    EXPECT_EQ(type, L"Quay");
    EXPECT_EQ(description, L"Port");

    // Unknown category, missing table, missing row.
    EXPECT_FALSE(lookup.info(DbsIds(7, kMonaco, 1), name, type, number));
    EXPECT_TRUE(lookup.info(DbsIds(7, kMonaco, 1)).empty());
    // The category is configured, so its user name comes back even though there is no table to
    // read a row from.
    EXPECT_EQ(lookup.info(DbsIds(6, kMonaco, 1)), std::vector<std::wstring>{L"Gone"});
    EXPECT_FALSE(lookup.info(DbsIds(6, kMonaco, 1), name, type, description, number));
    // The call returned false and still set the type, so a caller can show the category without a
    // row.
    EXPECT_EQ(type, L"Gone");
    EXPECT_EQ(lookup.info(DbsIds(5, kMonaco, 9)), std::vector<std::wstring>{L"Street"});
}

TEST_F(LookupTest, OnlyTheLastRowIsCached)
{
    // A lookup that was never initialised answers with an empty list.
    EXPECT_TRUE(Lookup().info(DbsIds(0, 0xFFFF, 0)).empty());
    const std::vector<std::wstring> first = lookup.info(DbsIds(5, kMonaco, 1));
    // The user name and the five output columns; index 1 is therefore NAME in the checks below.
    ASSERT_EQ(first.size(), 6u);
    // Renaming every street shows which calls ran the query again.
    tie::query rename(&db, tie::scheme(tie::_update, {tie::relItem("streets")}, {},
                                       {tie::projItem(tie::reference("streets", "NAME"))},
                                       tie::predItem(tie::trueNode(), {}), tie::_cross));
    // The predicate is true for every row, so both streets get the new name. The value itself is
    // supplied by input() after exec().
    ASSERT_TRUE(rename.exec());
    rename.input({tie::atom(std::wstring(L"Renamed"))});
    // Same ids as the last call: the answer still has the old name, so no query ran.
    EXPECT_EQ(lookup.info(DbsIds(5, kMonaco, 1)), first);
    // Row 2 is read from the table and takes the place of row 1 in the cache, which is why row 1
    // shows its new name on the next line.
    EXPECT_EQ(lookup.info(DbsIds(5, kMonaco, 2))[1], L"Renamed");
    EXPECT_EQ(lookup.info(DbsIds(5, kMonaco, 1))[1], L"Renamed");

    // A copy takes the cache and the configuration.
    Lookup copy(lookup);
    EXPECT_EQ(copy.id(5), L"Street");
    EXPECT_EQ(copy.info(DbsIds(5, kMonaco, 1))[1], L"Renamed");
    // The cached row is row 1, so this answer shows that the copy can run queries of its own.
    EXPECT_EQ(copy.info(DbsIds(5, kMonaco, 2))[1], L"Renamed");
}

// Areas of category 34 contain every entity; no other category has areas.
class AreaFinder : public tie_deps::AFindMpvIdsCallback {
public:
    // Notes each category before answering, so that requests without a result, such as 31 and 32,
    // are visible to the test as well.
    MpvIdsEx find(const MpvIds&, std::uint16_t category) override
    {
        asked.push_back(category);
        return category == 34 ? MpvIdsEx(MpvIds(34, kMonaco, 2, 3), 0, 0x18) : MpvIdsEx();
    }
    std::vector<std::uint16_t> asked;
};

TEST_F(LookupTest, MapEntitiesWithAndWithoutRows)
{
    // Maps entity ids to row numbers: area (34, 2, 3) to row 1 of "areas", "Monaco-Ville", and
    // street (5, 4, 4) to row 2 of "streets", "Harbour Road".
    writeIntTable(dir / "tie_2_m2d.tth", 3, 1, {{{34, 2, 3}, {1}}, {{5, 4, 4}, {2}}});
    SheetAtlas atlas;
    atlas.folders = {{kMonaco, dir.path()}};
    AreaFinder areas;
    for (const bool lower : {false, true}) {
        // The finder is shared by both rounds; without this the second would also list the
        // requests of the first.
        areas.asked.clear();
        tie_deps::MpvDbInfo info(&db, config, atlas, lower, areas);
        EXPECT_EQ(info.columns(), (std::vector<std::wstring>{L"NAME", L"area07_name", L"area01_name"}));
        // Road: its name, two empty texts, the containing area, and the two lower levels.
        EXPECT_EQ(info.find(MpvIdsEx(MpvIds(1, kMonaco, 7, 7), 0, 0x10)),
                  (std::vector<std::wstring>{L"Road", L"", L"", L"Monaco-Ville", L"", L""}));
        // The lower levels are asked for after 34 and just when requested. AreaFinder has nothing
        // for them, so the texts are equal in both rounds.
        EXPECT_EQ(areas.asked, lower ? (std::vector<std::uint16_t>{34, 31, 32}) : std::vector<std::uint16_t>{34});
    }
    tie_deps::MpvDbInfo info(&db, config, atlas, false, areas);
    // Unlike the description in Lookup::info, this list keeps every column: the empty number and
    // both "Quay" texts stay in place.
    EXPECT_EQ(info.find(MpvIdsEx(MpvIds(5, kMonaco, 4, 4), 0, 0x18)),
              (std::vector<std::wstring>{L"Street", L"Harbour Road", L"", L"Quay", L"Quay", L"Port"}));
    // (5, 4, 5) has no entry in the table written above, so there is no row and no text.
    EXPECT_TRUE(info.find(MpvIdsEx(MpvIds(5, kMonaco, 4, 5), 0, 0x18)).empty());
    // Category 9 is not configured. The list is still not empty; its first text, where the road
    // has "Road", is blank.
    EXPECT_EQ(info.find(MpvIdsEx(MpvIds(9, kMonaco, 4, 5), 0, 0x10)).front(), L"");
}

// The packed table "places" of one sheet (ROWNO the implicit row number, NAME), its rows named
// "Place <n>", and a lookup of its names by row number, as a built atlas has them.
class PackedSheet {
public:
    // Writes the table with one driver, then opens it with a second one, since a lookup works on
    // finished files.
    explicit PackedSheet(unsigned rows)
    {
        const std::wstring folder = dir.path().wstring() + L"/";
        {
            // The block ends the writing database and its driver before the reading driver is
            // created on the same folder. The driver is declared after the database and goes
            // first, hence the explicit unregistering.
            tie::base writer;
            tie_engine::driverTtr packer(folder, true, false);
            writer.registerDriver(&packer);
            std::vector<tie::attrInfo> columns{tie::attrInfo("ROWNO", tie::_uint),
                                               tie::attrInfo("NAME", tie::_wstring)};
            // Length and flags have to be set before createRelation receives the columns. For 50
            // rows the longest name, "Place 49", needs 8 of the 16 characters.
            columns[1].setLength(16);
            for (tie::attrInfo& c : columns)
                c.setNotNull(true);
            columns[0].setUnique(true);
            writer.createRelation("ttr", "places", columns, nullptr);
            std::vector<std::vector<tie::atom>> values;
            // ROWNO counts from 0 and equals the position of the row in the table.
            for (unsigned row = 0; row < rows; ++row)
                values.push_back(
                    {tie::atom(static_cast<int>(row), tie::_uint), tie::atom(L"Place " + std::to_wstring(row))});
            insert(writer, "places", {"ROWNO", "NAME"}, values);
            writer.unRegisterDriver(&packer);
        }
        // Relations under the sheet's ID are read from the folder just written.
        driver = std::make_unique<tie_engine::driverTtr>(
            std::vector<tie_engine::driverTtr::_pathPair>{{std::string(velm::atlasIndex2ID(kMonaco)) + "/", folder}},
            true, false);
        db.registerDriver(driver.get());
        const std::string xml = "<cfg><dbsearch><db_table><name>places</name><id>8</id><user_name>Place</user_name>"
                                "<purpose>L</purpose>" +
                                column("NAME", "output") +
                                "<table_column><name>ROWNO</name><input>L</input><column_type>uint</column_type>"
                                "</table_column></db_table></dbsearch><table_data/></cfg>";
        BracketTranslate translate;
        config.init(writeXml(dir, "cfg.xml", xml), translate, {L"D"}, nullptr);
        lookup.init(&db, config, L"L");
    }
    ~PackedSheet()
    {
        lookup.free();
        db.unRegisterDriver(driver.get());
    }

    // The list is the user name followed by NAME, so the last text is the name. For a missing row
    // it would be "Place", so tests of missing rows compare the whole list.
    std::wstring name(std::uint32_t row) { return lookup.info(DbsIds(8, kMonaco, row)).back(); }

    orbisk::test::TempDir dir;
    // The driver outlives the database object, which shuts it down.
    std::unique_ptr<tie_engine::driverTtr> driver;
    tie::base db;
    DbsConfig config;
    Lookup lookup;
};

TEST(LookupTables, RowsOfAPackedTableInAnyOrder)
{
    // Rows 0 to 49 exist; 50 is the first one beyond the end.
    PackedSheet table(50);
    // Rows in turn, back again, one beyond the table and after it: each row its own name.
    for (const std::uint32_t row : {0u, 1u, 2u, 49u, 1u, 0u, 30u})
        EXPECT_EQ(table.name(row), L"Place " + std::to_wstring(row)) << row;
    EXPECT_EQ(table.lookup.info(DbsIds(8, kMonaco, 50)), std::vector<std::wstring>{L"Place"});
    EXPECT_EQ(table.name(7), L"Place 7");
    // Far beyond the end gives the same answer as just beyond it, and the valid row asked for next
    // is found again.
    EXPECT_EQ(table.lookup.info(DbsIds(8, kMonaco, 1000)), std::vector<std::wstring>{L"Place"});
    EXPECT_EQ(table.name(49), L"Place 49");
}

TEST_F(LookupTest, RowsDeletedBetweenLookups)
{
    EXPECT_EQ(lookup.info(DbsIds(5, kMonaco, 2))[1], L"Harbour Road");
    // The row the last lookup stood on goes; the lookup of another row reads the table anew.
    tie::query drop(&db, tie::scheme(tie::_delete, {tie::relItem("streets")}, {}, {},
                                     tie::predItem(tie::trueNode(), {}), tie::_cross));
    // exec() returns false for this delete, unlike for the update above; that the rows are gone
    // shows in the lookup below.
    EXPECT_FALSE(drop.exec());
    drop.free(true, true);
    // Row 1 is asked for because row 2 is the cached one and need not touch the table.
    EXPECT_EQ(lookup.info(DbsIds(5, kMonaco, 1)), std::vector<std::wstring>{L"Street"});
}

} // namespace
