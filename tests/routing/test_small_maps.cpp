// Small routing maps built from extracts written here: barriers on roads, and every damaged file
// of a map, which must give an error that names the file (never a crash, never a silent "no
// route"), through the engine and through rtg-route.

#include "city_speeds.h"
#include "osm_extract.h"
#include "osm_graph.h"
#include "routing/basic_to_transit.h"
#include "routing/multi_graph.h"
#include "routing/routing_provider.h"
#include "routing/vehicles_profile.h"

#include "common/unicode.h"
#include "tests/support/test_support.h"

#include <osmium/builder/attr.hpp>
#include <osmium/memory/buffer.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace {

using routing::ARouting;
using routing::RoutingProvider;
using routing::VehiclesProfile;
using routing_test::Extract;
using routing_test::tag;

TEST(Barriers, WhichStopMotorVehicles)
{
    const struct {
        std::vector<std::pair<const char*, const char*>> tags;
        bool stops;
    } cases[] = {
        {{}, false},
        {{{"highway", "crossing"}}, false},
        {{{"barrier", "bollard"}}, true},
        {{{"barrier", "block"}}, true},
        {{{"barrier", "chain"}}, true},
        {{{"barrier", "yes"}}, true},
        {{{"barrier", "gate"}}, false},
        {{{"barrier", "gate"}, {"access", "private"}}, true},
        {{{"barrier", "lift_gate"}}, false},
        {{{"barrier", "lift_gate"}, {"access", "no"}}, true},
        {{{"barrier", "lift_gate"}, {"access", "no"}, {"motor_vehicle", "yes"}}, false},
        {{{"barrier", "bollard"}, {"motor_vehicle", "destination"}}, false},
        {{{"barrier", "bollard"}, {"vehicle", "no"}, {"access", "yes"}}, true},
        {{{"barrier", "toll_booth"}}, false},
        {{{"barrier", "cattle_grid"}}, false},
        {{{"barrier", "kissing_gate"}}, true},
    };
    for (const auto& c : cases) {
        osmium::memory::Buffer buffer{1024, osmium::memory::Buffer::auto_grow::yes};
        {
            using namespace osmium::builder::attr;
            osmium::builder::add_node(buffer, _id(1), _tags(c.tags));
        }
        const auto& node = buffer.get<osmium::Node>(0);
        std::string text;
        for (const auto& [k, v] : c.tags)
            text += std::string(k) + "=" + v + " ";
        EXPECT_EQ(graph_builder::stopsMotorVehicles(node.tags()), c.stops) << text;
    }
}

// Routes of a map in a temporary folder.
class SmallMap : public ::testing::Test {
protected:
    void build(const Extract& extract)
    {
        orbisk::test::writeFile(m_dir / "map.osm", extract.xml());
        m_map = graph_builder::writeRoutingMap((m_dir / "map.osm").string(), m_dir.path().string());
    }
    // The edge index cut from way `way` that starts at node `first`.
    std::uint16_t edge(std::int64_t way, std::int64_t first) const
    {
        for (std::size_t i = 0; i < m_map.osm.edges.size(); ++i)
            if (m_map.osm.edges[i].wayId == way && m_map.osm.edges[i].nodes.front() == first)
                return static_cast<std::uint16_t>(i);
        ADD_FAILURE() << "no edge of way " << way << " from node " << first;
        return 0;
    }
    // The OpenStreetMap nodes a route passes, from the start edge's first node to the target
    // edge's last node (empty: no route).
    std::vector<std::int64_t> nodes(ARouting::VehicleType vehicle, std::uint16_t from, std::uint16_t to)
    {
        RoutingProvider provider;
        EXPECT_TRUE(provider.loadRoutingData({{0, (m_dir / "hydra_tab.bin").wstring()}}, {}, false));
        provider.setVehicleProfile(VehiclesProfile(vehicle));
        std::unique_ptr<std::vector<RtgIdsExInfo>> parts(
            provider.findRoute(RtgIdsEx(0, 0, from, false), 0.0, true, RtgIds(0, 0, to), 1.0));
        EXPECT_TRUE(provider.lastError().empty());
        std::vector<std::int64_t> passed;
        for (const RtgIdsExInfo& part : *parts) {
            // The route's ends on the start and target edges: nothing of them is driven.
            if (part.m_meters == 0 && (&part == &parts->front() || &part == &parts->back()))
                continue;
            std::vector<std::int64_t> stretch = m_map.osm.edges[part.m_entity].nodes;
            if (part.m_direction)
                std::reverse(stretch.begin(), stretch.end());
            passed.insert(passed.end(), stretch.begin() + (passed.empty() ? 0 : 1), stretch.end());
        }
        return passed;
    }

