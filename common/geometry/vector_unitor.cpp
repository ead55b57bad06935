/*
 * Joins stored polylines end to end: unite offers pairs to join, which reverses or swaps point
 * lists so that the meeting ends adjoin, then empties the line taken in, which join refuses from
 * then on.
 */
#include "common/geometry/vector_unitor.h"

#include <algorithm>
#include <cstdint>

namespace geometry {

void VectorUnitor::clear(bool release)
{
    m_lines.clear();
    if (release)
        m_lines.shrink_to_fit();
}

void VectorUnitor::addVector(const VectorC& line)
{
    m_lines.emplace_back(line.points(), line.points() + line.count());
}

bool VectorUnitor::meet(const TmPoint<int>& a, const TmPoint<int>& b) const
{
    // Widened first, since the difference of two ints can exceed 32 bits.
    const std::int64_t dx = std::int64_t(a.x) - b.x, dy = std::int64_t(a.y) - b.y;
    return std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy) <= m_join;
}

bool VectorUnitor::join(std::vector<TmPoint<int>>& into, std::vector<TmPoint<int>>& other) const
{
    if (into.empty() || other.empty() || &into == &other)
        return false;
    if (meet(into.back(), other.front())) {
    } else if (meet(into.back(), other.back())) {
        std::reverse(other.begin(), other.end());
    } else if (meet(into.front(), other.back())) {
        // other then into: keep into's direction by putting other in front.
        other.insert(other.end(), into.begin() + 1, into.end());
        into.swap(other);
        other.clear();
        return true;
    } else if (meet(into.front(), other.front())) {
        std::reverse(into.begin(), into.end());
    } else {
        return false;
    }
    // Here other starts at the meeting point, which is dropped.
    into.insert(into.end(), other.begin() + 1, other.end());
    other.clear();
    return true;
}

void VectorUnitor::unite()
{
    bool joined = true;
    // A join can bring a line's end to a partner already tried: with m_join 0, (0,0)-(1,0),
    // (5,0)-(6,0) and (1,0)-(5,0) need a second pass. Each join empties a line, so the passes end.
    while (joined) {
        joined = false;
        for (std::size_t i = 0; i < m_lines.size(); ++i)
            for (std::size_t j = i + 1; j < m_lines.size(); ++j)
                if (join(m_lines[i], m_lines[j]))
                    joined = true;
    }
}

} // namespace geometry
