#pragma once

// An exact edge-based Dijkstra over a road list, written from the rules a route must keep and
// not from the engine's views: one-way directions, restricted and closed roads, turn tables,
// barrier nodes, truck limits, the road classes a profile forbids (a route may use them only in
// one run at its start and one at its end, where its points lie), pedestrians on every road but
// motorways, and the shortest or quickest cost of each edge under a vehicle profile. Tests and
// benchmarks check the engine's routes with it: the same seeds, a valid path, the same cost.

#include "graph_writer.h"
#include "routing/a_routing.h"
#include "routing/dual_routing.h"
#include "routing/routing_flags.h"
#include "routing/truck_restrictions.h"
#include "routing/vehicles_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <unordered_set>
#include <vector>

namespace routing_test {

// What the oracle reads of a built graph: each edge's end nodes, its record, the turn tables
// and truck entries of the files, and the nodes no motor vehicle passes.
struct RoadNetwork {
    std::vector<std::uint64_t> firsts;
    std::vector<std::uint64_t> lasts;
    const graph_builder::GraphFile* graph = nullptr;
    std::vector<routing::TruckRestrictions::Entry> truck;
    std::unordered_set<std::uint64_t> barriers;
};

class RouteOracle {
public:
    static constexpr std::uint32_t kCategoryCaps[8] = {15, 45, 55, 65, 95, 115, 130, 130};

    RouteOracle(const RoadNetwork& net, const routing::VehiclesProfile& profile, bool quickest)
        : m_net(net), m_vehicle(profile.type()), m_quickest(quickest && profile.type() != routing::ARouting::vtPedestrian)
    {
        using routing::RoutingFlags;
        const graph_builder::GraphFile& g = *net.graph;
        const unsigned s = std::min({profile.maxSpeed(), profile.speedLimit(), 255u});
        std::uint32_t factors[256];
        for (unsigned i = 0; i < 256; ++i) {
            const unsigned roadClass = (i >> 3) & 15;
            unsigned speed = g.speeds[i];
            double preference = 1.0;
            const auto& classes = profile.roadClassParameters();
            if (const auto found = classes.find(static_cast<RoutingFlags::FunctionalRoadClass>(roadClass));
                found != classes.end()) {
                const routing::RoadClassParameters& p = found->second;
                speed = std::min({s, (i & 0x80) ? p.speedUrban() : p.speedExtraUrban(), 255u});
                if (p.speedRestrictions())
                    speed = std::min(speed, roadClass < 8 ? kCategoryCaps[i & 7] : 130u);
                preference = p.preference() < 0 ? 1.0 : std::clamp(p.preference() / 50.0, 0.01, 2.0);
                if (p.preference() < 0)
                    m_prohibitedClasses.insert(roadClass);
            }
            speed = std::clamp(speed, 1u, 255u);
            factors[i] = std::max<std::uint32_t>(1, static_cast<std::uint32_t>((16384 / speed) / preference));
        }
        for (const routing::TruckRestrictions::Entry& entry : net.truck)
            m_truckEntries.emplace(entry.edgeIndex, entry);
        if (m_vehicle == routing::ARouting::vtTruck) {
            const double values[] = {profile.truckGrossWeight(), profile.truckWeightPerAxle(), profile.truckLength(),
                                     profile.truckWidth(), profile.truckHeight()};
            for (int key = 1; key <= 5; ++key)
                m_truckLimits[key] = static_cast<int>(std::floor(values[key - 1] * 10.0 + 0.5));
        }
        const std::size_t edges = net.firsts.size();
        m_cost.resize(2 * edges);
        m_usable.resize(2 * edges);
        for (std::uint32_t d = 0; d < 2 * edges; ++d) {
            const graph_builder::EdgeRecord& r = g.records[d / 2];
            m_cost[d] = m_quickest ? (std::uint64_t(factors[RoutingFlags(r.flags).speedIndex()]) * r.length) >> 8
                                   : r.length;
            m_usable[d] = usableEdge(d);
        }
        for (const auto& [from, to] : g.allowedTurns)
            m_allowed[from].insert(to);
        for (const auto& [from, to] : g.prohibitedTurns)
            m_prohibited[from].insert(to);
        std::map<std::uint64_t, std::vector<std::uint32_t>> leaving;
        for (std::uint32_t i = 0; i < edges; ++i) {
            leaving[net.firsts[i]].push_back(2 * i);
            leaving[net.lasts[i]].push_back(2 * i + 1);
        }
        m_next.resize(2 * edges);
        for (std::uint32_t d = 0; d < 2 * edges; ++d)
            for (const std::uint32_t y : leaving[endNode(d)])
                if (y != (d ^ 1) && turnAllowed(d, y))
                    m_next[d].push_back(y);
    }

