// The routing graph reader: the file layout of each version, records and rings, costs, speeds,
// passability, turn tables, and damaged files.

#include "graph_dump.h"
#include "graph_fixtures.h"
#include "graph_writer.h"
#include "routing/a_routing.h"
#include "routing/graph_data.h"

#include "tests/support/test_support.h"

#include "common/exception.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <sstream>

namespace {

using graph_builder::EdgeRecord;
using graph_builder::GraphFile;
using routing::GraphData2;
using routing::RoutingFlags;

constexpr std::uint32_t kCar = routing::ARouting::vtCar;
constexpr std::uint32_t kTruck = routing::ARouting::vtTruck;
constexpr std::uint32_t kPedestrian = routing::ARouting::vtPedestrian;

using routing_test::flagsOf;
using routing_test::graphOf;
using routing_test::Road;

// Common ground for the tests: a directory of its own, one block pool for the graphs, and the
// graphs themselves. Edge numbers used with the reader are directed: record i is edge 2i in its
// stored direction and 2i+1 the other way.
class GraphFileTest : public ::testing::Test {
protected:
    std::wstring write(const GraphFile& graph, std::uint32_t version, const std::string& name = "graph.bin")
    {
        return writeBytes(graph_builder::encodeGraph(graph, version), name);
    }
    std::wstring writeBytes(const std::string& bytes, const std::string& name = "graph.bin")
    {
        orbisk::test::writeFile(m_dir / name, bytes);
        return (m_dir / name).wstring();
    }
    // Each graph gets a file name from its place in the list (graph1.bin, graph2.bin), because
    // records are read from the file after loading too and a second graph must not overwrite the
    // first one's file. The returned reference stays valid as the list grows, since the list holds
    // pointers.
    GraphData2& load(const GraphFile& graph, std::uint32_t version)
    {
        m_graphs.push_back(std::make_unique<GraphData2>());
        const std::string name = "graph" + std::to_string(m_graphs.size()) + ".bin";
        EXPECT_TRUE(m_graphs.back()->load(write(graph, version, name), &m_pool));
        return *m_graphs.back();
    }
    // The reader fills the array with the count in slot 0 and the edges from slot 1 on; the helper
    // turns that into a vector. Exceptions of the walk pass through to the caller.
    std::vector<std::uint32_t> successors(GraphData2& graph, std::uint32_t edge)
    {
        std::uint32_t list[GraphData2::kListSize];
        graph.successors(edge, list);
        return std::vector<std::uint32_t>(list + 1, list + 1 + list[0]);
    }
    std::string dump(const std::wstring& path)
    {
        std::ostringstream out;
        graph_builder::dumpGraph(std::filesystem::path(path).string(), out);
        return out.str();
    }

