#pragma once

// A small open map for the search plug-in's tests: an atlas of two opened sheets, "austria_vel"
// and "czech_republic_vel", each a folder of packed tables that the test gives (indexed by words
// over NAME), the application's table database over them, a database configuration written by the
// test, and the open map with its document. The search core is made by the test over it.

#include "bss/a_map.h"
#include "database_search/dbs_core.h"
#include "tests/bss/bss_test_support.h"
#include "tests/support/test_support.h"
#include "tie_base/atom.h"
#include "tie_base/info_attribute.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class AtlasTree;

namespace dbs_test {

// Points of interest: NAME, KIND and CITY are searched, ID binds; category id 6.
extern const char* const kPoiConfig;

// One row of a "poi" table.
struct Poi {
    std::wstring name;
    std::wstring kind;
    std::wstring city;
    unsigned id;
};

// The open map, whose settings document the search core needs to read its categories.
class DocMap : public orbisk::test::TestMap {
public:
    DocMap(bss::AnApplication& application, beacon::Doc* doc) : TestMap(application) { m_pMapDoc = doc; }
};

// A packed table of one sheet.
struct Table {
    std::string sheet;
    std::string name;
    std::vector<tie::attrInfo> columns;
    std::vector<std::vector<tie::atom>> rows;
};
// The table "poi" of the sheet.
Table poi(const std::string& sheet, const std::vector<Poi>& rows);

class SearchWorld {
public:
    // More sheets (id and caption) join the two, each a country of its own.
    explicit SearchWorld(const std::vector<Table>& tables = {}, const std::string& dbsConfigXml = kPoiConfig,
                         const std::vector<std::pair<std::string, std::string>>& moreSheets = {});
    ~SearchWorld();
    SearchWorld(const SearchWorld&) = delete;
    SearchWorld& operator=(const SearchWorld&) = delete;

    // Hands the map to the core and reads every document, as opening a map does.
    void open(DbsCore& core);
    // Closes the table database, writes the table anew in place of the one of its name and sheet,
    // and opens the database again, as new map data does.
    void replaceTable(const Table& table);
    const TDBCategory& category(const std::string& name) const;

    static unsigned austria();
    static unsigned czech();

    orbisk::test::TempDir dir;
    std::unique_ptr<AtlasTree> atlas;
    orbisk::test::TestApplication application;
    orbisk::test::FixtureDoc mapDocument{"<map/>"};
    std::unique_ptr<DocMap> map;
};

// The column values of every row a search engine gives, and its UOIDs.
struct Fetched {
    std::vector<QStringList> rows;
    QStringList uoids;
};
Fetched fetchAll(DbsCore& core, int engine, interruptCallback* callback = nullptr);

} // namespace dbs_test
