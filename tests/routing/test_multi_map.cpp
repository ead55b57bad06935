// Several routing maps as one graph: edge numbers from parcel counts, map slots, tie points at
// map borders, delayed tie files, a route across a border, and the basic-to-transit map.

#include "graph_fixtures.h"
#include "map_files.h"
#include "routing/a_routing.h"
#include "routing/basic_to_transit.h"
#include "routing/dual_routing.h"
#include "routing/multi_graph.h"
#include "searcher.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace routing;
using routing_test::flagsOf;
using routing_test::graphOf;
using Ids = RtgIdsEx;

// An edge number over several maps carries the map's slot from bit 25 upwards and the number
// within that map below it. That leaves seven bits for the slot in 32, hence 128 slots.
constexpr std::uint32_t kSlot1 = 1u << 25;

// Gives each test its own temporary directory and page pool. Graph files are built in memory by
// the encoders and written with `put`, so a test can damage the bytes first.
class MultiMapTest : public ::testing::Test {
protected:
    // Returns the full path, ready for the loaders. A second call with the same name replaces the
    // file, as happens with cut.bin.
    std::wstring put(const std::string& name, const std::string& bytes)
    {
        // Names may contain a folder, such as "a/graph.bin", which has to exist before the file is
        // written.
        std::filesystem::create_directories((m_dir / name).parent_path());
        orbisk::test::writeFile(m_dir / name, bytes);
        return (m_dir / name).wstring();
    }
    orbisk::test::TempDir m_dir;
    // Four blocks of 64 KiB give 64 page slots. The pool is declared after the directory so that
    // it is destroyed first, before the files it may still read are removed.
    MemPool2 m_pool{1 << 16, 4};
};

// An edge's number is twice its position counted over all parcels, plus one for the reverse
// direction. With counts 3, 0, 2, edge 1 of parcel 2 is at position 3 + 0 + 1 = 4, so its reverse
// is 9.
TEST_F(MultiMapTest, ParcelCountsNumberTheEdges)
{
    const std::wstring path = put("hydra_tab.bin", graph_builder::encodeHydraTab({3, 0, 2}));
    // Reading at once and reading on first use must give the same answers.
    for (const bool deferred : {false, true}) {
        RtgParcConvertor c;
        ASSERT_TRUE(c.load(11, path, deferred));
        EXPECT_EQ(c.toEngine(Ids(11, 2, 1, true)), 9);
        EXPECT_EQ(c.toIds(9), Ids(11, 2, 1, true));
        EXPECT_EQ(c.toIds(4), Ids(11, 0, 2, false));
        EXPECT_EQ(c.toIds(6), Ids(11, 2, 0, false)); // the empty parcel 1 is passed over
        // Three ways to have no number: an edge in an empty parcel, a parcel past the table, and
        // another atlas than the one loaded.
        EXPECT_EQ(c.toEngine(Ids(11, 1, 0, false)), -1);
        EXPECT_EQ(c.toEngine(Ids(11, 3, 0, false)), -1);
        EXPECT_EQ(c.toEngine(Ids(12, 0, 0, false)), -1);
        // Beyond every parcel: the default ids, not the real edge (0, 0, 0).
        EXPECT_EQ(c.toIds(20), Ids());
        EXPECT_EQ(c.toIds(20).m_sheet, 65535);
    }
    RtgParcConvertor missing;
    // Deferring puts off reading the contents only; a file that does not exist is still refused by
    // `load` itself.
    EXPECT_FALSE(missing.load(11, (m_dir / "none.bin").wstring(), true));
    // Counts beyond the file's end, and another kind of file.
    std::string cut = graph_builder::encodeHydraTab({3, 0, 2});
    cut.resize(cut.size() - 1);
    RtgParcConvertor damaged;
    EXPECT_FALSE(damaged.load(11, put("cut.bin", cut), false));
    EXPECT_FALSE(damaged.load(11, put("other.bin", graph_builder::encodeTies({})), false));
    // A deferred file that turns out damaged converts nothing.
    ASSERT_TRUE(damaged.load(11, put("cut.bin", cut), true));
    // `load` has already returned true here, so the damage can only show in the conversions, as -1
    // and default ids.
    EXPECT_EQ(damaged.toEngine(Ids(11, 0, 0, false)), -1);
    EXPECT_EQ(damaged.toIds(0), Ids());
}

