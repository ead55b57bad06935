/*
 * Answers a route request between start and target seeds with a list of basic edges, then shortens
 * it in two passes unless the vehicle is a pedestrian. One SearchParts over the basic graph lives
 * through the whole request, so its trees are resumed, not rebuilt, when the limit grows or the
 * transit attempt fails. Its queues supply the seeds of the transit search, and its stores supply
 * the chains that tie the transit path to the real ends. Limits, prohibitions and pass switches
 * must be set before findRoute, which reads them while it builds its views.
 */
#include "routing/dual_mega_routing.h"

#include "common/log_file.h"
#include "common/profiler.h"
#include "routing/a_routing.h"

#include <algorithm>
#include <climits>
#include <set>

namespace routing {

namespace {

// No limit for the searches that must run to the end.
constexpr unsigned kUnlimited = UINT_MAX;

// The four views, stores and queues of one bidirectional search over a graph.
struct SearchParts {
    // The parts point at one another, so an instance must stay where it was built: a copy would
    // still refer to the stores and queues of the original.
    SearchParts(AbstractGraphQuery* graph, AbstractGraph* forward, AbstractGraph* backward, int costLimit,
                unsigned expansionLimit)
        : forwardIndex(graph), backwardIndex(graph), forwardStore(&forwardIndex), backwardStore(&backwardIndex),
          search(forward, &forwardStore, &forwardQueue, backward, &backwardStore, &backwardQueue, costLimit,
                 expansionLimit)
    {
    }
    // The pairing is crossed: the forward tree's store gets the BackwardGraph and the backward
    // tree's store the ForwardGraph. In the forward tree a predecessor lies before its edge along
    // the route, in the backward tree after it.
    PackedRepository::BackwardGraph forwardIndex;
    PackedRepository::ForwardGraph backwardIndex;
    PackedRepository forwardStore;
    PackedRepository backwardStore;
    FastPriorityQueue forwardQueue;
    FastPriorityQueue backwardQueue;
    // Declared last because members are built in declaration order and this one is handed pointers
    // to the stores and queues above.
    DualRouting search;
};

// Element 0 holds the count and the edges follow, so {2, 7, 9} gives 7 and 9. The result is a
// copy, which lets callers reuse the buffer for the next list.
std::vector<std::uint32_t> listOf(const std::uint32_t* list)
{
    return std::vector<std::uint32_t>(list + 1, list + 1 + list[0]);
}

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t edge)
{
    return std::find(list.begin(), list.end(), edge) != list.end();
}

} // namespace

DualMegaRouting::DualMegaRouting(AbstractGraphQuery* basic, int vehicleType, int costType, AbstractGraphQuery* transit,
                                 ABasicToTransit* basicToTransit, int explicitLimit)
    : m_basic(basic), m_vehicleType(vehicleType), m_costType(costType), m_transit(transit),
      m_basicToTransit(basicToTransit), m_explicitLimit(explicitLimit)
{
}

void DualMegaRouting::setBreakCallback(BreakCallback callback, void* context)
{
    m_break = callback;
    m_breakContext = context;
}

// The three values are taken together or not at all. The negated comparisons also turn away NaN,
// and a speed of 0 would end up as a divisor in costLimit.
void DualMegaRouting::setLimits(double metres, double speed, unsigned expansionLimit)
{
    if (!(metres > 0) || !(speed > 0) || expansionLimit == 0)
        return;
    m_limitMetres = metres;
    m_limitSpeed = speed;
    m_expansionLimit = expansionLimit;
}

// Both views of a search need the same restrictions, or one tree could settle edges that the other
// may not enter.
void DualMegaRouting::restrict(BinGraph2& view) const
{
    view.setProhibitedFlags(m_prohibitedFlags);
    view.setProhibitedClassRange(m_prohibitedClasses);
}

// The default branch covers ctFastestTransit and also unknown values. Since such a value differs
// from its base, the rest of the class treats it as a transit cost type.
int DualMegaRouting::baseCostType(int costType)
{
    switch (costType) {
    case ctShortest:
    case ctFastest:
    case ctCheapest:
        return costType;
    case ctShortestTransit:
        return ctShortest;
    case ctCheapestTransit:
        return ctCheapest;
    default:
        return ctFastest;
    }
}

