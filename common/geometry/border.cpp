/*
 * Keeps an integer bounding box with a flag for emptiness and answers overlap, clamping and zoom
 * questions about it. Rectangles taken in are sorted, or merged by least and greatest corner, so a
 * low corner never passes its high one. Corners can outlast the flag being set, so the methods
 * here test the flag before relying on them. Sums and differences that could leave int are worked
 * out in 64 bits.
 */
#include "common/geometry/border.h"

#include "common/geometry/vector_find_c.h"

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

Border& Border::operator=(const TmPoint<int>& point)
{
    m_rect = TmRect<int>(point.x, point.y, point.x, point.y);
    m_empty = false;
    return *this;
}

// Setting the flag makes the first enlarge replace the default corners instead of merging with
// them. A null pointer leaves the border empty whatever count says.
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
    // rect may come unsorted, so both its corners compete for each end.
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
    // Two closed spans meet when each starts no later than the other ends: a border from 0 to 10
    // and a rectangle starting at 15 with margin 5 touch at 10.
    return x0 <= m_rect.x1 && m_rect.x0 <= x1 && y0 <= m_rect.y1 && m_rect.y0 <= y1;
}

namespace {

int clampToInt(std::int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

// Grows [low, high] by n on both sides; shrinking stops at the middle.
void growSpan(int& low, int& high, int n)
{
    std::int64_t a = std::int64_t(low) - n, b = std::int64_t(high) + n;
    // Shrinking 0 to 10 by 7 gives 7 and 3, which have crossed, so both ends become 5 and the span
    // stays sorted.
    if (a > b)
        a = b = (std::int64_t(low) + high) / 2;
    low = clampToInt(a);
    high = clampToInt(b);
}

// The span that [outerLow, outerHigh] must become so that it maps onto [low, high].
void outwardSpan(int low, int high, int outerLow, int outerHigh, int& outLow, int& outHigh)
{
    const std::int64_t inner = std::int64_t(high) - low, outer = std::int64_t(outerHigh) - outerLow;
    // A span of no size would mean dividing by zero below.
    if (inner <= 0) {
        outLow = outerLow;
        outHigh = outerHigh;
        return;
    }
    const auto scaled = [&](std::int64_t offset) {
        // The cast truncates, so half a unit is added away from zero to round to the nearest.
        const long double v = static_cast<long double>(offset) * outer / inner;
        return std::int64_t(v < 0 ? v - 0.5L : v + 0.5L);
    };
    // For 25 to 75 inside 0 to 100 the factor is 2: the offset 25 becomes 50, so the result starts
    // at -50 and, being 200 long, ends at 150.
    const std::int64_t start = std::int64_t(outerLow) - scaled(std::int64_t(low) - outerLow);
    outLow = clampToInt(start);
    outHigh = clampToInt(start + scaled(outer));
}

} // namespace

void Border::addBorder(int nx, int ny)
{
    if (m_empty)
        return;
    growSpan(m_rect.x0, m_rect.x1, nx);
    growSpan(m_rect.y0, m_rect.y1, ny);
}

TmPoint<int> Border::center() const
{
    if (m_empty)
        return TmPoint<int>::invalid();
    const auto middle = [](int a, int b) {
        const std::int64_t sum = std::int64_t(a) + b;
        // Division truncates toward zero, so a negative sum is lowered by one first: -3 gives -2,
        // and -4 still gives -2.
        return static_cast<int>(sum >= 0 ? sum / 2 : (sum - 1) / 2);
    };
    return TmPoint<int>(middle(m_rect.x0, m_rect.x1), middle(m_rect.y0, m_rect.y1));
}

TmSize<int> Border::size() const
{
    if (m_empty)
        return TmSize<int>(0, 0);
    return TmSize<int>(clampToInt(std::int64_t(m_rect.x1) - m_rect.x0), clampToInt(std::int64_t(m_rect.y1) - m_rect.y0));
}

// std::clamp requires low <= high, which the sorted corners provide.
int Border::clampX(int x) const
{
    return m_empty ? x : std::clamp(x, m_rect.x0, m_rect.x1);
}

int Border::clampY(int y) const
{
    return m_empty ? y : std::clamp(y, m_rect.y0, m_rect.y1);
}

TmRect<int> Border::insideOutBy(const TmRect<int>& outer) const
{
    const TmRect<int> o = sorted(outer);
    if (m_empty)
        return o;
    TmRect<int> result;
    outwardSpan(m_rect.x0, m_rect.x1, o.x0, o.x1, result.x0, result.x1);
    outwardSpan(m_rect.y0, m_rect.y1, o.y0, o.y1, result.y0, result.y1);
    return result;
}

bool Border::hasIntersect(const TmPoint<int>* points, unsigned count) const
{
    // isPointIn accepts every point for an empty border, so emptiness has to be ruled out first.
    if (m_empty || !points || count == 0)
        return false;
    for (unsigned i = 0; i < count; ++i)
        if (isPointIn(points[i]))
            return true;
    if (count < 2)
        return false;
    // No point inside: a segment still crosses when it meets one of the edges.
    const TmPoint<int> outline[5] = {{m_rect.x0, m_rect.y0}, {m_rect.x1, m_rect.y0}, {m_rect.x1, m_rect.y1},
                                     {m_rect.x0, m_rect.y1}, {m_rect.x0, m_rect.y0}};
    // The fifth outline point repeats the first to supply the left edge. With a border of 0 to 10
    // on both axes, the segment (-5, 5) to (15, 5) has no end inside and depends on this test.
    return VectorFindC(outline, 5).lineAndLineCross(VectorC(points, count), 0);
}

} // namespace geometry
