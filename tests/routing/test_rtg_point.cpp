// Routing points as user objects: snapping to the nearest road edge of a map built by the graph
// builder (the ends of an edge, the preferred direction with its 45 degree and 50 metre rule, the
// widening search), the rules of types, orders and moves, whole sets and the sets file.

#include "osm_extract.h"
#include "road_map.h"
#include "osm_graph.h"
#include "rtg/profile_rtg_point.h"
#include "rtg/route_edge_coordinates.h"
#include "routing/routing_provider.h"

#include "common/filedriver/file_path.h"
#include "kanagom/usr_object_loose.h"
#include "profiles/profile_templates.h"
#include "tests/profiles/fake_map.h"
#include "tests/support/test_support.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace {

using kanagom::attribute;
using kanagom::usrObject;
using kanagom::usrObjectLoose;
using routing_test::edgeOf;
using routing_test::entityOf;
using routing_test::at;
using routing_test::Extract;
using routing_test::grid;
using routing_test::g_graph;
using routing_test::RoadFind;
using routing_test::stepX;
using routing_test::stepY;
using routing_test::tag;
using user_entity::read;

// Gives the profile template its tr; the text comes back unchanged as UTF-8, so the tests need no
// translations loaded.
struct Owner {
    static QString tr(const char* text) { return QString::fromUtf8(text); }
};
using RoutingPoints = TubedProfile<profileRtgPoint, Owner>;

// A routing map in a temporary folder, its engine, and the object store over its roads.
class PointsOnMap : public ::testing::Test {
protected:
    // Writes the extract as map.osm into the folder and lets open turn it into a routing map.
    // Without a folder the fixture's own directory is used; a test that builds a second map passes
    // another one, so that the files of the first are not written over.
    void build(const Extract& extract, const std::filesystem::path& folder = {})
    {
        const std::filesystem::path at = folder.empty() ? m_dir.path() : folder;
        orbisk::test::writeFile(at / "map.osm", extract.xml());
        open((at / "map.osm").string(), at);
    }
    // Builds the routing map, loads it into the engine and connects the points to both. The order
    // matters: the points get the engine last, once it has its data. A failed load returns from
    // here at once, before the effectors are registered and the engine is set.
    void open(const std::string& extract, const std::filesystem::path& folder = {})
    {
        const std::filesystem::path at = folder.empty() ? m_dir.path() : folder;
        m_map = graph_builder::writeRoutingMap(extract, at.string());
        // Points into the member m_map, so a second call gives the same address with new contents,
        // and the destructor has to clear it before the fixture goes.
        g_graph = &m_map.osm;
        routing_test::g_sheet = 0;
        ASSERT_TRUE(m_engine.loadRoutingData({{0, (at / "hydra_tab.bin").wstring()}}, {}, false));
        // Done once per fixture, because a test may open a second map. The store's own find
        // effector is released first, so that m_find takes its place and can record what it was
        // asked.
        if (!m_effectors) {
            m_store.m_tube.releaseEffector(&m_store.m_map.find());
            m_store.m_tube.registerEffector(&m_find);
            m_store.m_tube.registerEffector(&m_convert);
            m_store.m_tube.registerEffector(&m_lookup);
            m_effectors = true;
        }
        m_points.setRoutingEngine(&m_engine);
    }
    // This body runs before the members are destroyed, so the points are deleted while the store,
    // its tube and the effectors still exist. The global pointer is cleared because m_map dies
    // with the fixture.
    ~PointsOnMap() override
    {
        m_points.deleteAllUserObjects();
        g_graph = nullptr;
    }