TEST_F(MultiMapTest, MapSlotsInOrderOfRegistrationUpTo128)
{
    const std::wstring path = put("hydra_tab.bin", graph_builder::encodeHydraTab({3, 0, 2}));
    MultiRtgConvertor multi;
    // Atlas 7 is registered before 3, so slots that followed the size of the atlas index would
    // come out the other way round.
    for (const int atlas : {7, 3}) {
        auto* c = new RtgParcConvertor;
        ASSERT_TRUE(c->load(atlas, path, true));
        ASSERT_TRUE(multi.addMap(atlas, c));
    }
    EXPECT_EQ(multi.atlasIds().slotOf(7), 0);
    EXPECT_EQ(multi.atlasIds().slotOf(3), 1);
    EXPECT_EQ(multi.toEngine(Ids(7, 2, 1, true)), 9);
    // Both maps use the same table, so the local number is 9 in each and only the slot bits tell
    // the two edges apart.
    EXPECT_EQ(multi.toEngine(Ids(3, 2, 1, true)), 9 | kSlot1);
    EXPECT_EQ(multi.toIds(9 | kSlot1), Ids(3, 2, 1, true));
    EXPECT_EQ(multi.toEngine(Ids(5, 0, 0, false)), -1);
    // Slot 2 has no map, which gives default ids just like a number beyond the parcels.
    EXPECT_EQ(multi.toIds(2u << 25), Ids());

    DynamicAtlasIDs ids;
    for (int atlas = 0; atlas < 128; ++atlas)
        ASSERT_EQ(ids.add(1000 + atlas), atlas);
    // Adding an atlas again returns the slot it already has, even when the table is full.
    EXPECT_EQ(ids.add(1000), 0);
    EXPECT_EQ(ids.add(5000), -1); // slot 128 would wrap into the bits of another map
    EXPECT_EQ(ids.slotOf(5000), -1);
    EXPECT_EQ(ids.atlasId(127), 1127);
    EXPECT_EQ(ids.atlasId(128), -1);
}

TEST_F(MultiMapTest, TiePointsAndTheirBoundingArea)
{
    GraphBinding binding;
    EXPECT_FALSE(binding.load((m_dir / "none.bin").wstring()));
    std::string cut = graph_builder::encodeTies({{4, 100, 200, 5}});
    cut.resize(cut.size() - 4);
    EXPECT_FALSE(binding.load(put("cut.bin", cut)));
    ASSERT_TRUE(binding.load(put("a.bin", graph_builder::encodeTies({{4, 100, 200, 5}, {7, 100, 200, 5}}))));
    // A second load adds to the first instead of replacing it. Edge 4 stands in both files with
    // the same point, which must not list it twice.
    ASSERT_TRUE(binding.load(put("b.bin", graph_builder::encodeTies({{4, 100, 200, 5}, {9, 300, 400, 5}}))));
    TiePoint point;
    ASSERT_TRUE(binding.tiePoint(7, point));
    EXPECT_EQ(point, (TiePoint{100, 200, 5}));
    EXPECT_FALSE(binding.tiePoint(6, point));
    std::uint32_t list[AbstractGraphQuery::kListSize];
    binding.edgesAt({100, 200, 5}, list);
    // The records name edges 4 and 7, but the list holds 5 and 6: each number with its lowest bit
    // flipped, the opposite direction, which leads away from the point. Element 0 of the list is
    // the count.
    EXPECT_EQ(std::vector<std::uint32_t>(list + 1, list + 1 + list[0]), (std::vector<std::uint32_t>{5, 6}));
    // Same coordinates but another third value: all three must match. The query at 500 further
    // down lies outside the x range 100 to 300 of the loaded points.
    binding.edgesAt({100, 200, 6}, list);
    EXPECT_EQ(list[0], 0u);
    binding.edgesAt({500, 200, 5}, list);
    EXPECT_EQ(list[0], 0u);
}

