/*
 * Keeps the working memory of a route search: a compact record of reached edges with their
 * predecessors, and a heap that yields the cheapest entry first. The record stores a 4-bit code
 * per edge, the predecessor's position in the candidate list from the graph index, so lookup must
 * ask the index again to turn the code back into an edge. Both steps fill the same scratch list.
 * Leaves are allocated on first insert and given back together by release.
 */
#include "routing/search_memory.h"

#include "common/log_file.h"

#include <algorithm>
#include <utility>

namespace routing {

AbstractRepository::~AbstractRepository() = default;
AbstractPriorityQueue::~AbstractPriorityQueue() = default;
PackedRepository::AGraphIndex::~AGraphIndex() = default;

void PackedRepository::ForwardGraph::candidates(std::uint32_t edge, std::uint32_t* list)
{
    m_graph->successors(edge, list);
}

void PackedRepository::BackwardGraph::candidates(std::uint32_t edge, std::uint32_t* list)
{
    // Flipping the lowest bit turns an edge into its opposite twin, so the twin's successors,
    // flipped back, are the edges leading into this one.
    m_graph->successors(edge ^ 1, list);
    for (std::uint32_t k = 1; k <= list[0]; ++k)
        list[k] ^= 1;
}

namespace {

std::unique_ptr<std::uint32_t[]> zeroed(unsigned words)
{
    return std::unique_ptr<std::uint32_t[]>(new std::uint32_t[words]());
}

} // namespace

PackedRepository::PackedRepository(AGraphIndex* index) : m_index(index)
{
    m_top = zeroed(kFanOut);
    m_bytes = kFanOut * 4;
    m_arrays = 1;
}

PackedRepository::~PackedRepository()
{
    release();
}

std::uint32_t* PackedRepository::leafOf(std::uint32_t edge, bool create)
{
    // Slots hold positions plus one, since zero marks a branch not yet allocated.
    std::uint32_t& middle = m_top[edge >> 22];
    if (middle == 0) {
        if (!create)
            return nullptr;
        m_middles.push_back(zeroed(kFanOut));
        m_bytes += kFanOut * 4;
        ++m_arrays;
        middle = static_cast<std::uint32_t>(m_middles.size());
    }
    std::uint32_t& leaf = m_middles[middle - 1][(edge >> 12) & (kFanOut - 1)];
    if (leaf == 0) {
        if (!create)
            return nullptr;
        m_leaves.push_back(zeroed(kLeafWords));
        m_bytes += kLeafWords * 4;
        ++m_arrays;
        leaf = static_cast<std::uint32_t>(m_leaves.size());
    }
    return m_leaves[leaf - 1].get();
}

void PackedRepository::insert(const SearchEntry& entry)
{
    const auto edge = static_cast<std::uint32_t>(entry.edge);
    std::uint32_t* leaf = leafOf(edge, true);
    unsigned code = kNoPredecessor;
    if (entry.predecessor != -1) {
        m_index->candidates(edge, m_list);
        // The cap keeps a list position from colliding with the no-predecessor marker; a
        // predecessor beyond it or absent from the list is stored as having none.
        const std::uint32_t count = std::min<std::uint32_t>(m_list[0], kNoPredecessor - 1);
        for (std::uint32_t k = 1; k <= count; ++k) {
            if (m_list[k] == static_cast<std::uint32_t>(entry.predecessor)) {
                code = k;
                break;
            }
        }
    }
    if (code != kNoPredecessor)
        m_largestCode = std::max(m_largestCode, code);
    // Edge 21 goes to word 2, shifted by 20 bits. The code is OR-ed in, so an edge must be
    // inserted only once between releases: codes 1 and 2 would merge into 3.
    leaf[(edge >> 3) & (kLeafWords - 1)] |= std::uint32_t(code) << (4 * (edge & 7));
}

bool PackedRepository::lookup(std::uint32_t edge, SearchEntry& entry)
{
    const std::uint32_t* leaf = leafOf(edge, false);
    if (!leaf)
        return false;
    const unsigned code = (leaf[(edge >> 3) & (kLeafWords - 1)] >> (4 * (edge & 7))) & 15;
    if (code == 0)
        return false;
    entry.edge = static_cast<int>(edge);
    entry.predecessor = -1;
    if (code != kNoPredecessor) {
        // The index must list candidates in the same order as at insert, or the code names another
        // edge.
        m_index->candidates(edge, m_list);
        if (code <= m_list[0])
            entry.predecessor = static_cast<int>(m_list[code]);
    }
    return true;
}

bool PackedRepository::contains(std::uint32_t edge)
{
    const std::uint32_t* leaf = leafOf(edge, false);
    return leaf && ((leaf[(edge >> 3) & (kLeafWords - 1)] >> (4 * (edge & 7))) & 15) != 0;
}

void PackedRepository::release()
{
    // Without a middle table nothing was inserted, so a repeated release neither logs nor clears.
    if (std::none_of(m_top.get(), m_top.get() + kFanOut, [](std::uint32_t middle) { return middle != 0; }))
        return;
    g_log.dump(L"Repository - released %u, pages %u, maxEle %u", m_bytes, m_arrays, m_largestCode);
    m_middles.clear();
    m_leaves.clear();
    std::fill(m_top.get(), m_top.get() + kFanOut, 0u);
    m_bytes = kFanOut * 4;
    m_arrays = 1;
    m_largestCode = 0;
}

void PackedRepository::clear()
{
    release();
}

// Both walks move a hole instead of swapping, and compare exactly as a swapping walk would.
void FastPriorityQueue::push(const SearchEntry& entry)
{
    m_heap.push_back(entry);
    std::size_t k = m_heap.size() - 1;
    while (k > 0) {
        const std::size_t parent = (k - 1) / 2;
        // On equal cost the new entry still rises: pushing 3 onto a heap of 3 and 5 puts it on
        // top.
        if (m_heap[parent].cost < entry.cost)
            break;
        m_heap[k] = m_heap[parent];
        k = parent;
    }
    m_heap[k] = entry;
}

bool FastPriorityQueue::pop(SearchEntry& entry)
{
    if (m_heap.empty())
        return false;
    entry = m_heap.front();
    const SearchEntry moved = m_heap.back();
    m_heap.pop_back();
    const std::size_t size = m_heap.size();
    if (size == 0)
        return true;
    std::size_t k = 0;
    for (;;) {
        const std::size_t left = 2 * k + 1;
        const std::size_t right = left + 1;
        std::size_t child;
        if (right < size) {
            if (moved.cost < m_heap[left].cost && moved.cost < m_heap[right].cost)
                break;
            // The cheaper child fills the hole, the left one on a tie.
            child = m_heap[left].cost <= m_heap[right].cost ? left : right;
        } else if (left < size) {
            if (moved.cost < m_heap[left].cost)
                break;
            child = left;
        } else {
            break;
        }
        m_heap[k] = m_heap[child];
        k = child;
    }
    m_heap[k] = moved;
    return true;
}

bool FastPriorityQueue::at(unsigned position, SearchEntry& entry)
{
    // Positions follow heap layout: 0 is the cheapest, the rest are not sorted.
    if (position >= m_heap.size())
        return false;
    entry = m_heap[position];
    return true;
}

} // namespace routing
