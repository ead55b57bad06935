// The sources of an import: the record convertor, the file-table sources over small files, the
// SQL source over SQLite, and the SQL source's dialogs.

#include "atlas/import_config.h"
#include "import/digger_convertor.h"
#include "import/gather_dialogs.h"
#include "import/import_core.h"
#include "import/raw_connection.h"
#include "import/sql_connection.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

using digger::DiggerConvertor;
using orbisk::test::TempDir;
using orbisk::test::writeFile;

// convert() prepares itself from the recipe once and then works from m_mode, so each reset() here
// is what makes the next recipe count. Without a core, the postcode cases can show the chosen mode
// but no position.
TEST(DiggerConvertor, CoordinateRecipesAndTheirPreparation)
{
    DiggerConvertor convertor(nullptr);
    convertor.m_coordinateRecipe = "[Format(3)]";
    TmPoint<int> at;
    ASSERT_TRUE(convertor.convert(L"14.25", L"50.08625", at));
    // Format(3) reads degrees and gives units of 1/3600000 degree, longitude in x and latitude in
    // y: 14.25 * 3600000 = 51300000 and 50.08625 * 3600000 = 180310500.
    EXPECT_EQ(at.x, 51300000);
    EXPECT_EQ(at.y, 180310500);
    EXPECT_EQ(convertor.m_mode, DiggerConvertor::Coordinates);

    // The preparation holds until a reset, whatever the recipe becomes.
    convertor.m_coordinateRecipe = "[Format(0)]";
    // Still Format(3): -1.5 * 3600000 = -5400000. Format(0), which does not scale, gives the -2
    // seen after the reset.
    ASSERT_TRUE(convertor.convert(L"-1.5", L"2", at));
    EXPECT_EQ(at.x, -5400000);
    convertor.reset();
    ASSERT_TRUE(convertor.convert(L"-1.5", L"2", at));
    EXPECT_EQ(at.x, -2);

    // A failed conversion must leave the caller's point alone, even though the second text is
    // readable here.
    const TmPoint<int> before = at;
    EXPECT_FALSE(convertor.convert(L"foo", L"2", at));
    EXPECT_EQ(at, before);

    // A damaged text places nothing, though it holds digits; degrees with their marks, a decimal
    // comma and a leading sign are coordinates.
    convertor.reset();
    convertor.m_coordinateRecipe = "[Format(1)]";
    // The refused pairs show a letter after digits, the letter O for a zero, a sign between
    // digits, hemisphere letters, a doubled sign and an empty text. One readable side is not
    // enough to place a point.
    const struct {
        const wchar_t* x;
        const wchar_t* y;
        bool placed;
    } texts[] = {
        {L"12x,5", L"50", false}, {L"14", L"5O", false},  {L"14", L"1-2", false}, {L"14 E", L"50 N", false},
        {L"14", L"--50", false},  {L"", L"50", false},     {L"12,5", L"50", true}, {L" -14", L"+50", true},
        {L"14\u00B015'00\"", L"50 30 0.5", true},
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(QString::fromWCharArray(text.x).toStdString() + " / " + QString::fromWCharArray(text.y).toStdString());
        EXPECT_EQ(convertor.convert(text.x, text.y, at), text.placed);
    }
    // Degrees, minutes and seconds add up: 14 + 15/60 = 14.25 gives 51300000, and 50 + 30/60 +
    // 0.5/3600 gives 181800000 + 500.
    ASSERT_TRUE(convertor.convert(L"14\u00B015'00\"", L"50 30 0.5", at));
    EXPECT_EQ(at, TmPoint<int>(51300000, 181800500));

    // An unusable recipe places nothing.
    convertor.reset();
    convertor.m_coordinateRecipe.clear();
    EXPECT_FALSE(convertor.convert(L"1", L"2", at));

    // Postcodes: one table the system knows reads it directly; anything else goes through the
    // atlas's postcode areas, with the ids as given (no database here, so nothing is found).
    convertor.reset();
    convertor.m_coordinateRecipe = "Postcode,britain_ta_pcd";
    // The lookup fails, yet the mode is set: preparation comes before the lookup and outlasts its
    // failure.
    EXPECT_FALSE(convertor.convert(L"SW1A 1AA", L"", at));
    EXPECT_EQ(convertor.m_mode, DiggerConvertor::PostcodeTable);
    convertor.reset();
    convertor.m_coordinateRecipe = "Postcode,germany_pcd,austria_pcd";
    EXPECT_FALSE(convertor.convert(L" 10 115 ", L"", at));
    EXPECT_EQ(convertor.m_mode, DiggerConvertor::PostcodeAreaCentres);
    EXPECT_EQ(convertor.parameters(), (std::vector<std::string>{"germany_pcd", "austria_pcd"}));
    convertor.reset();
    EXPECT_EQ(convertor.m_mode, DiggerConvertor::NotPrepared);
    EXPECT_TRUE(convertor.parameters().empty());
}

