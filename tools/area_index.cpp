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
    return coordinate >= 0 ? coordinate / kCell : -((-coordinate - 1) / kCell) - 1;
}

long long keyOf(int cx, int cy)
{
    return (static_cast<long long>(cx) << 32) ^ static_cast<unsigned>(cy);
}

} // namespace

void AreaIndex::add(Polygon polygon, std::size_t owner)
{
    if (polygon.outer.size() < 4)
        return;
    TmRect<int> box(polygon.outer.front().x, polygon.outer.front().y, polygon.outer.front().x,
                    polygon.outer.front().y);
    for (const TmPoint<int>& p : polygon.outer)
        box = TmRect<int>(std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y));
    const double size = std::abs(signedArea(polygon.outer));
    m_polygons.push_back({std::move(polygon), owner, box, size});
    m_indexed = false;
}

void AreaIndex::index() const
{
    std::vector<std::size_t> order(m_polygons.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return m_polygons[a].size < m_polygons[b].size; });
    m_cells.clear();
    m_wide.clear();
    for (const std::size_t i : order) {
        const TmRect<int>& box = m_polygons[i].box;
        const int x0 = cellOf(box.x0), x1 = cellOf(box.x1), y0 = cellOf(box.y0), y1 = cellOf(box.y1);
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

std::size_t AreaIndex::smallestAt(const TmPoint<int>& point) const
{
    if (!m_indexed)
        index();
    const auto holds = [&](std::size_t i) {
        const Entry& e = m_polygons[i];
        if (point.x < e.box.x0 || point.x > e.box.x1 || point.y < e.box.y0 || point.y > e.box.y1 ||
            !insideRing(e.polygon.outer, point))
            return false;
        return std::none_of(e.polygon.holes.begin(), e.polygon.holes.end(),
                            [&](const Ring& hole) { return insideRing(hole, point); });
    };
    std::size_t best = npos;
    const auto cell = m_cells.find(keyOf(cellOf(point.x), cellOf(point.y)));
    if (cell != m_cells.end())
        for (const std::size_t i : cell->second)
            if (holds(i)) {
                best = i;
                break;
            }
    for (const std::size_t i : m_wide)
        if ((best == npos || m_polygons[i].size < m_polygons[best].size) && holds(i)) {
            best = i;
            break;
        }
    return best == npos ? npos : m_polygons[best].owner;
}

} // namespace sheetgen
