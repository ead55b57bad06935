/*
 * Loads the code tables of a configuration into memory relations with RelationLoader and reads
 * them back through queries. The configuration has to be initialised before the loader is built on
 * it and the database, because loading happens in the loader's constructor. The tests cover parent
 * tables, cycles, ids that are too wide, a failing load and the release of everything loaded. The
 * last one runs the configuration's own search schemes over the loaded relations and over a packed
 * table.
 */
#include "tie_deps/relation_loader.h"

#include "tests/common/log_capture.h"
#include "tie_base/base.h"
#include "tie_base/info_attribute.h"
#include "tie_base/node_predicate.h"
#include "tie_base/query.h"
#include "tie_deps/dbs_config.h"
#include "tie_deps/from_xml.h"
#include "tie_deps_fixture.h"
#include "tie_driver/ttr/driver_ttr.h"

#include <gtest/gtest.h>

using namespace tie_deps;
using namespace tie_deps_test;
using orbisk::test::TempDir;

namespace {

// Returns texts unchanged, so expected values can be written just as they appear in the
// configuration.
class SameText : public TranslateCbk {
public:
    std::wstring translate(const std::wstring& t) override { return t; }
};

const std::vector<std::wstring> kSearchPurposes{L"D", L"pc", L"poitype", L"pcd"};

void loadSample(DbsConfig& config)
{
    SameText translate;
    config.init(sampleConfigPath(), translate, kSearchPurposes, nullptr);
}

// Joins the values with commas, so that a wide "Bakery" followed by the number 101 reads
// "Bakery,101". Wide texts are taken directly and other types through toText().
std::string rowText(const std::vector<tie::atom>& row)
{
    std::string text;
    for (const tie::atom& value : row)
        text +=
            (text.empty() ? "" : ",") + narrowText(value.type() == tie::_wstring ? value.getWstring() : value.toText());
    return text;
}

// Runs a scheme and returns its rows in the order the query delivers them, which the callers
// compare too. Parameters are set before exec().
std::vector<std::string> rows(tie::base& db, const tie::scheme& sch, const std::vector<tie::atom>& params = {})
{
    tie::query q(&db, sch);
    q.parameters(params);
    // A query that does not start yields one telling row, so it cannot pass for an empty result.
    std::vector<std::string> found;
    if (!q.exec())
        return {"cannot run"};
    while (q.fetch())
        found.push_back(rowText(q.output()));
    return found;
}

// Every row of a code relation, "UNID,NAME".
std::vector<std::string> codeRows(tie::base& db, const std::string& relation)
{
    // The outputs fix the column order of the text; the predicate further down lets every row
    // through.
    const std::vector<tie::projItem> outputs{tie::projItem(tie::reference(relation, "UNID")),
                                             tie::projItem(tie::reference(relation, "NAME"))};
    return rows(db, tie::scheme(tie::_select, {tie::relItem(relation, "")}, outputs, {},
                                tie::predItem(tie::trueNode(), {}), tie::_cross));
}

// A database object over packed tables, its driver unregistered before either goes.
struct Packed {
    // Where is either a folder to write to or a list of prefix and folder pairs to read from; the
    // driver has a constructor for both.
    template <class Where> explicit Packed(const Where& where) : driver(where, true, false)
    {
        db.registerDriver(&driver);
    }
    ~Packed() { db.unRegisterDriver(&driver); }
    // The driver is declared after the database and is destroyed first. The destructor above
    // unregisters it so that the database is not left with a driver that is gone.
    tie::base db;
    tie_engine::driverTtr driver;
};

tie::atom text(const wchar_t* value)
{
    return tie::atom(std::wstring(value));
}
// Fixes the type to tie::_int, as the POITYPE and ID columns declare it.
tie::atom number(int value)
{
    return tie::atom(value, tie::_int);
}

} // namespace

