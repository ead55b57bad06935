// Turn-by-turn instructions on small junctions built as OpenStreetMap extracts: the itinerary
// records a driver is shown (significance Major and the route events) for T junctions, forks,
// sliproads in right- and left-hand traffic, roundabouts both ways, a mini-roundabout and
// turning back at a waypoint; the decision rules of the manoeuvre code on their own.

#include "core_on_map.h"
#include "rtg/route_manoeuvres.h"
#include "rtg/route_position.h"
#include "routing/a_routing.h"

#include "common/velm_math.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using routing_test::at;
using routing_test::Extract;
using routing_test::tag;

std::string recordText(const rtg::Route::RouteItineraryData& record)
{
    static const char* const kStandard[] = {"",          "turn sharp right", "turn right",
                                            "bear right", "straight on",      "bear left",
                                            "turn left",  "turn sharp left",  "turn back"};
    const rtg::Manoeuvre& m = record.m_manoeuvre;
    std::string text;
    switch (m.m_type) {
    case rtg::Standard:
        text = m.m_parameter >= 1 && m.m_parameter <= 8 ? kStandard[m.m_parameter] : "?";
        break;
    case rtg::Keep:
        text = m.m_parameter ? "keep right" : "keep left";
        break;
    case rtg::Sliproad:
        text = m.m_parameter ? "take sliproad right" : "take sliproad left";
        break;
    case rtg::Roundabout:
        text = "take exit " + std::to_string(m.m_parameter & 31);
        if (m.m_parameter & (1 << 15))
            text += std::string(" (") + kStandard[(m.m_parameter >> 16) & 7] + ")";
        break;
    default:
        return m.m_routeEvent == rtg::Manoeuvre::reDestination    ? "arrive"
               : m.m_routeEvent == rtg::Manoeuvre::reRoutingPoint ? "waypoint"
                                                                  : "?";
    }
    if (!record.m_roadName.empty() && m.m_parameter != rtg::TurnBack)
        text += " onto " + std::string(record.m_roadName.begin(), record.m_roadName.end());
    return text;
}

class Junctions : public routing_test::CoreOnMap {
protected:
    // The records a driver is shown on the route through the places, in order.
    std::vector<std::string> itinerary(const std::vector<TmPoint<int>>& via)
    {
        std::vector<kanagom::usrObject> points;
        for (std::size_t i = 0; i < via.size(); ++i)
            points.push_back(point(i == 0 ? "departure" : i + 1 == via.size() ? "destination" : "waypoint", via[i]));
        m_id = m_core->routeFind(points, routing::VehiclesProfile(routing::ARouting::vtCar));
        EXPECT_NE(m_id, 0u);
        if (!m_id)
            return {};
        rtg::Route* route = m_core->route(m_id);
        rtg::RouteEdge edge(route, 0, 0);
        m_records = route->itineraryData(*m_atlas, edge, 100, rtg::Major, true);
        EXPECT_FALSE(edge.valid()) << "the walk runs to the end of the route";
        std::vector<std::string> texts;
        for (const auto& record : m_records)
            texts.push_back(recordText(record));
        return texts;
    }

    unsigned m_id = 0;
    std::vector<rtg::Route::RouteItineraryData> m_records;
};

using Texts = std::vector<std::string>;

// A residential street west-east (way 1) with a side street north from its middle (way 2).
Extract tJunction()
{
    Extract x;
    x.node(1, 0, 0).node(2, 2, 0).node(3, 4, 0).node(4, 2, 2);
    const std::string street = tag("highway", "residential");
    x.way(1, {1, 2, 3}, street).way(2, {2, 4}, street);
    return x;
}

TEST_F(Junctions, TJunction)
{
    load(tJunction());
    EXPECT_EQ(itinerary({at(0.5, 0), at(2, 1.5)}), (Texts{"turn left onto Way 2", "arrive"}));
    EXPECT_EQ(itinerary({at(3.5, 0), at(2, 1.5)}), (Texts{"turn right onto Way 2", "arrive"}));
    EXPECT_EQ(itinerary({at(2, 1.5), at(3.5, 0)}), (Texts{"turn left onto Way 1", "arrive"}));
    // Along the through road the side street is not worth a message of its own; a waypoint is.
    EXPECT_EQ(itinerary({at(0.5, 0), at(1.5, 0), at(3.5, 0)}), (Texts{"waypoint", "arrive"}));
    EXPECT_EQ(itinerary({at(0.5, 0), at(3.5, 0)}), (Texts{"arrive"}));
    // The arrival record covers the whole road since the last manoeuvre.
    rtg::Route* route = m_core->route(m_id);
    EXPECT_EQ(m_records.back().m_metres, route->length());
}

