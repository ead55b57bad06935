/*
 * Turns a requested centre, zoom, rotation and tilt into a bounded view, sets the screen projector
 * to it and keeps the scrollers, the line tracer and the outline on the earth in step. Changes of
 * the view go through ViewBase::setView and apply, which limits the values before it resets what
 * depends on them. A moved scroller comes in by processScrollers; ViewDriver turns the positions
 * into a setView call, which sets the scrollers again. A plan view that only moves keeps its
 * anchor and gains a pixel shift. Shape keeps one area both on the earth and on the plane.
 */
#include "magma/view_base.h"

#include "common/geometry/border.h"
#include "common/velm_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace magma {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// 80 degrees in radians, the same upper limit that ViewDriver gives the tilt scroller.
constexpr double kMaxTilt = 1.3962634015954636;
constexpr double kFiveDegrees = 0.08726646259971647;
constexpr double kOneDegree = 0.017453292519943295;

// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2. Values outside the int
// range stop at its ends, and NaN fails the first comparison and gives the least int.
int roundHalfUp(double v)
{
    const double r = std::floor(v + 0.5);
    if (!(r > -2147483648.0))
        return -2147483647 - 1;
    return r >= 2147483647.0 ? 2147483647 : static_cast<int>(r);
}

bool emptyRect(const TmRect<int>& r)
{
    return r.x0 > r.x1 || r.y0 > r.y1;
}

} // namespace

EntityProcessor::~EntityProcessor() = default;

// ---- Scroller -------------------------------------------------------------------------------

Scroller::~Scroller() = default;

int Scroller::clamped(int position) const
{
    if (position > m_maximum)
        return m_maximum;
    return position < m_minimum ? m_minimum : position;
}

// The limits are set first because clamped reads them. The position is stored directly and not
// through _move, which would send it back to the view that is resetting the scroller.
void Scroller::reset(int position, int minimum, int maximum, int page)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_position = clamped(position);
    m_page = std::min(maximum - minimum, page);
    _reset();
}

// The tens digit of the hexadecimal policy picks a fifth, three fifths or four fifths of the page,
// rounded to the nearest whole, and the last digit the direction. With a page of 100, policy 0x22
// gives (300 + 2) / 5 = 60 and so -60.
int Scroller::amount(MovePolicy policy) const
{
    int forward = 0;
    switch (policy & 0xF0) {
    case 0x10:
        forward = (m_page + 2) / 5;
        break;
    case 0x20:
        forward = (3 * m_page + 2) / 5;
        break;
    case 0x30:
        forward = (4 * m_page + 2) / 5;
        break;
    default:
        return 0;
    }
    switch (policy & 0x0F) {
    case 1:
        return forward;
    case 2:
        return -forward;
    default:
        return 0;
    }
}

void Scroller::_move(int position, bool acceleration)
{
    m_position = clamped(position);
    m_view.processScrollers(acceleration);
}

void Scroller::_move(MovePolicy policy, bool acceleration)
{
    _move(m_position + amount(policy), acceleration);
}

// ---- ViewDriver -----------------------------------------------------------------------------

ViewDriver::ViewDriver(ViewBase& view, Scroller* horizontal, Scroller* vertical, Scroller* zoom, Scroller* tilt)
    : m_view(view), m_pHorizontal(horizontal), m_pVertical(vertical), m_pZoom(zoom), m_pTilt(tilt)
{
}

ViewDriver::~ViewDriver() = default;

