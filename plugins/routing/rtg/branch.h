#pragma once

// One road that leaves a junction besides the route's own continuation: the joined edge from
// which it is entered, the road's own edge information, its turn angle and its score.

#include "rtg/route_edge_info.h"
#include "routing/joined_edge.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace routing {
class ARouting;
}

namespace rtg {

class Branch : public routing::JoinedEdge {
public:
    Branch() = default;
    Branch(const routing::JoinedEdge& from, const RouteEdgeInfo& road) : routing::JoinedEdge(from), m_info(road) {}

    RouteEdgeInfo m_info;
    std::uint16_t m_angle = 0xFFFF;
    std::int32_t m_score = INT_MIN;
};

// Decides at one junction the standard manoeuvre of the route's continuation (stored on the
// incoming edge) and of every branch (stored on the branch's information), so that no two roads
// a driver could enter get the same description: equal angles are pulled apart, three roads in
// one sector spread to its neighbours, and the rest settle one by one, the nearest to its
// sector's centre first, a lesser road giving way to a greater one. Branches the vehicle may not
// enter keep their own sector and push nothing away.
void fillManoeuvres(routing::ARouting& engine, RouteEdgeInfo& from, RouteEdgeInfo& to, std::vector<Branch>& branches,
                    unsigned distance);

} // namespace rtg
