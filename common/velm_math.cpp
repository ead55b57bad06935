#include "common/velm_math.h"

#include "common/geometry/exact_arithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velm {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthRadius = 6371008.8;
constexpr double kRadiansPerUnit = kPi / (180.0 * 3600000.0);

} // namespace

int mulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = std::int64_t(a) * b;
    // Magnitudes: |product| < 2^62, |c| <= 2^31; the half of |c| is added before dividing.
    const std::uint64_t num = product < 0 ? std::uint64_t(-product) : std::uint64_t(product);
    const std::uint64_t den = c < 0 ? std::uint64_t(-std::int64_t(c)) : std::uint64_t(c);
    const std::uint64_t q = (num + den / 2) / den;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t result = negative ? -std::int64_t(q) : std::int64_t(q);
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(result);
}

unsigned sqrtInt(unsigned value)
{
    return static_cast<unsigned>(geometry::exact::isqrt(value));
}

std::uint64_t sqrtInt64(std::uint64_t value)
{
    // The double root of a 64-bit value is within a unit of the true one; the corrections make
    // it exact. Lengths of label and line segments take this root many times a frame, so it
    // stays in 64-bit arithmetic.
    constexpr std::uint64_t kLargest = 0xFFFFFFFFu;
    std::uint64_t root = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::sqrt(static_cast<double>(value))), kLargest);
    while (root * root > value)
        --root;
    while (root < kLargest && (root + 1) * (root + 1) <= value)
        ++root;
    return root;
}

unsigned pythagorasNorm(int dx, int dy)
{
    // Each square is at most 2^62, so the sum fits in 64 unsigned bits and the 64-bit root is
    // exact: trails and arrows measure a segment per mark, so no wider arithmetic here.
    const std::uint64_t sum =
        static_cast<std::uint64_t>(std::int64_t(dx) * dx) + static_cast<std::uint64_t>(std::int64_t(dy) * dy);
    return static_cast<unsigned>(sqrtInt64(sum));
}

double orthodrome(const TmPoint<int>& a, const TmPoint<int>& b)
{
    const double lat1 = a.y * kRadiansPerUnit, lat2 = b.y * kRadiansPerUnit;
    const double dLat = lat2 - lat1, dLon = (double(b.x) - a.x) * kRadiansPerUnit;
    // Haversine: well conditioned for the short distances the callers compare.
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2.0 * kEarthRadius * std::asin(std::sqrt(h < 1.0 ? h : 1.0));
}

double angleDifference(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 2.0 * kPi);
    if (!(d == d))
        return kPi; // not a number: as far apart as bearings get
    return d > kPi ? 2.0 * kPi - d : d;
}

int whereIsPoint(const TmPoint<int>& point, const TmPoint<int>& start, const TmPoint<int>& end)
{
    const geometry::exact::Wide side = geometry::exact::cross(start, end, point);
    return side > 0 ? 1 : side < 0 ? -1 : 0;
}

} // namespace velm