// Map A (atlas index 11): 1 -> 2 -> 3 and 3 -> 6, with the border at node 3. Map B (atlas index
// 12): 3 -> 4 -> 5 from the same border point. Map C (atlas index 13) has a border of its own.
class TwoMapsTest : public MultiMapTest {
protected:
    void SetUp() override
    {
        const std::uint32_t road = flagsOf(6, 7);
        const std::uint32_t border = road | RoutingFlags::bitMapBorder;
        put("a/graph.bin",
            graph_builder::encodeGraph(graphOf({{1, 2, 100, road}, {2, 3, 100, border}, {3, 6, 100, road}}), 7));
        // Tie records name the edge that arrives at the border. In A that is 2, the forward
        // direction of the second link; in B it is 1, the reverse of 3 -> 4.
        put("a/maptie.bin", graph_builder::encodeTies({{2, 100, 200, 5}}));
        put("b/graph.bin", graph_builder::encodeGraph(graphOf({{3, 4, 100, border}, {4, 5, 100, road}}), 7));
        put("b/maptie.bin", graph_builder::encodeTies({{1, 100, 200, 5}}));
        put("c/graph.bin", graph_builder::encodeGraph(graphOf({{7, 8, 100, border}}), 7));
        put("c/maptie.bin", graph_builder::encodeTies({{0, 900, 900, 1}}));
        put("binding_info.bin", graph_builder::encodeBindingInfo({{"andorra_vel", "austria_vel"}}));
        for (const int atlas : {11, 12, 13})
            m_ids.add(atlas);
    }
    // Slots are handed out as 0, 1, 2 in the order a, b, c, which must stay the order in which
    // `SetUp` adds atlases 11, 12, 13 to `m_ids`.
    void registerAll(MultiGraphData& graph)
    {
        int slot = 0;
        for (const char* map : {"a", "b", "c"}) {
            ASSERT_TRUE(graph.registerFile(slot, (m_dir / map / "graph.bin").wstring()));
            ASSERT_TRUE(graph.registerTieFile(slot, (m_dir / map / "maptie.bin").wstring(), false));
            ++slot;
        }
    }
    // Turns the counted list, with its length in element 0, into a vector that can be compared
    // whole.
    static std::vector<std::uint32_t> successors(AbstractGraphQuery& graph, std::uint32_t edge)
    {
        std::uint32_t list[AbstractGraphQuery::kListSize];
        graph.successors(edge, list);
        return std::vector<std::uint32_t>(list + 1, list + 1 + list[0]);
    }
    DynamicAtlasIDs m_ids;
};

TEST_F(TwoMapsTest, BorderEdgesContinueIntoTheNeighbouringMap)
{
    MultiGraphData graph(&m_pool, false);
    registerAll(graph);
    EXPECT_EQ(graph.flagByteValid(), -1);
    // From A's border edge into B, not back onto its own reverse.
    EXPECT_EQ(successors(graph, 2), (std::vector<std::uint32_t>{4, kSlot1 | 0}));
    // B's 4 -> 3 continues as A's 3 -> 2, the flipped number of tie edge 2. Edge 3 itself leads
    // away from the border, so the next check finds only its successor within A.
    EXPECT_EQ(successors(graph, kSlot1 | 1), (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(successors(graph, 3), (std::vector<std::uint32_t>{1}));
    // This was -1 after registration alone; the successor queries in between have made a graph
    // available.
    EXPECT_EQ(graph.flagByteValid(), 1);
    EXPECT_EQ(graph.edgeLength(kSlot1 | 2), 100);

    // The search crosses the border through the tie records.
    routing_test::Searcher searcher(graph);
    DualRouting& search = searcher.search;
    std::vector<std::uint32_t> route;
    EXPECT_TRUE(search.findRoute({{0, 0}}, {{kSlot1 | 2, 0}}, route));
    EXPECT_EQ(route, (std::vector<std::uint32_t>{0, 2, kSlot1 | 0, kSlot1 | 2}));
    EXPECT_TRUE(search.findRoute({{kSlot1 | 3, 0}}, {{1, 0}}, route));
    EXPECT_EQ(route, (std::vector<std::uint32_t>{kSlot1 | 3, kSlot1 | 1, 3, 1}));
    // Only edges with tie records cross: 3 -> 6 leaves the border point but has none.
    EXPECT_FALSE(search.findRoute({{kSlot1 | 3, 0}}, {{4, 0}}, route));

    // Edges of every slot in turn; a slot without a graph is passed over.
    MultiGraphData gaps(&m_pool, false);
    ASSERT_TRUE(gaps.registerFile(0, (m_dir / "a/graph.bin").wstring()));
    ASSERT_TRUE(gaps.registerFile(2, (m_dir / "c/graph.bin").wstring()));
    std::vector<std::uint32_t> seen;
    for (std::uint32_t cursor = 0xFFFFFFFF; gaps.nextEdge(cursor);)
        seen.push_back(cursor);
    // The walk yields one number per link, not per direction: A's three links give 0, 1, 2,
    // although its directed edges run from 0 to 5.
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 1, 2, 2u << 25}));
}

