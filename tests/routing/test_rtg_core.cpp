// Routes computed by the route computation core on an atlas whose map the graph builder made:
// stages between consecutive routing points, the route's own copies of its points, the heading
// rules at the start and at waypoints that forbid turning back, and the polyline of a stage on
// a single edge; the route model's handles, cache, lengths and times; the navigation data file.

#include "core_on_map.h"
#include "rtg/navigation_data.h"
#include "rtg/profile_rtg_point.h"
#include "rtg/route.h"
#include "rtg/route_position.h"
#include "rtg/rtg_core.h"
#include "routing/a_routing.h"
#include "routing/routing_provider.h"

#include "atlas/atlas_tree.h"
#include "common/data_version.h"
#include "kanagom/usr_object_loose.h"
#include "map_files.h"
#include "profiles/profile_templates.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/support/test_support.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

using kanagom::attribute;
using kanagom::usrObject;
using kanagom::usrObjectLoose;
using routing_test::at;
using routing_test::Extract;
using routing_test::grid;
using routing_test::stepX;
using routing_test::stepY;
using routing_test::tag;
using user_entity::read;

using routing_test::Core;

// Loads the grid map before each test body runs, so every test starts with a core that has the map
// and with no routes of its own yet.
class CoreOnAtlas : public routing_test::CoreOnMap {
protected:
    CoreOnAtlas() { load(grid()); }
};

TEST_F(CoreOnAtlas, AThreePointRouteHasTwoStagesAndItsOwnCopiesOfThePoints)
{
    ASSERT_TRUE(m_core->routingDataReady());
    // The two legs share the waypoint: stage 0 runs from the first point to it and stage 1 from it
    // to the last.
    std::vector<usrObject> points = {point("home", at(0, 0.1)), point("waypoint", at(4, 1)),
                                     point("destination", at(0, 3.9))};
    const unsigned id = m_core->routeFind(points, routing::VehiclesProfile(routing::ARouting::vtCar));
    ASSERT_EQ(id, 1u);
    rtg::Route* route = m_core->route(id);
    ASSERT_TRUE(route);
    ASSERT_EQ(route->routeStagesCount(), 2u);
    for (unsigned s = 0; s < 2; ++s) {
        // Both measures are at least 1, even for a very short stage.
        EXPECT_GE(route->routeStage(s).length(), 1u);
        EXPECT_GE(route->routeStage(s).time(), 1u);
    }
    EXPECT_EQ(route->length(), route->routeStage(0).length() + route->routeStage(1).length());
    // Each stage starts on its from point's edge and ends on its to point's.
    EXPECT_EQ(nodes(*route, 0).back(), 13);
    EXPECT_EQ(nodes(*route, 1).front(), 3);

    // The copy of the first point becomes a departure whatever it was before, here a home; the
    // other two keep their types.
    std::vector<std::string> types;
    for (const usrObject& copy : copies(id))
        types.push_back(read(&copy, "type", std::string()));
    EXPECT_EQ(types, (std::vector<std::string>{"departure", "waypoint", "destination"}));
    EXPECT_EQ(route->routingPoints().size(), 3u);

    // Handles of a route that goes become invalid.
    rtg::RouteEdge handle(route, 1, 0);
    EXPECT_TRUE(handle.valid());
    // Deleting removes the route together with its copied points. The handle notices this and
    // returns null instead of reaching into a route that is gone.
    EXPECT_TRUE(m_core->deleteRoute(id));
    EXPECT_FALSE(handle.valid());
    EXPECT_EQ(handle.routeEdgeInfo(), nullptr);
    EXPECT_TRUE(copies(id).empty());
    EXPECT_FALSE(m_core->deleteRoute(id));

    // Ids are not used again: route 1 is gone, yet the next route gets 2.
    EXPECT_EQ(m_core->routeFind(points, routing::VehiclesProfile(routing::ARouting::vtCar)), 2u);
    // One point makes no stage, and id 0 stands for no route.
    EXPECT_EQ(m_core->routeFind({points[0]}, routing::VehiclesProfile(routing::ARouting::vtCar)), 0u);
    // Destroying the core takes its routes and their copies with it.
    points.clear();
    m_core.reset();
    // Copies are found through the name of their set, which ends in the route id: 2 for the route
    // that existed when the core was destroyed.
    usrObjectLoose all;
    all.attr("rtg_points_set_name") = std::wstring(L"__copy_for_route_2");
    EXPECT_TRUE(m_store.m_tube.fetch(all).empty());
}

