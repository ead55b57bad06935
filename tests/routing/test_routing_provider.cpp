// The routing provider over the files of one routing map: routes with their metres and times,
// closed edges that stay closed, vehicle profiles turned into search settings and truck limits.

#include "graph_fixtures.h"
#include "map_files.h"
#include "routing/routing_provider.h"
#include "routing/vehicles_profile.h"

#include "atlas/atlas_tree.h"
#include "beacon/doc.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

using namespace routing;
using routing_test::flagsOf;
using routing_test::graphOf;
using routing_test::Road;

namespace {

constexpr std::uint16_t kMap = 7;

// Each test gets its own folder of map files and a provider already loaded from it. The edge
// numbers used in the tests follow from the order in which SetUp adds the roads.
class RoutingProviderTest : public ::testing::Test {
protected:
    // A two-way road of 200 edges of 100 m (nodes 0 to 200) with transit edges over every ten; its
    // edge 1 is 3.5 m high, and a bypass of two edges of 300 m joins its nodes 1 and 2.
    void SetUp() override
    {
        // A road's position in this list is its edge number. Lengths are in tenths of a metre, so
        // 1000 stands for 100 m.
        std::vector<Road> basic;
        for (unsigned i = 0; i < 200; ++i)
            basic.push_back({i, i + 1u, 1000,
                             flagsOf(3, 1) | RoutingFlags::bitTransit | (i == 1 ? RoutingFlags::bitTruckRecord : 0)});
        // Added after the 200 road edges, these two become edges 200 and 201, the numbers by which
        // the tests recognise the bypass. Adding roads before them would shift those numbers.
        basic.push_back({1, 1000, 3000, flagsOf(3, 1)});
        basic.push_back({1000, 2, 3000, flagsOf(3, 1)});
        std::vector<Road> transit;
        std::vector<std::vector<std::uint32_t>> lists;
        // Gives 20 transit edges of 1000 m: transit edge 0 covers basic edges 0 to 9, transit edge
        // 15 covers 150 to 159. The bypass has no transit edge.
        for (unsigned first = 0; first < 200; first += 10) {
            transit.push_back({first, first + 10, 10000, flagsOf(3, 1)});
            lists.emplace_back();
            // An entry is twice the basic edge number, so the list of transit edge 1 runs 20, 22
            // and so on up to 38.
            for (unsigned i = first; i < first + 10; ++i)
                lists.back().push_back(2 * i);
        }
        using graph_builder::encodeGraph;
        ASSERT_TRUE(graph_builder::writeFile((m_dir / "graph.bin").string(), encodeGraph(graphOf(basic), 7)));
        ASSERT_TRUE(graph_builder::writeFile((m_dir / "transit.bin").string(), encodeGraph(graphOf(transit), 7)));
        ASSERT_TRUE(
            graph_builder::writeFile((m_dir / "bas2tra.bin").string(), graph_builder::encodeBasicToTransit(lists, 3)));
        // The height is in tenths of a metre: 35 is 3.5 m. The record belongs to edge 1, the same
        // edge that got bitTruckRecord in its flags above.
        ASSERT_TRUE(graph_builder::writeFile((m_dir / "graph_truck.bin").string(),
                                             graph_builder::encodeTruck({{1, tlHeight, 35}}, 3)));
        // The table is made from the number of basic edges, 202 with the bypass, so it has to be
        // written after the list is complete.
        ASSERT_TRUE(graph_builder::writeFile(
            (m_dir / "hydra_tab.bin").string(),
            graph_builder::encodeHydraTab(graph_builder::parcelCounts(static_cast<std::uint32_t>(basic.size())))));
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
        // loaded data.
        ASSERT_TRUE(load());
    }
    // Only the path of hydra_tab.bin is passed; the other files lie beside it under fixed names. A
    // second call serves as a reload.
    bool load() { return m_provider.loadRoutingData({{kMap, (m_dir / "hydra_tab.bin").wstring()}}, {}, false); }
    // Gives the edge numbers of a route that starts forward on its first edge. By default it runs
    // from the beginning of that edge to the end of the target; an empty list means no route.
    std::vector<std::uint16_t> route(std::uint16_t from, std::uint16_t to, double fromRatio = 0, double toRatio = 1)
    {
        // findRoute hands over the vector, so the unique_ptr frees it on return.
        std::unique_ptr<std::vector<RtgIdsExInfo>> parts(
            m_provider.findRoute(RtgIdsEx(kMap, 0, from, false), fromRatio, false, RtgIds(kMap, 0, to), toRatio));
        std::vector<std::uint16_t> entities;
        if (parts) {
            for (const RtgIdsExInfo& part : *parts)
                entities.push_back(part.m_entity);
        }
        return entities;
    }

