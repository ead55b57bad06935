#pragma once

// A rectangle that can be empty, grown point by point or rectangle by rectangle: the bounds of
// shapes and the boundary within which a coordinate system accepts positions. Its corners are
// kept sorted (x1 <= x2, y1 <= y2) once it holds something; the empty border keeps the corners of
// the empty rectangle and a flag.

#include "common/basis_export.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"

namespace geometry {

class BASIS_EXPORT Border {
public:
    // The empty rectangle, which enlarging by a rectangle passes over.
    static const TmRect<int> m_null;

    Border() = default;
    // The rectangle with its corners sorted; not empty.
    Border(const TmRect<int>& rect);
    Border& operator=(const TmRect<int>& rect);

    // Marks the border empty; the corners stay.
    void clear() { m_empty = true; }
    // The bounding box of the points; the empty border for none.
    void init(const TmPoint<int>* points, unsigned count);
    // An empty border becomes the point; otherwise the corners widen to take it in.
    void enlarge(const TmPoint<int>& point);
    // The empty rectangle changes nothing; an empty border becomes the rectangle (sorted);
    // otherwise each axis spans the least to the greatest of the four values.
    void enlarge(const TmRect<int>& rect);

    // Edges included; every point is in an empty border.
    bool isPointIn(const TmPoint<int>& point) const { return isPointIn(point.x, point.y); }
    bool isPointIn(int x, int y) const
    {
        return m_empty || (x >= m_rect.x0 && x <= m_rect.x1 && y >= m_rect.y0 && y <= m_rect.y1);
    }
    // Whether the rectangle (its corners sorted) overlaps the border, edges included; never for an
    // empty border. The second form first grows the rectangle by the margin on every side.
    bool hasIntersect(const TmRect<int>& rect) const { return hasIntersect(rect, 0); }
    bool hasIntersect(const TmRect<int>& rect, int margin) const;
    // Flagged empty, or a single point.
    bool isEmpty() const { return m_empty || (m_rect.x0 == m_rect.x1 && m_rect.y0 == m_rect.y1); }

    int x1() const { return m_rect.x0; }
    int y1() const { return m_rect.y0; }
    int x2() const { return m_rect.x1; }
    int y2() const { return m_rect.y1; }
    const TmRect<int>& rect() const { return m_rect; }

private:
    TmRect<int> m_rect;
    bool m_empty = true;
};

} // namespace geometry