TEST_F(CoreOnAtlas, ARouteSnapsItsCopiesFromTheRoadsJustFoundAndSearchesTheMapAgainAfterTheAtlasChanged)
{
    const routing::VehiclesProfile car(routing::ARouting::vtCar);
    std::vector<usrObject> points = {point("departure", at(0, 0.1)), point("destination", at(0, 3.9))};
    // Counted after the points were made, because point() does its own search for the nearest
    // road.
    const std::size_t asked = m_find.m_asked.size();
    const unsigned id = m_core->routeFind(points, car);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(m_find.m_asked.size(), asked) << "the copies' coordinates were searched a moment ago";
    const std::vector<usrObject> copied = copies(id);
    ASSERT_EQ(copied.size(), 2u);
    // The copies must hold the same edge and the same position along it as the points given.
    for (std::size_t k = 0; k < 2; ++k) {
        for (const char* key : {"nearest_edge_parcell_id", "nearest_edge_edge_id"})
            EXPECT_EQ(read(&copied[k], key, 9999u), read(&points[k], key, 9999u)) << key;
        EXPECT_EQ(read(&copied[k], "ratio_part1_to_whole", -1.0), read(&points[k], "ratio_part1_to_whole", -1.0));
    }
    // Another atlas may hold other roads there.
    m_core->xmlDocumentsChanged(true, false, nullptr);
    // The same coordinates as at the start: a result still remembered from before the change would
    // leave the count as it was.
    point("departure", at(0, 0.1));
    EXPECT_EQ(m_find.m_asked.size(), asked + 1);
}

TEST_F(CoreOnAtlas, AWaypointThatForbidsTurningBackSendsTheNextStageOnAndRetriesWithoutHeading)
{
    const routing::VehiclesProfile car(routing::ARouting::vtCar);
    // Arriving eastwards on the middle street, the route back west turns on the street, or,
    // when that is forbidden, goes on round a block.
    for (const bool forbidden : {false, true}) {
        // All three points lie on the street between nodes 11 in the west and 12 in the east. The
        // first stage drives east from 0.5 to 1.5, and the destination at 0.2 is behind the
        // waypoint.
        const unsigned id = m_core->routeFind(
            {point("departure", at(0.5, 2)), point("waypoint", at(1.5, 2), forbidden), point("destination", at(0.2, 2))},
            car);
        ASSERT_NE(id, 0u) << forbidden;
        const std::vector<std::int64_t> back = nodes(*m_core->route(id), 1);
        if (forbidden) {
            // More than two nodes means more than one edge, and it also makes the two reads below
            // valid.
            ASSERT_GT(back.size(), 2u) << "goes on eastwards";
            EXPECT_EQ(back[0], 11);
            EXPECT_EQ(back[1], 12);
        } else {
            // The edge is driven from 12 to 11, so the route turned round at the waypoint.
            EXPECT_EQ(back, (std::vector<std::int64_t>{12, 11})) << "turns on the street";
        }
    }
    // A dead end cannot be left in the direction of arrival: the retry finds the way out.
    EXPECT_NE(m_core->routeFind({point("departure", at(4, 3)), point("waypoint", at(5.5, 4), true),
                                 point("destination", at(4, 1))},
                                car),
              0u);
}

