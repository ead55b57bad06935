#pragma once

// What one direction of a search remembers: the settled store, which keeps for each settled edge
// the position of its predecessor in the edge's candidate list (four bits per edge), and the
// priority queue of open entries, a binary min-heap without a decrease operation (a cheaper path
// pushes a new entry; the search skips the stale one when it is popped).

#include "routing/graph_data.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace routing {

struct SearchEntry {
    int edge = 0;
    int cost = 0;
    int predecessor = -1; // -1: none (a seed)
};

class AbstractRepository {
public:
    virtual void insert(const SearchEntry& entry) = 0;
    virtual bool lookup(std::uint32_t edge, SearchEntry& entry) = 0;
    virtual void clear() = 0;
    virtual ~AbstractRepository();
    // A lookup whose entry is dropped.
    virtual bool contains(std::uint32_t edge)
    {
        SearchEntry dropped;
        return lookup(edge, dropped);
    }
};

class PackedRepository : public AbstractRepository {
public:
    static constexpr unsigned kFanOut = 1024;
    static constexpr unsigned kLeafWords = 512;
    // Code of an edge settled without a predecessor that the candidates can name.
    static constexpr unsigned kNoPredecessor = 15;

    // Lists, for an edge, the candidates for its predecessor: a count and up to 15 entries.
    class AGraphIndex {
    public:
        virtual ~AGraphIndex();
        virtual void candidates(std::uint32_t edge, std::uint32_t* list) = 0;
    };
    // Candidates are the edges that follow: the predecessors of a backward search.
    class ForwardGraph : public AGraphIndex {
    public:
        explicit ForwardGraph(AbstractGraphQuery* graph) : m_graph(graph) {}
        void candidates(std::uint32_t edge, std::uint32_t* list) override;

    private:
        AbstractGraphQuery* m_graph;
    };
    // Candidates are the edges that enter the edge's start node (its own reverse excepted): the
    // predecessors of a forward search.
    class BackwardGraph : public AGraphIndex {
    public:
        explicit BackwardGraph(AbstractGraphQuery* graph) : m_graph(graph) {}
        void candidates(std::uint32_t edge, std::uint32_t* list) override;

    private:
        AbstractGraphQuery* m_graph;
    };

    explicit PackedRepository(AGraphIndex* index);
    ~PackedRepository() override;
    PackedRepository(const PackedRepository&) = delete;
    PackedRepository& operator=(const PackedRepository&) = delete;

    // A settled edge is inserted once: its code is combined into the table, not replaced.
    void insert(const SearchEntry& entry) override;
    bool lookup(std::uint32_t edge, SearchEntry& entry) override;
    // Whether the edge is settled, without naming its predecessor: the searches ask this for
    // every edge they pop and every neighbour, where decoding the code would read the graph.
    bool contains(std::uint32_t edge) override;
    void clear() override;

    unsigned bytesAllocated() const { return m_bytes; }
    unsigned arraysAllocated() const { return m_arrays; }
    unsigned largestCode() const { return m_largestCode; }

private:
    // Arrays are numbered from 1 in their pools; 0 marks one not made yet. Numbers instead of
    // pointers keep each table entry four bytes wide.
    std::uint32_t* leafOf(std::uint32_t edge, bool create);
    void release();

    AGraphIndex* m_index;
    std::unique_ptr<std::uint32_t[]> m_top;
    std::vector<std::unique_ptr<std::uint32_t[]>> m_middles;
    std::vector<std::unique_ptr<std::uint32_t[]>> m_leaves;
    unsigned m_bytes = 0;
    unsigned m_arrays = 0;
    unsigned m_largestCode = 0;
    std::uint32_t m_list[AbstractGraphQuery::kListSize];
};

class AbstractPriorityQueue {
public:
    virtual void push(const SearchEntry& entry) = 0;
    virtual bool pop(SearchEntry& entry) = 0;
    // The entry at that array position (heap order); false beyond the end.
    virtual bool at(unsigned position, SearchEntry& entry) = 0;
    virtual void clear() = 0;
    virtual ~AbstractPriorityQueue();
};

// Ties: an entry pushed with the cost of its parent rises above it, so of equal costs the later
// pushed leaves first once it reached the top.
class FastPriorityQueue : public AbstractPriorityQueue {
public:
    void push(const SearchEntry& entry) override;
    bool pop(SearchEntry& entry) override;
    bool at(unsigned position, SearchEntry& entry) override;
    void clear() override { m_heap.clear(); }
    std::size_t size() const { return m_heap.size(); }

private:
    std::vector<SearchEntry> m_heap;
};

} // namespace routing
