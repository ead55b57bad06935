#include "transit_level.h"

#include "routing/routing_flags.h"

#include <algorithm>
#include <unordered_map>

namespace graph_builder {

namespace {

using routing::RoutingFlags;

constexpr std::size_t kMaxChain = 2000;
constexpr std::uint64_t kMaxLength = 0xFFFFFFFFull;

// The direction code as seen when the edge is driven in `reversed` orientation.
unsigned relativeCode(std::uint32_t flags, bool reversed)
{
    const unsigned code = RoutingFlags(flags).directionCode();
    if (!reversed || code >= RoutingFlags::dcBoth)
        return code;
    return code == RoutingFlags::dcForward ? RoutingFlags::dcBackward : RoutingFlags::dcForward;
}

} // namespace

TransitLevel buildTransitLevel(GraphFile& basic, const std::vector<std::uint64_t>& firstNodes,
                               const std::vector<std::uint64_t>& lastNodes, unsigned maxClass)
{
    const std::size_t count = basic.records.size();
    auto major = [&](std::size_t e) {
        const RoutingFlags flags(basic.records[e].flags);
        return flags.roadClass() <= maxClass && flags.directionCode() != RoutingFlags::dcClosed &&
               !flags.restricted() &&
               !flags.has(RoutingFlags::bitTruckRecord | RoutingFlags::bitTruckNoForward |
                          RoutingFlags::bitTruckNoBackward | RoutingFlags::bitTurnRestrictions) &&
               firstNodes[e] != lastNodes[e];
    };
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> atNode;
    for (std::size_t e = 0; e < count; ++e) {
        if (!major(e))
            continue;
        atNode[firstNodes[e]].push_back(static_cast<std::uint32_t>(e));
        atNode[lastNodes[e]].push_back(static_cast<std::uint32_t>(e));
    }

    // Roads of every class that meet at a node: a chain that passed a junction with a minor road
    // would hide the turn into it from the transit search.
    std::unordered_map<std::uint64_t, unsigned> roadsAt;
    for (std::size_t e = 0; e < count; ++e) {
        ++roadsAt[firstNodes[e]];
        ++roadsAt[lastNodes[e]];
    }

    TransitLevel level;
    std::vector<std::uint64_t> transitFirst, transitLast;
    std::vector<bool> used(count, false);
    auto walk = [&](std::uint64_t node, std::uint32_t e) {
        // Every bit but the direction is the same along a chain: speeds, tolls and charges hold for
        // the whole transit edge.
        auto kind = [&](std::uint32_t edge) {
            return basic.records[edge].flags & ~(RoutingFlags::kDirectionMask | RoutingFlags::bitTransit);
        };
        const std::uint32_t speedIndex = RoutingFlags(basic.records[e].flags).speedIndex();
        const std::uint32_t chainKind = kind(e);
        const unsigned code = relativeCode(basic.records[e].flags, lastNodes[e] == node);
        const std::uint64_t start = node;
        std::vector<std::uint32_t> chain;
        std::uint64_t length = 0;
        for (;;) {
            used[e] = true;
            const bool reversed = lastNodes[e] == node;
            chain.push_back(2 * e + (reversed ? 1 : 0));
            length += basic.records[e].length;
            node = reversed ? firstNodes[e] : lastNodes[e];
            const auto& here = atNode[node];
            if (here.size() != 2 || roadsAt[node] != 2 || chain.size() >= kMaxChain || node == start)
                break;
            const std::uint32_t next = here[0] == e ? here[1] : here[0];
            if (used[next] || kind(next) != chainKind ||
                relativeCode(basic.records[next].flags, lastNodes[next] == node) != code ||
                length + basic.records[next].length > kMaxLength)
                break;
            e = next;
        }
        RoutingFlags flags(basic.records[chain.front() / 2].flags &
                           ~(RoutingFlags::bitTransit | RoutingFlags::bitMapBorder));
        flags.setDirectionCode(code);
        // Transit edges made of motorway carry the mark that lets a search leave motorways out.
        if (RoutingFlags(flags).roadClass() == RoutingFlags::frcMotorway)
            flags.setValue(flags.value() | (1u << 15));
        const std::uint32_t transitIndex = RoutingFlags(flags).speedIndex();
        level.graph.speeds[transitIndex] = basic.speeds[speedIndex];
        level.graph.records.push_back(EdgeRecord{static_cast<std::uint32_t>(length), flags.value(), 0, 0});
        transitFirst.push_back(start);
        transitLast.push_back(node);
        for (const std::uint32_t edge : chain)
            basic.records[edge / 2].flags |= RoutingFlags::bitTransit;
        level.lists.push_back(std::move(chain));
    };
    // Chains start at nodes where major roads do not simply continue, then whatever rings remain.
    for (std::size_t e = 0; e < count; ++e) {
        if (!major(e) || used[e])
            continue;
        for (const std::uint64_t end : {firstNodes[e], lastNodes[e]}) {
            if (!used[e] && (atNode[end].size() != 2 || roadsAt[end] != 2))
                walk(end, static_cast<std::uint32_t>(e));
        }
    }
    for (std::size_t e = 0; e < count; ++e) {
        if (major(e) && !used[e])
            walk(firstNodes[e], static_cast<std::uint32_t>(e));
    }
    // Every index a transit edge does not use keeps a speed, as a zero reads as 1 km/h.
    for (unsigned i = 0; i < 256; ++i) {
        if (level.graph.speeds[i] == 0)
            level.graph.speeds[i] = basic.speeds[i];
    }
    linkRings(level.graph.records, transitFirst, transitLast);
    return level;
}

} // namespace graph_builder
