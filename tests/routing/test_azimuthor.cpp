// Turn angles between two edge polylines, the standard manoeuvres of their sectors, and the
// descriptions of the roads at one junction.

#include "rtg/azimuthor.h"
#include "rtg/branch.h"
#include "routing/routing_provider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

using rtg::Azimuthor;

constexpr double kPi = 3.14159265358979323846;

// A polyline from points given in steps of 1000 map units (about 30 m north, 22 m east here).
geometry::Vector line(std::initializer_list<std::pair<int, int>> steps)
{
    geometry::Vector out;
    for (const auto& [x, y] : steps)
        out.addPoint(TmPoint<int>(26712000 + 1000 * x, 157428000 + 1000 * y));
    return out;
}

TEST(Azimuthor, SectorsAndTheirCentres)
{
    const struct {
        std::uint16_t angle;
        rtg::StandardManoeuvreParameter parameter;
    } bounds[] = {{0, rtg::TurnSharpRight},        {44, rtg::TurnSharpRight},        {45, rtg::TurnRight},
                  {139, rtg::TurnRight},           {140, rtg::BearRight},            {154, rtg::BearRight},
                  {155, rtg::ContinueStraightAhead}, {204, rtg::ContinueStraightAhead}, {205, rtg::BearLeft},
                  {219, rtg::BearLeft},            {220, rtg::TurnLeft},             {314, rtg::TurnLeft},
                  {315, rtg::TurnSharpLeft},       {359, rtg::TurnSharpLeft}};
    for (const auto& b : bounds) {
        std::int16_t deviation = 0;
        EXPECT_EQ(Azimuthor::angle2manoeuvre(b.angle, deviation), b.parameter) << b.angle;
        EXPECT_EQ(deviation, Azimuthor::manoeuvre2angle(b.parameter) - b.angle) << b.angle;
    }
    const std::uint16_t centres[] = {22, 92, 147, 180, 212, 267, 337};
    for (int p = 1; p <= 7; ++p) {
        const auto parameter = static_cast<rtg::StandardManoeuvreParameter>(p);
        EXPECT_EQ(Azimuthor::manoeuvre2angle(parameter), centres[p - 1]);
        std::int16_t deviation = 1;
        EXPECT_EQ(Azimuthor::angle2manoeuvre(centres[p - 1], deviation), parameter);
        EXPECT_EQ(deviation, 0);
    }
    EXPECT_EQ(Azimuthor::manoeuvre2angle(rtg::TurnBack), 0);
    EXPECT_EQ(Azimuthor::manoeuvre2angle(static_cast<rtg::StandardManoeuvreParameter>(0)), 0xFFFF);
    EXPECT_EQ(Azimuthor::manoeuvre2angle(static_cast<rtg::StandardManoeuvreParameter>(9)), 0xFFFF);

    EXPECT_EQ(Azimuthor::normalizeAngle(-1), 359);
    EXPECT_EQ(Azimuthor::normalizeAngle(720), 0);
    EXPECT_EQ(Azimuthor::normalizeAngle(-721), 359);
    const double average = Azimuthor::averageAngle(350 * kPi / 180, 10 * kPi / 180);
    EXPECT_NEAR(average, 2 * kPi, 1e-12);
    EXPECT_NEAR(Azimuthor::normalizeAngle(average + 1e-15), 0, 1e-9);
}

TEST(Azimuthor, TurnAnglesOfPolylinesThatMeet)
{
    const geometry::Vector north = line({{0, -4}, {0, -2}, {0, 0}});
    const struct {
        geometry::Vector out;
        unsigned distance;
        std::uint16_t low, high; // the angle expected
    } cases[] = {
        {line({{0, 0}, {0, 3}}), 0, 180, 180},            // straight on
        {line({{0, 0}, {3, 0}}), 0, 89, 91},              // right
        {line({{0, 0}, {-3, 0}}), 0, 269, 271},           // left
        {line({{0, 0}, {3, 3}}), 0, 125, 145},            // half right
        {line({{0, 0}, {0, 1}, {3, 1}}), 0, 175, 185},    // straight on, then right further on
        {line({{0, 0}, {0, 1}, {3, 1}}), 200, 90, 135},   // ... which a far look sees
    };
    for (const auto& c : cases) {
        const std::uint16_t angle = Azimuthor::angle(north, c.out, c.distance, false);
        EXPECT_GE(angle, c.low) << c.distance;
        EXPECT_LE(angle, c.high) << c.distance;
    }
    // An incoming polyline whose last segment has no length reads as straight on.
    EXPECT_EQ(Azimuthor::angle(line({{0, -2}, {0, 0}, {0, 0}}), line({{0, 0}, {3, 0}}), 0, false), 180);
    // Almost straight back, on the right or on the left of the way in.
    EXPECT_LT(Azimuthor::angle(north, line({{0, 0}, {1, -4}}), 0, false), 45);
    EXPECT_GT(Azimuthor::angle(north, line({{0, 0}, {-1, -4}}), 0, false), 315);
}

