#pragma once

// Searches over a polyline or polygon of caller-owned points: the nearest place on a line, a
// point in an area, and whether lines and areas cross. Containment and crossing are decided with
// exact integer arithmetic; distances are rounded as each search says.

#include "common/basis_export.h"
#include "common/geometry/vector_c.h"

namespace geometry {

class BASIS_EXPORT VectorFindC : public VectorC {
public:
    using VectorC::VectorC;
    VectorFindC() = default;

    // The bounding rectangle of the points, its corners sorted, overlaps the rectangle (edges
    // included). Without points the bounding rectangle spans the whole plane.
    bool hasIntersect(const TmRect<int>& rect) const;
    // The distance from the point to the polyline, rounded half up. index (when given) receives
    // the index of the nearest vertex, or -k when the nearest place lies inside the segment from
    // point k - 1 to point k; nearest (when given) receives that place, rounded half up. Without
    // points the distance is 2147483647 and neither is touched.
    int distance(const TmPoint<int>& point, int* index, TmPoint<int>* nearest) const;
    // Whether the point lies in the area (at least 3 points). A tolerance above 0 also takes points
    // within that distance of the outline, 0 the points exactly on it, and a negative tolerance
    // only the even-odd rule.
    bool isPtInArea(const TmPoint<int>& point, int tolerance) const;
    // Whether the polyline has a point in the area (with the tolerance) or a segment that crosses
    // one of the area's segments between consecutive points.
    bool areaAndLineCross(const VectorC& line, int tolerance) const;
    // Whether either area has a point in the other (on its outline or inside) or a segment of one
    // crosses a segment of the other (consecutive points).
    bool areaAndAreaCross(const VectorC& other) const;
    // The point at that length along the polyline, segment lengths floored as length() takes
    // them and the point rounded half up; the invalid point beyond the end or without points.
    TmPoint<int> findPoint(unsigned length) const;
};

} // namespace geometry
