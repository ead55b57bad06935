/*
 * Draws a compass, a logo, a horizon band and a coordinate grid over a map canvas. Each draw
 * method asks Accessor::draw for permission and answers false when it draws nothing. The compass
 * and the logo's built-in mark are first drawn as model numbers into a PixmapVect, and colourise
 * then turns these into colours through a table, so shapes must come before colourise and that
 * before copying. The compass keeps its rendered rose between calls, while the horizon writes to
 * the canvas pixels and the grid uses the canvas's own renderer.
 */
#include "ptolemaios/overlays.h"

#include "common/geometry/rotation.h"
#include "magma/view_base.h"
#include "ptolemaios/eclipse.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace ptolemaios {

namespace {

// A colour's place in the list is its model number, so the order has to match the model numbers
// used when drawing.
RendererTable fillTable(std::initializer_list<velm::Colour> fills)
{
    RendererTable table;
    int model = 0;
    for (const velm::Colour& colour : fills)
        table.setColour(model++, RendererTable::slotFill, colour);
    return table;
}

// Rounds towards minus infinity, where plain division rounds towards zero: -7 / 2 gives -3 with a
// remainder, the signs differ, and the result becomes -4. b must not be 0.
long long floorDiv(long long a, long long b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

// ---- Compass ----

AccessorCompass::AccessorCompass()
    : Accessor("Compass", kOverlay), m_lastAngle(std::numeric_limits<double>::infinity()),
      m_rose(TmSize<int>(kRoseSize, kRoseSize)), m_shim(TmSize<int>(kShimSize, kShimSize))
{
    // The disc does not depend on the angle, so it is rendered just once.
    _renderShim();
}

AccessorCompass::~AccessorCompass() = default;

void AccessorCompass::_renderShim() const
{
    m_shim.drawCircle(TmPoint<int>(30, 30), 58, 0);
    m_shim.framise();
    RendererTable table;
    table.setColour(0, RendererTable::slotFill, velm::Colour(255, 255, 255));
    table.setColour(0, RendererTable::slotFrame, velm::Colour(0, 0, 0));
    m_shim.colourise(table);
}

void AccessorCompass::_renderRose(double angle) const
{
    // The comparison is with the last rendered angle, not the last requested one, so small turns
    // add up: two of 0.003 cause a redraw at the second. The initial infinity makes the first call
    // render.
    if (std::abs(angle - m_lastAngle) < kRedrawAngle)
        return;
    const int s = kRoseSize;
    const int o = s / 2;
    const int t = o - s / 9;
    const int u = o + s / 9;
    // Odd entries are the tips of the arms and even ones the inner corners: for size 55, o is 27,
    // t is 21 and u is 33. The ninth point repeats the first so that star[i + 1] closes the ring.
    TmPoint<int> star[9] = {{t, t}, {o, 0}, {u, t}, {2 * o, o}, {u, u}, {o, 2 * o}, {t, u}, {0, o}, {t, t}};
    // The rose's points are in screen pixels, y down: turning them by the opposite angle turns
    // them the way the view turns the map, so the north arm follows north.
    const geometry::Rotation rotation(-angle);
    for (TmPoint<int>& point : star)
        rotation.rotatePlanar(point.x, point.y, point.x, point.y, o, o);

    // The quadrant the rotation is nearest to picks which half of each arm is lit; whole turns
    // and negative angles land in the same four quadrants.
    const long long degrees = static_cast<long long>(std::floor(angle * 180.0 / std::numbers::pi + 0.5));
    // 100 degrees gives 145 / 90, quadrant 1. For -100 the floor division gives -1, and adding 4
    // before the second remainder makes it 3.
    const int quadrant = static_cast<int>(((floorDiv(degrees + 45, 90) % 4) + 4) % 4);

    m_rose.clear();
    const TmPoint<int> centre(o, o);
    for (int i = 0; i < 8; ++i) {
        // Shifts the shading pattern against the turned star. Skipping 4 swaps light and dark for
        // the last four places: in quadrant 0 the light halves are i = 0, 2, 5 and 7, those facing
        // the upper left. The first two triangles form the north arm and take models 0 and 1, the
        // others 2 and 3.
        int a = (2 * quadrant + i) % 8;
        if (a > 3)
            ++a;
        const int model = (a % 2 == 0 ? 1 : 0) + (i >= 2 ? 2 : 0);
        const TmPoint<int> triangle[3] = {centre, star[i], star[i + 1]};
        m_rose.drawArea(triangle, 3, static_cast<unsigned char>(model));
    }
    static const RendererTable table = fillTable({velm::Colour(224, 32, 32), velm::Colour(224, 160, 160),
                                                  velm::Colour(144, 144, 144), velm::Colour(192, 192, 192)});
    m_rose.colourise(table);
    m_lastAngle = angle;
}

bool AccessorCompass::draw(Eclipse& eclipse, const magma::ViewBase& view) const
{
    if (!Accessor::draw(eclipse, view))
        return false;
    _renderRose(view.currView().m_rotation);
    const int height = eclipse.height();
    // The disc goes first so that the rose lies on top. The rose starts 3 pixels further in, which
    // puts its centre, 27, on the disc's centre, 30.
    m_shim.copyTo(eclipse, TmPoint<int>(2, height - 62), 50);
    m_rose.copyTo(eclipse, TmPoint<int>(5, height - 59));
    return true;
}

// ---- Logo ----

AccessorLogo::AccessorLogo(const PixmapData& picture, int opacity)
    : Accessor("Logo", kOverlay), m_opacity(std::clamp(opacity, 0, 255))
{
    m_logo = picture;
    // With the hot spot in the bottom right corner, draw can place the picture by that corner
    // without knowing its size.
    m_logo.setHotSpot(TmPoint<int>(m_logo.width(), m_logo.height()));
}

AccessorLogo::AccessorLogo(const AccessorLogo& other) : Accessor(other), m_opacity(other.m_opacity)
{
    m_logo = static_cast<const PixmapData&>(other.m_logo);
}

AccessorLogo& AccessorLogo::operator=(const AccessorLogo& other)
{
    Accessor::operator=(other);
    m_logo = static_cast<const PixmapData&>(other.m_logo);
    m_opacity = other.m_opacity;
    return *this;
}

AccessorLogo::~AccessorLogo() = default;

bool AccessorLogo::draw(Eclipse& eclipse, const magma::ViewBase& view) const
{
    if (!Accessor::draw(eclipse, view) || m_logo.isNull())
        return false;
    m_logo.copyTo(eclipse, TmPoint<int>(std::max(eclipse.width() - 10, 0), std::max(eclipse.height() - 10, 0)),
                  m_opacity);
    return true;
}

Pixmap AccessorLogo::orbiskMark()
{
    // A globe with a tilted orbit that passes behind it at the top and in front of it below,
    // and a satellite on the orbit.
    constexpr int kWidth = 48;
    constexpr int kHeight = 32;
    PixmapVect mark(TmSize<int>(kWidth, kHeight));
    const TmPoint<int> centre(24, 16);
    const geometry::Rotation tilt(-0.35);
    std::vector<TmPoint<int>> orbit;
    // 49 points, the last equal to the first, so that the line closes.
    for (int i = 0; i <= 48; ++i) {
        const double a = 2 * std::numbers::pi * i / 48;
        TmPoint<int> point(centre.x + static_cast<int>(std::lround(21 * std::cos(a))),
                           centre.y + static_cast<int>(std::lround(6 * std::sin(a))));
        tilt.rotatePlanar(point.x, point.y, point.x, point.y, centre.x, centre.y);
        orbit.push_back(point);
    }
    // Depth comes from the drawing order: the whole orbit, then the globe over it, then the front
    // half again. Points 0 to 24 are that half, running from angle 0 to pi.
    mark.drawLine(orbit.data(), static_cast<unsigned>(orbit.size()), 2, 1);
    mark.drawCircle(centre, 24, 0);
    mark.drawCircle(TmPoint<int>(20, 12), 8, 2);
    // The front half of the orbit (sin a > 0 runs below the centre).
    mark.drawLine(orbit.data(), 25, 2, 1);
    mark.drawCircle(orbit[6], 6, 3);
    static const RendererTable table = fillTable({velm::Colour(28, 72, 150), velm::Colour(240, 150, 30),
                                                  velm::Colour(90, 140, 210), velm::Colour(250, 200, 60)});
    mark.colourise(table);
    Pixmap result;
    result = static_cast<const PixmapData&>(mark);
    return result;
}

// ---- Horizon ----

AccessorHorizon::AccessorHorizon() : Accessor("Horizon", kOverlay) {}

AccessorHorizon::~AccessorHorizon() = default;

bool AccessorHorizon::draw(Eclipse& eclipse, const magma::ViewBase& view) const
{
    if (!Accessor::draw(eclipse, view) || view.tracer().is2D())
        return false;
    const int width = eclipse.width();
    const int height = eclipse.height();
    const int solid = height / 32;
    const int end = height / 12;
    for (int y = 0; y < solid; ++y)
        std::fill_n(&eclipse.pixel(0, y), width, m_colour);
    // At a height of 640 the solid band has 20 rows and the fade 33, its weight falling from 255
    // to 7. Below 12 rows the fade is empty, so the division by blended is never reached.
    const int blended = end - solid;
    for (int j = 0; j < blended; ++j) {
        velm::Colour* row = &eclipse.pixel(0, solid + j);
        const int weight = (blended - j) * 255 / blended;
        for (int x = 0; x < width; ++x)
            row[x] = row[x].mix(m_colour, weight);
    }
    return true;
}

// ---- Grid ----

AccessorGrid::AccessorGrid(int pitch, int opacity)
    : Accessor("Grid", kOverlay), m_pitch(pitch), m_opacity(std::clamp(opacity, 0, 255))
{
}

AccessorGrid::~AccessorGrid() = default;

void AccessorGrid::setGridOpacity(int opacity)
{
    m_opacity = std::clamp(opacity, 0, 255);
}

// Each limit is one and a half times its step and excludes itself: 89999 gives 60000, but 90000
// already gives 120000.
int AccessorGrid::gridStep(long long distance)
{
    static const struct {
        long long below;
        int step;
    } kSteps[] = {{90000, 60000},     {180000, 120000},   {450000, 300000},    {900000, 600000},
                  {2700000, 1800000}, {5400000, 3600000}, {10800000, 7200000}, {27000000, 18000000}};
    for (const auto& entry : kSteps)
        if (distance < entry.below)
            return entry.step;
    return 36000000;
}

bool AccessorGrid::draw(Eclipse& eclipse, const magma::ViewBase& view) const
{
    if (view.currView().m_zoom < zoomThreshold * 1000 || !Accessor::draw(eclipse, view))
        return false;
    const TmRect<int> outline = view.geographicShape().border();
    const double earthDiagonal = std::hypot(double(outline.x1) - outline.x0, double(outline.y1) - outline.y0);
    const double screenDiagonal = std::hypot(double(eclipse.width()), double(eclipse.height()));
    // A pitch below one pixel would ask for more lines than the view has pixels.
    const long long distance = std::llround(earthDiagonal * std::max(m_pitch, 1) / screenDiagonal);
    const long long g = gridStep(distance);

    // The outline is limited to 180 degrees of longitude and 85 of latitude, then widened to
    // multiples of the step. Negating twice turns the floor into a ceiling: 1000000 at step 600000
    // becomes 1200000.
    const long long x0 = floorDiv(std::max(outline.x0, -648000000), g) * g;
    const long long y0 = floorDiv(std::max(outline.y0, -306000000), g) * g;
    const long long x1 = -floorDiv(-static_cast<long long>(std::min(outline.x1, 648000000)), g) * g;
    const long long y1 = -floorDiv(-static_cast<long long>(std::min(outline.y1, 306000000)), g) * g;
    // Ten pieces per step let a line follow the curve of the projection. The steps divide by ten
    // exactly, so the samples also hit the end of the line.
    const long long sample = g / 10;

    Renderer& layer = eclipse.renderer();
    VectAtom& atom = eclipse.vectAtom();
    layer.setMode(dmLine);
    atom.setModel(0);
    std::vector<TmPoint<int>> points;
    auto drawLine = [&](bool meridian, long long fixed) {
        points.clear();
        const long long from = meridian ? y0 : x0;
        const long long to = meridian ? y1 : x1;
        for (long long v = from; v <= to; v += sample) {
            TmPoint<int> point(static_cast<int>(meridian ? fixed : v), static_cast<int>(meridian ? v : fixed));
            view.convertCoord(point, magma::EarthToScreen);
            // Points that have no place on the screen are left out, and the remaining ones are
            // joined directly.
            if (point != TmPoint<int>::invalid())
                points.push_back(point);
        }
        if (points.size() >= 2)
            atom.doThinLine(points.data(), static_cast<unsigned>(points.size()), 1);
    };
    for (long long x = x0; x <= x1; x += g)
        drawLine(true, x);
    for (long long y = y0; y <= y1; y += g)
        drawLine(false, y);

    layer.enlargePlayground(TmRect<int>(0, 0, view.screenSize().cx, view.screenSize().cy));
    static const RendererTable table = fillTable({velm::Colour(64, 64, 160)});
    layer.copyTo(eclipse, table, m_opacity);
    return true;
}

} // namespace ptolemaios
