// Finding map entities: nearest to a place (growing squares, metres), nearest to each of several
// places, icons along a line, entities in a polygon, one entity and the area containing it, and
// a run of lines joined into a route.

#include "magma/find_processor.h"
#include "tests/magma/entity_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using entity_fixture::Fixture;
using entity_fixture::P;

// Map units a metre north at any latitude on the local plane of the searches.
constexpr double kUnitsPerMetre = 3600000.0 * 180.0 / (3.14159265358979323846 * 6380935.276);
// A degree is 3600000 map units, so 10 and 45 degrees give 36000000 and 162000000.
const P kPlace(36000000, 162000000); // 10° E, 45° N

// Moves a point by metres along the meridian, at about 32.3 units a metre. The result is rounded
// to whole units, so tests compare distances with a tolerance of a metre or more.
P north(const P& from, double metres)
{
    return P(from.x, from.y + int(std::lround(metres * kUnitsPerMetre)));
}

// A metre east takes more units than a metre north because meridians draw together: about 45.7 at
// 45 degrees. The latitude is fixed in the formula, so this fits only points near that of kPlace.
P east(const P& from, double metres)
{
    return P(from.x + int(std::lround(metres * kUnitsPerMetre / std::cos(45.0 * 3.14159265358979323846 / 180))),
             from.y);
}

// User categories in memory, filled entity by entity.
class Layers {
public:
    Layers() : m_provider(m_categories) {}

    // Makes the category in the set and in the provider, then returns the provider's holder, which
    // is where the entities go. Each layer allows models 0 to 3.
    magma::EntityHolder& layer(std::uint16_t id, DataMeaning meaning)
    {
        m_categories.createCategory(id, meaning, 4);
        m_provider.createCategory(id, meaning, 4);
        return *m_provider.categoryHolder(id);
    }
    // Numbers entities from 1 in the order they are added, so the tests can name them by position.
    // The number comes from the holder's size, so removing single entities in between would give a
    // number twice.
    static MpvIds add(magma::EntityHolder& holder, std::vector<P> points, int model = 0)
    {
        magma::MpvData data;
        data.ids =
            MpvIdsEx(MpvIds(holder.idCategory(), holder.idSheet(), 0, static_cast<std::uint16_t>(holder.size() + 1)),
                     static_cast<std::uint8_t>(model), 0);
        data.type = holder.meaning();
        data.points = points.data();
        data.count = static_cast<int>(points.size());
        // The points belong to this call's parameter and are gone when it returns, so the holder
        // has to be told, by the last argument, to keep its own copy.
        holder.addEntity(data, true);
        return data.ids;
    }
    magma::DataProvider& provider() { return m_provider; }

private:
    // Must stay declared before m_provider, which is constructed from it: members are built in the
    // order of their declaration and destroyed in reverse.
    magma::CategorySet m_categories;
    magma::DataProvider m_provider;
};

std::vector<int> entityNumbers(const std::vector<MpvDistance>& found)
{
    std::vector<int> out;
    // A sheet of 0xFFFF marks a place for which nothing was found, shown as -1.
    for (const MpvDistance& d : found)
        out.push_back(d.m_ids.m_sheet == 0xFFFF ? -1 : d.m_ids.m_entity);
    return out;
}

} // namespace

