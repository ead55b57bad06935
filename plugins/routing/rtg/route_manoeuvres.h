#pragma once

// What a driver must be told at the next junction of a route: nothing, a standard turn, keep
// left or right, a sliproad, turning back at a waypoint, or a roundabout exit, and how much it
// matters. Short or unnamed edges are no junctions of their own: the manoeuvre sits on the last
// important edge before a junction (the carrying edge), the edges up to the next important one
// carry nothing, and their length becomes the manoeuvre's distance. The other roads a driver sees
// there are gathered as branches (unimportant side roads followed to a road worth naming),
// scored by how much they matter, and junction shapes that need no message (a one-way triangle,
// a passing detour) are recognised. Roundabouts count their exits and measure the angle of the
// exit taken against the approach, divided arms read as one road.

#include "rtg/branch.h"

#include "common/geometry/vector.h"

#include <cstdint>
#include <set>
#include <vector>

namespace routing {
class ARouting;
}

namespace rtg {

class RouteEdge;

// Joined edges ordered part by part (a prefix first).
struct JoinedEdgeLess {
    bool operator()(const routing::JoinedEdge& a, const routing::JoinedEdge& b) const;
};
using VisitedEdges = std::set<routing::JoinedEdge, JoinedEdgeLess>;

class RouteManoeuvres {
public:
    // The manoeuvre of the carrying edge for `edge`; always decides, true.
    static bool manoeuvrize(routing::ARouting& engine, const RouteEdge& edge, Manoeuvre& out);

    // A roundabout edge, or one with a navigation message of at least 20 metres; the second form
    // also takes the last edge of the route.
    static bool importantEdge(RouteEdgeInfo& info);
    static bool importantEdge(const RouteEdge& edge, RouteEdgeInfo& info);
    static ManoeuvreSignificance score2significance(int score);
    // The route edge's information; pinned in the route's cache (and noted) when a set is given.
    static RouteEdgeInfo* routeEdgeInfo(const RouteEdge& edge, std::set<unsigned>* pinned);
    static bool isSliproadJunction(const JoinedFlags& a, const JoinedFlags& b, RouteEdgeInfo& s);
    static bool straightAndLonely(std::uint16_t angle, const std::vector<Branch>& branches);
    static Manoeuvre solveSimpleJunction(RouteEdgeInfo& from, RouteEdgeInfo& to, RouteEdgeInfo& branch,
                                         std::uint16_t routeAngle, std::uint16_t branchAngle);
    static Manoeuvre solveSimpleJunction(RouteEdgeInfo& from, RouteEdgeInfo& to, RouteEdgeInfo& first,
                                         RouteEdgeInfo& second, std::uint16_t routeAngle, std::uint16_t firstAngle,
                                         std::uint16_t secondAngle);

    // The other roads at the junction from `from` (the carrying edge) to `to` (the outgoing
    // edge), with their angles, parameters and scores, most important first.
    static std::vector<Branch> branches(routing::ARouting& engine, const RouteEdge& from, const RouteEdge& to,
                                        RouteEdgeInfo& carrying);
    static void branch(routing::ARouting& engine, const RouteEdge& handle, const routing::JoinedEdge& entering,
                       const routing::JoinedEdge& candidate, std::vector<Branch>& out, VisitedEdges& visited,
                       unsigned depth);
    static void addUniqueBranch(const Branch& branch, std::vector<Branch>& branches);
    static bool solveTriangle(routing::ARouting& engine, const RouteEdge& from, const RouteEdge& to,
                              const std::vector<Branch>& branches, RouteEdge& out, bool& left);
    static bool solvePassingDetour(routing::ARouting& engine, const RouteEdge& from, RouteEdgeInfo& carrying,
                                   RouteEdgeInfo& outgoing, const std::vector<Branch>& branches);

    static bool roundaboutCCC(routing::ARouting& engine, RouteEdgeInfo& before, RouteEdgeInfo& ring);
    static geometry::Vector roundaboutApproachVector(routing::ARouting& engine, const RouteEdge& approach);
    static geometry::Vector roundaboutDepartVector(routing::ARouting& engine, const routing::JoinedEdge& ring,
                                                   const RouteEdge& handle);

    static constexpr unsigned m_minEdgeLength = 20;
    static constexpr int m_majorManoeuvreMaxScore = 11;
    static constexpr int m_minorManoeuvreMaxScore = 12;
    static constexpr unsigned m_distanceFromJunction = 25;
    // Side roads are followed this deep at most: a dense net of short unnamed roads would
    // otherwise recurse without bound.
    static constexpr unsigned m_maxBranchDepth = 64;

protected:
    static bool manoeuvrize(routing::ARouting& engine, const RouteEdge& edge, Manoeuvre& out,
                            std::set<unsigned>& pinned);
    static Manoeuvre roundabout(routing::ARouting& engine, RouteEdge carrying, RouteEdge ring, unsigned gap,
                                std::set<unsigned>& pinned);
    static void score(routing::ARouting& engine, RouteEdgeInfo& carrying, RouteEdgeInfo& outgoing,
                      std::vector<Branch>& branches);
};

} // namespace rtg
