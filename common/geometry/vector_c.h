#pragma once

// A polyline or polygon over points that the caller owns: a pointer and a count. Copying a
// VectorC shares the caller's points. An area is the polygon through the points, closed from the
// last point back to the first unless the two are equal.

#include "common/basis_export.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"

namespace geometry {

class BASIS_EXPORT VectorC {
public:
    VectorC() = default;
    // A null pointer or a zero count gives no points.
    VectorC(const TmPoint<int>* points, unsigned count) { VectorC::setPoints(points, count); }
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
    // The mean of the points, each coordinate rounded half up; the invalid point for none.
    TmPoint<int> centerOfMass() const;

    const TmPoint<int>* points() const { return m_pPoints; }
    unsigned count() const { return m_count; }
    const TmPoint<int>& operator[](unsigned index) const { return m_pPoints[index]; }

protected:
    // Only an owning derived class writes through the pointer, and only into its own storage.
    TmPoint<int>* m_pPoints = nullptr;
    unsigned m_count = 0;
};

} // namespace geometry
