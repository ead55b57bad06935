/*
 * Builds a small atlas on disk and opens it, so that the search tests read real table files. The
 * constructor writes the id maps, the tables and the atlas description first, then loads the
 * atlas, reads the database configuration, opens the sheets and the table database, and makes the
 * map last. A test makes its core over the application, lets open() hand it the map, and drains an
 * engine with fetchAll(). These steps share the folder and the application, so replaceTable()
 * closes the table database before it touches the files.
 */
#include "search_world.h"

#include "atlas/atlas_tree.h"
#include "common/data_version.h"
#include "common/unicode.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/tie_deps/tie_deps_fixture.h"
#include "tie_base/base.h"
#include "tie_deps/dbs_config.h"
#include "tie_driver/ttr/driver_ttr.h"

#include <gtest/gtest.h>

namespace dbs_test {

const char* const kPoiConfig = R"(<dbs_config><dbsearch>
  <db_table><name>poi</name><id>6</id><user_name>Places</user_name><group>Map</group>
    <resultsgroup>Places found</resultsgroup><purpose>D</purpose>
    <table_column><name>NAME</name><user_name>Name</user_name><input>D</input><output>D</output><column_type>wchar</column_type></table_column>
    <table_column><name>KIND</name><user_name>Kind</user_name><input>D</input><output>D</output><column_type>wchar</column_type></table_column>
    <table_column><name>CITY</name><user_name>City</user_name><input>D</input><output>D</output><column_type>wchar</column_type></table_column>
    <table_column><name>ID</name><output>D</output><visible>0</visible><binding>1</binding><column_type>uint</column_type></table_column>
  </db_table>
</dbsearch><table_data/></dbs_config>)";

namespace {

// Gives each text back unchanged, so the tests can expect the very user names written in the XML.
class SameText : public tie_deps::TranslateCbk {
public:
    std::wstring translate(const std::wstring& text) override { return text; }
};

} // namespace

Table poi(const std::string& sheet, const std::vector<Poi>& rows)
{
    Table table{sheet, "poi", {}, {}};
    for (const char* name : {"NAME", "KIND", "CITY"}) {
        tie::attrInfo column(name, tie::_wstring);
        column.setLength(40);
        table.columns.push_back(column);
    }
    table.columns.emplace_back("ID", tie::_uint);
    // Cells follow the order of the columns above: three texts, then the id, which is handed over
    // as an int but typed _uint like its column.
    for (const Poi& row : rows)
        table.rows.push_back({tie::atom(row.name), tie::atom(row.kind), tie::atom(row.city),
                              tie::atom(static_cast<int>(row.id), tie::_uint)});
    return table;
}

namespace {

// Uses a driver and a base of its own, apart from the application's, and unregisters the driver at
// the end because both are locals that go out of scope here.
void writeTable(const std::filesystem::path& folder, const Table& table)
{
    tie_engine::driverTtr driver(folder.wstring() + L"/", true, false);
    tie::base db;
    db.registerDriver(&driver);
    // A copy takes the not-null mark, so the caller's table keeps its columns as given.
    std::vector<tie::attrInfo> columns = table.columns;
    for (tie::attrInfo& column : columns)
        column.setNotNull(true);
    db.createRelation("ttr", table.name, columns, nullptr);
    std::vector<std::string> names;
    for (const tie::attrInfo& column : table.columns)
        names.push_back(column.name());
    tie_deps_test::insert(db, table.name, names, table.rows);
    db.createIndex(table.name + "_NAME", table.name, {"NAME"}, ",,op=words");
    db.unRegisterDriver(&driver);
}

} // namespace

SearchWorld::SearchWorld(const std::vector<Table>& tables, const std::string& dbsConfigXml,
                         const std::vector<std::pair<std::string, std::string>>& moreSheets)
{
    using atlas_fixture::sheet;
    for (const char* id : {"austria_vel", "czech_republic_vel"})
        atlas_fixture::writeIdMap(dir / id, 28);
    std::string more;
    QStringList opened{"austria_vel", "czech_republic_vel"};
    for (const auto& [id, caption] : moreSheets) {
        atlas_fixture::writeIdMap(dir / id, 28);
        more += sheet(id, "<caption>" + caption + "</caption><level>country</level>", dir / id);
        opened.append(QString::fromStdString(id));
    }
    for (const Table& table : tables)
        writeTable(dir / table.sheet, table);
    // Austria is marked as a country while Czechia has only a caption, a difference the
    // country-name tests rely on.
    atlas_fixture::writeDescription(
        dir / "atlas.xml",
        sheet("earth", "<caption>Earth</caption>" +
                           sheet("austria_vel", "<caption>Austria</caption><level>country</level>", dir / "austria_vel") +
                           sheet("czech_republic_vel", "<caption>Czechia</caption>", dir / "czech_republic_vel") +
                           more));
    atlas = std::make_unique<AtlasTree>((dir / "atlas.xml").wstring());
    atlas->setInstalledSheets(L"allmaps", true);
    // The application gets a plain pointer; the world owns the atlas, and the member order
    // destroys the application before it.
    application.setAtlas(atlas.get());
    SameText translate;
    application.dbsConfig()->init(tie_deps_test::writeXml(dir, "dbs_config.xml", dbsConfigXml), translate, {L"D"},
                                  nullptr);
    application.openSheets(opened);
    application.initTieBase();
    map = std::make_unique<DocMap>(application, mapDocument.get());
}

// The map goes first because it was made over the application, and the tables close before the
// temporary folder, the first member, is destroyed.
SearchWorld::~SearchWorld()
{
    map.reset();
    application.freeTieBase();
}

unsigned SearchWorld::austria()
{
    return velm::atlasID2Index("austria_vel");
}

unsigned SearchWorld::czech()
{
    return velm::atlasID2Index("czech_republic_vel");
}

void SearchWorld::replaceTable(const Table& table)
{
    application.freeTieBase();
    const std::filesystem::path folder = dir / table.sheet;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        // rfind with position 0 is a test for a beginning: for poi it matches the stems poi and
        // poi_NAME.
        if (file.path().stem().string().rfind(table.name, 0) == 0)
            std::filesystem::remove(file.path());
    }
    writeTable(folder, table);
    application.initTieBase();
}

void SearchWorld::open(DbsCore& core)
{
    // The map has to be set first: without one the core keeps no categories from the
    // configuration.
    core.setMap(map.get());
    core.xmlDocumentsChanged(true, true, true);
}

const TDBCategory& SearchWorld::category(const std::string& name) const
{
    for (const TDBCategory& c : application.dbsConfig()->dbCategories()) {
        if (c.name == name)
            return c;
    }
    throw std::runtime_error("no category " + name);
}

Fetched fetchAll(DbsCore& core, int engine, interruptCallback* callback)
{
    Fetched fetched;
    QStringList row;
    QString uoid;
    while (core.searchFetch(static_cast<unsigned>(engine), row, uoid, callback)) {
        fetched.rows.push_back(row);
        fetched.uoids.append(uoid);
        // Row 100001 fails the test and ends the loop, so a runaway engine cannot hang the run.
        EXPECT_LE(fetched.rows.size(), 100000u) << "a search that never ends";
        if (fetched.rows.size() > 100000u)
            break;
    }
    return fetched;
}

} // namespace dbs_test
