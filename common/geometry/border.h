#pragma once

// A rectangle that can be empty, grown point by point or rectangle by rectangle: the bounds of
// shapes and the boundary within which a coordinate system accepts positions. Its corners are
// kept sorted (x1 <= x2, y1 <= y2) once it holds something; the empty border keeps the corners of
// the empty rectangle and a flag.

#include "common/basis_export.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "common/tm_size.h"

namespace geometry {

class BASIS_EXPORT Border {
public:
    // The empty rectangle, which enlarging by a rectangle passes over.
    static const TmRect<int> m_null;

    Border() = default;
    // The rectangle with its corners sorted; not empty.
    Border(const TmRect<int>& rect);
    // The rectangle of those corners, sorted; not empty.
    Border(int left, int top, int right, int bottom) : Border(TmRect<int>(left, top, right, bottom)) {}
    Border(const Border& other) = default;
    Border& operator=(const Border& other) = default;
    Border& operator=(const TmRect<int>& rect);
    // The single point; not empty.
    Border& operator=(const TmPoint<int>& point);

    // Marks the border empty; the corners stay.
    void clear() { m_empty = true; }
    // The bounding box of the points; the empty border for none.
    void init(const TmPoint<int>* points, unsigned count);
    // An empty border becomes the point; otherwise the corners widen to take it in.
    void enlarge(const TmPoint<int>& point);
    // The empty rectangle changes nothing; an empty border becomes the rectangle (sorted);
    // otherwise each axis spans the least to the greatest of the four values.
    void enlarge(const TmRect<int>& rect);

    // Grows the rectangle by n (or nx and ny) on every side; a negative value shrinks it, never
    // past its middle. An empty border stays empty.
    void addBorder(int n) { addBorder(n, n); }
    void addBorder(int nx, int ny);

    // The middle, halves rounded down; the invalid point for an empty border.
    TmPoint<int> center() const;
    // Width and height (x2 - x1, y2 - y1); (0, 0) for an empty border.
    TmSize<int> size() const;
    // The coordinate held inside the border's span; unchanged for an empty border.
    int clampX(int x) const;
    int clampY(int y) const;
    // With this border lying inside an outer rectangle (a rectangle drawn on a window, the window
    // itself): the rectangle that the outer one would have to show so that what it shows now
    // shrinks into this border (zooming out by the drawn rectangle). Each axis is scaled by
    // outer size / border size about the outer rectangle; an axis of no size keeps the outer's.
    TmRect<int> insideOutBy(const TmRect<int>& outer) const;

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
    // Whether the polyline meets the border: a point inside, or a segment crossing it. Never for
    // an empty border or no points.
    bool hasIntersect(const TmPoint<int>* points, unsigned count) const;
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
