#pragma once

// A polyline as line labels see it: cumulative lengths from either end, the horizontal progress
// of the line over stretches of equal length (from which the reading direction of a label is
// scored), the candidate positions of a label, points by length, and the straight shifted copies
// on which house numbers and two-line labels are laid. All in screen pixels, y downwards.

#include "common/rovenna_export.h"
#include "common/geometry/vector.h"
#include "common/velm_math.h"
#include "common/tm_point.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace laytext_engine {

// One place where a label may start: the offset along the line from the first point (from the
// last one when backwards), the reading direction and a score (first the direction score).
struct _position {
    int offset = 0;
    bool backwards = false;
    int score = 0;
};

class ROVENNA_EXPORT layVector : public geometry::Vector {
public:
    layVector() = default;
    // A step below 1 is taken as 1.
    layVector(const geometry::VectorC& line, int step);
    layVector(const layVector&) = default;
    layVector& operator=(const layVector&) = default;
    ~layVector() override;

    using geometry::Vector::length;
    // The total length: the sum of the floored segment lengths.
    unsigned length() const override;
    // The cumulative length at the index-th point counted from the first point, or from the last.
    int length(bool backwards, unsigned index) const
    {
        return backwards ? m_backwardLengths[index] : m_forwardLengths[index];
    }
    // The index-th point counted from the first point, or from the last.
    const TmPoint<int>& point(bool backwards, unsigned index) const
    {
        return (*this)[backwards ? count() - 1 - index : index];
    }
    unsigned steps() const
    {
        walkBothWays();
        return static_cast<unsigned>(m_forwardSteps.size());
    }
    int step() const { return m_step; }

    // Every place where a label of that length may start, forward ones first, each group by
    // ascending offset; none when the label holds more whole steps than the line has.
    std::vector<_position> positions(int labelLength) const;
    // The point at that distance along the line; distances beyond the ends are held at the ends.
    TmPoint<int> pointByLength(int length, bool backwards) const;
    // The point at half the total length; true when its segment is more horizontal than vertical.
    bool middlePoint(TmPoint<int>& out) const;
    // The line becomes its chord shifted sideways by half the height: for a chord from left to
    // right, side true lies above it on the screen and side false below it.
    void simplify(unsigned height, bool side);
    // The segment P-Q moved by the distance to either side: for a segment from left to right the
    // first lies below it on the screen, the second above it.
    static void spawnLines(const TmPoint<int>& p, const TmPoint<int>& q, geometry::Vector& first,
                           geometry::Vector& second, int distance);

protected:
    // The point at that distance before Q on the segment P-Q; Q for a segment of length 0.
    static TmPoint<int> splitLine(const TmPoint<int>& p, const TmPoint<int>& q, int distance);

private:
    void rebuild();
    void walkSteps(bool backwards, std::vector<int>& out) const;
    // The stretches are walked when first needed: lines that no label fits never need them.
    void walkBothWays() const;

    int m_step = 1;
    std::vector<int> m_forwardLengths;
    std::vector<int> m_backwardLengths;
    mutable std::vector<int> m_forwardSteps;
    mutable std::vector<int> m_backwardSteps;
    mutable bool m_walked = false;
};

// sqrt(16 * (dx^2 + dy^2)): four times the length of (dx, dy), with two bits below the pixel.
inline int quadLength(std::int64_t dx, std::int64_t dy)
{
    return static_cast<int>(velm::sqrtInt64(static_cast<std::uint64_t>((dx * dx + dy * dy) << 4)));
}

// floor(v + 0.5), the rounding of label geometry.
inline int roundHalfUp(double v)
{
    // floor by truncation and correction: no call into the maths library on the hot paths.
    const double t = v + 0.5;
    if (!(t > -2147483648.0 && t < 2147483647.0))
        return static_cast<int>(std::floor(std::clamp(t, -2147483648.0, 2147483647.0)));
    const int i = static_cast<int>(t);
    return i - (t < i ? 1 : 0);
}

} // namespace laytext_engine