TEST_F(Junctions, TheArrowOfATurnShowsFiftyMetresEitherSide)
{
    load(tJunction());
    ASSERT_EQ(itinerary({at(0.5, 0), at(2, 1.5)}).size(), 2u);
    const rtg::RouteEdge& turn = m_records[0].m_edge;
    const geometry::Vector arrow =
        m_core->route(m_id)->manoeuvreArrowCoordinates(turn.routeStage(), turn.stageEdge(), rtg::Major);
    ASSERT_EQ(arrow.count(), 3u);
    // The turn itself: a right angle to the left, and no angle after the last edge.
    EXPECT_NEAR(turn.routeEdgeInfo()->angle(turn, 25), 270, 2);
    rtg::RouteEdge last(turn);
    ++last;
    EXPECT_EQ(last.routeEdgeInfo()->angle(last, 25), 0xFFFF);
    EXPECT_EQ(arrow[1], at(2, 0)) << "the junction";
    EXPECT_NEAR(velm::orthodrome(arrow[0], arrow[1]), 50, 2);
    EXPECT_NEAR(velm::orthodrome(arrow[1], arrow[2]), 50, 2);
    EXPECT_EQ(arrow[0].y, arrow[1].y) << "the approach runs along the main street";
    EXPECT_EQ(arrow[2].x, arrow[1].x) << "the departure runs up the side street";
}

// Lanes of one path through a junction, given for the path's first link.
class OneLanePath : public tie_deps::ALane {
public:
    Path m_path;
    std::vector<RtgIds> m_asked;

    std::vector<Path> lanePaths(const RtgIdsEx& edge) override
    {
        m_asked.push_back(edge);
        if (static_cast<const RtgIds&>(edge) == m_path.links.front())
            return {m_path};
        return {};
    }
    std::vector<OneLane> lanes(const PathId& path) override
    {
        EXPECT_EQ(path.record, 7u);
        return {OneLane{1, false}, OneLane{4, true}};
    }
};

TEST_F(Junctions, LanesAreShownBeforeTheJunctionOfThePathTheRouteFollows)
{
    load(tJunction());
    ASSERT_EQ(itinerary({at(0.5, 0), at(2, 1.5)}).size(), 2u);
    rtg::Route* left = m_core->route(m_id);
    OneLanePath provider;
    provider.m_path.sheet = 0;
    provider.m_path.record = 7;
    provider.m_path.links = {left->routeStage(0).edges()->front().back(), left->routeStage(0).edges()->back().front()};

    rtg::RouteEdge edge(left, 0, 0);
    rtg::RoutePosition where;
    const auto lanes = left->nextLanesInfo(where, edge, provider);
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_TRUE(lanes[1].recommended);
    EXPECT_TRUE(where == rtg::RoutePosition(left, 0, 0, 0)) << "the lead is longer than the road before the junction";

    // Straight on the path is not followed: no lanes, and the walk runs out.
    itinerary({at(0.5, 0), at(3.5, 0)});
    rtg::RouteEdge straight(m_core->route(m_id), 0, 0);
    EXPECT_TRUE(m_core->route(m_id)->nextLanesInfo(where, straight, provider).empty());
    EXPECT_FALSE(straight.valid());
}

TEST_F(Junctions, TurningBackAtAWaypoint)
{
    load(tJunction());
    EXPECT_EQ(itinerary({at(0.5, 0), at(1.5, 0), at(0.2, 0)}), (Texts{"turn back", "arrive"}));
    EXPECT_EQ(m_records[0].m_manoeuvre.m_significance, rtg::Highest);
    // The turn lies at the end of the first stage.
    EXPECT_TRUE(m_records[0].m_edge.isLastStageEdge());
    EXPECT_EQ(m_records[0].m_edge.routeStage(), 0u);
}

