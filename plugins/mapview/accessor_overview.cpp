/*
 * Draws the outlines of the map windows on the overview map and finds the window under a point of
 * it. Both tasks take their shapes from outline, so picking follows what is drawn. outline answers
 * with no point, one point or a closed polygon, and the number of points tells the callers which
 * case they have. The zoom counts thousandths of a metre per pixel, so pixels times zoom / 1000
 * give metres on the ground.
 */
#include "plugins/mapview/accessor_overview.h"

#include "plugins/mapview/view_core_qt.h"
#include "plugins/mapview/view_list.h"

#include "common/geometry/vector_find_c.h"
#include "common/velm_math.h"
#include "crust/view_core.h"
#include "ptolemaios/eclipse.h"
#include "ptolemaios/renderer.h"
#include "ptolemaios/renderer_table.h"
#include "ptolemaios/vect_atom.h"

#include <algorithm>
#include <limits>

AccessorOverview::AccessorOverview(const ViewList& views) : ptolemaios::Accessor("Overview", kIdentifier), m_views(views)
{
}

std::vector<TmPoint<int>> AccessorOverview::outline(const ViewCoreQt& window, int overviewZoom)
{
    const geometry::VectorFindC& shape = window.viewCore().geographicShape();
    std::vector<TmPoint<int>> points;
    if (shape.count() == 0)
        return points;
    // Measures from the first border point to the one halfway round, for four corners the diagonal
    // from 0 to 2. At zoom 50000 the limit is 50000 * 12 / 1000 = 600 m.
    if (velm::orthodrome(shape[0], shape[shape.count() / 2]) < overviewZoom * 12.0 / 1000.0) {
        points.push_back(window.viewCore().currView().centre());
        return points;
    }
    points.assign(shape.points(), shape.points() + shape.count());
    // With the closing point a polygon has at least two points, so a size of 1 can only mean the
    // mark of a small window.
    points.push_back(shape[0]);
    return points;
}

ViewCoreQt* AccessorOverview::pick(const ViewList& views, const TmPoint<int>& earth, int overviewZoom)
{
    ViewCoreQt* best = nullptr;
    std::int64_t bestArea = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < views.count(); ++i) {
        ViewCoreQt* window = views.at(i);
        const std::vector<TmPoint<int>> points = outline(*window, overviewZoom);
        if (points.size() == 1) {
            // A small mark wins at once, even over a polygon found earlier in the list; otherwise
            // a large window around it would hide it from picking.
            if (velm::orthodrome(points[0], earth) <= overviewZoom * 6.0 / 1000.0)
                return window;
            continue;
        }
        if (points.empty())
            continue;
        const geometry::VectorFindC polygon(points.data(), static_cast<unsigned>(points.size()));
        if (!polygon.isPtInArea(earth, -1))
            continue;
        const std::int64_t area = polygon.area();
        // Of equal areas the later window wins, which draw also paints later.
        if (area <= bestArea) {
            bestArea = area;
            best = window;
        }
    }
    return best;
}

bool AccessorOverview::draw(ptolemaios::Eclipse& eclipse, const magma::ViewBase& view) const
{
    if (!Accessor::draw(eclipse, view))
        return false;
    ptolemaios::Renderer& layer = eclipse.renderer();
    ptolemaios::VectAtom& atom = eclipse.vectAtom();
    layer.setMode(dmArea);
    // The active window light with a dark frame, the others grey with a black one.
    ptolemaios::RendererTable table;
    table.setColour(0, ptolemaios::RendererTable::slotFill, velm::Colour(255, 255, 255));
    table.setColour(0, ptolemaios::RendererTable::slotFrame, velm::Colour(96, 96, 96));
    table.setColour(1, ptolemaios::RendererTable::slotFill, velm::Colour(176, 176, 176));
    table.setColour(1, ptolemaios::RendererTable::slotFrame, velm::Colour(32, 32, 32));
    const int zoom = view.currView().m_zoom;
    for (int i = 0; i < m_views.count(); ++i) {
        const std::vector<TmPoint<int>> earth = outline(*m_views.at(i), zoom);
        if (earth.empty())
            continue;
        atom.setModel(m_views.isActive(i) ? 0 : 1);
        if (earth.size() == 1) {
            TmPoint<int> p;
            view.convertCoord(p, earth[0], magma::EarthToScreen);
            if (p == TmPoint<int>::invalid())
                continue;
            atom.doCircle(p, 12);
            // The circle reaches 6 pixels to each side: around (100, 80) the touched area is (94,
            // 74) to (106, 86).
            layer.enlargePlayground(TmRect<int>(p.x - 6, p.y - 6, p.x + 6, p.y + 6));
        } else {
            std::vector<TmPoint<int>> screen(earth.size());
            bool converted = true;
            TmRect<int> box;
            for (std::size_t k = 0; k < earth.size() && converted; ++k) {
                view.convertCoord(screen[k], earth[k], magma::EarthToScreen);
                converted = screen[k] != TmPoint<int>::invalid();
                box.x0 = std::min(box.x0, screen[k].x);
                box.y0 = std::min(box.y0, screen[k].y);
                box.x1 = std::max(box.x1, screen[k].x);
                box.y1 = std::max(box.y1, screen[k].y);
            }
            // One point that cannot be converted drops the whole window, since a polygon without
            // it would show false edges. The box may include that point by then, but it is not
            // used.
            if (!converted)
                continue;
            atom.edgePolygon(screen.data(), static_cast<unsigned>(screen.size()));
            atom.doScanLine();
            layer.enlargePlayground(box);
        }
        // Framed and copied window by window, so a later window covers an earlier one where they
        // overlap.
        layer.framise();
        layer.copyTo(eclipse, table, 100);
    }
    return true;
}
