#include "magma/clipper.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kLeft = 1;
constexpr std::uint8_t kRight = 2;
constexpr std::uint8_t kTop = 4;
constexpr std::uint8_t kBottom = 8;
constexpr std::uint8_t kNoPoint = 255;

bool isCornerZone(std::uint8_t zone)
{
    return zone == 5 || zone == 6 || zone == 9 || zone == 10;
}

} // namespace

template <typename P> Clipper<P>::~Clipper() = default;

template <typename P> void Clipper<P>::setClipping(const TmSize<int>& size, int margin)
{
    setClipping(-margin, -margin, size.cx + margin, size.cy + margin);
}

template <typename P> void Clipper<P>::setClipping(int left, int top, int right, int bottom)
{
    m_clipping = TmRect<int>(left, top, right, bottom);
}

template <typename P> void Clipper<P>::setClipping(const TmRect<int>& rect, int margin)
{
    setClipping(rect.x0 - margin, rect.y0 - margin, rect.x1 + margin, rect.y1 + margin);
}

template <typename P> void Clipper<P>::startClipping()
{
    m_current = P();
    m_previous = P();
    m_zone = kNoPoint;
    m_previousZone = kNoPoint;
    m_hasResult = false;
    m_points.clear(false);
}

template <typename P> std::uint8_t Clipper<P>::zone(const P& point) const
{
    const TmRect<int>& r = clipping();
    std::uint8_t code = 0;
    if (point.x < r.x0)
        code |= kLeft;
    else if (point.x > r.x1)
        code |= kRight;
    if (point.y < r.y0)
        code |= kTop;
    else if (point.y > r.y1)
        code |= kBottom;
    return code;
}

template <typename P> P Clipper<P>::corner(std::uint8_t zone) const
{
    const TmRect<int>& r = clipping();
    return P((zone & kLeft) ? r.x0 : r.x1, (zone & kTop) ? r.y0 : r.y1);
}

namespace {

// Where the segment from (a0, b0) by (da, db) meets the line a = at, as its b coordinate
// (b0 · da + (at − a0) · db) / da, held within [low, high]. Both crossings are this one with
// the axes swapped.
std::int64_t crossing(__int128 a0, __int128 b0, __int128 da, __int128 db, std::int64_t at, int low, int high)
{
    const __int128 b = (b0 * da + (at - a0) * db) / da;
    return static_cast<std::int64_t>(std::clamp<__int128>(b, low, high));
}

} // namespace

// y where the segment from the previous to the current point meets the vertical line x.
template <typename P> std::int64_t Clipper<P>::crossingAtX(std::int64_t x) const
{
    const TmRect<int>& r = clipping();
    return crossing(m_previous.x, m_previous.y, static_cast<__int128>(m_current.x) - m_previous.x,
                    static_cast<__int128>(m_current.y) - m_previous.y, x, r.y0, r.y1);
}

// x where the segment meets the horizontal line y.
template <typename P> std::int64_t Clipper<P>::crossingAtY(std::int64_t y) const
{
    const TmRect<int>& r = clipping();
    return crossing(m_previous.y, m_previous.x, static_cast<__int128>(m_current.y) - m_previous.y,
                    static_cast<__int128>(m_current.x) - m_previous.x, y, r.x0, r.x1);
}

template <typename P> void Clipper<P>::appendNonEqPt(const P& point)
{
    const int n = m_points.count();
    if (n > 0 && m_points[n - 1] == point)
        return;
    m_points.append(point);
}

template <typename P> void Clipper<P>::appendNonEqCnr(std::uint8_t zone)
{
    if (isCornerZone(zone))
        appendNonEqPt(corner(zone));
}

