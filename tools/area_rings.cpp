#include "tools/area_rings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace sheetgen {

namespace {

// Calls f(i, x) for each edge i of the ring that crosses the row y, with x where it crosses; an
// edge takes its lower end and leaves its upper one, so a vertex on the row counts once.
template <typename F> void forEachCrossing(const Ring& ring, double y, F f)
{
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const TmPoint<int>& a = ring[i];
        const TmPoint<int>& b = ring[i + 1];
        if ((a.y <= y) == (b.y <= y))
            continue;
        f(i, a.x + (y - a.y) * (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y));
    }
}

void appendPoint(Ring& ring, const TmPoint<int>& p)
{
    if (ring.empty() || ring.back() != p)
        ring.push_back(p);
}

// The part of the open ring on one side of the line where the coordinate (x, or y when across)
// is at, the line itself counting as on both sides: the ring's points there, and where an edge
// crosses the line, the crossing. Parts that the line parts come out joined by runs along it,
// which enclose nothing.
Ring clipRing(const Ring& ring, bool across, int at, bool low)
{
    const auto coordinate = [across](const TmPoint<int>& p) { return across ? p.y : p.x; };
    const auto kept = [&](const TmPoint<int>& p) { return low ? coordinate(p) <= at : coordinate(p) >= at; };
    // Worked out from the edge's ends in the same order from either side, so that the pieces on
    // both sides meet at the very same point.
    const auto crossing = [&](TmPoint<int> a, TmPoint<int> b) {
        if (coordinate(a) > coordinate(b))
            std::swap(a, b);
        const long long along = coordinate(b) - static_cast<long long>(coordinate(a));
        const long long other = across ? static_cast<long long>(b.x) - a.x : static_cast<long long>(b.y) - a.y;
        const __int128 twice = static_cast<__int128>(other) * (static_cast<long long>(at) - coordinate(a)) * 2;
        // Rounded to the nearest, halves away from a.
        const __int128 step = twice >= 0 ? (twice + along) / (2 * along) : -((-twice + along) / (2 * along));
        const int moved = static_cast<int>((across ? a.x : a.y) + static_cast<long long>(step));
        return across ? TmPoint<int>(moved, at) : TmPoint<int>(at, moved);
    };
    Ring part;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const TmPoint<int>& previous = ring[(i + ring.size() - 1) % ring.size()];
        const TmPoint<int>& current = ring[i];
        const bool was = kept(previous), is = kept(current);
        if (was != is && coordinate(previous) != at && coordinate(current) != at)
            appendPoint(part, crossing(previous, current));
        if (is)
            appendPoint(part, current);
    }
    while (part.size() > 1 && part.back() == part.front())
        part.pop_back();
    return part;
}

void splitInto(Ring ring, std::size_t limit, std::vector<Ring>& pieces)
{
    int x0 = ring.front().x, x1 = x0, y0 = ring.front().y, y1 = y0;
    for (const TmPoint<int>& p : ring) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    const long long width = static_cast<long long>(x1) - x0, height = static_cast<long long>(y1) - y0;
    // A box under two units across cannot be cut into two smaller ones: the piece stays whole and
    // the format says it holds too many points.
    if (ring.size() <= limit || std::max(width, height) < 2) {
        ring.push_back(ring.front());
        pieces.push_back(std::move(ring));
        return;
    }
    const bool across = height > width;
    // Strictly inside the box, so that both sides are smaller than the whole.
    const int at =
        static_cast<int>(across ? (static_cast<long long>(y0) + y1) / 2 : (static_cast<long long>(x0) + x1) / 2);
    for (const bool low : {true, false}) {
        Ring part = clipRing(ring, across, at, low);
        if (part.size() < 3)
            continue;
        part.push_back(part.front());
        const bool empty = signedArea(part) == 0;
        part.pop_back();
        if (!empty)
            splitInto(std::move(part), limit, pieces);
    }
}

using End = std::pair<int, int>;

End endOf(const TmPoint<int>& p)
{
    return {p.x, p.y};
}

