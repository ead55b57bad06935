/*
 * Adds a window view to the planar projection: earth positions run through the inherited chain to
 * planar coordinates, then through a Frame that shifts, rotates, scales and, for a tilted view,
 * applies perspective to reach pixels. The way back undoes these stages in reverse order. The
 * frame and the planar centre come from reset, which needs the recipe and boundary in place
 * because it projects the centre through the chain. Arrays in a tilted view are cut at a near
 * plane before they become pixels, so their point count can change. The generateParameters methods
 * work out view parameters for a wanted rectangle or a fixed point and leave the current view
 * alone.
 */
#include "common/convertor/screen_projector.h"

#include "common/convertor/rounding.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace convertor {

namespace {

// The camera's distance from the view centre, in window heights.
constexpr double kCameraDistance = 4.0;
// Ground nearer than this share of the camera distance has no image (the near plane).
constexpr double kNear = 0.05;

bool toInt(double v, int& out)
{
    return convertor_private::roundToInt(v, out);
}

struct Offset {
    double x, y, v; // planar offset from the centre, and its forward ground coordinate
};

} // namespace

// The scale is planar units per pixel: zoom 2000 with pixel ratio 1 gives 2, and with pixel ratio
// 2 gives 1. The distance is in pixels, 2400 for a window 600 high.
ScreenProjector::Frame::Frame(const TmSize<int>& window, int zoom, double rotationAngle, double tilt,
                              double pixelRatio)
    : halfW(window.cx / 2.0), halfH(window.cy / 2.0), scale((zoom < 1 ? 1 : zoom) / 1000.0 / pixelRatio),
      distance(kCameraDistance * std::max(window.cy, 1)), sinT(std::sin(heldTilt(tilt))),
      cosT(std::cos(heldTilt(tilt))), rotation(rotationAngle)
{
    // The flat paths of toPixel and toOffset are chosen by comparing sinT with exactly zero.
    if (heldTilt(tilt) == 0.0) {
        sinT = 0.0;
        cosT = 1.0;
    }
}

// The ground coordinate v at which the depth, distance + v * sinT, falls to kNear * distance. With
// distance 2400 and sinT 0.5 that is -0.95 * 2400 / 0.5 = -4560. A flat view has no such limit, so
// the result lies below any real coordinate.
double ScreenProjector::Frame::nearV() const
{
    return sinT > 0.0 ? (kNear - 1.0) * distance / sinT : -1e300;
}

// Inline, as planarToScreen below: only this file calls them, for every point a view loads.
inline bool ScreenProjector::Frame::toPixel(double dx, double dy, double& sx, double& sy) const
{
    double x = 0, y = 0;
    rotation.turn(dx, dy, x, y);
    const double u = x / scale, v = y / scale;
    if (sinT == 0.0) {
        sx = halfW + u;
        sy = halfH - v;
        return true;
    }
    // Depth grows with v, so ground farther up the window shrinks. With distance 2400, sinT 0.5
    // and v 1600 the depth is 3200, and a u of 100 lands 75 pixels from the centre.
    const double depth = distance + v * sinT;
    // Points cut exactly at the near plane must stay: allow for the rounding of the cut.
    if (!(depth >= kNear * distance * (1.0 - 1e-9)))
        return false;
    sx = halfW + u * distance / depth;
    sy = halfH - v * cosT * distance / depth;
    return true;
}

// The inverse of toPixel: solves its equation for v from the height b above the window's middle,
// then uses the depth at that v to recover u. The denominator reaches zero at the horizon, where
// the line of sight no longer meets the ground.
bool ScreenProjector::Frame::toOffset(double sx, double sy, double& dx, double& dy) const
{
    const double a = sx - halfW, b = halfH - sy;
    double u = a, v = b;
    if (sinT != 0.0) {
        const double den = distance * cosT - b * sinT;
        if (!(den > distance * 1e-9))
            return false; // at or above the horizon
        v = b * distance / den;
        const double depth = distance + v * sinT;
        if (!(depth >= kNear * distance))
            return false;
        u = a * depth / distance;
    }
    rotation.inverse(u * scale, v * scale, dx, dy);
    return true;
}

