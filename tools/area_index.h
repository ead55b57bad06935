#pragma once

// Which of many areas holds a point: the polygons are spread over a grid of cells by their
// bounds, so that a question reads only the few whose bounds reach the point's cell, smallest
// area first.

#include "common/tm_rect.h"
#include "tools/area_rings.h"

#include <cstddef>
#include <limits>
#include <unordered_map>
#include <vector>

namespace sheetgen {

class AreaIndex {
public:
    static constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

    // A polygon of the owner (a number of the caller's); every ring closed.
    void add(Polygon polygon, std::size_t owner);
    // The owner of the smallest polygon that holds the point, npos when none does.
    std::size_t smallestAt(const TmPoint<int>& point) const;
    // Whether a polygon holds the point or its outline passes within the distance (metres) of it.
    bool near(const TmPoint<int>& point, double metres) const;
    bool empty() const { return m_polygons.empty(); }

private:
    struct Entry {
        Polygon polygon;
        std::size_t owner;
        TmRect<int> box;
        double size;
    };
    void index() const;
    bool holds(const Entry& entry, const TmPoint<int>& point) const;

    std::vector<Entry> m_polygons;
    // Built on the first question: per cell the polygons whose bounds reach it, smallest first;
    // polygons over very many cells are asked every time.
    mutable bool m_indexed = false;
    mutable std::unordered_map<long long, std::vector<std::size_t>> m_cells;
    mutable std::vector<std::size_t> m_wide;
};

} // namespace sheetgen
