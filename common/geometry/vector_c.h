#pragma once

// A polyline or polygon over points that the caller owns: a pointer and a count. Copying a
// VectorC shares the caller's points. An area is the polygon through the points, closed from the
// last point back to the first unless the two are equal.

#include "common/basis_export.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace geometry {

class BASIS_EXPORT VectorC {
public:
    VectorC() = default;
    // A null pointer or a zero count gives no points.
    VectorC(const TmPoint<int>* points, unsigned count) { VectorC::setPoints(points, count); }
    // Shares the vector's points; the vector must outlive this view and keep its size.
    explicit VectorC(const std::vector<TmPoint<int>>& points)
        : VectorC(points.data(), static_cast<unsigned>(points.size()))
    {
    }
    VectorC(const VectorC& other) = default;
    VectorC& operator=(const VectorC& other) = default;
    virtual ~VectorC();

    // The memory the point list holds, in bytes.
    virtual unsigned weight() const;
    // Adopts the caller's array as the constructor does; always true.
    virtual bool setPoints(const TmPoint<int>* points, unsigned count);
    // The sum of the segment lengths from point `from` to point `to`, each floored on its own;
    // 0 for fewer than two points or an index out of range.
    virtual unsigned length(unsigned from, unsigned to) const;
    virtual unsigned length() const;

    // The bounding rectangle, passing over invalid points; the empty rectangle for none.
    TmRect<int> border() const;
    // Widens the rectangle to take in the point, unless it is the invalid point (as border does).
    static void takeIntoBorder(TmRect<int>& rect, const TmPoint<int>& p)
    {
        if (p == TmPoint<int>::invalid())
            return;
        rect.x0 = std::min(rect.x0, p.x);
        rect.y0 = std::min(rect.y0, p.y);
        rect.x1 = std::max(rect.x1, p.x);
        rect.y1 = std::max(rect.y1, p.y);
    }
    // The mean of the points, each coordinate rounded half up; the invalid point for none.
    TmPoint<int> centerOfMass() const;

    // For points in earth coordinates (milliseconds of arc): the length along the great circles
    // from point `from` to point `to`, in whole metres (the sum truncated); 0 for fewer than two
    // points or an index out of range.
    unsigned geoLength(unsigned from, unsigned to) const;
    unsigned geoLength() const;
    // The area enclosed by the points (closed back to the first), in squared units of the points,
    // truncated; 0 for fewer than three points. The sign of the turn does not matter.
    std::int64_t area() const;
    // For points in earth coordinates: the direction from point `from` towards point `to` in
    // radians clockwise from north, -pi to pi, on a plane in metres around their mean latitude.
    // 0 when the two points are equal or an index is out of range.
    double planarAzimuth(unsigned from, unsigned to) const;

    const TmPoint<int>* points() const { return m_pPoints; }
    unsigned count() const { return m_count; }
    const TmPoint<int>& operator[](unsigned index) const { return m_pPoints[index]; }

protected:
    // Only an owning derived class writes through the pointer, and only into its own storage.
    TmPoint<int>* m_pPoints = nullptr;
    unsigned m_count = 0;
};

} // namespace geometry
