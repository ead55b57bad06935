#pragma once

// Searches over a polyline or polygon of caller-owned points: the nearest place on a line, a
// point in an area, and whether lines and areas cross. Containment and crossing are decided with
// exact integer arithmetic; distances are rounded as each search says.

#include "common/basis_export.h"
#include "common/geometry/vector_c.h"

namespace geometry {

class BASIS_EXPORT VectorFindC : public VectorC {
public:
    // The side of a polyline, seen in its direction.
    enum PointPosition : int { NoDecision = 0, Left = 1, Right = 2 };

    using VectorC::VectorC;
    VectorFindC() = default;
    // Shares the other's points.
    explicit VectorFindC(const VectorC& other) : VectorC(other) {}
    VectorFindC& operator=(const VectorC& other)
    {
        VectorC::operator=(other);
        return *this;
    }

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
    // Whether the polyline passes within the tolerance of the point (0: exactly through it); a
    // single point counts as a line of no length.
    bool isPtInLine(const TmPoint<int>& point, int tolerance) const;
    // Whether the two polylines come within the tolerance of each other: a segment of one crosses
    // a segment of the other, or a point of one lies within the tolerance of the other.
    bool lineAndLineCross(const VectorC& line, int tolerance) const;
    // Whether this polyline comes within the tolerance of the area: a point of the line lies in
    // the area or within the tolerance of its outline, a point of the area within the tolerance
    // of the line, or a segment of the line crosses one of the area.
    bool lineAndAreaCross(const VectorC& area, int tolerance) const;
    // On which side of the polyline the point lies, decided at the nearest place of the line;
    // at a vertex the turn of the line decides the corner's side. NoDecision on the line or
    // without a segment.
    PointPosition pointPosition(const TmPoint<int>& point) const;
    // On which side of this polyline the other one lies: the side of its first point that is
    // not on this line.
    PointPosition vectorPosition(const VectorC& other) const;
    // The point at that length along the polyline, segment lengths floored as length() takes
    // them and the point rounded half up; the invalid point beyond the end or without points.
    TmPoint<int> findPoint(unsigned length) const;
};

} // namespace geometry
