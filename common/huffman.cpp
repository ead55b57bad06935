#include "common/huffman.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace velm {

namespace {

// Depths of the leaves of a Huffman tree over the symbols in use.
std::vector<unsigned> huffmanDepths(const std::vector<std::uint64_t>& frequencies)
{
    const std::size_t n = frequencies.size();
    std::vector<unsigned> depths(n, 0);
    using Node = std::pair<std::uint64_t, std::size_t>;
    std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
    for (std::size_t i = 0; i < n; ++i)
        if (frequencies[i] != 0)
            queue.emplace(frequencies[i], i);
    if (queue.size() == 1)
        depths[queue.top().second] = 1;
    if (queue.size() < 2)
        return depths;
    // Nodes: the symbols, then the inner nodes as they are made, each with its parent.
    std::vector<std::size_t> parent(2 * n - 1, 0);
    std::size_t next = n;
    while (queue.size() > 1) {
        const Node a = queue.top();
        queue.pop();
        const Node b = queue.top();
        queue.pop();
        parent[a.second] = parent[b.second] = next;
        queue.emplace(a.first + b.first, next++);
    }
    // A parent is made after its children: from the root down, each depth follows its parent's.
    std::vector<unsigned> nodeDepth(next, 0);
    for (std::size_t node = next - 1; node-- > 0;)
        if (node >= n || frequencies[node] != 0)
            nodeDepth[node] = nodeDepth[parent[node]] + 1;
    for (std::size_t i = 0; i < n; ++i)
        depths[i] = nodeDepth[i];
    return depths;
}

} // namespace

std::vector<unsigned> huffmanLengths(const std::vector<std::uint64_t>& frequencies, unsigned limit)
{
    std::vector<std::uint64_t> flattened = frequencies;
    for (;;) {
        const std::vector<unsigned> depths = huffmanDepths(flattened);
        if (depths.empty() || *std::max_element(depths.begin(), depths.end()) <= limit)
            return depths;
        for (std::uint64_t& frequency : flattened)
            if (frequency != 0)
                frequency = frequency / 2 + 1;
    }
}

} // namespace velm