TEST_F(TwoMapsTest, DelayedTieFilesAreReadWithTheirPartnersOnly)
{
    MultiGraphData graph(&m_pool, true);
    registerAll(graph);
    EXPECT_TRUE(graph.loadPartners({(m_dir / "binding_info.bin").wstring()}, m_ids));
    EXPECT_FALSE(graph.tiesRead(0));
    EXPECT_EQ(successors(graph, 0), (std::vector<std::uint32_t>{2})); // not at a border: nothing read
    EXPECT_FALSE(graph.tiesRead(0));
    // Edge 2 ends at the border, so this query reads the ties of A and of its partner B. C is in
    // no pair and stays unread.
    EXPECT_EQ(successors(graph, 2), (std::vector<std::uint32_t>{4, kSlot1 | 0}));
    EXPECT_TRUE(graph.tiesRead(0));
    EXPECT_TRUE(graph.tiesRead(1));
    EXPECT_FALSE(graph.tiesRead(2));

    // A missing partner file fails but keeps what the others gave.
    MultiGraphData other(&m_pool, true);
    EXPECT_FALSE(other.loadPartners({(m_dir / "none.bin").wstring(), (m_dir / "binding_info.bin").wstring()}, m_ids));
}

TEST_F(TwoMapsTest, SettingsReachGraphsLoadedLaterAndFailedSlotsAnswerNothing)
{
    MultiGraphData graph(&m_pool, false);
    registerAll(graph);
    // Set after registration but before any query, so the graph container has to keep the speeds
    // and apply them when B's graph is loaded.
    graph.setRoadClassSpeeds(6, 36, 36, false);
    const int fastest = graph.edgeCost(ctFastest, ARouting::vtCar, kSlot1 | 2);
    // The division comes first and truncates: 16384 / 36 = 455, times the length 100 is 45500,
    // shifted right by 8 is 177.
    EXPECT_EQ(fastest, (16384 / 36 * 100) >> 8);
    put("d/graph.bin", "not a graph");
    // Registration succeeds because the file exists; its contents fail only on first use. From
    // then on the slot answers with zeros, impassable edges and empty lists. A missing file is
    // refused at once, as the last check shows.
    ASSERT_TRUE(graph.registerFile(3, (m_dir / "d/graph.bin").wstring()));
    const std::uint32_t failed = 3u << 25;
    EXPECT_EQ(graph.edgeLength(failed), 0);
    EXPECT_EQ(graph.flagWord(failed), 0u);
    EXPECT_FALSE(graph.passable(ARouting::vtCar, failed));
    EXPECT_EQ(successors(graph, failed), (std::vector<std::uint32_t>{}));
    EXPECT_FALSE(graph.registerFile(4, (m_dir / "none.bin").wstring()));
}