    // A point made as the routing dialog makes it; the stored object, or an empty one.
    usrObject create(const char* type, const TmPoint<int>& at, const std::wstring& set = L" ",
                     int direction = 2147483647, unsigned order = 4294967295u)
    {
        // The defaults stand for "not given": 2147483647 is no preferred direction, and with order
        // 4294967295 a waypoint gets the next number of its set. An explicit order, such as 7, is
        // kept.
        usrObjectLoose values;
        values.attr("type") = attribute(type, m_points.allowedTypeValues());
        values.attr("unsnapped_coordinate") = at;
        values.attr("rtg_points_set_name") = set;
        values.attr("prefered_direction") = direction;
        values.attr("order") = order;
        const usrObject made(values, &m_points);
        // The point is fetched back by its id, so the caller holds the object in the store and
        // sees later actions on it, as the tests do when they read a point again after act. A
        // point that was refused is not found, which gives the empty object.
        const std::vector<usrObject> stored = m_store.m_tube.fetch(byId(made));
        return stored.empty() ? usrObject() : stored.front();
    }
    // A filter with nothing but the id, so it matches by identity whatever else has changed in the
    // point. A point without an id gives a filter for id 0.
    static usrObjectLoose byId(const usrObject& point)
    {
        usrObjectLoose filter;
        filter.attr("_id") = read(&point, "_id", 0u);
        return filter;
    }
    // Sends the action through the tube, the way the program reaches stored objects, not by
    // calling the profile directly. The result is the action's own verdict, which can be false
    // even when something was changed.
    bool act(const usrObject& point, const char* action, const usrObjectLoose* params = nullptr)
    {
        return m_store.m_tube.apply(byId(point), action, params);
    }
    // Turns the parcel and edge ids stored by snapping into an index of m_map.osm.edges. A missing
    // id reads as 0 and would name an edge as well, so the result means something only for a point
    // that has been snapped.
    std::size_t snappedEdge(const usrObject& point) const
    {
        return edgeOf(MpvIds(1, 0, static_cast<std::uint16_t>(read(&point, "nearest_edge_parcell_id", 0u)),
                             static_cast<std::uint16_t>(read(&point, "nearest_edge_edge_id", 0u))));
    }
    // The way id is chosen by the test that writes the extract, while the edge index is given by
    // the graph builder, so small maps compare ways.
    std::int64_t snappedWay(const usrObject& point) const { return m_map.osm.edges[snappedEdge(point)].wayId; }
    // A default-built point stands for "no position". Because it is also the fallback of read, a
    // missing attribute and an unset one count alike.
    static bool positioned(const usrObject& point)
    {
        return read(&point, "position", TmPoint<int>()) != TmPoint<int>();
    }
    // "type" and "order" of the set in route order, as "departure", "waypoint 0", ...
    std::vector<std::string> route(const std::wstring& set = L" ") const
    {
        std::vector<std::string> out;
        for (const usrObject& p : m_points.getOrderedRtgPoints(set, false, nullptr)) {
            std::string type = read(&p, "type", std::string());
            // The number is the stored order, not the place in the list, so a gap or a duplicate
            // in the numbering shows up in the comparison.
            if (type == "waypoint")
                type += " " + std::to_string(read(&p, "order", 0u));
            out.push_back(type);
        }
        return out;
    }
    unsigned id(const usrObject& point) const { return read(&point, "_id", 0u); }
    // The counterpart of route: that one tells which roles stand where, this one which points hold
    // them. A move that exchanges roles changes the ids and leaves the route as it was, so the
    // tests compare both.
    std::vector<unsigned> ids(const std::wstring& set = L" ") const
    {
        std::vector<unsigned> out;
        for (const usrObject& p : m_points.getOrderedRtgPoints(set, false, nullptr))
            out.push_back(id(p));
        return out;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // points go before the effectors and the store, and the folder goes after the engine that
    // loaded its files.
    orbisk::test::TempDir m_dir;
    graph_builder::RoutingMap m_map;
    routing::RoutingProvider m_engine;
    profiles_test::Store m_store;
    // Takes the store's map while it is being constructed, so m_store has to be declared above it.
    RoadFind m_find{m_store.m_map};
    routing_test::RoadConversion m_convert;
    routing_test::RoadObjects m_lookup;
    RoutingPoints m_points{nullptr, &m_store.m_tube, nullptr};
    // Set once open has exchanged the effectors, and kept when another map is opened in the same
    // test.
    bool m_effectors = false;
};

// ---------------------------------------------------------------------------------------------
// Snapping

TEST_F(PointsOnMap, SnappingOnMonacoCutsTheNearestEdgeAtTheNearestPlace)
{
    ORBISK_REQUIRE_SHARED_DATA(extract, "osm/monaco.osm.pbf");
    open(extract.string());
    ASSERT_GT(m_map.osm.edges.size(), 100u);

    // Dead ends: a point on the end of an edge that no other edge touches is at ratio 0 or 1.
    std::map<std::int64_t, int> ends;
    // Counts how many edge ends meet at a node; a count of 1 is a dead end. An edge that returns
    // to its start adds 2 to the same node and is therefore not taken for one.
    for (const auto& e : m_map.osm.edges)
        for (const std::int64_t node : {e.nodes.front(), e.nodes.back()})
            ++ends[node];
    int checkedEnds = 0;
    for (std::size_t i = 0; i < m_map.osm.edges.size() && checkedEnds < 20; ++i) {
        const auto& e = m_map.osm.edges[i];
        // On a closed edge both ends are the same place, so neither ratio 0 nor ratio 1 could be
        // expected of it.
        if (e.points.front() == e.points.back())
            continue;
        for (const bool first : {true, false}) {
            if (ends[first ? e.nodes.front() : e.nodes.back()] != 1)
                continue;
            const TmPoint<int> end = first ? e.points.front() : e.points.back();
            const usrObject p = create("waypoint", end);
            ASSERT_EQ(snappedEdge(p), i);
            EXPECT_EQ(read(&p, "ratio_part1_to_whole", -1.0), first ? 0.0 : 1.0);
            EXPECT_EQ(read(&p, "position", TmPoint<int>()), end);
            geometry::Vector part;
            // The flag picks the part on the side of the tested end: part 1 at the start of the
            // edge, part 2 at its end. Cut there, the part has no length, yet it still comes as
            // two equal points, so callers get a polyline and not a single point.
            m_points.getEdgePartCoordinates(p, first, part);
            ASSERT_EQ(part.count(), 2u);
            EXPECT_EQ(part[0], end);
            EXPECT_EQ(part[1], end);
            ++checkedEnds;
        }
    }
    EXPECT_EQ(checkedEnds, 20);

    // Points beside the middle of segments: the two parts rejoin into the edge's polyline with
    // the snapped place between them, and the ratio is that of their lengths.
    for (std::size_t i = 0; i < m_map.osm.edges.size(); i += 97) {
        const auto& line = m_map.osm.edges[i].points;
        const TmPoint<int> a = line[line.size() / 2 - (line.size() > 2 ? 1 : 0)];
        const TmPoint<int> b = line[line.size() / 2 + (line.size() > 2 ? 0 : 1) - (line.size() == 2 ? 1 : 0)];
        // The shift of 20 units on both axes takes the point off the line unless the line happens
        // to run that way, so snapping has to find the nearest place on it.
        const TmPoint<int> beside((a.x + b.x) / 2 + 20, (a.y + b.y) / 2 - 20);
        const usrObject p = create("waypoint", beside);
        ASSERT_TRUE(positioned(p));
        geometry::Vector part1, part2;
        m_points.getEdgePartCoordinates(p, true, part1);
        m_points.getEdgePartCoordinates(p, false, part2);
        const TmPoint<int> s = read(&p, "position", TmPoint<int>());
        EXPECT_EQ(part1[part1.count() - 1], s);
        EXPECT_EQ(part2[0], s);
        // Part 2 is appended without its first point, because the snapped place already closes
        // part 1.
        std::vector<TmPoint<int>> joined(part1.points(), part1.points() + part1.count());
        joined.insert(joined.end(), part2.points() + 1, part2.points() + part2.count());
        // The snapped place may fall on a vertex of the edge, where it cannot be told from the
        // cut. It is therefore taken out of both sides: here, and below while the whole polyline
        // is copied.
        std::erase(joined, s);
        std::vector<TmPoint<int>> polyline;
        geometry::Vector whole;
        // The edge is asked for by the ids stored in the point. The closing false means its
        // forward order, the one in which part 1 comes before part 2.
        ASSERT_TRUE(m_points.getEdgeCoordinates(
            RtgIdsEx(0, static_cast<std::uint16_t>(read(&p, "nearest_edge_parcell_id", 0u)),
                     static_cast<std::uint16_t>(read(&p, "nearest_edge_edge_id", 0u)), false),
            whole));
        for (unsigned k = 0; k < whole.count(); ++k)
            if (whole[k] != s)
                polyline.push_back(whole[k]);
        EXPECT_EQ(joined, polyline) << "edge " << snappedEdge(p);
        const double l1 = part1.length(), l2 = part2.length();
        // Parts of 30 and 90 units, for example, give 0.25. The fallback of -1 is no possible
        // ratio, so a missing attribute cannot pass.
        EXPECT_DOUBLE_EQ(read(&p, "ratio_part1_to_whole", -1.0), l1 / (l1 + l2));
    }
}

// The nearest edge wins unless a direction is given and another edge within reach fits it better
// by more than 45 degrees. A one-way street is measured by the direction it is driven in, a
// two-way street by the closer of its two.
TEST_F(PointsOnMap, APreferredDirectionTakesAnEdgeMoreThan45DegreesBetterWithin50Metres)
{
    // A one-way street driven eastwards, and a two-way street 55 m north of it.
    Extract x;
    // A step is about 111 m, so 0.495 steps are the 55 m between the streets. A point 0.09 steps
    // north is 10 m from the one-way street and 45 m from the other, inside the 50 m; a point at 0
    // is not.
    x.node(1, 0, 0).node(2, 4, 0).node(3, 0, 0.495).node(4, 4, 0.495);
    x.way(1, {1, 2}, tag("highway", "residential") + tag("oneway", "yes"));
    x.way(2, {3, 4}, tag("highway", "residential"));
    build(x);
    const struct {
        double north; // metres north of the one-way street, in steps
        int direction;
        std::int64_t way;
    } cases[] = {
        {0, 2147483647, 1}, // no direction: the nearest
        {0.09, 90, 1},      // the one-way's own direction
        {0.09, 270, 2},     // against the one-way: the two-way street 45 m away
        {0, 270, 1},        // ... but not 55 m away
        {0.09, 202, 1},     // 112 against 68 degrees off: not better by more than 45
        {0.09, 203, 2},     // 113 against 67
    };
    // Direction 202 is 112 degrees from east and 68 from west, a gain of 44, which is not enough;
    // 203 gives 113 and 67, a gain of 46, and the farther street is taken. A new departure
    // replaces that of the case before, so the cases do not pile up.
    for (const auto& c : cases) {
        const usrObject p = create("departure", at(2, c.north), L" ", c.direction);
        EXPECT_EQ(snappedWay(p), c.way) << "direction " << c.direction << " at " << c.north;
    }
    // A one-way street drivable only westwards is compared with its westward direction.
    Extract y;
    // The streets are 0.2 steps apart, about 22 m, so both are within reach and the direction
    // alone decides.
    y.node(1, 0, 0).node(2, 4, 0).node(3, 0, 0.2).node(4, 4, 0.2);
    // The nodes run eastwards and -1 reverses them, so this street is driven at 270 degrees.
    // Direction 270 fits it exactly; direction 90 is 180 degrees off and goes to the second
    // street, although the point lies on the first.
    y.way(1, {1, 2}, tag("highway", "residential") + tag("oneway", "-1"));
    y.way(2, {3, 4}, tag("highway", "residential") + tag("oneway", "yes"));
    orbisk::test::TempDir other;
    // The old points hold parcel and edge ids of the first map, which would name other edges, or
    // none, on the second.
    m_points.deleteAllUserObjects();
    build(y, other.path());
    EXPECT_EQ(snappedWay(create("departure", at(2, 0), L" ", 270)), 1);
    EXPECT_EQ(snappedWay(create("departure", at(2, 0), L" ", 90)), 2);
}

// A candidate without a polyline cannot be snapped to, so the search asks again for five times as
// many, up to three passes. RoadFind plays both sides: m_noGeometry lists the edges without a
// polyline, and m_asked records the number asked for in each pass.
TEST_F(PointsOnMap, TheSearchWidensWhileNoCandidateHasAPolyline)
{
    build(grid());
    const TmPoint<int> beside = at(1, 0.1);
    // Only the far dead end has a polyline: the passes of 1 and 5 candidates find nothing, the
    // pass of 25 reaches it.
    for (std::size_t i = 0; i < m_map.osm.edges.size(); ++i)
        m_find.m_noGeometry.insert(i);
    // The dead end is the last edge of the grid, so its index is one less than their number.
    const std::size_t usable = m_map.osm.edges.size() - 1;
    m_find.m_noGeometry.erase(usable);
    usrObject p = create("waypoint", beside);
    EXPECT_EQ(m_find.m_asked, (std::vector<unsigned>{1, 5, 25}));
    EXPECT_EQ(snappedEdge(p), usable);

    // With a preferred direction the passes ask for 5, 25 and 125; nothing usable: unpositioned.
    // Each case stands for a map of its own, on which the answers kept from the last are forgotten.
    m_find.m_noGeometry.insert(usable);
    // The record only grows, so it is emptied before each new case.
    m_find.m_asked.clear();
    m_points.forgetNearestEdges();
    p = create("destination", beside, L" ", 90);
    EXPECT_EQ(m_find.m_asked, (std::vector<unsigned>{5, 25, 125}));
    EXPECT_FALSE(positioned(p));
    // A point that finds no road is still created and keeps its type; it merely has no position.
    EXPECT_EQ(read(&p, "type", std::string()), "destination");

    // A usable first candidate ends the search at once, and a far point finds nothing.
    m_find.m_noGeometry.clear();
    m_find.m_asked.clear();
    // The same place was searched at the start of the test. An answer kept from then could be
    // given without a new request, and m_asked would stay empty.
    m_points.forgetNearestEdges();
    p = create("waypoint", beside);
    EXPECT_EQ(m_find.m_asked, (std::vector<unsigned>{1}));
    EXPECT_TRUE(positioned(p));
    // Snapping also copies the name and the town from the road's record into the point.
    EXPECT_EQ(read(&p, "name", std::wstring()), L"Way " + std::to_wstring(snappedWay(p)));
    EXPECT_EQ(read(&p, "town", std::wstring()), L"Monaco");
    EXPECT_FALSE(positioned(create("waypoint", at(200, 0))));
    // Sheet 65535 is the answer for "no edge". The place is 200 steps east, far outside the grid.
    EXPECT_EQ(m_points.findNearestEdge(at(200, 0), profileRtgPoint::m_maxNearestEdgeDistance).m_ids.m_sheet, 65535);
}

TEST_F(PointsOnMap, EdgeQueriesGiveThePolylineInDrivingOrderAndTheRoadsRecord)
{
    build(grid());
    geometry::Vector forward, backward;
    ASSERT_TRUE(m_points.getEdgeCoordinates(RtgIdsEx(0, 0, 0, false), forward));
    // The last argument asks for the opposite driving direction: the same points, from the last to
    // the first.
    ASSERT_TRUE(m_points.getEdgeCoordinates(RtgIdsEx(0, 0, 0, true), backward));
    ASSERT_EQ(forward.count(), backward.count());
    EXPECT_EQ(forward[0], backward[backward.count() - 1]);
    EXPECT_FALSE(m_points.getEdgeCoordinates(RtgIdsEx(0, 0, 999, false), forward));

    // The number starts with a text, so the empty string expected below proves that it was
    // overwritten and not left alone.
    std::wstring name, number = L"kept", type, town;
    ASSERT_TRUE(m_points.getEdgeDbInfo(RtgIds(0, 0, 0), name, number, type, town));
    EXPECT_EQ(name, L"Way " + std::to_wstring(m_map.osm.edges[0].wayId));
    EXPECT_EQ(number, L"");
    EXPECT_EQ(type, L"local road"); // residential streets are of class 6
    EXPECT_EQ(town, L"Monaco");
    EXPECT_FALSE(m_points.getEdgeDbInfo(RtgIds(0, 0, 999), name, number, type, town));

    // A street record gives its place: the middle of the segment after the middle point.
    kanagom::usrObjectLoose values;
    values.attr("type") = attribute("waypoint", m_points.allowedTypeValues());
    // With this conversion the place comes from the road record in source_dbs_data, which is why
    // no coordinate is given. On a street through 0, 2 and 4 steps the middle point is 2, the
    // segment after it runs to 4, and its middle is 3.
    values.attr("conversion") = std::string("dbs2mpv");
    values.attr("source_dbs_data") = DbsIds(7, 0, 1);
    const usrObject made(values, &m_points);
    EXPECT_EQ(read(&made, "unsnapped_coordinate", TmPoint<int>()), at(3, 0));
    // A record of no road refuses the point.
    values.attr("source_dbs_data") = DbsIds(7, 0, 99);
    const usrObject refused(values, &m_points);
    // No set name was given, so the first point is found under the empty name. A count still at
    // one shows that the refused point was not stored.
    EXPECT_TRUE(m_points.getRtgPoints(L"", false, nullptr).size() == 1);
}

// ---------------------------------------------------------------------------------------------
// Types, orders and moves

TEST_F(PointsOnMap, CreationKeepsOneDepartureNumbersWaypointsAndPutsHomeApart)
{
    build(grid());
    const usrObject first = create("departure", at(0, 0.1));
    const usrObject second = create("departure", at(2, 0.1));
    // A set holds one departure: creating the second removes the first from the set, not just its
    // role.
    EXPECT_EQ(ids(), std::vector<unsigned>{id(second)});
    create("waypoint", at(1, 0.1));
    create("waypoint", at(1, 2.1));
    create("waypoint", at(3, 2.1));
    const usrObject fourth = create("waypoint", at(3, 0.1));
    const usrObject numbered = create("waypoint", at(3, 0.1), L"other", 2147483647, 7);
    // The three waypoints before it hold 0, 1 and 2, so the next number is 3. The one in the other
    // set keeps its explicit 7, although nothing there comes before it.
    EXPECT_EQ(read(&fourth, "order", 0u), 3u);
    EXPECT_EQ(read(&numbered, "order", 0u), 7u);
    EXPECT_EQ(route(), (std::vector<std::string>{"departure", "waypoint 0", "waypoint 1", "waypoint 2", "waypoint 3"}));

    const usrObject home = create("home", at(0, 2), L"some set");
    // The set name passed to create is ignored for a home point, which goes into a set of its own.
    EXPECT_EQ(read(&home, "rtg_points_set_name", std::wstring()), L"__home");
    EXPECT_EQ(read(&home, "max_zoom", 0), 4000);
    EXPECT_EQ(read(&home, "fill_color", 0u), 16761024u);
    // The fallback is the opposite of the expected value, here and in the next line, so a missing
    // attribute fails the test. A home point is visible from the start, a departure is created
    // hidden.
    EXPECT_FALSE(read(&home, "hidden", true));
    EXPECT_TRUE(read(&second, "hidden", false));
    EXPECT_EQ(read(&home, "icon_file_path", std::wstring()), L"routing-home.png");
    usrObject found;
    EXPECT_TRUE(m_points.getHomePoint(found, true));
    EXPECT_EQ(id(found), id(home));
    create("invalid", at(0, 0));
    // The second departure and four waypoints. The point of type "invalid" was not stored, and the
    // home point counts in its own set.
    EXPECT_EQ(m_points.getRtgPointsCount(L" ", false, nullptr), 5u);
    EXPECT_EQ(m_points.getRtgPointsCount(L"__home", false, nullptr), 1u);
    (void)first;
}

TEST_F(PointsOnMap, TypesOrdersAndTheirRefusals)
{
    build(grid());
    const usrObject d = create("departure", at(0, 0.1));
    usrObjectLoose invalid, home, order;
    invalid.attr("type") = attribute("invalid", m_points.allowedTypeValues());
    home.attr("type") = attribute("home", m_points.allowedTypeValues());
    order.attr("order") = 5u;
    // The action reports false, yet the type is written. The icon stays that of the departure,
    // since "invalid" brings none of its own.
    EXPECT_FALSE(act(d, "set_type", &invalid));
    EXPECT_EQ(read(&d, "type", std::string()), "invalid");
    EXPECT_EQ(read(&d, "icon_file_path", std::wstring()), L"routing-start.png");
    EXPECT_TRUE(act(d, "set_type", &home));
    EXPECT_EQ(read(&d, "icon_file_path", std::wstring()), L"routing-home.png");
    // The point is a home point by now, and an order belongs to waypoints; the refusal leaves the
    // stored value as it was.
    EXPECT_FALSE(act(d, "set_order", &order));
    EXPECT_EQ(read(&d, "order", 0u), 4294967295u);

    const usrObject far = create("waypoint", at(200, 0));
    // A point without a position has no place on the map, so it can be neither shown nor
    // highlighted and stays hidden.
    EXPECT_FALSE(act(far, "show"));
    EXPECT_FALSE(act(far, "highlight"));
    EXPECT_TRUE(read(&far, "hidden", false));

    // Two departures come first either way; two waypoints of one order put the second first.
    const usrObject w = create("waypoint", at(1, 0.1));
    // The unpositioned waypoint counts in the numbering and holds 0, so this one gets 1.
    EXPECT_EQ(read(&w, "order", 0u), 1u);
}

// A move exchanges type and order with the neighbour, so the roles stay at their places and the
// points change between them. That is why route reads the same after a move while ids differs.
TEST_F(PointsOnMap, MovesExchangeRolesAndOrders)
{
    build(grid());
    const usrObject d = create("departure", at(0, 0.1));
    const usrObject w0 = create("waypoint", at(1, 0.1));
    const usrObject w1 = create("waypoint", at(2, 0.1));
    const usrObject e = create("destination", at(3, 0.1));
    // The first point has no neighbour behind it and the last none ahead, so both moves are
    // refused.
    EXPECT_FALSE(act(d, "move_rtg_point_backward"));
    EXPECT_FALSE(act(e, "move_rtg_point_forward"));
    EXPECT_TRUE(act(w1, "move_rtg_point_backward"));
    EXPECT_EQ(ids(), (std::vector<unsigned>{id(d), id(w1), id(w0), id(e)}));
    EXPECT_EQ(route(), (std::vector<std::string>{"departure", "waypoint 0", "waypoint 1", "destination"}));
    // The departure exchanges with w1, which holds order 0 after the move above: w1 becomes the
    // departure and d waypoint 0.
    EXPECT_TRUE(act(d, "move_rtg_point_forward"));
    EXPECT_EQ(ids(), (std::vector<unsigned>{id(w1), id(d), id(w0), id(e)}));
    EXPECT_EQ(route(), (std::vector<std::string>{"departure", "waypoint 0", "waypoint 1", "destination"}));
    EXPECT_TRUE(act(w0, "move_rtg_point_forward")); // the last waypoint passes the destination
    EXPECT_EQ(ids(), (std::vector<unsigned>{id(w1), id(d), id(e), id(w0)}));

    // The only point of a set stays; a set without departure makes its first waypoint the
    // departure, and later moves still find the right neighbours.
    const usrObject alone = create("waypoint", at(0, 2.1), L"alone");
    EXPECT_FALSE(act(alone, "move_rtg_point_backward"));
    const usrObject a = create("waypoint", at(0, 2.1), L"free");
    const usrObject b = create("waypoint", at(1, 2.1), L"free");
    const usrObject c = create("waypoint", at(2, 2.1), L"free");
    EXPECT_TRUE(act(a, "move_rtg_point_backward"));
    EXPECT_EQ(read(&a, "type", std::string()), "departure");
    // The fallback of 9 tells a stored 0 from a missing order.
    EXPECT_EQ(read(&a, "order", 9u), 0u);
    // Behind the new departure stand b and c, so c exchanges with b and the set reads a, c, b.
    EXPECT_TRUE(act(c, "move_rtg_point_backward"));
    EXPECT_EQ(ids(L"free"), (std::vector<unsigned>{id(a), id(c), id(b)}));
}

TEST_F(PointsOnMap, AMovePassesUnpositionedPoints)
{
    build(grid());
    const usrObject d = create("departure", at(0, 0.1));
    const usrObject w0 = create("waypoint", at(200, 0));
    const usrObject w1 = create("waypoint", at(1, 0.1));
    // The unpositioned waypoint is not seen on the map: the move goes on past the departure.
    EXPECT_TRUE(act(w1, "move_rtg_point_backward"));
    // Two exchanges in one action: w1 first passes w0, which cannot be seen, and then d. That
    // makes w1 the departure, d waypoint 0 and w0 waypoint 1.
    EXPECT_EQ(ids(), (std::vector<unsigned>{id(w1), id(d), id(w0)}));
    EXPECT_EQ(route(), (std::vector<std::string>{"departure", "waypoint 0", "waypoint 1"}));

    // Passing an unpositioned departure makes the point the departure, and the move ends false.
    const usrObject d2 = create("departure", at(200, 0), L"2");
    const usrObject w2 = create("waypoint", at(1, 0.1), L"2");
    // False does not mean unchanged here: the exchange with the departure has taken place and
    // stays.
    EXPECT_FALSE(act(w2, "move_rtg_point_backward"));
    EXPECT_EQ(ids(L"2"), (std::vector<unsigned>{id(w2), id(d2)}));
    EXPECT_EQ(read(&w2, "type", std::string()), "departure");
}

TEST_F(PointsOnMap, DestroyingAWaypointRenumbersTheRest)
{
    build(grid());
    create("waypoint", at(0, 0.1));
    const unsigned middle = id(create("waypoint", at(1, 0.1)));
    create("waypoint", at(2, 0.1));
    // The orders were 0, 1 and 2. With 1 gone the last waypoint moves down from 2 to 1, so the
    // numbering has no gap.
    EXPECT_TRUE(m_points.erase(middle));
    EXPECT_EQ(route(), (std::vector<std::string>{"waypoint 0", "waypoint 1"}));
}

// ---------------------------------------------------------------------------------------------
// Whole sets

TEST_F(PointsOnMap, ShowingASetHidesEveryOtherPoint)
{
    build(grid());
    const usrObject d = create("departure", at(0, 0.1));
    const usrObject w = create("waypoint", at(1, 0.1));
    const usrObject unpositioned = create("waypoint", at(200, 0));
    const usrObject e = create("destination", at(2, 0.1));
    const usrObject other = create("waypoint", at(1, 0.1), L"saved");
    const usrObject home = create("home", at(0, 2));
    // With both flags false the departure and the home point stay hidden, even though the
    // departure belongs to the set; with both true, further down, they are shown. The point
    // without a position stays hidden although it is in the set.
    EXPECT_TRUE(m_points.showRtgPointsSet(L" ", false, false));
    const auto hidden = [](const usrObject& p) { return read(&p, "hidden", false); };
    EXPECT_TRUE(hidden(d));
    EXPECT_FALSE(hidden(w));
    EXPECT_TRUE(hidden(unpositioned));
    EXPECT_FALSE(hidden(e));
    EXPECT_TRUE(hidden(other));
    EXPECT_TRUE(hidden(home));
    EXPECT_TRUE(m_points.showRtgPointsSet(L" ", true, true));
    EXPECT_FALSE(hidden(d));
    EXPECT_FALSE(hidden(home));
    // The map's count of blocks is back at 0, so what was blocked while the points changed has
    // been released after both calls.
    EXPECT_EQ(m_store.m_map.m_blocks, 0);
}

TEST_F(PointsOnMap, ReversingARoute)
{
    build(grid());
    const usrObject d = create("departure", at(0, 0.1));
    const usrObject w0 = create("waypoint", at(1, 0.1));
    const usrObject w1 = create("waypoint", at(2, 0.1));
    const usrObject w2 = create("waypoint", at(3, 0.1));
    const usrObject e = create("destination", at(4, 0.1));
    // The ends exchange their roles and the waypoint orders are mirrored: 0, 1 and 2 become 2, 1
    // and 0, so w1 in the middle keeps its number.
    EXPECT_TRUE(m_points.reverseRoute(L" "));
    EXPECT_EQ(ids(), (std::vector<unsigned>{id(e), id(w2), id(w1), id(w0), id(d)}));
    EXPECT_EQ(route(), (std::vector<std::string>{"departure", "waypoint 0", "waypoint 1", "waypoint 2", "destination"}));

    // Without destination the departure becomes the destination.
    const usrObject d2 = create("departure", at(0, 2.1), L"x");
    const usrObject a = create("waypoint", at(1, 2.1), L"x");
    const usrObject b = create("waypoint", at(2, 2.1), L"x");
    EXPECT_TRUE(m_points.reverseRoute(L"x"));
    EXPECT_EQ(ids(L"x"), (std::vector<unsigned>{id(b), id(a), id(d2)}));
    EXPECT_EQ(read(&d2, "type", std::string()), "destination");
    // An empty set has nothing to turn round and counts as done, unlike in optimizeWaypointsOrder,
    // which returns false for one.
    EXPECT_TRUE(m_points.reverseRoute(L"empty"));
}

TEST_F(PointsOnMap, CopyingSets)
{
    build(grid());
    create("departure", at(0, 0.1));
    create("waypoint", at(1, 0.1));
    create("waypoint", at(2, 0.1));
    create("destination", at(3, 0.1));
    const std::vector<unsigned> before = ids();
    // A set copied onto itself is replaced by new points: the route reads the same and is not
    // doubled, but no old id remains. Ids kept from before such a copy no longer name a point of
    // the set.
    EXPECT_TRUE(m_points.copyRtgPointsSet(L" ", L" ", nullptr));
    const std::vector<unsigned> after = ids();
    EXPECT_EQ(route(), (std::vector<std::string>{"departure", "waypoint 0", "waypoint 1", "destination"}));
    for (const unsigned old : before)
        EXPECT_EQ(std::count(after.begin(), after.end(), old), 0);

    create("departure", at(0, 2.1), L"target");
    create("waypoint", at(3, 2.1), L"target");
    create("destination", at(3, 4.1), L"target");
    const std::vector<unsigned> target = ids(L"target");
    // With a type given, points of that type alone are replaced: the single waypoint of the target
    // gives way to the two of the source, while its departure and destination remain the same
    // objects.
    EXPECT_TRUE(m_points.copyRtgPointsSet(L" ", L"target", "waypoint"));
    const std::vector<unsigned> copied = ids(L"target");
    EXPECT_EQ(route(L"target"), (std::vector<std::string>{"departure", "waypoint 0", "waypoint 1", "destination"}));
    EXPECT_EQ(copied.front(), target.front());
    EXPECT_EQ(copied.back(), target.back());
}

TEST_F(PointsOnMap, TheHomePointTakesTheRoleTheRouteNeeds)
{
    build(grid());
    m_points.metamorphoseHomePoint("destination"); // no home point: nothing
    const usrObject home = create("home", at(0, 2));
    const struct {
        const char* role;
        const wchar_t* icon;
        int maxZoom;
        bool hidden;
    } cases[] = {
        {"destination", L"routing-end.png", 2147483647, false},
        {"home", L"routing-home.png", 4000, false},
        {"invalid", L"routing-home.png", 4000, true},
        {"departure", L"routing-start.png", 2147483647, false},
    };
    // The changes are made one after another to the same point, so the last case also shows that
    // the hiding by "invalid" is undone. Icon, zoom and visibility follow the role, but the stored
    // type remains "home", by which the point is found again.
    for (const auto& c : cases) {
        m_points.metamorphoseHomePoint(c.role);
        EXPECT_EQ(read(&home, "icon_file_path", std::wstring()), c.icon) << c.role;
        EXPECT_EQ(read(&home, "max_zoom", 0), c.maxZoom) << c.role;
        EXPECT_EQ(read(&home, "hidden", false), c.hidden) << c.role;
        EXPECT_EQ(read(&home, "type", std::string()), "home");
    }
}

TEST_F(PointsOnMap, OptimisingTheWaypointOrder)
{
    build(grid());
    const usrObject d = create("departure", at(0, 0));
    const usrObject far = create("waypoint", at(4, 4));
    EXPECT_FALSE(m_points.optimizeWaypointsOrder(L" ")); // no destination
    const usrObject e = create("destination", at(0, 4));
    EXPECT_FALSE(m_points.optimizeWaypointsOrder(L" ")); // one waypoint
    const usrObject near = create("waypoint", at(2, 0));
    const usrObject middle = create("waypoint", at(4, 2));
    // The waypoints were created as far, near, middle. In straight lines that route is about 17.4
    // steps long; near, middle, far makes it about 10.8. The departure and the destination keep
    // their places.
    EXPECT_TRUE(m_points.optimizeWaypointsOrder(L" "));
    EXPECT_EQ(ids(), (std::vector<unsigned>{id(d), id(near), id(middle), id(far), id(e)}));

    // Without departure the route starts at the home point, which stays where it is.
    const usrObject home = create("home", at(0, 0));
    create("waypoint", at(4, 4), L"h");
    create("waypoint", at(2, 0), L"h");
    create("destination", at(0, 4), L"h");
    EXPECT_TRUE(m_points.optimizeWaypointsOrder(L"h"));
    // The home point serves as the start of the calculation and is not taken into the set, so the
    // first entry is a waypoint.
    EXPECT_EQ(route(L"h"), (std::vector<std::string>{"waypoint 0", "waypoint 1", "destination"}));
    EXPECT_EQ(read(&m_points.getOrderedRtgPoints(L"h", false, nullptr)[0], "position", TmPoint<int>()),
              read(&near, "position", TmPoint<int>()));
    EXPECT_EQ(read(&home, "rtg_points_set_name", std::wstring()), L"__home");
    // The home set is no route, and an empty set has nothing to order; both are refused.
    EXPECT_FALSE(m_points.optimizeWaypointsOrder(L"__home"));
    EXPECT_FALSE(m_points.optimizeWaypointsOrder(L"empty"));
}

// ---------------------------------------------------------------------------------------------
// The sets file

TEST_F(PointsOnMap, SavedSetsLoadAgainAndTransientSetsAreNeverWritten)
{
    build(grid());
    create("departure", at(0, 0.1));
    create("waypoint", at(1, 0.1));
    create("waypoint", at(2, 0.1));
    create("destination", at(200, 0)); // unpositioned: kept with its coordinate
    create("home", at(0, 2));
    create("waypoint", at(3, 2.1), L"Monday");
    create("departure", at(3, 0.1), L"Monday");
    for (const wchar_t* transient : {L"__temp", L"__temp2", L"__copy_for_route_3"})
        create("waypoint", at(1, 2.1), transient);
    // Compares types and given coordinates, not ids, so points made anew by loading can match. The
    // unsnapped coordinate is used because the destination has no position to compare.
    const auto snapshot = [&] {
        std::map<std::wstring, std::vector<std::pair<std::string, TmPoint<int>>>> sets;
        for (const wchar_t* set : {L" ", L"__home", L"Monday"})
            for (const usrObject& p : m_points.getOrderedRtgPoints(set, false, nullptr))
                sets[set].emplace_back(read(&p, "type", std::string()),
                                       read(&p, "unsnapped_coordinate", TmPoint<int>()));
        return sets;
    };
    const auto before = snapshot();
    const filedriver::FilePath file((m_dir / "routing_points.xml").wstring());
    ASSERT_TRUE(m_points.saveXML(file));
    const std::string text = orbisk::test::readFile(m_dir / "routing_points.xml");
    EXPECT_EQ(text.find("__temp"), std::string::npos);
    EXPECT_EQ(text.find("__copy_for_route_"), std::string::npos);

    // Created after the file was written, so loading has to remove it: the file replaces the saved
    // sets and is not merged into them.
    create("waypoint", at(1, 0.1), L"Tuesday");
    ASSERT_TRUE(m_points.loadXML(file));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(m_points.getRtgPointsCount(L"Tuesday", false, nullptr), 0u);
    EXPECT_EQ(m_points.getRtgPointsCount(L"__temp", false, nullptr), 0u);
    // The points that routes own stay.
    EXPECT_EQ(m_points.getRtgPointsCount(L"__copy_for_route_3", false, nullptr), 1u);
}

TEST_F(PointsOnMap, ADamagedSetsFileLeavesOutWhatIsBadAndAnUnreadableOneChangesNothing)
{
    build(grid());
    create("departure", at(0, 0.1));
    const auto path = m_dir / "routing_points.xml";
    // The set "Good" mixes two complete points with an unknown type, a missing longitude, a
    // latitude that is no number and a point without coordinates. A set without a name and a home
    // set follow. A bad entry is left out by itself and does not spoil its neighbours.
    orbisk::test::writeFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<routing_points>\n"
                                  "<set><name>Good</name>"
                                  "<departure><lat>" + std::to_string(stepY(0.1)) + "</lat><lon>" +
                                      std::to_string(stepX(0)) +
                                      "</lon></departure>"
                                      "<lorry><lat>1</lat><lon>2</lon></lorry>"
                                      "<waypoint><lat>1</lat></waypoint>"
                                      "<waypoint><lat>x</lat><lon>2</lon></waypoint>"
                                      "<destination><nothing/></destination>"
                                      "<destination><lat>" +
                                      std::to_string(stepY(0.1)) + "</lat><lon>" + std::to_string(stepX(2)) +
                                      "</lon></destination></set>"
                                      "<set><waypoint><lat>1</lat><lon>2</lon></waypoint></set>"
                                      "<set><name>__home</name><home><lat>1</lat><lon>2</lon></home></set>"
                                      "</routing_points>\n");
    ASSERT_TRUE(m_points.loadXML(filedriver::FilePath(path.wstring())));
    EXPECT_EQ(route(L"Good"), (std::vector<std::string>{"departure", "destination"}));
    // The departure created before loading is gone: a readable file replaces the current sets,
    // even those it does not mention.
    EXPECT_EQ(m_points.getRtgPointsCount(L" ", false, nullptr), 0u);
    EXPECT_EQ(m_points.getRtgPointsCount(L"__home", false, "home"), 1u);
    // The set without a name is dropped and not stored under the empty name.
    EXPECT_EQ(m_points.getRtgPointsCount(L"", false, nullptr), 0u);

    // A file that cannot be read, or is no XML, changes nothing and is not overwritten.
    for (const std::string& content : {std::string("<routing_points><set>"), std::string()}) {
        const auto broken = m_dir / "broken.xml";
        if (!content.empty())
            orbisk::test::writeFile(broken, content);
        EXPECT_FALSE(m_points.loadXML(filedriver::FilePath(broken.wstring())));
        // The set loaded above is still complete, so a failed load has not removed the points it
        // would have replaced.
        EXPECT_EQ(route(L"Good"), (std::vector<std::string>{"departure", "destination"}));
        if (!content.empty())
            EXPECT_EQ(orbisk::test::readFile(broken), content);
    }
}

} // namespace
