// Areas from hand-made ways: rings joined from ways in either direction, holes found by nesting
// whatever roles the source gave, holes cut in so that they stay unfilled, and a point inside a
// bent or holed area.

#include "tools/area_rings.h"
#include "tools/settlements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using sheetgen::Polygon;
using sheetgen::Ring;
using sheetgen::RingWay;

Ring square(int x0, int y0, int x1, int y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

TEST(AreaRings, WaysJoinIntoRingsAndNestingDecidesHoles)
{
    // The outer square in three ways, one of them backwards; a lake in two ways; an island in the
    // lake; a second separate area.
    const std::vector<RingWay> ways{
        {1, {{0, 0}, {1000, 0}, {1000, 1000}}},
        {2, {{0, 1000}, {1000, 1000}}},
        {3, {{0, 1000}, {0, 0}}},
        {4, {{200, 200}, {800, 200}, {800, 800}}},
        {5, {{800, 800}, {200, 800}, {200, 200}}},
        {6, square(400, 400, 600, 600)},
        {7, square(2000, 0, 2100, 100)},
    };
    std::string problem;
    const std::vector<Polygon> polygons = sheetgen::assemblePolygons(ways, problem);
    EXPECT_EQ(problem, "");
    ASSERT_EQ(polygons.size(), 3u);
    for (const Polygon& polygon : polygons) {
        EXPECT_LT(sheetgen::signedArea(polygon.outer), 0) << "outer rings turn clockwise";
        for (const Ring& hole : polygon.holes)
            EXPECT_GT(sheetgen::signedArea(hole), 0) << "holes turn anticlockwise";
    }
    EXPECT_EQ(polygons[0].holes.size(), 1u) << "the big square holds the lake";
    EXPECT_EQ(polygons[1].holes.size(), 0u);
    EXPECT_EQ(polygons[2].holes.size(), 0u) << "the island is land again, an area of its own";

    // One ring: inside the land, not inside the lake, inside the island.
    const Ring ring = sheetgen::bridgeHoles(polygons[0]);
    EXPECT_EQ(ring.front(), ring.back());
    EXPECT_TRUE(sheetgen::insideRing(ring, {100, 500}));
    EXPECT_FALSE(sheetgen::insideRing(ring, {300, 500}));
    EXPECT_FALSE(sheetgen::insideRing(ring, {500, 500})) << "the island is its own polygon";
    EXPECT_FALSE(sheetgen::insideRing(ring, {1500, 500}));
}

TEST(AreaRings, AnOpenRingIsReportedWithItsWays)
{
    std::string problem;
    EXPECT_TRUE(sheetgen::assemblePolygons({{1, {{0, 0}, {10, 0}, {10, 10}}}, {2, {{10, 10}, {0, 10}}}}, problem).empty());
    EXPECT_NE(problem.find("way 1"), std::string::npos) << problem;
    EXPECT_NE(problem.find("way 2"), std::string::npos) << problem;
}

TEST(AreaRings, HolesSideBySideAllStayOpen)
{
    // Three courtyards in a row, cut in east to west: a bridge from a western one runs into the
    // one east of it and must not cross it.
    Polygon building{{{0, 0}, {0, 100}, {1000, 100}, {1000, 0}, {0, 0}},
                     {square(100, 40, 200, 60), square(400, 30, 500, 70), square(700, 45, 800, 55)}};
    int skipped = -1;
    const Ring ring = sheetgen::bridgeHoles(building, &skipped);
    EXPECT_EQ(skipped, 0);
    for (const TmPoint<int> p : {TmPoint<int>(150, 52), TmPoint<int>(450, 52), TmPoint<int>(750, 52)})
        EXPECT_FALSE(sheetgen::insideRing(ring, p)) << p.x;
    for (const TmPoint<int> p : {TmPoint<int>(50, 52), TmPoint<int>(300, 52), TmPoint<int>(600, 20), TmPoint<int>(900, 52)})
        EXPECT_TRUE(sheetgen::insideRing(ring, p)) << p.x;
}

TEST(AreaRings, ThePointInsideAvoidsBendsAndHoles)
{
    // A U whose centroid lies in its gap, and a square whose middle is a courtyard.
    const Ring u{{0, 0}, {0, 1000}, {100, 1000}, {100, 100}, {900, 100}, {900, 1000}, {1000, 1000}, {1000, 0}, {0, 0}};
    const Ring yard = sheetgen::bridgeHoles({square(0, 0, 1000, 1000), {square(100, 100, 900, 900)}});
    for (const Ring& ring : {u, yard}) {
        const TmPoint<int> p = sheetgen::pointInside(ring);
        EXPECT_TRUE(sheetgen::insideRing(ring, p)) << p.x << "," << p.y;
    }
}

// A sea-like area: a toothed shore of 45-degree edges round a bay with diamond and square islands
// cut in. Cuts fall on whole units, where such edges cross them at whole units too, so the pieces
// keep the area exactly.
Polygon toothedBay(int teeth, int islandRows)
{
    Polygon bay;
    const int width = teeth * 20;
    for (int i = 0; i < teeth; ++i) {
        bay.outer.push_back({i * 20, 0});
        bay.outer.push_back({i * 20 + 10, -10});
    }
    bay.outer.insert(bay.outer.end(), {{width, 0}, {width, width}, {0, width}, {0, 0}});
    for (int row = 0; row < islandRows; ++row)
        for (int column = 0; column < islandRows; ++column) {
            const int x = 30 + column * width / islandRows, y = 30 + row * width / islandRows;
            bay.holes.push_back((row + column) % 2 ? square(x - 5, y - 5, x + 5, y + 5)
                                                   : Ring{{x + 8, y}, {x, y + 8}, {x - 8, y}, {x, y - 8}, {x + 8, y}});
        }
    // Water turns clockwise round the bay, anticlockwise round its islands.
    if (sheetgen::signedArea(bay.outer) > 0)
        std::reverse(bay.outer.begin(), bay.outer.end());
    for (Ring& hole : bay.holes)
        if (sheetgen::signedArea(hole) < 0)
            std::reverse(hole.begin(), hole.end());
    return bay;
}

bool onEdge(const Ring& ring, const TmPoint<int>& p)
{
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const TmPoint<int>& a = ring[i];
        const TmPoint<int>& b = ring[i + 1];
        const long long cross = (static_cast<long long>(b.x) - a.x) * (static_cast<long long>(p.y) - a.y) -
                                (static_cast<long long>(b.y) - a.y) * (static_cast<long long>(p.x) - a.x);
        if (cross == 0 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
            p.y <= std::max(a.y, b.y))
            return true;
    }
    return false;
}

