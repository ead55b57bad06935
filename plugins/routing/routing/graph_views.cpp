/*
 * Answers, for a search, which edges may follow or precede an edge and what the step costs. The
 * vehicle views take the successor ring from the graph into m_work, thin it by turn tables and
 * transit level, and let filter() write the survivors to the caller's list. Lists carry their
 * count in element 0 and the entries from element 1 on. Edge numbers come in pairs: edge ^ 1 is
 * the same edge driven the other way, which lets the backward views work from successors() too.
 * m_work and m_turns are overwritten by each call, so one view must not serve two threads at once.
 */
#include "routing/graph_views.h"

#include "routing/a_routing.h"
#include "routing/routing_flags.h"

#include <algorithm>

namespace routing {

namespace {

bool listed(const std::uint32_t* list, std::uint32_t edge)
{
    return std::find(list + 1, list + 1 + list[0], edge) != list + 1 + list[0];
}

int roadClassOf(std::uint32_t flags)
{
    return static_cast<int>(RoutingFlags(flags).roadClass());
}

} // namespace

AbstractGraph::~AbstractGraph() = default;

BinGraph2::BinGraph2(AbstractGraphQuery* graph, int costType, int vehicleType, bool transit)
    : m_graph(graph), m_costType(costType), m_vehicleType(vehicleType), m_transit(transit)
{
    // A later setProhibitedClasses() replaces these two rather than adding to them, so an empty
    // list opens every class.
    setProhibitedClasses({RoutingFlags::frcLocalRoadMinorImportance, RoutingFlags::frcOtherRoad});
}

void BinGraph2::setProhibitedClasses(std::initializer_list<int> classes)
{
    setProhibitedClassRange(classes);
}

bool BinGraph2::onSameLevel(std::uint32_t edge, std::uint32_t other)
{
    // Over the transit levels an edge of the transit network leads only onto that network.
    if (m_costType < ctShortestTransit || m_costType > ctCheapestTransit)
        return true;
    // One-sided on purpose of the rule: an edge outside the transit network may lead to either
    // kind, so a search can climb onto the network but not step off it.
    return !(m_graph->flagWord(edge) & RoutingFlags::bitTransit) ||
           (m_graph->flagWord(other) & RoutingFlags::bitTransit);
}

void BinGraph2::filter(std::uint32_t edge, std::uint32_t* list, bool backward)
{
    AbstractGraphQuery& g = *m_graph;
    const int v = m_vehicleType;
    const std::uint32_t flags = g.flagWord(edge);
    // Standing on an edge of a prohibited class lifts the class test for the edges tried below, or
    // a start there would be stuck. A transit view does not grant this.
    const bool classBlocked = !m_transit && classProhibited(roadClassOf(flags));

    // An edge closed for the vehicle both ways (a start or target there) may be left over edges
    // of the same kind; an edge driven against its one-way direction may not be left at all.
    bool closed = false;
    if (!g.passable(v, edge)) {
        if (g.passable(v, edge ^ 1))
            m_work[0] = 0;
        else
            closed = true;
    }
    // For a car this equals closed, so the first case of take below can only arise for other
    // vehicles.
    const bool carClosed =
        v != ARouting::vtCar ? !g.passable(ARouting::vtCar, edge) && !g.passable(ARouting::vtCar, edge ^ 1) : closed;
    const bool flagged = (m_prohibitedFlags & flags) != 0;

    list[0] = 0;
    // Runs from the last entry down, so the result has the reverse order of m_work.
    for (std::uint32_t k = m_work[0]; k >= 1; --k) {
        const std::uint32_t x = backward ? m_work[k] ^ 1 : m_work[k];
        const std::uint32_t xFlags = g.flagWord(x);
        const bool xPassable = g.passable(v, x);
        // Four ways in: from an edge closed to this vehicle but open to cars, over edges a car may
        // drive; from one closed to cars too, over edges closed both ways; from a flagged edge,
        // over any passable edge, whatever its class or flags; otherwise only over passable edges
        // without prohibited flags or class.
        const bool take =
            (closed && !carClosed && g.passable(ARouting::vtCar, x)) ||
            (closed && carClosed && !xPassable && !g.passable(v, x ^ 1)) || (flagged && xPassable) ||
            (!(xFlags & m_prohibitedFlags) && xPassable && (classBlocked || !classProhibited(roadClassOf(xFlags))));
        if (take)
            list[++list[0]] = x;
    }
}

void BinGraph2::neighbours(std::uint32_t a, std::uint32_t* list)
{
    AbstractGraphQuery& g = *m_graph;
    g.successors(a, m_work);
    // Compacts m_work in place; kept never overtakes k, so no entry is overwritten before it is
    // tested.
    auto keep = [this](auto&& wanted) {
        std::uint32_t kept = 0;
        for (std::uint32_t k = 1; k <= m_work[0]; ++k) {
            if (wanted(m_work[k]))
                m_work[++kept] = m_work[k];
        }
        m_work[0] = kept;
    };
    // An empty allowed table means no restriction, not that nothing is allowed, hence the tests of
    // m_turns[0].
    if (g.hasTurnRestrictions(a)) {
        g.allowedTurns(a, m_turns);
        if (m_turns[0])
            keep([this](std::uint32_t x) { return listed(m_turns, x); });
        g.prohibitedTurns(a, m_turns);
        if (m_turns[0])
            keep([this](std::uint32_t x) { return !listed(m_turns, x); });
    }
    keep([this, a](std::uint32_t x) { return onSameLevel(a, x); });
    filter(a, list, false);
}

// Mirrors the exemptions that filter() grants to the edge it starts from; a change to one needs
// the same change in the other.
bool BinGraph2::looseEnd(std::uint32_t edge)
{
    const std::uint32_t flags = m_graph->flagWord(edge);
    return (!m_transit && classProhibited(roadClassOf(flags))) || (m_prohibitedFlags & flags) != 0 ||
           (!m_graph->passable(m_vehicleType, edge) && !m_graph->passable(m_vehicleType, edge ^ 1));
}

int BinGraph2::stepCost(std::uint32_t, std::uint32_t to)
{
    return m_graph->edgeCost(m_costType, m_vehicleType, to);
}

void BinGraph2Inverse::neighbours(std::uint32_t a, std::uint32_t* list)
{
    AbstractGraphQuery& g = *m_graph;
    // Edges leaving the start node of a are the successors of its reverse; each of them reversed
    // arrives there. With a = 10, successors(11) may give h = 24, so l = 25 precedes 10.
    g.successors(a ^ 1, m_work);
    const bool marked = g.hasTurnRestrictions(a);
    std::uint32_t kept = 0;
    for (std::uint32_t k = 1; k <= m_work[0]; ++k) {
        const std::uint32_t h = m_work[k];
        const std::uint32_t l = h ^ 1;
        bool take = true;
        // The turn records belong to l, which carries the mark; a need not (an only-turn from l
        // forbids every other edge leaving the node, none of which is marked).
        if (marked || g.hasTurnRestrictions(l)) {
            g.allowedTurns(l, m_turns);
            if (m_turns[0]) {
                take = listed(m_turns, a);
            } else {
                g.prohibitedTurns(l, m_turns);
                if (m_turns[0])
                    take = !listed(m_turns, a);
            }
        }
        // h is stored unflipped because filter() does the flipping when backward is true. The
        // level test starts from a, where the search stands, so a backward search keeps to the
        // transit network as well.
        if (take && onSameLevel(a, h))
            m_work[++kept] = h;
    }
    m_work[0] = kept;
    filter(a, list, true);
}

int BinGraph2Inverse::stepCost(std::uint32_t from, std::uint32_t)
{
    return m_graph->edgeCost(m_costType, m_vehicleType, from);
}

namespace PedestrianMode {

void Forward::dropUnwalkable(std::uint32_t edge, std::uint32_t* list)
{
    if (roadClassOf(m_graph->flagWord(edge)) == RoutingFlags::frcMotorway) {
        list[0] = 0;
        return;
    }
    // Pedestrians walk one-way and closed streets, but not a road the user closed.
    std::uint32_t kept = 0;
    for (std::uint32_t k = 1; k <= list[0]; ++k) {
        if (roadClassOf(m_graph->flagWord(list[k])) != RoutingFlags::frcMotorway && !m_graph->closedByUser(list[k]))
            list[++kept] = list[k];
    }
    list[0] = kept;
}

void Forward::neighbours(std::uint32_t edge, std::uint32_t* list)
{
    m_graph->successors(edge, list);
    dropUnwalkable(edge, list);
}

int Forward::stepCost(std::uint32_t, std::uint32_t to)
{
    return m_graph->edgeCost(ctShortest, ARouting::vtCar, to);
}

void Backward::neighbours(std::uint32_t edge, std::uint32_t* list)
{
    m_graph->successors(edge ^ 1, list);
    // Flipped before the drop, so that the closure test sees each edge in the direction it is
    // walked.
    for (std::uint32_t k = 1; k <= list[0]; ++k)
        list[k] ^= 1;
    dropUnwalkable(edge, list);
}

int Backward::stepCost(std::uint32_t from, std::uint32_t)
{
    return m_graph->edgeCost(ctShortest, ARouting::vtCar, from);
}

} // namespace PedestrianMode

} // namespace routing
