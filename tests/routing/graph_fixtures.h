#pragma once

// Small routing graphs for the tests: roads between numbered nodes, linked into rings.

#include "graph_writer.h"
#include "routing/graph_data.h"
#include "routing/mem_pool.h"

#include "tests/support/test_support.h"

#include "routing/routing_flags.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>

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

// Graph files written to a temporary folder and loaded over one small page pool.
class GraphFilesTest : public ::testing::Test {
protected:
    routing::GraphData2& load(const graph_builder::GraphFile& file)
    {
        const auto path = m_dir / ("graph" + std::to_string(m_graphs.size()) + ".bin");
        graph_builder::writeFile(path.string(), graph_builder::encodeGraph(file, 7));
        m_graphs.push_back(std::make_unique<routing::GraphData2>());
        EXPECT_TRUE(m_graphs.back()->load(path.wstring(), &m_pool));
        return *m_graphs.back();
    }

    orbisk::test::TempDir m_dir;
    routing::MemPool2 m_pool{1 << 16, 8};
    std::vector<std::unique_ptr<routing::GraphData2>> m_graphs;
};

} // namespace routing_test
