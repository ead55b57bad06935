// The routing provider over the files of one routing map: routes with their metres and times,
// closed edges that stay closed, vehicle profiles turned into search settings and truck limits.

#include "graph_fixtures.h"
#include "map_files.h"
#include "routing/routing_provider.h"
#include "routing/vehicles_profile.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace routing;
using routing_test::flagsOf;
using routing_test::graphOf;
using routing_test::Road;

namespace {

constexpr std::uint16_t kMap = 7;

class RoutingProviderTest : public ::testing::Test {
protected:
    // A two-way road of 200 edges of 100 m (nodes 0 to 200) with transit edges over every ten; its
    // edge 1 is 3.5 m high, and a bypass of two edges of 300 m joins its nodes 1 and 2.
    void SetUp() override
    {
        std::vector<Road> basic;
        for (unsigned i = 0; i < 200; ++i)
            basic.push_back({i, i + 1u, 1000,
                             flagsOf(3, 1) | RoutingFlags::bitTransit | (i == 1 ? RoutingFlags::bitTruckRecord : 0)});
        basic.push_back({1, 1000, 3000, flagsOf(3, 1)});
        basic.push_back({1000, 2, 3000, flagsOf(3, 1)});
        std::vector<Road> transit;
        std::vector<std::vector<std::uint32_t>> lists;
        for (unsigned first = 0; first < 200; first += 10) {
            transit.push_back({first, first + 10, 10000, flagsOf(3, 1)});
            lists.emplace_back();
            for (unsigned i = first; i < first + 10; ++i)
                lists.back().push_back(2 * i);
        }
        using graph_builder::encodeGraph;
        ASSERT_TRUE(graph_builder::writeFile((m_dir / "graph.bin").string(), encodeGraph(graphOf(basic), 7)));
        ASSERT_TRUE(graph_builder::writeFile((m_dir / "transit.bin").string(), encodeGraph(graphOf(transit), 7)));
        ASSERT_TRUE(
            graph_builder::writeFile((m_dir / "bas2tra.bin").string(), graph_builder::encodeBasicToTransit(lists, 3)));
        ASSERT_TRUE(graph_builder::writeFile((m_dir / "graph_truck.bin").string(),
                                             graph_builder::encodeTruck({{1, tlHeight, 35}}, 3)));
        ASSERT_TRUE(graph_builder::writeFile(
            (m_dir / "hydra_tab.bin").string(),
            graph_builder::encodeHydraTab(graph_builder::parcelCounts(static_cast<std::uint32_t>(basic.size())))));
        ASSERT_TRUE(load());
    }
    bool load() { return m_provider.loadRoutingData({{kMap, (m_dir / "hydra_tab.bin").wstring()}}, {}, false); }
    std::vector<std::uint16_t> route(std::uint16_t from, std::uint16_t to, double fromRatio = 0, double toRatio = 1)
    {
        std::unique_ptr<std::vector<RtgIdsExInfo>> parts(
            m_provider.findRoute(RtgIdsEx(kMap, 0, from, false), fromRatio, false, RtgIds(kMap, 0, to), toRatio));
        std::vector<std::uint16_t> entities;
        if (parts) {
            for (const RtgIdsExInfo& part : *parts)
                entities.push_back(part.m_entity);
        }
        return entities;
    }

    orbisk::test::TempDir m_dir;
    RoutingProvider m_provider;
};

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
    EXPECT_EQ((*parts)[0].m_meters, 50u);
    EXPECT_EQ((*parts)[0].m_miliseconds, (m_provider.edgeMiliseconds(RtgIdsEx(kMap, 0, 5, false)) + 1) / 2);
}

TEST_F(RoutingProviderTest, ClosedEdgesCountAndStayClosedOverAReload)
{
    const RtgIds edge(kMap, 0, 150);
    m_provider.closeEdge(edge);
    m_provider.closeEdge(edge);
    m_provider.openEdge(edge);
    EXPECT_EQ(m_provider.closedCount(edge), 1);
    EXPECT_EQ(m_provider.edgeFlags(RtgIdsEx(kMap, 0, 150, false)).directionCode(), RoutingFlags::dcClosed);
    EXPECT_TRUE(route(0, 199).empty());
    // A reload gives new graphs: the closure is put on them again.
    ASSERT_TRUE(load());
    EXPECT_TRUE(route(0, 199).empty());
    m_provider.openEdge(edge);
    EXPECT_EQ(m_provider.closedCount(edge), 0);
    EXPECT_EQ(route(0, 199), range(0, 199));
    m_provider.openEdge(edge); // nothing left to open
    EXPECT_EQ(m_provider.closedCount(edge), 0);

    // A transit edge stays closed while any of its basic edges is.
    m_provider.closeEdge(RtgIds(kMap, 0, 153));
    m_provider.closeEdge(RtgIds(kMap, 0, 155));
    m_provider.openEdge(RtgIds(kMap, 0, 153));
    EXPECT_TRUE(route(0, 199).empty());
    m_provider.openEdge(RtgIds(kMap, 0, 155));
    EXPECT_EQ(route(0, 199), range(0, 199));
}

TEST_F(RoutingProviderTest, ProfilesBecomeSearchSettings)
{
    VehiclesProfile walker(ARouting::vtPedestrian);
    walker.setOptimization(ARouting::omFastest);
    m_provider.setVehicleProfile(walker);
    EXPECT_EQ(m_provider.searchMode(), ARouting::omShortest);
    EXPECT_EQ(m_provider.prohibitedClasses(), std::vector{RoutingFlags::frcMotorway});

    VehiclesProfile truck(ARouting::vtTruck);
    truck.setTruckLength(12.25);
    truck.setTollClosed(true);
    m_provider.setVehicleProfile(truck);
    EXPECT_EQ(m_provider.truckLimits(), (TruckLimits{{1, 35}, {2, 35}, {3, 123}, {4, 25}, {5, 40}}));
    EXPECT_EQ(m_provider.prohibitedFlags().value(), RoutingFlags::bitToll);
    EXPECT_EQ(m_provider.prohibitedClasses().size(), 5u); // classes 4 to 7 and 10
}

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
        EXPECT_EQ(m_provider.edgePassableForVehicle(RtgIdsEx(kMap, 0, 1, false)), expected[1] == 1);
    }
}
