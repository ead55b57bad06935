#pragma once

#include "graph_writer.h"
#include "routing/graph_data.h"
#include "routing/mem_pool.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace routing_test {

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