TEST(RelationLoader, CodeTablesBecomeRelationsWithChildrenInTheirParents)
{
    DbsConfig config;
    loadSample(config);
    tie::base db;
    // Declared after the configuration and the database, the loader is destroyed before them,
    // while both can still be used.
    RelationLoader loader(config, db);
    // "eating" comes before its parent "poitype" and still finds its relation.
    EXPECT_EQ(codeRows(db, "poitype"),
              (std::vector<std::string>{"2,Restaurant", "1,Café", "11,Supermarket", "10,Bakery"}));
    // Child tables get no relation of their own; their rows are found in "poitype".
    EXPECT_EQ(db.rel("eating"), nullptr);
    EXPECT_EQ(db.rel("shopping"), nullptr);

    loader.free();
    EXPECT_EQ(db.rel("poitype"), nullptr);
    EXPECT_EQ(db.drv("mem1"), nullptr);
    // A second free() finds nothing left to release and has to be harmless.
    loader.free();
}

TEST(RelationLoader, CyclesLoadAsPlainTablesAndWideIdsAreWarned)
{
    TempDir dir;
    // x and y name each other as parent, and the parent of a is not defined in the document.
    const std::wstring path = writeXml(
        dir, "cfg.xml",
        "<cfg><table_data><table_content><id>x</id><parent_table>y</parent_table><row><id>300</id><name>big</name>"
        "</row></table_content><table_content><id>y</id><parent_table>x</parent_table><row><id>1</id><name>one"
        "</name></row></table_content><table_content><id>a</id><parent_table>ghost</parent_table><row><id>5</id>"
        "<name>five</name></row></table_content></table_data></cfg>");
    DbsConfig config;
    SameText translate;
    config.init(path, translate, kSearchPurposes, nullptr);
    tie::base db;
    // Capturing starts before the loader is built, since its constructor writes the warnings.
    LogCapture log;
    RelationLoader loader(config, db);
    // The id 300 is stored as 44, that is 300 - 256: just the low byte is kept.
    EXPECT_EQ(codeRows(db, "x"), (std::vector<std::string>{"44,big"}));
    EXPECT_EQ(codeRows(db, "y"), (std::vector<std::string>{"1,one"}));
    // The undefined parent still gives its name to a relation, which takes the rows of a.
    EXPECT_EQ(codeRows(db, "ghost"), (std::vector<std::string>{"5,five"}));
    const std::string written = log.text();
    EXPECT_NE(written.find("table 'x' lies on a cycle of parent tables"), std::string::npos) << written;
    EXPECT_NE(written.find("table 'y' lies on a cycle of parent tables"), std::string::npos) << written;
    EXPECT_NE(written.find("row 300 'big' of table 'x' is stored as 44"), std::string::npos) << written;
}

TEST(RelationLoader, AFailedLoadLeavesNoDriverBehind)
{
    TempDir dir;
    // The memory driver finds relations by the last piece of their names, so this one is never found.
    const std::wstring path = writeXml(dir, "cfg.xml",
                                       "<cfg><table_data><table_content><id>a/x</id><row><id>1</id><name>one</name>"
                                       "</row></table_content></table_data></cfg>");
    DbsConfig config;
    SameText translate;
    config.init(path, translate, kSearchPurposes, nullptr);
    tie::base db;
    // When a constructor throws, the destructor of that object does not run. The constructor
    // itself therefore has to take the driver out of the database again.
    EXPECT_EQ(thrown([&] { RelationLoader loader(config, db); }),
              "planner::createExecutor cannot find single relation a/x");
    EXPECT_EQ(db.drv("mem1"), nullptr);
}

TEST(RelationLoader, WithoutCodeTablesOnlyTheDriverIsRegistered)
{
    TempDir dir;
    DbsConfig config;
    SameText translate;
    config.init(writeXml(dir, "cfg.xml", "<cfg/>"), translate, kSearchPurposes, nullptr);
    tie::base db;
    RelationLoader loader(config, db);
    // The driver is there even without tables, so further memory relations can be created after
    // loading.
    EXPECT_NE(db.drv("mem1"), nullptr);
    EXPECT_TRUE(config.availableTables().empty());
}

