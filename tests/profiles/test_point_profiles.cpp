/*
 * Checks what the icon, text and combined profiles put on the fake map: the label built from name
 * and description, the category chosen by style, and the move to another category when an action
 * changes that style. Several objects are made without a tube, so the test's own handle keeps them
 * and their entries alive. The checks read an object's entries and follow the category and entity
 * numbers into the map's record.
 */
#include "common/data_version.h"
#include "kanagom/tube.h"
#include "profiles/user_entity_icon_and_text_profile.h"
#include "profiles/user_entity_text_profile.h"
#include "tests/profiles/fake_map.h"
#include "tests/profiles/profile_fixtures.h"

#include <gtest/gtest.h>

using namespace kanagom;
using namespace profiles_test;

namespace {

class PointProfiles : public ::testing::Test {
protected:
    // Empties the tube before the profiles below are destroyed; the store is declared first so
    // that its tube outlives them.
    ~PointProfiles() override { m_store.m_tube.erase(usrObjectLoose()); }
    FakeMap& map() { return m_store.m_map; }

    Store m_store;
    UserEntityIconProfile m_icons{&m_store.m_tube, nullptr};
    UserEntityTextProfile m_texts{&m_store.m_tube, nullptr};
    UserEntityIconAndTextProfile m_pins{&m_store.m_tube, nullptr};
};

} // namespace

TEST_F(PointProfiles, LabelsJoinTheNameAndTheDescriptionTheyShow)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* description;
        bool withName;
        bool withDescription;
        const wchar_t* label;
    };
    // The comma appears just when both parts are shown and non-empty, as in "A,B"; a part that is
    // shown but empty leaves no stray comma.
    const Case cases[] = {
        {L"A", L"B", true, true, L"A,B"}, {L"", L"B", true, true, L"B"}, {L"A", L"B", false, false, L""},
        {L"A", L"B", true, false, L"A"},  {L"A", L"", true, true, L"A"}, {L"A", L"B", false, true, L"B"},
    };
    for (const Case& c : cases) {
        const usrObject text = make(m_texts, {{"name", attribute(c.name, atWstring)},
                                              {"description", attribute(c.description, atWstring)},
                                              {"label_contains_name", attribute(c.withName)},
                                              {"label_contains_description", attribute(c.withDescription)}});
        EXPECT_EQ(m_texts.constructLabel(text), c.label)
            << "name " << c.withName << " description " << c.withDescription;
        const MpvIds entry = entries(text).front();
        EXPECT_EQ(map().category(entry.m_category).m_entities.at(entry.m_entity).m_text, c.label);
    }
}

TEST_F(PointProfiles, AnIconAndTextObjectHasAPictureAndALabelThatFollowItsChanges)
{
    const TmPoint<int> where(1000, 2000);
    usrObject pin = make(
        m_pins,
        {{"icon_file_path", path(L"pin.ico")}, {"position", attribute(where)}, {"name", attribute(L"A", atWstring)}});
    // The picture's entry comes first and the label's second. The checks below index by that
    // order, and the whole list is compared again after the move.
    const std::vector<MpvIds> ids = entries(pin);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(map().category(ids[0].m_category).m_meaning, 2u);
    EXPECT_EQ(map().category(ids[1].m_category).m_meaning, 1u);
    const Entity& picture = map().category(ids[0].m_category).m_entities.at(ids[0].m_entity);
    EXPECT_EQ(picture.m_point, where);
    EXPECT_EQ(map().category(ids[1].m_category).m_entities.at(ids[1].m_entity).m_text, L"A");
    EXPECT_EQ(map().category(ids[1].m_category).m_params.at("surround"), L"box");

    const usrObjectLoose renamed = params({{"name", attribute(L"B", atWstring)}});
    EXPECT_TRUE(pin.apply("set_name", &renamed));
    EXPECT_EQ(map().category(ids[1].m_category).m_entities.at(ids[1].m_entity).m_text, L"B");

    const TmPoint<int> elsewhere(3000, 4000);
    const usrObjectLoose moved = params({{"position", attribute(elsewhere)}});
    EXPECT_TRUE(pin.apply("set_position", &moved));
    // Moving keeps the numbers: picture and label are at the new point under the same ids, and the
    // picture's category still holds one entity, so no old picture is left behind.
    EXPECT_EQ(entries(pin), ids);
    EXPECT_EQ(map().category(ids[0].m_category).m_entities.at(ids[0].m_entity).m_point, elsewhere);
    EXPECT_EQ(map().category(ids[1].m_category).m_entities.at(ids[1].m_entity).m_point, elsewhere);
    EXPECT_EQ(map().category(ids[0].m_category).m_entities.size(), 1u);
    EXPECT_TRUE(pin.isActionEnabled("set_font_size"));
    EXPECT_TRUE(pin.isActionEnabled("set_icon_file_path"));
    EXPECT_EQ(map().m_blocks, 0);
}

