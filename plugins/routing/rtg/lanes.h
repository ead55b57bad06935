#pragma once

// What a lanes provider answers for a route: the lane paths that start on a road edge (each a
// chain of links through a junction) and the lanes of one path. The map data of this system
// carries no lanes, so no provider is built in; a caller that has lane data hands one in.

#include "kanagom/map_values.h"
#include "routing/rtg_ids.h"

#include <cstdint>
#include <vector>

namespace tie_deps {

class ALane {
public:
    struct PathId {
        // 0xFFFF: no path.
        std::uint16_t sheet = 0xFFFF;
        std::uint16_t plot = 0;
        std::uint32_t record = 0;
        std::uint32_t count = 0;
    };
    struct Path : PathId {
        // The edge asked for first.
        std::vector<RtgIds> links;
    };
    // One lane across the road, from the left; its meaning is the provider's.
    struct OneLane {
        std::uint32_t arrows = 0;
        bool recommended = false;
    };

    virtual std::vector<Path> lanePaths(const RtgIdsEx& edge) = 0;
    virtual std::vector<OneLane> lanes(const PathId& path) = 0;
    virtual ~ALane() = default;
};

} // namespace tie_deps