int DualMegaRouting::costLimit() const
{
    if (m_costType == baseCostType(m_costType))
        return 0;
    // Ten cost units per metre: the default 50000 m gives 500000.
    double limit = m_limitMetres * 10.0;
    // For the fastest type the distance becomes a time at the limit speed. With 500000 and speed
    // 60, 16384 / 60 * 500000 is cut to 136533333, and the shift by 8 leaves 533333.
    if (m_costType == ctFastestTransit)
        limit = static_cast<double>(static_cast<long long>(16384.0 / m_limitSpeed * limit) >> 8);
    // Converting a double beyond the int range is undefined, so large limits are capped first.
    int value = limit >= INT_MAX ? INT_MAX : static_cast<int>(limit);
    // An explicit limit of 0 also counts and switches the cost limit off, because DualRouting
    // checks limits only from 1 upwards. A negative one keeps the computed value.
    if (m_explicitLimit >= 0)
        value = m_explicitLimit;
    return value;
}

std::uint32_t DualMegaRouting::transitProhibitedFlags() const
{
    std::uint32_t mask = m_prohibitedFlags;
    for (const int roadClass : m_prohibitedClasses) {
        if (roadClass == RoutingFlags::frcMotorway)
            mask |= 1u << 15;
        else if (roadClass == RoutingFlags::frcBoatFerry)
            mask |= 1u << 14;
        else if (roadClass == RoutingFlags::frcTrainFerry)
            mask |= 1u << 13;
    }
    return mask;
}

bool DualMegaRouting::findRoute(const std::vector<Seed>& starts, const std::vector<Seed>& targets,
                                std::vector<std::uint32_t>& result)
{
    if (!search(starts, targets, result)) {
        result.clear();
        return false;
    }
    // The passes compare costs on BinGraph2 views, while pedestrian routes come from the
    // PedestrianMode views, so those are returned as found.
    if (m_vehicleType != ARouting::vtPedestrian) {
        if (m_shortCutPass)
            shortCutPass(result);
        if (m_routingFilterPass)
            routingFilterPass(result);
    }
    return true;
}