double ScreenProjector::heldTilt(double tilt)
{
    // The negated comparison also turns a tilt that is not a number into zero.
    if (!(tilt > 0.0))
        return 0.0;
    return tilt > kMaxTilt ? kMaxTilt : tilt;
}

void ScreenProjector::reset(const TmSize<int>& window, const ViewParameters& params, double pixelRatio)
{
    m_window = TmSize<int>(std::max(window.cx, 1), std::max(window.cy, 1));
    m_params = params;
    m_shift = TmSize<int>(0, 0);
    if (m_params.m_zoom < 1)
        m_params.m_zoom = 1;
    m_tilt = heldTilt(params.m_tilt);
    m_params.m_tilt = m_tilt;
    m_frame = Frame(m_window, m_params.m_zoom, m_params.m_rotation, m_tilt, pixelRatio > 0.0 ? pixelRatio : 1.0);
    TmPoint<int> centre = m_params.centre();
    // An invalid centre falls back to the middle of the boundary, or to the origin when the
    // boundary is empty. This happens before the projection, as the fallback is an earth position
    // too.
    if (centre == TmPoint<int>::invalid()) {
        const TmRect<int>& b = boundary();
        centre = b.x0 <= b.x1 ? TmPoint<int>(b.ctx(), b.cty()) : TmPoint<int>(0, 0);
    }
    projectEarthPlanar(centre);
    if (centre == TmPoint<int>::invalid())
        centre = TmPoint<int>(0, 0);
    m_planarCentre = centre;
    m_centreX = centre.x;
    m_centreY = centre.y;
}

// The qualified call matters: an unqualified projectF would pick this class's override and go on
// to pixels.
void ScreenProjector::projectEarthPlanar(TmPoint<int>& point) const
{
    // The chain works in the projector's state even in const use (see PlanarProjector).
    const_cast<ScreenProjector*>(this)->PlanarProjector::projectF(point);
}

void ScreenProjector::projectPlanarEarth(TmPoint<int>& point) const
{
    const_cast<ScreenProjector*>(this)->PlanarProjector::projectB(point);
}

// Both pixel values are computed before either member of the point is overwritten, since each
// depends on both planar coordinates. If the second rounding fails, the first has already changed
// the point, so the whole point is made invalid.
inline bool ScreenProjector::planarToScreen(TmPoint<int>& point) const
{
    double sx = 0, sy = 0;
    if (point != TmPoint<int>::invalid() &&
        m_frame.toPixel(double(point.x) - m_centreX, double(point.y) - m_centreY, sx, sy) &&
        toInt(sx - m_shift.cx, point.x) && toInt(sy - m_shift.cy, point.y))
        return true;
    point = TmPoint<int>::invalid();
    return false;
}

void ScreenProjector::projectPlanarScreen(TmPoint<int>& point) const
{
    planarToScreen(point);
}

void ScreenProjector::projectScreenPlanar(TmPoint<int>& point) const
{
    double dx = 0, dy = 0;
    if (point == TmPoint<int>::invalid() ||
        !m_frame.toOffset(double(point.x) + m_shift.cx, double(point.y) + m_shift.cy, dx, dy) ||
        !toInt(m_centreX + dx, point.x) || !toInt(m_centreY + dy, point.y))
        point = TmPoint<int>::invalid();
}

void ScreenProjector::projectF(TmPoint<int>& point)
{
    projectEarthPlanar(point);
    planarToScreen(point);
}

void ScreenProjector::projectB(TmPoint<int>& point)
{
    projectScreenPlanar(point);
    // The backward chain does not test for the invalid point and would convert its members like
    // ordinary coordinates.
    if (point != TmPoint<int>::invalid())
        projectPlanarEarth(point);
}

void ScreenProjector::projectF(geometry::PointArray& points, DataMeaning meaning)
{
    PlanarProjector::projectF(points, meaning);
    if (perspective()) {
        cutToVisible(points, meaning);
        return;
    }
    // A flat view hides no ground, so points are converted one for one; those that do not fit
    // become invalid in their place and the count stays.
    TmPoint<int>* p = points.data();
    for (int i = 0, n = points.count(); i < n; ++i)
        planarToScreen(p[i]);
}

