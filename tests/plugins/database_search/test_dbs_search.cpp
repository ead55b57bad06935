// Search engines over the tables of two sheets and over the user-object store: what a run gives
// for the values typed, in which order, how many, when it runs again, and which rows an area
// search keeps.

#include "common/data_version.h"
#include "database_search/dbs_core.h"
#include "database_search/dbs_search.h"
#include "kanagom/tube.h"
#include "search_world.h"
#include "tests/kanagom/kanagom_fixtures.h"
#include "tests/tie_deps/tie_deps_fixture.h"
#include "tie_base/base.h"
#include "tie_deps/convert.h"
#include "tie_deps/dbs_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using dbs_test::fetchAll;
using dbs_test::Poi;
using dbs_test::SearchWorld;

namespace {

// Builds the UOID expected of a table row: index 12 and id 345 give 12|345;6, where 6 is the id of
// the category in both configurations used here.
QString uoid(unsigned sheet, unsigned id)
{
    return QString::number(sheet) + "|" + QString::number(id) + ";6";
}

QStringList names(const dbs_test::Fetched& fetched)
{
    QStringList out;
    // The first column holds the name in the categories used here; value(0) gives an empty text
    // for a row without columns instead of failing.
    for (const QStringList& row : fetched.rows)
        out.append(row.value(0));
    return out;
}

// The core of the search subsystem, whose settings cap the rows of one category.
class CappedCore : public DbsCore {
public:
    CappedCore(bss::AnApplication& application, unsigned most) : DbsCore(application), m_most(most) {}
    unsigned getMaxSearchResults() const override { return m_most; }

private:
    unsigned m_most;
};

// Asks to stop while its count lasts.
class StopTimes : public interruptCallback {
public:
    explicit StopTimes(int times) : m_times(times) {}
    // The count drops with each question: StopTimes(1) answers true once and false from then on.
    bool interrupted() override { return m_times-- > 0; }

private:
    int m_times;
};

// The words overlap: gri begins a word in two names, caf begins one name but two kinds, and bar
// begins a word in one name. Expected lists below follow the order of these rows.
const std::vector<Poi> kPlaces = {
    {L"Rue Grimaldi", L"cafe", L"Monaco", 1},
    {L"Café de Paris", L"cafe", L"Monte-Carlo", 2},
    {L"Grill Bar", L"restaurant", L"Monaco", 3},
    {L"Boulevard Albert", L"street", L"Monaco", 4},
};

} // namespace

// Each sheet gives one row in turn: A1, B1, A2; then the second sheet has run out and A3 follows
// alone.
TEST(DbsSearch, RowsOfTheSheetsInterleaveOneEach)
{
    SearchWorld world({dbs_test::poi("austria_vel", {{L"A1", L"", L"", 1}, {L"A2", L"", L"", 2}, {L"A3", L"", L"", 3}}),
                       dbs_test::poi("czech_republic_vel", {{L"B1", L"", L"", 1}})});
    DbsCore core(world.application);
    world.open(core);

    const unsigned a = SearchWorld::austria();
    const unsigned b = SearchWorld::czech();
    const int engine = core.searchInit(L"poi", "tag");
    ASSERT_GT(engine, 0);
    core.searchSetMaps(static_cast<unsigned>(engine), {a, b});
    const dbs_test::Fetched fetched = fetchAll(core, engine);
    EXPECT_EQ(names(fetched), (QStringList{"A1", "B1", "A2", "A3"}));
    EXPECT_EQ(fetched.uoids, (QStringList{uoid(a, 1), uoid(b, 1), uoid(a, 2), uoid(a, 3)}));
    ASSERT_EQ(fetched.rows.size(), 4u);
    EXPECT_EQ(fetched.rows[0].size(), 3) << "visible columns only: name, kind, city";

    // By default every opened sheet, in the atlas's order.
    QStringList all = names(fetchAll(core, core.searchInit(L"poi", "tag")));
    all.sort();
    EXPECT_EQ(all, (QStringList{"A1", "A2", "A3", "B1"}));

    // Only the chosen sheets.
    const int one = core.searchInit(L"poi", "tag");
    core.searchSetMaps(static_cast<unsigned>(one), {b});
    EXPECT_EQ(names(fetchAll(core, one)), QStringList{"B1"});
}