    bool pedestrian() const { return m_vehicle == routing::ARouting::vtPedestrian; }
    bool usable(std::uint32_t edge) const { return m_usable[edge]; }
    long long edgeCost(std::uint32_t edge) const { return static_cast<long long>(m_cost[edge]); }
    bool prohibitedClass(std::uint32_t edge) const
    {
        return !pedestrian() && m_prohibitedClasses.count(routing::RoutingFlags(flags(edge)).roadClass());
    }

    // The least cost a search with these seeds minimises: the start seed's cost, every later
    // edge's cost, and the target seed's cost; nothing when no valid path joins them.
    std::optional<long long> cost(const std::vector<routing::Seed>& starts, const std::vector<routing::Seed>& targets,
                                  std::vector<std::uint32_t>* path = nullptr) const
    {
        std::map<std::uint32_t, long long> targetCost;
        for (const routing::Seed& t : targets)
            if (m_usable[t.edge] && (!targetCost.count(t.edge) || t.cost < targetCost[t.edge]))
                targetCost[t.edge] = t.cost;
        using Item = std::pair<long long, std::uint32_t>; // cost, state
        std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
        std::vector<char> done(3 * m_next.size(), 0);
        std::map<std::uint32_t, std::uint32_t> parent; // of each state first pushed at its settled cost
        std::map<std::uint32_t, long long> pushed;
        for (const routing::Seed& s : starts)
            if (m_usable[s.edge])
                open.push({s.cost, state(s.edge, prohibitedClass(s.edge) ? 0 : 1)});
        std::optional<long long> best;
        std::uint32_t bestState = 0;
        while (!open.empty()) {
            const auto [d, st] = open.top();
            open.pop();
            if (best && d >= *best)
                break;
            if (done[st])
                continue;
            done[st] = 1;
            const std::uint32_t e = st / 3;
            if (const auto t = targetCost.find(e); t != targetCost.end())
                if (!best || d + t->second < *best) {
                    best = d + t->second;
                    bestState = st;
                }
            for (const std::uint32_t y : m_next[e]) {
                const int phase = nextPhase(static_cast<int>(st % 3), y);
                const std::uint32_t next = phase >= 0 ? state(y, phase) : 0;
                if (phase < 0 || !m_usable[y] || done[next])
                    continue;
                open.push({d + edgeCost(y), next});
                if (path && (!pushed.count(next) || d + edgeCost(y) < pushed[next])) {
                    pushed[next] = d + edgeCost(y);
                    parent[next] = st;
                }
            }
        }
        if (path && best) {
            path->clear();
            for (std::uint32_t st = bestState;; st = parent[st]) {
                path->insert(path->begin(), st / 3);
                if (!parent.count(st))
                    break;
            }
        }
        return best;
    }

