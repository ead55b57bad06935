#pragma once

// The bidirectional search on edges: a forward tree from the start seeds and a backward tree from
// the target seeds grow in turn until one settles an edge the other has settled; what is left in
// both queues is then settled too, the edge known to both trees with the least summed cost is
// taken, and the path is read back through the two settled stores.

#include "routing/graph_views.h"
#include "routing/search_memory.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <optional>
#include <vector>

namespace routing {

struct Seed {
    std::uint32_t edge = 0;
    int cost = 0;
};

class AbstractRoutingLocal {
public:
    using BreakCallback = bool (*)(void* context);

    virtual bool findRoute(const std::vector<Seed>& starts, const std::vector<Seed>& targets,
                           std::vector<std::uint32_t>& result) = 0;
    virtual void setBreakCallback(BreakCallback callback, void* context) = 0;
    virtual ~AbstractRoutingLocal();
};

class DualRouting : public AbstractRoutingLocal {
public:
    enum Direction { dmBoth = 0, dmForward = 1, dmBackward = 2 };
    // The break callback is asked once in this many passes.
    static constexpr unsigned kBreakPasses = 1002;

    DualRouting(AbstractGraph* forwardView, AbstractRepository* forwardStore, AbstractPriorityQueue* forwardQueue,
                AbstractGraph* backwardView, AbstractRepository* backwardStore, AbstractPriorityQueue* backwardQueue,
                int costLimit, unsigned expansionLimit);

    bool findRoute(const std::vector<Seed>& starts, const std::vector<Seed>& targets,
                   std::vector<std::uint32_t>& result) override;
    void setBreakCallback(BreakCallback callback, void* context) override;
    // Continues from the state the queues and stores are in; a cost limit of 0 or less applies
    // neither limit. False, with an empty result, when the trees did not meet.
    bool search(int costLimit, std::vector<std::uint32_t>& result, int direction, unsigned expansionLimit);

    // Queue removals of the last search call, stale entries included.
    unsigned expansions() const { return m_expansions; }

private:
    struct Tree {
        AbstractGraph* view;
        AbstractRepository* store;
        AbstractPriorityQueue* queue;
        const std::vector<Seed>* seeds;
        // The settled costs, kept while the trees go on past their first meeting, where every
        // further meeting needs the other tree's cost of its edge.
        std::unordered_map<std::uint32_t, int> costs;
        bool keepCosts = false;
    };

    // One removal from a tree's queue: false when the queue was empty, `met` when the edge settled
    // is known to the other tree.
    // With `expandMeetings`, an edge met is expanded too, so that the tree can go on past it.
    bool step(Tree& tree, Tree& other, std::vector<SearchEntry>& meetings, int& lastCost, bool& met,
              bool expandMeetings);
    void noteCosts(Tree& tree, const SearchEntry& entry, std::map<std::uint32_t, int>& costs);
    void drain(Tree& tree, Tree& other, std::vector<SearchEntry>& meetings, std::map<std::uint32_t, int>& costs);
    // The edges from the edge back to the seed its chain ends at, the edge first; nothing when
    // the chain ends at an edge that is no seed of the tree (its predecessor could not be coded).
    std::optional<std::vector<std::uint32_t>> chain(Tree& tree, std::uint32_t edge);
    std::optional<int> chainCost(Tree& tree, std::uint32_t edge);

    Tree m_forward;
    Tree m_backward;
    int m_costLimit;
    unsigned m_expansionLimit;
    BreakCallback m_break = nullptr;
    void* m_breakContext = nullptr;
    std::vector<Seed> m_starts;
    std::vector<Seed> m_targets;
    unsigned m_expansions = 0;
    unsigned m_settled = 0;
    long long m_best = 0; // the least cost of a route met so far in this search call
    std::uint32_t m_list[AbstractGraphQuery::kListSize];
};

} // namespace routing
