#pragma once

// Road edges as the world outside the routing engine names them: an edge of a routing map with
// the direction in which it is driven, and the same with the length and driving time of the part
// of it that a route uses. The first three fields are those of RtgIds, so an RtgIdsEx serves
// wherever an RtgIds is asked for and its direction is then dropped.

#include "kanagom/map_values.h"

#include <cstdint>

struct RtgIdsEx : RtgIds {
    RtgIdsEx() = default;
    RtgIdsEx(std::uint16_t map, std::uint16_t parcel, std::uint16_t edge, bool direction)
        : RtgIds(map, parcel, edge), m_direction(direction)
    {
    }

    bool operator==(const RtgIdsEx& other) const
    {
        return RtgIds::operator==(other) && m_direction == other.m_direction;
    }
    bool operator!=(const RtgIdsEx& other) const { return !(*this == other); }
    // Parcel, edge, direction and only then the map: the junction searches rely on this order.
    bool operator<(const RtgIdsEx& other) const;

    // false: driven from the edge's first node to its last node.
    bool m_direction = false;
};

struct RtgIdsExInfo : RtgIdsEx {
    static constexpr std::uint32_t kNotComputed = 0xFFFFFFFF;

    RtgIdsExInfo() = default;
    RtgIdsExInfo(std::uint16_t map, std::uint16_t parcel, std::uint16_t edge, bool direction, std::uint32_t meters,
                 std::uint32_t miliseconds)
        : RtgIdsEx(map, parcel, edge, direction), m_meters(meters), m_miliseconds(miliseconds)
    {
    }
    RtgIdsExInfo(const RtgIdsEx& ids) : RtgIdsEx(ids) {}

    std::uint32_t m_meters = kNotComputed;
    std::uint32_t m_miliseconds = kNotComputed;
};
