#pragma once

// Small routing graphs for the tests: roads between numbered nodes, linked into rings.

#include "graph_writer.h"
#include "routing/routing_flags.h"

#include <cstdint>
#include <vector>

namespace routing_test {

inline std::uint32_t flagsOf(unsigned roadClass, unsigned category, unsigned direction = routing::RoutingFlags::dcBoth,
                             bool urban = false)
{
    routing::RoutingFlags flags(routing::RoutingFlags::speedIndexOf(roadClass, category, urban)
                                << routing::RoutingFlags::kSpeedIndexShift);
    flags.setDirectionCode(direction);
    return flags.value();
}

// An edge from its first node to its last, with its length (dm) and flag word.
struct Road {
    std::uint64_t first;
    std::uint64_t last;
    std::uint32_t length;
    std::uint32_t flags;
};

inline graph_builder::GraphFile graphOf(const std::vector<Road>& roads)
{
    graph_builder::GraphFile graph;
    std::vector<std::uint64_t> firsts, lasts;
    for (const Road& road : roads) {
        graph.records.push_back(graph_builder::EdgeRecord{road.length, road.flags, 0, 0});
        firsts.push_back(road.first);
        lasts.push_back(road.last);
    }
    graph_builder::linkRings(graph.records, firsts, lasts);
    for (unsigned i = 0; i < 256; ++i)
        graph.speeds[i] = 50;
    return graph;
}

} // namespace routing_test
