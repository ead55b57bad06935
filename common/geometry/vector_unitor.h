#pragma once

// Gathers polylines and joins those whose ends meet into longer ones (a road made of many
// pieces becomes one line for its label). Two ends meet when they lie within m_join of each
// other on both axes (0: only equal ends). A join keeps the first line's direction where it can:
// its end to the other's start, else the other reversed; a start meeting a start or an end
// meeting the other's end reverses one line. Where ends meet but are not equal, the second
// line's meeting point is left out, so the joined line has no doubled corner.
//
// Readers take the vectors in index order and pass over vectors without points (a line joined
// into another stays as an empty vector, so indexes do not move).

#include "common/basis_export.h"
#include "common/geometry/vector_c.h"

#include <vector>

namespace geometry {

class BASIS_EXPORT VectorUnitor {
public:
    void clear(bool release);
    void addVector(const VectorC& line);
    void unite();

    int count() const { return static_cast<int>(m_lines.size()); }
    // Vector i over the unitor's own points; valid until the next add, unite or clear.
    VectorC vector(int i) const
    {
        const std::vector<TmPoint<int>>& line = m_lines[static_cast<std::size_t>(i)];
        return VectorC(line.data(), static_cast<unsigned>(line.size()));
    }

    // The largest distance on either axis at which two ends count as one point.
    int m_join = 0;

private:
    bool meet(const TmPoint<int>& a, const TmPoint<int>& b) const;
    // Joins line j into line i when an end of each meets; j becomes empty.
    bool join(std::vector<TmPoint<int>>& into, std::vector<TmPoint<int>>& other) const;

    std::vector<std::vector<TmPoint<int>>> m_lines;
};

} // namespace geometry
