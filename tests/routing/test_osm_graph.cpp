// The graph builder: a small extract of our own, written as version 4 and 7 files and listed by
// the dump; and the real extracts of Monaco and Andorra, whose graphs are checked edge by edge
// against a reading of the extract made here, independently of the builder.

#include "graph_dump.h"
#include "osm_graph.h"
#include "routing/graph_data.h"
#include "routing/routing_flags.h"

#include "tests/support/test_support.h"

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unordered_map>
#include <unordered_set>

namespace {

using graph_builder::OsmGraph;
using routing::GraphData2;
using routing::RoutingFlags;

// Node 1 and node 2 lie 12 m apart; way 20 returns from 2 to 1 over node 3, some 7.8 km away.
constexpr const char* kTinyExtract = R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="test">
  <node id="1" version="1" lat="43.7300" lon="7.4200"/>
  <node id="2" version="1" lat="43.7301" lon="7.4201"/>
  <node id="3" version="1" lat="43.7651" lon="7.4201"/>
  <node id="4" version="1" lat="43.7300" lon="7.4300"/>
  <way id="10" version="1">
    <nd ref="1"/><nd ref="2"/>
    <tag k="highway" v="residential"/><tag k="oneway" v="yes"/><tag k="maxheight" v="3.5"/>
    <tag k="maxspeed" v="30"/>
  </way>
  <way id="20" version="1">
    <nd ref="2"/><nd ref="3"/><nd ref="1"/>
    <tag k="highway" v="primary"/>
  </way>
  <way id="30" version="1">
    <nd ref="4"/><nd ref="1"/>
    <tag k="highway" v="footway"/>
  </way>
  <relation id="40" version="1">
    <member type="way" ref="10" role="from"/><member type="node" ref="2" role="via"/>
    <member type="way" ref="20" role="to"/>
    <tag k="type" v="restriction"/><tag k="restriction" v="no_left_turn"/>
  </relation>
</osm>
)";

std::string dumpOf(const std::filesystem::path& path)
{
    std::ostringstream out;
    EXPECT_TRUE(graph_builder::dumpGraph(path.string(), out)) << out.str();
    return out.str();
}