TEST_F(PointProfiles, AStyleChangeMovesTheObjectToTheCategoryOfItsNewStyle)
{
    usrObject first = make(m_icons, {{"icon_file_path", path(L"a.ico")}});
    // This second icon of the style keeps category 1 on the map after the first has moved to
    // category 2.
    make(m_icons, {{"icon_file_path", path(L"a.ico")}}, &m_store.m_tube);
    // The path arrives as a plain wide string, yet the stored attribute must keep the type
    // atFilePath.
    const usrObjectLoose other = params({{"icon_file_path", attribute(L"b.ico", atWstring)}});
    EXPECT_TRUE(first.apply("set_icon_file_path", &other));
    EXPECT_EQ(entries(first), std::vector<MpvIds>{MpvIds(2, velm::atlasID2Index("user"), 0, 1)});
    EXPECT_EQ(first.attrc("icon_file_path").type(), atFilePath);
    EXPECT_EQ(map().category(1).m_entities.size(), 1u);
    EXPECT_EQ(map().category(2).m_params.at("filename"), L"b.ico");
    EXPECT_EQ(map().category(2).m_entities.size(), 1u);

    // A label style change with status 1 finds its category but draws nothing.
    usrObject loaded = make(m_texts, {{"status", attribute(1)}, {"name", attribute(L"x", atWstring)}});
    const unsigned before = entries(loaded).front().m_category;
    const usrObjectLoose centred = params({{"horizontal_align", attribute("center")}});
    EXPECT_TRUE(loaded.apply("set_horizontal_align", &centred));
    const unsigned after = entries(loaded).front().m_category;
    EXPECT_NE(after, before);
    // The label was alone in its category, so the style change removes the old one, unlike
    // category 1 above, which still had an icon.
    EXPECT_FALSE(UserEntityCoreProfile::isCategoryUser(before));
    EXPECT_EQ(map().category(after).m_params.at("horizontal_align"), L"center");
    EXPECT_EQ(map().category(after).m_params.at("drawer_status"), L"loaded");
    EXPECT_TRUE(map().category(after).m_entities.empty());
    const UserEntityTextProfile::TTextModelAttributes key = UserEntityTextProfile::textModelAttributes(loaded);
    // Three values are packed into one number: 2 from bit 24, 1 from bit 26 and 2 from bit 28,
    // together 0x26000000.
    EXPECT_EQ(key.m_alignmentFlags, (2u << 24) | (1u << 26) | (2u << 28));
}

TEST_F(PointProfiles, WithoutAMapOrACategoryNothingIsCreated)
{
    map().m_refuseCategories = true;
    // Creation is tried twice, here and through actionCreate, so the numbers 1 and 2 are both
    // checked for a category left registered.
    usrObject refused = make(m_icons, {{"icon_file_path", path(L"a.ico")}});
    // A refused category is not kept for the next object of the style.
    EXPECT_FALSE(m_icons.actionCreate(refused));
    EXPECT_TRUE(entries(refused).empty());
    EXPECT_FALSE(UserEntityCoreProfile::isCategoryUser(1));
    EXPECT_FALSE(UserEntityCoreProfile::isCategoryUser(2));
    EXPECT_EQ(map().m_singleAdds["pict"], 0u);

    // With no open map the object is still made but has no entry, and the direct calls report
    // false.
    m_store.closeMap();
    usrObject label = make(m_texts, {});
    EXPECT_TRUE(entries(label).empty());
    EXPECT_FALSE(m_texts.updateLabel(label));
    EXPECT_FALSE(m_texts.createCategory(label));
}
