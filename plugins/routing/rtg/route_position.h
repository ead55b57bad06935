#pragma once

// A place along a route: a route edge handle and an offset in metres from the start of its
// joined edge. It measures distances and driving times along the route and moves forward by
// distance or by driving time, never past the end of the last edge.

#include "rtg/route.h"

#include <cstdint>

namespace rtg {

class RoutePosition : public RouteEdge {
public:
    explicit RoutePosition(Route* route = nullptr, unsigned stage = 0, unsigned edge = 0, unsigned offset = 0);
    RoutePosition(const RouteEdge* handle, unsigned offset);
    RoutePosition(const RoutePosition& other);
    RoutePosition& operator=(const RoutePosition& other);
    ~RoutePosition() override;

    void init(Route* route, unsigned stage, unsigned edge, unsigned offset);
    void invalidate() override { init(nullptr, 0, 0, 0); }
    unsigned offset() const { return m_offset; }

    bool operator==(const RoutePosition& other) const
    {
        return RouteEdge::operator==(other) && m_offset == other.m_offset;
    }
    bool operator<(const RoutePosition& other) const
    {
        return RouteEdge::operator<(other) || (RouteEdge::operator==(other) && m_offset < other.m_offset);
    }
    bool operator<=(const RoutePosition& other) const { return *this < other || *this == other; }

    // Metres from the other position to this one: negative when this one lies before it.
    std::int32_t distance(const RoutePosition& other) const;
    unsigned distanceFromStart() const;
    unsigned timeFromStageStart();
    unsigned timeFromStart();
    unsigned timeToStageEnd();
    unsigned distanceToRouteEnd();
    unsigned timeToRouteEnd();

    RoutePosition advanced(unsigned metres) const;
    RoutePosition& advance(unsigned metres);
    virtual RoutePosition* advanceByTime(unsigned seconds);

private:
    void resetCache();
    void stageEndValues();
    void routeEndValues();
    const routing::JoinedEdge& joined() const { return edgeIds(); }

    unsigned m_offset = 0;
    std::uint32_t m_metresToStageEnd = 0xFFFFFFFFu;
    std::uint32_t m_msToStageEnd = 0xFFFFFFFFu;
    std::uint32_t m_metresToRouteEnd = 0xFFFFFFFFu;
    std::uint32_t m_msToRouteEnd = 0xFFFFFFFFu;
};

} // namespace rtg
