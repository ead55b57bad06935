#pragma once

// Integer rectangle with its edges parallel to the axes: x0 the west (left) edge, y0 the south
// edge, x1 the east edge, y1 the north edge. Map rectangles are in thousandths of a second of arc.
// Header only.
//
// The empty rectangle (the default) holds the largest value in x0 and y0 and the least in x1 and
// y1, so that taking in a first point makes it that point. Nothing normalises a rectangle: the
// intersection of disjoint rectangles is left inside out, which is how callers see it is empty.

#include "common/tm_arithmetic.h"

#include <cstdint>
#include <limits>
#include <type_traits>

template <typename T> class TmRect {
public:
    using value_type = T;

    constexpr TmRect()
        : x0(std::numeric_limits<T>::max()), y0(std::numeric_limits<T>::max()), x1(std::numeric_limits<T>::lowest()),
          y1(std::numeric_limits<T>::lowest())
    {
    }
    constexpr TmRect(T west, T south, T east, T north) : x0(west), y0(south), x1(east), y1(north) {}
    // Four integers joined by commas ("x0,y0,x1,y1", blanks allowed before each number); anything
    // else, or a number out of range, gives the empty rectangle.
    explicit TmRect(const char* text) : TmRect()
    {
        long long values[4];
        if (!text)
            return;
        for (int i = 0; i < 4; ++i) {
            if (i > 0 && *text++ != ',')
                return;
            if (!readInteger(text, values[i]))
                return;
        }
        x0 = static_cast<T>(values[0]);
        y0 = static_cast<T>(values[1]);
        x1 = static_cast<T>(values[2]);
        y1 = static_cast<T>(values[3]);
    }

    // Latitude first in each pair.
    constexpr TmRect& setLatLon(T latMin, T lonMin, T latMax, T lonMax)
    {
        x0 = lonMin;
        y0 = latMin;
        x1 = lonMax;
        y1 = latMax;
        return *this;
    }

    constexpr T lonMin() const { return x0; }
    constexpr T latMin() const { return y0; }
    constexpr T lonMax() const { return x1; }
    constexpr T latMax() const { return y1; }

    // Width and height; of the empty rectangle they wrap around.
    constexpr T cx() const { return tm_arithmetic::subtract(x1, x0); }
    constexpr T cy() const { return tm_arithmetic::subtract(y1, y0); }
    // The centre, each half taken before the sum so that nothing overflows.
    constexpr T ctx() const { return centre(x0, x1); }
    constexpr T cty() const { return centre(y0, y1); }

    // In place: the larger of the lower edges and the smaller of the upper edges.
    constexpr TmRect& intersect(const TmRect& other)
    {
        if (other.x0 > x0)
            x0 = other.x0;
        if (other.y0 > y0)
            y0 = other.y0;
        if (other.x1 < x1)
            x1 = other.x1;
        if (other.y1 < y1)
            y1 = other.y1;
        return *this;
    }

    constexpr bool operator==(const TmRect& other) const
    {
        return x0 == other.x0 && y0 == other.y0 && x1 == other.x1 && y1 == other.y1;
    }
    constexpr bool operator!=(const TmRect& other) const { return !(*this == other); }

    static constexpr TmRect invalid() { return TmRect(); }

    T x0;
    T y0;
    T x1;
    T y1;

private:
    static constexpr T centre(T low, T high)
    {
        if constexpr (std::is_integral_v<T>)
            return static_cast<T>((static_cast<std::int64_t>(low) + 1) / 2 + high / 2);
        else
            return low / 2 + high / 2;
    }

    // A decimal integer with optional blanks and sign before it, within the range of T.
    static bool readInteger(const char*& text, long long& value)
    {
        while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f')
            ++text;
        const bool negative = *text == '-';
        if (*text == '-' || *text == '+')
            ++text;
        if (*text < '0' || *text > '9')
            return false;
        long long magnitude = 0;
        for (; *text >= '0' && *text <= '9'; ++text) {
            magnitude = magnitude * 10 + (*text - '0');
            if (magnitude > (1LL << 40))
                return false;
        }
        value = negative ? -magnitude : magnitude;
        return value >= static_cast<long long>(std::numeric_limits<T>::lowest()) &&
               value <= static_cast<long long>(std::numeric_limits<T>::max());
    }
};

// The name under which signal and slot signatures carry a map rectangle.
typedef TmRect<int> Rect32bit;
