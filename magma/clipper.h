#pragma once

// Cuts polylines and polygons, point by point, to an axis-parallel rectangle in integer
// coordinates. Where the shape leaves the rectangle and comes back, the output walks along the
// border through its corners, so a polygon stays closed (and a polyline is joined along the
// border: callers grow the rectangle by the widest line they draw, so that walk stays unseen).
//
// Zone code of a point against the rectangle (left, top, right, bottom): bit 1 x < left, bit 2
// x > right, bit 4 y < top, bit 8 y > bottom; 0 inside or on the border. Corner zones are 5
// (left and top), 6 (right and top), 9 (left and bottom) and 10 (right and bottom).
//
// Crossings use 64-bit products and division truncating toward zero, clamped to the border, so
// every output point lies inside the rectangle or on it.

#include "common/rovenna_export.h"
#include "common/data_meaning.h"
#include "common/geometry/border.h"
#include "common/item_set.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "common/tm_size.h"

#include <cstdint>

template <typename P> class ROVENNA_EXPORT Clipper {
public:
    Clipper() = default;
    Clipper(const Clipper&) = default;
    Clipper& operator=(const Clipper&) = default;
    virtual ~Clipper();

    // (-margin, -margin, width + margin, height + margin).
    void setClipping(const TmSize<int>& size, int margin);
    void setClipping(int left, int top, int right, int bottom);
    // The rectangle grown by the margin on every side.
    void setClipping(const TmRect<int>& rect, int margin);
    const TmRect<int>& clipping() const { return m_clipping.rect(); }
    // The rectangle holds the point, edges included.
    bool isValid(const P& point) const { return m_clipping.isPointIn(point); }

    // Forgets the points fed so far and empties the output (its memory stays).
    void startClipping();
    // Feeds the next point; a point equal to the last one counts once.
    void addPoint(const P& point);
    // Feeds the points in order, as addPoint does one by one.
    void addPoints(const P* points, int count);
    // Judges the output as a shape of that meaning (closing an area first) and keeps the result.
    bool finishClipping(DataMeaning meaning);
    bool copyClipped(const P* points, int count, DataMeaning meaning);

    bool isValid() const { return m_hasResult; }
    int size() const { return m_points.count(); }
    const P& operator[](int index) const { return m_points[index]; }
    const P* points() const { return m_points.data(); }
    int capacity() const { return m_points.capacity(); }
    int weight() const { return 84 + 8 * m_points.capacity(); }
    // Releases the output's memory.
    void suspend() { m_points.clear(true); }

protected:
    ItemSet<P, 64> m_points;
    bool m_hasResult = false;

private:
    std::uint8_t zone(const P& point) const;
    P corner(std::uint8_t zone) const;
    std::int64_t crossingAtX(std::int64_t x) const;
    std::int64_t crossingAtY(std::int64_t y) const;
    void splitFlowline(std::uint8_t zone, std::uint8_t otherZone, bool closeCorner);
    void appendNonEqPt(const P& point);
    void appendNonEqCnr(std::uint8_t zone);

    geometry::Border m_clipping;
    P m_current;
    P m_previous;
    std::uint8_t m_zone = 255;
    std::uint8_t m_previousZone = 255;
};

extern template class ROVENNA_EXPORT Clipper<TmPoint<int>>;