// Needs the projector already set and the centre already limited, as ViewBase::apply leaves them.
// A scroll position is an offset from the centre along the rotated screen axis, so both scrollers
// start again at 0.
void ViewDriver::reset(const convertor::ViewParameters& params)
{
    m_centreX = params.m_centreX;
    m_centreY = params.m_centreY;
    m_zoom = params.m_zoom;
    m_rotation = params.m_rotation;
    m_tilt = params.m_tilt;
    m_sin = std::sin(m_rotation);
    m_cos = std::cos(m_rotation);
    if (m_pHorizontal || m_pVertical) {
        const TmRect<int>& b = m_view.mapBoundary();
        const double cx = m_centreX, cy = m_centreY;
        // The interval of t for which centre + t·direction stays inside the boundary.
        const auto range = [&](double dx, double dy, int& low, int& high) {
            // With a sine of exactly zero one of the divisions below would be by zero; the axis
            // then runs along x or y and the limits are read off directly.
            if (m_sin == 0.0) {
                low = dy == 0.0 ? roundHalfUp(b.x0 - cx) : roundHalfUp(b.y0 - cy);
                high = dy == 0.0 ? roundHalfUp(b.x1 - cx) : roundHalfUp(b.y1 - cy);
                return;
            }
            // The line through the centre crosses the four boundary lines at these t. As the
            // centre lies inside, the two middle values enclose it: for direction (0.6, 0.8) and
            // limits 100 away in x and 80 in y, the sorted values are -166.7, -100, 100, 166.7.
            double t[4] = {(b.x0 - cx) / dx, (b.x1 - cx) / dx, (b.y0 - cy) / dy, (b.y1 - cy) / dy};
            std::sort(t, t + 4);
            low = roundHalfUp(t[1]);
            high = roundHalfUp(t[2]);
        };
        const TmSize<int>& size = m_view.screenSize();
        const auto page = [&](TmPoint<int> a, TmPoint<int> c) {
            m_view.convertCoord(a, ScreenToEarth);
            m_view.convertCoord(c, ScreenToEarth);
            const double dx = double(c.x) - a.x, dy = double(c.y) - a.y;
            return roundHalfUp(std::sqrt(dx * dx + dy * dy));
        };
        int low = 0, high = 0;
        if (m_pHorizontal) {
            range(m_cos, m_sin, low, high);
            m_pHorizontal->reset(0, low, high, page(TmPoint<int>(0, size.cy / 2), TmPoint<int>(size.cx, size.cy / 2)));
        }
        if (m_pVertical) {
            range(-m_sin, m_cos, low, high);
            m_pVertical->reset(0, low, high, page(TmPoint<int>(size.cx / 2, 0), TmPoint<int>(size.cx / 2, size.cy)));
        }
    }
    // The slider is logarithmic, so equal steps change the zoom by equal factors. With limits 100
    // and 10000 a zoom of 1000 stands at 500, and processScrollers turns 500 back into 1000.
    if (m_pZoom) {
        const double minZoom = m_view.minZoom(), maxZoom = m_view.maxZoom();
        // Equal (or crossed) limits leave the slider nothing to span: it stands at 0.
        const int position =
            maxZoom <= minZoom ? 0 : roundHalfUp(std::log(m_zoom / minZoom) / std::log(maxZoom / minZoom) * 1000.0);
        m_pZoom->reset(position, 0, 1000, 5);
    }
    if (m_pTilt)
        m_pTilt->reset(roundHalfUp(m_tilt * 57.29577951308232), 0, 80, 5);
}

void ViewDriver::processScrollers()
{
    const double a = m_pHorizontal ? m_pHorizontal->position() : 0;
    const double b = m_pVertical ? m_pVertical->position() : 0;
    int zoom = m_zoom;
    if (m_pZoom) {
        const double c = m_pZoom->position() * 0.001;
        zoom = roundHalfUp(std::pow(double(m_view.minZoom()), 1.0 - c) * std::pow(double(m_view.maxZoom()), c));
    }
    double tilt = m_tilt;
    if (m_pTilt)
        tilt = m_pTilt->position() * 0.017453292519943295;
    // Turns the offsets along the screen axes back into map axes. At a quarter turn (cosine 0,
    // sine 1) a horizontal offset of 10 moves the centre by 10 in y and not in x.
    const TmPoint<int> centre(roundHalfUp(a * m_cos - b * m_sin) + m_centreX,
                              roundHalfUp(b * m_cos + a * m_sin) + m_centreY);
    m_view.setView(&centre, &zoom, nullptr, &tilt);
}

// ---- Tracer ---------------------------------------------------------------------------------

TmSize<int> Tracer::bendSize(int y, int width) const
{
    return m_pScreener ? m_pScreener->bendSize(y, width) : TmSize<int>(width, width);
}