TEST(DbsSearch, AMaximumOfRowsGivesOneMoreThenStops)
{
    std::vector<Poi> rows;
    // 150 rows are more than the 101 expected, so the end comes from the cap and not from the
    // table.
    for (unsigned i = 0; i < 150; ++i)
        rows.push_back({L"Row " + std::to_wstring(i), L"", L"", i});
    SearchWorld world({dbs_test::poi("austria_vel", rows)});
    CappedCore core(world.application, 100);
    world.open(core);

    const auto engine = static_cast<unsigned>(core.searchInit(L"poi", ""));
    // With a cap of 100 one row past it is still given, which makes 101 of the 150.
    EXPECT_EQ(fetchAll(core, static_cast<int>(engine)).rows.size(), 101u);
    QStringList row{"kept"};
    QString id = "kept";
    // The engine is already at its end; asking again must not start a new run or touch the two
    // output arguments.
    EXPECT_FALSE(core.searchFetch(engine, row, id, nullptr)) << "the end stays the end";
    EXPECT_EQ(row, QStringList{"kept"}) << "and leaves the caller's row alone";
    EXPECT_EQ(id, "kept");
}

TEST(DbsSearch, ValuesTypedSelectByWordBeginningsOrAnywhereWithTheModifier)
{
    SearchWorld world({dbs_test::poi("austria_vel", kPlaces)});
    DbsCore core(world.application);
    world.open(core);

    // Empty values set no condition, and the others must hold together: caf as a name with monte
    // as a city leaves one row. Case and accents are ignored, as BOUL and cafe show, and the
    // hyphen in Monte-Carlo parts two words, so carlo matches without the modifier. rimal lies
    // inside Grimaldi and needs it.
    const struct {
        const wchar_t* name;
        const wchar_t* kind;
        const wchar_t* city;
        bool modifier;
        QStringList expected;
    } cases[] = {
        {L"", L"", L"", false, {"Rue Grimaldi", "Café de Paris", "Grill Bar", "Boulevard Albert"}},
        {L"gri", L"", L"", false, {"Rue Grimaldi", "Grill Bar"}},
        {L"rimal", L"", L"", false, {}},
        {L"rimal", L"", L"", true, {"Rue Grimaldi"}},
        {L"cafe", L"", L"", false, {"Café de Paris"}},
        {L"", L"caf", L"", false, {"Rue Grimaldi", "Café de Paris"}},
        {L"caf", L"", L"monte", false, {"Café de Paris"}},
        {L"", L"", L"carlo", false, {"Café de Paris"}},
        {L"BOUL", L"str", L"mon", false, {"Boulevard Albert"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.name).toStdString() + "/" + QString::fromWCharArray(c.kind).toStdString() +
                     "/" + QString::fromWCharArray(c.city).toStdString() + (c.modifier ? " anywhere" : ""));
        const auto engine = static_cast<unsigned>(core.searchInit(L"poi", ""));
        // Name and kind are set by the user name of the column and the city by its key, so both
        // ways are covered.
        EXPECT_TRUE(core.searchSetNamedPropertyValue(engine, L"Name", c.name));
        EXPECT_TRUE(core.searchSetNamedPropertyValue(engine, L"Kind", c.kind));
        EXPECT_TRUE(core.searchSetPropertyValue(engine, L"CITY", c.city));
        core.searchSetModifier(engine, c.modifier);
        EXPECT_EQ(names(fetchAll(core, static_cast<int>(engine))), c.expected);
        core.searchFree(engine);
    }
    // The modifier of engines made later.
    core.searchSetModifier(0, true);
    const auto engine = static_cast<unsigned>(core.searchInit(L"poi", ""));
    core.searchSetPropertyValue(engine, L"NAME", L"rimal");
    EXPECT_EQ(names(fetchAll(core, static_cast<int>(engine))), QStringList{"Rue Grimaldi"});
}

