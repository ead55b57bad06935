// The sea assembled from small hand-made coastlines in a box of 1000 x 1000: which points come
// out as water, which stay land, and what is refused.

#include "tools/coastline.h"

#include <gtest/gtest.h>

namespace {

using sheetgen::CoastlineWay;
using sheetgen::Ring;
using sheetgen::Sea;

const TmRect<int> kBox(0, 0, 1000, 1000);

bool inWater(const Sea& sea, const TmPoint<int>& p)
{
    for (const Ring& area : sea.areas)
        if (sheetgen::insideRing(area, p))
            return true;
    return false;
}

// Islands turn anticlockwise: land on the left of the way.
CoastlineWay island(std::int64_t id, int x0, int y0, int x1, int y1)
{
    return {id, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}};
}

struct Case {
    const char* name;
    std::vector<CoastlineWay> ways;
    std::size_t areas;
    int islands;
    std::size_t problems;
    std::vector<TmPoint<int>> water;
    std::vector<TmPoint<int>> land;
};

TEST(Coastline, WaterLiesRightOfTheCoastAndIslandsStayLand)
{
    // A bay from the west edge to the east edge, in two ways given out of order: land north.
    const std::vector<CoastlineWay> bay{{2, {{500, 300}, {1000, 500}}}, {1, {{0, 500}, {500, 300}}}};
    const std::vector<CoastlineWay> bayWithIsland{bay[0], bay[1], island(3, 450, 100, 550, 200)};
    const Case cases[] = {
        {"bay crossing the box", bay, 1, 0, 0, {{500, 200}, {50, 50}, {950, 450}}, {{500, 400}, {50, 550}, {500, 950}}},
        // Ends beyond the box are brought onto its edge.
        {"ends outside the box", {{1, {{-100, 500}, {1100, 500}}}}, 1, 0, 0, {{500, 400}}, {{500, 600}}},
        // Land in the north-east corner: the box is followed round three corners.
        {"round the corners",
         {{1, {{500, 1000}, {1000, 500}}}},
         1,
         0,
         0,
         {{100, 100}, {100, 900}, {900, 100}},
         {{900, 900}}},
        // A strait: the west shore runs north, the east shore south; both chains make one sea.
        {"a coast entering and leaving twice",
         {{1, {{300, 0}, {300, 1000}}}, {2, {{700, 1000}, {700, 0}}}},
         1,
         0,
         0,
         {{500, 500}, {500, 990}, {500, 10}},
         {{100, 500}, {900, 500}}},
        // Two straits, shores given out of order: each shore leads on to the nearest shore
        // clockwise along the box, never to one across the land between.
        {"two straits",
         {{1, {{200, 0}, {200, 1000}}},
          {4, {{800, 1000}, {800, 0}}},
          {2, {{400, 1000}, {400, 0}}},
          {3, {{600, 0}, {600, 1000}}}},
         2,
         0,
         0,
         {{300, 500}, {700, 500}},
         {{100, 500}, {500, 500}, {900, 500}}},
        {"an island in the bay",
         bayWithIsland,
         1,
         1,
         0,
         {{500, 50}, {500, 250}, {300, 150}, {700, 150}},
         {{500, 150}, {500, 400}}},
        {"only islands: the sea all round",
         {island(1, 100, 100, 200, 200), island(2, 600, 600, 800, 700)},
         1,
         2,
         0,
         {{50, 50}, {500, 500}, {900, 650}, {150, 650}},
         {{150, 150}, {700, 650}}},
        // A closed coast turning clockwise holds water: a lagoon.
        {"a lagoon",
         {{1, {{200, 200}, {200, 800}, {800, 800}, {800, 200}, {200, 200}}}},
         1,
         0,
         0,
         {{500, 500}},
         {{100, 100}}},
        {"an island on land",
         {bay[0], bay[1], island(3, 450, 700, 550, 800)},
         1,
         0,
         1,
         {{500, 200}},
         {{500, 750}, {500, 600}}},
        // A gap in the coast: neither piece reaches the edge, so nothing is known of the sea.
        {"a broken chain",
         {{1, {{0, 500}, {400, 500}}}, {2, {{600, 500}, {1000, 500}}}, island(3, 100, 100, 200, 200)},
         0,
         0,
         3,
         {},
         {{500, 100}, {500, 900}, {150, 150}}},
        {"degenerate ways", {{1, {{10, 10}}}, {2, {{10, 10}, {20, 20}, {10, 10}}}, {3, {}}}, 0, 0, 3, {}, {{15, 15}}},
        // One shore of a strait ends inside: the other alone, closed along the box, would cover
        // the land beyond the strait; no sea is closed, and the problems say why.
        {"a strait with one shore broken",
         {{1, {{300, 0}, {300, 1000}}}, {2, {{700, 1000}, {700, 500}}}},
         0,
         0,
         2,
         {},
         {{100, 500}, {500, 500}, {900, 500}, {900, 100}}},
        // Two coasts with land north of both: going round the box they leave and leave again.
        {"coasts that do not leave and enter by turns",
         {{1, {{0, 300}, {1000, 300}}}, {2, {{0, 700}, {1000, 700}}}},
         0,
         0,
         2,
         {},
         {{500, 100}, {500, 500}, {500, 900}}},
        // Complete ways that run on beyond the box: where they cross its edge orders them. Their
        // far ends brought onto the box would put the second coast's entry before the first's exit.
        {"coasts beyond the box",
         {{1, {{-100, 500}, {600, 500}, {600, 1200}, {2000, 1200}}}, {2, {{800, 1500}, {800, 800}, {1500, 800}}}},
         1,
         0,
         0,
         {{700, 300}, {700, 700}, {900, 500}, {700, 995}},
         {{300, 700}, {900, 900}}},
        // Two coasts that meet where they reach the box's edge: of the two ends at one point, the
        // one nearer the edge behind comes first going round, so the sea between them is one.
        {"coasts that meet on the box's edge",
         {{2, {{500, 1000}, {1000, 500}}, {}, 3, 4}, {1, {{0, 500}, {500, 1000}}, {}, 1, 2}},
         1,
         0,
         0,
         {{500, 500}, {500, 990}, {100, 100}},
         {{100, 900}, {900, 900}}},
        // An inlet that leaves the box through its north edge, the nodes beyond the edge left out:
        // the coast is cut at the gap and the inlet stays water up to the edge.
        {"a coast whose nodes beyond the box are left out",
         {{1, {{0, 500}, {400, 500}, {450, 985}, {550, 985}, {600, 500}, {1000, 500}}, {3}, 11, 12}},
         1,
         0,
         0,
         {{500, 900}, {500, 995}, {500, 300}},
         {{300, 700}, {700, 700}}},
        // Nodes left out deep in the box: the coast runs straight across the gap; ways meet at a
        // node left out, and a way with no node in the box still links its neighbours.
        {"nodes left out inside the box",
         {{1, {{0, 500}, {300, 400}, {700, 400}, {1000, 500}}, {2}, 11, 12}},
         1,
         0,
         0,
         {{500, 200}, {500, 390}},
         {{500, 410}, {500, 800}}},
        {"ways that meet at a node left out",
         {{3, {{700, 400}, {1000, 500}}, {0}, 13, 14},
          {1, {{0, 500}, {300, 400}}, {2}, 11, 12},
          {2, {}, {0}, 12, 13},
          island(4, 450, 100, 550, 200)},
         1,
         1,
         0,
         {{500, 300}, {500, 50}},
         {{500, 410}, {500, 150}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sea sea = sheetgen::assembleSea(c.ways, kBox);
        EXPECT_EQ(sea.areas.size(), c.areas);
        EXPECT_EQ(sea.ids.size(), sea.areas.size());
        EXPECT_EQ(sea.islands, c.islands);
        EXPECT_EQ(sea.problems.size(), c.problems);
        for (const Ring& area : sea.areas) {
            ASSERT_GE(area.size(), 4u);
            EXPECT_EQ(area.front(), area.back());
        }
        for (const TmPoint<int>& p : c.water)
            EXPECT_TRUE(inWater(sea, p)) << p.x << "," << p.y;
        for (const TmPoint<int>& p : c.land)
            EXPECT_FALSE(inWater(sea, p)) << p.x << "," << p.y;
    }
}

// A harbour whose coast the extract cut 40 short of its north edge: closed along the edge of the
// data it left, the harbour is water; without the data's extent, or when the coast ends deep in
// the data, the chain stays broken.
TEST(Coastline, ACoastThatLeavesTheDataIsClosedAlongItsEdge)
{
    const std::vector<CoastlineWay> harbour{{1, {{700, 960}, {700, 600}, {300, 600}, {300, 960}}}};
    const TmRect<int> data(0, 0, 1000, 1000), smaller(100, 0, 900, 1000);
    const Sea closed = sheetgen::assembleSea(harbour, kBox, &data);
    EXPECT_TRUE(closed.problems.empty());
    EXPECT_TRUE(inWater(closed, {500, 800}));
    EXPECT_TRUE(inWater(closed, {500, 990}));
    EXPECT_FALSE(inWater(closed, {100, 800}));
    EXPECT_FALSE(inWater(closed, {500, 300}));
    // A box wider than the data: the coast runs out across the data's edge to the box's.
    const Sea wide = sheetgen::assembleSea({{1, {{870, 300}, {500, 500}, {130, 300}}}}, kBox, &smaller);
    EXPECT_TRUE(wide.problems.empty());
    EXPECT_TRUE(inWater(wide, {500, 700}));
    EXPECT_TRUE(inWater(wide, {950, 700}));
    EXPECT_FALSE(inWater(wide, {500, 200}));

    EXPECT_EQ(sheetgen::assembleSea(harbour, kBox).problems.size(), 1u);
    const Sea deep = sheetgen::assembleSea({{1, {{700, 800}, {700, 600}, {300, 600}, {300, 800}}}}, kBox, &data);
    EXPECT_EQ(deep.problems.size(), 1u);
    EXPECT_TRUE(deep.areas.empty());
}

// An extract that declares its box left out only what lies beyond it: a chain that ends in
// left-out nodes, or begins (the way that leads in left out), left the box there however deep
// its end lies, and runs straight out to the nearest side. A chain that ends at a node of its own
// is broken, and so is an end whose way out would cross the coast: no sea rather than sea on land.
TEST(Coastline, InADeclaredBoxADeepEndLeftTheBoxUnlessItCannotHave)
{
    const struct {
        const char* name;
        std::vector<CoastlineWay> ways;
        std::size_t areas;
        const char* problem;
        std::vector<TmPoint<int>> water;
        std::vector<TmPoint<int>> land;
    } cases[] = {
        {"ends in left-out nodes",
         {{1, {{0, 500}, {500, 400}, {900, 500}}, {3}, 11, 12}},
         1,
         nullptr,
         {{950, 300}, {500, 200}},
         {{950, 700}, {500, 600}}},
        {"begins where the way that leads in was left out",
         {{1, {{100, 500}, {500, 400}, {1000, 500}}, {}, 11, 12}},
         1,
         nullptr,
         {{50, 300}, {500, 200}},
         {{50, 700}, {500, 600}}},
        {"ends at a node of its own",
         {{1, {{0, 500}, {500, 400}, {900, 500}}, {}, 11, 12}},
         0,
         "cannot be closed",
         {},
         {{950, 300}, {500, 200}}},
        // Straight out west from its start it would cross its own shore at x = 150.
        {"its way out crosses the coast",
         {{1, {{300, 500}, {600, 500}, {600, 800}, {150, 800}, {150, 300}, {0, 300}}, {0}, 11, 12}},
         0,
         "would cross the coast",
         {},
         {{400, 600}, {100, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Sea sea = sheetgen::assembleSea(c.ways, kBox, nullptr, true);
        EXPECT_EQ(sea.areas.size(), c.areas);
        if (c.problem) {
            ASSERT_EQ(sea.problems.size(), 1u);
            EXPECT_NE(sea.problems[0].find(c.problem), std::string::npos) << sea.problems[0];
        } else {
            EXPECT_TRUE(sea.problems.empty()) << sea.problems.front();
        }
        for (const TmPoint<int>& p : c.water)
            EXPECT_TRUE(inWater(sea, p)) << p.x << "," << p.y;
        for (const TmPoint<int>& p : c.land)
            EXPECT_FALSE(inWater(sea, p)) << p.x << "," << p.y;
    }
}

// Problems name the way and the place, so that the data can be mended.
TEST(Coastline, ProblemsSayWhere)
{
    const Sea broken = sheetgen::assembleSea({{77, {{0, 500}, {400, 500}}}}, kBox);
    ASSERT_EQ(broken.problems.size(), 1u);
    EXPECT_NE(broken.problems[0].find("way 77"), std::string::npos) << broken.problems[0];
    EXPECT_NE(broken.problems[0].find("cannot be closed"), std::string::npos) << broken.problems[0];

    const Sea flat = sheetgen::assembleSea({{5, {{0, 500}, {1000, 500}}}}, TmRect<int>(0, 0, 0, 0));
    EXPECT_TRUE(flat.areas.empty());
    EXPECT_EQ(flat.problems.size(), 1u);
    EXPECT_TRUE(sheetgen::assembleSea({}, kBox).problems.empty());
}

} // namespace
