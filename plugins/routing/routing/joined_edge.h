#pragma once

// A run of consecutive engine edges that a driver sees as one road section between junctions.

#include "routing/rtg_ids.h"

#include <cstdint>
#include <vector>

namespace routing {

class JoinedEdge : public std::vector<RtgIdsExInfo> {
public:
    JoinedEdge() = default;
    JoinedEdge(const JoinedEdge&) = default;
    JoinedEdge& operator=(const JoinedEdge&) = default;
    virtual ~JoinedEdge();

    // Parts compared pairwise from the first until either joined edge ends; directions count
    // when compareDirections, and joined edges of different lengths are unequal unless
    // lengthsMayDiffer.
    virtual bool equals(const JoinedEdge& other, bool compareDirections, bool lengthsMayDiffer) const;
    // Directions compared, lengths not: a joined edge equals any other that starts with its parts.
    virtual bool operator==(const JoinedEdge& other) const { return equals(other, true, true); }
    virtual bool operator!=(const JoinedEdge& other) const { return !(*this == other); }

    std::uint32_t meters() const;
    std::uint32_t miliseconds() const;
    // The parts in reverse order and each driven the other way.
    JoinedEdge reversed() const;
};

} // namespace routing
