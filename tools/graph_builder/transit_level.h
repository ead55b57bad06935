#pragma once

// The transit level of a routing map: chains of major roads joined into one transit edge each,
// the transit graph they make ("transit.bin") and the basic edges of each transit edge
// ("bas2tra.bin"). A chain holds roads of one kind and one driving direction, and passes only
// nodes where no other road meets it; roads with truck limits or turn restrictions
// stay on the basic level, so the transit level never lets a vehicle through what the basic
// level forbids.

#include "graph_writer.h"

#include <cstdint>
#include <vector>

namespace graph_builder {

struct TransitLevel {
    GraphFile graph;
    // The basic edges of transit edge 0, 1, ... in driving order of its direction 0.
    std::vector<std::vector<std::uint32_t>> lists;
};

// Marks the basic edges that belong to a transit edge (bit 26) and builds the level from the
// roads of class `maxClass` and below.
TransitLevel buildTransitLevel(GraphFile& basic, const std::vector<std::uint64_t>& firstNodes,
                               const std::vector<std::uint64_t>& lastNodes, unsigned maxClass = 2);

} // namespace graph_builder