// Computes the four corners of the band that a segment covers, with a width of its own at each end
// when there is a screener. After a false return the corners are still those of an earlier
// segment, so the result has to be checked before they are used.
bool Tracer::setSegment(const TmPoint<int>* points, int width)
{
    m_start = points[0];
    m_end = points[1];
    const std::int64_t x1 = m_start.x, y1 = m_start.y, x2 = m_end.x, y2 = m_end.y;
    const std::int64_t dx = x2 - x1, dy = y2 - y1;
    m_delta = TmSize<int>(static_cast<int>(dx), static_cast<int>(dy));
    const std::int64_t length = static_cast<std::int64_t>(velm::sqrtInt64(std::uint64_t(4 * (dx * dx + dy * dy))));
    m_length2 = static_cast<int>(std::min<std::int64_t>(length, 2147483647));
    const auto point = [](std::int64_t x, std::int64_t y) { return TmPoint<int>(int(x), int(y)); };
    if (!m_pScreener) {
        m_maxWidth = width;
        if (length == 0)
            return false;
        // The full width is split as ox / 2 and ox / 2 - ox, so an odd width loses nothing: 5
        // becomes 2 and -3. From (0,0) to (100,0) with width 10, length is 200, oy is 10 and the
        // corners lie at y -5 and 5.
        const std::int64_t ox = dy * width * 2 / length, oy = dx * width * 2 / length;
        m_corners = {point(x1 + ox / 2, y1 + oy / 2 - oy), point(x1 + ox / 2 - ox, y1 + oy / 2),
                     point(x2 + ox / 2 - ox, y2 + oy / 2), point(x2 + ox / 2, y2 + oy / 2 - oy)};
        return true;
    }
    m_startBend = bendSize(m_start.y, width);
    m_endBend = bendSize(m_end.y, width);
    const double bw1 = m_startBend.cx, bh1 = m_startBend.cy, bw2 = m_endBend.cx, bh2 = m_endBend.cy;
    const double fdx = double(dx), fdy = double(dy);
    // The width follows an ellipse here, as wide as the bend's cx and as high as its cy. For dx
    // 100, dy 0 and a bend of 10 by 6, l1 is 1200 and the offset h1 * dx / l1 is 36 * 100 / 1200 =
    // 3, half the height.
    const std::int64_t l1 =
        std::llround(std::floor(2 * std::sqrt(fdy * fdy * bw1 * bw1 + fdx * fdx * bh1 * bh1) + 0.5));
    const std::int64_t l2 =
        std::llround(std::floor(2 * std::sqrt(fdy * fdy * bw2 * bw2 + fdx * fdx * bh2 * bh2) + 0.5));
    // A band less than one unit wide at both ends is left out; a zero l1 or l2 would also be
    // divided by below.
    if (l1 == 0 || l2 == 0 || length == 0 || (length > l1 && length > l2))
        return false;
    m_maxWidth = static_cast<int>(std::max(l1, l2) / length);
    const std::int64_t w1 = std::int64_t(m_startBend.cx) * m_startBend.cx,
                       h1 = std::int64_t(m_startBend.cy) * m_startBend.cy;
    const std::int64_t w2 = std::int64_t(m_endBend.cx) * m_endBend.cx, h2 = std::int64_t(m_endBend.cy) * m_endBend.cy;
    m_corners = {point((x1 * l1 + w1 * dy) / l1, (y1 * l1 - h1 * dx) / l1),
                 point((x1 * l1 - w1 * dy) / l1, (y1 * l1 + h1 * dx) / l1),
                 point((x2 * l2 - w2 * dy) / l2, (y2 * l2 + h2 * dx) / l2),
                 point((x2 * l2 + w2 * dy) / l2, (y2 * l2 - h2 * dx) / l2)};
    return true;
}

Tracer::CapData Tracer::capStart() const
{
    return CapData{m_corners[0], m_corners[1], m_delta, m_startBend, m_length2};
}

Tracer::CapData Tracer::capEnd() const
{
    return CapData{m_corners[2], m_corners[3], TmSize<int>(-m_delta.cx, -m_delta.cy), m_endBend, m_length2};
}

void Tracer::segmentPoints(TmPoint<int>* out) const
{
    std::copy(m_corners.begin(), m_corners.end(), out);
}

// ---- ViewBase -------------------------------------------------------------------------------