TEST(FindProcessor, NearestToAPlaceGrowsItsSquareUntilEnoughAreFound)
{
    Layers layers;
    auto& icons = layers.layer(4096, dmIcon);
    // The distances are out of order on purpose: entity 1 is at 400 m, 2 at 50, 3 at 900, 4 at 130
    // and 5 at 120. The answer 2, 5, 4 can then only come from sorting by distance.
    for (double metres : {400.0, 50.0, 900.0, 130.0, 120.0})
        Layers::add(icons, {north(kPlace, metres)});
    magma::FindProcessor finder(layers.provider());
    std::vector<MpvDistance> found;
    // 0xFFFF accepts every model, and a greatest distance of 0 means that there is no limit.
    ASSERT_TRUE(finder.entities(4096, 0xFFFF, kPlace, 3, 0, found));
    EXPECT_EQ(entityNumbers(found), (std::vector<int>{2, 5, 4}));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_NEAR(found[0].m_distance, 50, 1);
    EXPECT_NEAR(found[2].m_distance, 130, 1);

    // With at most 150 m: the passes of 100 and 150 m find all three within reach.
    ASSERT_TRUE(finder.entities(4096, 0xFFFF, kPlace, 3, 150, found));
    EXPECT_EQ(entityNumbers(found), (std::vector<int>{2, 5, 4}));
    // From 500 m further south the nearest icon is 550 m away. The search still answers true, so
    // true means that it was carried out and not that something was found.
    ASSERT_TRUE(finder.entities(4096, 0xFFFF, north(kPlace, -500), 3, 150, found));
    EXPECT_TRUE(found.empty()) << "nothing within 150 m";

    // No candidates wanted: nothing found, no endless or negative list.
    found.resize(2);
    // The list is given two entries beforehand to show that the search empties it and does not
    // just leave it alone.
    EXPECT_TRUE(finder.entities(4096, 0xFFFF, kPlace, 0, 0, found));
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(finder.entities(4096, 0xFFFF, kPlace, -4, 0, found));
    EXPECT_TRUE(found.empty());
}

TEST(FindProcessor, TiesAreasAndPlacesOutsideTheMap)
{
    Layers layers;
    auto& icons = layers.layer(4096, dmIcon);
    // Two icons at one spot: the same distance, whatever the rounding.
    Layers::add(icons, {north(kPlace, 60)});
    Layers::add(icons, {north(kPlace, 60)});
    magma::FindProcessor finder(layers.provider());
    std::vector<MpvDistance> found;
    // With two places icon 1 is entered first, and icon 2, being equally far, is put in front of
    // it. With one place icon 1 fills the list, and icon 2 cannot push it out because it is not
    // nearer.
    ASSERT_TRUE(finder.entities(4096, 0xFFFF, kPlace, 2, 0, found));
    EXPECT_EQ(entityNumbers(found), (std::vector<int>{2, 1})) << "of equal distances the later one goes first";
    ASSERT_TRUE(finder.entities(4096, 0xFFFF, kPlace, 1, 0, found));
    EXPECT_EQ(entityNumbers(found), (std::vector<int>{1})) << "a full list takes only what is nearer";

    auto& areas = layers.layer(4097, dmArea);
    // The first area begins 30 m north and east of the place. The second reaches 20 m to every
    // side of it, so the place lies inside and the distance is 0, not the 20 m to its edge.
    const P sw = north(east(kPlace, 30), 30), ne = north(east(kPlace, 80), 80);
    Layers::add(areas, {sw, P(ne.x, sw.y), ne, P(sw.x, ne.y), sw});
    const P a = north(east(kPlace, -20), -20), b = north(east(kPlace, 20), 20);
    Layers::add(areas, {a, P(b.x, a.y), b, P(a.x, b.y), a});
    ASSERT_TRUE(finder.entities(4097, 0xFFFF, kPlace, 2, 0, found));
    EXPECT_EQ(entityNumbers(found), (std::vector<int>{2, 1}));
    EXPECT_EQ(found[0].m_distance, 0) << "the area holding the place";

    // The boundary reaches 100000 units, about 3.1 km, to each side. The place asked for below is
    // 3000 m beyond its northern edge, and a search of 1000 m cannot reach back to the map, so it
    // is refused.
    finder.setMapBoundary(TmRect<int>(kPlace.x - 100000, kPlace.y - 100000, kPlace.x + 100000, kPlace.y + 100000));
    found.assign(1, MpvDistance());
    EXPECT_FALSE(finder.entities(4096, 0xFFFF, north(kPlace, 3000 + 100000 / kUnitsPerMetre), 1, 1000, found));
    EXPECT_EQ(found.size(), 1u) << "left untouched";

    // A single model beyond the filter's range finds nothing; a list with one throws.
    EXPECT_FALSE(finder.entities(4096, std::uint16_t(300), kPlace, 1, 0, found));
    EXPECT_THROW(finder.entities(4096, std::vector<std::uint16_t>{300}, kPlace, 1, 0, found), std::out_of_range);
}