bool DualMegaRouting::search(const std::vector<Seed>& starts, const std::vector<Seed>& targets,
                             std::vector<std::uint32_t>& result)
{
    int limit = costLimit();
    if (m_vehicleType == ARouting::vtPedestrian) {
        PedestrianMode::Forward forward(m_basic);
        PedestrianMode::Backward backward(m_basic);
        SearchParts parts(m_basic, &forward, &backward, limit / 2, m_expansionLimit);
        parts.search.setBreakCallback(m_break, m_breakContext);
        parts.search.findRoute(starts, targets, result);
        return !result.empty();
    }

    const int base = baseCostType(m_costType);
    BinGraph2 forward(m_basic, base, m_vehicleType, false);
    BinGraph2Inverse backward(m_basic, base, m_vehicleType, false);
    restrict(forward);
    restrict(backward);
    // Each tree gets half the limit, so that together they span about the whole of it. This object
    // must outlive the transit search below, which needs its queues, stores and unfinished trees.
    SearchParts basic(m_basic, &forward, &backward, limit / 2, m_expansionLimit);
    basic.search.setBreakCallback(m_break, m_breakContext);
    basic.search.findRoute(starts, targets, result);
    if (!result.empty())
        return true;
    // A plain cost type has already searched without a cost limit, so there is nothing left to
    // try.
    if (m_costType == base || !m_transit || !m_basicToTransit)
        return false;

    std::vector<Seed> forwardSeeds;
    std::vector<Seed> backwardSeeds;
    std::vector<std::uint32_t> reached;
    bool shared = false;
    // Rounds go on until both sides have seeds. A side without seeds grows alone up to the current
    // limit, which doubles per round, for example 533333, then 1066666. The expansion count
    // restarts with each search call, so a later round is not stopped by the work of an earlier
    // one.
    for (;;) {
        if (forwardSeeds.empty() && basic.search.search(limit, result, DualRouting::dmForward, m_expansionLimit))
            return true;
        if (backwardSeeds.empty() && basic.search.search(limit, result, DualRouting::dmBackward, m_expansionLimit))
            return true;
        g_profiler.profilerStart();
        // The forward scan must come first: it fills the list of reached transit edges that the
        // backward scan compares with. A side that already has seeds is scanned again, since that
        // list is emptied after each round.
        const bool forwardOpen = scanQueue(basic.forwardQueue, true, forwardSeeds, reached, shared);
        const bool backwardOpen = scanQueue(basic.backwardQueue, false, backwardSeeds, reached, shared);
        // Doubling stops at the largest cost rather than wrapping round to a negative limit.
        limit = limit > INT_MAX / 2 ? INT_MAX : 2 * limit;
        g_profiler.logStep("DualMegaRouting - convert basic2transit");
        // An empty queue means that this tree has run out of edges without meeting the other, so a
        // larger limit cannot help.
        if (!forwardOpen || !backwardOpen) {
            result.clear();
            return false;
        }
        reached.clear();
        if (!forwardSeeds.empty() && !backwardSeeds.empty())
            break;
    }
    // Both frontiers touch the same transit edge, so the ends are too close for a transit leg. The
    // basic trees carry on from where they stopped, with a limit of 0 meaning none.
    if (shared)
        return basic.search.search(0, result, DualRouting::dmBoth, kUnlimited);

    BinGraph2 transitForward(m_transit, m_costType, m_vehicleType, true);
    BinGraph2Inverse transitBackward(m_transit, m_costType, m_vehicleType, true);
    // The transit views get no class list: transitProhibitedFlags has already turned the forbidden
    // motorway and ferry classes into flag bits.
    transitForward.setProhibitedFlags(transitProhibitedFlags());
    transitBackward.setProhibitedFlags(transitProhibitedFlags());
    SearchParts transit(m_transit, &transitForward, &transitBackward, 0, kUnlimited);
    transit.search.setBreakCallback(m_break, m_breakContext);
    std::vector<std::uint32_t> transitPath;
    transit.search.findRoute(forwardSeeds, backwardSeeds, transitPath);
    if (transitPath.empty()) {
        // The major roads may not join where the minor ones do: finish on the basic graph rather
        // than report no route where there is one.
        g_log.dump(L"DualMegaRouting - no transit path, searching the basic graph");
        result.clear();
        return basic.search.search(0, result, DualRouting::dmBoth, kUnlimited);
    }

    g_profiler.profilerStart();
    std::vector<std::uint32_t> head;
    const std::vector<std::uint32_t> first = m_basicToTransit->toBasic(transitPath.front());
    // Walks the first transit edge from its end, so the forward tree is left at the furthest basic
    // edge it settled. The chain comes back edge first and is reversed to begin at the start seed.
    for (auto it = first.rbegin(); it != first.rend() && head.empty(); ++it) {
        if (basic.forwardStore.contains(*it)) {
            head = backtrack(basic.forwardStore, *it);
            std::reverse(head.begin(), head.end());
        }
    }
    std::vector<std::uint32_t> tail;
    const std::vector<std::uint32_t> last = m_basicToTransit->toBasic(transitPath.back());
    // The mirror case takes the earliest edge that the backward tree settled. Its predecessors
    // already lead towards the target, so this chain needs no reversal.
    for (auto it = last.begin(); it != last.end() && tail.empty(); ++it) {
        if (basic.backwardStore.contains(*it))
            tail = backtrack(basic.backwardStore, *it);
    }
    std::vector<std::uint32_t> middle;
    for (const std::uint32_t edge : transitPath) {
        const std::vector<std::uint32_t> basicEdges = m_basicToTransit->toBasic(edge);
        middle.insert(middle.end(), basicEdges.begin(), basicEdges.end());
    }
    result.clear();
    bool joined = !head.empty() && !tail.empty();
    if (joined) {
        // The head's last edge and the tail's first edge both occur in the middle, so what is
        // inserted lies strictly between them. Head 1 2, middle 2 3 4 5 and tail 5 6 give 1 2 3 4
        // 5 6.
        auto from = std::find(middle.begin(), middle.end(), head.back());
        auto to = from == middle.end() ? middle.end() : std::find(from + 1, middle.end(), tail.front());
        // The tail must follow the head inside the transit edges; a path that jumps is no route.
        joined = from != middle.end() && to != middle.end();
        if (joined) {
            result = head;
            result.insert(result.end(), from + 1, to);
            result.insert(result.end(), tail.begin(), tail.end());
            joined = continuous(result);
        }
    }
    g_profiler.logStep("DualMegaRouting - retrieve path");
    if (!joined) {
        g_log.dump(L"DualMegaRouting - transit path does not join, searching the basic graph");
        result.clear();
        return basic.search.search(0, result, DualRouting::dmBoth, kUnlimited);
    }
    return true;
}

