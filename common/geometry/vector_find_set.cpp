/*
 * Folds the borders of the set's vectors into one rectangle, starting from the default one, which
 * is also the result when no vector contributes.
 */
#include "common/geometry/vector_find_set.h"

#include <algorithm>

namespace geometry {

TmRect<int> VectorFindSet::border() const
{
    TmRect<int> all;
    for (const Vector& v : m_vectors) {
        const TmRect<int> r = v.border();
        if (r == TmRect<int>())
            continue;
        all.x0 = std::min(all.x0, r.x0);
        all.y0 = std::min(all.y0, r.y0);
        all.x1 = std::max(all.x1, r.x1);
        all.y1 = std::max(all.y1, r.y1);
    }
    return all;
}

} // namespace geometry