    // The time of the route between two edges, from the start of one to the end of the other, in
    // milliseconds (0: no route).
    std::uint64_t milliseconds(const VehiclesProfile& profile, std::uint16_t from, std::uint16_t to)
    {
        RoutingProvider provider;
        EXPECT_TRUE(provider.loadRoutingData({{0, (m_dir / "hydra_tab.bin").wstring()}}, {}, false));
        provider.setVehicleProfile(profile);
        std::unique_ptr<std::vector<RtgIdsExInfo>> parts(
            provider.findRoute(RtgIdsEx(0, 0, from, false), 0.0, false, RtgIds(0, 0, to), 1.0));
        std::uint64_t total = 0;
        for (const RtgIdsExInfo& part : parts ? *parts : std::vector<RtgIdsExInfo>())
            total += part.m_miliseconds;
        return total;
    }

    orbisk::test::TempDir m_dir;
    graph_builder::RoutingMap m_map;
};

// The same 1.6 km of secondary road takes longer where a sign or the town says so: posted at
// 30 km/h, through residential land, through a small municipality, under a country's urban limit;
// in a municipality as large as a countryside one, or with a country's rural limit, it does not.
// In town, a sign of the town limit is the town limit.
TEST_F(SmallMap, SpeedLimitsAndBuiltUpAreasTimeTheRoute)
{
    const auto route = [&](const std::string& roadTags, const std::string& area, bool relation = false) {
        Extract x;
        x.node(1, 0).node(2, 10).node(3, 20);
        x.node(10, -1, -2).node(11, 21, -2).node(12, 21, 2).node(13, -1, 2);
        x.node(20, -1, -30).node(21, 21, -30).node(22, 21, 30).node(23, -1, 30);
        x.way(1, {1, 2}, tag("highway", "secondary") + roadTags).way(2, {2, 3}, tag("highway", "secondary") + roadTags);
        if (!area.empty() && relation)
            x.way(5, {10, 11, 12}, "").way(6, {12, 13, 10}, "").relation(7, {5, 6}, area);
        else if (!area.empty())
            x.way(5, {10, 11, 12, 13, 10}, area);
        // A municipality of about 9 km² round it all.
        x.way(8, {20, 21, 22, 23, 20}, "").relation(9, {8}, tag("type", "boundary") + tag("boundary", "administrative") +
                                                              tag("admin_level", "8") + tag("name", "Peille"));
        build(x);
        return milliseconds(VehiclesProfile(ARouting::vtCar), edge(1, 1), edge(2, 2));
    };
    const std::string municipality =
        tag("type", "boundary") + tag("boundary", "administrative") + tag("admin_level", "8") + tag("name", "Monaco");
    const std::uint64_t open = route("", "");
    ASSERT_GT(open, 0u);
    EXPECT_FALSE(routing::RoutingFlags(m_map.osm.graph.records[0].flags).urban());
    EXPECT_EQ(route(tag("maxspeed", "DE:rural"), ""), open);
    EXPECT_EQ(route("", tag("landuse", "farmland")), open);
    const struct {
        std::string roadTags, area;
        bool relation;
    } slower[] = {{tag("maxspeed", "30"), "", false},
                  {"", tag("landuse", "residential"), false},
                  {"", tag("type", "multipolygon") + tag("place", "town") + tag("name", "Beausoleil"), true},
                  {"", municipality, true},
                  {tag("maxspeed", "DK:urban"), "", false},
                  {tag("source:maxspeed", "FR:urban"), "", false}};
    for (const auto& c : slower) {
        SCOPED_TRACE(c.roadTags + c.area);
        EXPECT_GT(route(c.roadTags, c.area, c.relation), open * 3 / 2);
        EXPECT_EQ(c.roadTags == tag("maxspeed", "30"),
                  !routing::RoutingFlags(m_map.osm.graph.records[0].flags).urban());
    }
    const std::uint64_t town = route("", tag("landuse", "residential"));
    EXPECT_EQ(route(tag("maxspeed", "50"), tag("landuse", "residential")), town);
}