// Reads the queue by position without popping, so the basic search can still be resumed
// afterwards. New seeds are appended to those already in the list.
bool DualMegaRouting::scanQueue(AbstractPriorityQueue& queue, bool forward, std::vector<Seed>& seeds,
                                std::vector<std::uint32_t>& reached, bool& shared)
{
    SearchEntry entry;
    if (!queue.at(0, entry))
        return false;
    const std::uint32_t prohibited = transitProhibitedFlags();
    for (unsigned position = 0; queue.at(position, entry); ++position) {
        // A seed entry has no settled edge behind it, and the hand-over is made at the
        // predecessor, not at the queued edge.
        if (entry.predecessor < 0)
            continue;
        const auto p = static_cast<std::uint32_t>(entry.predecessor);
        if (!(m_basic->flagWord(p) & RoutingFlags::bitTransit))
            continue;
        const std::int64_t transit = m_basicToTransit->toTransit(p);
        if (transit < 0)
            continue;
        const auto v = static_cast<std::uint32_t>(transit);
        if (m_transit->flagWord(v) & prohibited)
            continue;
        // Both costs are moved to the far end of the transit edge. Forward, a queued cost of 900
        // with an edge cost of 100 and a rest of 250 becomes 1050. Backward, 900 with a
        // predecessor cost of 60 and the same rest becomes 590, as the rest was counted in the
        // tree but belongs to the transit edge. A backward seed may therefore fall below 0.
        const long long rest = restAfter(m_basicToTransit->toBasic(v), p);
        long long cost = 0;
        if (forward)
            cost = static_cast<long long>(entry.cost) - m_basic->edgeCost(m_costType, m_vehicleType, entry.edge) + rest;
        else
            cost = static_cast<long long>(entry.cost) - m_basic->edgeCost(m_costType, m_vehicleType, p) - rest;
        seeds.push_back({v, static_cast<int>(std::clamp<long long>(cost, INT_MIN, INT_MAX))});
        if (forward)
            reached.push_back(v);
        else if (contains(reached, v))
            shared = true;
    }
    return true;
}

// For a list costing 40, 30 and 20, the first edge gives 50 and the last gives 0. An edge that is
// not in the list gives 0 as well.
long long DualMegaRouting::restAfter(const std::vector<std::uint32_t>& list, std::uint32_t basic)
{
    long long sum = 0;
    auto it = std::find(list.begin(), list.end(), basic);
    if (it == list.end())
        return 0;
    for (++it; it != list.end(); ++it)
        sum += m_basic->edgeCost(m_costType, m_vehicleType, *it);
    return sum;
}

// Asks the graph itself, not a restricted view, so prohibitions play no part here. An empty path
// or a single edge passes.
bool DualMegaRouting::continuous(const std::vector<std::uint32_t>& path)
{
    std::uint32_t list[AbstractGraphQuery::kListSize];
    for (std::size_t k = 1; k < path.size(); ++k) {
        m_basic->successors(path[k - 1], list);
        if (!contains(listOf(list), path[k]))
            return false;
    }
    return true;
}

// If a lookup fails midway, the part collected so far is returned; the caller relies on the later
// join and continuity checks to reject a bad chain.
std::vector<std::uint32_t> DualMegaRouting::backtrack(AbstractRepository& store, std::uint32_t edge)
{
    std::vector<std::uint32_t> path;
    SearchEntry entry;
    // A settled chain never repeats an edge; the bound keeps damaged stores from looping.
    std::set<std::uint32_t> seen;
    while (store.lookup(edge, entry) && seen.insert(edge).second) {
        path.push_back(edge);
        if (entry.predecessor < 0)
            break;
        edge = static_cast<std::uint32_t>(entry.predecessor);
    }
    return path;
}

// Looks at four edges in a row and replaces the middle two by one edge that follows the first and
// precedes the fourth: a b c d becomes a x d. The candidate may be b or c itself, in which case
// the other one is simply dropped.
void DualMegaRouting::shortCutPass(std::vector<std::uint32_t>& path)
{
    const int base = baseCostType(m_costType);
    BinGraph2 forward(m_basic, base, m_vehicleType, false);
    BinGraph2Inverse backward(m_basic, base, m_vehicleType, false);
    restrict(forward);
    restrict(backward);
    std::uint32_t list[AbstractGraphQuery::kListSize];
    bool changed = true;
    // After a replacement the scan restarts at the front, since the new edge can open another
    // short cut before it. It ends because each change makes the path one edge shorter.
    while (changed && path.size() > 3) {
        changed = false;
        for (std::size_t k = 0; k + 3 < path.size() && !changed; ++k) {
            const std::uint32_t e0 = path[k], e1 = path[k + 1], e2 = path[k + 2], e3 = path[k + 3];
            forward.neighbours(e0, list);
            const std::vector<std::uint32_t> after = listOf(list);
            backward.neighbours(e3, list);
            const std::vector<std::uint32_t> before = listOf(list);
            for (const std::uint32_t x : after) {
                if (!contains(before, x))
                    continue;
                const long long twoLengths = static_cast<long long>(m_basic->edgeLength(e1)) + m_basic->edgeLength(e2);
                const long long direct = forward.stepCost(e0, x);
                const long long twoSteps = static_cast<long long>(forward.stepCost(e0, e1)) + forward.stepCost(e1, e2);
                g_log.dump(L"short-cut 0x%x score(%u/%u), len(%u/%u)", x, static_cast<unsigned>(direct),
                           static_cast<unsigned>(twoSteps), m_basic->edgeLength(x), static_cast<unsigned>(twoLengths));
                // Shorter is not enough: the direct edge may not cost more in what the search
                // minimised (a short slow lane in place of two fast edges).
                if (m_basic->edgeLength(x) < twoLengths && m_basic->edgeLength(x) < 10000 &&
                    m_basic->edgeSpeed(m_vehicleType, x) > 20 && direct <= twoSteps) {
                    path[k + 1] = x;
                    path.erase(path.begin() + static_cast<std::ptrdiff_t>(k) + 2);
                    changed = true;
                    break;
                }
            }
        }
    }
}

