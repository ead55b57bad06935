#pragma once

// The map content of the routing point tests over a routing map that the graph builder made:
// road entities (category 1) on one sheet whose polylines are the builder's edges, found by
// planar distance; one database record per way (table 7, the way id as row) named "Way <id>" in
// "Monaco". The fake effectors read the graph that g_graph names.

#include "osm_graph.h"
#include "rtg/route_edge_coordinates.h"

#include "kanagom/effector_data_conversion.h"
#include "kanagom/effector_find.h"
#include "kanagom/effector_obj_lookup.h"
#include "tests/profiles/fake_map.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <set>
#include <string>
#include <vector>

namespace routing_test {

// The edges of the map under test, for the fake map content.
inline const graph_builder::OsmGraph* g_graph = nullptr;
// The atlas index of the routing map's sheet.
inline std::uint16_t g_sheet = 0;

// The edge counts of the map's parcels when the graph numbers an atlas's road entities (edge k of
// parcel p is entity k of plot p); empty: parcels of 65535 edges, as the builder cuts a graph of
// its own.
inline std::vector<std::uint16_t> g_parcels;

inline MpvIds entityOf(std::size_t edge)
{
    if (g_parcels.empty())
        return MpvIds(1, g_sheet, static_cast<std::uint16_t>(edge / 0xFFFF), static_cast<std::uint16_t>(edge % 0xFFFF));
    std::uint16_t parcel = 0;
    while (parcel < g_parcels.size() && edge >= g_parcels[parcel])
        edge -= g_parcels[parcel++];
    return MpvIds(1, g_sheet, parcel, static_cast<std::uint16_t>(edge));
}

inline std::size_t edgeOf(const MpvIds& entity)
{
    if (g_parcels.empty())
        return std::size_t(entity.m_plot) * 0xFFFF + entity.m_entity;
    if (entity.m_plot >= g_parcels.size() || entity.m_entity >= g_parcels[entity.m_plot])
        return std::size_t(-1);
    std::size_t edge = entity.m_entity;
    for (std::size_t p = 0; p < entity.m_plot; ++p)
        edge += g_parcels[p];
    return edge;
}

inline bool isEdge(const MpvIds& entity)
{
    return g_graph && entity.m_category == 1 && entity.m_sheet == g_sheet && edgeOf(entity) < g_graph->edges.size();
}

// The road entities of the map: polylines from the graph builder's edges, found by planar distance.
class RoadFind : public effectors::EffectorFind {
public:
    explicit RoadFind(profiles_test::FakeMap& drawn) : m_drawn(drawn) {}

