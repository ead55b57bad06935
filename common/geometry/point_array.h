#pragma once

// A growable list of map points that projectors convert in place as a whole, and that the shape
// readers build point by point from offsets.

#include "common/basis_export.h"
#include "common/item_set.h"
#include "common/tm_point.h"

extern template class BASIS_EXPORT ItemSet<TmPoint<int>, 512>;

namespace geometry {

class BASIS_EXPORT PointArray : public ItemSet<TmPoint<int>, 512> {
public:
    // The array becomes that single point.
    void sowFirst(const TmPoint<int>& point);
    // Appends the last point plus the offset (the offset alone when the array is empty).
    void appendRelative(const TmPoint<int>& offset);
    // Appends the first point again when the array has points and the last one differs.
    void encloseShape();
    // Reverses the order of the points in place.
    void revert();
};

} // namespace geometry
