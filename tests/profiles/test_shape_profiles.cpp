/*
 * Makes areas and lines through their profiles and checks what arrives in a fake map. A test hands
 * attributes to make(), takes the category number from the new object's first map entry and looks
 * that category up in the map, where meaning, parameters and entity points can be read. The last
 * test goes the other way, from a category's parameters back to attributes. The fixture's store
 * owns the tube and the map that both profiles work on.
 */
#include "common/data_version.h"
#include "kanagom/tube.h"
#include "profiles/user_entity_area_profile.h"
#include "profiles/user_entity_line_profile.h"
#include "tests/profiles/fake_map.h"
#include "tests/profiles/profile_fixtures.h"

#include <gtest/gtest.h>

using namespace kanagom;
using namespace profiles_test;

namespace {

class ShapeProfiles : public ::testing::Test {
protected:
    // The body runs while m_store and the profiles still exist; the members are destroyed after
    // it.
    ~ShapeProfiles() override { m_store.m_tube.erase(usrObjectLoose()); }
    FakeMap& map() { return m_store.m_map; }
    // The object must have at least one map entry, since front() on an empty list is undefined.
    static unsigned categoryOf(const usrObject& object) { return entries(object).front().m_category; }

    // Opacity is the one style value that varies, so two calls with the same number ask for the
    // same style.
    usrObject area(UserEntityAreaProfile& prof, unsigned opacity)
    {
        return make(prof,
                    {{"coordinates", attribute(m_square)},
                     {"fill_color", attribute(0x102030u)},
                     {"style_pattern", attribute(L"dots", atWstring)},
                     {"opacity", attribute(opacity)}},
                    &m_store.m_tube);
    }

    // Declared before the profiles, which take the address of its tube: it is built first and
    // destroyed last.
    Store m_store;
    UserEntityAreaProfile m_areas{&m_store.m_tube, nullptr};
    UserEntityLineProfile m_lines{&m_store.m_tube, nullptr};
    std::vector<TmPoint<int>> m_square{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
};

} // namespace

TEST_F(ShapeProfiles, AreasOfOneStyleAndProfileShareACategory)
{
    const usrObject first = area(m_areas, 255);
    const usrObject second = area(m_areas, 255);
    const usrObject lighter = area(m_areas, 128);
    // Same style, same tube, but a second profile object: the style alone must not decide the
    // category.
    UserEntityAreaProfile others(&m_store.m_tube, nullptr);
    const usrObject foreign = area(others, 255);

    EXPECT_EQ(categoryOf(first), categoryOf(second));
    EXPECT_NE(categoryOf(lighter), categoryOf(first));
    EXPECT_NE(categoryOf(foreign), categoryOf(first));
    const Category& shared = map().category(categoryOf(first));
    EXPECT_EQ(shared.m_meaning, 4u);
    EXPECT_EQ(shared.m_entities.size(), 2u);
    // at() throws for an absent key, so this also checks that an entity numbered 2 exists.
    EXPECT_EQ(shared.m_entities.at(2).m_points, m_square);
    EXPECT_EQ(shared.m_params.at("fill_color"), L"#102030");
    EXPECT_EQ(shared.m_params.at("style_pattern"), L"dots");
    EXPECT_EQ(shared.m_params.at("opacity"), L"255");
    EXPECT_EQ(map().category(categoryOf(lighter)).m_params.at("opacity"), L"128");
    EXPECT_EQ(map().m_blocks, 0);
    // The local profile ends before the fixture's store, so its objects are removed while both are
    // alive.
    others.deleteAllUserObjects();
}

TEST_F(ShapeProfiles, OnlyLineAndAreaCategoriesGetShapeEntities)
{
    usrObject line = make(m_lines, {{"coordinates", attribute(m_square)}}, &m_store.m_tube);
    // A copy, taken before the list grows below, so it keeps naming the line's own entry.
    const MpvIds own = entries(line).front();
    // An entry of a picture category beside the line's own.
    ASSERT_TRUE(map().m_categories.emplace(99, Category{2, {}, {}}).second);
    user_entity::mapIds(line).push_back(MpvIds(99, velm::atlasID2Index("user"), 0, 7));
    // Skipping the entry of category 99, whose meaning is 2, does not count as a failure.
    EXPECT_TRUE(m_lines.createEntity(line));
    EXPECT_TRUE(map().category(99).m_entities.empty());
    EXPECT_EQ(map().category(own.m_category).m_entities.at(own.m_entity).m_points, m_square);

    // A hidden line still goes to the map at opening, in its hidden category.
    make(m_lines, {{"status", attribute(0)}}, &m_store.m_tube);
    m_lines.mapChanged();
    // Nothing resets this count within the test, so it is a total and not what mapChanged() added
    // alone.
    EXPECT_EQ(map().m_singleAdds["line"], 4u);
}

TEST_F(ShapeProfiles, ALineModelsStyleReadsBack)
{
    usrObject line = make(m_lines, {{"fill_color", attribute(0xFF0000u)},
                                    {"style_pattern", attribute("dash")},
                                    {"end_type", attribute("flat", "round,square,trapezium,flat")},
                                    {"line_width", attribute(7u)}});
    const unsigned category = categoryOf(line);
    EXPECT_EQ(map().category(category).m_params.at("end_type"), L"flat");
    // No join type was given above; the category gets "round" by itself.
    EXPECT_EQ(map().category(category).m_params.at("join_type"), L"round");

    const usrObjectLoose style = m_lines.lineModelAttributes(category, 0);
    EXPECT_EQ(style.attrc("fill_color").value(0u), 0xFF0000u);
    EXPECT_EQ(style.attrc("frame_color").value(0u), 0xFFFFFFu);
    EXPECT_EQ(style.attrc("style_pattern").value(""), "dash");
    EXPECT_EQ(style.attrc("end_type").value(""), "flat");
    EXPECT_EQ(style.attrc("line_width").value(0u), 7u);
    EXPECT_EQ(style.attrc("line_width_min").value(0u), 1u);
    EXPECT_EQ(style.attrc("end_type").allowedValues().size(), 4u);

    // A model the map does not know reads as defaults, without throwing.
    const usrObjectLoose unknown = m_lines.lineModelAttributes(999, 0);
    EXPECT_EQ(unknown.attrc("fill_color").value(0u), 0xFFFFFFu);
    EXPECT_EQ(unknown.attrc("end_type").value(""), "round");
    // The argument 1 differs from the expected 0, so the 0 cannot be the argument handed back.
    EXPECT_EQ(unknown.attrc("line_width").value(1u), 0u);
}
