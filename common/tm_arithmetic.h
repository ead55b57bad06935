#pragma once

// Two's-complement arithmetic for the integer value types (points, sizes, rectangles): a result
// that does not fit wraps around, as 32-bit machine arithmetic does, instead of being undefined.
// Floating-point types take the ordinary operators.

#include <type_traits>

namespace tm_arithmetic {

template <typename T> constexpr T add(T a, T b)
{
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
    } else {
        return a + b;
    }
}

template <typename T> constexpr T subtract(T a, T b)
{
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
    } else {
        return a - b;
    }
}

template <typename T> constexpr T multiply(T a, T b)
{
    if constexpr (std::is_integral_v<T>) {
        // At least unsigned int, so that narrow types do not promote to a signed int.
        using U = std::common_type_t<std::make_unsigned_t<T>, unsigned>;
        return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
    } else {
        return a * b;
    }
}

template <typename T> constexpr T shiftLeft(T a, int n)
{
    using U = std::common_type_t<std::make_unsigned_t<T>, unsigned>;
    return static_cast<T>(static_cast<U>(a) << n);
}

} // namespace tm_arithmetic