// A record located by a postcode of the map's postcode areas lies at the centre of the points
// that carry the postcode in the atlas the atlas builder made: a node, a building; the postcode is
// matched however it is spaced. A postcode the atlas lacks places nothing.
TEST(DiggerConvertor, PostcodesArePlacedAtTheCentreOfTheirArea)
{
#ifndef ORBISK_ATLAS_BUILDER
    GTEST_SKIP() << "the atlas builder was not built";
#else
    TempDir dir;
    const auto node = [](int id, double lon, double lat, const std::string& tags) {
        return "<node id='" + std::to_string(id) + "' lon='" + std::to_string(lon) + "' lat='" + std::to_string(lat) +
               "'>" + tags + "</node>";
    };
    // Nodes 1 and 2 carry this postcode, node 3 does not. The centre is (7.42 + 7.43) / 2 = 7.425
    // by 43.73; counting node 3 at 43.74 would pull it north.
    const std::string postcode = "<tag k='addr:postcode' v='98000'/>";
    writeFile(dir / "small.osm",
              "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>" +
                  node(1, 7.42, 43.73, "<tag k='shop' v='bakery'/><tag k='name' v='Pain'/>" + postcode) +
                  node(2, 7.43, 43.73, "<tag k='addr:housenumber' v='3'/>" + postcode) +
                  node(3, 7.43, 43.74, "<tag k='amenity' v='cafe'/><tag k='name' v='Bord'/>") + "</osm>\n");
    const std::string command = std::string(ORBISK_ATLAS_BUILDER) + " '" + (dir / "small.osm").string() + "' '" +
                                (dir / "atlas").string() + "' monaco_vel > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // The convertor needs the core for its atlas and the core hands out the convertor, so it is a
    // member built with this. It is destroyed before the ImportCore base it points to.
    struct Core : import::ImportCore {
        using import::ImportCore::ImportCore;
        DiggerConvertor own{this};
        import::ImportConvertor* convertor() override { return &own; }
    } core(filedriver::FilePath((dir / "atlas" / "atlas.xml").wstring()));
    ASSERT_NE(core.tieBase(), nullptr);
    DiggerConvertor& convertor = core.own;
    // A single id, yet the mode below is PostcodeAreaCentres, unlike britain_ta_pcd above: the id
    // decides, not the number of ids.
    convertor.m_coordinateRecipe = "Postcode,monaco_vel";
    TmPoint<int> at;
    ASSERT_TRUE(convertor.convert(L"98 000", L"", at));
    EXPECT_EQ(convertor.m_mode, DiggerConvertor::PostcodeAreaCentres);
    // 7.425 * 3600000 = 26730000. The tolerance of 64 units is about two metres of latitude, far
    // below the 18000 units between the centre and either node.
    EXPECT_NEAR(at.x, 7.425 * 3600000, 64);
    EXPECT_NEAR(at.y, 43.73 * 3600000, 64);
    const TmPoint<int> before = at;
    EXPECT_FALSE(convertor.convert(L"98020", L"", at));
    EXPECT_EQ(at, before);
#endif
}

struct Sources : ::testing::Test {
    DiggerConvertor convertor{nullptr};
    digger::RawDriver driver{&convertor};
    TempDir dir;