// Follows the path with three states: 0 is off the motorway, 1 is on plain class 0 edges, 2 is on
// class 0 slip roads after leaving them. A return from state 2 to a plain edge triggers the
// comparison with staying on; touching another class in between cancels it, as the route then
// really left.
void DualMegaRouting::routingFilterPass(std::vector<std::uint32_t>& path)
{
    BinGraph2 forward(m_basic, baseCostType(m_costType), m_vehicleType, false);
    restrict(forward);
    auto classZero = [&](std::uint32_t edge) { return RoutingFlags(m_basic->flagWord(edge)).roadClass() == 0; };
    auto slipRoad = [&](std::uint32_t edge) { return (m_basic->flagWord(edge) & RoutingFlags::bitSliproad) != 0; };
    auto plainMotorway = [&](std::uint32_t edge) { return classZero(edge) && !slipRoad(edge); };

    std::uint32_t list[AbstractGraphQuery::kListSize];
    int state = 0;
    std::size_t anchor = 0;
    std::uint32_t exit = 0;
    for (std::size_t k = 0; k < path.size(); ++k) {
        const std::uint32_t edge = path[k];
        if (state == 0) {
            if (plainMotorway(edge)) {
                anchor = k;
                state = 1;
            }
        } else if (state == 1) {
            if (classZero(edge) && slipRoad(edge)) {
                exit = edge;
                state = 2;
            } else if (plainMotorway(edge)) {
                anchor = k;
            } else {
                state = 0;
            }
        } else if (!classZero(edge)) {
            state = 0;
        } else if (!slipRoad(edge)) {
            state = 1;
            forward.neighbours(path[anchor], list);
            // Only a simple fork is handled: one branch is the exit that was taken and the other
            // is where the motorway goes on.
            if (list[0] != 2)
                continue;
            std::uint32_t f = list[1] == exit ? list[2] : list[1];
            std::vector<std::uint32_t> chain;
            // A motorway ring that never comes back to the route is not followed for ever.
            for (std::size_t steps = 0; f != edge && plainMotorway(f) && steps < 100000; ++steps) {
                chain.push_back(f);
                forward.neighbours(f, list);
                // At a further fork or a dead end the walk stops with f short of the rejoining
                // edge, and the test below then leaves the path alone.
                if (list[0] != 1)
                    break;
                f = list[1];
            }
            // The motorway stays only where it costs no more than the way round it.
            long long chainCost = forward.stepCost(chain.empty() ? path[anchor] : chain.back(), edge);
            for (std::size_t c = 0; c < chain.size(); ++c)
                chainCost += forward.stepCost(c == 0 ? path[anchor] : chain[c - 1], chain[c]);
            // Counts the steps from the anchor up to and including the one onto the rejoining
            // edge, the same span as the chain cost, so the two compare directly.
            long long detourCost = 0;
            for (std::size_t d = anchor + 1; d <= k; ++d)
                detourCost += forward.stepCost(path[d - 1], path[d]);
            if (f != edge || chainCost > detourCost)
                continue;
            g_log.dump(L"routing-filter (from %d, to %d, new %d)", static_cast<int>(anchor),
                       static_cast<int>(k - anchor), static_cast<int>(chain.size()));
            path.erase(path.begin() + static_cast<std::ptrdiff_t>(anchor) + 1,
                       path.begin() + static_cast<std::ptrdiff_t>(k));
            path.insert(path.begin() + static_cast<std::ptrdiff_t>(anchor) + 1, chain.begin(), chain.end());
            // Puts k back on the rejoining edge, whose index has moved. With anchor 4, k 8 and a
            // chain of 2, edges 5 to 7 go, two come in, and the edge now sits at 7.
            k = anchor + 1 + chain.size();
        }
    }
}

} // namespace routing