TEST_F(MultiMapTest, BasicToTransitBothWays)
{
    // Transit edge 0: [4, 7]; transit edge 1: [10, 13, 20]; transit edge 2: [13] again.
    const std::vector<std::vector<std::uint32_t>> lists{{4, 7}, {10, 13, 20}, {13}};
    const std::wstring v2 = put("v2.bin", graph_builder::encodeBasicToTransit(lists, 2));
    const std::wstring v3 = put("v3.bin", graph_builder::encodeBasicToTransit(lists, 3));
    for (const auto& [path, pool] :
         {std::pair{v2, &m_pool}, std::pair{v3, &m_pool}, std::pair{v3, static_cast<MemPool2*>(nullptr)}}) {
        // Runs for both file versions through the pool, and for version 3 without one. The cast in
        // the list above gives all pairs the same type, which a bare nullptr would not.
        MultiBasicToTransit map(pool);
        ASSERT_TRUE(map.registerFile(1, path));
        EXPECT_EQ(map.toBasic(kSlot1 | 2), (std::vector<std::uint32_t>{kSlot1 | 10, kSlot1 | 13, kSlot1 | 20}));
        // Transit edge 1 is number 2 forwards and 3 backwards. Backwards, the list 10, 13, 20 is
        // read from its end with each direction flipped: 21, 12, 11.
        EXPECT_EQ(map.toBasic(kSlot1 | 3), (std::vector<std::uint32_t>{kSlot1 | 21, kSlot1 | 12, kSlot1 | 11}));
        EXPECT_EQ(map.toTransit(kSlot1 | 13), kSlot1 | 2); // the first occurrence wins
        EXPECT_EQ(map.toTransit(kSlot1 | 12), kSlot1 | 3);
        // The list of transit edge 0 holds 7, so its opposite 6 belongs to the reverse of that
        // transit edge, number 1.
        EXPECT_EQ(map.toTransit(kSlot1 | 6), kSlot1 | 1);
        EXPECT_EQ(map.toTransit(kSlot1 | 30), -1);
        // Number 6 would be transit edge 3, but the file has only three lists, 0 to 2.
        EXPECT_EQ(map.toBasic(kSlot1 | 6), (std::vector<std::uint32_t>{}));
        EXPECT_EQ(map.toTransit(13), -1); // slot 0 has no file
        BasicToTransitPacked direct;
        direct.setPool(pool);
        ASSERT_TRUE(direct.load(1, path));
        EXPECT_EQ(direct.toTransit(13), -1); // another slot than the one loaded
    }
}

TEST_F(MultiMapTest, DamagedBasicToTransitFilesAreRefused)
{
    const std::string v2 = graph_builder::encodeBasicToTransit({{10}, {11}}, 2);
    std::string skipped = v2;
    skipped[12 + 12] = 4; // the second record names transit edge 4 instead of 2
    std::string growing = graph_builder::encodeBasicToTransit({{10, 11}, {12}}, 3);
    growing[12 + 4] = 1; // end table 2, 1: decreasing
    std::string longList = graph_builder::encodeBasicToTransit({{10}, {11}}, 3);
    longList[12 + 4] = 100; // the list would run past the file
    std::string huge = v2;
    // These bytes lie in the 12-byte header and the records behind it are intact, so the refusal
    // has to come from the header value.
    huge[8] = huge[9] = huge[10] = '\xFF';
    for (const auto& [name, bytes] :
         {std::pair{"skipped", skipped}, std::pair{"growing", growing}, std::pair{"long", longList},
          std::pair{"huge", huge}, std::pair{"cut", v2.substr(0, v2.size() - 2)}}) {
        BasicToTransitPacked map;
        EXPECT_FALSE(map.load(0, put(name, bytes))) << name;
        EXPECT_EQ(map.toTransit(20), -1) << name;
        // An intact file would return its first list here, so an empty answer shows that a refused
        // load leaves nothing behind.
        EXPECT_EQ(map.toBasic(0), (std::vector<std::uint32_t>{})) << name;
    }
    MultiBasicToTransit multi(nullptr);
    // The same damaged file is accepted at registration and then answers as if it were empty; only
    // a missing file makes registration fail.
    ASSERT_TRUE(multi.registerFile(0, put("skipped", skipped)));
    EXPECT_EQ(multi.toTransit(20), -1);
    EXPECT_EQ(multi.toBasic(0), (std::vector<std::uint32_t>{}));
    EXPECT_FALSE(multi.registerFile(0, (m_dir / "none").wstring()));
}

} // namespace