void ScreenProjector::projectB(geometry::PointArray& points, DataMeaning meaning)
{
    TmPoint<int>* p = points.data();
    for (int i = 0, n = points.count(); i < n; ++i)
        projectScreenPlanar(p[i]);
    PlanarProjector::projectB(points, meaning);
}

// Points already planar: cuts away what lies behind the near plane, then converts to pixels.
void ScreenProjector::cutToVisible(geometry::PointArray& points, DataMeaning meaning) const
{
    const double nearV = m_frame.nearV();
    const double scale = m_frame.scale;
    std::vector<Offset> in;
    in.reserve(static_cast<std::size_t>(points.count()));
    // Invalid points are dropped first, so their neighbours become joined directly. The v computed
    // here is the same one toPixel uses, which makes it comparable with nearV.
    for (int i = 0; i < points.count(); ++i) {
        const TmPoint<int>& p = points.data()[i];
        if (p == TmPoint<int>::invalid())
            continue;
        Offset o{double(p.x) - m_centreX, double(p.y) - m_centreY, 0};
        double x = 0, y = 0;
        m_frame.rotation.turn(o.x, o.y, x, y);
        o.v = y / scale;
        in.push_back(o);
    }
    const auto visible = [nearV](const Offset& o) { return o.v >= nearV; };
    // Finds where a segment meets the near plane. With nearV -4560, a.v -5000 and b.v -4000, t is
    // 440 / 1000 = 0.44. It is called only for one visible and one hidden end, so the divisor is
    // not zero.
    const auto crossing = [nearV](const Offset& a, const Offset& b) {
        const double t = (nearV - a.v) / (b.v - a.v);
        return Offset{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), nearV};
    };
    std::vector<Offset> out;
    if (meaning == dmLine) {
        // The first visible run of the line.
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (visible(in[i])) {
                // An empty output at a later index means that the previous point was hidden, so
                // the run starts on the near plane and not at this point.
                if (out.empty() && i > 0)
                    out.push_back(crossing(in[i - 1], in[i]));
                out.push_back(in[i]);
            } else if (!out.empty()) {
                out.push_back(crossing(in[i - 1], in[i]));
                break;
            }
        }
    } else if (meaning == dmArea) {
        std::size_t n = in.size();
        // A repeated closing point is left out because the loop joins the last corner to the first
        // by itself.
        if (n > 1 && in.front().x == in.back().x && in.front().y == in.back().y)
            --n;
        // Walks the edges once, keeping visible corners and adding a point wherever an edge
        // crosses the plane. A triangle with corners A and B visible and C hidden gives A, B, the
        // crossing on BC and the crossing on CA.
        for (std::size_t i = 0; i < n; ++i) {
            const Offset& a = in[i];
            const Offset& b = in[(i + 1) % n];
            if (visible(a))
                out.push_back(a);
            if (visible(a) != visible(b))
                out.push_back(crossing(a, b));
        }
        // The outline is closed again whether or not the input repeated its first point.
        if (!out.empty())
            out.push_back(out.front());
    } else {
        for (const Offset& o : in)
            if (visible(o))
                out.push_back(o);
    }
    std::vector<TmPoint<int>> pixels;
    pixels.reserve(out.size());
    for (const Offset& o : out) {
        double sx = 0, sy = 0;
        TmPoint<int> q;
        if (m_frame.toPixel(o.x, o.y, sx, sy) && toInt(sx - m_shift.cx, q.x) && toInt(sy - m_shift.cy, q.y))
            pixels.push_back(q);
    }
    points.insert(pixels.data(), static_cast<int>(pixels.size()));
}