ViewBase::ViewBase()
    : m_pScreenProjector(std::make_unique<convertor::ScreenProjector>()), m_pTracer(std::make_unique<Tracer>())
{
    m_pScreenProjector->setCalculateRecipe("[Null()]");
    m_pProjector = m_pScreenProjector.get();
}

ViewBase::~ViewBase() = default;

// The level only rises here, so a weaker request does not cancel a stronger one. The draw stamp
// goes up even if the level is already that high.
void ViewBase::forceProcess(ProcessMapData level)
{
    if (level >= ProcessDraw)
        ++m_drawStamp;
    if (m_processLevel < level)
        m_processLevel = level;
}

void ViewBase::setPixelRatio(double ratio)
{
    ratio = ratio > 0.0 && std::isfinite(ratio) ? ratio : 1.0;
    if (ratio == m_pixelRatio)
        return;
    m_pixelRatio = ratio;
    forceProcess(ProcessMeat);
}

void ViewBase::useDevicePixels(bool use)
{
    if (use == m_devicePixels || (use && (m_pixelRatio == 1.0 || !validSize())))
        return;
    m_devicePixels = use;
    if (use) {
        // The window size is set aside as it is, since dividing back could miss it by rounding:
        // 101 pixels at a ratio of 1.5 become 152.
        m_windowSize = m_screenSize;
        m_screenSize = TmSize<int>(static_cast<int>(std::lround(m_screenSize.cx * m_pixelRatio)),
                                   static_cast<int>(std::lround(m_screenSize.cy * m_pixelRatio)));
    } else {
        // The same ground either way: the outline on the earth stays as it is.
        m_screenSize = m_windowSize;
    }
    resetProjector();
    updateScreener();
}

void ViewBase::resetProjector()
{
    const double ratio = m_devicePixels ? m_pixelRatio : 1.0;
    // The projector stands at the anchor, not at the current centre; the shift makes up the
    // difference, so a moved plan view differs from the earlier one by whole pixels only.
    m_pScreenProjector->reset(m_screenSize, m_anchor, ratio);
    // A shift exists only at a whole pixel ratio (see setView): whole device pixels too.
    m_pScreenProjector->setShift(TmSize<int>(static_cast<int>(std::lround(m_shift.cx * ratio)),
                                             static_cast<int>(std::lround(m_shift.cy * ratio))));
}

TmPoint<int> ViewBase::devicePoint(const TmPoint<int>& point) const
{
    if (m_pixelRatio == 1.0)
        return point;
    return TmPoint<int>(static_cast<int>(std::lround(point.x * m_pixelRatio)),
                        static_cast<int>(std::lround(point.y * m_pixelRatio)));
}

void ViewBase::updateScreener()
{
    m_pTracer->resetScreener(m_pScreenProjector->perspective() ? m_pScreenProjector.get() : nullptr);
}

void ViewBase::rebuildShape()
{
    const int w = m_screenSize.cx, h = m_screenSize.cy;
    const TmPoint<int> screen[16] = {{0, 0},     {w / 4, 0},     {w / 2, 0}, {3 * w / 4, 0}, {w, 0},     {w, h / 4},
                                     {w, h / 2}, {w, 3 * h / 4}, {w, h},     {3 * w / 4, h}, {w / 2, h}, {w / 4, h},
                                     {0, h},     {0, 3 * h / 4}, {0, h / 2}, {0, h / 4}};
    for (int i = 0; i < 16; ++i) {
        m_geoPoints[static_cast<std::size_t>(i)] = screen[i];
        m_pScreenProjector->projectB(m_geoPoints[static_cast<std::size_t>(i)]);
    }
    m_geoShape.setPoints(m_geoPoints.data(), 16);
}