// A one-way road that forks in two at node 2, north-east (way 2) and south-east (way 3).
Extract fork(const std::string& lanes)
{
    Extract x;
    x.node(1, 0, 0).node(2, 2, 0).node(3, 4, 0.4).node(4, 4, -0.4);
    const std::string road = tag("highway", "trunk") + tag("oneway", "yes") + lanes;
    x.way(1, {1, 2}, road).way(2, {2, 3}, road).way(3, {2, 4}, road);
    return x;
}

TEST_F(Junctions, ForksKeepToTheirSideOnRoadsOfSeveralLanes)
{
    load(fork(tag("lanes", "2")));
    EXPECT_EQ(itinerary({at(0.5, 0), at(3.8, 0.36)}), (Texts{"keep left onto Way 2", "arrive"}));
    EXPECT_EQ(itinerary({at(0.5, 0), at(3.8, -0.36)}), (Texts{"keep right onto Way 3", "arrive"}));
}

TEST_F(Junctions, ForksOfOneLaneBear)
{
    load(fork(""));
    EXPECT_EQ(itinerary({at(0.5, 0), at(3.8, 0.36)}), (Texts{"bear left onto Way 2", "arrive"}));
    EXPECT_EQ(itinerary({at(0.5, 0), at(3.8, -0.36)}), (Texts{"bear right onto Way 3", "arrive"}));
}

// A motorway west-east whose link road (way 2) leaves on one side at node 2 towards a primary
// road (way 3).
Extract sliproad(double side)
{
    Extract x;
    x.node(1, 0, 0).node(2, 3, 0).node(3, 6, 0).node(5, 5, side).node(6, 7, side);
    x.way(1, {1, 2, 3}, tag("highway", "motorway"));
    x.way(2, {2, 5}, tag("highway", "motorway_link") + tag("oneway", "yes"));
    x.way(3, {5, 6}, tag("highway", "primary"));
    return x;
}

