#pragma once

// Integer size: a width and a height, of map extents or of pixels. Header only. The default size
// is the invalid one: the least value in both. Products wrap around like the point's.

#include "common/tm_arithmetic.h"

#include <limits>

template <typename T> class TmSize {
public:
    using value_type = T;

    constexpr TmSize() : cx(std::numeric_limits<T>::lowest()), cy(std::numeric_limits<T>::lowest()) {}
    constexpr TmSize(T width, T height) : cx(width), cy(height) {}

    constexpr bool operator==(const TmSize& other) const { return cx == other.cx && cy == other.cy; }
    constexpr bool operator!=(const TmSize& other) const { return !(*this == other); }
    constexpr TmSize operator*(T k) const { return TmSize(tm_arithmetic::multiply(cx, k), tm_arithmetic::multiply(cy, k)); }
    // Truncates toward zero.
    constexpr TmSize operator/(T k) const { return TmSize(cx / k, cy / k); }

    static constexpr TmSize invalid() { return TmSize(); }

    T cx; // width
    T cy; // height
};