// The start is in the middle of the edge between node 1 in the west and node 2 in the east, and
// the destination lies straight across the block. Both ways round are about equally long, so it is
// the heading that decides.
TEST_F(CoreOnAtlas, TheStartHeadingChoosesTheDirectionOnTheStartEdge)
{
    const routing::VehiclesProfile car(routing::ARouting::vtCar);
    const std::vector<usrObject> points = {point("departure", at(1, 0)), point("destination", at(1, 2))};
    const struct {
        std::int16_t heading;
        std::int64_t firstCorner;
    } cases[] = {{90, 2}, {270, 1}, {60, 2}, {300, 1}};
    // 60 is 30 degrees from east and 150 from west, so it counts as east; 300 is likewise 30
    // degrees from west.
    for (const auto& c : cases) {
        const unsigned id = m_core->routeFind(points, car, c.heading);
        ASSERT_NE(id, 0u);
        const std::vector<std::int64_t> passed = nodes(*m_core->route(id), 0);
        ASSERT_GE(passed.size(), 2u);
        // The second node passed is the end of the start edge towards which the route leaves.
        EXPECT_EQ(passed[1], c.firstCorner) << c.heading;
    }
}

TEST_F(CoreOnAtlas, AStageOnOneEdgeRunsFromPointToPointOnly)
{
    const std::vector<usrObject> points = {point("departure", at(0.3, 0)), point("destination", at(1.6, 0))};
    const unsigned id = m_core->routeFind(points, routing::VehiclesProfile(routing::ARouting::vtCar));
    ASSERT_NE(id, 0u);
    rtg::Route* route = m_core->route(id);
    ASSERT_EQ(route->routeStage(0).edges()->size(), 1u);
    const rtg::RouteEdge only(route, 0, 0);
    // The test has not asked for this edge's information before, so finding it was the one that
    // stored it, as a permanent entry.
    EXPECT_TRUE(route->routeEdgeInfoCachedPermanently(only));
    const geometry::Vector& line = only.routeEdgeInfo()->coordinates();
    // Just the two end points: the line is cut at both routing points, and the corners of the
    // street are not on it.
    ASSERT_EQ(line.count(), 2u);
    EXPECT_EQ(line[0], read(&route->routingPoints()[0], "position", TmPoint<int>()));
    EXPECT_EQ(line[1], read(&route->routingPoints()[1], "position", TmPoint<int>()));
    // The same the other way.
    const unsigned back = m_core->routeFind({points[1], points[0]}, routing::VehiclesProfile(routing::ARouting::vtCar));
    // The line follows the direction of travel, so the opposite route has the same two points in
    // reverse order.
    const geometry::Vector& reversed = rtg::RouteEdge(m_core->route(back), 0, 0).routeEdgeInfo()->coordinates();
    ASSERT_EQ(reversed.count(), 2u);
    EXPECT_EQ(reversed[0], line[1]);
    EXPECT_EQ(reversed[1], line[0]);
}

// ---------------------------------------------------------------------------------------------
// The route model

std::vector<routing::JoinedEdge>* joined(std::initializer_list<std::pair<unsigned, unsigned>> edges)
{
    auto* out = new std::vector<routing::JoinedEdge>;
    // Numbers start again at 0 with each call, so edges of different stages can have the same
    // number; stage and position tell them apart.
    std::uint16_t n = 0;
    for (const auto& [metres, ms] : edges) {
        routing::JoinedEdge edge;
        // Each joined edge has a single part, which makes its metres and milliseconds exactly the
        // given pair.
        edge.push_back(RtgIdsExInfo(0, 0, n++, false, metres, ms));
        out->push_back(edge);
    }
    return out;
}

