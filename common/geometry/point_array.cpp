/*
 * Builds point lists from a start point and relative steps, and closes or reverses them in place.
 */
#include "common/geometry/point_array.h"

#include <algorithm>

template class ItemSet<TmPoint<int>, 512>;

namespace geometry {

void PointArray::sowFirst(const TmPoint<int>& point)
{
    // Copied first, since point may refer to an element of this array that ensure could move.
    const TmPoint<int> first = point;
    ensure(1);
    data()[0] = first;
    setCount(1);
}

void PointArray::appendRelative(const TmPoint<int>& offset)
{
    const TmPoint<int> base = count() > 0 ? data()[count() - 1] : TmPoint<int>(0, 0);
    append(base + offset);
}

// A single point equals itself, so it stays alone.
void PointArray::encloseShape()
{
    if (count() > 0 && data()[count() - 1] != data()[0]) {
        const TmPoint<int> first = data()[0];
        append(first);
    }
}

void PointArray::revert() { std::reverse(data(), data() + count()); }

} // namespace geometry