// Appends where the segment leaves or enters the zone's part of the plane (the zone's point of
// the segment is the one lying in it).
template <typename P> void Clipper<P>::splitFlowline(std::uint8_t zone, std::uint8_t otherZone, bool closeCorner)
{
    const TmRect<int>& r = clipping();
    const bool vertical = m_current.x == m_previous.x;
    const bool horizontal = m_current.y == m_previous.y;
    if (zone == kLeft || zone == kRight) {
        if ((otherZone & zone) || vertical)
            return;
        const int x = zone == kLeft ? r.x0 : r.x1;
        appendNonEqPt(P(x, static_cast<int>(crossingAtX(x))));
    } else if (zone == kTop || zone == kBottom) {
        if ((otherZone & zone) || horizontal)
            return;
        const int y = zone == kTop ? r.y0 : r.y1;
        appendNonEqPt(P(static_cast<int>(crossingAtY(y)), y));
    } else if (isCornerZone(zone)) {
        if (otherZone & zone) {
            appendNonEqCnr(zone);
            return;
        }
        if (vertical || horizontal)
            return;
        // The true crossing when the segment passes through the side, the corner itself when it
        // passes outside the corner.
        const int x = static_cast<int>(crossingAtY((zone & kTop) ? r.y0 : r.y1));
        const int y = static_cast<int>(crossingAtX((zone & kLeft) ? r.x0 : r.x1));
        appendNonEqPt(P(x, y));
        if (closeCorner)
            appendNonEqCnr(zone);
    }
}

template <typename P> void Clipper<P>::addPoint(const P& point)
{
    if (point == m_current)
        return;
    m_previous = m_current;
    m_current = point;
    m_previousZone = m_zone;
    m_zone = zone(point);
    if (m_zone == 0) {
        if (m_previousZone != 0 && m_previousZone != kNoPoint)
            splitFlowline(m_previousZone, 0, false);
        appendNonEqPt(point);
    } else if (m_previousZone == 0) {
        splitFlowline(m_zone, 0, false);
    } else if (m_zone == m_previousZone) {
        appendNonEqCnr(m_zone);
    } else if (m_previousZone != kNoPoint) {
        splitFlowline(m_previousZone, m_zone, false);
        splitFlowline(m_zone, m_previousZone, true);
    }
}

template <typename P> void Clipper<P>::addPoints(const P* points, int count)
{
    if (!points || count <= 0)
        return;
    // A shape coming back from outside is cut where it enters: point by point.
    bool inside = m_zone == 0 || m_zone == kNoPoint;
    for (int i = 0; inside && i < count; ++i)
        inside = zone(points[i]) == 0;
    if (!inside) {
        for (int k = 0; k < count; ++k)
            addPoint(points[k]);
        return;
    }
    // All inside, as most entities of a view are: nothing is cut, so every point that differs
    // from the one before is kept, without a zone per point; runs of differing points go at once.
    for (int i = 0; i < count;) {
        if (points[i] == m_current) {
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < count && points[end] != points[end - 1])
            ++end;
        const int n = m_points.count();
        const int from = n > 0 && m_points[n - 1] == points[i] ? i + 1 : i;
        m_points.append(points + from, end - from);
        m_previous = end - i > 1 ? points[end - 2] : m_current;
        m_current = points[end - 1];
        m_previousZone = end - i > 1 ? 0 : m_zone;
        m_zone = 0;
        i = end;
    }
}

template <typename P> bool Clipper<P>::finishClipping(DataMeaning meaning)
{
    const TmRect<int>& r = clipping();
    const int n = m_points.count();
    switch (meaning) {
    case dmLine:
        if (n != 2) {
            m_hasResult = n > 2;
        } else {
            // A line that only runs along the border is dropped.
            const P& a = m_points[0];
            const P& b = m_points[1];
            const bool alongSide = a.x == b.x && (a.x == r.x0 || a.x == r.x1);
            const bool alongEdge = a.y == b.y && (a.y == r.y0 || a.y == r.y1);
            m_hasResult = !alongSide && !alongEdge;
        }
        break;
    case dmArea:
        if (n > 2) {
            const P first = m_points[0];
            addPoint(first);
        }
        m_hasResult = m_points.count() > 3;
        break;
    case dmText:
    case dmIcon:
        m_hasResult =
            n == 1 && m_points[0].x != r.x0 && m_points[0].x != r.x1 && m_points[0].y != r.y0 && m_points[0].y != r.y1;
        break;
    default:
        m_hasResult = false;
        break;
    }
    return m_hasResult;
}

template <typename P> bool Clipper<P>::copyClipped(const P* points, int count, DataMeaning meaning)
{
    startClipping();
    addPoints(points, count);
    return finishClipping(meaning);
}

template class Clipper<TmPoint<int>>;