// The ways joined end to end, each way taken forwards or backwards, into rings; a way closed on
// its own is a ring. Empty, with the problem, when some chain does not close.
std::vector<Ring> joinRings(const std::vector<RingWay>& ways, std::string& problem)
{
    std::multimap<End, std::size_t> byEnd;
    std::vector<bool> used(ways.size(), false);
    for (std::size_t i = 0; i < ways.size(); ++i) {
        if (ways[i].points.size() < 2) {
            used[i] = true;
            continue;
        }
        byEnd.emplace(endOf(ways[i].points.front()), i);
        byEnd.emplace(endOf(ways[i].points.back()), i);
    }
    std::vector<Ring> rings;
    for (std::size_t first = 0; first < ways.size(); ++first) {
        if (used[first])
            continue;
        used[first] = true;
        Ring ring = ways[first].points;
        std::int64_t last = ways[first].id;
        while (ring.front() != ring.back()) {
            std::optional<std::size_t> next;
            const auto [from, to] = byEnd.equal_range(endOf(ring.back()));
            for (auto it = from; it != to && !next; ++it)
                if (!used[it->second])
                    next = it->second;
            if (!next) {
                problem = "the ring through way " + std::to_string(ways[first].id) + " does not close after way " +
                          std::to_string(last);
                return {};
            }
            used[*next] = true;
            last = ways[*next].id;
            const Ring& add = ways[*next].points;
            if (add.front() == ring.back())
                ring.insert(ring.end(), add.begin() + 1, add.end());
            else
                ring.insert(ring.end(), add.rbegin() + 1, add.rend());
        }
        if (ring.size() >= 4 && signedArea(ring) != 0)
            rings.push_back(std::move(ring));
    }
    return rings;
}

// A vertex of the ring that is not one of the other's, to test which ring holds which; rings that
// touch share vertices, which lie on both.
std::optional<TmPoint<int>> vertexOffRing(const Ring& ring, const Ring& other)
{
    for (const TmPoint<int>& p : ring)
        if (std::find(other.begin(), other.end(), p) == other.end())
            return p;
    return std::nullopt;
}

} // namespace

double signedArea(const Ring& ring)
{
    double sum = 0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        sum += static_cast<double>(ring[i].x) * ring[i + 1].y - static_cast<double>(ring[i + 1].x) * ring[i].y;
    return sum;
}

bool insideRing(const Ring& ring, const TmPoint<int>& point)
{
    bool inside = false;
    forEachCrossing(ring, point.y, [&](std::size_t, double x) {
        if (point.x < x)
            inside = !inside;
    });
    return inside;
}

std::vector<Polygon> assemblePolygons(const std::vector<RingWay>& ways, std::string& problem)
{
    std::vector<Ring> rings = joinRings(ways, problem);
    if (!problem.empty())
        return {};
    // Largest first: a ring can only be held by a larger one.
    std::sort(rings.begin(), rings.end(),
              [](const Ring& a, const Ring& b) { return std::abs(signedArea(a)) > std::abs(signedArea(b)); });
    std::vector<int> holder(rings.size(), -1), depth(rings.size(), 0);
    for (std::size_t i = 0; i < rings.size(); ++i)
        // The smallest ring that holds it is the last larger one that does.
        for (std::size_t j = i; j-- > 0;) {
            const std::optional<TmPoint<int>> probe = vertexOffRing(rings[i], rings[j]);
            if (probe && insideRing(rings[j], *probe)) {
                holder[i] = static_cast<int>(j);
                depth[i] = depth[j] + 1;
                break;
            }
        }
    std::vector<Polygon> polygons;
    std::vector<int> polygonOf(rings.size(), -1);
    for (std::size_t i = 0; i < rings.size(); ++i) {
        Ring& ring = rings[i];
        if (depth[i] % 2 == 0) {
            if (signedArea(ring) > 0)
                std::reverse(ring.begin(), ring.end());
            polygonOf[i] = static_cast<int>(polygons.size());
            polygons.push_back({std::move(ring), {}});
        } else {
            if (signedArea(ring) < 0)
                std::reverse(ring.begin(), ring.end());
            polygons[static_cast<std::size_t>(polygonOf[static_cast<std::size_t>(holder[i])])].holes.push_back(
                std::move(ring));
        }
    }
    return polygons;
}

