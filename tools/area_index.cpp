/*
 * Answers point queries over stored polygons through a hash grid of cells. Adding a polygon only
 * records it with its bounds and size and marks the grid stale; the next query rebuilds the whole
 * grid, so adds are best finished before the first question. The rebuild fills every list in order
 * of size, which lets the smallest-polygon search stop at its first hit. Queries are const yet
 * write this shared mutable state, so the first one after an add must not run beside another.
 */
#include "tools/area_index.h"

#include <algorithm>
#include <cmath>

namespace sheetgen {

namespace {

// Cells of 1/64 degree (about 1.7 km north to south).
constexpr int kCell = 3600000 / 64;
constexpr long long kWideCells = 4096;

int cellOf(int coordinate)
{
    // Rounds down rather than towards zero: -1 and -56250 give cell -1, -56251 gives -2. Plain
    // division would merge the cells on either side of zero.
    return coordinate >= 0 ? coordinate / kCell : -((-coordinate - 1) / kCell) - 1;
}

long long keyOf(int cx, int cy)
{
    // The unsigned cast stops a negative cy from spreading its sign bits over the half that holds
    // cx, so each cell pair has its own key.
    return (static_cast<long long>(cx) << 32) ^ static_cast<unsigned>(cy);
}

} // namespace

void AreaIndex::add(Polygon polygon, std::size_t owner)
{
    // A closed triangle already takes four points, the first one repeated; anything shorter is
    // dropped silently.
    if (polygon.outer.size() < 4)
        return;
    TmRect<int> box(polygon.outer.front().x, polygon.outer.front().y, polygon.outer.front().x,
                    polygon.outer.front().y);
    for (const TmPoint<int>& p : polygon.outer)
        box = TmRect<int>(std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y));
    // Twice the real area, which is enough for comparing; it must be taken before the polygon is
    // moved from below.
    const double size = std::abs(signedArea(polygon.outer));
    m_polygons.push_back({std::move(polygon), owner, box, size});
    m_indexed = false;
}

void AreaIndex::index() const
{
    std::vector<std::size_t> order(m_polygons.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Stable, so of equal sizes the one added first comes first.
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return m_polygons[a].size < m_polygons[b].size; });
    m_cells.clear();
    m_wide.clear();
    for (const std::size_t i : order) {
        const TmRect<int>& box = m_polygons[i].box;
        const int x0 = cellOf(box.x0), x1 = cellOf(box.x1), y0 = cellOf(box.y0), y1 = cellOf(box.y1);
        // A box of 64 by 64 cells still goes into the grid; 65 by 64 makes 4160 and goes to the
        // wide list instead.
        if ((static_cast<long long>(x1) - x0 + 1) * (static_cast<long long>(y1) - y0 + 1) > kWideCells) {
            m_wide.push_back(i);
            continue;
        }
        for (int cx = x0; cx <= x1; ++cx)
            for (int cy = y0; cy <= y1; ++cy)
                m_cells[keyOf(cx, cy)].push_back(i);
    }
    m_indexed = true;
}

bool AreaIndex::holds(const Entry& e, const TmPoint<int>& point) const
{
    if (point.x < e.box.x0 || point.x > e.box.x1 || point.y < e.box.y0 || point.y > e.box.y1 ||
        !insideRing(e.polygon.outer, point))
        return false;
    return std::none_of(e.polygon.holes.begin(), e.polygon.holes.end(),
                        [&](const Ring& hole) { return insideRing(hole, point); });
}

bool AreaIndex::near(const TmPoint<int>& point, double metres) const
{
    if (!m_indexed)
        index();
    // Distances on a plane whose east-west unit is shortened by the latitude.
    const double xScale = std::max(0.01, std::cos(point.y / 3600000.0 * 3.14159265358979323846 / 180.0));
    // Reach in coordinate units: 111.32 metres give 3600 north to south, and at 60 degrees
    // latitude, where xScale is 0.5, 7200 east to west.
    const double reachY = metres / 111320.0 * 3600000.0;
    const double reachX = reachY / xScale;
    const auto close = [&](std::size_t i) {
        const Entry& e = m_polygons[i];
        if (point.x < e.box.x0 - reachX || point.x > e.box.x1 + reachX || point.y < e.box.y0 - reachY ||
            point.y > e.box.y1 + reachY)
            return false;
        if (holds(e, point))
            return true;
        const Ring& ring = e.polygon.outer;
        for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
            const double ax = (ring[k].x - point.x) * xScale, ay = ring[k].y - point.y;
            const double dx = (ring[k + 1].x - ring[k].x) * xScale, dy = double(ring[k + 1].y) - ring[k].y;
            const double length2 = dx * dx + dy * dy;
            // Position of the nearest point along the edge, clamped to its ends; a zero-length
            // edge uses its start. With a = (-10, 5) and d = (40, 0), t is 0.25 and the distance
            // 5.
            const double t = length2 > 0 ? std::clamp(-(ax * dx + ay * dy) / length2, 0.0, 1.0) : 0.0;
            const double ex = ax + t * dx, ey = ay + t * dy;
            if (ex * ex + ey * ey <= reachY * reachY)
                return true;
        }
        return false;
    };
    // Limited before the cast, as a double outside the int range can't be converted; the lower
    // limit is one above the smallest int because cellOf negates it.
    const int x0 = cellOf(static_cast<int>(std::max(-2147483647.0, point.x - reachX)));
    const int x1 = cellOf(static_cast<int>(std::min(2147483647.0, point.x + reachX)));
    const int y0 = cellOf(static_cast<int>(point.y - reachY)), y1 = cellOf(static_cast<int>(point.y + reachY));
    // With so many cells to look up, every polygon is tested directly, the wide ones included.
    if ((static_cast<long long>(x1) - x0 + 1) * (static_cast<long long>(y1) - y0 + 1) > kWideCells) {
        for (std::size_t i = 0; i < m_polygons.size(); ++i)
            if (close(i))
                return true;
        return false;
    }
    for (int cx = x0; cx <= x1; ++cx)
        for (int cy = y0; cy <= y1; ++cy)
            if (const auto cell = m_cells.find(keyOf(cx, cy)); cell != m_cells.end())
                if (std::any_of(cell->second.begin(), cell->second.end(), close))
                    return true;
    // Wide polygons are in no cell, so they need their own pass.
    return std::any_of(m_wide.begin(), m_wide.end(), close);
}

std::size_t AreaIndex::smallestAt(const TmPoint<int>& point) const
{
    if (!m_indexed)
        index();
    const auto holds = [&](std::size_t i) { return this->holds(m_polygons[i], point); };
    std::size_t best = npos;
    const auto cell = m_cells.find(keyOf(cellOf(point.x), cellOf(point.y)));
    if (cell != m_cells.end())
        for (const std::size_t i : cell->second)
            if (holds(i)) {
                best = i;
                break;
            }
    // A wide polygon replaces the grid's hit only when strictly smaller; this list is sorted too,
    // so its first match settles it.
    for (const std::size_t i : m_wide)
        if ((best == npos || m_polygons[i].size < m_polygons[best].size) && holds(i)) {
            best = i;
            break;
        }
    return best == npos ? npos : m_polygons[best].owner;
}

} // namespace sheetgen
