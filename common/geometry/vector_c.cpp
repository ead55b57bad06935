/*
 * Measures a run of integer points that it reads but does not change: lengths, bounds, mean point,
 * area and direction. The methods work on the array and count that setPoints stores, and check
 * indexes or the count before they touch a point. The mean, the area and the geographic length add
 * up in wider types and narrow at the end.
 */
#include "common/geometry/vector_c.h"

#include "common/geometry/exact_arithmetic.h"
#include "common/velm_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace geometry {

VectorC::~VectorC() = default;

// The array belongs to the caller, so it is not counted.
unsigned VectorC::weight() const { return sizeof(VectorC); }

bool VectorC::setPoints(const TmPoint<int>* points, unsigned count)
{
    if (!points || count == 0) {
        m_pPoints = nullptr;
        m_count = 0;
    } else {
        m_pPoints = const_cast<TmPoint<int>*>(points);
        m_count = count;
    }
    return true;
}

unsigned VectorC::length(unsigned from, unsigned to) const
{
    if (m_count < 2 || from >= m_count || to >= m_count)
        return 0;
    // Three diagonal unit steps give 1 + 1 + 1 = 3, not the 4 of their whole length. With `from`
    // past `to` the loop does not run and the result is 0.
    unsigned total = 0;
    for (unsigned i = from; i < to; ++i)
        total += static_cast<unsigned>(exact::isqrt(exact::UWide(exact::squaredLength(m_pPoints[i], m_pPoints[i + 1]))));
    return total;
}

// For an empty list m_count - 1 would wrap around.
unsigned VectorC::length() const { return m_count ? length(0, m_count - 1) : 0; }

TmRect<int> VectorC::border() const
{
    TmRect<int> rect;
    for (unsigned i = 0; i < m_count; ++i)
        takeIntoBorder(rect, m_pPoints[i]);
    return rect;
}

namespace {

// floor(sum / count + 0.5) without leaving integers.
int roundedMean(std::int64_t sum, std::int64_t count)
{
    std::int64_t quotient = sum / count;
    std::int64_t rest = sum % count;
    // Division truncates toward zero; this turns it into a floor. For -7 / 2 the pair -3, -1
    // becomes -4, 1, and the half then rounds up to -3.
    if (rest < 0) {
        --quotient;
        rest += count;
    }
    return static_cast<int>(quotient + (2 * rest >= count ? 1 : 0));
}

} // namespace

TmPoint<int> VectorC::centerOfMass() const
{
    if (m_count == 0)
        return TmPoint<int>::invalid();
    // 64 bits are enough: fewer than 2^32 points of at most 2^31 each stay within 2^63.
    std::int64_t sx = 0, sy = 0;
    for (unsigned i = 0; i < m_count; ++i) {
        sx += m_pPoints[i].x;
        sy += m_pPoints[i].y;
    }
    return TmPoint<int>(roundedMean(sx, m_count), roundedMean(sy, m_count));
}

unsigned VectorC::geoLength(unsigned from, unsigned to) const
{
    if (m_count < 2 || from >= m_count || to >= m_count)
        return 0;
    double total = 0.0;
    for (unsigned i = from; i < to; ++i)
        total += velm::orthodrome(m_pPoints[i], m_pPoints[i + 1]);
    // Clamped before the cast, since converting a double beyond the range of unsigned is
    // undefined.
    return total >= 4294967295.0 ? 4294967295u : static_cast<unsigned>(total);
}

unsigned VectorC::geoLength() const { return m_count ? geoLength(0, m_count - 1) : 0; }

std::int64_t VectorC::area() const
{
    if (m_count < 3)
        return 0;
    // Twice the signed area by the shoelace formula, relative to the first point so that the
    // products stay small; 128 bits hold any sum of 32-bit points.
    const TmPoint<int>& origin = m_pPoints[0];
    // Each triangle from the origin adds twice its signed area, so parts outside a concave outline
    // cancel. A square of side 2 gives 4 + 4 = 8, halved to 4. A repeated closing point adds 0.
    exact::Wide twice = 0;
    for (unsigned i = 1; i + 1 < m_count; ++i)
        twice += exact::cross(origin, m_pPoints[i], m_pPoints[i + 1]);
    const exact::UWide half = exact::magnitude(twice) / 2;
    return half > exact::UWide(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(half);
}

double VectorC::planarAzimuth(unsigned from, unsigned to) const
{
    if (from >= m_count || to >= m_count)
        return 0.0;
    const TmPoint<int>& a = m_pPoints[from];
    const TmPoint<int>& b = m_pPoints[to];
    if (a == b)
        return 0.0;
    // A degree of longitude shrinks with the cosine of the latitude; the ratio alone matters.
    constexpr double kRadiansPerUnit = 3.14159265358979323846 / (180.0 * 3600000.0);
    const double meanLatitude = (double(a.y) + double(b.y)) / 2.0 * kRadiansPerUnit;
    // At latitude 60 degrees an eastward difference counts half.
    const double east = (double(b.x) - a.x) * std::cos(meanLatitude);
    const double north = double(b.y) - a.y;
    // With east as the first argument the angle starts at north: due east gives pi / 2.
    return std::atan2(east, north);
}

} // namespace geometry
