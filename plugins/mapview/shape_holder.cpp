/*
 * Stores the points of a drawn shape in planar coordinates and works out everything else from them
 * on request. Points enter through toPlanar and leave through fromPlanar. The method points()
 * builds the outline, and bounds, center, length and hitTest rest on it, so a point it leaves out
 * is missing there too; bearing and area read the stored points instead. The kind has to be set
 * before points are added, because setKind empties the list.
 */
#include "plugins/mapview/shape_holder.h"

#include "common/geometry/vector_find_c.h"
#include "common/velm_math.h"
#include "magma/view_base.h"

#include <cmath>

using namespace mapview;

namespace {

bool invalid(const TmPoint<int>& p) { return p == TmPoint<int>::invalid(); }

} // namespace

ShapeHolder::ShapeHolder(magma::ViewBase& view) : m_view(view) {}

void ShapeHolder::setKind(int kind)
{
    m_kind = kind;
    m_points.init();
}

TmPoint<int> ShapeHolder::toPlanar(CoordinateSystem system, const TmPoint<int>& point) const
{
    // A system other than earth or screen counts as planar, and the point returns unchanged.
    TmPoint<int> p = point;
    if (system == CoordinateEarth)
        m_view.convertCoord(p, magma::EarthToPlanar);
    else if (system == CoordinateScreen)
        m_view.convertCoord(p, magma::ScreenToPlanar);
    return p;
}

TmPoint<int> ShapeHolder::fromPlanar(const TmPoint<int>& planar, CoordinateSystem system) const
{
    TmPoint<int> p = planar;
    if (system == CoordinateEarth)
        m_view.convertCoord(p, magma::PlanarToEarth);
    else if (system == CoordinateScreen)
        m_view.convertCoord(p, magma::PlanarToScreen);
    return p;
}

bool ShapeHolder::addPoint(CoordinateSystem system, const TmPoint<int>& point)
{
    const TmPoint<int> p = toPlanar(system, point);
    if (invalid(p))
        return false;
    m_points.addPoint(p);
    return true;
}

void ShapeHolder::replaceLast(CoordinateSystem system, const TmPoint<int>& point)
{
    const TmPoint<int> p = toPlanar(system, point);
    // A position that does not convert leaves the last point where it was.
    if (m_points.count() == 0 || invalid(p))
        return;
    m_points.setPoint(p, m_points.count() - 1);
}

void ShapeHolder::duplicateLast()
{
    if (m_points.count() > 0)
        m_points.addPoint(m_points[m_points.count() - 1]);
}

void ShapeHolder::translate(const TmPoint<int>& planarOffset)
{
    for (unsigned i = 0; i < m_points.count(); ++i)
        m_points.setPoint(m_points[i] + planarOffset, i);
}

TmPoint<int> ShapeHolder::point(int i, CoordinateSystem system) const
{
    if (i < 0 || i >= count())
        return TmPoint<int>::invalid();
    return fromPlanar(m_points[static_cast<unsigned>(i)], system);
}

geometry::Vector ShapeHolder::points(CoordinateSystem system, bool closed) const
{
    geometry::Vector built;
    const unsigned n = m_points.count();
    const bool onScreen = m_kind == Rectangle || m_kind == Ellipse || m_kind == Circle;
    if (onScreen) {
        // These kinds need both points; with one there is no outline yet.
        if (n < 2)
            return geometry::Vector();
        const TmPoint<int> c = fromPlanar(m_points[0], CoordinateScreen);
        const TmPoint<int> q = fromPlanar(m_points[1], CoordinateScreen);
        if (m_kind == Rectangle) {
            // Ends on its first corner: (10, 10) and (30, 20) give (10, 10), (30, 10), (30, 20),
            // (10, 20), (10, 10).
            for (const TmPoint<int>& p : {c, TmPoint<int>(q.x, c.y), q, TmPoint<int>(c.x, q.y), c})
                built.addPoint(p);
        } else {
            // The first point is the centre. A second one 30 across and 40 down gives an ellipse
            // the radii 30 and 40, and a circle the radius 50.
            TmSize<int> radii(std::abs(q.x - c.x), std::abs(q.y - c.y));
            if (m_kind == Circle) {
                const int r = static_cast<int>(velm::pythagorasNorm(q.x - c.x, q.y - c.y));
                radii = TmSize<int>(r, r);
            }
            built.createEllipse(c, radii);
        }
    } else if (m_kind == Polyline) {
        built.setPoints(m_points.points(), closed && n > 0 ? n - 1 : n);
    } else if (m_kind == Polygon && n >= 2) {
        built.setPoints(m_points.points(), n);
        // With A, B, C and the rubber-band point R, closed overwrites R and gives A, B, C, A; open
        // gives A, B, C, R, A.
        if (closed)
            built.setPoint(m_points[0], n - 1);
        else
            built.addPoint(m_points[0]);
    }
    // Built on the screen or kept planar: convert into the system asked for.
    geometry::Vector out;
    for (unsigned i = 0; i < built.count(); ++i) {
        TmPoint<int> p = built[i];
        if (onScreen) {
            if (system == CoordinateEarth)
                m_view.convertCoord(p, magma::ScreenToEarth);
            else if (system == CoordinatePlanar)
                m_view.convertCoord(p, magma::ScreenToPlanar);
        } else {
            p = fromPlanar(p, system);
        }
        if (!invalid(p))
            out.addPoint(p);
    }
    return out;
}

TmRect<int> ShapeHolder::bounds(CoordinateSystem system) const { return points(system, false).border(); }

TmPoint<int> ShapeHolder::center(CoordinateSystem system) const
{
    const TmRect<int> b = bounds(system);
    // A box with crossed sides holds no points and has no middle. The sums below are 64-bit
    // because two large coordinates can overflow an int.
    if (b.x0 > b.x1)
        return TmPoint<int>::invalid();
    return TmPoint<int>(static_cast<int>((std::int64_t(b.x0) + b.x1) / 2),
                        static_cast<int>((std::int64_t(b.y0) + b.y1) / 2));
}

unsigned ShapeHolder::length(bool whole) const
{
    const geometry::Vector earth = points(CoordinateEarth, false);
    if (earth.count() < 2)
        return 0;
    if (whole)
        return earth.geoLength();
    // The open outline of a polygon ends on its first point, so its last part is the side leading
    // back there.
    return static_cast<unsigned>(velm::orthodrome(earth[earth.count() - 2], earth[earth.count() - 1]));
}

int ShapeHolder::bearing() const
{
    if (count() < 2)
        return 0;
    const TmPoint<int> a = point(count() - 2, CoordinateEarth);
    const TmPoint<int> b = point(count() - 1, CoordinateEarth);
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    // The axes are answered directly, and two equal points give 0.
    if (dx == 0)
        return dy < 0 ? 180 : 0;
    if (dy == 0)
        return dx < 0 ? 270 : 90;
    // With dx first, atan2 measures clockwise from north: dx 10, dy 10 gives 45; dx -10, dy 10
    // gives -45, returned as 315.
    const int degrees = static_cast<int>(std::floor(std::atan2(dx, dy) * 57.29577951308232 + 0.5));
    return degrees < 0 ? degrees + 360 : degrees;
}

std::int64_t ShapeHolder::area() const { return m_points.area(); }

bool ShapeHolder::hitTest(const TmPoint<int>& screen) const
{
    // Closed, so that the point still following the mouse does not count.
    const geometry::Vector outline = points(CoordinateScreen, true);
    const geometry::VectorFindC finder(outline);
    return m_kind == Polyline ? finder.isPtInLine(screen, 1) : finder.isPtInArea(screen, 0);
}
