#include "common/geometry/vector_tortrix_c.h"

#include "common/geometry/vector_ddp_c.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace geometry {

namespace {

constexpr double kMaxCells = 3e6;

std::int64_t key(std::int64_t i, std::int64_t j) { return (i << 32) ^ (j & 0xFFFFFFFF); }

// A directed side of a cell on the corridor's border, between grid corners, inside on its left.
struct Side {
    std::int64_t fromI, fromJ, toI, toJ;
    bool used = false;
};

} // namespace

std::vector<Vector> VectorTortrixC::coat(int width, int tolerance) const
{
    std::vector<Vector> rings;
    if (m_count == 0)
        return rings;
    const double w = std::max(width, 1);
    double cell = std::max(tolerance / 2.0, 1.0);
    // Guard the memory on very long lines: fewer, larger cells.
    double cells = 2 * w / cell + 1;
    for (unsigned k = 0; k + 1 < m_count; ++k) {
        const TmPoint<int>& a = m_pPoints[k];
        const TmPoint<int>& b = m_pPoints[k + 1];
        const double len = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        cells += (len / cell + 1) * (2 * w / cell + 1);
    }
    if (cells > kMaxCells)
        cell *= std::sqrt(cells / kMaxCells);

    const TmRect<int> box = border();
    const double originX = box.x0 - w - cell, originY = box.y0 - w - cell;
    const double limit = w * w;
    std::unordered_set<std::int64_t> inside;
    auto mark = [&](const TmPoint<int>& a, const TmPoint<int>& b) {
        const auto i0 = static_cast<std::int64_t>(std::floor((std::min(a.x, b.x) - w - originX) / cell));
        const auto i1 = static_cast<std::int64_t>(std::floor((std::max(a.x, b.x) + w - originX) / cell));
        const auto j0 = static_cast<std::int64_t>(std::floor((std::min(a.y, b.y) - w - originY) / cell));
        const auto j1 = static_cast<std::int64_t>(std::floor((std::max(a.y, b.y) + w - originY) / cell));
        for (std::int64_t i = i0; i <= i1; ++i)
            for (std::int64_t j = j0; j <= j1; ++j) {
                const double cx = originX + (double(i) + 0.5) * cell, cy = originY + (double(j) + 0.5) * cell;
                if (squaredSegmentDistance(cx, cy, a, b) <= limit)
                    inside.insert(key(i, j));
            }
    };
    if (m_count == 1)
        mark(m_pPoints[0], m_pPoints[0]);
    for (unsigned k = 0; k + 1 < m_count; ++k)
        mark(m_pPoints[k], m_pPoints[k + 1]);
    if (inside.empty()) {
        // A corridor narrower than a cell: the cell of the line's first point.
        inside.insert(key(static_cast<std::int64_t>(std::floor((m_pPoints[0].x - originX) / cell)),
                          static_cast<std::int64_t>(std::floor((m_pPoints[0].y - originY) / cell))));
    }

    // The border sides of the marked cells, inside on the left (y up).
    std::vector<Side> sides;
    std::unordered_multimap<std::int64_t, std::size_t> starting;
    auto isIn = [&](std::int64_t i, std::int64_t j) { return inside.count(key(i, j)) != 0; };
    auto addSide = [&](std::int64_t fi, std::int64_t fj, std::int64_t ti, std::int64_t tj) {
        starting.emplace(key(fi, fj), sides.size());
        sides.push_back(Side{fi, fj, ti, tj});
    };
    for (const std::int64_t k : inside) {
        const std::int64_t i = k >> 32;
        const auto j = static_cast<std::int64_t>(static_cast<std::int32_t>(k & 0xFFFFFFFF));
        if (!isIn(i, j - 1))
            addSide(i, j, i + 1, j);
        if (!isIn(i + 1, j))
            addSide(i + 1, j, i + 1, j + 1);
        if (!isIn(i, j + 1))
            addSide(i + 1, j + 1, i, j + 1);
        if (!isIn(i - 1, j))
            addSide(i, j + 1, i, j);
    }
    // Trace each ring; where two cells meet only at a corner, turn left, which keeps them apart.
    auto point = [&](std::int64_t i, std::int64_t j) {
        return TmPoint<int>(static_cast<int>(std::lround(originX + double(i) * cell)),
                            static_cast<int>(std::lround(originY + double(j) * cell)));
    };
    for (std::size_t s = 0; s < sides.size(); ++s) {
        if (sides[s].used)
            continue;
        Vector ring;
        std::size_t at = s;
        long long lastDx = 0, lastDy = 0;
        for (;;) {
            Side& side = sides[at];
            side.used = true;
            const long long dx = side.toI - side.fromI, dy = side.toJ - side.fromJ;
            // Corners only where the direction changes.
            if (dx != lastDx || dy != lastDy)
                ring.addPoint(point(side.fromI, side.fromJ));
            lastDx = dx;
            lastDy = dy;
            std::size_t next = sides.size();
            auto [first, end] = starting.equal_range(key(side.toI, side.toJ));
            for (auto it = first; it != end; ++it) {
                const Side& candidate = sides[it->second];
                if (candidate.used && it->second != s)
                    continue;
                const long long ndx = candidate.toI - candidate.fromI, ndy = candidate.toJ - candidate.fromJ;
                // Left of (dx, dy) is (-dy, dx).
                if (next == sides.size() || (ndx == -dy && ndy == dx))
                    next = it->second;
            }
            if (next == sides.size() || next == s)
                break;
            at = next;
        }
        // The start was a corner unless the ring came back along the same direction.
        const Side& start = sides[s];
        if (start.toI - start.fromI == lastDx && start.toJ - start.fromJ == lastDy && ring.count() > 1) {
            // The first point lies inside a straight run: drop it and close at the new first.
            std::vector<TmPoint<int>> pts;
            ring.points(pts);
            pts.erase(pts.begin());
            ring = Vector(pts);
        }
        if (ring.count() >= 3) {
            ring.addPoint(ring[0]);
            rings.push_back(ring);
        }
    }
    return rings;
}

Vector VectorTortrixC::joinRings(const std::vector<Vector>& rings)
{
    Vector joined;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        joined.append(rings[r], false);
        if (r > 0)
            joined.addPoint(rings[0][0]);
    }
    return joined;
}

} // namespace geometry