bool cutHole(Ring& ring, const Ring& hole)
{
    const std::size_t count = hole.size() - 1;
    std::size_t m = 0;
    for (std::size_t i = 1; i < count; ++i)
        if (hole[i].x > hole[m].x)
            m = i;
    const TmPoint<int> from = hole[m];
    double nearest = std::numeric_limits<double>::infinity();
    std::size_t at = ring.size();
    forEachCrossing(ring, from.y, [&](std::size_t i, double x) {
        if (x >= from.x && x < nearest) {
            nearest = x;
            at = i;
        }
    });
    if (at == ring.size())
        return false;
    const TmPoint<int> landing(static_cast<int>(std::lround(nearest)), from.y);
    Ring cut;
    cut.reserve(ring.size() + count + 3);
    cut.insert(cut.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    appendPoint(cut, landing);
    for (std::size_t k = 0; k <= count; ++k)
        appendPoint(cut, hole[(m + k) % count]);
    cut.push_back(landing);
    for (std::size_t i = at + 1; i < ring.size(); ++i)
        appendPoint(cut, ring[i]);
    ring = std::move(cut);
    return true;
}

Ring bridgeHoles(const Polygon& polygon, int* skipped)
{
    Ring ring = polygon.outer;
    std::vector<std::pair<int, std::size_t>> order;
    for (std::size_t i = 0; i < polygon.holes.size(); ++i)
        order.push_back({std::max_element(polygon.holes[i].begin(), polygon.holes[i].end(),
                                          [](const auto& a, const auto& b) { return a.x < b.x; })
                             ->x,
                         i});
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    int failed = 0;
    for (const auto& entry : order)
        failed += !cutHole(ring, polygon.holes[entry.second]);
    if (skipped)
        *skipped = failed;
    return ring;
}

TmPoint<int> pointInside(const Ring& ring)
{
    if (ring.empty())
        return TmPoint<int>(0, 0);
    int south = ring.front().y, north = ring.front().y;
    for (const TmPoint<int>& p : ring) {
        south = std::min(south, p.y);
        north = std::max(north, p.y);
    }
    // Rows half a unit off the grid, so that no vertex lies on one.
    TmPoint<int> best = ring.front();
    double widest = -1;
    for (const double share : {0.5, 0.25, 0.75, 0.125, 0.375, 0.625, 0.875}) {
        const double y = std::floor(south + (static_cast<double>(north) - south) * share) + 0.5;
        std::vector<double> xs;
        forEachCrossing(ring, y, [&](std::size_t, double x) { xs.push_back(x); });
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
            if (xs[i + 1] - xs[i] > widest) {
                widest = xs[i + 1] - xs[i];
                best = TmPoint<int>(static_cast<int>(std::lround((xs[i] + xs[i + 1]) / 2)),
                                    static_cast<int>(std::floor(y)));
            }
    }
    return best;
}

std::vector<Ring> splitRing(const Ring& ring, std::size_t limit)
{
    Ring open = ring;
    while (open.size() > 1 && open.back() == open.front())
        open.pop_back();
    if (open.size() <= limit || open.size() < 3)
        return {ring};
    std::vector<Ring> pieces;
    splitInto(std::move(open), std::max<std::size_t>(limit, 3), pieces);
    return pieces;
}

TmPoint<int> middleOf(std::span<const TmPoint<int>> line)
{
    const TmPoint<int>& a = line[(line.size() - 1) / 2];
    const TmPoint<int>& b = line[line.size() / 2];
    return TmPoint<int>(static_cast<int>((static_cast<long long>(a.x) + b.x) / 2),
                        static_cast<int>((static_cast<long long>(a.y) + b.y) / 2));
}

} // namespace sheetgen
