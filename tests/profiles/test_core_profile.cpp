/*
 * Drives icon, text and line profiles against a fake map and checks both sides: the entries an
 * object carries, and the categories, entities and log lines on the map. Making an object picks a
 * category by its style and takes a number in it; the number goes back when the object itself
 * goes, which a held handle delays beyond erasure from the tube. Tests therefore erase, clear the
 * handle and then look at the map. Categories are numbered from 1 by one counter, so the expected
 * numbers depend on the order in which objects are made.
 */
#include "common/data_version.h"
#include "kanagom/highlights_profile.h"
#include "kanagom/tube.h"
#include "profiles/user_entity_icon_and_text_profile.h"
#include "profiles/user_entity_line_profile.h"
#include "profiles/user_entity_text_profile.h"
#include "tests/profiles/fake_map.h"
#include "tests/common/log_capture.h"
#include "tests/profiles/profile_fixtures.h"

#include <gtest/gtest.h>

#include <set>

using namespace kanagom;
using namespace profiles_test;

namespace {

const unsigned short kUser = velm::atlasID2Index("user");

// Adds the action "measure" to the line profile's table and nothing else, so the name is known but
// no code decides when it is enabled or what it does.
class MeasuredLines : public UserEntityLineProfile {
public:
    explicit MeasuredLines(tube* base) : UserEntityLineProfile(base, nullptr)
    {
        static const _action_dscr rows[] = {{"measure", "", L"Measure", L"Measure the line"}, {}};
        parse_dscr(nullptr, rows, true);
    }
};

class CoreProfile : public ::testing::Test {
protected:
    // An empty query matches every stored object, so this empties the tube. It runs in the
    // destructor body because m_icons and m_store are destroyed after it and are still usable
    // here.
    ~CoreProfile() override { m_store.m_tube.erase(usrObjectLoose()); }

    usrObject icon(const wchar_t* file, int status = 2)
    {
        return make(m_icons, {{"icon_file_path", path(file)}, {"status", attribute(status)}}, &m_store.m_tube);
    }
    FakeMap& map() { return m_store.m_map; }

    // Declared before m_icons, which keeps a pointer to the tube and so has to be destroyed first.
    Store m_store;
    RecordingIcon m_icons{&m_store.m_tube, nullptr};
};

} // namespace

TEST_F(CoreProfile, IconsOfOneStyleShareACategoryUntilTheLastGivesItsNumberBack)
{
    usrObject first = icon(L"pin.ico");
    usrObject second = icon(L"pin.ico");
    EXPECT_EQ(entries(first), std::vector<MpvIds>{MpvIds(1, kUser, 0, 1)});
    EXPECT_EQ(entries(second), std::vector<MpvIds>{MpvIds(1, kUser, 0, 2)});
    const Category& onMap = map().category(1);
    EXPECT_EQ(onMap.m_meaning, 2u);
    EXPECT_EQ(onMap.m_entities.size(), 2u);
    EXPECT_EQ(onMap.m_params.at("filename"), L"pin.ico");
    EXPECT_EQ(onMap.m_params.at("drawer_status"), L"visible");
    EXPECT_EQ(onMap.m_params.at("zoom_min"), L"minimum");
    EXPECT_EQ(onMap.m_params.at("zoom_max"), L"maximum");
    EXPECT_EQ(map().m_blocks, 0);

    EXPECT_FALSE(UserEntityCoreProfile::erase(&m_store.m_tube, 999999));
    // Erasing takes the object out of the tube, but the test still holds it; clearing the handle
    // lets it go, and entity 1 leaves the map. Category 1 stays because the second icon is in it.
    EXPECT_TRUE(m_icons.erase(first.attrc("_id").value(0u)));
    first = usrObject();
    EXPECT_TRUE(UserEntityCoreProfile::isCategoryUser(1));
    EXPECT_EQ(map().category(1).m_entities.count(1), 0u);
    EXPECT_TRUE(m_icons.m_destroyed.empty());

    EXPECT_TRUE(m_icons.erase(second.attrc("_id").value(0u)));
    second = usrObject();
    EXPECT_FALSE(UserEntityCoreProfile::isCategoryUser(1));
    EXPECT_EQ(map().logged("remove_category"), std::vector<std::string>{"remove_category 1"});
    EXPECT_EQ(m_icons.m_destroyed, std::vector<unsigned>{1});
    // The style table forgot the category: the same style makes a new one.
    EXPECT_EQ(entries(icon(L"pin.ico")).front().m_category, 2u);
}