bool ViewBase::setView(const TmPoint<int>* centre, int* zoom, double* rotation, double* tilt)
{
    if (!validSize())
        return false;
    m_prevParams = m_params;
    if (centre) {
        m_params.m_centreX = centre->x;
        m_params.m_centreY = centre->y;
    }
    if (zoom)
        m_params.m_zoom = *zoom;
    if (rotation)
        m_params.m_rotation = *rotation;
    if (tilt)
        m_params.m_tilt = *tilt;
    // A call that changes no parameter still applies, since the limits or the screen size may have
    // changed, as in resize.
    if (m_params == m_prevParams)
        return apply(m_params);
    // A plan view moved at a whole pixel ratio: the picture moves by whole pixels.
    const bool pan = m_params.m_zoom == m_prevParams.m_zoom && m_params.m_rotation == m_prevParams.m_rotation &&
                     m_params.m_tilt == m_prevParams.m_tilt && m_prevParams.m_tilt == 0.0 &&
                     m_pixelRatio == std::floor(m_pixelRatio) && !m_devicePixels;
    // A pan raises the level without forceProcess, so m_drawStamp stays as it is.
    if (pan) {
        if (m_processLevel < ProcessMeat)
            m_processLevel = ProcessMeat;
    } else {
        forceProcess(ProcessMeat);
    }
    return apply(m_params, pan);
}

bool ViewBase::apply(const convertor::ViewParameters& params, bool pan)
{
    const TmPoint<int> from = m_prevParams.centre();
    m_params = params;
    double& rotation = m_params.m_rotation;
    // An infinite rotation would never leave the loops below. They bring the angle into 0 to two
    // pi: -1 becomes 5.283.
    if (!std::isfinite(rotation))
        rotation = 0.0;
    while (rotation < 0.0)
        rotation += kTwoPi;
    while (rotation > kTwoPi)
        rotation -= kTwoPi;
    // The smallest zoom wins over the largest where the two limits cross.
    if (m_params.m_zoom < m_minZoom)
        m_params.m_zoom = m_minZoom;
    else if (m_params.m_zoom > m_maxZoom)
        m_params.m_zoom = m_maxZoom;
    if (m_params.m_tilt > kMaxTilt)
        m_params.m_tilt = kMaxTilt;
    else if (!(m_params.m_tilt >= 0.0))
        m_params.m_tilt = 0.0;
    const TmRect<int>& b = mapBoundary();
    // An invalid centre means that none has been set: the centre of a view of the whole boundary
    // is taken, but not its zoom.
    if (m_params.centre() == TmPoint<int>::invalid()) {
        const convertor::ViewParameters whole =
            m_pScreenProjector->generateParameters(b, m_params.m_rotation, m_params.m_tilt);
        m_params.m_centreX = whole.m_centreX;
        m_params.m_centreY = whole.m_centreY;
    } else if (!emptyRect(b)) {
        m_params.m_centreX = m_params.m_centreX > b.x1 ? b.x1 : std::max(m_params.m_centreX, b.x0);
        m_params.m_centreY = m_params.m_centreY > b.y1 ? b.y1 : std::max(m_params.m_centreY, b.y0);
    }
    // The pixels between the old centre and the new one, both where the current projection
    // shows them; far moves (and a first view) start a new anchor.
    TmPoint<int> to = m_params.centre(), was = from;
    // Has to come before resetProjector, while the projector still shows the old view. Without a
    // pan both points stay in earth coordinates, and the shift worked out from them is not used.
    if (pan && was != TmPoint<int>::invalid()) {
        m_pScreenProjector->projectF(to);
        m_pScreenProjector->projectF(was);
    }
    constexpr std::int64_t kFarthest = 1 << 24;
    // Adds to the shift so far: from 5, a new centre shown 10 pixels right of the old one gives
    // 15. 64 bits keep the sum from overflowing before its size is tested.
    const std::int64_t shiftX = std::int64_t(m_shift.cx) + to.x - was.x,
                       shiftY = std::int64_t(m_shift.cy) + to.y - was.y;
    if (pan && was != TmPoint<int>::invalid() && to != TmPoint<int>::invalid() && std::abs(shiftX) < kFarthest &&
        std::abs(shiftY) < kFarthest) {
        m_shift = TmSize<int>(static_cast<int>(shiftX), static_cast<int>(shiftY));
    } else if (!(m_params == m_prevParams) || m_anchor.centre() == TmPoint<int>::invalid()) {
        // A fresh anchor is taken only for a changed view or for the first one; applying the same
        // view again keeps the shift and thereby the picture.
        m_anchor = m_params;
        m_shift = TmSize<int>(0, 0);
    }
    // The order matters: the screener, the scroller pages and the outline are all worked out with
    // the projector set here.
    resetProjector();
    updateScreener();
    if (m_pDriver)
        m_pDriver->reset(m_params);
    rebuildShape();
    m_lastPredicted = TmPoint<int>::invalid();
    return true;
}

