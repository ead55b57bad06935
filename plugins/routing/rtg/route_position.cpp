/*
 * Measures how far and how long it is from one place on a route to the end of its stage or of the
 * route, and moves that place forward. The remaining metres and milliseconds are computed on first
 * request and kept in four fields, where 0xFFFFFFFF means not computed yet. They hold for one
 * offset on one edge only, so a change of place has to clear them. Movement by distance works on a
 * copy that walks from edge to edge, and movement by time turns seconds into metres with the
 * remaining values before using it.
 */
#include "rtg/route_position.h"

#include <cmath>

namespace rtg {

RoutePosition::RoutePosition(Route* route, unsigned stage, unsigned edge, unsigned offset)
{
    init(route, stage, edge, offset);
}

RoutePosition::RoutePosition(const RouteEdge* handle, unsigned offset)
{
    if (handle)
        init(handle->route(), handle->routeStage(), handle->stageEdge(), offset);
    else
        init(nullptr, 0, 0, offset);
}

// A copy goes through init and so starts with empty remaining values, while assignment takes over
// those already computed.
RoutePosition::RoutePosition(const RoutePosition& other) : RouteEdge()
{
    init(other.route(), other.routeStage(), other.stageEdge(), other.m_offset);
}

RoutePosition& RoutePosition::operator=(const RoutePosition& other)
{
    if (this == &other)
        return *this;
    // The base init is called directly because the class's own init would also clear the remaining
    // values, which are copied next.
    RouteEdge::init(other.route(), other.routeStage(), other.stageEdge());
    m_offset = other.m_offset;
    m_metresToStageEnd = other.m_metresToStageEnd;
    m_msToStageEnd = other.m_msToStageEnd;
    m_metresToRouteEnd = other.m_metresToRouteEnd;
    m_msToRouteEnd = other.m_msToRouteEnd;
    return *this;
}

RoutePosition::~RoutePosition() = default;

RoutePosition RouteStage::routeStageStartPosition() const
{
    return RoutePosition(m_pRoute, m_index, 0, 0);
}

RoutePosition RouteStage::routeStageEndPosition() const
{
    if (m_edges->empty())
        return RoutePosition(m_pRoute, m_index, 0, 0);
    // The end of a stage is its last edge with an offset equal to that edge's length, not the
    // first edge of the next stage. An empty stage yields edge 0, offset 0.
    const auto last = static_cast<unsigned>(m_edges->size() - 1);
    return RoutePosition(m_pRoute, m_index, last, m_edges->back().meters());
}

void RoutePosition::init(Route* route, unsigned stage, unsigned edge, unsigned offset)
{
    RouteEdge::init(route, stage, edge);
    m_offset = offset;
    resetCache();
}

void RoutePosition::resetCache()
{
    m_metresToStageEnd = m_msToStageEnd = m_metresToRouteEnd = m_msToRouteEnd = 0xFFFFFFFFu;
}

void RoutePosition::stageEndValues()
{
    if (m_metresToStageEnd != 0xFFFFFFFFu)
        return;
    // On an invalid position the fields keep the marker, so timeToStageEnd then gives 4294967295 /
    // 1000 = 4294967 seconds.
    if (!valid()) {
        invalidate();
        return;
    }
    const routing::JoinedEdge& edge = joined();
    const unsigned metres = edge.meters();
    std::uint64_t toEndMetres = metres > m_offset ? metres - m_offset : 0;
    // Time is shared out evenly over the edge: 50 metres into an edge of 200 metres and 20000 ms
    // leaves 20000 * 0.75 = 15000 ms. An edge of 0 metres counts as 0 ms, which avoids the
    // division.
    std::uint64_t toEndMs =
        metres == 0 ? 0 : static_cast<std::uint64_t>(edge.miliseconds() * (1.0 - double(m_offset) / metres));
    const std::vector<routing::JoinedEdge>& edges = *route()->routeStage(routeStage()).edges();
    for (std::size_t k = stageEdge() + 1; k < edges.size(); ++k) {
        toEndMetres += edges[k].meters();
        toEndMs += edges[k].miliseconds();
    }
    // The cap is one below the marker, so a huge sum cannot be mistaken for a value not computed
    // yet.
    m_metresToStageEnd = static_cast<std::uint32_t>(std::min<std::uint64_t>(toEndMetres, 0xFFFFFFFEu));
    m_msToStageEnd = static_cast<std::uint32_t>(std::min<std::uint64_t>(toEndMs, 0xFFFFFFFEu));
}

void RoutePosition::routeEndValues()
{
    if (m_metresToRouteEnd != 0xFFFFFFFFu)
        return;
    stageEndValues();
    // stageEndValues may just have dropped an invalid route, so the route is tested after that
    // call and not before it.
    if (!route())
        return;
    std::uint64_t metres = m_metresToStageEnd, ms = m_msToStageEnd;
    for (unsigned s = routeStage() + 1; s < route()->routeStagesCount(); ++s) {
        metres += route()->routeStage(s).length();
        // Later stages give their time in whole seconds, widened to 64 bits before it becomes
        // milliseconds.
        ms += std::uint64_t(route()->routeStage(s).time()) * 1000;
    }
    m_metresToRouteEnd = static_cast<std::uint32_t>(std::min<std::uint64_t>(metres, 0xFFFFFFFEu));
    m_msToRouteEnd = static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, 0xFFFFFFFEu));
}