    // Declared before the provider and therefore destroyed after it: the folder outlives the
    // object that loaded files from it.
    orbisk::test::TempDir m_dir;
    RoutingProvider m_provider;
};

// Both ends are included: range(0, 3) is 0, 1, 2, 3.
std::vector<std::uint16_t> range(std::uint16_t first, std::uint16_t last)
{
    std::vector<std::uint16_t> list;
    for (std::uint16_t e = first; e <= last; ++e)
        list.push_back(e);
    return list;
}

} // namespace

TEST_F(RoutingProviderTest, LongRoutesComeBackWithMetresAndTimes)
{
    m_provider.setVehicleProfile(VehiclesProfile(ARouting::vtCar));
    EXPECT_EQ(m_provider.searchMode(), ARouting::omUndefined); // searched as fastest-transit
    std::unique_ptr<std::vector<RtgIdsExInfo>> parts(
        m_provider.findRoute(RtgIdsEx(kMap, 0, 0, false), 0.0, false, RtgIds(kMap, 0, 199), 1.0));
    ASSERT_TRUE(parts);
    // The result lists basic edges, 200 of them, even though the search may run over the 20
    // transit edges.
    ASSERT_EQ(parts->size(), 200u);
    unsigned metres = 0;
    for (const RtgIdsExInfo& part : *parts)
        metres += part.m_meters;
    EXPECT_EQ(metres, 20000u);
    EXPECT_EQ(m_provider.edgeMeters(RtgIdsEx(kMap, 0, 3, false)), 100u);
    EXPECT_EQ(m_provider.edgeMeters(RtgIdsEx(kMap, 9, 3, false)), 0u); // no such edge

    // Start and target on one edge: the part between the two ratios.
    parts.reset(m_provider.findRoute(RtgIdsEx(kMap, 0, 5, false), 0.25, false, RtgIds(kMap, 0, 5), 0.75));
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 1u);
    // From ratio 0.25 to 0.75 is half of the 100 m edge.
    EXPECT_EQ((*parts)[0].m_meters, 50u);
    // Half of the edge's time, rounded up: a time of 7 would give 4.
    EXPECT_EQ((*parts)[0].m_miliseconds, (m_provider.edgeMiliseconds(RtgIdsEx(kMap, 0, 5, false)) + 1) / 2);
}

TEST_F(RoutingProviderTest, ClosedEdgesCountAndStayClosedOverAReload)
{
    const RtgIds edge(kMap, 0, 150);
    // Closures are counted per edge. Two closes and one open leave a count of 1, so the edge is
    // still closed.
    m_provider.closeEdge(edge);
    m_provider.closeEdge(edge);
    m_provider.openEdge(edge);
    EXPECT_EQ(m_provider.closedCount(edge), 1);
    // The closure is visible in the edge's flags as well, whatever direction code the graph gave
    // it.
    EXPECT_EQ(m_provider.edgeFlags(RtgIdsEx(kMap, 0, 150, false)).directionCode(), RoutingFlags::dcClosed);
    // The bypass only goes round edge 1, so closing 150 cuts the road in two.
    EXPECT_TRUE(route(0, 199).empty());
    // A reload gives new graphs: the closure is put on them again.
    ASSERT_TRUE(load());
    EXPECT_TRUE(route(0, 199).empty());
    m_provider.openEdge(edge);
    EXPECT_EQ(m_provider.closedCount(edge), 0);
    EXPECT_EQ(route(0, 199), range(0, 199));
    m_provider.openEdge(edge); // nothing left to open
    // An extra open leaves the count at 0; a count below zero would swallow the next closure.
    EXPECT_EQ(m_provider.closedCount(edge), 0);

    // A transit edge stays closed while any of its basic edges is.
    m_provider.closeEdge(RtgIds(kMap, 0, 153));
    m_provider.closeEdge(RtgIds(kMap, 0, 155));
    m_provider.openEdge(RtgIds(kMap, 0, 153));
    EXPECT_TRUE(route(0, 199).empty());
    m_provider.openEdge(RtgIds(kMap, 0, 155));
    EXPECT_EQ(route(0, 199), range(0, 199));
}