// A grid town of unclassified streets: however the town is mapped (densely, or sparsely with its
// houses' land between the streets, a town node at its centre, or only its houses along the
// streets, as outlines or as address nodes), quickest routes across it drive at town speeds,
// while the road out to the next town, past a farm's barns, runs at open-road speed.
TEST_F(SmallMap, TownsDriveAtTownSpeedsHoweverTheyAreMapped)
{
    enum Houses { kNoHouses, kOutlines, kAddresses };
    const struct {
        const char* name;
        int streets;       // across and up
        double lon, lat;   // steps between streets
        bool land, place;
        Houses houses;
    } towns[] = {{"dense streets, which only their junctions tell", 12, 1.25, 0.9, false, false, kNoHouses},
                 {"land use between sparse streets", 5, 4, 3, true, false, kNoHouses},
                 {"a town node among sparse streets", 5, 4, 3, false, true, kNoHouses},
                 {"house outlines along sparse streets", 5, 2.5, 1.8, false, false, kOutlines},
                 {"address nodes along sparse streets", 5, 2.5, 1.8, false, false, kAddresses}};
    for (const auto& town : towns) {
        SCOPED_TRACE(town.name);
        Extract x;
        const auto id = [&](int i, int j) { return 1000 + i * 100 + j; };
        for (int i = 0; i < town.streets; ++i)
            for (int j = 0; j < town.streets; ++j)
                x.node(id(i, j), i * town.lon, j * town.lat);
        int way = 1;
        for (int i = 0; i < town.streets; ++i)
            for (int j = 0; j + 1 < town.streets; ++j) {
                x.way(way++, {id(i, j), id(i, j + 1)}, tag("highway", "unclassified"));
                x.way(way++, {id(j, i), id(j + 1, i)}, tag("highway", "unclassified"));
            }
        // The houses' land of each block, some 15 m short of its streets.
        int land = 5000;
        for (int i = 0; town.land && i + 1 < town.streets; ++i)
            for (int j = 0; j + 1 < town.streets; ++j, land += 4) {
                const double west = i * town.lon + 0.2, east = (i + 1) * town.lon - 0.2;
                const double south = j * town.lat + 0.15, north = (j + 1) * town.lat - 0.15;
                x.node(land, west, south).node(land + 1, east, south).node(land + 2, east, north).node(land + 3, west, north);
                x.way(way++, {land, land + 1, land + 2, land + 3, land}, tag("landuse", "residential"));
            }
        // Houses of 12 × 12 m every 20 m on both sides of every street, 10 m back from it.
        int house = 20000;
        const auto addHouse = [&](double lon, double lat) {
            if (town.houses == kAddresses) {
                x.node(house++, lon, lat, tag("addr:housenumber", "1") + tag("addr:street", "Rue"));
                return;
            }
            x.node(house, lon - 0.075, lat - 0.054).node(house + 1, lon + 0.075, lat - 0.054);
            x.node(house + 2, lon + 0.075, lat + 0.054).node(house + 3, lon - 0.075, lat + 0.054);
            x.way(way++, {house, house + 1, house + 2, house + 3, house}, tag("building", "house"));
            house += 4;
        };
        const double extent = (town.streets - 1);
        for (int k = 0; town.houses != kNoHouses && k < town.streets; ++k)
            for (const double side : {-1.0, 1.0}) {
                for (double along = 0.125; along < extent * town.lon; along += 0.25)
                    addHouse(along, k * town.lat + side * 0.15);
                for (double along = 0.09; along < extent * town.lat; along += 0.18)
                    addHouse(k * town.lon + side * 0.2, along);
            }
        const double middle = (town.streets - 1) / 2.0;
        if (town.place)
            x.node(9000, middle * town.lon, middle * town.lat, tag("place", "town") + tag("name", "Grille"));
        // The road out: 6 km east to a village, past the town's last houses and a farm's three
        // barns of 30 × 20 m beside it.
        const double east = (town.streets - 1) * town.lon;
        x.node(9100, east + 30, 0).node(9101, east + 45, 0).node(9102, east + 75, 0);
        for (int barn = 0; barn < 3; ++barn) {
            const double west = east + 22 + barn * 0.6, south = 0.2;
            x.node(9200 + 4 * barn, west, south).node(9201 + 4 * barn, west + 0.375, south);
            x.node(9202 + 4 * barn, west + 0.375, south + 0.18).node(9203 + 4 * barn, west, south + 0.18);
            x.way(way++, {9200 + 4 * barn, 9201 + 4 * barn, 9202 + 4 * barn, 9203 + 4 * barn, 9200 + 4 * barn},
                  tag("building", "farm_auxiliary"));
        }
        x.node(9103, east + 75, 1, tag("place", "village") + tag("name", "Loin"));
        x.way(way++, {id(town.streets - 1, 0), 9100, 9101}, tag("highway", "unclassified"));
        x.way(way++, {9101, 9102}, tag("highway", "unclassified"));
        build(x);

        const graph_builder::CitySpeeds speeds = graph_builder::measureCitySpeeds(
            m_dir.path().string(), m_map, routing_test::at(middle * town.lon, middle * town.lat), 1300, 30);
        EXPECT_GE(speeds.routes, 20u);
        EXPECT_GE(speeds.urbanShare, 0.9);
        // At most the town limit's 45 km/h, but for the engine's rounding of its time factors.
        EXPECT_GE(speeds.median, 12);
        EXPECT_LE(speeds.median, 45.5);
        for (const auto& [road, first] : {std::pair(way - 2, id(town.streets - 1, 0)), std::pair(way - 1, 9101)})
            EXPECT_FALSE(routing::RoutingFlags(m_map.osm.graph.records[edge(road, first)].flags).urban()) << road;
    }
}