std::int32_t RoutePosition::distance(const RoutePosition& other) const
{
    if (!(*this < other) && !(other < *this))
        return 0;
    const bool before = *this < other;
    const RoutePosition& p = before ? *this : other;
    const RoutePosition& q = before ? other : *this;
    std::int64_t metres = 0;
    if (p.routeStage() == q.routeStage() && p.stageEdge() == q.stageEdge()) {
        metres = std::int64_t(q.m_offset) - p.m_offset;
    } else {
        // Adds the rest of p's edge, the full edges between and q's offset. With p 30 metres into
        // an edge of 100, one edge of 250 between and q at 40, that is 70 + 250 + 40 = 360,
        // returned as -360 when called on p.
        metres = std::int64_t(p.joined().meters()) - p.m_offset;
        // The walker has no offset, so the comparison is between edges alone and the loop ends on
        // reaching q's edge.
        RouteEdge walker(p.route(), p.routeStage(), p.stageEdge());
        while (++walker && walker < q)
            metres += walker.edgeIds().meters();
        metres += q.m_offset;
    }
    return static_cast<std::int32_t>(before ? -metres : metres);
}

unsigned RoutePosition::distanceFromStart() const
{
    return static_cast<unsigned>(distance(RoutePosition(route(), 0, 0, 0)));
}

unsigned RoutePosition::timeToStageEnd()
{
    stageEndValues();
    return m_msToStageEnd / 1000;
}

unsigned RoutePosition::timeFromStageStart()
{
    if (!route())
        return 0;
    const unsigned stage = route()->routeStage(routeStage()).time();
    const unsigned toEnd = timeToStageEnd();
    // The stage time and the remaining time are rounded separately, so the difference is held at 0
    // rather than wrapping round.
    return stage > toEnd ? stage - toEnd : 0;
}

unsigned RoutePosition::timeFromStart()
{
    if (!route())
        return 0;
    unsigned seconds = 0;
    for (unsigned s = 0; s < routeStage(); ++s)
        seconds += route()->routeStage(s).time();
    return seconds + timeFromStageStart();
}

unsigned RoutePosition::distanceToRouteEnd()
{
    routeEndValues();
    return m_metresToRouteEnd;
}

unsigned RoutePosition::timeToRouteEnd()
{
    routeEndValues();
    return m_msToRouteEnd / 1000;
}

RoutePosition RoutePosition::advanced(unsigned metres) const
{
    RoutePosition c(route(), routeStage(), stageEdge(), m_offset);
    if (!c.valid())
        return c;
    unsigned m = c.joined().meters();
    // An edge is left only when its rest is shorter than the way to go, so a move that ends
    // exactly at an edge's end stays on that edge. From offset 30 on an edge of 100, moving 100
    // uses up 70 and lands at offset 30 of the next edge. The first test keeps the unsigned
    // subtraction from wrapping.
    while (m < c.m_offset || m - c.m_offset < metres) {
        if (c.isLastRouteEdge()) {
            c.m_offset = m;
            return c;
        }
        metres -= m > c.m_offset ? m - c.m_offset : 0;
        ++c;
        c.m_offset = 0;
        m = c.joined().meters();
    }
    c.m_offset += metres;
    c.resetCache();
    return c;
}

RoutePosition& RoutePosition::advance(unsigned metres)
{
    *this = advanced(metres);
    resetCache();
    return *this;
}

RoutePosition* RoutePosition::advanceByTime(unsigned seconds)
{
    unsigned moved = 0;
    if (seconds != 0) {
        unsigned consumed = 0;
        // Zero seconds left is not enough to stop, since the whole seconds may hide a short rest
        // on further edges.
        while (valid() && (timeToRouteEnd() != 0 || !isLastRouteEdge())) {
            const unsigned time = timeToRouteEnd();
            const unsigned metres = distanceToRouteEnd();
            if (time + consumed >= seconds) {
                // Uses the average speed over the rest of the route: with 12000 metres and 600
                // seconds left, 60 seconds move 1200 metres. The divisor is at least 1, and the
                // result is rounded to the nearest metre.
                const auto step =
                    static_cast<unsigned>(std::floor(double(metres) * (seconds - consumed) / std::max(time, 1u) + 0.5));
                advance(step);
                moved += step;
                break;
            }
            advance(metres);
            consumed += time;
            moved += metres;
            if (consumed >= seconds || metres == 0)
                break;
        }
        if (moved != 0)
            return this;
    }
    if (!valid() || distanceToRouteEnd() == 0)
        return this;
    // Reached when nothing has moved, because 0 seconds were asked for or the step rounded to 0.
    // Going on by 1 metre, or to the end when less than a second is left, lets repeated calls
    // still reach the end of the route.
    if (timeToRouteEnd() != 0)
        advance(1);
    else
        advance(distanceToRouteEnd());
    return this;
}

} // namespace rtg
