#pragma once

// Line simplification (Douglas-Peucker): of a polyline it keeps the first and the last point and,
// recursively, the point farthest from the chord between two kept points while that distance
// exceeds the tolerance. Every dropped point therefore lies within the tolerance of the segment
// of the result that spans it. A closed ring (first point equal to the last) keeps its first
// point and the point farthest from it, so it never collapses to a single point.

#include "common/basis_export.h"
#include "common/geometry/vector.h"

namespace geometry {

// The squared distance from the point (px, py) to the segment a-b, in doubles.
BASIS_EXPORT double squaredSegmentDistance(double px, double py, const TmPoint<int>& a, const TmPoint<int>& b);

class BASIS_EXPORT VectorDdpC : public Vector {
public:
    using Vector::Vector;
    VectorDdpC() = default;

    // Drops the points that lie within the tolerance (in the units of the points) of the
    // simplified line; a tolerance below 0 counts as 0, which drops only points exactly on it.
    void decimate(int tolerance);
    // The indexes of the points that decimate keeps, in order.
    static std::vector<unsigned> kept(const VectorC& line, int tolerance);
};

} // namespace geometry