bool ViewBase::resize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    if (m_screenSize == TmSize<int>(width, height))
        return true;
    m_screenSize = TmSize<int>(width, height);
    // The largest zoom is the one that shows the whole boundary on the new screen, so the
    // projector needs the new size first. The setView at the end puts the actual view back and
    // limits its zoom.
    m_pScreenProjector->reset(m_screenSize, convertor::ViewParameters());
    updateScreener();
    m_maxZoom = m_pScreenProjector->generateParameters(mapBoundary(), m_params.m_rotation, m_params.m_tilt).m_zoom;
    forceProcess(ProcessMeat);
    return setView(nullptr, nullptr, nullptr, nullptr);
}

void ViewBase::setMapProjection(const char* recipe, const TmRect<int>& boundary)
{
    m_pScreenProjector->setCalculateRecipe(recipe);
    m_pScreenProjector->setBoundary(boundary);
    // The shift was counted in pixels of the former projection, so it starts again at zero from
    // the current view. Scrollers and outline follow with the next setView.
    m_anchor = m_params;
    m_shift = TmSize<int>(0, 0);
    if (validSize())
        resetProjector();
    m_maxZoom = m_pScreenProjector->generateParameters(boundary, m_params.m_rotation, m_params.m_tilt).m_zoom;
}

int ViewBase::requiredZoom(const TmRect<int>& rect) const
{
    return m_pScreenProjector->generateParameters(rect, m_params.m_rotation, m_params.m_tilt).m_zoom;
}

bool ViewBase::changeWinView(int left, int top, int right, int bottom)
{
    if (!validSize())
        return false;
    TmPoint<int> centre((left + right) / 2, (top + bottom) / 2);
    // The larger ratio is taken so that the whole frame fits. On an 800 by 600 screen a frame of
    // 400 by 150 gives 0.5 and 0.25, so the zoom is halved.
    const double factor = std::max(double(bottom - top) / m_screenSize.cy, double(right - left) / m_screenSize.cx);
    const double zoomed = m_params.m_zoom * factor;
    int zoom = zoomed >= 2147483647.0 ? 2147483647 : roundHalfUp(zoomed);
    convertCoord(centre, ScreenToEarth);
    return setView(&centre, &zoom, nullptr, nullptr);
}

bool ViewBase::predictView(const TmPoint<int>& position, const TmRect<int>& keepIn, double rotation)
{
    const TmPoint<int> invalid = TmPoint<int>::invalid();
    // A small move is passed over while the last position is still in the visible outline. After
    // another change of view m_lastPredicted is invalid, and the position is looked at anew.
    if (m_lastPredicted != invalid && m_geoShape.isPtInArea(m_lastPredicted, -1) &&
        velm::orthodrome(m_lastPredicted, position) < 8.0)
        return false;
    const double current = m_params.m_rotation;
    double r = rotation;
    if (rotation == DoNotRotate) {
        r = current;
    } else if (rotation == PredictRotation) {
        r = current;
        if (m_lastPredicted != invalid) {
            TmPoint<int> now = position, last = m_lastPredicted;
            convertCoord(now, EarthToPlanar);
            convertCoord(last, EarthToPlanar);
            // Equal points have no direction. Otherwise the map turns against the direction of
            // travel, but only for a difference above five degrees, so small wavering does not
            // turn it.
            if (now != last) {
                const double turned = -(now - last).azimuth();
                if (velm::angleDifference(turned, current) > kFiveDegrees)
                    r = turned;
            }
        }
    }
    TmPoint<int> s = position;
    convertCoord(s, EarthToScreen);
    const TmPoint<int> c(keepIn.ctx(), keepIn.cty());
    bool outside = false;
    if (s == invalid || emptyRect(keepIn)) {
        s = c;
        outside = true;
    } else {
        outside = s.x < keepIn.x0 || s.x > keepIn.x1 || s.y < keepIn.y0 || s.y > keepIn.y1;
    }
    TmPoint<int> target = s;
    if (outside) {
        // 64-bit: a position far off the screen has pixel values near the 32-bit limits.
        const auto across = [](int centre, int shown) {
            // Puts the position on the other side of the centre at three quarters of its distance.
            // With centre 400 and position 800 it gives (2800 - 2400) / 4 = 100.
            return static_cast<int>(std::clamp<std::int64_t>((7 * std::int64_t(centre) - 3 * std::int64_t(shown)) / 4,
                                                             -2147483647 - 1, 2147483647));
        };
        // When the view may turn, the position goes to the middle of the frame's lower edge
        // instead.
        target =
            rotation == DoNotRotate ? TmPoint<int>(across(c.x, s.x), across(c.y, s.y)) : TmPoint<int>(c.x, keepIn.y1);
    } else if (!(velm::angleDifference(current, r) > kOneDegree)) {
        m_lastPredicted = position;
        return false;
    }
    // A position still inside the frame keeps its pixel, since target is then s, and the map turns
    // around it.
    convertor::ViewParameters p =
        m_pScreenProjector->generateParameters(position, target, m_params.m_zoom, r, m_params.m_tilt);
    const TmPoint<int> centre = p.centre();
    setView(&centre, &p.m_zoom, &p.m_rotation, &p.m_tilt);
    // Set after setView, because apply clears it.
    m_lastPredicted = position;
    return true;
}

