#include "crust/view_core.h"

#include "crust/accessor_dynamite.h"
#include "crust/accessor_map_layer.h"
#include "crust/strip_canvas.h"
#include "magma/data_provider.h"
#include "ptolemaios/album.h"
#include "ptolemaios/canvas.h"
#include "ptolemaios/drawer.h"
#include "ptolemaios/eclipse.h"
#include "ptolemaios/overlays.h"
#include "ptolemaios/pixmap.h"
#include "ptolemaios/pools.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// A pan of a plan view: the picture already drawn moved by whole pixels, only the strip that came
// into view drawn anew; the labels placed kept, moved with the map, and those of the strip added.

namespace crust {

namespace {

// The pixels about its area that the picture of a strip drawn alone holds (what is drawn beyond
// them falls off its edge): its lines and areas are cut where the whole window cuts them, and an
// area's frame is marked only where the pixel's neighbours lie in the picture.
constexpr int kStripMargin = 2;
// How far a map text may run from its point at the least, once the view drew texts.
constexpr int kTextReach = 64;

} // namespace

void ViewCore::keepPanBase(bool separate)
{
    m_panBase = PanBase();
    // Only a plan view moves by whole pixels (see ViewBase::setView).
    if (!m_pTracer->is2D() || m_pixelRatio != std::floor(m_pixelRatio))
        return;
    if (separate) {
        if (!m_pBase)
            m_pBase = std::make_unique<ptolemaios::Pixmap>();
        if (m_pBase->width() != m_canvas.width() || m_pBase->height() != m_canvas.height())
            m_pBase->init(m_canvas.size());
        if (!m_pBase->pixels())
            return;
        std::memcpy(m_pBase->pixels(), m_canvas.pixels(),
                    static_cast<std::size_t>(m_canvas.width()) * static_cast<std::size_t>(m_canvas.height()) *
                        sizeof(velm::Colour));
    } else {
        m_pBase.reset();
    }
    m_panBase.valid = true;
    m_panBase.separate = separate;
    m_panBase.stamp = m_drawStamp;
    m_panBase.size = m_screenSize;
    m_panBase.anchor = m_anchor;
    m_panBase.ratio = m_pixelRatio;
    m_panBase.acceleration = m_drawAcceleration;
    m_panBase.shift = m_pScreenProjector->shift();
}

int ViewCore::pictureReach() const
{
    int reach = 0;
    const int zoom = m_drawerCabinet.zoom();
    const double ratio = m_drawerCabinet.pixelRatio();
    for (const auto& [id, layer] : m_layers) {
        ptolemaios::DrawerFarm* farm = m_drawerCabinet[id];
        if (!farm || !layer->show())
            continue;
        // A text beyond the edge may run farther than those in view: at least kTextReach.
        if (layer->meaning() == dmText && layer->textReach() > 0)
            reach = std::max({reach, layer->textReach(), kTextReach});
        if (layer->meaning() != dmIcon)
            continue;
        // A picture is drawn with its hot spot on its point, scaled with it. One of a map category
        // gives way to those whose pictures its own would overlap (see AccessorMapLayer::giveWay):
        // whether it shows depends on pictures twice as far again.
        const int crowd = id < magma::CategorySet::firstUser() ? 3 : 1;
        for (const auto& [key, drawer] : farm->drawers()) {
            if (std::get<1>(key) != dmIcon || std::get<2>(key) != dpMain || !drawer->resetFace(zoom, ratio))
                continue;
            const ptolemaios::PixmapData& picture =
                drawer->album().picturePixmap(drawer->param(ptolemaios::Properties::IdPicture));
            const TmSize<int> size = ptolemaios::Eclipse::iconSize(*drawer);
            if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
                continue;
            const int x =
                static_cast<int>(std::llround(static_cast<double>(size.cx) * picture.hotSpot().x / picture.width()));
            const int y =
                static_cast<int>(std::llround(static_cast<double>(size.cy) * picture.hotSpot().y / picture.height()));
            reach = std::max(
                reach, crowd * std::max({std::abs(x), std::abs(size.cx - x), std::abs(y), std::abs(size.cy - y)}));
        }
    }
    return reach;
}

bool ViewCore::panPicture()
{
    const PanBase& base = m_panBase;
    if (!base.valid || !m_pTracer->is2D() || base.stamp != m_drawStamp || base.size != m_screenSize ||
        !(base.anchor == m_anchor) || base.ratio != m_pixelRatio || base.acceleration != m_drawAcceleration ||
        (!base.separate && m_pDrawTool->blinkState()))
        return false;
    const TmSize<int> shift = m_pScreenProjector->shift();
    const int dx = shift.cx - base.shift.cx, dy = shift.cy - base.shift.cy;
    const int width = m_screenSize.cx, height = m_screenSize.cy;
    if (std::abs(dx) >= width || std::abs(dy) >= height)
        return false;
    m_canvas.startDraw(m_screenSize);
    if (m_canvas.width() != width || m_canvas.height() != height || !m_canvas.pixels()) {
        m_canvas.finishDraw();
        m_panBase.valid = false;
        return false;
    }
    ptolemaios::PixmapData& picture = base.separate ? static_cast<ptolemaios::PixmapData&>(*m_pBase) : m_canvas;
    m_pStripCanvas->setColourBackground(m_drawerCabinet.colourBackground());
    m_pHorizon->setColour(m_drawerCabinet.colourHorizon());
    m_drawerCabinet.setZoom(m_params.m_zoom);
    m_drawerCabinet.setPixelRatio(m_pixelRatio);

    // The kept pixels move against the shift: what showed at (x, y) now shows at (x - dx, y - dy).
    // The picture's rows follow each other without a gap, so one move of it all takes them: the
    // pixels that wrap round into the next or the last row fall in the columns and rows that are
    // drawn anew below, and a single move costs less than one a row.
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(dy) * width + dx;
    const std::size_t moved = (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) -
                               static_cast<std::size_t>(std::abs(offset))) *
                              sizeof(velm::Colour);
    velm::Colour* const pixels = picture.pixels();
    if (offset > 0)
        std::memmove(pixels, pixels + offset, moved);
    else if (offset < 0)
        std::memmove(pixels - offset, pixels, moved);