// A ferry joins the roads at its landings: cars and walkers cross it at the ferry's speed, a
// profile that bars ferries goes round by road, and a landing in town makes no town road of it.
TEST_F(SmallMap, FerriesAreRoadsOfTheirOwnClass)
{
    Extract x;
    x.node(1, 0).node(2, 5).node(3, 15).node(4, 20).node(5, 10, 30);
    x.node(10, -1, -2).node(11, 21, -2).node(12, 21, 2).node(13, -1, 2);
    x.way(1, {1, 2}, tag("highway", "residential")).way(2, {3, 4}, tag("highway", "residential"));
    x.way(3, {2, 3}, tag("route", "ferry") + tag("name", "Navette"));
    x.way(4, {1, 5, 4}, tag("highway", "residential"));
    x.way(5, {10, 11, 12, 13, 10}, tag("landuse", "residential"));
    build(x);
    const routing::RoutingFlags ferry(m_map.osm.graph.records[edge(3, 2)].flags);
    EXPECT_EQ(ferry.roadClass(), unsigned(routing::RoutingFlags::frcBoatFerry));
    EXPECT_FALSE(ferry.urban());
    EXPECT_EQ(nodes(ARouting::vtCar, edge(1, 1), edge(2, 3)), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(nodes(ARouting::vtPedestrian, edge(1, 1), edge(2, 3)), (std::vector<std::int64_t>{1, 2, 3, 4}));
    VehiclesProfile noFerries(ARouting::vtCar);
    noFerries.setRoadClassParameters(routing::RoutingFlags::frcBoatFerry, routing::RoadClassParameters(40, 0, true, -1));
    RoutingProvider provider;
    ASSERT_TRUE(provider.loadRoutingData({{0, (m_dir / "hydra_tab.bin").wstring()}}, {}, false));
    provider.setVehicleProfile(noFerries);
    std::unique_ptr<std::vector<RtgIdsExInfo>> parts(
        provider.findRoute(RtgIdsEx(0, 0, edge(1, 1), false), 0.0, true, RtgIds(0, 0, edge(2, 3)), 1.0));
    ASSERT_TRUE(parts);
    for (const RtgIdsExInfo& part : *parts)
        EXPECT_NE(part.m_entity, edge(3, 2));
}

TEST_F(SmallMap, BarriersCloseTheirRoadToCarsAndTrucksOnly)
{
    // A street 1-2-3-4-5 with a bollard at 2 and a gate at 4; a way round over 6 and 7 north of
    // it, three times as long, and a dead-end lane 3-8-10-9 through a private lift gate at 10.
    Extract x;
    x.node(1, 0).node(2, 1, 0, tag("barrier", "bollard")).node(3, 2).node(4, 3, 0, tag("barrier", "gate")).node(5, 4);
    x.node(6, 0, 2).node(7, 2, 2);
    x.node(8, 2, -1).node(10, 3, -1, tag("barrier", "lift_gate") + tag("access", "private")).node(9, 4, -1);
    const std::string street = tag("highway", "residential");
    x.way(100, {1, 2, 3, 4, 5}, street).way(101, {1, 6, 7, 3}, street).way(102, {3, 8, 10, 9}, street);
    build(x);
    EXPECT_EQ(m_map.osm.barriers, 2u); // the bollard and the private lift gate

    // Cars and trucks go round the bollard and through the open gate; walkers pass the bollard.
    const std::uint16_t start = edge(100, 1), target = edge(100, 3);
    EXPECT_EQ(nodes(ARouting::vtCar, start, target), (std::vector<std::int64_t>{1, 6, 7, 3, 4, 5}));
    EXPECT_EQ(nodes(ARouting::vtTruck, start, target), (std::vector<std::int64_t>{1, 6, 7, 3, 4, 5}));
    EXPECT_EQ(nodes(ARouting::vtPedestrian, start, target), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    // Beyond the lift gate there is nothing for a car; a walker gets there.
    EXPECT_EQ(nodes(ARouting::vtCar, edge(102, 3), edge(102, 10)), (std::vector<std::int64_t>{}));
    EXPECT_EQ(nodes(ARouting::vtPedestrian, edge(102, 3), edge(102, 10)), (std::vector<std::int64_t>{3, 8, 10, 9}));
}

// A map of a dozen roads: a primary road zigzagging from 1 to 8, long enough for the transit
// level, a straight street beside it from 1 to 8 posted at 30 km/h (shorter but slower), streets,
// a one-way street, a bridge with a height limit, a bollard and a turn restriction.
Extract smallTown()
{
    Extract x;
    for (int k = 0; k < 8; ++k)
        x.node(1 + k, k, k % 2 ? 0.8 : 0);
    for (int k = 0; k < 4; ++k)
        x.node(20 + k, 2 * k, 1.5);
    x.node(30, 1, -1, tag("barrier", "bollard")).node(31, 3, -1).node(50, 3.5, 0.4);
    x.way(1, {1, 2, 3, 4}, tag("highway", "primary"));
    x.way(2, {4, 5, 6, 7, 8}, tag("highway", "primary") + tag("maxspeed", "70"));
    x.way(3, {1, 20, 21}, tag("highway", "residential"));
    x.way(4, {21, 22, 23}, tag("highway", "residential") + tag("oneway", "yes"));
    x.way(5, {23, 8}, tag("highway", "tertiary") + tag("maxheight", "3.2"));
    x.way(6, {21, 3}, tag("highway", "unclassified"));
    x.way(7, {2, 30, 31, 6}, tag("highway", "service"));
    x.way(8, {1, 50, 8}, tag("highway", "residential") + tag("maxspeed", "30"));
    return x;
}

class DamagedFile : public SmallMap, public ::testing::WithParamInterface<const char*> {
protected:
    // Whether the file's own reader takes it.
    static bool readerTakes(const std::string& name, const std::wstring& path)
    {
        static routing::MemPool2 pool(1 << 16, 1); // each reader closes its file in it when done
        if (name == "graph.bin" || name == "transit.bin")
            return routing::GraphData2().load(path, &pool);
        if (name == "graph_truck.bin")
            return routing::TruckRestrictions().load(path, false);
        if (name == "hydra_tab.bin")
            return routing::RtgParcConvertor().load(0, path, false);
        if (name == "maptie.bin")
            return routing::GraphBinding().load(path);
        routing::BasicToTransitPacked lists(0);
        lists.setPool(&pool);
        return lists.load(0, path);
    }
};

// Every bit of the file flipped, and the file cut at every length, one at a time: its reader
// refuses it, and the engine names the file when it reads the map's files (for every cut and for
// one bit of every byte, the reader's own answer standing for the other bits).
TEST_P(DamagedFile, IsNamedNeverSilent)
{
    build(smallTown());
    const std::uint16_t from = edge(3, 1), to = edge(2, 6);
    const std::vector<std::int64_t> intact = nodes(ARouting::vtCar, from, to);
    ASSERT_FALSE(intact.empty());
    const std::filesystem::path file = m_dir / GetParam();
    const std::string bytes = orbisk::test::readFile(file);
    ASSERT_GT(bytes.size(), 8u);
    ASSERT_TRUE(readerTakes(GetParam(), file.wstring()));
    RoutingProvider provider; // one page pool for every reading, as the program has
    unsigned checked = 0;
    auto check = [&](const std::string& changed, const std::string& what, bool wholeEngine) {
        orbisk::test::writeFile(file, changed);
        ++checked;
        if (readerTakes(GetParam(), file.wstring()))
            ADD_FAILURE() << what << ": the reader takes it";
        if (!wholeEngine)
            return;
        provider.loadRoutingData({{0, (m_dir / "hydra_tab.bin").wstring()}}, {}, false);
        const std::vector<std::wstring> named = provider.damagedFiles(true);
        if (named.size() != 1 || named[0] != file.wstring())
            ADD_FAILURE() << what << ": " << named.size() << " files named";
    };
    for (std::size_t bit = 0; bit < 8 * bytes.size() && !HasFailure(); ++bit) {
        std::string changed = bytes;
        changed[bit / 8] = static_cast<char>(changed[bit / 8] ^ (1 << (bit % 8)));
        check(changed, "bit " + std::to_string(bit), bit % 8 == (bit / 8) % 8);
    }
    for (std::size_t length = 0; length < bytes.size() && !HasFailure(); ++length) {
        // Cut exactly before its seal, the file's reader alone cannot tell (below).
        if (length != bytes.size() - 8)
            check(bytes.substr(0, length), "cut at " + std::to_string(length), true);
    }
    EXPECT_EQ(checked, 9 * bytes.size() - 1);
    // Cut exactly before its seal, the file alone is whole as a writer without seals leaves it;
    // beside the map's sealed files it is named all the same.
    orbisk::test::writeFile(file, bytes.substr(0, bytes.size() - 8));
    EXPECT_TRUE(readerTakes(GetParam(), file.wstring()));
    provider.loadRoutingData({{0, (m_dir / "hydra_tab.bin").wstring()}}, {}, false);
    EXPECT_EQ(provider.damagedFiles(true), std::vector<std::wstring>{file.wstring()}) << "without its seal";
}

INSTANTIATE_TEST_SUITE_P(MapFiles, DamagedFile,
                         ::testing::Values("graph.bin", "graph_truck.bin", "hydra_tab.bin", "maptie.bin", "transit.bin",
                                           "bas2tra.bin"),
                         [](const auto& info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                             return name;
                         });

// A search that runs into a damaged graph says so, and rtg-route ends with the file's name.
TEST_F(SmallMap, DamagedGraphEndsTheRouteWithItsName)
{
    build(smallTown());
    std::string graph = orbisk::test::readFile(m_dir / "graph.bin");
    graph[40] ^= 4;
    orbisk::test::writeFile(m_dir / "graph.bin", graph);
    RoutingProvider provider;
    provider.loadRoutingData({{0, (m_dir / "hydra_tab.bin").wstring()}}, {}, false);
    provider.setVehicleProfile(VehiclesProfile(ARouting::vtCar));
    std::unique_ptr<std::vector<RtgIdsExInfo>> parts(
        provider.findRoute(RtgIdsEx(0, 0, edge(3, 1), false), 0.0, true, RtgIds(0, 0, edge(2, 6)), 1.0));
    ASSERT_TRUE(parts);
    EXPECT_TRUE(parts->empty());
    EXPECT_NE(velm::unicode::toUtf8(provider.lastError()).find("graph.bin"), std::string::npos);
    const std::string output = (m_dir / "out.txt").string();
    const std::string line = std::string(RTG_ROUTE) + " " + m_dir.path().string() + " 0 1 >" + output + " 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(line.c_str())), 3);
    EXPECT_NE(orbisk::test::readFile(output).find("damaged routing file '" + (m_dir / "graph.bin").string() + "'"),
              std::string::npos)
        << orbisk::test::readFile(output);
}

// The engine is reloaded with every atlas change, over one page pool: the files of the maps it
// drops are closed, not kept open for the rest of the run.
TEST_F(SmallMap, ReloadsKeepNoOldFileOpen)
{
    build(smallTown());
    auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    RoutingProvider provider;
    provider.loadRoutingData({{0, (m_dir / "hydra_tab.bin").wstring()}}, {}, false);
    provider.damagedFiles(true);
    const auto before = openFiles();
    for (int k = 0; k < 20; ++k) {
        provider.loadRoutingData({{0, (m_dir / "hydra_tab.bin").wstring()}}, {}, false);
        EXPECT_TRUE(provider.damagedFiles(true).empty());
    }
    EXPECT_EQ(openFiles(), before);
}

// rtg-route as a person or a script calls it: one route, its modes, a batch.
TEST_F(SmallMap, RouteToolAnswersEachModeAndABatch)
{
    build(smallTown());
    const std::string out = (m_dir / "out.txt").string();
    auto run = [&](const std::string& arguments) {
        const std::string line = std::string(RTG_ROUTE) + " " + m_dir.path().string() + " " + arguments + " >" + out +
                                 " 2>" + (m_dir / "err.txt").string();
        return WEXITSTATUS(std::system(line.c_str()));
    };
    // From node 1 to node 8: the street when shortest, the primary road when quickest.
    const std::string from = std::to_string(edge(3, 1)), to = std::to_string(edge(2, 6));
    ASSERT_EQ(run(from + " " + to + " --shortest"), 0);
    const std::string shortest = orbisk::test::readFile(out);
    ASSERT_EQ(run(from + " " + to + " --quickest"), 0);
    EXPECT_NE(orbisk::test::readFile(out), shortest);
    EXPECT_EQ(nodes(ARouting::vtCar, edge(3, 1), edge(2, 6)), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(run(from + " " + to + " --profile pedestrian --quickest"), 0);

    orbisk::test::writeFile(m_dir / "pairs.txt", "# from to\n" + from + " " + to + "\n\n0:" + to + " " + from + "\n");
    ASSERT_EQ(run("--batch " + (m_dir / "pairs.txt").string() + " --shortest"), 0);
    std::istringstream lines(orbisk::test::readFile(out));
    std::string first, second, rest;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first.rfind(from + " " + to + " ", 0), 0u) << first;
    EXPECT_EQ(second.rfind("0:" + to + " " + from + " ", 0), 0u) << second;
    EXPECT_FALSE(std::getline(lines, rest));
    // The shortest route's metres, as the single route's last line gives them.
    const std::string metres = shortest.substr(shortest.rfind(", ", shortest.rfind(" m,")) + 2);
    EXPECT_NE(first.find(" " + metres.substr(0, metres.find(' ')) + " "), std::string::npos) << first << "\n" << shortest;

    // Through three points, stage by stage; turning back at the waypoint forbidden costs no less.
    ASSERT_EQ(run("--via " + from + "@0.2," + to + "@0.5," + from + "@0.8 --shortest"), 0);
    const std::string stages = orbisk::test::readFile(out);
    EXPECT_NE(stages.find("stage 1: "), std::string::npos) << stages;
    EXPECT_NE(stages.find("stage 2: "), std::string::npos) << stages;
    const auto total = [](const std::string& text) {
        const std::size_t line = text.rfind(" stages, ");
        return std::stoul(text.substr(line + 9));
    };
    ASSERT_EQ(run("--via " + from + "@0.2," + to + "@0.5," + from + "@0.8 --shortest --no-turn-back"), 0);
    EXPECT_GE(total(orbisk::test::readFile(out)), total(stages));
    EXPECT_EQ(run("--via " + from), 2);
    EXPECT_EQ(run("--via " + from + "@2," + to), 2);

    orbisk::test::writeFile(m_dir / "bad.txt", from + "\n");
    EXPECT_EQ(run("--batch " + (m_dir / "bad.txt").string()), 2);
    EXPECT_EQ(run(from), 2);
    EXPECT_EQ(run(from + " " + to + " --fastest"), 2);
    EXPECT_EQ(run("--batch " + (m_dir / "missing.txt").string()), 2);
    std::filesystem::remove(m_dir / "graph.bin");
    EXPECT_EQ(run(from + " " + to), 3);
}

} // namespace