    // The connection goes back to the driver that made it instead of being deleted. The deleter
    // captures the fixture, so the pointer must not outlive it. For a null connection unique_ptr
    // does not call the deleter.
    std::unique_ptr<import::ImportDataConnection, std::function<void(import::ImportDataConnection*)>>
    connection(const char* name)
    {
        return {driver.createConnection(name), [this](import::ImportDataConnection* c) { driver.releaseConnection(c); }};
    }
};

TEST_F(Sources, DriverNamesAndCaptions)
{
    EXPECT_EQ(driver.driverNames(), (std::vector<std::string>{"VELMCSV_DRIVER", "VELMDBF_DRIVER"}));
    auto dbf = connection("VELMDBF_DRIVER");
    ASSERT_TRUE(dbf);
    EXPECT_EQ(dbf->driverName(), "VELMDBF_DRIVER");
    EXPECT_EQ(driver.driverCaption("VELMDBF_DRIVER"), L"dBase driver [DBF]");
    // An unknown name gets a readable caption but a null connection, so callers have to check the
    // pointer.
    EXPECT_EQ(driver.driverCaption("VELMGIS_MAPINFO"), L"Unknown connection identifier");
    EXPECT_EQ(driver.createConnection("VELMGIS_MAPINFO"), nullptr);
    EXPECT_EQ(dynamic_cast<digger::RawConnection&>(*dbf).fileExtension(), std::string(".dbf"));
    EXPECT_EQ(dbf->describe(L"/data/shops.dbf"), L"File: shops.dbf");
}

TEST_F(Sources, CsvRecordsArePlacedFromTheirColumns)
{
    // Two columns are named X. The second holds 1, 2, 3 and the quoted 12x,5, whose comma belongs
    // to the value; that the first is empty for b must not matter.
    writeFile(dir / "p.csv", "Name,X,Y,X,Zip\na,14.25,50.5,1,\nb,,50,2,10115\nc,-1.5,2,3,x\nd,1,50,\"12x,5\",\n");
    auto csv = connection("VELMCSV_DRIVER");
    ASSERT_TRUE(csv->open((dir / "p.csv").wstring())) << csv->lastError();
    EXPECT_EQ(csv->recordCount(), 4);
    EXPECT_EQ(csv->columnNames(), (std::vector<std::wstring>{L"Name", L"X", L"Y", L"X", L"Zip"}));
    // The position takes the last column of a name.
    csv->setPositionColumns("[Format(3)]", {L"X", L"Y"});
    std::vector<std::pair<bool, TmPoint<int>>> found;
    while (csv->nextRecord()) {
        TmPoint<int> at;
        const bool placed = csv->position(at);
        found.emplace_back(placed, at);
    }
    ASSERT_EQ(found.size(), 4u);
    // Record a takes 1 and not 14.25 as its X: 1 * 3600000 by 50.5 * 3600000.
    EXPECT_EQ(found[0].second, TmPoint<int>(3600000, 181800000));
    EXPECT_EQ(found[1].second, TmPoint<int>(7200000, 180000000));
    EXPECT_EQ(found[2].second, TmPoint<int>(10800000, 7200000));
    EXPECT_TRUE(found[0].first && found[1].first && found[2].first);
    EXPECT_FALSE(found[3].first) << "a damaged coordinate";

    // A record whose locating column is empty has no position; close forgets the columns.
    csv->close();
    ASSERT_TRUE(csv->open((dir / "p.csv").wstring()));
    // Record a, the one read here, has an empty Zip. Its values can still be read though it cannot
    // be placed.
    csv->setPositionColumns("[Format(3)]", {L"Zip", L""});
    csv->nextRecord();
    TmPoint<int> at;
    EXPECT_FALSE(csv->position(at));
    EXPECT_EQ(csv->values().size(), 5u);
}

