#pragma once

// Integer point of the map and of GPS fixes: x is the longitude (or the horizontal pixel), y the
// latitude; earth points are in milliseconds of arc, east and north positive. Header only, so
// every deliverable compiles its own copy. The default point is the invalid one, 2147483647 in
// both members.

template <typename T> class TmPoint {
public:
    TmPoint() : m_x(invalidValue()), m_y(invalidValue()) {}
    TmPoint(T x, T y) : m_x(x), m_y(y) {}

    T lon() const { return m_x; }
    T lat() const { return m_y; }
    // Latitude first, as the callers hand it over.
    TmPoint& setLatLon(T lat, T lon)
    {
        m_y = lat;
        m_x = lon;
        return *this;
    }

    bool operator==(const TmPoint& other) const { return m_x == other.m_x && m_y == other.m_y; }
    bool operator!=(const TmPoint& other) const { return !(*this == other); }

    static TmPoint invalid() { return TmPoint(); }

private:
    static constexpr T invalidValue() { return static_cast<T>(2147483647); }

    T m_x;
    T m_y;
};