// An area with more points than a shape holds goes in pieces that each fit and that together
// cover its ground once: every spot off the lines is in one piece when the area holds it, in none
// when not (islands included).
TEST(AreaRings, ALargeAreaSplitsIntoPiecesThatCoverItOnce)
{
    const Ring ring = sheetgen::bridgeHoles(toothedBay(40, 6));
    ASSERT_GT(ring.size(), 300u);
    const std::size_t limit = 60;
    const std::vector<Ring> pieces = sheetgen::splitRing(ring, limit);
    ASSERT_GT(pieces.size(), 5u);
    double area = 0;
    for (const Ring& piece : pieces) {
        EXPECT_EQ(piece.front(), piece.back());
        EXPECT_LE(piece.size() - 1, limit);
        EXPECT_LT(sheetgen::signedArea(piece), 0) << "the pieces turn as the area does";
        area += sheetgen::signedArea(piece);
    }
    EXPECT_EQ(area, sheetgen::signedArea(ring));

    int inside = 0;
    for (int y = -11; y <= 811; y += 7)
        for (int x = -1; x <= 801; x += 7) {
            const TmPoint<int> p(x, y);
            if (onEdge(ring, p) ||
                std::any_of(pieces.begin(), pieces.end(), [&](const Ring& r) { return onEdge(r, p); }))
                continue;
            const auto holding = std::count_if(pieces.begin(), pieces.end(),
                                               [&](const Ring& piece) { return sheetgen::insideRing(piece, p); });
            ASSERT_EQ(holding, sheetgen::insideRing(ring, p) ? 1 : 0) << x << "," << y;
            inside += static_cast<int>(holding);
        }
    EXPECT_GT(inside, 5000);

    // A ring that fits stays as it is.
    EXPECT_EQ(sheetgen::splitRing(ring, ring.size()), std::vector<Ring>{ring});
}

// A village reaches 2 km: points just within name it, points just beyond do not, in every
// direction, at the corner of the cells the index parts places by, and far north where a
// degree east is short.
TEST(Settlements, APlaceNamesThePointsWithinItsReachInEveryDirection)
{
    constexpr double kUnits = 3600000, kMetres = 111320;
    for (const double latitude : {0.0, 47.0, 78.0}) {
        SCOPED_TRACE(latitude);
        const int cell = 1 << 18;
        const TmPoint<int> village(5 * cell, static_cast<int>(std::lround(latitude * kUnits / cell)) * cell);
        const double east = std::cos(village.y / kUnits * 3.14159265358979323846 / 180);
        const sheetgen::SettlementIndex index({{L"Village", {}, village, "village"}});
        for (const auto& [dx, dy] : {std::pair(1.0, 0.0), std::pair(-1.0, 0.0), std::pair(0.0, 1.0),
                                     std::pair(0.0, -1.0), std::pair(0.7, -0.7)})
            for (const double metres : {1900.0, 2100.0}) {
                const TmPoint<int> p(village.x + static_cast<int>(dx * metres / kMetres / east * kUnits),
                                     village.y + static_cast<int>(dy * metres / kMetres * kUnits));
                EXPECT_EQ(index.at(p), metres < 2000 ? L"Village" : L"") << dx << "," << dy << " " << metres;
            }
    }
}

} // namespace
