#pragma once

// The corridor around a polyline: every place within a distance of it, as the outlines of that
// region. The region is the union of the discs along the line, so sharp turns, doubling back and
// crossings of the line give no loops or spurious holes; a line that closes a loop leaves the
// inside of the loop as a hole when it is wider than the corridor.
//
// The outlines are traced on a square grid of at most half the tolerance (coarser only when a
// very long line would need more than a few million cells), so each outline point lies within
// the tolerance of the exact boundary. They follow the grid: decimate them (VectorDdpC) with a
// tolerance near the coat's before use.

#include "common/basis_export.h"
#include "common/geometry/vector.h"

#include <vector>

namespace geometry {

class BASIS_EXPORT VectorTortrixC : public Vector {
public:
    using Vector::Vector;
    VectorTortrixC() = default;

    // The closed outlines (first point repeated at the end) of the corridor of the width (the
    // distance from the line, at least 1) around this line; outer outlines turn counter-clockwise
    // with y up, holes clockwise. None without points.
    std::vector<Vector> coat(int width, int tolerance) const;

    // One polygon of closed outlines under the even-odd rule: the first outline, then each
    // further one followed by the first point again, so every joining segment is walked both
    // ways and changes no point's inside.
    static Vector joinRings(const std::vector<Vector>& rings);
};

} // namespace geometry
