#pragma once

// Integer point of the map, of GPS fixes and of the screen: x is the longitude (or the horizontal
// pixel), y the latitude (or the vertical pixel). Map positions are thousandths of a second of arc
// (3,600,000 per degree), east and north positive. Header only, so every deliverable compiles its
// own copy; nothing here allocates, throws or locks.
//
// The default point is the invalid one: the largest value in both coordinates. Sums, differences,
// products and shifts wrap around in two's complement, as the 32-bit machine arithmetic the map
// data was made with does, instead of being undefined.

#include "common/tm_arithmetic.h"

#include <cmath>
#include <limits>

template <typename T> class TmPoint {
public:
    using value_type = T;

    constexpr TmPoint() : x(std::numeric_limits<T>::max()), y(std::numeric_limits<T>::max()) {}
    constexpr TmPoint(T xValue, T yValue) : x(xValue), y(yValue) {}

    constexpr T lon() const { return x; }
    constexpr T lat() const { return y; }
    // Latitude first, as the callers hand it over.
    constexpr TmPoint& setLatLon(T lat, T lon)
    {
        y = lat;
        x = lon;
        return *this;
    }

    constexpr bool operator==(const TmPoint& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const TmPoint& other) const { return !(*this == other); }

    constexpr TmPoint operator+(const TmPoint& other) const
    {
        return TmPoint(tm_arithmetic::add(x, other.x), tm_arithmetic::add(y, other.y));
    }
    constexpr TmPoint operator-(const TmPoint& other) const
    {
        return TmPoint(tm_arithmetic::subtract(x, other.x), tm_arithmetic::subtract(y, other.y));
    }
    constexpr TmPoint& operator+=(const TmPoint& other) { return *this = *this + other; }
    constexpr TmPoint& operator-=(const TmPoint& other) { return *this = *this - other; }
    constexpr TmPoint operator*(T k) const { return TmPoint(tm_arithmetic::multiply(x, k), tm_arithmetic::multiply(y, k)); }
    // Truncates toward zero.
    constexpr TmPoint operator/(T k) const { return TmPoint(x / k, y / k); }
    constexpr TmPoint operator<<(int n) const
    {
        return TmPoint(tm_arithmetic::shiftLeft(x, n), tm_arithmetic::shiftLeft(y, n));
    }
    // Arithmetic: keeps the sign.
    constexpr TmPoint operator>>(int n) const { return TmPoint(x >> n, y >> n); }

    // Direction of the vector (x, y) clockwise from north (+y) toward east (+x), in [0, 2π).
    double azimuth() const
    {
        if (x == 0)
            return y < 0 ? kPi : 0.0;
        if (y == 0)
            return x < 0 ? 1.5 * kPi : 0.5 * kPi;
        const double angle = std::atan2(static_cast<double>(x), static_cast<double>(y));
        return x < 0 ? angle + 2.0 * kPi : angle;
    }
    // The same direction in whole degrees, 0 to 359.
    int azimuthDegree() const
    {
        if (x == 0)
            return y < 0 ? 180 : 0;
        if (y == 0)
            return x < 0 ? 270 : 90;
        int degrees = static_cast<int>(
            std::floor(std::atan2(static_cast<double>(x), static_cast<double>(y)) * 57.29577951308232 + 0.5));
        return degrees < 0 ? degrees + 360 : degrees;
    }

    static constexpr TmPoint invalid() { return TmPoint(); }

    T x;
    T y;

private:
    static constexpr double kPi = 3.14159265358979323846;
};

// The name under which signal and slot signatures carry a map point.
typedef TmPoint<int> Point32bit;