// The engines share their category's queries: a configuration read anew gives its own to the
// searches that follow, while an engine made before keeps the queries it was made with.
TEST(DbsSearch, AConfigurationReadAgainGivesItsQueriesToTheNextSearches)
{
    SearchWorld world({dbs_test::poi("austria_vel", kPlaces)});
    DbsCore core(world.application);
    world.open(core);
    const auto search = [&](const wchar_t* property, const wchar_t* value) {
        const auto engine = static_cast<unsigned>(core.searchInit(L"poi", ""));
        core.searchSetPropertyValue(engine, property, value);
        const QStringList found = names(fetchAll(core, static_cast<int>(engine)));
        core.searchFree(engine);
        return found;
    };
    EXPECT_EQ(search(L"NAME", L"caf"), QStringList{"Café de Paris"});
    // This engine is made under the old configuration but gets its value and runs only after the
    // reread.
    const auto before = static_cast<unsigned>(core.searchInit(L"poi", ""));

    // The same category with KIND as its only searched column.
    std::string kindOnly = dbs_test::kPoiConfig;
    for (const std::string column : {"<name>NAME</name><user_name>Name</user_name>", "<name>CITY</name><user_name>City</user_name>"})
        kindOnly.replace(kindOnly.find(column + "<input>D</input>"), column.size() + 15, column);
    class SameText : public tie_deps::TranslateCbk {
    public:
        std::wstring translate(const std::wstring& text) override { return text; }
    } translate;
    // Two steps are needed: the application reads the new file, then the core is told to rebuild
    // its categories from it.
    world.application.dbsConfig()->init(tie_deps_test::writeXml(world.dir, "kind_only.xml", kindOnly), translate,
                                        {L"D"}, nullptr);
    core.xmlDocumentsChanged(false, true, true);
    EXPECT_EQ(search(L"KIND", L"caf"), (QStringList{"Rue Grimaldi", "Café de Paris"}));

    // NAME is no longer a searched column in the new configuration, so a match here proves that
    // the old queries are still alive.
    core.searchSetPropertyValue(before, L"NAME", L"caf");
    EXPECT_EQ(names(fetchAll(core, static_cast<int>(before))), QStringList{"Café de Paris"});
}

// The category's queries stay prepared from one search to the next: they hold no table between
// two runs, so that the tables can close, and a search after the tables are opened anew reads the
// new rows.
TEST(DbsSearch, ASearchRepeatedAfterTheTablesOpenedAnewReadsTheirRows)
{
    SearchWorld world({dbs_test::poi("austria_vel", kPlaces)});
    DbsCore core(world.application);
    world.open(core);
    const auto search = [&](const wchar_t* value, bool modifier) {
        const auto engine = static_cast<unsigned>(core.searchInit(L"poi", ""));
        core.searchSetModifier(engine, modifier);
        core.searchSetPropertyValue(engine, L"NAME", value);
        const QStringList found = names(fetchAll(core, static_cast<int>(engine)));
        core.searchFree(engine);
        return found;
    };
    EXPECT_EQ(search(L"gri", false), (QStringList{"Rue Grimaldi", "Grill Bar"}));
    EXPECT_EQ(search(L"bar", false), QStringList{"Grill Bar"}) << "the same query with another value";
    EXPECT_EQ(search(L"rimal", true), QStringList{"Rue Grimaldi"});

    // replaceTable deletes the files, and std::filesystem::remove throws when it cannot; a query
    // that still held a table could cause that.
    ASSERT_NO_THROW(world.replaceTable(dbs_test::poi(
        "austria_vel", {{L"Grimaldi Forum", L"hall", L"Monaco", 7}, {L"Bar Américain", L"bar", L"Monaco", 8}})));
    // One row instead of two: an answer with Rue Grimaldi would come from the old table.
    EXPECT_EQ(search(L"gri", false), QStringList{"Grimaldi Forum"});
    EXPECT_EQ(search(L"bar", false), QStringList{"Bar Américain"});
    EXPECT_EQ(search(L"rimal", true), QStringList{"Grimaldi Forum"});
    EXPECT_EQ(search(L"", false), (QStringList{"Grimaldi Forum", "Bar Américain"}));
}

