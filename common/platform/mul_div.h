#pragma once

// a * b / c with a 64-bit intermediate, rounded to the nearest integer with halves away from
// zero, as the label geometry and the label drawing expect; -1 for c = 0 and for a result
// outside int. Header only.

#include <cstdint>
#include <limits>

namespace velm::platform {

inline int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = std::int64_t(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const std::uint64_t num = product < 0 ? std::uint64_t(0) - std::uint64_t(product) : std::uint64_t(product);
    const std::uint64_t den = c < 0 ? std::uint64_t(0) - std::uint64_t(std::int64_t(c)) : std::uint64_t(c);
    const std::uint64_t magnitude = (num + den / 2) / den;
    if (magnitude > std::uint64_t(std::numeric_limits<int>::max()) + (negative ? 1 : 0))
        return -1;
    return negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
}

} // namespace velm::platform