TEST_F(RoutingProviderTest, AClosedRoadIsAvoidedByEveryVehicle)
{
    // Pedestrians walk one-way and closed streets of the graph, but not a road the user closed.
    const std::vector<std::uint16_t> bypass{0, 200, 201, 2, 3};
    for (const ARouting::VehicleType vehicle : {ARouting::vtCar, ARouting::vtPedestrian}) {
        SCOPED_TRACE(vehicle);
        m_provider.setVehicleProfile(VehiclesProfile(vehicle));
        // Before anything is closed, the direct way is the expected one for both vehicles, so the
        // detour below is due to the closure.
        ASSERT_EQ(route(0, 3), range(0, 3));
        m_provider.closeEdge(RtgIds(kMap, 0, 1));
        // Edge 1 is replaced by the two bypass edges, 200 and 201.
        EXPECT_EQ(route(0, 3), bypass);
        m_provider.openEdge(RtgIds(kMap, 0, 1));
        EXPECT_EQ(route(0, 3), range(0, 3));
    }
}

TEST_F(RoutingProviderTest, TheAtlasNamesTheRoutingMaps)
{
    // An atlas whose open sheet keeps its data in the folder of the map files.
    const auto description = m_dir / "atlas" / "atlas.xml";
    std::filesystem::create_directories(description.parent_path());
    // The sheet points to the fixture's folder, where SetUp has already written the map files.
    atlas_fixture::writeDescription(description, atlas_fixture::sheet("andorra_vel", "", m_dir.path()));
    AtlasTree atlas(description.wstring());
    // The sheet has to be open for the atlas to offer it as a routing map; closing it below makes
    // the update fail.
    atlas.setSheetState(AtlasComposer::SheetOpen);
    // The atlas gives the sheet its index, and that index takes the place of kMap in the ids
    // below.
    const std::uint16_t index = atlas.sheet(L"andorra_vel").index;
    ASSERT_NE(index, 0xFFFF);

    // A fresh provider, so its answers can't come from the data the fixture loaded.
    RoutingProvider provider;
    ASSERT_TRUE(provider.updateRoutingData(atlas));
    EXPECT_EQ(provider.edgeMeters(RtgIdsEx(index, 0, 3, false)), 100u);
    std::unique_ptr<std::vector<RtgIdsExInfo>> parts(
        provider.findRoute(RtgIdsEx(index, 0, 0, false), 0.0, false, RtgIds(index, 0, 20), 1.0));
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->size(), 21u);

    // An atlas without routing maps changes nothing.
    atlas.setSheetState(AtlasComposer::SheetClosed);
    // The update reports false and the graphs loaded before stay in use, as the edge length shows.
    EXPECT_FALSE(provider.updateRoutingData(atlas));
    EXPECT_EQ(provider.edgeMeters(RtgIdsEx(index, 0, 3, false)), 100u);
}

// Precision 5 is the neutral value, and each step away from it multiplies or divides the limits by
// e. The expansion limit is cut to a whole number: 10000 * e = 27182.8 gives 27182, and 10000 / e
// = 3678.8 gives 3678. Without settings the distance limit is 50000 m.
TEST_F(RoutingProviderTest, SettingsScaleTheLimitsByThePrecision)
{
    struct Case {
        const char* rtg;
        double metres;
        unsigned expansions;
    };
    for (const Case& c :
         {Case{"<computation_precision>5</computation_precision><limit_meters>1000</limit_meters>", 1000, 10000},
          Case{"<computation_precision>6</computation_precision>", 50000 * std::exp(1.0), 27182},
          Case{"<computation_precision>4</computation_precision>", 50000 * std::exp(-1.0), 3678},
          Case{"", 50000, 10000}}) {
        orbisk::test::writeFile(m_dir / "settings.xml",
                                std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><sfs><RTG>") + c.rtg +
                                    "</RTG></sfs>");
        beacon::Doc doc;
        doc.init((m_dir / "settings.xml").wstring().c_str());
        // Made anew for each case, so an element left out is tested against the defaults and not
        // the previous case's value.
        RoutingProvider provider;
        provider.readSettings(&doc);
        EXPECT_NEAR(provider.limitMetres(), c.metres, 1e-6) << c.rtg;
        EXPECT_EQ(provider.limitExpansion(), c.expansions) << c.rtg;
        EXPECT_EQ(provider.limitSpeed(), 60.0);
    }
}