// A search started from the events handled while another runs (the callback asks the core) finds
// the category's query busy and runs its own: neither disturbs the other's rows.
TEST(DbsSearch, ASearchStartedWhileAnotherRunsLeavesItsRowsAlone)
{
    SearchWorld world({dbs_test::poi("austria_vel", kPlaces)});
    DbsCore core(world.application);
    world.open(core);
    const auto search = [&core](const wchar_t* value, interruptCallback* callback) {
        const auto engine = static_cast<unsigned>(core.searchInit(L"poi", ""));
        core.searchSetPropertyValue(engine, L"NAME", value);
        const QStringList found = names(fetchAll(core, static_cast<int>(engine), callback));
        core.searchFree(engine);
        return found;
    };
    // Runs a whole search inside each question and keeps its result, then answers false so that
    // the outer search goes on.
    class SearchMeanwhile : public interruptCallback {
    public:
        explicit SearchMeanwhile(std::function<QStringList()> nested) : m_nested(std::move(nested)) {}
        bool interrupted() override
        {
            // The nested search gets no callback of its own, so it cannot start another one in
            // turn.
            found.push_back(m_nested());
            return false;
        }
        std::vector<QStringList> found;

    private:
        std::function<QStringList()> m_nested;
    } meanwhile([&search] { return search(L"bar", nullptr); });

    EXPECT_EQ(search(L"gri", &meanwhile), (QStringList{"Rue Grimaldi", "Grill Bar"}));
    // Without this check the loop below would pass even if the callback had never been asked.
    ASSERT_FALSE(meanwhile.found.empty());
    for (const QStringList& nested : meanwhile.found)
        EXPECT_EQ(nested, QStringList{"Grill Bar"});
    EXPECT_EQ(search(L"gri", nullptr), (QStringList{"Rue Grimaldi", "Grill Bar"}));
}

TEST(DbsSearch, RunsAgainOnlyWhenAValueOrTheModifierChanges)
{
    SearchWorld world({dbs_test::poi("austria_vel", kPlaces)});
    DbsCore core(world.application);
    world.open(core);
    const auto engine = static_cast<unsigned>(core.searchInit(L"poi", ""));
    core.searchSetPropertyValue(engine, L"NAME", L"gri");
    EXPECT_EQ(fetchAll(core, static_cast<int>(engine)).rows.size(), 2u);

    // Values are cleared and maps set on a finished engine; as neither starts a run, it still
    // stands at its end.
    core.searchClearPropertyValues(engine);
    core.searchSetMaps(engine, {SearchWorld::austria()});
    EXPECT_TRUE(fetchAll(core, static_cast<int>(engine)).rows.empty()) << "clearing values or maps does not run";

    // The value is refused, yet the engine runs again, now without the cleared gri, so the four
    // places come back.
    EXPECT_FALSE(core.searchSetPropertyValue(engine, L"NOSUCH", L"x"));
    EXPECT_EQ(fetchAll(core, static_cast<int>(engine)).rows.size(), 4u) << "an unknown property still runs again";
    // Changing the modifier alone is enough for a new run; otherwise the engine would still be at
    // its end and give nothing.
    core.searchSetModifier(engine, true);
    EXPECT_EQ(fetchAll(core, static_cast<int>(engine)).rows.size(), 4u);

    // Stopped while it runs, the engine answers false and runs when asked again.
    core.searchSetPropertyValue(engine, L"NAME", L"bar");
    // Stopped at the first question, the fetch returns false just as at the end; the next one has
    // to start over and find the row.
    StopTimes stop(1);
    QStringList row;
    QString id;
    EXPECT_FALSE(core.searchFetch(engine, row, id, &stop));
    EXPECT_EQ(names(fetchAll(core, static_cast<int>(engine))), QStringList{"Grill Bar"});

    // No engine has the id 4711, and each call answers false instead of failing.
    EXPECT_FALSE(core.searchFetch(4711, row, id, nullptr));
    EXPECT_FALSE(core.searchSetPropertyValue(4711, L"NAME", L"x"));
    EXPECT_FALSE(core.searchAddSearchArea(4711, 1));
}