TEST_F(Sources, TheFirstRowIsNamesOrARecordAsChosenOrGuessed)
{
    const std::wstring named = (dir / "named.csv").wstring(), bare = (dir / "bare.csv").wstring(),
                       years = (dir / "years.csv").wstring();
    writeFile(dir / "named.csv", "Name,Lon,Lat\na,14.25,50.5\nb,15,51\n");
    writeFile(dir / "bare.csv", "a,14.25,50.5\nb,15,51\nc,16,52\n");
    // Names that are numbers over rows of numbers: only the user can tell.
    writeFile(dir / "years.csv", "Name,2024,2025\na,1,2\n");
    const std::vector<std::wstring> numbered{L"Column 1", L"Column 2", L"Column 3"};
    // choice is what was asked for and taken what firstRow() reports after open(), so a guess
    // comes back as names or data. A first row taken as data is a record too: years.csv has 2
    // records that way and 1 with names.
    const struct {
        const std::wstring& file;
        int choice;
        int taken;
        int records;
        std::wstring firstName;
        std::wstring firstValue;
    } cases[] = {
        {named, ImportConfig::FirstRowGuessed, ImportConfig::FirstRowNames, 2, L"Name", L"a"},
        {bare, ImportConfig::FirstRowGuessed, ImportConfig::FirstRowData, 3, L"Column 1", L"a"},
        {years, ImportConfig::FirstRowGuessed, ImportConfig::FirstRowData, 2, L"Column 1", L"Name"},
        {years, ImportConfig::FirstRowNames, ImportConfig::FirstRowNames, 1, L"Name", L"a"},
        {named, ImportConfig::FirstRowData, ImportConfig::FirstRowData, 3, L"Column 1", L"Name"},
        {bare, ImportConfig::FirstRowNames, ImportConfig::FirstRowNames, 2, L"a", L"b"},
    };
    auto csv = connection("VELMCSV_DRIVER");
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdWString(c.file).toStdString() + " " + std::to_string(c.choice));
        csv->setFirstRow(c.choice);
        ASSERT_TRUE(csv->open(c.file)) << csv->lastError();
        EXPECT_EQ(csv->firstRow(), c.taken);
        EXPECT_EQ(csv->recordCount(), c.records);
        EXPECT_EQ(csv->columnNames().front(), c.firstName);
        // The first record counts among a column's values and starts the walk that follows.
        EXPECT_EQ(csv->distinctValues(c.firstName, 10).count(c.firstValue), 1u);
        int walked = 0;
        std::wstring first;
        while (csv->nextRecord())
            if (walked++ == 0)
                first = csv->values().front();
        EXPECT_EQ(walked, c.records);
        EXPECT_EQ(first, c.firstValue);
        csv->close();
    }
    if (const auto dbf = connection("VELMDBF_DRIVER"))
        EXPECT_EQ(dbf->firstRow(), 0) << "a table names its columns itself";
}

TEST_F(Sources, IconRulesByValue)
{
    // The first Kind column holds b, a, an empty text, b and c. The last holds z throughout, so a
    // rule for z would mean the wrong column was read.
    writeFile(dir / "v.csv", "Kind,K,Kind\nb,1,z\na,2,z\n,3,z\nb,4,z\nc,5,z\n");
    auto csv = connection("VELMCSV_DRIVER");
    ASSERT_TRUE(csv->open((dir / "v.csv").wstring()));
    bool complete = false;
    // The rules come sorted, without duplicates and without the empty text: a, b, c. Three fit
    // within the limit of 5, so complete is true; idxModel counts from 1.
    std::vector<ImportStyle> rules = csv->iconStyles(L"Kind", 5, complete);
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_TRUE(complete);
    EXPECT_EQ(rules[0].distinctStyle(), L"a");
    EXPECT_EQ(rules[0].idxModel(), 1);
    EXPECT_EQ(rules[0].value(ImportStyle::ParamFileOriginal), L"style_a.png");
    EXPECT_EQ(rules[2].distinctStyle(), L"c");
    EXPECT_EQ(rules[2].idxModel(), 3);
    // A limit of 2 cuts the list to a and b, and complete turns false to say that values are
    // missing.
    rules = csv->iconStyles(L"Kind", 2, complete);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_FALSE(complete);
    EXPECT_EQ(rules[1].distinctStyle(), L"b");

    // The icon column is the first of its name; a walk after the proposals starts at record 1.
    csv->setIconRules(rules, L"Kind");
    std::vector<std::wstring> icons;
    while (csv->nextRecord())
        icons.push_back(csv->iconStyle() ? csv->iconStyle()->distinctStyle() : L"-");
    // The third record has no kind and the fifth has c, which the limit of 2 left without a rule;
    // both get a null iconStyle().
    EXPECT_EQ(icons, (std::vector<std::wstring>{L"b", L"a", L"-", L"b", L"-"}));
}

