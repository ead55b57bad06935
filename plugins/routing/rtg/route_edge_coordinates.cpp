/*
 * Turns map-coordinate polylines into whole planar metres and measures directions and distances
 * there. The azimuth walks the points that planarize builds, while the distance search runs in map
 * units inside VectorFindC and only the two resulting points are converted. Nothing is kept
 * between calls, so each azimuth converts the whole polyline again.
 */
#include "rtg/route_edge_coordinates.h"

#include <cmath>

namespace rtg {

namespace {

// Radians in one unit of map coordinates.
constexpr double kRadiansPerUnit = 4.84813681109536e-9;

} // namespace

RouteEdgeCoordinates::~RouteEdgeCoordinates() = default;

// Meridians converge towards the poles, so a unit of x shrinks with latitude: at 60 degrees y is
// 216,000,000, the cosine 0.5 and one unit about 0.0155 m.
double RouteEdgeCoordinates::xScaleAt(int y)
{
    return std::cos(y * kRadiansPerUnit) * kMetresPerUnit;
}

TmPoint<int> RouteEdgeCoordinates::planarizeAccurate(const TmPoint<int>& point, double xScale)
{
    // Adding 0.5 and taking the floor rounds negative values to the nearest metre too: -2.7 gives
    // -3, where a bare cast would give -2.
    return TmPoint<int>(static_cast<int>(std::floor(point.x * xScale + 0.5)),
                        static_cast<int>(std::floor(point.y * kMetresPerUnit + 0.5)));
}

geometry::Vector RouteEdgeCoordinates::planarize() const
{
    geometry::Vector planar;
    if (count() == 0)
        return planar;
    // One scale serves all points, so equal x stays equal; the middle is taken by point count, not
    // by length.
    const double xScale = xScaleAt((*this)[count() / 2].y);
    for (unsigned i = 0; i < count(); ++i)
        planar.addPoint(planarizeAccurate((*this)[i], xScale));
    return planar;
}

double RouteEdgeCoordinates::planarAzimuth(unsigned index, bool forward, unsigned distance) const
{
    const geometry::Vector planar = planarize();
    if (index >= planar.count())
        return 0.0;
    const TmPoint<int> start = planar[index];
    TmPoint<int> target = start;
    double walked = 0;
    const int step = forward ? 1 : -1;
    for (int k = static_cast<int>(index) + step; k >= 0 && k < static_cast<int>(planar.count()); k += step) {
        const TmPoint<int> from = planar[static_cast<unsigned>(k - step)];
        const TmPoint<int> to = planar[static_cast<unsigned>(k)];
        const double segment = std::hypot(double(to.x) - from.x, double(to.y) - from.y);
        target = to;
        // Points that round to the same metre give a zero segment and no direction, so they are
        // passed over.
        if (distance == 0) {
            if (walked + segment > 0)
                break;
            continue;
        }
        // The target lies inside this segment: with distance 50, 30 walked and a segment of 40,
        // share is 0.5.
        if (walked + segment >= distance) {
            const double share = segment > 0 ? (distance - walked) / segment : 0.0;
            target = TmPoint<int>(static_cast<int>(from.x + (to.x - from.x) * share),
                                  static_cast<int>(from.y + (to.y - from.y) * share));
            break;
        }
        walked += segment;
    }
    // With x as the first argument the angle runs clockwise from north: due east gives pi/2.
    return std::atan2(double(target.x) - start.x, double(target.y) - start.y);
}

unsigned RouteEdgeCoordinates::distancePlanar(const TmPoint<int>& point, int* segment, TmPoint<int>* nearest) const
{
    TmPoint<int> found;
    int index = 0;
    // In this case the caller's segment and nearest stay unwritten.
    if (distance(point, &index, &found) == 2147483647)
        return 4294967295u;
    if (segment)
        *segment = index;
    if (nearest)
        *nearest = found;
    const double xScale = xScaleAt(point.y);
    const TmPoint<int> a = planarizeAccurate(point, xScale);
    const TmPoint<int> b = planarizeAccurate(found, xScale);
    return static_cast<unsigned>(std::hypot(double(a.x) - b.x, double(a.y) - b.y));
}

} // namespace rtg
