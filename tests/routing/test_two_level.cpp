// The two-level search: plain cost types agree with the bidirectional search, transit cost types
// hand long routes over to the transit graph and expand them back into whole basic routes, and
// the two clean-up passes remove short detours.

#include "graph_files_test.h"
#include "graph_fixtures.h"
#include "map_files.h"
#include "routing/a_routing.h"
#include "routing/dual_mega_routing.h"
#include "searcher.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace routing;
using routing_test::flagsOf;
using routing_test::graphOf;
using routing_test::Road;

namespace {

class TwoLevelTest : public routing_test::GraphFilesTest {
protected:
    BasicToTransitPacked& loadLists(const std::vector<std::vector<std::uint32_t>>& lists)
    {
        const auto path = m_dir / "bas2tra.bin";
        graph_builder::writeFile(path.string(), graph_builder::encodeBasicToTransit(lists, 3));
        m_lists = std::make_unique<BasicToTransitPacked>();
        EXPECT_TRUE(m_lists->load(0, path.wstring()));
        return *m_lists;
    }
    // A straight two-way road of `edges` basic edges of 100 m, and transit edges over every
    // `chunk` of them.
    void buildLine(unsigned edges, unsigned chunk, std::uint32_t transitExtraFlags = 0)
    {
        std::vector<Road> basic;
        for (unsigned i = 0; i < edges; ++i)
            basic.push_back({i, i + 1u, 1000, flagsOf(3, 1) | RoutingFlags::bitTransit});
        std::vector<Road> transit;
        std::vector<std::vector<std::uint32_t>> lists;
        for (unsigned first = 0; first < edges; first += chunk) {
            transit.push_back({first, first + chunk, 1000 * chunk, flagsOf(3, 1) | transitExtraFlags});
            lists.emplace_back();
            for (unsigned i = first; i < first + chunk; ++i)
                lists.back().push_back(2 * i);
        }
        m_basic = &load(graphOf(basic));
        m_transit = &load(graphOf(transit));
        loadLists(lists);
    }
    bool continuous(const std::vector<std::uint32_t>& path)
    {
        std::uint32_t list[AbstractGraphQuery::kListSize];
        for (std::size_t k = 1; k < path.size(); ++k) {
            m_basic->successors(path[k - 1], list);
            if (std::find(list + 1, list + 1 + list[0], path[k]) == list + 1 + list[0]) {
                std::printf("NOT %u -> %u (%zu of %zu) flags %08x %08x\n", path[k - 1], path[k], k, path.size(),
                            m_basic->flagWord(path[k - 1]), m_basic->flagWord(path[k]));
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<BasicToTransitPacked> m_lists;
    GraphData2* m_basic = nullptr;
    GraphData2* m_transit = nullptr;
};

std::vector<std::uint32_t> wholeLine(unsigned edges)
{
    std::vector<std::uint32_t> path;
    for (unsigned i = 0; i < edges; ++i)
        path.push_back(2 * i);
    return path;
}

} // namespace

TEST(DualMegaRoutingLimits, CostLimitFollowsTheCostType)
{
    struct Case {
        int costType;
        double metres;
        int explicitLimit;
        int expected;
    };
    for (const Case& c : {Case{ctFastest, 50000, -1, 0}, Case{ctShortestTransit, 50000, -1, 500000},
                          Case{ctCheapestTransit, 50000, -1, 500000}, Case{ctFastestTransit, 50000, -1, 533333},
                          Case{ctFastestTransit, 50000, 1234, 1234}, Case{ctShortestTransit, 1e12, -1, 2147483647}}) {
        DualMegaRouting search(nullptr, ARouting::vtCar, c.costType, nullptr, nullptr, c.explicitLimit);
        search.setLimits(c.metres, 60, 10000);
        EXPECT_EQ(search.costLimit(), c.expected) << c.costType;
    }
    DualMegaRouting search(nullptr, ARouting::vtCar, ctShortestTransit, nullptr, nullptr, -1);
    search.setLimits(100, 0, 10000); // refused: a speed of 0
    EXPECT_EQ(search.costLimit(), 500000);
    search.setProhibitedClasses({0, 3, 8, 9});
    search.setProhibitedFlags(1u << 22);
    EXPECT_EQ(search.transitProhibitedFlags(), (1u << 22) | (1u << 15) | (1u << 14) | (1u << 13));
}

TEST_F(TwoLevelTest, PlainCostTypesGiveTheRoutesOfTheBidirectionalSearch)
{
    // A 40 x 40 grid of mixed roads: with the clean-up passes off, every route is the one the
    // bidirectional search finds, for a plain type and for a transit type without transit graph.
    std::mt19937 random(11);
    std::vector<Road> roads;
    constexpr std::uint64_t kSide = 40;
    for (std::uint64_t y = 0; y < kSide; ++y) {
        for (std::uint64_t x = 0; x < kSide; ++x) {
            const std::uint64_t node = y * kSide + x;
            if (x + 1 < kSide)
                roads.push_back({node, node + 1, 200 + static_cast<std::uint32_t>(random() % 3000),
                                 flagsOf(1 + random() % 6, random() % 8, random() % 10 == 0 ? 0 : 2)});
            if (y + 1 < kSide)
                roads.push_back({node, node + kSide, 200 + static_cast<std::uint32_t>(random() % 3000),
                                 flagsOf(1 + random() % 6, random() % 8, random() % 10 == 0 ? 1 : 2)});
        }
    }
    GraphData2& graph = load(graphOf(roads));
    const auto directed = static_cast<std::uint32_t>(2 * roads.size());
    for (const int costType : {ctFastest, ctShortest, ctFastestTransit}) {
        for (unsigned k = 0; k < 15; ++k) {
            const std::uint32_t from = random() % directed;
            const std::uint32_t to = random() % directed;
            DualMegaRouting search(&graph, ARouting::vtCar, costType, nullptr, nullptr, -1);
            search.setShortCutPass(false);
            search.setRoutingFilterPass(false);
            std::vector<std::uint32_t> path;
            const bool found = search.findRoute({{from, 0}}, {{to, 0}}, path);
            routing_test::Searcher fresh(graph, DualMegaRouting::baseCostType(costType));
            EXPECT_EQ(path, fresh.route({{from, 0}}, {{to, 0}})) << costType << ": " << from << " to " << to;
            EXPECT_EQ(found, !path.empty());
        }
    }
}

TEST_F(TwoLevelTest, LongRoutesGoThroughTheTransitGraphAndComeBackWhole)
{
    struct Case {
        const char* what;
        unsigned chunk;
        std::uint32_t transitFlags;
        std::vector<int> prohibitedClasses;
    };
    // The search limit (500 m, so 250 m per side at first) is far below the 20 km of the road.
    for (const Case& c : {Case{"hand-over", 10, 0, {}},
                          // Both ends reach the same transit edge: the basic trees finish the job.
                          Case{"shared transit edge", 200, 0, {}},
                          // Every transit edge holds a motorway the user does not want: no
                          // hand-over; the limit doubles until the basic trees meet.
                          Case{"prohibited transit", 10, 1u << 15, {0}}}) {
        SCOPED_TRACE(c.what);
        buildLine(200, c.chunk, c.transitFlags);
        DualMegaRouting search(m_basic, ARouting::vtCar, ctShortestTransit, m_transit, m_lists.get(), -1);
        search.setLimits(500, 60, 10000);
        search.setProhibitedClasses(c.prohibitedClasses);
        std::vector<std::uint32_t> path;
        ASSERT_TRUE(search.findRoute({{0, 0}}, {{2 * 199, 0}}, path));
        EXPECT_EQ(path, wholeLine(200));
        EXPECT_TRUE(continuous(path));
    }
    // Without the transit level a route beyond the limit is not found.
    DualMegaRouting basicOnly(m_basic, ARouting::vtCar, ctShortestTransit, nullptr, nullptr, -1);
    basicOnly.setLimits(500, 60, 10000);
    std::vector<std::uint32_t> path{7};
    EXPECT_FALSE(basicOnly.findRoute({{0, 0}}, {{2 * 199, 0}}, path));
    EXPECT_TRUE(path.empty());
}

TEST_F(TwoLevelTest, ShortCutReplacesTwoShortEdgesByADirectOne)
{
    // a -> b -> c -> d -> e, and a direct road b -> d.
    for (const auto& [direct, replaced] : {std::pair{800u, true}, std::pair{1200u, false}}) {
        const std::vector<Road> roads{{0, 1, 500, flagsOf(3, 1)},
                                      {1, 2, 500, flagsOf(3, 1)},
                                      {2, 3, 500, flagsOf(3, 1)},
                                      {3, 4, 500, flagsOf(3, 1)},
                                      {1, 3, direct, flagsOf(3, 1)}};
        GraphData2& graph = load(graphOf(roads));
        DualMegaRouting search(&graph, ARouting::vtCar, ctShortest, nullptr, nullptr, -1);
        std::vector<std::uint32_t> path{0, 2, 4, 6};
        search.shortCutPass(path);
        EXPECT_EQ(path, replaced ? (std::vector<std::uint32_t>{0, 8, 6}) : (std::vector<std::uint32_t>{0, 2, 4, 6}));
    }
}

TEST_F(TwoLevelTest, RoutingFilterKeepsTheRouteOnTheMotorway)
{
    using F = RoutingFlags;
    const std::uint32_t motorway = flagsOf(0, 1, F::dcForward);
    const std::uint32_t slip = flagsOf(0, 1, F::dcForward) | F::bitSliproad;
    // A: 0->1, M1: 1->2, M2: 2->3, B: 3->4 on the motorway; R1: 1->5 and R2: 6->3 slip roads,
    // joined by R3: 5->6, a slip road too, or O: 5->6, another road. The loop off the motorway
    // is 900 dm long; the motorway between its ends 800 or 2000.
    const struct {
        bool viaOtherRoad;
        std::uint32_t motorwayLength;
        bool replaced;
    } cases[] = {{false, 400, true}, {true, 400, false}, {false, 1000, false}};
    for (const auto& c : cases) {
        const std::vector<Road> roads{{0, 1, 1000, motorway},
                                      {1, 2, c.motorwayLength, motorway},
                                      {2, 3, c.motorwayLength, motorway},
                                      {3, 4, 1000, motorway},
                                      {1, 5, 300, slip},
                                      {6, 3, 300, slip},
                                      {5, 6, 300, c.viaOtherRoad ? flagsOf(3, 1, F::dcForward) : slip}};
        GraphData2& graph = load(graphOf(roads));
        DualMegaRouting search(&graph, ARouting::vtCar, ctFastest, nullptr, nullptr, -1);
        std::vector<std::uint32_t> path{0, 8, 12, 10, 6};
        search.routingFilterPass(path);
        EXPECT_EQ(path, c.replaced ? (std::vector<std::uint32_t>{0, 2, 4, 6}) : (std::vector<std::uint32_t>{0, 8, 12, 10, 6}))
            << c.viaOtherRoad << " " << c.motorwayLength;
    }
}

// The short-cut pass keeps two edges that a shorter but slower direct edge would replace: a
// clean-up pass never makes a route cost more than the search found.
TEST_F(TwoLevelTest, ShortCutNeverCostsMore)
{
    // a -> b -> c -> d -> e at 90 km/h, and a direct road b -> d of 800 dm at 30 km/h.
    const std::vector<Road> roads{{0, 1, 500, flagsOf(3, 4)},
                                  {1, 2, 500, flagsOf(3, 4)},
                                  {2, 3, 500, flagsOf(3, 4)},
                                  {3, 4, 500, flagsOf(3, 4)},
                                  {1, 3, 800, flagsOf(3, 1)}};
    graph_builder::GraphFile file = graphOf(roads);
    for (unsigned i = 0; i < 256; ++i)
        file.speeds[i] = RoutingFlags(i << 8).speedCategory() == 4 ? 90 : 30;
    GraphData2& graph = load(file);
    for (const auto& [costType, replaced] : {std::pair{ctShortest, true}, std::pair{ctFastest, false}}) {
        DualMegaRouting search(&graph, ARouting::vtCar, costType, nullptr, nullptr, -1);
        std::vector<std::uint32_t> path{0, 2, 4, 6};
        search.shortCutPass(path);
        EXPECT_EQ(path, replaced ? (std::vector<std::uint32_t>{0, 8, 6}) : (std::vector<std::uint32_t>{0, 2, 4, 6}))
            << costType;
    }
}

#if __has_include("osm_graph.h")
#include "osm_graph.h"
#include "transit_level.h"

#include <cstdio>

// The transit level built for Andorra: with limits low enough that routes are handed over (300 m)
// or partly so (3 km), routes start and end where asked, are drivable edge after edge, and exist
// wherever the basic graph has one. How far their costs lie above the exact optimum is printed:
// the transit level holds major roads only, so a route handed over early can miss a minor short
// cut.
TEST_F(TwoLevelTest, AndorraTransitRoutesAreWholeAndFoundWhereverOneExists)
{
    ORBISK_REQUIRE_SHARED_DATA(extract, "osm/andorra.osm.pbf");
    graph_builder::OsmGraph built = graph_builder::buildFromOsm(extract.string());
    std::vector<std::uint64_t> firsts, lasts;
    for (const graph_builder::OsmEdge& edge : built.edges) {
        firsts.push_back(static_cast<std::uint64_t>(edge.nodes.front()));
        lasts.push_back(static_cast<std::uint64_t>(edge.nodes.back()));
    }
    const graph_builder::TransitLevel level = graph_builder::buildTransitLevel(built.graph, firsts, lasts);
    // Every transit edge is a drivable chain of the basic edges it names.
    m_basic = &load(built.graph);
    m_transit = &load(level.graph);
    loadLists(level.lists);
    ASSERT_GT(level.lists.size(), 100u);
    for (const auto& list : level.lists)
        ASSERT_TRUE(continuous(list));

    const auto directed = static_cast<std::uint32_t>(2 * built.edges.size());
    auto cost = [&](const std::vector<std::uint32_t>& p) {
        long long sum = 0;
        for (std::size_t i = 1; i < p.size(); ++i)
            sum += m_basic->edgeCost(ctFastest, ARouting::vtCar, p[i]);
        return sum;
    };
    for (const double limitMetres : {300.0, 3000.0}) {
        std::mt19937 random(5);
        unsigned routed = 0, exact = 0, within5 = 0, within20 = 0;
        double worst = 1.0;
        for (unsigned k = 0; k < 150; ++k) {
            const std::uint32_t from = random() % directed;
            const std::uint32_t to = random() % directed;
            routing_test::Searcher plain(*m_basic, ctFastest);
            const std::vector<std::uint32_t> best = plain.route({{from, 0}}, {{to, 0}});
            DualMegaRouting search(m_basic, ARouting::vtCar, ctFastestTransit, m_transit, m_lists.get(), -1);
            search.setLimits(limitMetres, 60, 10000);
            search.setShortCutPass(false);
            search.setRoutingFilterPass(false);
            std::vector<std::uint32_t> path;
            search.findRoute({{from, 0}}, {{to, 0}}, path);
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
            // Where the plain search finds a route, so does this one; it may also find one where the
            // plain search gives up (seen on routes that drive a loop to turn).
            if (!best.empty())
                ASSERT_FALSE(path.empty());
            if (path.empty())
                continue;
            ++routed;
            EXPECT_EQ(path.front(), from);
            EXPECT_EQ(path.back(), to);
            EXPECT_TRUE(continuous(path));
            if (best.empty())
                continue;
            const double ratio = cost(best) == 0 ? 1.0 : static_cast<double>(cost(path)) / cost(best);
            worst = std::max(worst, ratio);
            exact += ratio <= 1.0;
            within5 += ratio <= 1.05;
            within20 += ratio <= 1.2;
        }
        std::printf("limit %.0f m: %u routes, %u exact, %u within 5%%, %u within 20%%, worst %.3f\n", limitMetres,
                    routed, exact, within5, within20, worst);
        EXPECT_GT(routed, 50u);
    }
}
#endif