TEST_F(CoreOnAtlas, RouteHandlesWalkAcrossStagesAndTheCacheKeepsItsCapacity)
{
    // The last argument is the cache capacity: two edge infos that are not permanent.
    rtg::Route route(*m_core, {}, routing::VehiclesProfile(), 2);
    route.appendStage(rtg::RouteStage(route, 0, joined({{0, 0}, {0, 0}})));
    route.appendStage(rtg::RouteStage(route, 1, joined({{700, 1499}})));
    // Both edges measure 0, but a stage reports at least 1 m and 1 s.
    EXPECT_EQ(route.routeStage(0).length(), 1u);
    EXPECT_EQ(route.routeStage(0).time(), 1u);
    EXPECT_EQ(route.routeStage(1).time(), 1u);

    // Begins on the last edge of stage 0, so the next step has to cross into stage 1.
    rtg::RouteEdge walker(&route, 0, 1);
    EXPECT_EQ(++walker, &walker);
    EXPECT_EQ(walker.routeStage(), 1u);
    EXPECT_EQ(walker.stageEdge(), 0u);
    // At the end of the route a step returns null and leaves the handle on the last edge, from
    // which it can still walk back.
    EXPECT_EQ(++walker, nullptr);
    EXPECT_TRUE(walker.isLastRouteEdge());
    EXPECT_EQ(--walker, &walker);
    EXPECT_EQ(walker.stageEdge(), 1u);
    rtg::RouteEdge start(&route, 0, 0);
    // The same holds before the first edge.
    EXPECT_EQ(--start, nullptr);

    rtg::Route other(*m_core, {}, routing::VehiclesProfile(), 2);
    const rtg::RouteEdge mine(&route, 0, 1), theirs(&other, 0, 1);
    // Handles of different routes have no order and are not equal either, so all three comparisons
    // are false. Code that takes "neither less nor greater" for equality would be wrong here.
    EXPECT_FALSE(mine < theirs);
    EXPECT_FALSE(mine > theirs);
    EXPECT_FALSE(mine == theirs);

    const rtg::RouteEdge a(&route, 0, 0), b(&route, 0, 1), c(&route, 1, 0);
    route.routeEdgeInfo(a);
    route.routeEdgeInfo(b);
    // The third info exceeds the capacity of two, and the oldest, a, is dropped.
    route.routeEdgeInfo(c);
    EXPECT_FALSE(route.routeEdgeInfoCached(a));
    EXPECT_TRUE(route.routeEdgeInfoCached(b));
    EXPECT_TRUE(route.routeEdgeInfoCached(c));
    // A permanent entry stays; one already cached keeps its kind.
    EXPECT_TRUE(route.setRouteEdgeInfoCachedPermanently(b, true));
    // b is now the oldest entry, but being permanent it is passed over when room is made for a.
    route.routeEdgeInfo(a);
    EXPECT_TRUE(route.routeEdgeInfoCached(b));
    // The call succeeds because a is cached, yet the request to make it permanent has no effect on
    // the existing entry.
    EXPECT_TRUE(route.cacheRouteEdgeInfo(a, rtg::RouteEdgeInfo(), true));
    EXPECT_FALSE(route.routeEdgeInfoCachedPermanently(a));
    // There is no entry for stage 5, edge 5, so there is nothing to mark.
    EXPECT_FALSE(route.setRouteEdgeInfoCachedPermanently(rtg::RouteEdge(&route, 5, 5), true));

    // Returns how far the count of passed points has grown: from 0 to 5 gives 5, going back to 3
    // gives 0, and 8 gives 3 because 5 is kept as the highest.
    EXPECT_EQ(route.setPassedPoints(start, 5), 5u);
    EXPECT_EQ(route.setPassedPoints(start, 3), 0u);
    EXPECT_EQ(route.setPassedPoints(start, 8), 3u);
    EXPECT_FALSE(route.highlight(L"g", L"h", L"s", false)); // no highlights profile
}

