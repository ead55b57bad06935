/*
 * Compares, sums and reverses runs of engine edges; totals are added up from the parts at each
 * call, so they follow any edit of the vector.
 */
#include "routing/joined_edge.h"

#include <algorithm>

namespace routing {

JoinedEdge::~JoinedEdge() = default;

bool JoinedEdge::equals(const JoinedEdge& other, bool compareDirections, bool lengthsMayDiffer) const
{
    if (!lengthsMayDiffer && size() != other.size())
        return false;
    // With lengthsMayDiffer an empty run equals every other, as no pair is compared.
    const std::size_t common = std::min(size(), other.size());
    for (std::size_t i = 0; i < common; ++i) {
        const RtgIdsExInfo& a = (*this)[i];
        const RtgIdsExInfo& b = other[i];
        if (static_cast<const RtgIds&>(a) != static_cast<const RtgIds&>(b))
            return false;
        if (compareDirections && a.m_direction != b.m_direction)
            return false;
    }
    return true;
}

std::uint32_t JoinedEdge::meters() const
{
    std::uint32_t sum = 0;
    for (const RtgIdsExInfo& part : *this)
        sum += part.m_meters;
    return sum;
}

std::uint32_t JoinedEdge::miliseconds() const
{
    std::uint32_t sum = 0;
    for (const RtgIdsExInfo& part : *this)
        sum += part.m_miliseconds;
    return sum;
}

// A forward then B backward becomes B forward then A backward; metres and times are carried over
// unchanged.
JoinedEdge JoinedEdge::reversed() const
{
    JoinedEdge result;
    result.assign(rbegin(), rend());
    for (RtgIdsExInfo& part : result)
        part.m_direction = !part.m_direction;
    return result;
}

} // namespace routing