TEST_F(CoreProfile, OpeningAMapCreatesTheEntitiesInBatchesPerCategory)
{
    m_store.closeMap();
    // The batch size is 10000, as the expected log shows, so this makes 20001 objects of one
    // style: two full batches and a third with the one left over. The map is closed, so nothing is
    // drawn until mapOpened.
    for (unsigned i = 0; i < 2 * UserEntityCoreProfile::kBatch + 1; ++i)
        icon(L"pin.ico");
    icon(L"pin.ico", 0);
    m_store.openMap();

    m_icons.mapOpened();
    const std::vector<std::string> expected = {"add_category 1 2", "add_category 2 2", "add_entities_pict 1 10000",
                                               "add_entities_pict 1 10000", "add_entities_pict 1 1"};
    EXPECT_EQ(map().m_log, expected);
    EXPECT_EQ(map().m_singleAdds["pict"], 0u);
    // The hidden object has its category and number, but no entity.
    EXPECT_EQ(map().category(2).m_params.at("drawer_status"), L"hidden");
    EXPECT_TRUE(map().category(2).m_entities.empty());
    EXPECT_EQ(map().m_blocks, 0);

    map().m_log.clear();
    // The profile is told while the fake map still takes calls, so both removals reach the log.
    // The objects stay in the tube and lose their entries.
    m_icons.mapClosed();
    EXPECT_EQ(map().m_log, (std::vector<std::string>{"remove_category 1", "remove_category 2"}));
    EXPECT_FALSE(UserEntityCoreProfile::isCategoryUser(1));
    for (const usrObject& object : m_store.m_tube.fetch(usrObjectLoose()))
        ASSERT_TRUE(entries(object).empty());
}

TEST_F(CoreProfile, ObjectsMadeWhileBlockedAreDrawnAtTheOutermostUnblockAndAStrayUnblockIsHarmless)
{
    // Blocks nest by count: two blocks need two unblocks before anything is drawn. Numbers do not
    // wait, so the first icon already has entity 1 while category 1 is still empty on the map.
    m_icons.blockMapEffector();
    m_icons.blockMapEffector();
    const usrObject a = icon(L"a.ico");
    icon(L"a.ico");
    EXPECT_EQ(entries(a), std::vector<MpvIds>{MpvIds(1, kUser, 0, 1)});
    m_icons.unblockMapEffector();
    EXPECT_TRUE(map().category(1).m_entities.empty());
    m_icons.unblockMapEffector();
    EXPECT_EQ(map().logged("add_entities_pict"), std::vector<std::string>{"add_entities_pict 1 2"});

    // An unblock without its block must not leave the profile blocked for good.
    m_icons.unblockMapEffector();
    icon(L"b.ico");
    EXPECT_EQ(map().m_singleAdds["pict"], 1u);
}