TEST(DbsSearch, ColumnsWithoutTextReadAsEmpty)
{
    tie::attrInfo name("NAME", tie::_wstring);
    name.setLength(20);
    const dbs_test::Table prices{"austria_vel",
                                 "prices",
                                 {name, tie::attrInfo("ID", tie::_uint), tie::attrInfo("PRICE", tie::_double)},
                                 {{tie::atom(std::wstring(L"Bread")), tie::atom(9, tie::_uint), tie::atom(2.5, tie::_double)}}};
    SearchWorld world({prices}, R"(<dbs_config><dbsearch>
      <db_table><name>prices</name><id>6</id><user_name>Prices</user_name><purpose>D</purpose>
        <table_column><name>NAME</name><user_name>Name</user_name><input>D</input><output>D</output><column_type>wchar</column_type></table_column>
        <table_column><name>ID</name><output>D</output><visible>0</visible><binding>1</binding></table_column>
        <table_column><name>PRICE</name><user_name>Price</user_name><output>D</output></table_column>
      </db_table></dbsearch><table_data/></dbs_config>)");
    DbsCore core(world.application);
    world.open(core);

    const dbs_test::Fetched fetched = fetchAll(core, core.searchInit(L"prices", ""));
    ASSERT_EQ(fetched.rows.size(), 1u);
    // PRICE is a double, so its 2.5 comes out as an empty text but keeps its place in the row; the
    // hidden ID is left out.
    EXPECT_EQ(fetched.rows[0], (QStringList{"Bread", ""}));
    // The hidden ID still reaches the UOID through its binding.
    EXPECT_EQ(fetched.uoids, QStringList{uoid(SearchWorld::austria(), 9)});
}