TEST(FindProcessor, SeveralPlacesKeepTheNearestPerPlaceInPlaceOrder)
{
    Layers layers;
    auto& icons = layers.layer(4096, dmIcon);
    Layers::add(icons, {north(kPlace, 40)});
    Layers::add(icons, {north(kPlace, 10)});
    const P far(kPlace.x + 5000000, kPlace.y); // a batch of its own
    Layers::add(icons, {east(far, 70)});
    magma::FindProcessor finder(layers.provider());
    std::vector<MpvDistance> found;
    // The second place is 5 m from icon 1 and 25 m from icon 2, while the first is nearer to icon
    // 2. The last has no icon within the 100 m searched but still keeps its entry, so that results
    // and places match by index.
    const std::vector<P> places{kPlace, north(kPlace, 35), far, north(kPlace, 2000)};
    ASSERT_TRUE(finder.entities(4096, 0xFFFF, places, 100, found));
    EXPECT_EQ(entityNumbers(found), (std::vector<int>{2, 1, 3, -1}));
    EXPECT_NEAR(found[2].m_distance, 70, 1);
    EXPECT_EQ(static_cast<std::uint32_t>(found[3].m_distance), 0xFFFFFFFFu) << "beyond every loaded box";
}

// Results are ordered by how far along the line an icon lies, and m_distance is that length, not
// the distance to the side. Icon 1 is added before icon 2 but comes after it, at 600 m against 200
// m.
TEST(FindProcessor, IconsAlongALineWithinItsCorridor)
{
    Layers layers;
    auto& icons = layers.layer(4096, dmIcon);
    const P start = kPlace, end = east(kPlace, 1000);
    Layers::add(icons, {north(east(start, 600), 20)});  // 1: inside, 600 m on
    Layers::add(icons, {north(east(start, 200), -30)}); // 2: inside, 200 m on
    Layers::add(icons, {north(east(start, 400), 90)});  // 3: outside the corridor
    // Only 30 m from the start, so within the corridor's width, but it lies behind the line and
    // its nearest point is the end point itself. Such icons are left out.
    Layers::add(icons, {east(start, -30)});             // 4: nearest to the first point
    magma::FindProcessor finder(layers.provider());
    const std::vector<P> line{start, end};
    std::vector<MpvDistance> found;
    ASSERT_TRUE(finder.entities(4096, 0xFFFF, geometry::VectorC(line.data(), 2), 5, 50, found));
    EXPECT_EQ(entityNumbers(found), (std::vector<int>{2, 1}));
    EXPECT_NEAR(found[1].m_distance, 600, 2);
    EXPECT_FALSE(finder.entities(4096, 0xFFFF, geometry::VectorC(line.data(), 2), 5, 0, found))
        << "a corridor of no width is refused";
    ASSERT_TRUE(finder.entities(4096, 0xFFFF, geometry::VectorC(line.data(), 2), 1, 50, found));
    EXPECT_EQ(found.size(), 1u);
}

