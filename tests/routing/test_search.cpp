// Search memory, graph views and the bidirectional search: the settled store's codes, the heap's
// tie rules, the views' one-way, closure and pedestrian rules, the search's special cases, and
// costs against an independent edge-based Dijkstra on a generated grid and on Andorra.

#include "graph_files_test.h"
#include "graph_fixtures.h"
#include "routing/a_routing.h"
#include "routing/dual_routing.h"
#include "routing/multi_graph.h"
#include "searcher.h"

#include "tests/common/log_capture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <queue>
#include <random>
#include <set>

#if __has_include("osm_graph.h")
#include "osm_graph.h"
#define HAVE_OSM_GRAPH 1
#endif

namespace {

using namespace routing;
using routing_test::flagsOf;
using routing_test::graphOf;
using routing_test::Road;

constexpr int kCar = ARouting::vtCar;
constexpr int kTruck = ARouting::vtTruck;

// Candidate lists given by hand.
class ListIndex : public PackedRepository::AGraphIndex {
public:
    std::map<std::uint32_t, std::vector<std::uint32_t>> lists;
    void candidates(std::uint32_t edge, std::uint32_t* list) override
    {
        const std::vector<std::uint32_t>& l = lists[edge];
        list[0] = static_cast<std::uint32_t>(l.size());
        std::copy(l.begin(), l.end(), list + 1);
    }
};

TEST(PackedRepository, CodesPredecessorsByTheirPositionAmongTheCandidates)
{
    ListIndex index;
    for (std::uint32_t k = 1; k <= 15; ++k)
        index.lists[77].push_back(1000 + k);
    PackedRepository store(&index);
    const struct {
        std::uint32_t edge;
        int predecessor;
        int readBack;
    } cases[] = {
        {5, -1, -1},      // a seed
        {77, 1003, 1003}, // third candidate: code 3
        {0x7FFFFFF, -1, -1},
    };
    for (const auto& c : cases)
        store.insert({static_cast<int>(c.edge), 0, c.predecessor});
    for (const auto& c : cases) {
        SearchEntry entry;
        ASSERT_TRUE(store.lookup(c.edge, entry)) << c.edge;
        EXPECT_EQ(entry.edge, static_cast<int>(c.edge));
        EXPECT_EQ(entry.predecessor, c.readBack) << c.edge;
    }
    EXPECT_EQ(store.largestCode(), 3u);
    EXPECT_FALSE(store.contains(4));
    EXPECT_FALSE(store.contains(76));
    EXPECT_FALSE(store.contains(0xFFFFFFFE));

    // The fifteenth candidate has no code of its own: it reads back as no predecessor.
    PackedRepository other(&index);
    other.insert({77, 0, 1015});
    SearchEntry entry;
    ASSERT_TRUE(other.lookup(77, entry));
    EXPECT_EQ(entry.predecessor, -1);
}

TEST(PackedRepository, ClearReleasesAndLogsOnlyWhatWasUsed)
{
    ListIndex index;
    LogCapture log;
    PackedRepository store(&index);
    store.clear();
    EXPECT_EQ(log.text().find("Repository"), std::string::npos);
    store.insert({9, 0, -1});
    EXPECT_EQ(store.bytesAllocated(), 4096u + 4096u + 2048u);
    store.clear();
    EXPECT_NE(log.text().find("Repository - released 10240, pages 3, maxEle 0"), std::string::npos) << log.text();
    EXPECT_FALSE(store.contains(9));
    store.insert({9, 0, -1});
    EXPECT_TRUE(store.contains(9));
}

TEST(FastPriorityQueue, EqualCostsLeaveLaterPushedFirst)
{
    FastPriorityQueue queue;
    SearchEntry out;
    EXPECT_FALSE(queue.pop(out));
    EXPECT_FALSE(queue.at(0, out));
    queue.push({1, 5, -1});
    queue.push({2, 3, -1});
    queue.push({3, 3, -1});
    ASSERT_TRUE(queue.at(0, out));
    EXPECT_EQ(out.edge, 3); // rose above its equal parent
    std::vector<std::pair<int, int>> popped;
    while (queue.pop(out))
        popped.emplace_back(out.cost, out.edge);
    EXPECT_EQ(popped, (std::vector<std::pair<int, int>>{{3, 3}, {3, 2}, {5, 1}}));

    // Signed costs, and a heap order that survives many mixed operations.
    std::mt19937 random(7);
    std::multiset<int> expected;
    for (int round = 0; round < 2000; ++round) {
        if (random() % 3 != 0 || expected.empty()) {
            const int cost = static_cast<int>(random() % 2001) - 1000;
            queue.push({round, cost, -1});
            expected.insert(cost);
        } else {
            ASSERT_TRUE(queue.pop(out));
            EXPECT_EQ(out.cost, *expected.begin());
            expected.erase(expected.begin());
        }
    }
    queue.clear();
    EXPECT_FALSE(queue.pop(out));
}

class SearchTest : public routing_test::GraphFilesTest {
protected:
    static std::vector<std::uint32_t> neighbours(AbstractGraph& view, std::uint32_t edge)
    {
        std::uint32_t list[AbstractGraphQuery::kListSize];
        view.neighbours(edge, list);
        return std::vector<std::uint32_t>(list + 1, list + 1 + list[0]);
    }
};

using routing_test::Searcher;

TEST_F(SearchTest, ViewsKeepOneWaysClosuresAndPedestrianRules)
{
    // Node 0 is a junction: 1 -> 0 two-way (edge 0), 0 -> 2 one-way (edge 1), 0 -> 3 closed to
    // trucks both ways (edge 2), 0 -> 4 a motorway (edge 3), 0 -> 5 class 7 (edge 4), and 3 -> 6
    // two-way (edge 5), closed to trucks as well.
    const std::uint32_t twoWay = flagsOf(6, 7);
    const std::uint32_t noTrucks = twoWay | RoutingFlags::bitTruckNoForward | RoutingFlags::bitTruckNoBackward;
    GraphData2& g = load(graphOf({{1, 0, 100, twoWay},
                                  {0, 2, 100, flagsOf(6, 7, RoutingFlags::dcForward)},
                                  {0, 3, 100, noTrucks},
                                  {0, 4, 100, flagsOf(0, 7)},
                                  {0, 5, 100, flagsOf(7, 7)},
                                  {3, 6, 100, noTrucks}}));
    BinGraph2 car(&g, ctShortest, kCar, false);
    EXPECT_EQ(neighbours(car, 0), (std::vector<std::uint32_t>{6, 4, 2}));
    EXPECT_EQ(neighbours(car, 3), (std::vector<std::uint32_t>{}));           // against the one-way
    EXPECT_EQ(neighbours(car, 9), (std::vector<std::uint32_t>{6, 4, 2, 1})); // off class 7 onto any class
    car.setProhibitedClasses({});
    EXPECT_EQ(neighbours(car, 0), (std::vector<std::uint32_t>{8, 6, 4, 2}));
    car.setProhibitedFlags(RoutingFlags::bitTruckNoForward);
    EXPECT_EQ(neighbours(car, 0), (std::vector<std::uint32_t>{8, 6, 2}));

    // A truck standing on an edge closed to trucks may go on over edges that cars may use.
    BinGraph2 truck(&g, ctShortest, kTruck, false);
    EXPECT_EQ(neighbours(truck, 0), (std::vector<std::uint32_t>{6, 2}));
    EXPECT_EQ(neighbours(truck, 4), (std::vector<std::uint32_t>{10}));

    BinGraph2Inverse back(&g, ctShortest, kCar, false);
    EXPECT_EQ(neighbours(back, 2), (std::vector<std::uint32_t>{0, 7, 5}));
    EXPECT_EQ(neighbours(back, 1), (std::vector<std::uint32_t>{7, 5})); // not 3, against the one-way
    EXPECT_EQ(back.stepCost(2, 0), g.edgeCost(ctShortest, kCar, 2));

    PedestrianMode::Forward walk(&g);
    EXPECT_EQ(neighbours(walk, 0), (std::vector<std::uint32_t>{2, 4, 8}));
    EXPECT_EQ(neighbours(walk, 6), (std::vector<std::uint32_t>{}));
    PedestrianMode::Backward walkBack(&g);
    EXPECT_EQ(neighbours(walkBack, 2), (std::vector<std::uint32_t>{5, 9, 0}));
}

TEST_F(SearchTest, SpecialCasesOfTheBidirectionalSearch)
{
    // A chain 0 - 1 - 2 - 3 and a separate edge 4 - 5.
    const std::uint32_t f = flagsOf(6, 7);
    GraphData2& g = load(graphOf({{0, 1, 100, f}, {1, 2, 100, f}, {2, 3, 100, f}, {4, 5, 100, f}}));
    Searcher s(g);
    // Start and target on one edge, which the route may leave either way.
    EXPECT_EQ(s.route({{2, 30}, {3, 70}}, {{2, 60}, {3, 40}}), (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(s.route({{2, 30}, {3, 70}}, {{2, 80}, {3, 20}}), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(s.route({{2, 30}}, {{2, 60}}), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(s.route({{0, 0}}, {{4, 0}}), (std::vector<std::uint32_t>{0, 2, 4}));
    EXPECT_EQ(s.route({{5, 0}}, {{1, 0}}), (std::vector<std::uint32_t>{5, 3, 1}));
    bool found = true;
    EXPECT_TRUE(s.route({{0, 0}}, {{6, 0}}, &found).empty());
    EXPECT_FALSE(found);

    // Two equal ways from 0 -> 1 to 4 -> 5, over 2 or over 3: every edge of both is a meeting
    // edge of the same total, and the smallest edge number (1 -> 2) decides.
    GraphData2& diamond =
        load(graphOf({{0, 1, 100, f}, {1, 2, 100, f}, {2, 4, 100, f}, {1, 3, 100, f}, {3, 4, 100, f}, {4, 5, 100, f}}));
    Searcher d(diamond);
    EXPECT_EQ(d.route({{0, 0}}, {{10, 0}}), (std::vector<std::uint32_t>{0, 2, 4, 10}));
}

TEST_F(SearchTest, CostsBeyondTheIntRangeStayAtTheLargestCost)
{
    // Three edges of the largest length: their summed costs would wrap round to negative ones.
    const std::uint32_t f = flagsOf(6, 7);
    GraphData2& g = load(graphOf(
        {{0, 1, 0xFFFFFFF0u, f}, {1, 2, 0xFFFFFFF0u, f}, {2, 3, 0xFFFFFFF0u, f}, {0, 4, 10, f}, {4, 3, 10, f}}));
    Searcher s(g);
    EXPECT_EQ(s.route({{1, 0}}, {{8, 0}}), (std::vector<std::uint32_t>{1, 6, 8}));
    EXPECT_EQ(s.route({{0, 0}}, {{4, 0}}), (std::vector<std::uint32_t>{0, 2, 4}));
}

TEST_F(SearchTest, BreakCallbackIsAskedEvery1002Passes)
{
    // A long chain, so that the trees take thousands of passes to meet.
    std::vector<Road> chain;
    for (std::uint64_t k = 0; k < 6000; ++k)
        chain.push_back({k, k + 1, 10, flagsOf(6, 7)});
    GraphData2& g = load(graphOf(chain));
    struct Calls {
        std::vector<unsigned> at;
        DualRouting* search;
        bool stop;
    };
    Searcher s(g);
    Calls calls{{}, &s.search, false};
    s.search.setBreakCallback(
        [](void* context) {
            auto* c = static_cast<Calls*>(context);
            c->at.push_back(c->search->expansions());
            return c->stop;
        },
        &calls);
    // Each pass removes one entry from each queue, so the expansions tell the pass.
    EXPECT_EQ(s.route({{0, 0}}, {{2 * 5999, 0}}).size(), 6000u);
    EXPECT_EQ(calls.at, (std::vector<unsigned>{2 * 1001, 2 * 2003}));
    calls.at.clear();
    calls.stop = true;
    bool found = true;
    EXPECT_TRUE(s.route({{0, 0}}, {{2 * 5999, 0}}, &found).empty());
    EXPECT_FALSE(found);
    EXPECT_EQ(calls.at, (std::vector<unsigned>{2 * 1001}));
}

TEST_F(SearchTest, LimitsStopEachDirection)
{
    std::vector<Road> chain;
    for (std::uint64_t k = 0; k < 100; ++k)
        chain.push_back({k, k + 1, 100, flagsOf(6, 7)});
    GraphData2& g = load(graphOf(chain));
    // Both last costs must pass the limit in both-direction mode.
    Searcher limited(g, ctShortest, kCar, 1000, 1000000);
    EXPECT_TRUE(limited.route({{0, 0}}, {{198, 0}}).empty());
    EXPECT_EQ(limited.search.expansions(), 24u);
    // Only the forward tree goes on, and meets the backward tree's frontier.
    std::vector<std::uint32_t> result;
    EXPECT_TRUE(limited.search.search(100000, result, DualRouting::dmForward, 1000000));
    EXPECT_EQ(result.size(), 100u);
    // The expansion limit applies only with a cost limit.
    Searcher few(g, ctShortest, kCar, 1000000, 10);
    EXPECT_TRUE(few.route({{0, 0}}, {{198, 0}}).empty());
    EXPECT_EQ(few.search.expansions(), 12u);
    Searcher unlimited(g, ctShortest, kCar, 0, 10);
    EXPECT_EQ(unlimited.route({{0, 0}}, {{198, 0}}).size(), 100u);
}

TEST_F(SearchTest, PredecessorBeyondTheCodedPositionsIsNeverARoute)
{
    // Sixteen roads meet at node 0. The route from road 15 (arriving at 0) to road 0 (leaving it)
    // has road 15 as the fifteenth candidate predecessor of road 0, which the store cannot name:
    // reading back from road 0 would end there, a path that does not start at the start.
    std::vector<Road> star;
    for (std::uint64_t k = 0; k < 16; ++k)
        star.push_back({0, k + 1, k == 0 ? 10u : 100u, flagsOf(6, 7)});
    GraphData2& g = load(graphOf(star));
    Searcher s(g);
    EXPECT_EQ(s.route({{31, 0}}, {{0, 0}}), (std::vector<std::uint32_t>{31, 0}));
}

// An edge-based Dijkstra written from the road list alone: the turns a car may take, with the
// graph's own edge costs.
class Oracle {
public:
    Oracle(const std::vector<std::uint64_t>& firsts, const std::vector<std::uint64_t>& lasts,
           const graph_builder::GraphFile& file, GraphData2& graph, int costType)
    {
        const std::size_t edges = firsts.size();
        std::map<std::uint64_t, std::vector<std::uint32_t>> leaving;
        for (std::uint32_t i = 0; i < edges; ++i) {
            leaving[firsts[i]].push_back(2 * i);
            leaving[lasts[i]].push_back(2 * i + 1);
        }
        std::map<std::uint32_t, std::set<std::uint32_t>> allowed, prohibited;
        for (const auto& [from, to] : file.allowedTurns)
            allowed[from].insert(to);
        for (const auto& [from, to] : file.prohibitedTurns)
            prohibited[from].insert(to);
        m_next.resize(2 * edges);
        m_cost.resize(2 * edges);
        m_usable.resize(2 * edges);
        for (std::uint32_t d = 0; d < 2 * edges; ++d) {
            const RoutingFlags flags(file.records[d / 2].flags);
            m_usable[d] =
                flags.drivable(d & 1) && !flags.restricted() && flags.roadClass() != 7 && flags.roadClass() != 10;
            m_cost[d] = graph.edgeCost(costType, kCar, d);
        }
        for (std::uint32_t d = 0; d < 2 * edges; ++d) {
            const std::uint64_t end = (d & 1) ? firsts[d / 2] : lasts[d / 2];
            for (const std::uint32_t y : leaving[end]) {
                if (y == (d ^ 1) || !m_usable[y])
                    continue;
                if (allowed.count(d) && !allowed[d].count(y))
                    continue;
                if (prohibited.count(d) && prohibited[d].count(y))
                    continue;
                m_next[d].push_back(y);
            }
        }
    }

    bool usable(std::uint32_t edge) const { return m_usable[edge]; }

    std::optional<long long> cost(std::uint32_t start, std::uint32_t target) const
    {
        std::vector<long long> dist(m_next.size(), -1);
        using Item = std::pair<long long, std::uint32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
        open.push({0, start});
        while (!open.empty()) {
            const auto [d, e] = open.top();
            open.pop();
            if (dist[e] != -1)
                continue;
            dist[e] = d;
            if (e == target)
                return d;
            for (const std::uint32_t y : m_next[e]) {
                if (dist[y] == -1)
                    open.push({d + m_cost[y], y});
            }
        }
        return std::nullopt;
    }

    // The cost of a path that only takes allowed turns, or nothing.
    std::optional<long long> pathCost(const std::vector<std::uint32_t>& path) const
    {
        long long total = 0;
        for (std::size_t k = 1; k < path.size(); ++k) {
            const auto& next = m_next[path[k - 1]];
            if (std::find(next.begin(), next.end(), path[k]) == next.end())
                return std::nullopt;
            total += m_cost[path[k]];
        }
        return total;
    }

private:
    std::vector<std::vector<std::uint32_t>> m_next;
    std::vector<long long> m_cost;
    std::vector<bool> m_usable;
};

// Routes between random pairs of usable edges agree with the oracle: the same cost, a path that
// starts at the start, ends at the target and takes only allowed turns, and no route where there
// is none.
void compareWithOracle(GraphData2& graph, const Oracle& oracle, std::uint32_t directedEdges, int costType,
                       unsigned pairs, unsigned seed)
{
    Searcher s(graph, costType);
    std::mt19937 random(seed);
    auto usableEdge = [&]() {
        for (;;) {
            const std::uint32_t e = random() % directedEdges;
            if (oracle.usable(e))
                return e;
        }
    };
    unsigned routed = 0;
    for (unsigned k = 0; k < pairs; ++k) {
        const std::uint32_t from = usableEdge();
        const std::uint32_t to = usableEdge();
        const std::optional<long long> expected = oracle.cost(from, to);
        const std::vector<std::uint32_t> path = s.route({{from, 0}}, {{to, 0}});
        SCOPED_TRACE("from " + std::to_string(from) + " to " + std::to_string(to));
        if (!expected) {
            EXPECT_TRUE(path.empty());
            continue;
        }
        ++routed;
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.front(), from);
        EXPECT_EQ(path.back(), to);
        EXPECT_EQ(oracle.pathCost(path), expected);
    }
    EXPECT_GT(routed, pairs / 2);
}

TEST_F(SearchTest, GridCostsEqualTheOracle)
{
    // 100 x 100 junctions; roads of varied classes, lengths and one-way rules, with forbidden
    // turns and only-turns at some junctions.
    constexpr std::uint64_t kSide = 100;
    std::mt19937 random(49);
    std::vector<Road> roads;
    for (std::uint64_t y = 0; y < kSide; ++y) {
        for (std::uint64_t x = 0; x < kSide; ++x) {
            const std::uint64_t node = y * kSide + x;
            for (const std::uint64_t next : {x + 1 < kSide ? node + 1 : node, y + 1 < kSide ? node + kSide : node}) {
                if (next == node)
                    continue;
                const unsigned draw = random() % 100;
                const unsigned direction = draw < 12   ? RoutingFlags::dcForward
                                           : draw < 20 ? RoutingFlags::dcBackward
                                                       : RoutingFlags::dcBoth;
                roads.push_back({node, next, 200 + static_cast<std::uint32_t>(random() % 3000),
                                 flagsOf(2 + random() % 5, random() % 8, direction, random() % 4 == 0)});
            }
        }
    }
    graph_builder::GraphFile file = graphOf(roads);
    for (unsigned i = 0; i < 256; ++i)
        file.speeds[i] = static_cast<std::uint8_t>(10 + random() % 120);
    std::vector<std::uint64_t> firsts, lasts;
    for (const Road& road : roads) {
        firsts.push_back(road.first);
        lasts.push_back(road.last);
    }
    // Turn records at about one junction approach in twenty; as in the builder's files, only the
    // from-edge carries the mark, so a backward search must look at the edges before an edge.
    {
        GraphData2& plain = load(file);
        std::uint32_t list[AbstractGraphQuery::kListSize];
        for (std::uint32_t d = 0; d < 2 * roads.size(); ++d) {
            if (random() % 20 != 0)
                continue;
            plain.successors(d, list);
            if (list[0] == 0)
                continue;
            const std::uint32_t to = list[1 + random() % list[0]];
            (random() % 3 == 0 ? file.allowedTurns : file.prohibitedTurns).push_back({d, to});
            file.records[d / 2].flags |= RoutingFlags::bitTurnRestrictions;
        }
    }
    GraphData2& graph = load(file);
    const auto directed = static_cast<std::uint32_t>(2 * roads.size());
    compareWithOracle(graph, Oracle(firsts, lasts, file, graph, ctFastest), directed, ctFastest, 200, 17);
}

#ifdef HAVE_OSM_GRAPH
TEST_F(SearchTest, AndorraCostsEqualTheOracle)
{
    ORBISK_REQUIRE_SHARED_DATA(extract, "osm/andorra.osm.pbf");
    const graph_builder::OsmGraph built = graph_builder::buildFromOsm(extract.string());
    std::vector<std::uint64_t> firsts, lasts;
    for (const graph_builder::OsmEdge& edge : built.edges) {
        firsts.push_back(static_cast<std::uint64_t>(edge.nodes.front()));
        lasts.push_back(static_cast<std::uint64_t>(edge.nodes.back()));
    }
    GraphData2& graph = load(built.graph);
    const auto directed = static_cast<std::uint32_t>(2 * built.edges.size());
    compareWithOracle(graph, Oracle(firsts, lasts, built.graph, graph, ctFastest), directed, ctFastest, 200, 376);
}

// Andorra cut at a meridian into a west and an east map, searched as one graph through their tie
// points: routes from one map into the other cost what they cost on the whole country's graph,
// up to the decimetre each edge cut at the border or joined away from it may round differently.
TEST_F(SearchTest, AndorraInTwoMapsRoutesAcrossTheBorder)
{
    ORBISK_REQUIRE_SHARED_DATA(extract, "osm/andorra.osm.pbf");
    constexpr double kMeridian = 1.55;
    const graph_builder::OsmGraph whole = graph_builder::buildFromOsm(extract.string());
    const graph_builder::OsmGraph halves[2] = {
        graph_builder::buildFromOsm(extract.string(), graph_builder::Clip{kMeridian, true}),
        graph_builder::buildFromOsm(extract.string(), graph_builder::Clip{kMeridian, false})};
    ASSERT_FALSE(halves[0].ties.empty());
    ASSERT_FALSE(halves[1].ties.empty());

    GraphData2& wholeGraph = load(whole.graph);
    MultiGraphData joined(&m_pool, false);
    for (int side = 0; side < 2; ++side) {
        const auto folder = m_dir / (side == 0 ? "west" : "east");
        std::filesystem::create_directories(folder);
        graph_builder::writeFile((folder / "graph.bin").string(), graph_builder::encodeGraph(halves[side].graph, 7));
        graph_builder::writeFile((folder / "maptie.bin").string(), graph_builder::encodeTies(halves[side].ties));
        ASSERT_TRUE(joined.registerFile(side, (folder / "graph.bin").wstring()));
        ASSERT_TRUE(joined.registerTieFile(side, (folder / "maptie.bin").wstring(), true));
    }

    // Edges that both maps and the whole graph share: same way, same end nodes.
    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::uint32_t> wholeEdges;
    for (std::uint32_t i = 0; i < whole.edges.size(); ++i)
        wholeEdges[{whole.edges[i].wayId, whole.edges[i].nodes.front(), whole.edges[i].nodes.back()}] = i;
    const Oracle oracle = [&] {
        std::vector<std::uint64_t> firsts, lasts;
        for (const graph_builder::OsmEdge& edge : whole.edges) {
            firsts.push_back(static_cast<std::uint64_t>(edge.nodes.front()));
            lasts.push_back(static_cast<std::uint64_t>(edge.nodes.back()));
        }
        return Oracle(firsts, lasts, whole.graph, wholeGraph, ctShortest);
    }();
    std::mt19937 random(1155);
    auto pick = [&](int side, std::uint32_t& joinedEdge, std::uint32_t& wholeEdge) {
        const graph_builder::OsmGraph& half = halves[side];
        for (;;) {
            const auto i = static_cast<std::uint32_t>(random() % half.edges.size());
            const auto found =
                wholeEdges.find({half.edges[i].wayId, half.edges[i].nodes.front(), half.edges[i].nodes.back()});
            const std::uint32_t direction = random() % 2;
            if (found == wholeEdges.end() || !oracle.usable(2 * found->second + direction))
                continue;
            joinedEdge = (static_cast<std::uint32_t>(side) << 25) | (2 * i + direction);
            wholeEdge = 2 * found->second + direction;
            return;
        }
    };
    Searcher search(joined);
    unsigned crossed = 0;
    for (unsigned k = 0; k < 60; ++k) {
        std::uint32_t from, to, wholeFrom, wholeTo;
        pick(k % 2, from, wholeFrom);
        pick(1 - k % 2, to, wholeTo);
        SCOPED_TRACE("from " + std::to_string(from) + " to " + std::to_string(to));
        const std::optional<long long> expected = oracle.cost(wholeFrom, wholeTo);
        const std::vector<std::uint32_t> path = search.route({{from, 0}}, {{to, 0}});
        if (!expected) {
            EXPECT_TRUE(path.empty());
            continue;
        }
        ASSERT_FALSE(path.empty());
        ++crossed;
        EXPECT_EQ(path.front(), from);
        EXPECT_EQ(path.back(), to);
        long long cost = 0;
        for (std::size_t e = 1; e < path.size(); ++e) {
            std::uint32_t next[AbstractGraphQuery::kListSize];
            joined.successors(path[e - 1], next);
            EXPECT_NE(std::find(next + 1, next + 1 + next[0], path[e]), next + 1 + next[0]);
            cost += joined.edgeLength(path[e]);
        }
        EXPECT_LE(std::llabs(cost - *expected), static_cast<long long>(path.size()) + 2) << cost << " " << *expected;
    }
    EXPECT_GT(crossed, 20u); // the others have no route on the whole graph either
}
#endif

} // namespace
