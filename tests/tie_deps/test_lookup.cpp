#include "tie_deps/lookup.h"

#include "tie_base/base.h"
#include "tie_base/info_attribute.h"
#include "tie_base/node_predicate.h"
#include "tie_base/query.h"
#include "tie_deps_fixture.h"
#include "tie_driver/mem1/driver_mem1.h"

#include <gtest/gtest.h>

using namespace tie_deps_test;
using tie_deps::DbsConfig;
using tie_deps::Lookup;

namespace {

constexpr std::uint16_t kMonaco = 39;

std::string column(const std::string& name, const std::string& role, const std::string& extra = "")
{
    return "<table_column><name>" + name + "</name><" + role + ">L</" + role + "><column_type>wchar</column_type>" +
           extra + "</table_column>";
}

// Category 5 "streets": NAME, STR_NUMBER, KIND, EXTRA, STREET (KIND the subtype) by row number;
// category 6 names a table the database does not hold.
std::string configXml()
{
    const std::string rowNo = "<table_column><name>ROWNO</name><input>L</input><column_type>uint</column_type>"
                              "</table_column>";
    return "<cfg><dbsearch><db_table><name>streets</name><id>5</id><user_name>Street</user_name><purpose>L</purpose>" +
           column("NAME", "output") + column("STR_NUMBER", "output") +
           column("KIND", "output", "<subtype>1</subtype>") + column("EXTRA", "output") + column("STREET", "output") +
           rowNo + "</db_table><db_table><name>gone</name><id>6</id><user_name>Gone</user_name><purpose>L</purpose>" +
           column("NAME", "output") + rowNo + "</db_table></dbsearch><table_data/></cfg>";
}

class LookupTest : public ::testing::Test {
protected:
    LookupTest()
    {
        db.registerDriver(&driver);
        std::vector<tie::attrInfo> columns{tie::attrInfo("ROWNO", tie::_uint)};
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
        insert(db, "streets", names,
               {row(1, {L"Main Street", L"12", L"Street", L"", L"Old Town"}),
                row(2, {L"Harbour Road", L"", L"Quay", L"Quay", L"Port"})});
        BracketTranslate translate;
        config.init(writeXml(dir, "cfg.xml", configXml()), translate, {L"D"}, nullptr);
        lookup.init(&db, config, L"L");
    }
    ~LookupTest() override
    {
        lookup.free();
        db.unRegisterDriver(&driver);
    }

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
    EXPECT_EQ(name, L"Main Street");
    EXPECT_EQ(number, L"12");
    EXPECT_EQ(type, L"Street");
    EXPECT_EQ(description, L"Old Town");
    // Without a number the subtype column's text becomes the type; repeats are skipped.
    ASSERT_TRUE(lookup.info(DbsIds(5, kMonaco, 2), name, type, description, number));
    EXPECT_EQ(name, L"Harbour Road");
    EXPECT_EQ(number, L"");
    EXPECT_EQ(type, L"Quay");
    EXPECT_EQ(description, L"Port");

    // Unknown category, missing table, missing row.
    EXPECT_FALSE(lookup.info(DbsIds(7, kMonaco, 1), name, type, number));
    EXPECT_TRUE(lookup.info(DbsIds(7, kMonaco, 1)).empty());
    EXPECT_EQ(lookup.info(DbsIds(6, kMonaco, 1)), std::vector<std::wstring>{L"Gone"});
    EXPECT_FALSE(lookup.info(DbsIds(6, kMonaco, 1), name, type, description, number));
    EXPECT_EQ(type, L"Gone");
    EXPECT_EQ(lookup.info(DbsIds(5, kMonaco, 9)), std::vector<std::wstring>{L"Street"});
}

TEST_F(LookupTest, OnlyTheLastRowIsCached)
{
    EXPECT_TRUE(Lookup().info(DbsIds(0, 0xFFFF, 0)).empty());
    const std::vector<std::wstring> first = lookup.info(DbsIds(5, kMonaco, 1));
    ASSERT_EQ(first.size(), 6u);
    // Renaming every street shows which calls ran the query again.
    tie::query rename(&db, tie::scheme(tie::_update, {tie::relItem("streets")}, {},
                                       {tie::projItem(tie::reference("streets", "NAME"))},
                                       tie::predItem(tie::trueNode(), {}), tie::_cross));
    ASSERT_TRUE(rename.exec());
    rename.input({tie::atom(std::wstring(L"Renamed"))});
    EXPECT_EQ(lookup.info(DbsIds(5, kMonaco, 1)), first);
    EXPECT_EQ(lookup.info(DbsIds(5, kMonaco, 2))[1], L"Renamed");
    EXPECT_EQ(lookup.info(DbsIds(5, kMonaco, 1))[1], L"Renamed");

    // A copy takes the cache and the configuration.
    Lookup copy(lookup);
    EXPECT_EQ(copy.id(5), L"Street");
    EXPECT_EQ(copy.info(DbsIds(5, kMonaco, 1))[1], L"Renamed");
    EXPECT_EQ(copy.info(DbsIds(5, kMonaco, 2))[1], L"Renamed");
}

} // namespace
