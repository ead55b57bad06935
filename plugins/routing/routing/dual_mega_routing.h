#pragma once

// The search every route request runs. Plain cost types: one bidirectional search on the basic
// graph. Transit cost types: the basic graph is searched near both ends up to a cost limit; when
// the trees have not met, their frontiers are handed over to the transit graph, which carries the
// long middle of the route, and the transit path is expanded back into basic edges. Found paths
// then lose two kinds of detour: two short edges where one direct edge would do, and a loop off a
// motorway that comes back to it.

#include "routing/basic_to_transit.h"
#include "routing/dual_routing.h"

#include <cstdint>
#include <vector>

namespace routing {

class DualMegaRouting : public AbstractRoutingLocal {
public:
    DualMegaRouting(AbstractGraphQuery* basic, int vehicleType, int costType, AbstractGraphQuery* transit,
                    ABasicToTransit* basicToTransit, int explicitLimit);

    bool findRoute(const std::vector<Seed>& starts, const std::vector<Seed>& targets,
                   std::vector<std::uint32_t>& result) override;
    void setBreakCallback(BreakCallback callback, void* context) override;

    // Ignored unless metres and speed are above 0 and the expansion limit is not 0.
    void setLimits(double metres, double speed, unsigned expansionLimit);
    void setProhibitedFlags(std::uint32_t mask) { m_prohibitedFlags = mask; }
    void setProhibitedClasses(std::vector<int> classes) { m_prohibitedClasses = std::move(classes); }
    void setShortCutPass(bool on) { m_shortCutPass = on; }
    void setRoutingFilterPass(bool on) { m_routingFilterPass = on; }

    static int baseCostType(int costType);
    // The cost limit of the basic search: 0 (none) for a plain cost type.
    int costLimit() const;
    // The prohibited flags of the transit views: motorways, boat and train ferries that the
    // road-class list forbids mark the transit edges holding them.
    std::uint32_t transitProhibitedFlags() const;

    void shortCutPass(std::vector<std::uint32_t>& path);
    void routingFilterPass(std::vector<std::uint32_t>& path);

private:
    // The prohibited flags and classes of a basic view.
    void restrict(BinGraph2& view) const;
    bool search(const std::vector<Seed>& starts, const std::vector<Seed>& targets, std::vector<std::uint32_t>& result);
    // Hand-over seeds from one queue; false when the queue was empty.
    bool scanQueue(AbstractPriorityQueue& queue, bool forward, std::vector<Seed>& seeds,
                   std::vector<std::uint32_t>& reached, bool& shared);
    // The basic edges that follow `basic` in the transit edge's list, summed.
    long long restAfter(const std::vector<std::uint32_t>& list, std::uint32_t basic);
    // Whether each edge may follow the one before it.
    bool continuous(const std::vector<std::uint32_t>& path);
    // From a settled edge back along the predecessors to a seed, the edge first.
    std::vector<std::uint32_t> backtrack(AbstractRepository& store, std::uint32_t edge);

    AbstractGraphQuery* m_basic;
    int m_vehicleType;
    int m_costType;
    AbstractGraphQuery* m_transit;
    ABasicToTransit* m_basicToTransit;
    int m_explicitLimit;
    BreakCallback m_break = nullptr;
    void* m_breakContext = nullptr;
    std::uint32_t m_prohibitedFlags = 0;
    std::vector<int> m_prohibitedClasses;
    bool m_shortCutPass = true;
    bool m_routingFilterPass = true;
    double m_limitMetres = 50000.0;
    double m_limitSpeed = 60.0;
    unsigned m_expansionLimit = 10000;
};

} // namespace routing