TEST_F(Junctions, SliproadsAreNamedOnTheTrafficSideAndBorneOnTheOther)
{
    const struct {
        double side;
        bool leftHand;
        const char* first;
    } cases[] = {
        {-1, false, "take sliproad right onto Way 2"},
        {-1, true, "bear right onto Way 2"},
        {1, true, "take sliproad left onto Way 2"},
        {1, false, "bear left onto Way 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        load(sliproad(c.side), c.leftHand);
        EXPECT_EQ(itinerary({at(1, 0), at(6.5, c.side)}), (Texts{c.first, "arrive"}));
        // Staying on the motorway past the link announces nothing.
        EXPECT_EQ(itinerary({at(1, 0), at(5.5, 0)}), (Texts{"arrive"}));
        m_core.reset();
    }
}

TEST_F(Junctions, AMotorwayExitIsNamedAndTheReturnJoinsSilently)
{
    // A motorway west-east with an exit (way 2) to a primary road (way 3) and an entry (way 4)
    // back onto it further east.
    Extract x;
    x.node(1, 0, 0).node(2, 3, 0).node(3, 6, 0).node(4, 9, 0).node(5, 4, -1).node(6, 5, -1);
    x.way(1, {1, 2, 3, 4}, tag("highway", "motorway"));
    x.way(2, {2, 5}, tag("highway", "motorway_link") + tag("oneway", "yes"));
    x.way(3, {5, 6}, tag("highway", "primary") + tag("oneway", "yes"));
    x.way(4, {6, 3}, tag("highway", "motorway_link") + tag("oneway", "yes"));
    load(x);
    EXPECT_EQ(itinerary({at(1, 0), at(4.5, -1)}), (Texts{"take sliproad right onto Way 2", "arrive"}));
    EXPECT_EQ(itinerary({at(4.5, -1), at(8, 0)}), (Texts{"arrive"}));
    EXPECT_EQ(itinerary({at(1, 0), at(8, 0)}), (Texts{"arrive"}));
}

TEST_F(Junctions, AOneWayTriangleNeedsNoMessage)
{
    // A side street from the south (way 2) meets a main street west-east (way 1) in a triangle:
    // a short one-way leg out to the east (way 3) and a one-way leg in from the west (way 4).
    for (const bool legIn : {true, false}) {
        SCOPED_TRACE(legIn ? "triangle" : "one leg");
        Extract x;
        x.node(1, 0, 0).node(2, 2.5, 0).node(3, 3.1, 0).node(4, 6, 0).node(5, 3, -0.15).node(6, 3, -2);
        const std::string street = tag("highway", "residential");
        x.way(1, {1, 2, 3, 4}, street).way(2, {6, 5}, street);
        x.way(3, {5, 3}, street + tag("oneway", "yes"));
        if (legIn)
            x.way(4, {2, 5}, street + tag("oneway", "yes"));
        load(x);
        const Texts expected = legIn ? Texts{"arrive"} : Texts{"turn right onto Way 1", "arrive"};
        EXPECT_EQ(itinerary({at(3, -1.5), at(5.5, 0)}), expected);
        m_core.reset();
    }
}

// A roundabout of four nodes around (0, 0) at `radius` steps, driven counter-clockwise or
// clockwise, with a two-way arm leaving each node outwards (ways 11 east, 12 north, 13 west,
// 14 south).
Extract roundabout(double radius, bool clockwise)
{
    Extract x;
    x.node(1, radius, 0).node(2, 0, radius).node(3, -radius, 0).node(4, 0, -radius);
    x.node(5, 3, 0).node(6, 0, 3).node(7, -3, 0).node(8, 0, -3);
    const std::string ring = tag("highway", "primary") + tag("junction", "roundabout");
    if (clockwise)
        x.way(1, {4, 3, 2, 1, 4}, ring);
    else
        x.way(1, {4, 1, 2, 3, 4}, ring);
    const std::string arm = tag("highway", "primary");
    x.way(11, {1, 5}, arm).way(12, {2, 6}, arm).way(13, {3, 7}, arm).way(14, {4, 8}, arm);
    return x;
}

// A roundabout record names the ring, the next road worth naming after the manoeuvre's edge.
TEST_F(Junctions, RoundaboutsCountTheirExitsInTheirDirection)
{
    const TmPoint<int> south = at(0, -2.5), east = at(2.5, 0), north = at(0, 2.5), west = at(-2.5, 0);
    load(roundabout(1, false));
    EXPECT_EQ(itinerary({south, east}), (Texts{"take exit 1 onto Way 1", "arrive"}));
    EXPECT_EQ(itinerary({south, north}), (Texts{"take exit 2 onto Way 1", "arrive"}));
    EXPECT_EQ(itinerary({south, west}), (Texts{"take exit 3 onto Way 1", "arrive"}));
    const int parameter = m_records[0].m_manoeuvre.m_parameter;
    EXPECT_EQ(parameter & (1 << 14), 0) << "counter-clockwise";
    EXPECT_NEAR((parameter >> 5) & 0x1FF, 270, 25) << "the third exit lies to the left";
    // The ring's length counts into the distance after the manoeuvre's edge.
    EXPECT_GT(m_records[0].m_manoeuvre.m_distance, 200);
    m_core.reset();

    load(roundabout(1, true), true);
    EXPECT_EQ(itinerary({south, west}), (Texts{"take exit 1 onto Way 1", "arrive"}));
    EXPECT_EQ(itinerary({south, east}), (Texts{"take exit 3 onto Way 1", "arrive"}));
    EXPECT_NE(m_records[0].m_manoeuvre.m_parameter & (1 << 14), 0) << "clockwise";
    EXPECT_NEAR((m_records[0].m_manoeuvre.m_parameter >> 5) & 0x1FF, 270, 25) << "stored as 360 minus the angle";
}

TEST_F(Junctions, ADividedArmApproachesAlongItsRoad)
{
    // The south arm splits before the ring into a one-way carriageway in (way 15, bending
    // north-east) and one out (way 16), both joined to the arm's road (way 17).
    Extract x;
    x.node(1, 1, 0).node(2, 0, 1).node(3, -1, 0).node(4, -0.5, -0.87).node(9, 0.5, -0.87);
    x.node(5, 3, 0).node(6, 0, 3).node(7, -3, 0).node(20, 0, -5).node(21, 0, -1.8);
    const std::string road = tag("highway", "primary");
    x.way(1, {1, 2, 3, 4, 9, 1}, road + tag("junction", "roundabout"));
    x.way(11, {1, 5}, road).way(12, {2, 6}, road).way(13, {3, 7}, road);
    x.way(15, {21, 9}, road + tag("oneway", "yes")).way(16, {4, 21}, road + tag("oneway", "yes"));
    x.way(17, {20, 21}, road);
    load(x);
    EXPECT_EQ(itinerary({at(0, -4.5), at(0, 2.5)}), (Texts{"take exit 2 onto Way 1", "arrive"}));
    // Straight across, measured from the road and not from the carriageway bending towards the ring.
    EXPECT_NEAR((m_records[0].m_manoeuvre.m_parameter >> 5) & 0x1FF, 180, 8);
    EXPECT_EQ(itinerary({at(0, -4.5), at(-2.5, 0)}), (Texts{"take exit 3 onto Way 1", "arrive"}));
}

TEST_F(Junctions, AMiniRoundaboutGivesThePlainDirection)
{
    load(roundabout(0.15, false));
    EXPECT_EQ(itinerary({at(0, -2.5), at(0, 2.5)}), (Texts{"take exit 2 (straight on) onto Way 1", "arrive"}));
    EXPECT_EQ(itinerary({at(0, -2.5), at(2.5, 0)}), (Texts{"take exit 1 (turn right) onto Way 1", "arrive"}));
    // The way back counts as an exit beyond the one to the left, so turning left there gets no
    // plain direction.
    EXPECT_EQ(itinerary({at(0, -2.5), at(-2.5, 0)}), (Texts{"take exit 3 onto Way 1", "arrive"}));
}

TEST_F(Junctions, ARouteEndingInsideTheRoundaboutAnnouncesNoExit)
{
    load(roundabout(1, false));
    EXPECT_EQ(itinerary({at(0, -2.5), at(0.6, 0.5)}), (Texts{"arrive"}));
}

TEST(ManoeuvreRules, ScoresAndSimpleJunctions)
{
    EXPECT_EQ(rtg::RouteManoeuvres::score2significance(11), rtg::Major);
    EXPECT_EQ(rtg::RouteManoeuvres::score2significance(INT_MIN), rtg::Major);
    EXPECT_EQ(rtg::RouteManoeuvres::score2significance(12), rtg::Minor);
    EXPECT_EQ(rtg::RouteManoeuvres::score2significance(13), rtg::Insignificant);

    rtg::RouteEdgeInfo a, b, c;
    const struct {
        std::uint16_t route, branch;
        std::int32_t type, parameter;
    } one[] = {
        {170, 100, rtg::Standard, rtg::ContinueStraightAhead}, // nearly straight, the branch well apart
        {170, 175, rtg::Standard, rtg::BearRight},             // both right of straight on
        {185, 178, rtg::Standard, rtg::BearLeft},
        {90, 180, rtg::Standard, rtg::TurnRight},
        {270, 180, rtg::Standard, rtg::TurnLeft},
        {130, 180, rtg::Undecided, 0},                         // between a bear and a turn
        {90, 270, rtg::Standard, rtg::TurnRight},              // a crossing's arms
        {30, 250, rtg::Undecided, 0},
    };
    for (const auto& c1 : one) {
        const rtg::Manoeuvre m = rtg::RouteManoeuvres::solveSimpleJunction(a, b, c, c1.route, c1.branch);
        EXPECT_EQ(m.m_type, c1.type) << c1.route << " " << c1.branch;
        if (c1.type == rtg::Standard)
            EXPECT_EQ(m.m_parameter, c1.parameter) << c1.route << " " << c1.branch;
    }
    // A crossroads: right, straight and left by the order of the three angles.
    rtg::RouteEdgeInfo d;
    EXPECT_EQ(rtg::RouteManoeuvres::solveSimpleJunction(a, b, c, d, 90, 180, 270).m_parameter, rtg::TurnRight);
    EXPECT_EQ(rtg::RouteManoeuvres::solveSimpleJunction(a, b, c, d, 180, 90, 270).m_parameter,
              rtg::ContinueStraightAhead);
    EXPECT_EQ(rtg::RouteManoeuvres::solveSimpleJunction(a, b, c, d, 270, 180, 90).m_parameter, rtg::TurnLeft);
    EXPECT_EQ(rtg::RouteManoeuvres::solveSimpleJunction(a, b, c, d, 180, 30, 270).m_type, rtg::Undecided);
}

} // namespace