    std::vector<unsigned> m_asked;     // the candidate counts of the searches
    // A new graph at the same address (a test that loads another map) is indexed anew.
    void reindex() { m_indexed = nullptr; }
    std::set<std::size_t> m_noGeometry; // edges whose polyline cannot be had

protected:
    bool _data_meaning(unsigned category, unsigned& meaning) override
    {
        const auto found = m_drawn.m_categories.find(category);
        if (found == m_drawn.m_categories.end())
            return false;
        meaning = found->second.m_meaning;
        return true;
    }
    bool _entity_extend(const MpvIds& entity, MpvIdsEx& extended) override
    {
        if (!isEdge(entity))
            return false;
        extended = MpvIdsEx(entity, 3, 0);
        return true;
    }
    bool _entity_points(const MpvIds& entity, std::vector<TmPoint<int>>& points) override
    {
        if (!isEdge(entity) || m_noGeometry.count(edgeOf(entity)))
            return false;
        points = g_graph->edges[edgeOf(entity)].points;
        return true;
    }
    bool _find_nearest(unsigned category, std::uint16_t, const TmPoint<int>& point, unsigned maxHits,
                       unsigned maxDistance, std::vector<unsigned>& found) override
    {
        m_asked.push_back(maxHits);
        if (category != 1 || !g_graph)
            return false;
        index();
        // As the map's own search does: squares of growing half-side r round the point, starting
        // at 100 m, in which every edge whose box meets the square is measured. An edge within r
        // metres meets the square, so once enough edges lie within r the nearest of all are among
        // them.
        std::vector<std::pair<unsigned, std::size_t>> near;
        const double unitsPerMetreY = 1 / rtg::RouteEdgeCoordinates::kMetresPerUnit;
        const double unitsPerMetreX =
            unitsPerMetreY / std::max(1e-6, std::cos(point.y / 3600000.0 * 3.141592653589793 / 180));
        for (double r = 100;; r *= 2) {
            near.clear();
            ++m_round;
            // A few metres and units more than r: both ends of a distance are rounded to whole
            // metres, and the nearest place to whole units.
            const Box square{held(point.x - (r + 3) * unitsPerMetreX - 2), held(point.y - (r + 3) * unitsPerMetreY - 2),
                             held(point.x + (r + 3) * unitsPerMetreX + 2), held(point.y + (r + 3) * unitsPerMetreY + 2)};
            for (int x = square.x0 / kCell; x <= square.x1 / kCell; ++x)
                for (int y = square.y0 / kCell; y <= square.y1 / kCell; ++y) {
                    const auto cell = m_cells.find(key(x, y));
                    if (cell == m_cells.end())
                        continue;
                    for (const std::size_t i : cell->second) {
                        if (m_seen[i] == m_round)
                            continue;
                        m_seen[i] = m_round;
                        if (!m_boxes[i].meets(square))
                            continue;
                        const std::vector<TmPoint<int>>& line = g_graph->edges[i].points;
                        const geometry::VectorC polyline(line.data(), static_cast<unsigned>(line.size()));
                        const unsigned distance =
                            rtg::RouteEdgeCoordinates(polyline).distancePlanar(point, nullptr, nullptr);
                        if (distance <= maxDistance)
                            near.emplace_back(distance, i);
                    }
                }
            // Beyond r an edge not measured yet may be nearer than one measured, unless the
            // square holds every edge.
            if (r >= maxDistance || square.holds(m_bounds))
                break;
            std::erase_if(near, [r](const auto& hit) { return hit.first > r; });
            if (near.size() >= maxHits)
                break;
        }
        std::sort(near.begin(), near.end());
        for (std::size_t k = 0; k < near.size() && k < maxHits; ++k) {
            const MpvIds entity = entityOf(near[k].second);
            found.insert(found.end(), {entity.m_sheet, entity.m_plot, entity.m_entity, 3u, 0u, near[k].first});
        }
        return true;
    }

private:
    static constexpr int kCell = 20000; // map units, about 600 m north-south
    static std::int64_t key(int x, int y) { return (std::int64_t(x) << 32) ^ std::uint32_t(y); }
    static int held(double v) { return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0)); }
    struct Box {
        int x0, y0, x1, y1;
        bool meets(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
        bool holds(const Box& o) const { return x0 <= o.x0 && o.x1 <= x1 && y0 <= o.y0 && o.y1 <= y1; }
    };
    // Every edge in the cells its segments' boxes cover, and its box; made once per graph.
    void index()
    {
        if (m_indexed == g_graph)
            return;
        m_cells.clear();
        m_boxes.assign(g_graph->edges.size(), Box{1, 1, 0, 0});
        m_seen.assign(g_graph->edges.size(), 0);
        m_round = 0;
        m_bounds = Box{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
        for (std::size_t i = 0; i < g_graph->edges.size(); ++i) {
            const std::vector<TmPoint<int>>& line = g_graph->edges[i].points;
            if (line.empty())
                continue;
            Box& box = m_boxes[i];
            box = Box{line[0].x, line[0].y, line[0].x, line[0].y};
            for (std::size_t k = 0; k + 1 < line.size() || (k == 0 && line.size() == 1); ++k) {
                const TmPoint<int> a = line[k], b = line[std::min(k + 1, line.size() - 1)];
                box = Box{std::min({box.x0, a.x, b.x}), std::min({box.y0, a.y, b.y}), std::max({box.x1, a.x, b.x}),
                          std::max({box.y1, a.y, b.y})};
                for (int x = std::min(a.x, b.x) / kCell; x <= std::max(a.x, b.x) / kCell; ++x)
                    for (int y = std::min(a.y, b.y) / kCell; y <= std::max(a.y, b.y) / kCell; ++y) {
                        std::vector<std::size_t>& cell = m_cells[key(x, y)];
                        if (cell.empty() || cell.back() != i)
                            cell.push_back(i);
                    }
            }
            m_bounds = Box{std::min(m_bounds.x0, box.x0), std::min(m_bounds.y0, box.y0), std::max(m_bounds.x1, box.x1),
                           std::max(m_bounds.y1, box.y1)};
        }
        m_indexed = g_graph;
    }

    profiles_test::FakeMap& m_drawn;
    const graph_builder::OsmGraph* m_indexed = nullptr;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> m_cells;
    std::vector<Box> m_boxes;         // of each edge
    Box m_bounds{};                   // of all edges
    std::vector<unsigned> m_seen;     // the search round that last measured each edge
    unsigned m_round = 0;
};

// Database records of roads: one per way (table 7, the way id as row).
struct RoadConvert {
    bool isInited() const { return true; }
    void dbs2mpv(const std::vector<DbsIds>& in, std::vector<MpvIds>& out) const
    {
        for (const DbsIds& record : in)
            for (std::size_t i = 0; g_graph && i < g_graph->edges.size(); ++i)
                if (g_graph->edges[i].wayId == record.m_row)
                    out.push_back(entityOf(i));
    }
    void mpv2dbs(const std::vector<MpvIdsEx>& in, std::vector<DbsIds>& out) const
    {
        for (const MpvIdsEx& entity : in)
            if (isEdge(entity))
                out.emplace_back(7, g_sheet, static_cast<std::uint32_t>(g_graph->edges[edgeOf(entity)].wayId));
    }
};

struct RoadLookup {
    std::size_t size() const { return 1; }
    std::vector<std::wstring> info(const DbsIds& record) const
    {
        return {L"7", L"Way " + std::to_wstring(record.m_row), L"", L"Monaco"};
    }
    std::wstring id(unsigned) const { return L"roads"; }
    std::vector<std::wstring> columns(unsigned) const { return {L"NAME", L"STR_NUMBER", L"area09_name"}; }
    std::vector<std::wstring> names(unsigned) const { return {}; }
};

using RoadConversion = kanagom::effectorDataConversionOf<RoadConvert>;
using RoadObjects = kanagom::effectorObjLookupOf<RoadLookup>;

} // namespace routing_test