ViewParameters ScreenProjector::generateParameters(const TmRect<int>& earth, double rotation, double tilt) const
{
    ViewParameters result;
    result.m_rotation = rotation;
    result.m_tilt = heldTilt(tilt);
    // Fitting is done in planar coordinates, where the view's scale applies. If no edge point
    // converts, the result carries just the rotation and tilt that were asked for.
    const TmRect<int> planar = envelopeBorderF(earth);
    if (planar.x0 > planar.x1 || planar.y0 > planar.y1)
        return result;
    TmPoint<int> centre(planar.ctx(), planar.cty());
    // View parameters hold the centre as an earth position, which reset projects again.
    projectPlanarEarth(centre);
    result.m_centreX = centre.x;
    result.m_centreY = centre.y;
    const Frame frame(m_window, 1000, rotation, result.m_tilt);
    const double w = double(planar.x1) - planar.x0, h = double(planar.y1) - planar.y0;
    const double c = std::fabs(std::cos(rotation)), s = std::fabs(std::sin(rotation));
    // The extent of the rectangle after rotation, measured along the window's axes. At a quarter
    // turn, a rectangle 400 wide and 300 high needs 300 across and 400 along.
    const double across = w * c + h * s, along = w * s + h * c;
    // The nearer bottom half shows the least ground: fit the rectangle there.
    double kU = 1.0, kV = 1.0;
    if (frame.sinT > 0.0) {
        // The ground coordinate seen at the bottom edge, from toOffset's formula with b = -halfH.
        // For a height of 600, sinT 0.5 and cosT 0.866 it is about -323, giving kV about 0.93 and
        // kU about 1.07.
        const double vBottom = -frame.halfH * frame.distance / (frame.distance * frame.cosT + frame.halfH * frame.sinT);
        kV = frame.halfH / -vBottom;
        kU = frame.distance / (frame.distance + vBottom * frame.sinT);
    }
    const double scale = std::max(across / m_window.cx * kU, along / m_window.cy * kV);
    // Rounding up keeps the rectangle inside the window: a scale of 1.2341 becomes zoom 1235, not
    // 1234. The limits below are applied before the cast, which is undefined for a double outside
    // the integers.
    const double zoom = std::ceil(scale * 1000.0);
    result.m_zoom = zoom < 1.0 ? 1 : zoom >= 2147483647.0 ? 2147483647 : static_cast<int>(zoom);
    return result;
}

ViewParameters ScreenProjector::generateParameters(const TmPoint<int>& earth, const TmPoint<int>& pixel, int zoom,
                                                   double rotation, double tilt) const
{
    ViewParameters result;
    result.m_zoom = zoom < 1 ? 1 : zoom;
    result.m_rotation = rotation;
    result.m_tilt = heldTilt(tilt);
    TmPoint<int> planar = earth;
    projectEarthPlanar(planar);
    double dx = 0, dy = 0;
    const Frame frame(m_window, result.m_zoom, rotation, result.m_tilt);
    // The centre is the planar point minus the offset at which the pixel lies from the view's
    // centre, so the earth position comes out under that pixel. If the pixel shows no ground or a
    // value does not fit, the position itself becomes the centre; it is assigned again because a
    // failed second rounding may leave a changed x.
    TmPoint<int> centre = earth;
    if (planar != TmPoint<int>::invalid() && frame.toOffset(pixel.x, pixel.y, dx, dy) &&
        toInt(planar.x - dx, centre.x) && toInt(planar.y - dy, centre.y))
        projectPlanarEarth(centre);
    else
        centre = earth;
    result.m_centreX = centre.x;
    result.m_centreY = centre.y;
    return result;
}

// The size that a square of the given width takes at window row y. Across, it scales with distance
// / depth; along, with the slope of toPixel's vertical formula, cosT times the square of that
// ratio. In the window's middle the ratio is 1, so width 10 with cosT 0.8 gives 10 by 8.
TmSize<int> ScreenProjector::bendSize(int y, int width) const
{
    if (!perspective())
        return TmSize<int>(width, width);
    const Frame& f = m_frame;
    const double b = f.halfH - y;
    const double den = f.distance * f.cosT - b * f.sinT;
    // Rows at or above the horizon show no ground, so the size there is zero.
    if (!(den > 0.0))
        return TmSize<int>(0, 0);
    const double v = b * f.distance / den;
    const double ratio = f.distance / (f.distance + v * f.sinT);
    int across = 0, along = 0;
    toInt(width * ratio, across);
    toInt(width * f.cosT * ratio * ratio, along);
    return TmSize<int>(across, along);
}

} // namespace convertor
