#pragma once

// Exact integer arithmetic for the geometry of 32-bit points: differences need 33 bits and their
// products 66, so cross and dot products are held in 128 bits. Private to the geometry sources.

#include "common/tm_point.h"

#include <cmath>
#include <cstdint>

namespace geometry::exact {

using Wide = __int128;
using UWide = unsigned __int128;

inline std::int64_t difference(int a, int b) { return std::int64_t(a) - b; }

// (b - a) x (c - a): positive when c lies to the left of the direction a -> b.
inline Wide cross(const TmPoint<int>& a, const TmPoint<int>& b, const TmPoint<int>& c)
{
    return Wide(difference(b.x, a.x)) * difference(c.y, a.y) - Wide(difference(b.y, a.y)) * difference(c.x, a.x);
}

// (b - a) . (c - a)
inline Wide dot(const TmPoint<int>& a, const TmPoint<int>& b, const TmPoint<int>& c)
{
    return Wide(difference(b.x, a.x)) * difference(c.x, a.x) + Wide(difference(b.y, a.y)) * difference(c.y, a.y);
}

inline Wide squaredLength(const TmPoint<int>& a, const TmPoint<int>& b) { return dot(a, b, b); }

inline UWide magnitude(Wide v) { return v < 0 ? UWide(-v) : UWide(v); }

// floor(sqrt(v)), exactly, for v below 2^127: the extended-precision root is off by at most a
// unit, which the two corrections take back.
inline UWide isqrt(UWide v)
{
    UWide root = static_cast<UWide>(std::sqrt(static_cast<long double>(v)));
    while (root * root > v)
        --root;
    while ((root + 1) * (root + 1) <= v)
        ++root;
    return root;
}

} // namespace geometry::exact