TEST_F(CoreOnAtlas, PositionsMeasureAndMoveAlongTheRoute)
{
    // Held by a pointer so that the route can be destroyed at the end while positions on it still
    // exist.
    auto route = std::make_unique<rtg::Route>(*m_core, std::vector<usrObject>{}, routing::VehiclesProfile(), 10);
    // Stages of 150, 200 and 10 m make a route of 360 m. The odd 1999 ms show where times are cut
    // to whole seconds.
    route->appendStage(rtg::RouteStage(*route, 0, joined({{100, 10000}, {50, 1999}})));
    route->appendStage(rtg::RouteStage(*route, 1, joined({{200, 20000}})));
    route->appendStage(rtg::RouteStage(*route, 2, joined({{10, 1999}})));
    using rtg::RoutePosition;
    // The arguments are stage, joined edge and metres into that edge.
    const RoutePosition p10(route.get(), 0, 0, 10), p30(route.get(), 0, 0, 30), later(route.get(), 1, 0, 5);
    // The distance is signed: positive when this position lies further along the route than the
    // other.
    EXPECT_EQ(p30.distance(p10), 20);
    EXPECT_EQ(p10.distance(p30), -20);
    EXPECT_EQ(p10.distance(p10), 0);
    // Stage 0 is 150 m long, so 5 m into stage 1 is 155 m from the start, and 155 - 10 = 145.
    EXPECT_EQ(later.distance(p10), 145);
    EXPECT_EQ(later.distanceFromStart(), 155u);

    RoutePosition at(p10);
    EXPECT_EQ(at.distanceToRouteEnd(), 350u);
    EXPECT_EQ(at.timeToRouteEnd(), 31u); // 9000 + 1999 ms of stage 0, then 20 s and 1 s
    RoutePosition single(route.get(), 2, 0, 0);
    // The stage takes 1999 ms, which is cut to 1 s and not rounded to 2.
    EXPECT_EQ(single.timeToStageEnd(), 1u);
    EXPECT_EQ(single.timeFromStageStart(), 0u);
    // Each stage is cut on its own: 11999 ms gives 11 and 20000 ms gives 20.
    EXPECT_EQ(single.timeFromStart(), 11u + 20u);

    // The stage ends: edge 0 at 0, and the last joined edge at its full length.
    EXPECT_TRUE(route->routeStage(0).routeStageStartPosition() == RoutePosition(route.get(), 0, 0, 0));
    EXPECT_TRUE(route->routeStage(0).routeStageEndPosition() == RoutePosition(route.get(), 0, 1, 50));
    EXPECT_EQ(route->routeStage(1).routeStageEndPosition().distance(route->routeStage(1).routeStageStartPosition()),
              200);
    // What remains after stage 0 is 200 + 10 m.
    EXPECT_EQ(route->routeStage(0).routeStageEndPosition().distanceToRouteEnd(), 210u);

    // Edge 0 uses up 100 of the 120 m, which leaves 20 on edge 1. advanced() returns a new
    // position, while advanceByTime() below moves the object itself.
    const RoutePosition far = RoutePosition(route.get(), 0, 0, 0).advanced(120);
    EXPECT_EQ(far.routeStage(), 0u);
    EXPECT_EQ(far.stageEdge(), 1u);
    EXPECT_EQ(far.offset(), 20u);
    // Going past the end stops at the end of the last edge.
    const RoutePosition end = p10.advanced(100000);
    EXPECT_EQ(end.routeStage(), 2u);
    EXPECT_EQ(end.offset(), 10u);

    // By driving time: a share of what remains; no time at all moves a metre, or to the end
    // when less than a second remains.
    RoutePosition start(route.get(), 0, 0, 0);
    start.advanceByTime(5);
    // 360 * 5 / 32 = 56.25, cut to 56. The 32 s are the stage times 11, 20 and 1.
    EXPECT_EQ(start.offset(), 56u); // 360 m in 32 s
    at.advanceByTime(0);
    EXPECT_EQ(at.offset(), 11u);
    RoutePosition last(route.get(), 2, 0, 9);
    last.advanceByTime(0);
    EXPECT_EQ(last.offset(), 10u);

    // A route that goes invalidates its positions.
    route.reset();
    // A position learns that its route is gone and answers with null, so valid() has to be asked
    // before the route is used.
    EXPECT_FALSE(at.valid());
    EXPECT_EQ(at.route(), nullptr);
}

