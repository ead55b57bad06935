#include "common/geometry/border.h"

#include <algorithm>
#include <cstdint>

namespace geometry {

const TmRect<int> Border::m_null;

namespace {

TmRect<int> sorted(const TmRect<int>& rect)
{
    return TmRect<int>(std::min(rect.x0, rect.x1), std::min(rect.y0, rect.y1), std::max(rect.x0, rect.x1),
                       std::max(rect.y0, rect.y1));
}

} // namespace

Border::Border(const TmRect<int>& rect) : m_rect(sorted(rect)), m_empty(false) {}

Border& Border::operator=(const TmRect<int>& rect)
{
    m_rect = sorted(rect);
    m_empty = false;
    return *this;
}

void Border::init(const TmPoint<int>* points, unsigned count)
{
    m_rect = TmRect<int>();
    m_empty = true;
    if (!points)
        return;
    for (unsigned i = 0; i < count; ++i)
        enlarge(points[i]);
}

void Border::enlarge(const TmPoint<int>& point)
{
    if (m_empty) {
        m_rect = TmRect<int>(point.x, point.y, point.x, point.y);
        m_empty = false;
        return;
    }
    m_rect.x0 = std::min(m_rect.x0, point.x);
    m_rect.y0 = std::min(m_rect.y0, point.y);
    m_rect.x1 = std::max(m_rect.x1, point.x);
    m_rect.y1 = std::max(m_rect.y1, point.y);
}

void Border::enlarge(const TmRect<int>& rect)
{
    if (rect == m_null)
        return;
    if (m_empty) {
        *this = rect;
        return;
    }
    m_rect.x0 = std::min({m_rect.x0, rect.x0, rect.x1});
    m_rect.y0 = std::min({m_rect.y0, rect.y0, rect.y1});
    m_rect.x1 = std::max({m_rect.x1, rect.x0, rect.x1});
    m_rect.y1 = std::max({m_rect.y1, rect.y0, rect.y1});
}

bool Border::hasIntersect(const TmRect<int>& rect, int margin) const
{
    if (m_empty)
        return false;
    const TmRect<int> r = sorted(rect);
    // Wide enough that the margin cannot overflow.
    const std::int64_t x0 = std::int64_t(r.x0) - margin, x1 = std::int64_t(r.x1) + margin;
    const std::int64_t y0 = std::int64_t(r.y0) - margin, y1 = std::int64_t(r.y1) + margin;
    return x0 <= m_rect.x1 && m_rect.x0 <= x1 && y0 <= m_rect.y1 && m_rect.y0 <= y1;
}

} // namespace geometry