namespace {

// "name" is searched; "position" places the object.
const kanagom::_attr_dscr kPinRows[] = {
    {"name", kanagom::atWstring, L"Name", nullptr, 64, nullptr, true, nullptr, true},
    {"position", kanagom::atCoord, nullptr, nullptr, -1, nullptr, true, nullptr, true},
    {nullptr, kanagom::atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

// Inserts one object and returns its id, the part of its UOID between the bar and the semicolon.
// The constructor takes name, type and value in threes, and the closing nullptr ends that list.
unsigned addPin(kanagom::tube& tube, kanagom::profile& profile, const wchar_t* name, int x, int y)
{
    // Positions are given latitude first.
    kanagom::usrObject pin(&profile, "name", kanagom::atWstring, name, "position", kanagom::atCoord, y, x, nullptr);
    tube.insert(pin);
    return pin.attrc("_id").value(0u);
}

} // namespace

TEST(DbsSearch, UserObjectsOfAProfileByTheBeginningOrAnywhere)
{
    // Profiles outlive the store that holds their objects.
    kanagom::test::TestProfile pins("pins", kPinRows);
    kanagom::test::TestProfile empty("empty", kPinRows);
    SearchWorld world;
    DbsCore core(world.application);
    world.open(core);
    kanagom::tube& tube = *world.application.tube();
    const unsigned nord = addPin(tube, pins, L"Café Nord", 1, 1);
    addPin(tube, pins, L"Bar Cafeteria", 2, 2);
    core.addUserCategory("", pins);
    // The configured poi comes first, so pins gets the constant 1, which ends the UOIDs below
    // where table rows have their 6.
    ASSERT_EQ(core.categoryConstValues(L"pins"), std::vector<std::wstring>{L"1"});

    const auto engine = static_cast<unsigned>(core.searchInit(L"pins", ""));
    // User objects match from the beginning of the whole text: caf finds Café Nord but not Bar
    // Cafeteria, where it begins only the second word. A table indexed by words would give both.
    core.searchSetPropertyValue(engine, L"name", L"caf");
    const dbs_test::Fetched begin = fetchAll(core, static_cast<int>(engine));
    EXPECT_EQ(names(begin), QStringList{"Café Nord"});
    EXPECT_EQ(begin.uoids, QStringList{QString::number(DbsCore::userIndex()) + "|" + QString::number(nord) + ";1"});

    core.searchSetModifier(engine, true);
    EXPECT_EQ(names(fetchAll(core, static_cast<int>(engine))).size(), 2);

    // The store matches exactly again once the run is over.
    kanagom::usrObjectLoose filter;
    // No pin is called exactly Caf, but a loose match left switched on in the store would find
    // one.
    filter.attr("name") = std::wstring(L"Caf");
    EXPECT_TRUE(tube.fetch(filter).empty());

    // The category exists, so an engine is made, and it ends at once for want of objects.
    core.addUserCategory("", empty);
    EXPECT_TRUE(fetchAll(core, core.searchInit(L"empty", "")).rows.empty()) << "a profile without objects";
}

namespace {

// The find subsystem and the converter as an area search sees them: each row key gives the map
// entities listed for it, an entity lies in the areas that list it, a point in area 7 when x > 0.
class FakeFind : public isInAreaCallback, public tie_deps::AbstractConvertCore {
public:
    // Keyed by the row's ID value; a row missing here is one without a place on the map.
    std::map<std::uint32_t, std::vector<MpvIds>> entities;
    std::map<unsigned, std::vector<MpvIds>> inArea;
    std::map<unsigned, std::vector<unsigned>> covered;
    // The number of entities in each test of area 7. Area 8 is not counted, so a batch tested
    // against both areas appears once.
    std::vector<std::size_t> batchSizes;

    void testIsInArea(unsigned area, const std::vector<Point32bit>& points, std::vector<bool>& flags) override
    {
        // Flags are raised and never lowered, so a point found in one area stays marked when the
        // next area is tested.
        for (std::size_t i = 0; i < points.size(); ++i)
            flags[i] = flags[i] || (area == 7 && points[i].x > 0);
    }
    void testIsInArea(unsigned area, const std::vector<MpvIds>& ids, std::vector<bool>& flags) override
    {
        if (area == 7)
            batchSizes.push_back(ids.size());
        const std::vector<MpvIds>& inside = inArea[area];
        for (std::size_t i = 0; i < ids.size(); ++i)
            flags[i] = flags[i] || std::find(inside.begin(), inside.end(), ids[i]) != inside.end();
    }
    tie_deps::AbstractConvertCore* info() override { return this; }
    // An area without an entry covers no sheets, which the search takes as no restriction.
    void coveredPolygonMapIds(unsigned area, std::vector<unsigned>& ids) override { ids = covered[area]; }

    void dbs2mpv(const std::vector<DbsIds>& in, std::vector<MpvIds>& out) override
    {
        // Entities are appended in the order of the rows; a row without any adds nothing.
        for (const DbsIds& row : in) {
            EXPECT_EQ(row.m_category, 6) << "the kind is the category's id";
            const std::vector<MpvIds>& found = entities[row.m_row];
            out.insert(out.end(), found.begin(), found.end());
        }
    }
    void free() override {}
    bool isInited() const override { return true; }
    void init(const AtlasComposer&) override {}
    void rtg2mpv(const std::vector<RtgIds>&, std::vector<MpvIds>&) override {}
    void mpv2dbs(const std::vector<MpvIdsEx>&, std::vector<DbsIds>&) override {}
    void mpv2rtg(const std::vector<MpvIds>&, std::vector<RtgIds>&) override {}
    void mpv2txtNonRoutable(const MpvIdsEx&, DbsIds&) override {}
    void mpv2txtRoutable(const MpvIdsEx&, std::vector<std::wstring>&) override {}
    void mpv2txtRoutable(const MpvIdsEx&, DbsIds&) override {}
};

MpvIds entity(std::uint16_t n)
{
    return MpvIds(3, static_cast<std::uint16_t>(SearchWorld::austria()), 0, n);
}

// Drains an engine that was made directly and not through a core; at(0) requires at least one
// column in each row.
std::vector<QString> fetchEngine(DbsSearch& search)
{
    std::vector<QString> out;
    QStringList columns;
    QString id;
    while (search.fetch(columns, id, nullptr))
        out.push_back(columns.at(0));
    return out;
}

} // namespace

// With a limit of three, the first batch holds rows 1 to 3 and entities 10, 11 and 30; rows 1 and
// 3 stay, which is below the limit. The second holds rows 4 to 6 and entities 40, 50 and 60; rows
// 4 and 5 stay. That makes four rows, past the limit, because a batch is not cut.
TEST(DbsSearch, AnAreaSearchKeepsRowsWithAnEntityInAnyArea)
{
    SearchWorld world({dbs_test::poi("austria_vel", {{L"two entities, both inside", L"", L"", 1},
                                                     {L"no entity", L"", L"", 2},
                                                     {L"inside", L"", L"", 3},
                                                     {L"more inside", L"", L"", 4},
                                                     {L"inside area 8", L"", L"", 5},
                                                     {L"outside", L"", L"", 6}}),
                       dbs_test::poi("czech_republic_vel", {{L"sheet not covered", L"", L"", 9}})});
    FakeFind find;
    find.entities = {{1, {entity(10), entity(11)}}, {3, {entity(30)}}, {4, {entity(40)}}, {5, {entity(50)}},
                     {6, {entity(60)}}};
    // Row 1 has entity 10 in area 7 and 11 in area 8 and must still come out once.
    find.inArea = {{7, {entity(10), entity(30), entity(40)}}, {8, {entity(11), entity(50)}}};
    // Area 7 covers Austria alone, so the Czech sheet is not searched although it was chosen.
    find.covered = {{7, {SearchWorld::austria()}}};

    // The limit goes straight to the constructor, and find is declared earlier because the engine
    // works through its pointer.
    DbsSearch search(world.category("poi"), "tag", &find, 2 + 1, false);
    search.searchDatabase(world.application.base(), L"poi", {SearchWorld::austria(), SearchWorld::czech()});
    search.addSearchArea(7);
    search.addSearchArea(8);
    // Batches of three rows; the limit is tested only between batches, so the last is kept whole.
    EXPECT_EQ(fetchEngine(search),
              (std::vector<QString>{"two entities, both inside", "inside", "more inside", "inside area 8"}));
    EXPECT_EQ(find.batchSizes, (std::vector<std::size_t>{3, 3})) << "the entities of two batches";

    // With area 8 alone row 1 stays through entity 11 and row 5 through 50. The Czech row 9 is
    // searched but has no entity, so it falls away.
    DbsSearch unlimited(world.category("poi"), "tag", &find, DbsSearch::kNoLimit, false);
    unlimited.searchDatabase(world.application.base(), L"poi", {SearchWorld::austria(), SearchWorld::czech()});
    unlimited.addSearchArea(8);
    EXPECT_EQ(fetchEngine(unlimited), (std::vector<QString>{"two entities, both inside", "inside area 8"}))
        << "no sheet covered by area 8: every chosen sheet is searched";
}

TEST(DbsSearch, AnAreaSearchOverUserObjectsTestsTheirPositions)
{
    kanagom::test::TestProfile pins("pins", kPinRows);
    SearchWorld world;
    DbsCore core(world.application);
    world.open(core);
    kanagom::tube& tube = *world.application.tube();
    // Five pins at x 100 to 104 pass the fake's test of x > 0, two more than the limit of three.
    for (int i = 0; i < 5; ++i)
        addPin(tube, pins, (L"east " + std::to_wstring(i)).c_str(), 100 + i, 5);
    addPin(tube, pins, L"west", -100, 5);
    // The largest 32-bit value would pass the test of x > 0 as well, so the five expected rows
    // show that such a position is left out before it.
    addPin(tube, pins, L"nowhere", 2147483647, 2147483647);
    core.addUserCategory("", pins);

    FakeFind find;
    DbsSearch search(core.dbCategory(L"pins"), "", &find, 2 + 1, false);
    search.searchUserObjects(&tube, L"pins");
    search.addSearchArea(7);
    // User objects are not held to the limit.
    EXPECT_EQ(fetchEngine(search).size(), 5u);
}