TEST(FindProcessor, PolygonsEntitiesAndContainingAreasOverMapSheets)
{
    Fixture f;
    magma::DataProvider provider(f.categories());
    provider.configure(f.atlas(), false);
    magma::FindProcessor finder(provider);

    const std::vector<P> box{P(0, 0), P(60000, 0), P(60000, 60000), P(0, 60000), P(0, 0)};
    std::vector<MpvPosition> positions;
    ASSERT_TRUE(finder.entities(2, 0xFFFF, geometry::VectorC(box.data(), 5), positions));
    // Compares the places found as a set, so their order does not matter. The comparison orders by
    // x and then by y.
    std::set<P, bool (*)(const P&, const P&)> points(
        [](const P& a, const P& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    for (const MpvPosition& p : positions)
        points.insert(p.m_point);
    EXPECT_EQ(points.size(), 4u) << "the shops at 10016 and 50016 on both axes";
    // The triangle stays below y = 5000, while the lowest shops are at 10016. Unlike the search
    // for the nearest, this one does not empty the list, so a caller that reuses it has to clear
    // it.
    const std::vector<P> empty{P(380000, 0), P(390000, 0), P(390000, 5000), P(380000, 0)};
    ASSERT_TRUE(finder.entities(2, 0xFFFF, geometry::VectorC(empty.data(), 4), positions));
    EXPECT_EQ(positions.size(), 4u) << "nothing found leaves the list as it was";

    // The shop at (130016, 130016) lies in the square area of category 3.
    const auto& shops = f.shops();
    const auto inside =
        std::find_if(shops.begin(), shops.end(), [](const Fixture::Shop& s) { return s.point == P(130016, 130016); });
    ASSERT_NE(inside, shops.end());
    const MpvIds shop(2, entity_fixture::sheetA(), inside->key.plot, inside->key.entity);
    const magma::MpvEntity entity = finder.mpvEntity(shop);
    ASSERT_EQ(entity.core().count, 1);
    EXPECT_EQ(entity.core().points[0], inside->point);
    const MpvIdsEx area = finder.containingArea(shop, 3);
    EXPECT_EQ(area.m_category, 3);
    EXPECT_EQ(area.m_sheet, entity_fixture::sheetA());
    // Any failure gives default identifiers: here an entity past the end of its plot, and below a
    // category that holds no areas.
    EXPECT_EQ(finder.containingArea(MpvIds(2, entity_fixture::sheetA(), 1, 999), 3), MpvIdsEx());
    EXPECT_EQ(finder.containingArea(shop, 2), MpvIdsEx()) << "category 2 holds no areas";
    EXPECT_EQ(finder.mpvEntity(MpvIds(55, 1, 0, 0)).core().count, 0) << "unknown category";

    // The running number counts the entities of all earlier plots: 2 towns and 50 shops, then
    // entity 3, gives 55. The searches above have already read the index that these counts come
    // from.
    EXPECT_EQ(finder.idxEnum(MpvIds(2, entity_fixture::sheetA(), 2, 3)),
              provider.meatEntities(2, entity_fixture::sheetA(), 0) +
                  provider.meatEntities(2, entity_fixture::sheetA(), 1) + 3);
}

TEST(FindProcessor, RouteLinesJoinAtTheirEndsWhateverTheirDirection)
{
    Layers layers;
    auto& source = layers.layer(4096, dmLine);
    const P p1(0, 0), p2(100, 0), p3(200, 0), p4(300, 0), p5(300, 100), p6(300, 200), p7(300, 300);
    const MpvIds a = Layers::add(source, {p1, p2, p3, p4}, 1);
    // Stored from p7 back to p4, so it meets the end of the first line with its own last point and
    // has to be turned round.
    const MpvIds b = Layers::add(source, {p7, p6, p5, p4}, 1);
    const MpvIds c = Layers::add(source, {p7, p6, p5, p4}, 2);
    auto& route = layers.layer(4097, dmLine);
    magma::FindProcessor finder(layers.provider());
    // The last argument is the point where the route starts. Two lines of four points share p4,
    // which is kept once: 4 + 4 - 1 = 7.
    ASSERT_TRUE(finder.loadAndJoinLine({a, b}, route, p1));
    ASSERT_EQ(route.size(), 1);
    const magma::MpvData& joined = route[0];
    EXPECT_EQ(std::vector<P>(joined.points, joined.points + joined.count),
              (std::vector<P>{p1, p2, p3, p4, p5, p6, p7}));
    EXPECT_EQ(joined.ids.m_entity, 1);
    EXPECT_EQ(joined.ids.m_model, 1);

    // Empties the holder so that the sizes and indexes below count only the second route.
    route.clear(false);
    ASSERT_TRUE(finder.loadAndJoinLine({a, c}, route, p1));
    ASSERT_EQ(route.size(), 2) << "a change of model starts a new line";
    EXPECT_EQ(route[1].count, 4);
    // The new line is turned round like the joined one and repeats p4, so the two pieces still
    // meet.
    EXPECT_EQ(route[1].points[0], p4);

    auto& icons = layers.layer(4098, dmIcon);
    EXPECT_FALSE(finder.loadAndJoinLine({a}, icons, p1)) << "only into a line category";
    // Plain loading does not ask for a line category. The two lines are the only entities in the
    // holder, so the refused join above added nothing.
    ASSERT_TRUE(finder.loadEntities({b, a}, icons));
    EXPECT_EQ(icons.size(), 2);
}
