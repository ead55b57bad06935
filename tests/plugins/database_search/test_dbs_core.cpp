// The search core as the plug-ins meet it: made by identifier, its categories read from the
// database configuration with the user's own, the identifiers of found objects taken apart, and
// the names of the opened sheets.

#include "database_search/dbs_core.h"
#include "database_search/dbs_search.h"
#include "kanagom/tube.h"
#include "search_world.h"
#include "tests/kanagom/kanagom_fixtures.h"

#include <gtest/gtest.h>

using dbs_test::SearchWorld;

namespace {

// A table element with one searched column; an empty user name is left out.
std::string table(const std::string& name, const std::string& userName)
{
    return "<db_table><name>" + name + "</name>" + (userName.empty() ? "" : "<user_name>" + userName + "</user_name>") +
           "<purpose>D</purpose><table_column><name>NAME</name><user_name>Name</user_name><input>D</input>"
           "<output>D</output><column_type>wchar</column_type></table_column></db_table>";
}

std::string config(const std::string& tables)
{
    return "<dbs_config><dbsearch>" + tables + "</dbsearch><table_data/></dbs_config>";
}

// "name" and "note" are searched; "secret" has no user name and "size" is no text.
const kanagom::_attr_dscr kThingRows[] = {
    {"name", kanagom::atWstring, L"Name", nullptr, 64, nullptr, true, nullptr, true},
    {"secret", kanagom::atWstring, nullptr, nullptr, 64, nullptr, true, nullptr, true},
    {"size", kanagom::atUint, L"Size", nullptr, -1, nullptr, true, L"3", true},
    {"note", kanagom::atWstring, L"Note", nullptr, 64, nullptr, true, nullptr, true},
    {nullptr, kanagom::atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

} // namespace

TEST(DbsCore, IsMadeByItsExactIdentifierOnly)
{
    orbisk::test::TestApplication application;
    // Wrong case, a trailing blank, another identifier and the empty text are each refused, which
    // shows that the comparison is exact.
    for (const char* id : {"dbscore", "DBSCORE ", "MPVSYS", ""})
        EXPECT_EQ(createSys(id, &application), nullptr) << id;
    EXPECT_EQ(createSys(nullptr, &application), nullptr);
    bss::ASubsystem* core = createSys("DBSCORE", &application);
    ASSERT_NE(core, nullptr);
    EXPECT_NE(dynamic_cast<DbsCore*>(core), nullptr);
    // What createSys made goes back through destroySys, which also takes a null pointer.
    destroySys(core);
    destroySys(nullptr);
}

TEST(DbsCore, UoidsTakenApart)
{
    // Digits before the bar are the map index, and the rest splits at semicolons: 12|345;6 gives
    // map 12 with the columns 345 and 6. Without a bar the whole text counts as the rest and the
    // index is 0; x1 is no number, so it gives 0 as well, yet its columns are still split.
    const struct {
        QString uoid;
        QString parts;
        unsigned mapIndex;
        QStringList columns; // n = 0, 1, 2
    } cases[] = {
        {"12|345;6", "345;6", 12, {"345", "6", ""}},
        {"7|", "", 7, {"", "", ""}},
        {"3|only", "only", 3, {"only", "", ""}},
        {"no bar", "no bar", 0, {"no bar", "", ""}},
        {"x1|5;6;7", "5;6;7", 0, {"5", "6", "7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uoid.toStdString());
        EXPECT_EQ(DbsCore::uoidGetUOID(c.uoid), c.parts);
        EXPECT_EQ(DbsCore::uoidGetMapIndex(c.uoid), c.mapIndex);
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(DbsCore::uoidColumn(c.uoid, n), c.columns[n]) << "part " << n;
    }
}

TEST(DbsCore, CategoriesOfTheConfigurationAndTheirQuestions)
{
    SearchWorld world({}, config(table("zeta", "Zeta") + table("b_builtup_area_address", "B") +
                             table("a_builtup_area_address", "A") + table("hidden", "") + table("Alpha", "Alpha")));
    DbsCore core(world.application);
    core.xmlDocumentsChanged(false, true, true);
    EXPECT_TRUE(core.dbCategories().empty()) << "no categories before a map is open";

    world.open(core);
    // The first built-up address category goes; one without a user name is kept but not listed.
    EXPECT_EQ(core.categoriesList(), (std::vector<std::wstring>{L"Alpha", L"b_builtup_area_address", L"zeta"}));
    // Five tables less a_builtup_area_address leave four. That one goes although it is written
    // second of the pair, so the first is meant by key; hidden still counts here.
    EXPECT_EQ(core.dbCategories().size(), 4u);
    EXPECT_EQ(core.categoryName(L"zeta"), L"Zeta");
    EXPECT_EQ(core.categoryInputColumns(L"zeta"), std::vector<std::wstring>{L"NAME"});
    EXPECT_EQ(core.categoryPropertyName2ID(L"zeta", L"Name"), L"NAME");
    EXPECT_EQ(core.categoryPropertyID2Name(L"zeta", L"NAME"), L"Name");
    EXPECT_TRUE(core.categoryDefaultChecked(L"zeta"));

    // Keys that name no category answer empty and are never added by asking.
    EXPECT_EQ(core.categoryName(L"nosuch"), L"");
    EXPECT_EQ(core.categoryGroup(L"nosuch"), L"");
    EXPECT_FALSE(core.categoryDefaultChecked(L"nosuch"));
    EXPECT_FALSE(core.categoryInputColumnExists(L"nosuch", L"NAME"));
    EXPECT_EQ(core.categoryConstValuesCount(L"nosuch"), 0u);
    EXPECT_FALSE(core.categoryShowOutputColumn(L"nosuch", L"NAME", false));
    // Looking up a missing key with operator[] of a std::map would add it; the count shows that
    // none of the questions above did.
    EXPECT_EQ(core.dbCategories().count(L"nosuch"), 0u);
    EXPECT_EQ(core.searchInit(L"nosuch", "t"), -1) << "so no engine is made for it";
    EXPECT_EQ(core.searchInit(L"zeta", "t"), 1) << "and no id was used";
    EXPECT_EQ(core.searchInit(L"zeta", "t"), 2);
    // Engine 1 is freed while 2 is alive, so a scheme that handed out free numbers would answer 1
    // next.
    core.searchFree(1);
    EXPECT_EQ(core.searchInit(L"zeta", "t"), 3) << "ids are never reused";
    EXPECT_EQ(core.searchGetCategory(3), L"zeta");
    EXPECT_EQ(core.searchGetCategory(1), L"");

    std::map<std::wstring, TDBCategory> copy;
    core.getCategories(copy);
    EXPECT_EQ(copy.size(), 4u);
    // Source and destination are the same map here, so clearing the destination before copying
    // would lose the four categories.
    core.getCategories(const_cast<std::map<std::wstring, TDBCategory>&>(core.dbCategories()));
    EXPECT_EQ(core.dbCategories().size(), 4u) << "given its own map, nothing changes";

    world.map.reset();
    // The core is told that the map is gone, and the reread that follows then drops what came from
    // the configuration.
    core.setMap(nullptr);
    core.xmlDocumentsChanged(false, true, true);
    EXPECT_TRUE(core.dbCategories().empty()) << "without a map the configuration's categories go";
}

TEST(DbsCore, UserCategoriesSurviveRereadsOfTheConfiguration)
{
    // Profiles outlive the store that holds their objects.
    kanagom::test::TestProfile things("things", kThingRows);
    kanagom::test::TestProfile others("others", kThingRows);
    SearchWorld world;
    DbsCore core(world.application);
    world.open(core);
    things.setUserName(L"My things");

    // The key comes from the profile's name, things, and not from the first argument.
    core.addUserCategory("ignored", things);
    const TDBCategory& category = core.dbCategory(L"things");
    EXPECT_EQ(category.userName, L"My things");
    EXPECT_EQ(category.group, L"User Objects");
    EXPECT_EQ(category.resultsGroup, L"User Objects");
    EXPECT_EQ(category.profileName, "things");
    EXPECT_EQ(core.categoryInputColumns(L"things"), (std::vector<std::wstring>{L"name", L"note"}));
    EXPECT_EQ(core.categoryOutputColumns(L"things", false), (std::vector<std::wstring>{L"name", L"note"}));
    // With true the list also holds the hidden _id, the column that identifies an object.
    EXPECT_EQ(core.categoryOutputColumns(L"things", true), (std::vector<std::wstring>{L"name", L"note", L"_id"}));
    EXPECT_EQ(core.categoryUOIDColumns(L"things"), std::vector<std::wstring>{L"_id"});
    // The constant is the number of categories present when this one was added: poi alone gives 1.
    // It later closes the UOIDs of the objects.
    EXPECT_EQ(core.categoryConstValues(L"things"), std::vector<std::wstring>{L"1"}) << "one category before it";

    core.xmlDocumentsChanged(false, true, true);
    // The reread brings poi back from the configuration and must keep things with its old
    // constant, or UOIDs handed out before would no longer fit.
    EXPECT_EQ(core.categoriesList(), (std::vector<std::wstring>{L"poi", L"things"}));
    EXPECT_EQ(core.categoryConstValues(L"things"), std::vector<std::wstring>{L"1"});

    // By object id: the profile of the object; an id without an object adds nothing.
    kanagom::usrObject object(&others, 0);
    world.application.tube()->insert(object);
    // Adding 1000 to the only object's id gives one that no object in the store has.
    core.addUserCategory("", object.attrc("_id").value(0u) + 1000);
    EXPECT_EQ(core.dbCategories().count(L"others"), 0u);
    core.addUserCategory("", object.attrc("_id").value(0u));
    // poi and things are there already, so this one gets 2.
    EXPECT_EQ(core.categoryConstValues(L"others"), std::vector<std::wstring>{L"2"});
}

TEST(DbsCore, NamesOfTheOpenedSheets)
{
    SearchWorld world;
    DbsCore core(world.application);
    world.open(core);
    // No tables were given to this world, so the ids after the bar name no real row; the index
    // before it is enough to find the sheet.
    const QString austria = QString::number(SearchWorld::austria()) + "|1;6";
    const QString czech = QString::number(SearchWorld::czech()) + "|2;6";
    const QString user = QString::number(DbsCore::userIndex()) + "|3;0";
    EXPECT_EQ(core.uoidGetMapName(austria), "Austria");
    EXPECT_EQ(core.uoidGetMapName(czech), "Czechia");
    EXPECT_EQ(core.uoidGetMapName(user), "");
    // 4711 is no index of an opened sheet, which gives an empty name rather than an error.
    EXPECT_EQ(core.uoidGetMapName("4711|1"), "");
    EXPECT_EQ(core.uoidGetCountryName(austria), "Austria") << "a country sheet is its own country";
    // Neither the Czech sheet nor earth above it has the level country in the atlas description.
    EXPECT_EQ(core.uoidGetCountryName(czech), "") << "no country holds this sheet";
    EXPECT_EQ(core.uoidGetCountryName(user), "");
}
