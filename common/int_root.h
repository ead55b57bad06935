#pragma once

// Integer square root. Label geometry passes 16 times a squared length so that the root carries
// two bits below the pixel; the argument is 64 bits wide so that lines longer than 16,384 pixels
// do not wrap. Header only.

#include <cmath>
#include <cstdint>

namespace velm {

// floor(sqrt(v)), exactly: the double root is off by at most a unit for 64-bit arguments, which
// the two corrections take back.
inline std::uint64_t sqrtInt(std::uint64_t v)
{
    std::uint64_t root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(v)));
    while (root > 0 && root > v / root)
        --root;
    while ((root + 1) <= v / (root + 1))
        ++root;
    return root;
}

} // namespace velm