TEST_F(Sources, EmptyAndDamagedTables)
{
    // A table with columns and no records, written as the format lays it out.
    std::string dbf(32, '\0');
    // The header's numbers are little endian and the string starts as zeros, so setting the low
    // byte is enough. The record count at byte 4 stays 0.
    dbf[0] = 3;
    dbf[8] = 65;     // header: 32 + one descriptor + terminator
    dbf[10] = 1 + 5; // deleted flag + one field of 5
    std::string field(32, '\0');
    field.replace(0, 4, "NAME");
    field[11] = 'C';
    field[16] = 5;
    writeFile(dir / "none.dbf", dbf + field + "\r\x1A");
    auto table = connection("VELMDBF_DRIVER");
    ASSERT_TRUE(table->open((dir / "none.dbf").wstring())) << table->lastError();
    EXPECT_EQ(table->recordCount(), 0);
    EXPECT_EQ(table->columnNames(), std::vector<std::wstring>{L"NAME"});
    // Running out of records is no error: nextRecord() returns false and lastError() stays empty,
    // which tells the end from a failure.
    EXPECT_FALSE(table->nextRecord());
    EXPECT_TRUE(table->distinctValues(L"NAME", 10).empty());
    EXPECT_TRUE(table->lastError().empty());

    // One record promised, half of it there: refused at open with the record named.
    dbf[4] = 1;
    // A blank for the deleted flag and two letters make 3 of the record's 6 bytes. The connection
    // still has none.dbf open, so this also covers opening again without a close.
    writeFile(dir / "half.dbf", dbf + field + "\r" + " ab");
    EXPECT_FALSE(table->open((dir / "half.dbf").wstring()));
    EXPECT_NE(table->lastError().find("record 1"), std::string::npos) << table->lastError();
}

struct SqlSource : ::testing::Test {
    DiggerConvertor convertor{nullptr};
    digger::SqlDriver driver{&convertor};
    TempDir dir;
    std::string database;

    void SetUp() override
    {
        database = (dir / "shops.sqlite").string();
        {
            // The connection and its query live in an inner scope, because Qt wants them gone
            // before removeDatabase() is called.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
            db.setDatabaseName(QString::fromStdString(database));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("create table points (name text, lon real, lat real, kind text)"));
            // A doubled quote inside a quoted SQL name stands for one, so the table's real name
            // holds a single quote, which could end a quoted name early.
            ASSERT_TRUE(q.exec("create table \"odd]\"\"; drop table points; --\" (name text)"));
            ASSERT_TRUE(q.exec("insert into \"odd]\"\"; drop table points; --\" values ('x')"));
            // Thirteen points with longitudes from 14 to 17 and kinds k00 to k12. The padding to
            // two digits makes text order the same as number order.
            for (int i = 0; i < 13; ++i)
                ASSERT_TRUE(q.exec(QString("insert into points values ('p%1', %2, 50.5, 'k%3')")
                                       .arg(i)
                                       .arg(14 + i * 0.25)
                                       .arg(i, 2, 10, QLatin1Char('0'))));
            // This record has no longitude and repeats k00, so there are 14 records, 13 positions
            // and 13 kinds.
            ASSERT_TRUE(q.exec("insert into points values ('nowhere', null, 50, 'k00')"));
        }
        QSqlDatabase::removeDatabase("fill");
    }

    // Five commas make six fields: the database first, the table last, the four between left
    // empty.
    std::wstring config(const std::string& table) const
    {
        return QString::fromStdString(database + ",,,,," + table).toStdWString();
    }
};

