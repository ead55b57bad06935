#pragma once

// The shape the mouse is drawing on one map widget: a zoom or selection rectangle, an ellipse, a
// circle, a measured line or a free polygon. Points are kept in the planar coordinates of the
// widget's view, so the shape stays on the map while the view moves; the last point is the
// rubber-band point that follows the mouse. Rectangles, ellipses and circles are built on the
// screen from their two points, so they are axis-parallel on the screen whatever the rotation.

#include "plugins/mapview/chartpane_export.h"
#include "plugins/mapview/mpv_types.h"

#include "common/geometry/vector.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"

#include <cstdint>

namespace magma {
class ViewBase;
}

class CHARTPANE_EXPORT ShapeHolder {
public:
    enum Kind : int { None = 0, Rectangle = 1, Ellipse = 2, Circle = 3, Polyline = 4, Polygon = 5 };

    explicit ShapeHolder(magma::ViewBase& view);

    // Changes the kind and forgets the points.
    void setKind(int kind);
    int kind() const { return m_kind; }
    int count() const { return static_cast<int>(m_points.count()); }

    // False, adding nothing, when the point cannot be converted.
    bool addPoint(mapview::CoordinateSystem system, const TmPoint<int>& point);
    void replaceLast(mapview::CoordinateSystem system, const TmPoint<int>& point);
    // Repeats the last point: the new rubber-band point.
    void duplicateLast();
    void translate(const TmPoint<int>& planarOffset);

    // The outline in the system; closed (a ring, without the rubber-band point of a line) or open
    // (as drawn, a polygon closed back to its first point). Points that do not convert are left
    // out.
    geometry::Vector points(mapview::CoordinateSystem system, bool closed) const;
    TmPoint<int> point(int i, mapview::CoordinateSystem system) const;
    // The middle of the bounding box of the outline in the system.
    TmPoint<int> center(mapview::CoordinateSystem system) const;
    TmRect<int> bounds(mapview::CoordinateSystem system) const;

    // Metres along the open shape on the earth, or of its last part (truncated); 0 with fewer
    // than two points.
    unsigned length(bool whole) const;
    // Whole degrees clockwise from north of the last part, 0 to 359.
    int bearing() const;
    // The area of the stored planar points.
    std::int64_t area() const;
    // Whether a window point lies on the line (within a pixel) or in the area.
    bool hitTest(const TmPoint<int>& screen) const;

private:
    TmPoint<int> toPlanar(mapview::CoordinateSystem system, const TmPoint<int>& point) const;
    TmPoint<int> fromPlanar(const TmPoint<int>& planar, mapview::CoordinateSystem system) const;

    geometry::Vector m_points;
    magma::ViewBase& m_view;
    int m_kind = None;
};
