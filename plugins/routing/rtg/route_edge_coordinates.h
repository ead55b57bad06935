#pragma once

// The polyline of a road edge, or of a chain of edges, in map coordinates (1/3,600,000 of a
// degree), with the planar helpers the routing code needs: the polyline in metres, the direction
// in which it leaves one of its points, and the planar distance from a point to it. A view of the
// caller's points, as geometry::VectorFindC is.

#include "common/geometry/vector.h"
#include "common/geometry/vector_find_c.h"

namespace rtg {

class RouteEdgeCoordinates : public geometry::VectorFindC {
public:
    // Metres in one unit of map coordinates on this system's sphere.
    static constexpr double kMetresPerUnit = 0.0309356472;

    RouteEdgeCoordinates() = default;
    explicit RouteEdgeCoordinates(const geometry::VectorC& points) : geometry::VectorFindC(points.points(), points.count())
    {
    }
    RouteEdgeCoordinates(const RouteEdgeCoordinates&) = default;
    RouteEdgeCoordinates& operator=(const RouteEdgeCoordinates&) = default;
    ~RouteEdgeCoordinates() override;

    // The polyline in planar metres, x scaled by the cosine of its middle point's latitude.
    geometry::Vector planarize() const;
    // The azimuth in radians (clockwise from north, -pi to pi) from point `index` towards the
    // point `distance` metres further along the polyline (forward: towards its last point), or
    // towards the first point at a distance when `distance` is 0, or its last point in that
    // direction when it ends first. The index must not be the last point in that direction.
    double planarAzimuth(unsigned index, bool forward, unsigned distance) const;
    // The planar distance in metres from the point to the polyline; the nearest vertex or segment
    // (as VectorFindC::distance gives it) and the nearest place, when asked for.
    unsigned distancePlanar(const TmPoint<int>& point, int* segment, TmPoint<int>* nearest) const;

private:
    static TmPoint<int> planarizeAccurate(const TmPoint<int>& point, double xScale);
    static double xScaleAt(int y);
};

} // namespace rtg
