// Small pieces the manoeuvre decisions share: building a manoeuvre, turn angles, edge kinds.
#pragma once

#include "rtg/route.h"
#include "rtg/route_manoeuvres.h"

#include "common/geometry/vector_c.h"

#include <algorithm>
#include <cstdint>

namespace rtg::manoeuvre_parts {

using F = JoinedFlags;

constexpr unsigned kLookAhead = RouteManoeuvres::m_distanceFromJunction;

inline Manoeuvre make(std::int32_t type, std::int32_t parameter, std::int32_t significance, unsigned distance)
{
    Manoeuvre m;
    m.m_type = type;
    m.m_parameter = parameter;
    m.m_significance = significance;
    m.m_distance = static_cast<std::uint16_t>(std::min(distance, 65535u));
    return m;
}

// What an edge carries when nothing is announced at its end.
inline Manoeuvre nothing()
{
    return make(NoManoeuvre, 0, Insignificant, 0);
}

inline std::uint16_t angleOf(RouteEdgeInfo& in, RouteEdgeInfo& out, bool halfWay = false)
{
    return Azimuthor::angle(in.coordinates(), out.coordinates(), kLookAhead, halfWay);
}

inline geometry::Vector reversedLine(RouteEdgeInfo& info)
{
    geometry::Vector line(info.coordinates());
    line.revert();
    return line;
}

inline bool isRoundabout(const routing::JoinedEdge& edge)
{
    RouteEdgeInfo info(edge);
    return info.flags().has(F::bitRoundabout);
}

inline bool oneWay(RouteEdgeInfo& info)
{
    return info.flags().has(F::bitOneWay);
}

} // namespace rtg::manoeuvre_parts
