#pragma once

// A set of polylines or polygons that owns its points, searched one by one as VectorFindC.

#include "common/basis_export.h"
#include "common/geometry/vector.h"
#include "common/geometry/vector_find_c.h"

#include <vector>

namespace geometry {

class BASIS_EXPORT VectorFindSet {
public:
    void add(const VectorC& points) { m_vectors.emplace_back(points); }
    void clear() { m_vectors.clear(); }
    bool empty() const { return m_vectors.empty(); }
    unsigned size() const { return static_cast<unsigned>(m_vectors.size()); }
    // A search over the vector's points, valid until the set changes.
    VectorFindC operator[](unsigned i) const { return VectorFindC(m_vectors[i]); }
    const Vector& vector(unsigned i) const { return m_vectors[i]; }
    // The bounding rectangle of every vector; the empty rectangle without points.
    TmRect<int> border() const;

private:
    std::vector<Vector> m_vectors;
};

} // namespace geometry
