/*
 * Checks how a map layer gets its identifier, stores entities and finds them by id or by position.
 * The identifier cases need no layer. The other tests build layers over the cabinet of a
 * ViewWorld, feed them hand-made entities and read back the order or the hits. The point vectors
 * stay owned by the test body, since an entity only points into them.
 */
#include "crust/accessor_map_layer.h"
#include "tests/crust/view_fixture.h"

#include <gtest/gtest.h>

using crust::AccessorMapLayer;

namespace {

// Expected values step up by 0x20 at category 4096 for texts, pictures, lines and areas: text
// gives 0x1A0 for 12 and 0x1C0 for 4096. Point-like layers stay below 0x200, the others start
// there. Without a meaning, pointLike alone decides between 0x100 and 0x200.
TEST(AccessorMapLayerIdentifier, OrderByMeaningAndOrigin)
{
    struct Case {
        std::uint16_t category;
        DataMeaning meaning;
        bool pointLike;
        unsigned identifier;
    };
    // As the view makes its layers: texts and pictures point-like, lines and areas not.
    const Case cases[] = {
        {12, dmText, true, 0x1A0},    {4096, dmText, true, 0x1C0},  {7, dmIcon, true, 0x160},
        {5000, dmIcon, true, 0x180},  {1, dmLine, false, 0x220},    {4095, dmArea, false, 0x220},
        {5000, dmArea, false, 0x240}, {4096, dmLine, false, 0x240}, {3, dmNone, false, 0x200},
        {3, dmNone, true, 0x100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccessorMapLayer::identifier(c.category, c.meaning, c.pointLike), c.identifier)
            << c.category << " " << c.meaning;
}

} // namespace

namespace {

using crust_test::ViewWorld;

// The result borrows the vector's storage, so the vector must outlive it and must not grow
// meanwhile. The non-const reference keeps temporaries out.
magma::MpvData entity(std::uint16_t category, std::uint16_t index, std::uint8_t model, DataMeaning type,
                      std::vector<TmPoint<int>>& points)
{
    magma::MpvData data;
    data.ids = MpvIdsEx(MpvIds(category, 3, 1, index), model, 0);
    data.type = type;
    data.points = points.data();
    data.count = static_cast<int>(points.size());
    return data;
}

struct MapLayerTest : ::testing::Test {
    ViewWorld world;
};

TEST_F(MapLayerTest, NameShowAndOrder)
{
    AccessorMapLayer layer(*world.cabinet, 7, dmLine, false);
    EXPECT_STREQ(layer.name(), "MapLayer00007");
    std::vector<TmPoint<int>> line{{0, 0}, {10, 0}};
    // Loaded in this order: (model, index) (1, 4), (0, 2), (1, 9), (0, 5).
    for (const auto& [model, index] : {std::pair<int, int>{1, 4}, {0, 2}, {1, 9}, {0, 5}})
        layer.addEntity(entity(7, static_cast<std::uint16_t>(index), static_cast<std::uint8_t>(model), dmLine, line),
                        false);
    // Any model is found; an id not in the list is not.
    ASSERT_NE(layer.find(MpvIds(7, 3, 1, 9)), nullptr);
    EXPECT_EQ(layer.find(MpvIds(7, 3, 1, 9))->ids.m_model, 1);
    // Differs from a loaded id only in the third number, 2 instead of 1.
    EXPECT_EQ(layer.find(MpvIds(7, 3, 2, 9)), nullptr);
    std::vector<std::pair<int, int>> order;
    for (int i = 0; i < layer.size(); ++i)
        order.emplace_back(layer[i].ids.m_model, layer[i].ids.m_entity);
    // Lower models come first. Within a model the loading order is reversed here: model 0 got 2
    // then 5 and reads 5, 2.
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 5}, {0, 2}, {1, 9}, {1, 4}}));

    layer.setShow(false);
    EXPECT_EQ(layer.size(), 0);
    layer.setShow(true);
    // Hiding dropped the entities, and showing again does not bring them back; they would have to
    // be added anew.
    EXPECT_EQ(layer.size(), 0);
    EXPECT_TRUE(layer.show());
}

TEST_F(MapLayerTest, FindAffectedByShape)
{
    world.userCategory(5000, dmArea, 2);
    AccessorMapLayer areas(*world.cabinet, 5000, dmArea, false);
    std::vector<TmPoint<int>> outer{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    std::vector<TmPoint<int>> inner{{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 20}};
    areas.addEntity(entity(5000, 1, 0, dmArea, outer), false);
    areas.addEntity(entity(5000, 2, 0, dmArea, inner), false);
    ItemSet<MpvIdsEx, 64> found;
    // Two polygons of one model that both hold the point cancel: the point lies in a hole.
    areas.findAffected(TmPoint<int>(50, 50), found);
    EXPECT_EQ(found.count(), 0);
    // x = 10 is inside the outer square but left of the inner one, which starts at 20, so only
    // entity 1 holds the point.
    areas.findAffected(TmPoint<int>(10, 50), found);
    ASSERT_EQ(found.count(), 1);
    EXPECT_EQ(found[0].m_entity, 1);
    // Of different models both report.
    areas.clear(false);
    areas.addEntity(entity(5000, 1, 0, dmArea, outer), false);
    areas.addEntity(entity(5000, 2, 1, dmArea, inner), false);
    found.clear(false);
    areas.findAffected(TmPoint<int>(50, 50), found);
    EXPECT_EQ(found.count(), 2);

    // A line of width 6 is found within 3 pixels.
    AccessorMapLayer lines(*world.cabinet, 7, dmLine, false);
    std::vector<TmPoint<int>> road{{0, 0}, {100, 0}};
    lines.addEntity(entity(7, 1, 0, dmLine, road), false);
    found.clear(false);
    // Half of width 6 is 3, so a point exactly 3 away still counts.
    lines.findAffected(TmPoint<int>(50, 3), found);
    EXPECT_EQ(found.count(), 1);
    lines.findAffected(TmPoint<int>(50, 4), found);
    EXPECT_EQ(found.count(), 1);
}

} // namespace