TEST(RoutingModule, OneEngineInstanceAtATime)
{
    routing::ARouting* first = routing::createNewRoutingModulePreview();
    ASSERT_TRUE(first);
    EXPECT_EQ(routing::getLastInstancePreview(), first);
    routing::ARouting* second = routing::createNewRoutingModulePreview();
    // Creating a second engine makes it the last instance in place of the first.
    EXPECT_EQ(routing::getLastInstancePreview(), second);
    routing::destroyRoutingModulePreview(second);
    // After the second is destroyed there is no last instance; the first does not come back.
    EXPECT_EQ(routing::getLastInstancePreview(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Navigation data

class NavigationFile : public ::testing::Test {
protected:
    // The atlas is read once here, so m_atlas and m_map are set even before a test writes a file.
    NavigationFile()
    {
        atlas_fixture::writeDescription(m_dir / "atlas.xml",
                                        atlas_fixture::sheet("andorra_vel", "", m_dir.path()));
        reread();
    }
    // The atlas lists a sheet's files when it is read: once more after each file written.
    AtlasTree& reread()
    {
        // The previous atlas is destroyed by this assignment, so references to it end here. A
        // NavigationData has to be made from the atlas returned by the latest call.
        m_atlas = std::make_unique<AtlasTree>((m_dir / "atlas.xml").wstring());
        m_map = m_atlas->sheet(L"andorra_vel").index;
        return *m_atlas;
    }
    // A file of that version (and left-hand byte) with one parcel entry and the bytes at offsets.
    void write(std::uint32_t version, std::uint16_t parcel, std::uint16_t edges, std::uint32_t offset,
               const std::map<std::uint32_t, std::uint8_t>& bytes, int leftHand = -1)
    {
        std::string file = "NDF";
        // Numbers are stored with the lowest byte first.
        auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                file.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        u32(version);
        // Left out when negative, the default; it adds one byte, which moves everything after it.
        if (leftHand >= 0)
            file.push_back(static_cast<char>(leftHand));
        // One parcel entry follows: parcel number, number of edges and the offset of their values.
        u32(1);
        file.push_back(static_cast<char>(parcel & 0xFF));
        file.push_back(static_cast<char>(parcel >> 8));
        file.push_back(static_cast<char>(edges & 0xFF));
        file.push_back(static_cast<char>(edges >> 8));
        u32(offset);
        for (const auto& [at, byte] : bytes) {
            // The map runs in ascending order of offsets, so the file grows with zero bytes up to
            // each position that is set.
            if (file.size() <= at)
                file.resize(at + 1, '\0');
            file[at] = static_cast<char>(byte);
        }
        orbisk::test::writeFile(m_dir / "nav.bin", file);
        reread();
    }
    RtgIdsExInfo edge(std::uint16_t parcel, std::uint16_t e) const { return RtgIdsEx(m_map, parcel, e, false); }

    orbisk::test::TempDir m_dir;
    std::unique_ptr<AtlasTree> m_atlas;
    std::uint16_t m_map = 0;
};

TEST_F(NavigationFile, PackedValuesOfVersionsOneAndTwo)
{
    // Version 1 packs two edges into a byte, four bits each with the lower half first. Edge 2 of
    // the data at 100 is in byte 101: 0x52 gives 2 for edge 2 and 5 for edge 3.
    write(1, 7, 10, 100, {{101, 0x52}});
    {
        // The inner block ends the life of this reader before the next write() replaces both the
        // file and the atlas.
        rtg::NavigationData data(*m_atlas);
        EXPECT_EQ(data.value(edge(7, 2)), 2u);
        EXPECT_FALSE(data.navigationMessage(edge(7, 2)));
        EXPECT_EQ(data.laneCount(edge(7, 2), routing::RoutingFlags()), 1u);
        EXPECT_EQ(data.value(edge(7, 3)), 5u);
        EXPECT_TRUE(data.navigationMessage(edge(7, 3)));
        EXPECT_EQ(data.laneCount(edge(7, 3), routing::RoutingFlags()), 2u);
        // The entry has 10 edges, 0 to 9, so edge 10 has no value; neither has any edge of parcel
        // 8, which is not listed.
        EXPECT_EQ(data.value(edge(7, 10)), rtg::NavigationData::kNoValue);
        EXPECT_EQ(data.value(edge(8, 0)), rtg::NavigationData::kNoValue);
        EXPECT_FALSE(data.leftHandTraffic(edge(7, 2)));
    }
    // Version 2 packs four edges into a byte, two bits each from the lowest up: 0xE4 is 11 10 01
    // 00, which reads as 0, 1, 2, 3.
    write(2, 0, 4, 40, {{40, 0xE4}});
    rtg::NavigationData data(*m_atlas);
    for (std::uint16_t e = 0; e < 4; ++e)
        EXPECT_EQ(data.value(edge(0, e)), e);
    EXPECT_EQ(data.laneCount(edge(0, 2), routing::RoutingFlags()), 2u);
}

TEST_F(NavigationFile, HeadersLengthsVersionsAndDefaults)
{
    struct Case {
        std::uint32_t version;
        int leftHand;
        std::size_t length; // the file cut to this many bytes
        bool opens;
        bool left;
    };
    // The shortest valid file has the three letters, four bytes of version and four of the entry
    // count: 11 bytes, or 12 in version 3 with its left-hand byte. One byte less does not open,
    // and version 4 does not open at any length tried.
    const Case cases[] = {
        {1, -1, 11, true, false}, {2, -1, 11, true, false}, {2, -1, 10, false, false},
        {3, 1, 12, true, true},   {3, 0, 12, true, false},  {3, 1, 11, false, false},
        {4, -1, 30, false, false},
    };
    for (const Case& c : cases) {
        std::string file = "NDF";
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<char>((c.version >> (8 * i)) & 0xFF));
        if (c.leftHand >= 0)
            file.push_back(static_cast<char>(c.leftHand));
        // Filled up with zeros first, which gives an entry count of 0, and then cut to the length
        // of the case.
        file.resize(std::max(file.size() + 4, c.length), '\0');
        file.resize(c.length);
        orbisk::test::writeFile(m_dir / "nav.bin", file);
        rtg::NavigationData data(reread());
        EXPECT_EQ(data.open(m_map), c.opens) << c.version << " of " << c.length << " bytes";
        // A file that does not open counts as right-hand traffic.
        EXPECT_EQ(data.leftHandTraffic(edge(0, 0)), c.left) << c.version;
    }
    // Without a file: messages for every edge, lanes by road class.
    std::filesystem::remove(m_dir / "nav.bin");
    // Read again after the removal, so the atlas no longer lists the file.
    rtg::NavigationData data(reread());
    routing::RoutingFlags motorway, secondary;
    secondary = routing::RoutingFlags(routing::RoutingFlags::speedIndexOf(3, 0, false)
                                      << routing::RoutingFlags::kSpeedIndexShift);
    EXPECT_TRUE(data.navigationMessage(edge(0, 0)));
    // With no stored value the lane count comes from the flag word passed in: 2 for the motorway
    // and 1 for the secondary road.
    EXPECT_EQ(data.laneCount(edge(0, 0), motorway), 2u);
    EXPECT_EQ(data.laneCount(edge(0, 0), secondary), 1u);
}

TEST_F(NavigationFile, TheGraphBuildersFileReadsBackInEveryVersion)
{
    // 70000 edges are more than the 65535 that one parcel takes here, so the file needs two
    // parcels.
    std::vector<std::uint8_t> values;
    for (unsigned i = 0; i < 70000; ++i)
        values.push_back(static_cast<std::uint8_t>((i * 7) % 16));
    for (const std::uint32_t version : {1u, 2u, 3u}) {
        orbisk::test::writeFile(m_dir / "nav.bin", graph_builder::encodeNavigation(values, version, version == 3));
        rtg::NavigationData data(reread());
        // Versions 2 and 3 keep the two lowest bits of a value. Edge 3 has 21 % 16 = 5, which
        // reads back as 5 in version 1 and as 1 in the others.
        const unsigned mask = version == 1 ? 15 : 3;
        // The indices lie around the change of parcel: 65534 is the last edge of parcel 0, and
        // 65535 and 65536 are edges 0 and 1 of parcel 1.
        for (const unsigned i : {0u, 1u, 2u, 3u, 65534u, 65535u, 65536u, 69999u})
            EXPECT_EQ(data.value(edge(static_cast<std::uint16_t>(i / 0xFFFF), static_cast<std::uint16_t>(i % 0xFFFF))),
                      values[i] & mask)
                << "version " << version << " edge " << i;
        EXPECT_EQ(data.leftHandTraffic(edge(0, 0)), version == 3);
    }
}

} // namespace