    // Members are destroyed in reverse order: first the graphs, then the pool they were loaded
    // with, and the directory holding their files last.
    orbisk::test::TempDir m_dir;
    routing::MemPool2 m_pool{16 * 1024, 1};
    std::vector<std::unique_ptr<GraphData2>> m_graphs;
};

TEST_F(GraphFileTest, LayoutOfEachVersion)
{
    // Two edges between nodes 1 and 2; the second is too long for a packed record.
    const GraphFile graph =
        graphOf({{1, 2, 120, flagsOf(6, 2)}, {2, 1, 70000, flagsOf(0, 6, RoutingFlags::dcForward)}});
    // Version 4 has a 20-byte header and 16-byte records, so two edges end at 52, and the 256-byte
    // speed table puts the turns at 308.
    const std::string v4 = dump(write(graph, 4, "v4.bin"));
    for (const char* line : {"edge 0 at 20:", "edge 1 at 36:", "speed table at 52 ", "allowed turns at 308\n"})
        EXPECT_NE(v4.find(line), std::string::npos) << line << "\n" << v4;
    // Version 7 has a 28-byte header and 10-byte records. The length 70000 exceeds 16 bits, so
    // edge 1 points to a 12-byte extra record at 48, which moves the speed table to 60.
    const std::string v7 = dump(write(graph, 7, "v7.bin"));
    for (const char* line : {"1 extra records", "edge 0 at 28:", "edge 1 at 38 (extra record 0 at 48)",
                             "speed table at 60 ", "length 70000 dm"})
        EXPECT_NE(v7.find(line), std::string::npos) << line << "\n" << v7;
    EXPECT_NE(dump(write(graph, 5, "v5.bin")).find("edge 1 at 34 (extra record 0 at 44)"), std::string::npos);
    // The colon right after the offset matters: edge 1 has no extra record here, although its
    // length needed one in versions 5 and 7.
    EXPECT_NE(dump(write(graph, 6, "v6.bin")).find("edge 1 at 40:"), std::string::npos);

    // Every version reads back the same records.
    for (std::uint32_t version = 4; version <= 7; ++version) {
        GraphData2& g = load(graph, version);
        EXPECT_EQ(g.edgeCount(), 2);
        EXPECT_EQ(g.flagByteValid(), version >= 6 ? 1 : 0) << version;
        // Asking with the odd number shows that both directions of a road lead to the same record.
        for (std::uint32_t i = 0; i < 2; ++i)
            EXPECT_EQ(g.readEdge(2 * i + 1), graph.records[i]) << version << " " << i;
    }
}

TEST_F(GraphFileTest, PackedLinksAreDifferencesToTheEdgeNumber)
{
    GraphFile graph = graphOf({});
    graph.records.assign(400, EdgeRecord{10, 0, 0, 0});
    // Each edge is linked to itself, a ring of one, so the differences are 0 and fit a packed
    // record.
    for (std::uint32_t i = 0; i < 400; ++i)
        graph.records[i] = EdgeRecord{10, 0, 2 * i, 2 * i + 1};
    // Record 100 is edges 200 and 201; both links lie a few numbers away, one of them below, so
    // the difference must keep its sign.
    graph.records[100] = EdgeRecord{10, 0, 196, 206};
    // Counted from edge 202, the first link is 498 away and fits, while the second is 32768 away,
    // one more than a signed 16-bit value holds. The edge it names does not exist, which does no
    // harm here because the link is read but not followed.
    graph.records[101] = EdgeRecord{10, 0, 700, 202 + 32767 + 1}; // the last link does not fit: extra record
    GraphData2& g = load(graph, 7);
    EXPECT_EQ(g.extraCount(), 1u);
    EXPECT_EQ(g.readEdge(200), (EdgeRecord{10, 0, 196, 206}));
    EXPECT_EQ(g.readEdge(203), graph.records[101]);
}

TEST_F(GraphFileTest, SuccessorsFollowTheRingOfTheEndNode)
{
    // A junction 0 with three roads, a dead end at 3, and a loop road at node 2.
    GraphData2& g = load(graphOf({{1, 0, 10, 0}, {0, 2, 10, 0}, {3, 0, 10, 0}, {2, 2, 10, 0}}), 4);
    // Edge 0 arrives at node 0, where edges 1, 2 and 5 leave. Edge 1 is the way back and is left
    // out, so the walk begins after it and gives 2 and 5.
    EXPECT_EQ(successors(g, 0), (std::vector<std::uint32_t>{2, 5}));
    EXPECT_EQ(successors(g, 4), (std::vector<std::uint32_t>{1, 2}));
    // Edge 5 ends at the dead end, where only its own reverse, edge 4, leaves: the list is empty,
    // not a U-turn.
    EXPECT_EQ(successors(g, 5), (std::vector<std::uint32_t>{}));
    EXPECT_EQ(successors(g, 2), (std::vector<std::uint32_t>{6, 7}));
    // The loop road leaves node 2 in both directions. Arriving on 6, only its reverse 7 is
    // dropped, so 6 may follow itself.
    EXPECT_EQ(successors(g, 6), (std::vector<std::uint32_t>{3, 6}));

    // 0xFFFFFFFF stands for "before the first". The cursor counts records, not directed edges, and
    // returns to this value at the end, ready for another pass.
    std::uint32_t cursor = 0xFFFFFFFF;
    std::vector<std::uint32_t> seen;
    while (g.nextEdge(cursor))
        seen.push_back(cursor);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(cursor, 0xFFFFFFFFu);
    GraphData2& empty = load(graphOf({}), 4);
    EXPECT_FALSE(empty.nextEdge(cursor));
    EXPECT_EQ(cursor, 0xFFFFFFFFu);
}

TEST_F(GraphFileTest, DamagedRingsAndLinksAreRefusedWhenWalked)
{
    // Sixteen roads leave node 0 besides the one arrived on: more than the lists hold.
    std::vector<Road> star;
    for (std::uint64_t k = 0; k < 17; ++k)
        star.push_back({0, k + 1, 10, 0});
    GraphData2& crowded = load(graphOf(star), 4);
    // Edge 1 arrives at node 0 against road 0, leaving 16 others to list. With one road fewer
    // there are 15, which is the largest list that still passes.
    EXPECT_THROW(successors(crowded, 1), velm::exception);
    star.pop_back();
    EXPECT_EQ(successors(load(graphOf(star), 4), 1).size(), 15u);

    // A ring that runs 1 -> 2 -> 4 -> 2 -> ... and never returns to 1.
    GraphFile open = graphOf({});
    // The third value is the link of edge 2i, the fourth that of edge 2i+1. Record 0 sends 1 to 2,
    // record 1 sends 2 to 4 and record 2 sends 4 back to 2, so a walk that waited only for its
    // start would not end.
    open.records = {EdgeRecord{10, 0, 0, 2}, EdgeRecord{10, 0, 4, 0}, EdgeRecord{10, 0, 2, 0}};
    GraphData2& g = load(open, 5);
    EXPECT_THROW(successors(g, 0), velm::exception);

    // Links to edges the file does not have, and an extra record beyond the extra count.
    GraphFile outside = graphOf({});
    outside.records = {EdgeRecord{10, 0, 0, 9}};
    GraphData2& h = load(outside, 4);
    // Loading accepts the bad link; the failure comes when edge 1, the reverse of edge 0, leads on
    // to 9 in a file that has only edges 0 and 1.
    EXPECT_THROW(successors(h, 0), velm::exception);
    EXPECT_THROW(h.readEdge(2), velm::exception);
    // This is record 0x3FFFFFFF; times 16 bytes, its offset no longer fits 32 bits, so a wrapped
    // product must not pass for a valid place.
    EXPECT_THROW(h.flagWord(0x7FFFFFFF), velm::exception);

    std::string bytes = graph_builder::encodeGraph(graphOf({{1, 2, 70000, 0}}), 7);
    // The packed record of edge 0 starts at 28. The word at offset 6 is the high half of the extra
    // record's number and the word at 8 the low half: 1 * 65536 + 2 = 65538.
    bytes[28 + 6] = 1; // extra record 65538, where the file has one
    bytes[28 + 8] = 2;
    GraphData2 far;
    ASSERT_TRUE(far.load(writeBytes(bytes, "far.bin"), &m_pool));
    try {
        far.readEdge(0);
        FAIL() << "an extra record beyond the file was read";
    } catch (const velm::exception& ex) {
        EXPECT_NE(std::string(ex.what()).find("extra record 65538"), std::string::npos) << ex.what();
    }
}

TEST_F(GraphFileTest, FilesThatDoNotHoldTogetherAreNotLoaded)
{
    GraphFile turns = graphOf({{1, 0, 10, 0}, {0, 2, 10, 0}});
    const std::string good = graph_builder::encodeGraph(turns, 4);
    // Returns a copy of the good file with one little-endian word replaced. In the header, offset
    // 0 is the magic, 4 the version, 8 the edge count and 12 a turn count.
    auto withWord = [&good](std::size_t at, std::uint32_t value) {
        std::string bytes = good;
        for (int b = 0; b < 4; ++b)
            bytes[at + b] = static_cast<char>((value >> (8 * b)) & 0xFF);
        return bytes;
    };
    GraphFile crowded = turns;
    // The targets 0 to 3 all exist, so the number of turns from edge 0 is the only thing wrong;
    // repeated targets count as well.
    for (std::uint32_t k = 0; k < 16; ++k)
        crowded.prohibitedTurns.push_back({0, k % 4});
    GraphFile unsorted = turns;
    unsorted.allowedTurns = {{2, 1}, {0, 2}};
    std::string unsortedBytes = graph_builder::encodeGraph(unsorted, 4);
    // The encoder writes the turns in order, so the disorder has to be made in the bytes: the two
    // 8-byte turns at 308 and 316 change places.
    std::swap_ranges(unsortedBytes.begin() + 308, unsortedBytes.begin() + 316, unsortedBytes.begin() + 316);
    GraphFile foreign = turns;
    foreign.allowedTurns = {{0, 9}};

    struct Case {
        const char* what;
        std::string bytes;
    };
    // The large counts test the arithmetic too: 0x80000000 records would need edge numbers beyond
    // 32 bits, and 0x20000000 turns of 8 bytes make exactly 2^32, which wraps to 0 in 32 bits.
    const Case cases[] = {
        {"wrong magic", withWord(0, 0xABCD0572)},
        {"version 3", withWord(4, 3)},
        {"version 8", withWord(4, 8)},
        {"speed table cut short", good.substr(0, good.size() - 1)},
        {"header only", good.substr(0, 20)},
        {"edge count beyond the file", withWord(8, 1000)},
        {"edge count beyond the format", withWord(8, 0x80000000)},
        {"turn count beyond the file", withWord(12, 0x20000000)},
        {"sixteen turns from one edge", graph_builder::encodeGraph(crowded, 4)},
        {"unsorted turn table", unsortedBytes},
        {"turn to an edge the file lacks", graph_builder::encodeGraph(foreign, 4)},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        GraphData2 g;
        EXPECT_FALSE(g.load(writeBytes(c.bytes, "bad.bin"), &m_pool)) << c.what;
        EXPECT_EQ(g.edgeCount(), 0) << c.what;
    }
    // The same object loads after a refusal, and the unchanged bytes are accepted, so the cases
    // above fail because of their changes.
    GraphData2 g;
    EXPECT_FALSE(g.load((m_dir / "missing.bin").wstring(), &m_pool));
    EXPECT_TRUE(g.load(writeBytes(good, "good.bin"), &m_pool));
}

TEST_F(GraphFileTest, RecordsReadAfterTheFileShrankAreAFailureNotOldBytes)
{
    const std::wstring path = write(graphOf({{1, 2, 10, 0}, {2, 3, 20, 0}}), 4);
    GraphData2 g;
    ASSERT_TRUE(g.load(path, &m_pool));
    // Record 1 occupies bytes 36 to 51, so cutting the file at 30 removes it completely after a
    // successful load.
    std::filesystem::resize_file(std::filesystem::path(path), 30);
    try {
        g.readEdge(2);
        FAIL() << "a record outside the file was served";
    } catch (const velm::exception& ex) {
        EXPECT_NE(std::string(ex.what()).find("GraphData2 - readBlock failed"), std::string::npos) << ex.what();
    }
}

TEST_F(GraphFileTest, TurnTablesAnswerPerFromEdge)
{
    GraphFile graph = graphOf({{1, 0, 10, 0}, {0, 2, 10, 0}, {0, 3, 10, 0}});
    // The turns of edge 0 are given apart and must come back together. Edge 3 does not start where
    // edge 5 ends: loading checks that turns name existing edges, not that these meet.
    graph.allowedTurns = {{0, 2}, {5, 3}, {0, 4}};
    graph.prohibitedTurns = {{0, 4}};
    GraphData2& g = load(graph, 6);
    std::uint32_t list[GraphData2::kListSize];
    g.allowedTurns(0, list);
    EXPECT_EQ(std::vector<std::uint32_t>(list + 1, list + 1 + list[0]), (std::vector<std::uint32_t>{2, 4}));
    g.allowedTurns(5, list);
    EXPECT_EQ(list[0], 1u);
    // The array still holds the answer for edge 5, so an edge without turns must write a count of
    // 0.
    g.allowedTurns(1, list);
    EXPECT_EQ(list[0], 0u);
    g.prohibitedTurns(0, list);
    EXPECT_EQ(list[0], 1u);
    g.prohibitedTurns(6, list);
    EXPECT_EQ(list[0], 0u);
}

TEST_F(GraphFileTest, SpeedsAndTimeFactors)
{
    GraphFile graph = graphOf({{1, 2, 1000, flagsOf(3, 4)}, {2, 3, 1000, flagsOf(3, 4, 2, true)}});
    graph.speeds[RoutingFlags::speedIndexOf(3, 4, false)] = 36;
    graph.speeds[RoutingFlags::speedIndexOf(3, 4, true)] = 200;
    graph.speeds[5] = 0;
    GraphData2& g = load(graph, 4);
    const unsigned rural = RoutingFlags::speedIndexOf(3, 4, false);
    // The factor is 16384 / speed, rounded down: 16384 / 36 gives 455. The time cost is factor *
    // length / 256, here 455 * 1000 / 256 = 1777.
    EXPECT_EQ(g.timeFactor(rural), 455u);
    EXPECT_EQ(g.edgeCost(routing::ctFastest, kCar, 0), 1777);
    EXPECT_EQ(g.edgeCost(routing::ctShortest, kCar, 1), 1000);
    // A stored speed of 0 is read as 1, which keeps the division for the factor defined.
    EXPECT_EQ(g.speed(5), 1);
    EXPECT_EQ(g.timeFactor(5), 16384u);
    EXPECT_EQ(g.edgeSpeed(kTruck, 2), 150);
    EXPECT_EQ(g.edgeSpeed(kCar, 2), 200);
    EXPECT_EQ(g.edgeSpeed(kPedestrian, 2), 5);

    // Preferences are clamped to 0.01 ... 2.0 and rebuilt from the speeds.
    g.setRoadClassPreference(3, 5.0);
    EXPECT_EQ(g.timeFactor(rural), 227u);
    g.setRoadClassPreference(3, 0.0);
    EXPECT_EQ(g.timeFactor(rural), 45500u);
    g.clearRoadClassPreferences();
    EXPECT_EQ(g.timeFactor(rural), 455u);

    // Class speeds, capped by the speed category when asked; values above a byte clamp to 255.
    g.setRoadClassSpeeds(3, 100, 60, true);
    // Category 1 caps at 45, below both class speeds, while category 6 leaves 100 and 60 alone.
    // Class 4 keeps its 50, as only the named class changes.
    EXPECT_EQ(g.speed(RoutingFlags::speedIndexOf(3, 1, false)), 45);
    EXPECT_EQ(g.speed(RoutingFlags::speedIndexOf(3, 1, true)), 45);
    EXPECT_EQ(g.speed(RoutingFlags::speedIndexOf(3, 6, false)), 100);
    EXPECT_EQ(g.speed(RoutingFlags::speedIndexOf(3, 6, true)), 60);
    EXPECT_EQ(g.speed(RoutingFlags::speedIndexOf(4, 6, false)), 50);
    // With the cap, 1000 ends at the 130 of category 0, and the urban 0 is raised to 1. Without
    // the cap only the byte limit of 255 remains.
    g.setRoadClassSpeeds(9, 1000, 0, true);
    EXPECT_EQ(g.speed(RoutingFlags::speedIndexOf(9, 0, false)), 130);
    EXPECT_EQ(g.speed(RoutingFlags::speedIndexOf(9, 0, true)), 1);
    g.setRoadClassSpeeds(9, 1000, 300, false);
    EXPECT_EQ(g.speed(RoutingFlags::speedIndexOf(9, 0, false)), 255);
    EXPECT_EQ(g.speed(RoutingFlags::speedIndexOf(9, 0, true)), 255);
}

TEST_F(GraphFileTest, CostsSaturateInsteadOfWrapping)
{
    const std::uint32_t ferry = flagsOf(8, 0);
    GraphFile graph = graphOf({{1, 2, 4000000, ferry}, {2, 3, 0xFFFFFFF0, flagsOf(6, 0, 2, true)}});
    graph.speeds[RoutingFlags::speedIndexOf(8, 0, false)] = 1;
    GraphData2& g = load(graph, 4);
    g.setRoadClassPreference(8, 0.0);
    // Speed 1 gives the factor 16384, and preference 0.01 raises it to 1638400. Times 4000000 /
    // 256 that is about 2.56 * 10^10, far above INT_MAX.
    EXPECT_EQ(g.edgeCost(routing::ctFastest, kCar, 0), INT_MAX);
    EXPECT_EQ(g.edgeCost(routing::ctFastestTransit, kCar, 1), INT_MAX);
    // The length 0xFFFFFFF0 alone exceeds INT_MAX and would turn into -16 as a plain int.
    EXPECT_EQ(g.edgeCost(routing::ctShortest, kCar, 2), INT_MAX);
    EXPECT_EQ(g.edgeLength(3), INT_MAX);
    g.setUrbanFactor(12.5, 8.1);
    EXPECT_EQ(g.edgeCost(routing::ctCheapest, kCar, 2), INT_MAX);
    // The ferry is not urban, so the consumption ratio leaves its length alone, and so does the
    // class preference, which acts on time costs.
    EXPECT_EQ(g.edgeCost(routing::ctCheapest, kCar, 0), 4000000);
}

TEST_F(GraphFileTest, CheapestCostWeighsUrbanEdgesByTheConsumptionRatio)
{
    GraphData2& g = load(graphOf({{1, 2, 1000, flagsOf(6, 3, 2, true)}, {2, 3, 1000, flagsOf(6, 3)}}), 4);
    EXPECT_EQ(g.edgeCost(routing::ctCheapest, kCar, 0), 1000);
    g.setUrbanFactor(12.5, 8.1);
    // 12.5 / 8.1 is about 1.543, which weighs the urban 1000 to 1543; the rural edge 2 stays at
    // 1000.
    EXPECT_EQ(g.edgeCost(routing::ctCheapest, kCar, 0), 1543);
    EXPECT_EQ(g.edgeCost(routing::ctCheapestTransit, kCar, 2), 1000);
    // A zero divisor makes the factor 1.0, so urban edges cost their plain length again.
    g.setUrbanFactor(12.5, 0.0);
    EXPECT_DOUBLE_EQ(g.urbanFactor(), 1.0);
    // The urban bit comes from the override; the time cost keeps the stored speed index.
    g.setUrbanFactor(2.0, 1.0);
    g.setFlagsOverride(2, static_cast<int>(flagsOf(0, 7, 2, true)));
    EXPECT_EQ(g.edgeCost(routing::ctCheapest, kCar, 2), 2000);
    EXPECT_EQ(g.edgeCost(routing::ctFastest, kCar, 2), static_cast<int>((16384 / 50) * 1000 / 256));
    // -1 removes the override. It was set and removed through edge 2, and edge 3 then shows the
    // stored flags: an override belongs to the road, not to one direction.
    g.setFlagsOverride(2, -1);
    EXPECT_EQ(g.flagWord(3), flagsOf(6, 3));
}

TEST_F(GraphFileTest, PassabilityByDirectionRestrictionAndTruck)
{
    const std::uint32_t both = flagsOf(6, 3);
    GraphData2& g = load(graphOf({{1, 2, 10, flagsOf(6, 3, RoutingFlags::dcClosed)},
                                  {2, 3, 10, flagsOf(6, 3, RoutingFlags::dcBackward)},
                                  {3, 4, 10, both | RoutingFlags::bitRestricted2},
                                  {4, 5, 10, both | RoutingFlags::bitTruckNoBackward},
                                  {5, 6, 10, both | RoutingFlags::bitTruckRecord | RoutingFlags::bitTruckNoForward}}),
                         4);
    struct Case {
        std::uint32_t edge;
        bool car;
        bool truck;
    };
    // Edge 2 runs against the one-way road and edge 3 along it. Edge 7 is shut to trucks by its
    // no-backward bit, yet edge 8 is open despite the no-forward bit: the truck record mark hands
    // the decision to the side file, and this graph has none.
    const Case cases[] = {{0, false, false}, {1, false, false}, {2, false, false}, {3, true, true}, {4, false, false},
                          {5, false, false}, {6, true, true},   {7, true, false},  {8, true, true}, {9, true, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(g.passable(kCar, c.edge), c.car) << c.edge;
        EXPECT_EQ(g.passable(kTruck, c.edge), c.truck) << c.edge;
    }
    // Closing an edge through an override, and opening it again.
    g.setFlagsOverride(6, static_cast<int>(flagsOf(6, 3, RoutingFlags::dcClosed)));
    EXPECT_FALSE(g.passable(kCar, 7));
    g.setFlagsOverride(7, -1);
    EXPECT_TRUE(g.passable(kCar, 7));
}

TEST_F(GraphFileTest, TruckSideFileBesideTheGraphDecidesMarkedEdges)
{
    const std::uint32_t marked = flagsOf(6, 3) | RoutingFlags::bitTruckRecord;
    // The entry is for record 1, so its height limit of 35 applies to edges 2 and 3. The name
    // follows from net.bin by the rule checked below.
    orbisk::test::writeFile(m_dir / "net_truck.bin", graph_builder::encodeTruck({{1, routing::tlHeight, 35}}, 3));
    GraphData2 g;
    ASSERT_TRUE(g.load(write(graphOf({{1, 2, 10, marked}, {2, 3, 10, marked}}), 6, "net.bin"), &m_pool));
    EXPECT_EQ(GraphData2::truckFilePath(L"/maps/a/transit.bin"), L"/maps/a/transit_truck.bin");
    EXPECT_EQ(GraphData2::truckFilePath(L"graph.bin"), L"graph_truck.bin");
    // The dot belongs to a directory, not to an extension, so the suffix goes at the very end.
    EXPECT_EQ(GraphData2::truckFilePath(L"D:\\atlas\\m.1\\graph"), L"D:\\atlas\\m.1\\graph_truck");
    const routing::TruckLimits tall{{routing::tlHeight, 40}};
    // Before the vehicle's limits are set there is nothing to compare, and the marked edge stays
    // open. With height 40 against 35 it closes in both directions, while edge 0, marked but
    // without an entry, stays open.
    EXPECT_TRUE(g.passable(kTruck, 2));
    g.setTruckLimits(&tall);
    EXPECT_FALSE(g.passable(kTruck, 2));
    EXPECT_FALSE(g.passable(kTruck, 3));
    EXPECT_TRUE(g.passable(kTruck, 0));
    EXPECT_TRUE(g.passable(kCar, 2));
}

} // namespace
