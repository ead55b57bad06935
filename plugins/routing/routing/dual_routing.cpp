#include "routing/dual_routing.h"

#include "common/log_file.h"
#include "common/profiler.h"

#include <algorithm>
#include <climits>

namespace routing {

AbstractRoutingLocal::~AbstractRoutingLocal() = default;

namespace {

// Costs of very long or very slow edges add up beyond an int: they stay at the largest cost
// instead of wrapping round to a small one.
int saturatedSum(long long a, long long b)
{
    return static_cast<int>(std::clamp(a + b, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
}

} // namespace

DualRouting::DualRouting(AbstractGraph* forwardView, AbstractRepository* forwardStore,
                         AbstractPriorityQueue* forwardQueue, AbstractGraph* backwardView,
                         AbstractRepository* backwardStore, AbstractPriorityQueue* backwardQueue, int costLimit,
                         unsigned expansionLimit)
    : m_forward{forwardView, forwardStore, forwardQueue, &m_starts}, m_backward{backwardView, backwardStore,
                                                                                backwardQueue, &m_targets},
      m_costLimit(costLimit), m_expansionLimit(expansionLimit)
{
}

void DualRouting::setBreakCallback(BreakCallback callback, void* context)
{
    m_break = callback;
    m_breakContext = context;
}

bool DualRouting::findRoute(const std::vector<Seed>& starts, const std::vector<Seed>& targets,
                            std::vector<std::uint32_t>& result)
{
    // Start and target on one edge, which the route may leave either way: no search.
    if (starts.size() == 2 && targets.size() == 2 && starts[0].edge == targets[0].edge &&
        starts[1].edge == targets[1].edge) {
        result.clear();
        result.push_back(starts[1].cost >= targets[0].cost ? starts[1].edge : starts[0].edge);
        return true;
    }
    m_starts = starts;
    m_targets = targets;
    for (Tree* tree : {&m_forward, &m_backward}) {
        tree->store->clear();
        tree->queue->clear();
    }
    m_settled = 0;
    for (const Seed& seed : starts)
        m_forward.queue->push({static_cast<int>(seed.edge), seed.cost, -1});
    for (const Seed& seed : targets)
        m_backward.queue->push({static_cast<int>(seed.edge), seed.cost, -1});
    return search(m_costLimit, result, dmBoth, m_expansionLimit);
}

bool DualRouting::step(Tree& tree, Tree& other, std::vector<SearchEntry>& meetings, int& lastCost, bool& met,
                       bool expandMeetings)
{
    SearchEntry entry;
    if (!tree.queue->pop(entry))
        return false;
    ++m_expansions;
    lastCost = entry.cost;
    const auto x = static_cast<std::uint32_t>(entry.edge);
    if (tree.store->contains(x))
        return true; // stale: settled before at a lower cost
    tree.store->insert(entry);
    ++m_settled;
    if (tree.keepCosts)
        tree.costs.emplace(x, entry.cost);
    if (other.store->contains(x)) {
        meetings.push_back(entry);
        met = true;
        if (const auto rest = chainCost(other, x))
            m_best = std::min<long long>(m_best, static_cast<long long>(entry.cost) + *rest);
        if (!expandMeetings)
            return true;
    }
    tree.view->neighbours(x, m_list);
    // The view's list is copied: stepCost may not use it, but the next neighbours call would.
    const std::uint32_t count = m_list[0];
    std::uint32_t next[AbstractGraphQuery::kListSize];
    std::copy(m_list + 1, m_list + 1 + count, next);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t y = next[k];
        if (!tree.store->contains(y))
            tree.queue->push({static_cast<int>(y), saturatedSum(entry.cost, tree.view->stepCost(x, y)), entry.edge});
    }
    return true;
}

void DualRouting::noteCosts(Tree& tree, const SearchEntry& entry, std::map<std::uint32_t, int>& costs)
{
    costs[static_cast<std::uint32_t>(entry.edge)] = entry.cost;
    if (entry.predecessor != -1)
        costs[static_cast<std::uint32_t>(entry.predecessor)] =
            entry.cost -
            tree.view->stepCost(static_cast<std::uint32_t>(entry.predecessor), static_cast<std::uint32_t>(entry.edge));
}

void DualRouting::drain(Tree& tree, Tree& other, std::vector<SearchEntry>& meetings,
                        std::map<std::uint32_t, int>& costs)
{
    SearchEntry entry;
    while (tree.queue->pop(entry)) {
        const auto x = static_cast<std::uint32_t>(entry.edge);
        if (tree.store->contains(x))
            continue;
        tree.store->insert(entry);
        ++m_settled;
        noteCosts(tree, entry, costs);
        if (other.store->contains(x))
            meetings.push_back(entry);
    }
}

std::optional<std::vector<std::uint32_t>> DualRouting::chain(Tree& tree, std::uint32_t edge)
{
    std::vector<std::uint32_t> edges;
    SearchEntry entry;
    std::uint32_t current = edge;
    // A chain holds each settled edge at most once; a longer walk means a damaged store.
    while (edges.size() <= m_settled) {
        if (!tree.store->lookup(current, entry))
            return std::nullopt;
        edges.push_back(current);
        if (entry.predecessor == -1) {
            const bool seed = std::any_of(tree.seeds->begin(), tree.seeds->end(),
                                          [current](const Seed& s) { return s.edge == current; });
            if (!seed)
                return std::nullopt;
            return edges;
        }
        current = static_cast<std::uint32_t>(entry.predecessor);
    }
    return std::nullopt;
}

std::optional<int> DualRouting::chainCost(Tree& tree, std::uint32_t edge)
{
    if (const auto known = tree.costs.find(edge); known != tree.costs.end())
        return known->second;
    const auto edges = chain(tree, edge);
    if (!edges)
        return std::nullopt;
    int cost = 0;
    for (std::size_t k = 0; k + 1 < edges->size(); ++k)
        cost = saturatedSum(cost, tree.view->stepCost((*edges)[k + 1], (*edges)[k]));
    const std::uint32_t seedEdge = edges->back();
    std::optional<int> least;
    for (const Seed& seed : *tree.seeds) {
        if (seed.edge == seedEdge && (!least || seed.cost < *least))
            least = seed.cost;
    }
    return saturatedSum(cost, *least);
}

bool DualRouting::search(int costLimit, std::vector<std::uint32_t>& result, int direction, unsigned expansionLimit)
{
    g_profiler.profilerStart();
    unsigned passes = 0;
    m_expansions = 0;
    m_best = LLONG_MAX;
    int lastForward = 0;
    int lastBackward = 0;
    std::vector<SearchEntry> forwardMeetings;
    std::vector<SearchEntry> backwardMeetings;
    // A tree that starts on a loose end (a start on a road of a prohibited class, say) runs on
    // edges the other tree may not enter: the route through them is only found once that tree
    // has passed the best cost met so far, so the trees go on past their first meeting until it
    // has (and both trees have, between them).
    auto loose = [](Tree& tree) {
        return std::any_of(tree.seeds->begin(), tree.seeds->end(),
                           [&tree](const Seed& seed) { return tree.view->looseEnd(seed.edge); });
    };
    const bool looseStart = direction == dmBoth && loose(m_forward);
    const bool looseTarget = direction == dmBoth && loose(m_backward);
    const bool goOn = looseStart || looseTarget;
    for (Tree* tree : {&m_forward, &m_backward}) {
        tree->keepCosts = goOn;
        tree->costs.clear();
    }
    bool met = false;
    bool forwardOpen = direction != dmBackward;
    bool backwardOpen = direction != dmForward;
    for (;;) {
        if (passes > kBreakPasses - 2) {
            passes = 0;
            if (m_break && m_break(m_breakContext))
                break;
        } else {
            ++passes;
        }
        bool stepForward = forwardOpen;
        bool stepBackward = backwardOpen;
        if (met) {
            const long long sum = static_cast<long long>(lastForward) + lastBackward;
            stepForward = forwardOpen && ((looseStart && lastForward < m_best) || sum < m_best);
            stepBackward = backwardOpen && ((looseTarget && lastBackward < m_best) || sum < m_best);
        }
        if (!stepForward && !stepBackward)
            break;
        // Without loose ends a tree that runs dry ends the search, as nothing more can meet it;
        // with them the other tree may still reach what the dry one settled.
        bool metNow = false;
        if (stepForward && !step(m_forward, m_backward, forwardMeetings, lastForward, metNow, goOn)) {
            forwardOpen = false;
            lastForward = INT_MAX;
            if (!goOn)
                break;
        }
        if (metNow && !goOn)
            break;
        if (stepBackward && !step(m_backward, m_forward, backwardMeetings, lastBackward, metNow, goOn)) {
            backwardOpen = false;
            lastBackward = INT_MAX;
            if (!goOn)
                break;
        }
        if (metNow && !goOn)
            break;
        met = met || metNow;
        // Once a route is met, going on is bounded by its cost: the limits of a search that is
        // still looking for one no longer apply.
        if (costLimit >= 1 && !met) {
            if (m_expansions > expansionLimit)
                break;
            const bool forwardOver = lastForward > costLimit;
            const bool backwardOver = lastBackward > costLimit;
            if ((direction == dmBoth && forwardOver && backwardOver) || (direction == dmForward && forwardOver) ||
                (direction == dmBackward && backwardOver))
                break;
        }
    }
    g_profiler.logStep("DualRouting - step1");
    g_log.dump(L"num expanded = %u", m_expansions);

    result.clear();
    if (forwardMeetings.empty() && backwardMeetings.empty())
        return false;

    g_profiler.profilerStart();
    std::map<std::uint32_t, int> forwardCosts;
    std::map<std::uint32_t, int> backwardCosts;
    for (const SearchEntry& entry : forwardMeetings)
        noteCosts(m_forward, entry, forwardCosts);
    for (const SearchEntry& entry : backwardMeetings)
        noteCosts(m_backward, entry, backwardCosts);
    drain(m_forward, m_backward, forwardMeetings, forwardCosts);
    drain(m_backward, m_forward, backwardMeetings, backwardCosts);
    for (const SearchEntry& entry : forwardMeetings) {
        const auto edge = static_cast<std::uint32_t>(entry.edge);
        if (!backwardCosts.count(edge))
            if (const auto cost = chainCost(m_backward, edge))
                backwardCosts[edge] = *cost;
    }
    for (const SearchEntry& entry : backwardMeetings) {
        const auto edge = static_cast<std::uint32_t>(entry.edge);
        if (!forwardCosts.count(edge))
            if (const auto cost = chainCost(m_forward, edge))
                forwardCosts[edge] = *cost;
    }

    // Edges known to both trees, cheapest first and the smaller edge number on equal totals.
    std::vector<std::pair<long long, std::uint32_t>> meetings;
    for (const auto& [edge, cost] : forwardCosts) {
        if (const auto found = backwardCosts.find(edge); found != backwardCosts.end())
            meetings.emplace_back(static_cast<long long>(cost) + found->second, edge);
    }
    std::sort(meetings.begin(), meetings.end());
    // A meeting edge whose path cannot be read back to a seed at both ends is not a route.
    for (const auto& [total, edge] : meetings) {
        const auto head = chain(m_forward, edge);
        const auto tail = head ? chain(m_backward, edge) : std::nullopt;
        if (!head || !tail)
            continue;
        result.assign(head->rbegin(), head->rend());
        result.insert(result.end(), tail->begin() + 1, tail->end());
        break;
    }
    g_profiler.logStep("DualRouting - merge");
    return true;
}

} // namespace routing