void ViewBase::convertCoord(TmPoint<int>& point, ConvertCoordMode mode) const
{
    convertor::ScreenProjector& projector = *m_pScreenProjector;
    switch (mode) {
    case ScreenToPlanar:
        projector.projectScreenPlanar(point);
        break;
    case PlanarToScreen:
        projector.projectPlanarScreen(point);
        break;
    case EarthToPlanar:
        projector.projectEarthPlanar(point);
        break;
    case PlanarToEarth:
        projector.projectPlanarEarth(point);
        break;
    case EarthToScreen:
        projector.projectF(point);
        break;
    case ScreenToEarth:
        projector.projectB(point);
        break;
    default:
        break;
    }
}

TmPoint<int>& ViewBase::convertCoord(TmPoint<int>& out, const TmPoint<int>& in, ConvertCoordMode mode) const
{
    out = in;
    convertCoord(out, mode);
    return out;
}

void ViewBase::setScrollers(Scroller* horizontal, Scroller* vertical, Scroller* zoom, Scroller* tilt)
{
    m_pDriver.reset();
    if (horizontal || vertical || zoom || tilt)
        m_pDriver = std::make_unique<ViewDriver>(*this, horizontal, vertical, zoom, tilt);
}

void ViewBase::processScrollers(bool acceleration)
{
    if (!m_pDriver)
        return;
    m_drawAcceleration = acceleration;
    m_pDriver->processScrollers();
    // Asked for in addition to setView, which requests nothing when the scrollers leave the view
    // unchanged.
    forceProcess(ProcessMeat);
}

void ViewBase::useDrawAcceleration(bool acceleration)
{
    m_drawAcceleration = acceleration;
    forceProcess(ProcessMeat);
}

// ---- Shape ----------------------------------------------------------------------------------

namespace {

const TmRect<int> kWholePlane(-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647);

} // namespace

Shape::Shape(convertor::PlanarProjector& projector, velm::Runner* runner)
    : m_projector(projector), m_pPlanarBorder(std::make_unique<geometry::Border>(kWholePlane)),
      m_pLatlonBorder(std::make_unique<geometry::Border>(kWholePlane)),
      m_pPlanarZone(std::make_unique<geometry::VectorFindC>()),
      m_pLatlonZone(std::make_unique<geometry::VectorFindC>()), m_pRunner(runner)
{
}

// The finders are not copied but made new and then set to this object's own points.
Shape::Shape(const Shape& other)
    : m_projector(other.m_projector), m_pPlanarBorder(std::make_unique<geometry::Border>(*other.m_pPlanarBorder)),
      m_pLatlonBorder(std::make_unique<geometry::Border>(*other.m_pLatlonBorder)),
      m_pPlanarZone(std::make_unique<geometry::VectorFindC>()),
      m_pLatlonZone(std::make_unique<geometry::VectorFindC>()), m_pRunner(other.m_pRunner), m_useZone(other.m_useZone),
      m_planarPoints(other.m_planarPoints), m_latlonPoints(other.m_latlonPoints)
{
    pointFinders();
}