TEST_F(RoutingProviderTest, ProfilesBecomeSearchSettings)
{
    VehiclesProfile walker(ARouting::vtPedestrian);
    walker.setOptimization(ARouting::omFastest);
    m_provider.setVehicleProfile(walker);
    // The profile asks for the fastest way, but a pedestrian is searched by the shortest.
    EXPECT_EQ(m_provider.searchMode(), ARouting::omShortest);
    EXPECT_EQ(m_provider.prohibitedClasses(), std::vector{RoutingFlags::frcMotorway});

    VehiclesProfile truck(ARouting::vtTruck);
    // Limits are kept in tenths of a metre: 12.25 m is 122.5, rounded to the 123 of entry 3. The
    // test sets no other dimension, so the remaining entries are the profile's defaults.
    truck.setTruckLength(12.25);
    truck.setTollClosed(true);
    m_provider.setVehicleProfile(truck);
    EXPECT_EQ(m_provider.truckLimits(), (TruckLimits{{1, 35}, {2, 35}, {3, 123}, {4, 25}, {5, 40}}));
    EXPECT_EQ(m_provider.prohibitedFlags().value(), RoutingFlags::bitToll);
    EXPECT_EQ(m_provider.prohibitedClasses().size(), 5u); // classes 4 to 7 and 10
}

// From the middle of edge 0 to the middle of edge 2 it is 200 m over the low edge and 700 m over
// the bypass. Even a search for the shortest way must take the longer one at 4 m, while 3.5 m,
// exactly the signed height, still passes.
TEST_F(RoutingProviderTest, ATruckTooHighTakesTheLongWayHoweverShortTheLowEdge)
{
    for (const auto& [type, height, expected] :
         {std::tuple{ARouting::vtCar, 0.0, std::vector<std::uint16_t>{0, 1, 2}},
          std::tuple{ARouting::vtTruck, 4.0, std::vector<std::uint16_t>{0, 200, 201, 2}},
          std::tuple{ARouting::vtTruck, 3.5, std::vector<std::uint16_t>{0, 1, 2}}}) {
        VehiclesProfile profile(type);
        profile.setOptimization(ARouting::omShortest);
        profile.setTruckHeight(height);
        m_provider.setVehicleProfile(profile);
        EXPECT_EQ(route(0, 2, 0.5, 0.5), expected) << type << " " << height;
        // Ties the provider's own answer about edge 1 to whether the expected route uses it.
        EXPECT_EQ(m_provider.edgePassableForVehicle(RtgIdsEx(kMap, 0, 1, false)), expected[1] == 1);
    }
}

#if __has_include("osm_graph.h")
#include "osm_graph.h"
#include "transit_level.h"

#include <random>