    // The labels placed stay where they are on the map, drawn in the picture kept; those of what
    // comes into view join them (see drawArea).
    if (m_pDynamite)
        m_pDynamite->moveScene(TmSize<int>(-dx, -dy));

    // Strokes, pictures, texts and frames across a strip's inner edge are drawn whole from as far
    // as they reach on.
    int widest = 0;
    for (const auto& [id, layer] : m_layers)
        if (ptolemaios::DrawerFarm* farm = m_drawerCabinet[id])
            widest = std::max(widest, farm->maxActiveDimension());
    const int reach = pictureReach();
    const int margin = std::max(widest, reach) + kStripMargin;
    const std::size_t accessors = mapAccessorCount();
    // A picture is not the map at the window's edges: pictures and texts beyond an edge are left
    // out and an area's frame ends there. So beside what came into view, a band of the kept
    // picture along its old edge is drawn again, and a band along the window's edge on the other
    // side, as the window's own edge draws it. Each run of columns (all rows) first, then the runs
    // of rows over the columns left. The bands reach as far as an edge's effects do. (Lines and
    // areas are cut far beyond the edge, where the cut changes no pixel inside; but their dashes
    // are counted, and a thin line is stepped, from the cut, so the kept picture may show such a
    // line a pixel off here and there, as the earlier window drew it.)
    const int band = std::max(widest, reach) + kStripMargin;
    int left = 0, right = width;
    // Labels are placed anew only for what came into view (in the first area of each direction
    // below); the far bands keep theirs.
    const TmRect<int> none(0, 0, -1, -1);
    const auto columns = [&](int x0, int x1, const TmRect<int>& cameIn) {
        x0 = std::max(x0, left);
        x1 = std::min(x1, right);
        if (x0 >= x1)
            return;
        drawArea(TmRect<int>(x0, 0, x1, height), margin, accessors, picture, cameIn);
        if (x0 == left)
            left = x1;
        else
            right = x0;
    };
    const auto rows = [&](int y0, int y1, const TmRect<int>& cameIn) {
        y0 = std::max(y0, 0);
        y1 = std::min(y1, height);
        if (y0 < y1 && left < right)
            drawArea(TmRect<int>(left, y0, right, y1), margin, accessors, picture, cameIn);
    };
    if (dx > 0) {
        columns(width - dx - band, width, TmRect<int>(width - dx, 0, width, height));
        columns(0, band, none);
    } else if (dx < 0) {
        columns(0, -dx + band, TmRect<int>(0, 0, -dx, height));
        columns(width - band, width, none);
    }
    if (dy > 0) {
        rows(height - dy - band, height, TmRect<int>(0, height - dy, width, height));
        rows(0, std::min(band, height - dy - band), none);
    } else if (dy < 0) {
        rows(0, -dy + band, TmRect<int>(0, 0, width, -dy));
        rows(std::max(height - band, -dy + band), height, none);
    }
    // A text that came into view may run farther than the texts drawn before: the bands fell
    // short of it, and the whole view is drawn instead.
    if (pictureReach() > reach) {
        m_canvas.finishDraw();
        m_panBase.valid = false;
        return false;
    }
    m_layersPartial = dx != 0 || dy != 0;
    m_panBase.shift = shift;
    if (m_pDynamite)
        m_pDynamite->joinScene(TmPoint<int>(0, 0), TmRect<int>(0, 0, width, height));