TEST(Azimuthor, ThePointPositionIsTheSideSeenAlongTheLine)
{
    const geometry::Vector north = line({{0, -4}, {0, 0}, {0, 4}});
    EXPECT_EQ(Azimuthor::pointPosition(north, line({{-2, 1}})[0]), 1);
    EXPECT_EQ(Azimuthor::pointPosition(north, line({{2, -3}})[0]), 2);
    EXPECT_EQ(Azimuthor::pointPosition(north, line({{0, 2}})[0]), 0);
}

} // namespace

namespace {

// An engine that refuses the turns into the edges named.
class Turns : public routing::RoutingProvider {
public:
    std::set<unsigned> m_refused;
    bool canTurn(const RtgIdsEx&, const RtgIdsEx& to) override { return !m_refused.count(to.m_entity); }
};

// A road leaving the junction at the foot of `north` with that turn angle from it.
rtg::RouteEdgeInfo road(std::uint16_t edge, double turnAngle)
{
    const double azimuth = (180 - turnAngle) * kPi / 180;
    geometry::Vector polyline = line({{0, 0}});
    polyline.addPoint(TmPoint<int>(polyline[0].x + static_cast<int>(std::sin(azimuth) * 4000 / 0.7226),
                                   polyline[0].y + static_cast<int>(std::cos(azimuth) * 4000)));
    routing::JoinedEdge joined;
    joined.push_back(RtgIdsExInfo(0, 0, edge, false, 100, 1000));
    rtg::RouteEdgeInfo info(joined);
    info.fillCoordinates(polyline);
    info.fillFlags(rtg::JoinedFlags());
    return info;
}

TEST(Azimuthor, RoadsAtOneJunctionGetDescriptionsTheDriverCanTellApart)
{
    Turns engine;
    rtg::RouteEdgeInfo from = road(1, 180);
    from.fillCoordinates(line({{0, -4}, {0, 0}}));
    struct Case {
        std::vector<double> branches;
        double continuation;
        std::set<unsigned> refused; // branch edges 10, 11, ...
        std::vector<int> expected;  // the branches' parameters, then the continuation's
    };
    const Case cases[] = {
        // Three roads in the right-turn sector: the outer two move to its neighbours.
        {{60, 92}, 125, {}, {rtg::TurnSharpRight, rtg::TurnRight, rtg::BearRight}},
        // Two in one sector: the one further from the centre moves aside.
        {{100}, 92, {}, {rtg::BearRight, rtg::TurnRight}},
        // A road the vehicle may not enter keeps its sector and pushes nothing away.
        {{100}, 92, {10}, {rtg::TurnRight, rtg::TurnRight}},
        {{60, 92}, 125, {11}, {rtg::TurnRight, rtg::TurnRight, rtg::BearRight}},
        // Roads in sectors of their own keep them.
        {{90, 270}, 180, {}, {rtg::TurnRight, rtg::TurnLeft, rtg::ContinueStraightAhead}},
    };
    for (const Case& c : cases) {
        engine.m_refused = c.refused;
        std::vector<rtg::Branch> branches;
        for (std::size_t i = 0; i < c.branches.size(); ++i)
            branches.emplace_back(from, road(static_cast<std::uint16_t>(10 + i), c.branches[i]));
        rtg::RouteEdgeInfo to = road(2, c.continuation);
        rtg::RouteEdgeInfo in = from;
        rtg::fillManoeuvres(engine, in, to, branches, 0);
        std::vector<int> got;
        for (const rtg::Branch& b : branches)
            got.push_back(b.m_info.manoeuvre().m_parameter);
        got.push_back(in.manoeuvre().m_parameter);
        EXPECT_EQ(got, c.expected) << "continuation at " << c.continuation;
        EXPECT_TRUE(in.manoeuvreValid());
        EXPECT_EQ(in.manoeuvre().m_type, rtg::Standard);
    }
}

} // namespace
