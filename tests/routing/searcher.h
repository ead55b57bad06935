#pragma once

// Everything one bidirectional search over a graph needs: the car or truck views for a cost
// type, the settled stores and the queues of both directions. Tests and benchmarks share it.

#include "routing/a_routing.h"
#include "routing/dual_routing.h"

#include <vector>

namespace routing_test {

struct Searcher {
    explicit Searcher(routing::AbstractGraphQuery& graph, int costType = routing::ctShortest,
                      int vehicle = routing::ARouting::vtCar, int limit = 0, unsigned expansions = 0)
        : forward(&graph, costType, vehicle, false), backward(&graph, costType, vehicle, false), forwardIndex(&graph),
          backwardIndex(&graph), forwardStore(&forwardIndex), backwardStore(&backwardIndex),
          search(&forward, &forwardStore, &forwardQueue, &backward, &backwardStore, &backwardQueue, limit, expansions)
    {
    }
    // The route; `found` receives what the search returned.
    std::vector<std::uint32_t> route(const std::vector<routing::Seed>& starts,
                                     const std::vector<routing::Seed>& targets, bool* found = nullptr)
    {
        std::vector<std::uint32_t> result{99999};
        const bool value = search.findRoute(starts, targets, result);
        if (found)
            *found = value;
        return result;
    }

    routing::BinGraph2 forward;
    routing::BinGraph2Inverse backward;
    routing::PackedRepository::BackwardGraph forwardIndex;
    routing::PackedRepository::ForwardGraph backwardIndex;
    routing::PackedRepository forwardStore;
    routing::PackedRepository backwardStore;
    routing::FastPriorityQueue forwardQueue;
    routing::FastPriorityQueue backwardQueue;
    routing::DualRouting search;
};

} // namespace routing_test
