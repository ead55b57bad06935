/*
 * Thins a line by choosing which points to keep and closing the gaps. kept marks the indexes
 * without changing the line, and decimate moves those points to the front of its own storage.
 * Spans still to be examined wait on a stack; the ends of each are already marked, and a span is
 * split at its farthest point while that lies beyond the tolerance. Distances are compared
 * squared, so no root is needed.
 */
#include "common/geometry/vector_ddp_c.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace geometry {

double squaredSegmentDistance(double px, double py, const TmPoint<int>& a, const TmPoint<int>& b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    px -= a.x;
    py -= a.y;
    const double len = dx * dx + dy * dy;
    // When a equals b there is no direction to divide by, and the distance to that point remains.
    if (len > 0) {
        // Clamping measures a point past an end to that end: for (0, 0)-(10, 0) and (13, 4), t is
        // 1.3, held at 1, leaving (3, 4) and 25.
        const double t = std::clamp((px * dx + py * dy) / len, 0.0, 1.0);
        px -= t * dx;
        py -= t * dy;
    }
    return px * px + py * py;
}

namespace {

double squaredDistance(const TmPoint<int>& p, const TmPoint<int>& a, const TmPoint<int>& b)
{
    return squaredSegmentDistance(p.x, p.y, a, b);
}

} // namespace

std::vector<unsigned> VectorDdpC::kept(const VectorC& line, int tolerance)
{
    const unsigned n = line.count();
    std::vector<unsigned> result;
    if (n == 0)
        return result;
    if (n <= 2) {
        for (unsigned i = 0; i < n; ++i)
            result.push_back(i);
        return result;
    }
    // Multiplied as doubles, since the square of a large int tolerance would overflow.
    const double limit = double(std::max(tolerance, 0)) * std::max(tolerance, 0);
    std::vector<char> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    // An explicit stack: long lines would recurse too deep.
    std::vector<std::pair<unsigned, unsigned>> spans;
    unsigned last = n - 1;
    if (line[0] == line[n - 1]) {
        // A ring: split it at the point farthest from its start.
        unsigned far = 0;
        // Starting at -1 lets a distance of 0 win, so a point is found even when the whole ring
        // lies on one spot.
        double best = -1;
        for (unsigned i = 1; i + 1 < n; ++i) {
            const double d = squaredDistance(line[i], line[0], line[0]);
            if (d > best) {
                best = d;
                far = i;
            }
        }
        if (far != 0) {
            keep[far] = 1;
            spans.emplace_back(0, far);
            spans.emplace_back(far, last);
        }
    } else {
        spans.emplace_back(0, last);
    }
    while (!spans.empty()) {
        const auto [from, to] = spans.back();
        spans.pop_back();
        unsigned far = 0;
        double best = -1;
        for (unsigned i = from + 1; i < to; ++i) {
            const double d = squaredDistance(line[i], line[from], line[to]);
            if (d > best) {
                best = d;
                far = i;
            }
        }
        // Two neighbouring points have nothing between them, so far stays 0 and the span ends
        // here.
        if (far != 0 && best > limit) {
            keep[far] = 1;
            spans.emplace_back(from, far);
            spans.emplace_back(far, to);
        }
    }
    // The spans finish in no particular order; reading the marks by index gives ascending indexes,
    // which decimate relies on.
    for (unsigned i = 0; i < n; ++i)
        if (keep[i])
            result.push_back(i);
    return result;
}

void VectorDdpC::decimate(int tolerance)
{
    const std::vector<unsigned> indexes = kept(*this, tolerance);
    if (indexes.size() == count())
        return;
    // Safe in place because indexes[i] is never below i: no slot is overwritten before it is read.
    for (unsigned i = 0; i < indexes.size(); ++i)
        m_pPoints[i] = m_pPoints[indexes[i]];
    m_count = static_cast<unsigned>(indexes.size());
}

} // namespace geometry