Shape& Shape::operator=(const Shape& other)
{
    if (this == &other)
        return *this;
    *m_pPlanarBorder = *other.m_pPlanarBorder;
    *m_pLatlonBorder = *other.m_pLatlonBorder;
    m_pRunner = other.m_pRunner;
    m_useZone = other.m_useZone;
    m_planarPoints = other.m_planarPoints;
    m_latlonPoints = other.m_latlonPoints;
    pointFinders();
    return *this;
}

Shape::~Shape() = default;

// Has to run after each change of either point set, since the finders are given an address and a
// count.
void Shape::pointFinders()
{
    m_pPlanarZone->setPoints(m_planarPoints.data(), static_cast<unsigned>(m_planarPoints.count()));
    m_pLatlonZone->setPoints(m_latlonPoints.data(), static_cast<unsigned>(m_latlonPoints.count()));
}

void Shape::init(InitMode mode, const geometry::VectorC& outline)
{
    // Both sets start as the same outline; then only the side that mode does not name is
    // projected. The counts are read after that, so they are those of the projected set.
    m_planarPoints.insert(outline.points(), static_cast<int>(outline.count()));
    m_latlonPoints.insert(outline.points(), static_cast<int>(outline.count()));
    if (mode == LatlonSide)
        m_projector.projectF(m_planarPoints, dmArea);
    else
        m_projector.projectB(m_latlonPoints, dmArea);
    m_useZone = true;
    pointFinders();
    m_pPlanarBorder->init(m_planarPoints.data(), static_cast<unsigned>(m_planarPoints.count()));
    m_pLatlonBorder->init(m_latlonPoints.data(), static_cast<unsigned>(m_latlonPoints.count()));
}

void Shape::init(InitMode mode, int left, int top, int right, int bottom)
{
    const TmRect<int> rect(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
    if (mode == PlanarSide) {
        *m_pPlanarBorder = rect;
        // If no sample can be converted, the other side becomes the whole plane, so nothing is cut
        // away by it.
        const TmRect<int> back = envelope(rect, false);
        *m_pLatlonBorder = emptyRect(back) ? kWholePlane : back;
    } else {
        *m_pLatlonBorder = rect;
        const TmRect<int> forward = envelope(rect, true);
        *m_pPlanarBorder = emptyRect(forward) ? kWholePlane : forward;
    }
    m_useZone = false;
    m_planarPoints.clear(false);
    m_latlonPoints.clear(false);
    pointFinders();
}

// The projector's own point conversions (virtual), so that a screen projector gives pixels.
// Eight samples an edge: the areas loaded are small against the curvature of any projection,
// and a flat or tilted screen maps straight edges to straight edges.
TmRect<int> Shape::envelope(const TmRect<int>& rect, bool forward) const
{
    constexpr int kSteps = 8;
    geometry::Border border;
    // In double, because the difference of two ints can exceed an int, as for the whole plane.
    const double w = double(rect.x1) - rect.x0, h = double(rect.y1) - rect.y0;
    const auto take = [&](double x, double y) {
        TmPoint<int> p(roundHalfUp(x), roundHalfUp(y));
        forward ? m_projector.projectF(p) : m_projector.projectB(p);
        if (p != TmPoint<int>::invalid())
            border.enlarge(p);
    };
    for (int i = 0; i <= kSteps; ++i) {
        const double f = double(i) / kSteps;
        take(rect.x0 + f * w, rect.y0);
        take(rect.x0 + f * w, rect.y1);
        take(rect.x0, rect.y0 + f * h);
        take(rect.x1, rect.y0 + f * h);
    }
    return border.isEmpty() && border.x1() > border.x2() ? TmRect<int>() : border.rect();
}

// ---- DataSet --------------------------------------------------------------------------------

DataSet::DataSet(std::uint16_t category, const std::vector<std::uint16_t>& models) : m_idCategory(category)
{
    // An empty list stands for all models, not for none.
    if (models.empty()) {
        m_models.set();
        return;
    }
    for (std::uint16_t model : models)
        m_models.set(model); // std::out_of_range above 255
}

} // namespace magma