TEST_F(CoreProfile, DeletingAllRemovesOnlyTheProfilesCategoriesAndLateReturnsCreateNone)
{
    // Being local, this profile is destroyed before the fixture's cleanup runs, so the test
    // deletes its objects at the end. Its text takes category 3, after the two icon categories.
    UserEntityTextProfile others(&m_store.m_tube, nullptr);
    usrObject kept = icon(L"a.ico");
    icon(L"b.ico");
    make(others, {}, &m_store.m_tube);
    std::set<const UserEntityCoreProfile*> owners;
    UserEntityCoreProfile::allProfiles(owners);
    EXPECT_EQ(owners.size(), 2u);

    m_icons.deleteAllUserObjects();
    EXPECT_EQ(map().logged("remove_category"), (std::vector<std::string>{"remove_category 1", "remove_category 2"}));
    EXPECT_EQ(m_icons.m_destroyed, (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(m_store.m_tube.fetch(usrObjectLoose()).size(), 1u);
    // The set still holds both owners from the first query, so the result shows that allProfiles
    // replaces the contents instead of adding to them.
    UserEntityCoreProfile::allProfiles(owners);
    EXPECT_EQ(owners, std::set<const UserEntityCoreProfile*>{&others});

    // The held object goes after its category: giving its number back registers nothing.
    kept = usrObject();
    EXPECT_FALSE(UserEntityCoreProfile::isCategoryUser(1));
    EXPECT_EQ(m_icons.getEntityID(1), 0u);
    EXPECT_FALSE(UserEntityCoreProfile::isCategoryUser(1));
    EXPECT_TRUE(UserEntityCoreProfile::isCategoryUser(3));
    others.deleteAllUserObjects();
}

// Entity numbers are 16-bit: the object after the 65,535th of a category is refused and said,
// never given a number that wraps onto one in use.
TEST_F(CoreProfile, AFullCategoryRefusesTheNextObjectAndNeverWrapsItsNumbers)
{
    LogCapture log;
    usrObject first = icon(L"pin.ico");
    EXPECT_EQ(entries(first), std::vector<MpvIds>{MpvIds(1, kUser, 0, 1)});
    // The first icon holds 1, so 2 to 65535 use up the category. The counter is wider than 16
    // bits, since a 16-bit one would wrap to 0 and never leave the loop.
    for (unsigned n = 2; n <= 0xFFFF; ++n)
        ASSERT_EQ(m_icons.getEntityID(1), n);
    usrObject refused = icon(L"pin.ico");
    EXPECT_TRUE(entries(refused).empty());
    EXPECT_EQ(m_icons.getEntityID(1), 0u);
    EXPECT_NE(log.text().find("category 1 already numbers 65,535 objects"), std::string::npos) << log.text();
    EXPECT_EQ(entries(first), std::vector<MpvIds>{MpvIds(1, kUser, 0, 1)});
}

TEST_F(CoreProfile, RegistryQueriesNameProfilesAndTheirCategoriesByKind)
{
    UserEntityIconAndTextProfile pins(&m_store.m_tube, nullptr);
    pins.setUserName(L"Pushpins");
    UserEntityLineProfile lines(&m_store.m_tube, nullptr);
    make(pins, {{"icon_file_path", path(L"a.ico")}}, &m_store.m_tube);
    make(pins, {{"icon_file_path", path(L"b.ico")}}, &m_store.m_tube);
    make(lines, {}, &m_store.m_tube);
    // Categories: 1 and 3 pictures, 2 the shared text, 4 the line.
    EXPECT_EQ(UserEntityCoreProfile::profileUserModelIDs(pins.name(), true, false, false, false),
              (std::vector<unsigned>{1, 3}));
    EXPECT_EQ(UserEntityCoreProfile::profileUserModelIDs(pins.name(), false, true, false, false),
              (std::vector<unsigned>{2}));
    EXPECT_EQ(UserEntityCoreProfile::profileUserModelIDs(pins.name(), false, false, true, true),
              (std::vector<unsigned>{}));
    EXPECT_EQ(UserEntityCoreProfile::profileUserModelIDs(lines.name(), true, true, true, true),
              (std::vector<unsigned>{4}));

    std::vector<std::string> names;
    std::vector<std::wstring> userNames;
    // m_icons is not listed because it has made no object and so has no category. A name and its
    // user name share an index, so a profile without a user name still yields an empty string.
    UserEntityCoreProfile::allProfiles(names, userNames);
    EXPECT_EQ(names, (std::vector<std::string>{"user_entity_icon_and_text", "user_entity_line"}));
    EXPECT_EQ(userNames, (std::vector<std::wstring>{L"Pushpins", L""}));

    usrObject found;
    ASSERT_TRUE(UserEntityCoreProfile::findUserObject(&m_store.m_tube, 3, 1, found));
    EXPECT_EQ(found.attrc("icon_file_path").value(L""), L"b.ico");
    // 65539 cut to 16 bits is 3, so a lookup that narrowed the category would wrongly find the
    // second pin. Category 3 has the single entity 1, so asking for entity 2 fails as well.
    EXPECT_FALSE(UserEntityCoreProfile::findUserObject(&m_store.m_tube, 3 + 65536, 1, found));
    EXPECT_FALSE(UserEntityCoreProfile::findUserObject(&m_store.m_tube, 3, 2, found));
    // The handle and the tube still hold objects of the two local profiles, and these must go
    // before the profiles do.
    found = usrObject();
    m_store.m_tube.erase(usrObjectLoose());
}

TEST_F(CoreProfile, StatusAndZoomChangesMoveTheObjectBetweenCategories)
{
    usrObject hidden = icon(L"a.ico", 0);
    EXPECT_EQ(entries(hidden), std::vector<MpvIds>{MpvIds(1, kUser, 0, 1)});
    EXPECT_TRUE(map().category(1).m_entities.empty());
    // The icon stays in category 1 and gains its entity there; no new category number is used,
    // which is why b.ico gets 2 below.
    const usrObjectLoose visible = params({{"status", attribute(2)}});
    EXPECT_TRUE(hidden.apply("set_visible", &visible));
    EXPECT_EQ(map().category(1).m_entities.size(), 1u);
    EXPECT_FALSE(hidden.attrc("hidden").value(true));

    usrObject other = icon(L"b.ico");
    icon(L"b.ico");
    // Zoom attributes are in thousandths of the map's value: 500 becomes 0.50000 and 20000 becomes
    // 20.00000. The second b.ico icon keeps category 2 in use, so the changed one moves to
    // category 3, where numbering starts at 1 again.
    const usrObjectLoose zooms = params({{"min_zoom", attribute(500)}, {"max_zoom", attribute(20000)}});
    EXPECT_TRUE(other.apply("set_min_max_zoom", &zooms));
    ASSERT_EQ(entries(other).size(), 1u);
    const unsigned moved = entries(other).front().m_category;
    EXPECT_EQ(moved, 3u);
    EXPECT_EQ(entries(other).front().m_entity, 1u);
    EXPECT_EQ(map().category(moved).m_params.at("zoom_min"), L"0.50000");
    EXPECT_EQ(map().category(moved).m_params.at("zoom_max"), L"20.00000");
    // The old entity left the old category, which stays for the other icon.
    EXPECT_EQ(map().category(2).m_entities.size(), 1u);
    EXPECT_TRUE(UserEntityCoreProfile::isCategoryUser(2));
}

TEST_F(CoreProfile, ActionTablesAnswerForEveryIndex)
{
    usrObject object = icon(L"a.ico");
    const int show = m_icons.actIdx("show");
    const int setPosition = m_icons.actIdx("set_position");
    EXPECT_TRUE(object.isActionEnabled(show));
    EXPECT_TRUE(object.isActionEnabled(setPosition));
    EXPECT_FALSE(object.isActionEnabled(-1));
    EXPECT_FALSE(object.isActionEnabled(m_icons.numOfActions()));
    EXPECT_FALSE(object.apply(-1));
    // "highlight" needs a highlights profile.
    EXPECT_FALSE(object.isActionEnabled("highlight"));
    EXPECT_FALSE(object.apply("highlight"));

    // A derived profile's action without an entry of its own: enabled never, done without effect.
    MeasuredLines lines(&m_store.m_tube);
    usrObject line = make(lines, {}, &m_store.m_tube);
    EXPECT_FALSE(line.isActionEnabled("measure"));
    EXPECT_TRUE(line.apply("measure"));
    EXPECT_TRUE(line.isActionEnabled("map_closed"));
    // The tube still holds the line, so dropping the handle is not enough: deleteAllUserObjects
    // removes it before the local profile is destroyed.
    line = usrObject();
    lines.deleteAllUserObjects();

    m_store.closeMap();
    EXPECT_FALSE(object.isActionEnabled(show));
    EXPECT_FALSE(object.apply(show));
    EXPECT_TRUE(object.isActionEnabled("set_name"));
}

TEST_F(CoreProfile, AHighlightedObjectTakesItsEntitiesOutOfTheHighlightWhenItGoes)
{
    HighlightsProfile highlights(&m_store.m_tube);
    UserEntityIconProfile pins(&m_store.m_tube, &highlights);
    usrObject pin =
        make(pins, {{"icon_file_path", path(L"a.ico")}, {"name", attribute(L"A", atWstring)}}, &m_store.m_tube);
    const unsigned id = highlights.highlightStart(L"group", L"pins", L"#FF0000", false, false, false, false);
    ASSERT_NE(id, 0u);
    const usrObjectLoose args = params({{"highlight_id", attribute(id)}});
    EXPECT_TRUE(pin.isActionEnabled("highlight"));
    EXPECT_TRUE(pin.apply("highlight", &args));
    highlights.highlightEnd(id);
    EXPECT_EQ(pin.attrc("highlight_ids").uintArray(), std::vector<unsigned>{id});
    // A highlight is itself an object in the tube, so its id works as an ordinary "_id" query. Its
    // data holds ten values while the pin is in it.
    const usrObjectLoose byId = params({{"_id", attribute(id)}});
    ASSERT_EQ(m_store.m_tube.fetch(byId).size(), 1u);
    EXPECT_EQ(m_store.m_tube.fetch(byId).front().attrc("highlight_data").ushortArray().size(), 10u);

    // The highlight must outlive the pin and lose the pin's values: once the pin is erased and its
    // handle cleared, the same query still finds the highlight, now with empty data.
    EXPECT_TRUE(pins.erase(pin.attrc("_id").value(0u)));
    pin = usrObject();
    ASSERT_EQ(m_store.m_tube.fetch(byId).size(), 1u);
    EXPECT_TRUE(m_store.m_tube.fetch(byId).front().attrc("highlight_data").ushortArray().empty());
    m_store.m_tube.erase(usrObjectLoose());
}