    if (base.separate) {
        // The other accessors draw over a copy of the moved map, as in a full drawing.
        const std::size_t bytes =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(velm::Colour);
        const bool snapshotFits =
            m_pSnapshot && m_pSnapshot->width() == width && m_pSnapshot->height() == height && m_pSnapshot->pixels();
        bool takeSnapshot = snapshotFits;
        m_pDrawTool->setPatternOrigin(TmPoint<int>(shift.cx, shift.cy));
        m_pDrawTool->init(false);
        std::memcpy(m_pDrawTool->pixels(), m_pBase->pixels(), bytes);
        drawAccessors(accessors, takeSnapshot, m_pAccessors->accessors().size());
    }
    m_canvas.finishDraw();
    return true;
}

void ViewCore::drawArea(const TmRect<int>& area, int margin, std::size_t accessors, ptolemaios::PixmapData& picture,
                        const TmRect<int>& cameIn)
{
    const int width = m_screenSize.cx, height = m_screenSize.cy;
    const TmRect<int> load(std::max(area.x0 - margin, 0), std::max(area.y0 - margin, 0),
                           std::min(area.x1 + margin, width), std::min(area.y1 + margin, height));
    const TmRect<int> buffer(std::max(area.x0 - kStripMargin, 0), std::max(area.y0 - kStripMargin, 0),
                             std::min(area.x1 + kStripMargin, width), std::min(area.y1 + kStripMargin, height));
    const TmSize<int> shift = m_pScreenProjector->shift();
    const TmSize<int> screen = m_screenSize;
    // The strip is a view of its own whose pixels fall exactly on the picture's. It loads what
    // reaches into its area from as far as the margin, but draws only about its area: the fills
    // and frames of the pixels beyond would be thrown away.
    m_screenSize = TmSize<int>(buffer.x1 - buffer.x0, buffer.y1 - buffer.y0);
    m_strip = load;
    m_stripOrigin = TmPoint<int>(buffer.x0, buffer.y0);
    m_stripCameIn = cameIn;
    m_stripWindow = screen;
    m_pStripTool->setWindow(TmRect<int>(-buffer.x0, -buffer.y0, width - buffer.x0, height - buffer.y0));
    if (m_pDynamite)
        m_pDynamite->joinScene(TmPoint<int>(buffer.x0, buffer.y0), area);
    m_pStripCanvas->startDraw(m_screenSize);
    if (m_pStripCanvas->pixels()) {
        m_pStripTool->setPatternOrigin(TmPoint<int>(shift.cx + buffer.x0, shift.cy + buffer.y0));
        m_pStripTool->init(true);
        _processMeat(cameIn.x0 < cameIn.x1 && cameIn.y0 < cameIn.y1);
        std::size_t index = 0;
        for (const ptolemaios::Accessor* accessor : m_pAccessors->accessors()) {
            if (index++ >= accessors)
                break;
            if (!(m_drawAcceleration && accessor->isLeftOutWhileDragging()))
                accessor->draw(*m_pStripTool, *this);
        }
        const std::size_t rowBytes = static_cast<std::size_t>(area.x1 - area.x0) * sizeof(velm::Colour);
        for (int y = area.y0; y < area.y1; ++y)
            std::memcpy(&picture.pixel(area.x0, y), &m_pStripCanvas->pixel(area.x0 - buffer.x0, y - buffer.y0),
                        rowBytes);
    }
    m_screenSize = screen;
    m_strip = TmRect<int>(0, 0, -1, -1);
}

} // namespace crust