TEST_F(SqlSource, DriverNamesKeepQtsOrderWithTheOdbcFormsAfterOdbc)
{
    // ODBC brings two more entries, for mdb and xls files, while a name the driver does not know,
    // such as QFOO, is dropped.
    EXPECT_EQ(driver.driverNames({"QODBC", "QSQLITE"}),
              (std::vector<std::string>{"QODBC", "QODBC-MDB", "QODBC-XLS", "QSQLITE"}));
    EXPECT_EQ(driver.driverNames({"QSQLITE", "QFOO", "QPSQL"}), (std::vector<std::string>{"QSQLITE", "QPSQL"}));
    EXPECT_EQ(driver.driverCaption("QSQLITE"), L"SQLite version 3 or above");
    EXPECT_EQ(driver.driverCaption("QFOO"), L"");
}

TEST_F(SqlSource, ATableThroughSqlite)
{
    std::unique_ptr<import::ImportDataConnection> source(driver.createConnection("QSQLITE"));
    ASSERT_TRUE(source->open(config("points"))) << source->lastError();
    EXPECT_EQ(source->columnNames(), (std::vector<std::wstring>{L"name", L"lon", L"lat", L"kind"}));
    EXPECT_EQ(source->recordCount(), 14);

    bool complete = true;
    // Thirteen kinds against a limit of 12 give k00 to k11 and complete false. A limit of exactly
    // 13 is enough for true.
    std::vector<ImportStyle> rules = source->iconStyles(L"kind", 12, complete);
    EXPECT_EQ(rules.size(), 12u);
    EXPECT_FALSE(complete);
    EXPECT_EQ(rules[11].distinctStyle(), L"k11");
    EXPECT_EQ(rules[11].idxModel(), 12);
    rules = source->iconStyles(L"kind", 13, complete);
    EXPECT_EQ(rules.size(), 13u);
    EXPECT_TRUE(complete);
    EXPECT_EQ(source->distinctValues(L"kind", 3), (std::set<std::wstring>{L"k00", L"k01", L"k02"}));

    source->setPositionColumns("[Format(3)]", {L"lon", L"lat"});
    source->setIconRules(rules, L"kind");
    int placed = 0, records = 0;
    while (source->nextRecord()) {
        ++records;
        TmPoint<int> at;
        // The record with the null longitude fails here but still counts, and it still has an icon
        // through its kind k00.
        if (source->position(at)) {
            ++placed;
            EXPECT_EQ(at.y, 181800000);
        }
        ASSERT_TRUE(source->iconStyle());
        EXPECT_EQ(source->iconStyle()->distinctStyle(), source->values()[3]);
    }
    EXPECT_EQ(records, 14);
    EXPECT_EQ(placed, 13);

    // A configured column the table lacks gives no position and no rule.
    source->close();
    ASSERT_TRUE(source->open(config("points")));
    source->columnNames();
    source->setPositionColumns("[Format(3)]", {L"x", L"lat"});
    source->setIconRules(rules, L"nothing");
    ASSERT_TRUE(source->nextRecord());
    TmPoint<int> at;
    EXPECT_FALSE(source->position(at));
    EXPECT_EQ(source->iconStyle(), nullptr);
}

TEST_F(SqlSource, NamesFromAConfigurationCannotChangeAStatement)
{
    std::unique_ptr<import::ImportDataConnection> source(driver.createConnection("QSQLITE"));
    // The name holds no comma, so it stays one field. It has to reach the database as a name: its
    // table has 1 record, and points must still have 14 afterwards.
    ASSERT_TRUE(source->open(config("odd]\"; drop table points; --")));
    EXPECT_EQ(source->recordCount(), 1);
    EXPECT_EQ(source->distinctValues(L"name", 5), std::set<std::wstring>{L"x"});
    ASSERT_TRUE(source->nextRecord());
    EXPECT_EQ(source->values().front(), L"x");
    source->close();
    ASSERT_TRUE(source->open(config("points")));
    EXPECT_EQ(source->recordCount(), 14);

    auto& sql = dynamic_cast<digger::SqlConnection&>(*source);
    // Inside the brackets a closing bracket is doubled, so a]b stays one name; group by gives one
    // row for each value.
    EXPECT_EQ(sql.valuesStatement("a]b", true).toStdString(), "select [a]]b] from [points] group by [a]]b]");
}

