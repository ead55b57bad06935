#include "common/geometry/vector_c.h"

#include "common/geometry/exact_arithmetic.h"

#include <algorithm>
#include <cstdint>

namespace geometry {

VectorC::~VectorC() = default;

unsigned VectorC::weight() const { return sizeof(VectorC); }

bool VectorC::setPoints(const TmPoint<int>* points, unsigned count)
{
    if (!points || count == 0) {
        m_pPoints = nullptr;
        m_count = 0;
    } else {
        m_pPoints = const_cast<TmPoint<int>*>(points);
        m_count = count;
    }
    return true;
}

unsigned VectorC::length(unsigned from, unsigned to) const
{
    if (m_count < 2 || from >= m_count || to >= m_count)
        return 0;
    unsigned total = 0;
    for (unsigned i = from; i < to; ++i)
        total += static_cast<unsigned>(exact::isqrt(exact::UWide(exact::squaredLength(m_pPoints[i], m_pPoints[i + 1]))));
    return total;
}

unsigned VectorC::length() const { return m_count ? length(0, m_count - 1) : 0; }

TmRect<int> VectorC::border() const
{
    TmRect<int> rect;
    for (unsigned i = 0; i < m_count; ++i) {
        const TmPoint<int>& p = m_pPoints[i];
        if (p == TmPoint<int>::invalid())
            continue;
        rect.x0 = std::min(rect.x0, p.x);
        rect.y0 = std::min(rect.y0, p.y);
        rect.x1 = std::max(rect.x1, p.x);
        rect.y1 = std::max(rect.y1, p.y);
    }
    return rect;
}

namespace {

// floor(sum / count + 0.5) without leaving integers.
int roundedMean(std::int64_t sum, std::int64_t count)
{
    std::int64_t quotient = sum / count;
    std::int64_t rest = sum % count;
    if (rest < 0) {
        --quotient;
        rest += count;
    }
    return static_cast<int>(quotient + (2 * rest >= count ? 1 : 0));
}

} // namespace

TmPoint<int> VectorC::centerOfMass() const
{
    if (m_count == 0)
        return TmPoint<int>::invalid();
    std::int64_t sx = 0, sy = 0;
    for (unsigned i = 0; i < m_count; ++i) {
        sx += m_pPoints[i].x;
        sy += m_pPoints[i].y;
    }
    return TmPoint<int>(roundedMean(sx, m_count), roundedMean(sy, m_count));
}

} // namespace geometry