TEST(RelationLoader, SearchQueriesOfTheConfigurationRunOverMemoryAndPackedTables)
{
    DbsConfig config;
    loadSample(config);
    tie::base db;
    RelationLoader loader(config, db);
    // This needs the mem1 driver that the loader registered, so the loader comes first.
    db.createRelation("mem1", "poi",
                      {tie::attrInfo("NAME", tie::_wstring), tie::attrInfo("STREET", tie::_wstring),
                       tie::attrInfo("POITYPE", tie::_int), tie::attrInfo("ID", tie::_int)},
                      nullptr);
    // POITYPE holds the UNID of a row in "poitype": 1 is Café, 10 Bakery and 11 Supermarket. The
    // search results show these names instead of the numbers.
    insert(db, "poi", {"NAME", "STREET", "POITYPE", "ID"},
           {{text(L"Café Central"), text(L"Main Street"), number(1), number(100)},
            {text(L"Golden Bakery"), text(L"Mill Lane"), number(10), number(101)},
            {text(L"Central Market"), text(L"Main Street"), number(11), number(102)}});
    const TDBCategory& poi = config.dbCategories().front();
    // The first parameter matches the beginning of any word regardless of case, so "cent" finds
    // both "Café Central" and "Central Market". The empty second one leaves the type open.
    EXPECT_EQ(
        rows(db, poi.beginScheme, {text(L"cent"), text(L"")}),
        (std::vector<std::string>{"Café Central,Main Street,Café,100", "Central Market,Main Street,Supermarket,102"}));
    // The second parameter narrows by type name: "super" keeps the Supermarket and drops the Café.
    EXPECT_EQ(rows(db, poi.beginScheme, {text(L"cent"), text(L"super")}),
              (std::vector<std::string>{"Central Market,Main Street,Supermarket,102"}));
    // The middle scheme also matches inside a word: "ake" in "Bakery".
    EXPECT_EQ(rows(db, poi.middleScheme, {text(L"ake"), text(L"")}),
              (std::vector<std::string>{"Golden Bakery,Mill Lane,Bakery,101"}));

    // The towns of sheet "A1" in a packed table, searched through the category adapted to it.
    TempDir dir;
    tie::attrInfo name("NAME", tie::_wstring);
    // "Neustadt an der Linde", the longest name, has 21 characters.
    name.setLength(24);
    name.setNotNull(true);
    tie::attrInfo id("ID", tie::_int);
    id.setNotNull(true);
    {
        // The block closes the writing side before the same folder is opened for reading.
        Packed writer(dir.path().wstring() + L"/");
        writer.db.createRelation("ttr", "towns", {name, id}, nullptr);
        insert(writer.db, "towns", {"NAME", "ID"},
               {{text(L"Lindenau"), number(7)},
                {text(L"Neustadt an der Linde"), number(8)},
                {text(L"Altdorf"), number(9)}});
    }
    // Names that begin with "A1/" lead to this folder.
    Packed sheets(std::vector<tie_engine::driverTtr::_pathPair>{{"A1/", dir.path().wstring()}});
    const TDBCategory& towns = config.dbCategories()[1];
    ASSERT_EQ(towns.name, "towns");
    // The configured scheme knows no sheet; adapting it to "A1" makes it fit the prefix registered
    // above.
    const tie::scheme onSheet = fromXml::adaptScheme(towns.beginScheme, "A1");
    // "lin" begins "Lindenau" and the last word of "Neustadt an der Linde"; "Altdorf" has no such
    // word.
    EXPECT_EQ(rows(sheets.db, onSheet, {text(L"lin")}),
              (std::vector<std::string>{"Lindenau,7", "Neustadt an der Linde,8"}));
}