TEST_F(SqlSource, DescriptionAndErrors)
{
    std::unique_ptr<import::ImportDataConnection> source(driver.createConnection("QSQLITE"));
    // Empty fields are left out. The short text stays on one line, the long one is broken after
    // each part, and the fields 5432 and secret are not shown.
    EXPECT_EQ(source->describe(L"shops,,,,,points"), L"Database: shops;Table: points");
    EXPECT_EQ(source->describe(L"a-rather-long-database-name,someone,db.example.org,5432,secret,points"),
              L"Database: a-rather-long-database-name;\nUser Name: someone;\nHost Name: db.example.org;\nTable: points");
    // SQLite creates a missing file on opening but not a missing folder, so the path needs one for
    // the open to fail.
    EXPECT_FALSE(source->open(L"/nonexistent/folder/x.sqlite,,,,,points"));
    EXPECT_NE(source->lastError().find("Error msg from driver:\n"), std::string::npos);

    // Two live connections never share a name.
    std::unique_ptr<import::ImportDataConnection> other(driver.createConnection("QSQLITE"));
    // Qt keeps connections by name, and adding one under a name in use replaces the earlier one,
    // which would take the database away from source.
    EXPECT_NE(dynamic_cast<digger::SqlConnection&>(*source).connectionName(),
              dynamic_cast<digger::SqlConnection&>(*other).connectionName());
}

TEST_F(SqlSource, ServerDialogListsTablesOncePerPause)
{
    digger::GatherSql dialog(nullptr);
    dialog.setDriver("QSQLITE", "SQLite version 3 or above");
    // No table is chosen yet, so OK is off. A value needs its six fields to be accepted, and the
    // table name in it switches OK on.
    EXPECT_FALSE(dialog.buttonOk->isEnabled());
    EXPECT_FALSE(dialog.setValue("only,three,fields"));
    ASSERT_TRUE(dialog.setValue(QString::fromStdString(database) + ",,,,,points"));
    EXPECT_TRUE(dialog.buttonOk->isEnabled());
    EXPECT_EQ(dialog.m_tableNames->currentText(), "points");
    EXPECT_EQ(dialog.value().toStdString(), database + ",,,,,points");

    // Five keystrokes, one listing once typing pauses.
    const int before = dialog.refills();
    dialog.show();
    dialog.m_hostName->setFocus();
    // The keys go to the host name, whose change asks for the tables again. The listing waits for
    // a pause, so the count is unchanged right after the last key.
    for (const char* c : {"l", "o", "c", "a", "l"})
        QTest::keyClicks(dialog.m_hostName, c);
    EXPECT_EQ(dialog.refills(), before);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.refills(), before + 1, 5000);
    // The further wait gives a belated second listing time to show up.
    QTest::qWait(400);
    EXPECT_EQ(dialog.refills(), before + 1);
}

TEST(GatherOdbc, ConnectionTexts)
{
    // The file's ending selects the driver and is matched in lower case. A semicolon would start a
    // new part of the connection text and a comma a new field of the configuration, so a path
    // holding either gives an empty text.
    EXPECT_EQ(digger::GatherOdbc::connectionText("/d/book.xls").toStdString(),
              "DRIVER={Microsoft Excel Driver (*.xls)};DriverId=790;Dbq=/d/book.xls;");
    EXPECT_EQ(digger::GatherOdbc::connectionText("/d/base.mdb").toStdString(),
              "DRIVER={Microsoft Access Driver (*.mdb)};Dbq=/d/base.mdb;Uid=Admin;Pwd=;");
    EXPECT_TRUE(digger::GatherOdbc::connectionText("/d/BOOK.XLS").isEmpty());
    EXPECT_TRUE(digger::GatherOdbc::connectionText("/d/a;Uid=x.xls").isEmpty());
    EXPECT_TRUE(digger::GatherOdbc::connectionText("/d/a,b.xls").isEmpty());
}

} // namespace