TEST(GraphBuilder, SmallExtractAsVersionFourAndSeven)
{
    orbisk::test::TempDir dir;
    orbisk::test::writeFile(dir / "tiny.osm", kTinyExtract);
    const OsmGraph built = graph_builder::buildFromOsm((dir / "tiny.osm").string());
    ASSERT_EQ(built.edges.size(), 2u);
    EXPECT_EQ(built.edges[0].nodes, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(built.edges[1].nodes, (std::vector<std::int64_t>{2, 3, 1}));
    const auto& records = built.graph.records;
    EXPECT_NEAR(records[0].length, 136, 2);
    EXPECT_GT(records[1].length, 65535u);
    EXPECT_EQ(RoutingFlags(records[0].flags).directionCode(), RoutingFlags::dcForward);
    EXPECT_EQ(RoutingFlags(records[0].flags).roadClass(), RoutingFlags::frcLocalRoad);
    EXPECT_EQ(RoutingFlags(records[0].flags).speedCategory(), 1u); // 30 km/h: the 45 above, nearer in time than 15
    EXPECT_TRUE(RoutingFlags(records[0].flags).has(RoutingFlags::bitTruckRecord | RoutingFlags::bitTurnRestrictions));
    EXPECT_EQ(RoutingFlags(records[1].flags).roadClass(), RoutingFlags::frcOtherMajorRoad);
    // No left turn from way 10 at node 2 into way 20.
    EXPECT_EQ(built.graph.prohibitedTurns, (std::vector<graph_builder::Turn>{{0, 2}}));
    ASSERT_EQ(built.truck.size(), 1u);
    EXPECT_EQ(built.truck[0].edgeIndex, 0u);
    EXPECT_EQ(built.truck[0].value, 35);

    graph_builder::writeFile((dir / "v4.bin").string(), graph_builder::encodeGraph(built.graph, 4));
    graph_builder::writeFile((dir / "v7.bin").string(), graph_builder::encodeGraph(built.graph, 7));
    const std::string v4 = dumpOf(dir / "v4.bin");
    for (const char* text : {"version 4", "2 edges", "edge 0 at 20:", "edge 1 at 36:", "speed table at 52 ",
                             "allowed turns at 308\n", "prohibited 0 -> 2"})
        EXPECT_NE(v4.find(text), std::string::npos) << text << "\n" << v4;
    const std::string v7 = dumpOf(dir / "v7.bin");
    for (const char* text :
         {"version 7", "2 edges, 1 extra records", "edge 0 at 28:", "edge 1 at 38 (extra record 0 at 48)",
          "speed table at 60 ", "  48: 15 40 40 40 40 40 40 40"})
        EXPECT_NE(v7.find(text), std::string::npos) << text << "\n" << v7;
}

// A posted speed, or the one a country's law implies, takes the speed category nearest to it in
// travel time: town streets signed 30 or 40 km/h (or 25 mph) are not timed at walking pace, nor
// roads signed 80 km/h (or 55 mph) at 65.
TEST(GraphBuilder, PostedSpeedsTakeTheCategoryNearestInTravelTime)
{
    const struct {
        const char* maxspeed;
        unsigned category;
    } cases[] = {{"50", 2}, {"60", 3}, {"70", 3}, {"100", 4}, {"120", 5}, {"130", 6}, {"45", 1}, {"10", 0},
                 {"20", 0}, {"30", 1}, {"40", 1}, {"80", 4}, {"25 mph", 1}, {"55 mph", 4}, {"150", 6},
                 {"walk", 0}, {"30 mph", 1}, {"none", 7}, {"signals", 7}, {nullptr, 7},
                 // A country's implicit limits: Denmark's towns, German motorways (none), a zone.
                 {"DK:urban", 2}, {"DE:motorway", 7}, {"FR:motorway", 6}, {"DE:zone30", 1}, {"XX:unknown", 7}};
    std::string xml = R"(<?xml version="1.0"?><osm version="0.6">)";
    for (std::size_t k = 0; k <= std::size(cases); ++k)
        xml += "<node id=\"" + std::to_string(k + 1) + "\" version=\"1\" lat=\"43.73\" lon=\"" +
               std::to_string(7.42 + 0.001 * k) + "\"/>";
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        xml += "<way id=\"" + std::to_string(k + 1) + "\" version=\"1\"><nd ref=\"" + std::to_string(k + 1) +
               "\"/><nd ref=\"" + std::to_string(k + 2) + "\"/><tag k=\"highway\" v=\"primary\"/>";
        if (cases[k].maxspeed)
            xml += std::string("<tag k=\"maxspeed\" v=\"") + cases[k].maxspeed + "\"/>";
        xml += "</way>";
    }
    orbisk::test::TempDir dir;
    orbisk::test::writeFile(dir / "speeds.osm", xml + "</osm>");
    const OsmGraph built = graph_builder::buildFromOsm((dir / "speeds.osm").string());
    ASSERT_EQ(built.edges.size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(RoutingFlags(built.graph.records[k].flags).speedCategory(), cases[k].category)
            << (cases[k].maxspeed ? cases[k].maxspeed : "no maxspeed");
}

// A link road without a limit of its own is never faster than the roads it leaves and joins (a run
// of links taking the slowest of them); one with a posted limit keeps it.
TEST(GraphBuilder, LinkRoadsAreNoFasterThanTheRoadsTheyJoin)
{
    const struct {
        const char* linkTags;
        const char* roadTags;
        unsigned category;
    } cases[] = {
        // Onto a primary road signed 50 km/h: no faster than its 55.
        {"", R"(<tag k="highway" v="primary"/><tag k="maxspeed" v="50"/>)", 2},
        // Onto an interstate signed 55 mph: its 95, not the 130 of a motorway without a limit.
        {"", R"(<tag k="highway" v="motorway"/><tag k="maxspeed" v="55 mph"/>)", 4},
        // Onto a trunk road signed 60 km/h.
        {"", R"(<tag k="highway" v="trunk"/><tag k="maxspeed" v="60"/>)", 3},
        // Between motorways without a limit: as fast as they are.
        {"", R"(<tag k="highway" v="motorway"/>)", 7},
        // Signed itself.
        {R"(<tag k="maxspeed" v="130"/>)", R"(<tag k="highway" v="primary"/><tag k="maxspeed" v="50"/>)", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roadTags);
        // A motorway (1-2), its link in two pieces (2-3-4, cut at a service way from 3, which leads
        // nowhere it joins), the road (4-5).
        const std::string xml = std::string(R"(<?xml version="1.0"?><osm version="0.6">)") +
                                R"(<node id="1" version="1" lat="43.70" lon="7.40"/>)"
                                R"(<node id="2" version="1" lat="43.71" lon="7.40"/>)"
                                R"(<node id="3" version="1" lat="43.711" lon="7.401"/>)"
                                R"(<node id="4" version="1" lat="43.712" lon="7.402"/>)"
                                R"(<node id="5" version="1" lat="43.712" lon="7.42"/>)"
                                R"(<node id="6" version="1" lat="43.711" lon="7.41"/>)"
                                R"(<way id="1" version="1"><nd ref="1"/><nd ref="2"/><tag k="highway" v="motorway"/></way>)"
                                R"(<way id="2" version="1"><nd ref="2"/><nd ref="3"/><nd ref="4"/>)"
                                R"(<tag k="highway" v="motorway_link"/>)" +
                                c.linkTags + R"(</way><way id="3" version="1"><nd ref="4"/><nd ref="5"/>)" + c.roadTags +
                                R"(</way><way id="4" version="1"><nd ref="3"/><nd ref="6"/>)"
                                R"(<tag k="highway" v="service"/></way></osm>)";
        orbisk::test::TempDir dir;
        orbisk::test::writeFile(dir / "links.osm", xml);
        const OsmGraph built = graph_builder::buildFromOsm((dir / "links.osm").string());
        unsigned links = 0;
        for (std::size_t i = 0; i < built.edges.size(); ++i)
            if (built.edges[i].wayId == 2) {
                ++links;
                EXPECT_EQ(RoutingFlags(built.graph.records[i].flags).speedCategory(), c.category);
            }
        EXPECT_EQ(links, 2u);
        EXPECT_EQ(RoutingFlags(built.graph.records[0].flags).speedCategory(), 7u) << "the motorway keeps its own";
    }
}

// The programs themselves, as a map maker calls them.
TEST(GraphBuilder, CommandLineWritesTheFilesItIsAskedFor)
{
    orbisk::test::TempDir dir;
    orbisk::test::writeFile(dir / "tiny.osm", kTinyExtract);
    const std::string quiet = " >" + (dir / "out.txt").string() + " 2>&1";
    const auto run = [&quiet](const std::string& line) { return WEXITSTATUS(std::system((line + quiet).c_str())); };
    ASSERT_EQ(run(std::string(GRAPH_BUILDER) + " --version 5 --truck-version 1 --edges " +
                  (dir / "edges.txt").string() + " " + (dir / "tiny.osm").string() + " " + dir.path().string()),
              0);
    EXPECT_EQ(orbisk::test::readFile(dir / "edges.txt"), "0 10 1 2\n1 20 2 3 1\n");
    // Every file ends in its 8-byte seal.
    EXPECT_EQ(orbisk::test::readFile(dir / "graph_truck.bin").size(), 24u + 8u);
    EXPECT_EQ(orbisk::test::readFile(dir / "hydra_tab.bin").size(), 12u + 2u + 8u); // one parcel
    EXPECT_EQ(orbisk::test::readFile(dir / "maptie.bin").size(), 12u + 8u);         // no border
    EXPECT_EQ(run(std::string(GRAPH_DUMP) + " " + (dir / "graph.bin").string()), 0);
    EXPECT_NE(orbisk::test::readFile(dir / "out.txt").find("version 5, flag-byte marker 0, 2 edges, 1 extra records"),
              std::string::npos);

    EXPECT_EQ(run(std::string(GRAPH_BUILDER) + " " + (dir / "tiny.osm").string()), 2);
    EXPECT_EQ(run(std::string(GRAPH_BUILDER) + " " + (dir / "missing.osm").string() + " " + dir.path().string()), 1);
    EXPECT_EQ(
        run(std::string(GRAPH_BUILDER) + " --version 3 " + (dir / "tiny.osm").string() + " " + dir.path().string()), 1);
    EXPECT_EQ(run(std::string(GRAPH_DUMP) + " " + (dir / "edges.txt").string()), 1);
}

// What the test itself reads of an extract: the nodes present and the road ways' nodes and tags.
struct Extract : osmium::handler::Handler {
    struct Way {
        std::vector<std::int64_t> nodes;
        std::string oneway;
        bool impliedOneway = false;
    };
    std::unordered_set<std::int64_t> nodes;
    std::unordered_map<std::int64_t, Way> ways;

    std::unordered_set<std::int64_t> barriers;
    void node(const osmium::Node& node)
    {
        nodes.insert(node.id());
        if (graph_builder::stopsMotorVehicles(node.tags()))
            barriers.insert(node.id());
    }
    void way(const osmium::Way& way)
    {
        if (!way.tags()["highway"] && !way.tags()["route"])
            return;
        Way& w = ways[way.id()];
        for (const osmium::NodeRef& ref : way.nodes()) {
            if (w.nodes.empty() || w.nodes.back() != ref.ref())
                w.nodes.push_back(ref.ref());
        }
        if (const char* oneway = way.tags()["oneway"])
            w.oneway = oneway;
        const char* junction = way.tags()["junction"];
        const char* highway = way.tags()["highway"];
        w.impliedOneway = (junction && std::strcmp(junction, "roundabout") == 0) ||
                          (highway && std::strcmp(highway, "motorway") == 0);
    }
};

void checkAgainstExtract(const std::string& name)
{
    ORBISK_REQUIRE_SHARED_DATA(path, "osm/" + name);
    const OsmGraph built = graph_builder::buildFromOsm(path.string());
    ASSERT_GT(built.edges.size(), 1000u);

    Extract extract;
    osmium::io::Reader reader{path.string(), osmium::osm_entity_bits::node | osmium::osm_entity_bits::way};
    osmium::apply(reader, extract);
    reader.close();

    // Each edge is a stretch of its way; its inner nodes are used once among the built roads and
    // are no barriers; its ends are junctions, way ends, barriers or next to a node missing from
    // the extract.
    std::unordered_map<std::int64_t, unsigned> uses;
    std::set<std::int64_t> builtWays;
    for (const auto& edge : built.edges)
        builtWays.insert(edge.wayId);
    for (const std::int64_t id : builtWays)
        for (const std::int64_t node : extract.ways.at(id).nodes)
            ++uses[node];
    for (std::size_t i = 0; i < built.edges.size(); ++i) {
        const auto& edge = built.edges[i];
        const std::vector<std::int64_t>& way = extract.ways.at(edge.wayId).nodes;
        const auto at = std::search(way.begin(), way.end(), edge.nodes.begin(), edge.nodes.end());
        ASSERT_NE(at, way.end()) << "edge " << i << " is no stretch of way " << edge.wayId;
        for (std::size_t k = 1; k + 1 < edge.nodes.size(); ++k) {
            ASSERT_EQ(uses[edge.nodes[k]], 1u) << "edge " << i << " runs through a junction";
            ASSERT_FALSE(extract.barriers.count(edge.nodes[k])) << "edge " << i << " runs through a barrier";
        }
        const std::size_t first = at - way.begin();
        const std::size_t last = first + edge.nodes.size() - 1;
        const auto isEnd = [&](std::size_t k, std::size_t outward) {
            return uses[way[k]] >= 2 || k == 0 || k + 1 == way.size() || !extract.nodes.count(way[outward]) ||
                   extract.barriers.count(way[k]);
        };
        EXPECT_TRUE(isEnd(first, first == 0 ? 0 : first - 1)) << "edge " << i << " starts inside a road";
        EXPECT_TRUE(isEnd(last, last + 1 == way.size() ? last : last + 1)) << "edge " << i << " ends inside a road";

        const std::string& oneway = extract.ways.at(edge.wayId).oneway;
        const RoutingFlags flags(built.graph.records[i].flags);
        if (oneway == "yes" || (oneway.empty() && extract.ways.at(edge.wayId).impliedOneway)) {
            EXPECT_EQ(flags.directionCode(), RoutingFlags::dcForward) << "way " << edge.wayId;
        } else if (oneway == "-1") {
            EXPECT_EQ(flags.directionCode(), RoutingFlags::dcBackward) << "way " << edge.wayId;
        } else if (oneway == "no" || oneway.empty()) {
            EXPECT_EQ(flags.directionCode(), RoutingFlags::dcBoth) << "way " << edge.wayId;
        }
    }

    // The graph file, read back in both forms: the edges leaving each end node are exactly the
    // other road ends at that node.
    std::map<std::int64_t, std::multiset<std::uint32_t>> leaving;
    for (std::uint32_t i = 0; i < built.edges.size(); ++i) {
        leaving[built.edges[i].nodes.front()].insert(2 * i);
        leaving[built.edges[i].nodes.back()].insert(2 * i + 1);
    }
    orbisk::test::TempDir dir;
    routing::MemPool2 pool(1 << 20, 1);
    for (const std::uint32_t version : {4u, 7u}) {
        const auto file = dir / ("graph" + std::to_string(version) + ".bin");
        graph_builder::writeFile(file.string(), graph_builder::encodeGraph(built.graph, version));
        GraphData2 graph;
        ASSERT_TRUE(graph.load(file.wstring(), &pool));
        ASSERT_EQ(graph.edgeCount(), static_cast<int>(built.edges.size()));
        std::uint32_t list[GraphData2::kListSize];
        for (std::uint32_t e = 0; e < 2 * built.edges.size(); ++e) {
            ASSERT_EQ(graph.readEdge(e), built.graph.records[e / 2]);
            const auto& nodes = built.edges[e / 2].nodes;
            const std::int64_t end = (e & 1) ? nodes.front() : nodes.back();
            graph.successors(e, list);
            std::multiset<std::uint32_t> found(list + 1, list + 1 + list[0]);
            found.insert(e ^ 1);
            ASSERT_EQ(found, leaving[end]) << name << " v" << version << " edge " << e;
        }
    }
}

TEST(GraphBuilder, MonacoGraphMatchesTheExtract)
{
    checkAgainstExtract("monaco.osm.pbf");
}

TEST(GraphBuilder, AndorraGraphMatchesTheExtract)
{
    checkAgainstExtract("andorra.osm.pbf");
}

} // namespace