    // The cost of a path as `cost` counts it, or nothing when the path is not valid or does not
    // run from a start seed to a target seed.
    std::optional<long long> pathCost(const std::vector<std::uint32_t>& path, const std::vector<routing::Seed>& starts,
                                      const std::vector<routing::Seed>& targets) const
    {
        if (path.empty() || !m_usable[path.front()])
            return std::nullopt;
        auto seedCost = [](const std::vector<routing::Seed>& seeds, std::uint32_t edge) {
            std::optional<long long> least;
            for (const routing::Seed& s : seeds)
                if (s.edge == edge && (!least || s.cost < *least))
                    least = s.cost;
            return least;
        };
        const std::optional<long long> first = seedCost(starts, path.front());
        const std::optional<long long> last = seedCost(targets, path.back());
        if (!first || !last)
            return std::nullopt;
        long long total = *first + *last;
        int phase = prohibitedClass(path.front()) ? 0 : 1;
        for (std::size_t k = 1; k < path.size(); ++k) {
            const auto& next = m_next[path[k - 1]];
            phase = nextPhase(phase, path[k]);
            if (phase < 0 || !m_usable[path[k]] || std::find(next.begin(), next.end(), path[k]) == next.end())
                return std::nullopt;
            total += edgeCost(path[k]);
        }
        return total;
    }

private:
    std::uint32_t flags(std::uint32_t edge) const { return m_net.graph->records[edge / 2].flags; }
    std::uint64_t endNode(std::uint32_t edge) const
    {
        return (edge & 1) ? m_net.firsts[edge / 2] : m_net.lasts[edge / 2];
    }
    static std::uint32_t state(std::uint32_t edge, int phase) { return 3 * edge + static_cast<std::uint32_t>(phase); }

    // Phases of a car or truck route: 0 in the forbidden classes around its start, 1 on allowed
    // roads, 2 in the forbidden classes around its target; -1 where it may not go.
    int nextPhase(int phase, std::uint32_t edge) const
    {
        if (pedestrian())
            return phase;
        const bool forbidden = prohibitedClass(edge);
        if (phase == 0)
            return forbidden ? 0 : 1;
        if (phase == 1)
            return forbidden ? 2 : 1;
        return forbidden ? 2 : -1;
    }

    bool usableEdge(std::uint32_t d) const
    {
        using routing::RoutingFlags;
        const RoutingFlags f(flags(d));
        if (pedestrian())
            return f.roadClass() != RoutingFlags::frcMotorway;
        if (!f.drivable(d & 1) || f.restricted())
            return false;
        if (m_vehicle != routing::ARouting::vtTruck)
            return true;
        if (!f.has(RoutingFlags::bitTruckRecord))
            return !f.has((d & 1) ? RoutingFlags::bitTruckNoBackward : RoutingFlags::bitTruckNoForward);
        const auto [begin, end] = m_truckEntries.equal_range(d / 2);
        for (auto it = begin; it != end; ++it) {
            const routing::TruckRestrictions::Entry& entry = it->second;
            const auto wanted = m_truckLimits.find(entry.type);
            if (wanted != m_truckLimits.end() &&
                static_cast<std::uint32_t>(entry.value) < static_cast<std::uint32_t>(wanted->second))
                return false;
        }
        return true;
    }

    bool turnAllowed(std::uint32_t from, std::uint32_t to) const
    {
        if (pedestrian())
            return true;
        if (m_net.barriers.count(endNode(from)))
            return false;
        if (const auto a = m_allowed.find(from); a != m_allowed.end() && !a->second.count(to))
            return false;
        if (const auto p = m_prohibited.find(from); p != m_prohibited.end() && p->second.count(to))
            return false;
        return true;
    }

    const RoadNetwork& m_net;
    int m_vehicle;
    bool m_quickest;
    std::set<unsigned> m_prohibitedClasses;
    std::map<int, int> m_truckLimits;
    std::multimap<std::uint32_t, routing::TruckRestrictions::Entry> m_truckEntries;
    std::vector<std::uint64_t> m_cost;
    std::vector<bool> m_usable;
    std::map<std::uint32_t, std::set<std::uint32_t>> m_allowed, m_prohibited;
    std::vector<std::vector<std::uint32_t>> m_next;
};

} // namespace routing_test