// On a graph built from a small extract, a 4 m high truck never drives the 100 m bridge signed
// 3.5 m, however long the way round, while a car and a 3.5 m truck do.
TEST(RoutingProviderBuiltGraph, TruckLimitsHoldOnTheBuiltGraph)
{
    orbisk::test::TempDir dir;
    // A (1) - B (2) - C (3) - D (4) along a primary road, B - C under the low bridge (way 11), and a
    // way round from B through E (5) to C, about 2 km.
    std::string osm = "<?xml version='1.0' encoding='UTF-8'?>\n<osm version='0.6'>\n";
    const double lons[] = {1.500, 1.501, 1.502, 1.503, 1.5015};
    // E lies 0.009 degrees north of the road, about 1 km, which makes the way through it about 2
    // km there and back.
    const double lats[] = {42.500, 42.500, 42.500, 42.500, 42.509};
    for (int i = 0; i < 5; ++i)
        osm += "<node id='" + std::to_string(i + 1) + "' version='1' lat='" + std::to_string(lats[i]) + "' lon='" +
               std::to_string(lons[i]) + "'/>\n";
    // Appends to osm through the captured reference, so the ways appear in the file in the order
    // of the calls.
    auto way = [&](int id, std::vector<int> nodes, const std::string& extra) {
        osm += "<way id='" + std::to_string(id) + "' version='1'>";
        for (const int n : nodes)
            osm += "<nd ref='" + std::to_string(n) + "'/>";
        osm += "<tag k='highway' v='primary'/>" + extra + "</way>\n";
    };
    way(10, {1, 2}, "");
    way(11, {2, 3}, "<tag k='maxheight' v='3.5'/>");
    way(12, {3, 4}, "");
    way(13, {2, 5, 3}, "");
    osm += "</osm>\n";
    orbisk::test::writeFile(dir / "bridge.osm", osm);

    graph_builder::OsmGraph built = graph_builder::buildFromOsm((dir / "bridge.osm").string());
    // The first and last node of every edge, in the order of the edges, as buildTransitLevel gets
    // them next to the graph.
    std::vector<std::uint64_t> firsts, lasts;
    std::map<std::int64_t, std::uint16_t> edgeOfWay;
    for (std::size_t i = 0; i < built.edges.size(); ++i) {
        firsts.push_back(static_cast<std::uint64_t>(built.edges[i].nodes.front()));
        lasts.push_back(static_cast<std::uint64_t>(built.edges[i].nodes.back()));
        // emplace keeps the first edge found for a way. Each way here is expected to give one
        // edge, so the way id is enough to find it.
        edgeOfWay.emplace(built.edges[i].wayId, static_cast<std::uint16_t>(i));
    }
    // Only way 11 has a height sign, so exactly one truck record must come out of the build.
    ASSERT_EQ(built.truck.size(), 1u);
    const graph_builder::TransitLevel level = graph_builder::buildTransitLevel(built.graph, firsts, lasts);
    // ASSERT_TRUE returns from the lambda alone, so a failed write is recorded but the test itself
    // goes on to the load below.
    auto put = [&](const char* name, const std::string& bytes) {
        ASSERT_TRUE(graph_builder::writeFile((dir / name).string(), bytes));
    };
    put("graph.bin", graph_builder::encodeGraph(built.graph, 7));
    put("graph_truck.bin", graph_builder::encodeTruck(built.truck, 3));
    put("transit.bin", graph_builder::encodeGraph(level.graph, 7));
    put("bas2tra.bin", graph_builder::encodeBasicToTransit(level.lists, 3));
    put("hydra_tab.bin",
        graph_builder::encodeHydraTab(graph_builder::parcelCounts(static_cast<std::uint32_t>(built.edges.size()))));
    RoutingProvider provider;
    ASSERT_TRUE(provider.loadRoutingData({{kMap, (dir / "hydra_tab.bin").wstring()}}, {}, false));

    const std::uint16_t bridge = edgeOfWay.at(11);
    for (const auto& [type, height, crosses] :
         {std::tuple{ARouting::vtCar, 0.0, true}, std::tuple{ARouting::vtTruck, 4.0, false},
          std::tuple{ARouting::vtTruck, 3.5, true}}) {
        VehiclesProfile profile(type);
        profile.setTruckHeight(height);
        // Run in both modes, so the height limit has to hold for the shortest way as well as for a
        // search that uses the transit level.
        for (const auto mode : {ARouting::omShortest, ARouting::omFastestTransit}) {
            profile.setOptimization(mode);
            provider.setVehicleProfile(profile);
            std::unique_ptr<std::vector<RtgIdsExInfo>> parts(provider.findRoute(
                RtgIdsEx(kMap, 0, edgeOfWay.at(10), false), 0.5, false, RtgIds(kMap, 0, edgeOfWay.at(12)), 0.5));
            ASSERT_TRUE(parts);
            ASSERT_FALSE(parts->empty());
            // Looks for the bridge by its edge number, since the build and not the test decides
            // how edges are numbered.
            const bool viaBridge = std::any_of(parts->begin(), parts->end(),
                                               [&](const RtgIdsExInfo& part) { return part.m_entity == bridge; });
            EXPECT_EQ(viaBridge, crosses) << type << " " << height << " " << mode;
        }
    }
}
#endif
