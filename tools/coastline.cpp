#include "tools/coastline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <tuple>

namespace sheetgen {

namespace {

// Ways joined end to end: runs of located points, with nodes the extract left out between each
// run and the next, and between the last run and the first when a closed chain has closingGap.
struct Chain {
    std::vector<Ring> runs;
    bool closed = false;
    bool closingGap = false;
    // An open chain whose last way ends in nodes the extract left out.
    bool trailingGap = false;
    std::int64_t firstId = 0;
    std::int64_t lastId = 0;
};

// A piece of coast with its ends on the box's edge once closed.
struct Piece {
    Ring points;
    std::int64_t firstId = 0;
    std::int64_t lastId = 0;
    // Its back is where an open chain ends at a node of the extract: nothing the extract left out
    // goes on from there, so unless that node lies near the edge the coast is broken there.
    bool dangling = false;
};

std::string where(const TmPoint<int>& p)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%.7f, %.7f)", p.x / 3600000.0, p.y / 3600000.0);
    return text;
}

std::string named(std::int64_t firstId, std::int64_t lastId)
{
    return "the coastline from way " + std::to_string(firstId) + " to way " + std::to_string(lastId);
}

void appendPoint(Ring& ring, const TmPoint<int>& p)
{
    if (ring.empty() || ring.back() != p)
        ring.push_back(p);
}

// Where ways meet: at a node when its id is known (located or not), else at a point.
using Key = std::tuple<bool, std::int64_t, std::int64_t>;

bool joinable(const CoastlineWay& way)
{
    return (way.firstNode && way.lastNode) || way.points.size() >= 2;
}

Key startOf(const CoastlineWay& way)
{
    return way.firstNode ? Key(true, way.firstNode, 0) : Key(false, way.points.front().x, way.points.front().y);
}

Key endOf(const CoastlineWay& way)
{
    return way.lastNode ? Key(true, way.lastNode, 0) : Key(false, way.points.back().x, way.points.back().y);
}

bool gapBefore(const CoastlineWay& way, std::size_t i)
{
    return std::binary_search(way.gaps.begin(), way.gaps.end(), i);
}

// The way's runs added to the chain; the run it begins with continues the chain's last one when
// the node where they meet is located. trailingGap: whether the chain ends in left-out nodes.
void appendWay(Chain& chain, const CoastlineWay& way, bool& trailingGap)
{
    bool fresh = trailingGap || chain.runs.empty();
    for (std::size_t i = 0; i < way.points.size(); ++i) {
        if (fresh || gapBefore(way, i)) {
            if (chain.runs.empty() || !chain.runs.back().empty())
                chain.runs.emplace_back();
            fresh = false;
        }
        appendPoint(chain.runs.back(), way.points[i]);
    }
    trailingGap = way.points.empty() || gapBefore(way, way.points.size());
}

// Ways joined end to end in their own direction; a way whose start ends no other way begins a
// chain, the ways left over then form closed chains.
std::vector<Chain> joinWays(const std::vector<CoastlineWay>& ways, std::vector<std::string>& problems)
{
    std::map<Key, std::vector<std::size_t>> starts;
    std::map<Key, int> ends;
    std::vector<bool> used(ways.size(), false);
    for (std::size_t i = 0; i < ways.size(); ++i) {
        if (!joinable(ways[i])) {
            problems.push_back("coastline way " + std::to_string(ways[i].id) + " has fewer than two nodes");
            used[i] = true;
            continue;
        }
        starts[startOf(ways[i])].push_back(i);
        ++ends[endOf(ways[i])];
    }
    const auto follow = [&](std::size_t first) {
        Chain chain;
        chain.firstId = ways[first].id;
        const Key front = startOf(ways[first]);
        bool trailingGap = false;
        for (std::optional<std::size_t> next = first; next;) {
            const CoastlineWay& way = ways[*next];
            used[*next] = true;
            chain.lastId = way.id;
            appendWay(chain, way, trailingGap);
            next.reset();
            const Key back = endOf(way);
            if (back == front) {
                chain.closed = true;
                chain.closingGap = trailingGap || gapBefore(ways[first], 0);
                break;
            }
            const auto found = starts.find(back);
            if (found != starts.end())
                for (const std::size_t candidate : found->second)
                    if (!used[candidate]) {
                        next = candidate;
                        break;
                    }
        }
        chain.trailingGap = !chain.closed && trailingGap;
        while (!chain.runs.empty() && chain.runs.back().empty())
            chain.runs.pop_back();
        // A closed chain whose closing node is located: its last run leads on into its first.
        if (chain.closed && !chain.closingGap && chain.runs.size() > 1) {
            Ring& last = chain.runs.back();
            for (const TmPoint<int>& p : chain.runs.front())
                appendPoint(last, p);
            chain.runs.front() = std::move(last);
            chain.runs.pop_back();
            // Its runs now follow each other round, a gap between each and the next.
            chain.closingGap = true;
        }
        return chain;
    };
    std::vector<Chain> chains;
    for (std::size_t i = 0; i < ways.size(); ++i)
        if (!used[i] && !ends.count(startOf(ways[i])))
            chains.push_back(follow(i));
    for (std::size_t i = 0; i < ways.size(); ++i)
        if (!used[i])
            chains.push_back(follow(i));
    return chains;
}

// The parts of the line inside the box (its edge included), each starting and ending where the
// line crosses the edge, or at the line's own ends.
std::vector<Ring> clipToBox(const Ring& line, const TmRect<int>& box)
{
    std::vector<Ring> pieces;
    Ring current;
    const auto flush = [&]() {
        if (current.size() >= 2)
            pieces.push_back(std::move(current));
        current.clear();
    };
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const TmPoint<int>& a = line[i];
        const TmPoint<int>& b = line[i + 1];
        // Where along a to b the segment is inside the box.
        const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {static_cast<double>(a.x) - box.x0, static_cast<double>(box.x1) - a.x,
                             static_cast<double>(a.y) - box.y0, static_cast<double>(box.y1) - a.y};
        double t0 = 0, t1 = 1;
        bool inside = true;
        for (int k = 0; k < 4 && inside; ++k) {
            if (p[k] == 0) {
                inside = q[k] >= 0;
                continue;
            }
            const double r = q[k] / p[k];
            if (p[k] < 0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
            inside = t0 <= t1;
        }
        if (!inside) {
            flush();
            continue;
        }
        const auto at = [&](double t) {
            return TmPoint<int>(std::clamp(static_cast<int>(std::lround(a.x + t * dx)), box.x0, box.x1),
                                std::clamp(static_cast<int>(std::lround(a.y + t * dy)), box.y0, box.y1));
        };
        if (t0 > 0)
            flush();
        if (current.empty())
            current.push_back(t0 > 0 ? at(t0) : a);
        appendPoint(current, t1 < 1 ? at(t1) : b);
        if (t1 < 1)
            flush();
    }
    flush();
    return pieces;
}

bool insideBox(const TmPoint<int>& p, const TmRect<int>& box)
{
    return p.x >= box.x0 && p.x <= box.x1 && p.y >= box.y0 && p.y <= box.y1;
}

// Positions on the box's edge, measured clockwise from its north-west corner.
class BoxEdge {
public:
    explicit BoxEdge(const TmRect<int>& box)
        : m_box(box), m_width(static_cast<std::int64_t>(box.x1) - box.x0),
          m_height(static_cast<std::int64_t>(box.y1) - box.y0)
    {
    }

    std::int64_t perimeter() const { return 2 * (m_width + m_height); }

    // The point of the edge nearest to p (p itself outside the box is first brought onto it), and
    // how far p lies inside the box.
    TmPoint<int> snap(const TmPoint<int>& p, std::int64_t& depth) const
    {
        const TmPoint<int> c(std::clamp(p.x, m_box.x0, m_box.x1), std::clamp(p.y, m_box.y0, m_box.y1));
        const std::int64_t west = static_cast<std::int64_t>(c.x) - m_box.x0,
                           east = static_cast<std::int64_t>(m_box.x1) - c.x,
                           south = static_cast<std::int64_t>(c.y) - m_box.y0,
                           north = static_cast<std::int64_t>(m_box.y1) - c.y;
        depth = c == p ? std::min({west, east, south, north}) : 0;
        if (north <= std::min({west, east, south}))
            return TmPoint<int>(c.x, m_box.y1);
        if (east <= std::min(west, south))
            return TmPoint<int>(m_box.x1, c.y);
        if (south <= west)
            return TmPoint<int>(c.x, m_box.y0);
        return TmPoint<int>(m_box.x0, c.y);
    }

    // The clockwise position of a point on the edge.
    std::int64_t position(const TmPoint<int>& p) const
    {
        if (p.y == m_box.y1)
            return static_cast<std::int64_t>(p.x) - m_box.x0;
        if (p.x == m_box.x1)
            return m_width + (static_cast<std::int64_t>(m_box.y1) - p.y);
        if (p.y == m_box.y0)
            return m_width + m_height + (static_cast<std::int64_t>(m_box.x1) - p.x);
        return 2 * m_width + m_height + (static_cast<std::int64_t>(p.y) - m_box.y0);
    }

    // How far a line leaving the edge at position at towards to has turned from the edge behind
    // it (0) through straight inwards (pi/2) to the edge ahead (pi): of lines that meet the edge
    // at one point, the one nearer the edge behind comes first going clockwise.
    double turn(std::int64_t at, const TmPoint<int>& from, const TmPoint<int>& to) const
    {
        const double vx = static_cast<double>(to.x) - from.x, vy = static_cast<double>(to.y) - from.y;
        // The edge's clockwise direction there, and the direction into the box.
        double dx = 1, dy = 0, nx = 0, ny = -1; // north edge: east, south
        if (at >= 2 * m_width + m_height)
            dx = 0, dy = 1, nx = 1, ny = 0; // west edge: north, east
        else if (at >= m_width + m_height)
            dx = -1, dy = 0, nx = 0, ny = 1; // south edge: west, north
        else if (at >= m_width)
            dx = 0, dy = -1, nx = -1, ny = 0; // east edge: south, west
        return std::atan2(vx * nx + vy * ny, -(vx * dx + vy * dy));
    }

    // The corners passed going clockwise from position a over span (both ends excluded), in
    // order.
    std::vector<TmPoint<int>> cornersAlong(std::int64_t a, std::int64_t span) const
    {
        const std::pair<std::int64_t, TmPoint<int>> corners[] = {{0, {m_box.x0, m_box.y1}},
                                                                 {m_width, {m_box.x1, m_box.y1}},
                                                                 {m_width + m_height, {m_box.x1, m_box.y0}},
                                                                 {2 * m_width + m_height, {m_box.x0, m_box.y0}}};
        std::vector<std::pair<std::int64_t, TmPoint<int>>> passed;
        for (const auto& corner : corners) {
            const std::int64_t d = distance(a, corner.first);
            if (d > 0 && d < span)
                passed.push_back({d, corner.second});
        }
        std::sort(passed.begin(), passed.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        std::vector<TmPoint<int>> out;
        for (const auto& corner : passed)
            out.push_back(corner.second);
        return out;
    }

    // How far clockwise b lies from a.
    std::int64_t distance(std::int64_t a, std::int64_t b) const
    {
        const std::int64_t p = perimeter();
        return ((b - a) % p + p) % p;
    }

    Ring ring() const
    {
        return {{m_box.x0, m_box.y1},
                {m_box.x1, m_box.y1},
                {m_box.x1, m_box.y0},
                {m_box.x0, m_box.y0},
                {m_box.x0, m_box.y1}};
    }

private:
    TmRect<int> m_box;
    std::int64_t m_width;
    std::int64_t m_height;
};

// The pieces, each starting and ending on the box's edge, closed along the box into rings of
// water: from where a piece leaves, the box is followed clockwise to where the next piece enters.
// Going round the box, the pieces must enter and leave it by turns, and every ring must turn
// clockwise; when they do not, the coast is not consistent and no ring is made.
bool closeAlongBox(const std::vector<Piece>& pieces, const BoxEdge& edge, Sea& sea)
{
    struct End {
        std::int64_t at = 0;
        double turn = 0;
        bool enters = false;
        std::size_t piece = 0;
    };
    std::vector<End> ends;
    const auto inward = [](const Ring& points, bool front) {
        const TmPoint<int>& p = front ? points.front() : points.back();
        for (std::size_t k = 1; k < points.size(); ++k) {
            const TmPoint<int>& q = front ? points[k] : points[points.size() - 1 - k];
            if (q != p)
                return q;
        }
        return p;
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Ring& points = pieces[i].points;
        for (const bool front : {true, false}) {
            End end;
            end.at = edge.position(front ? points.front() : points.back());
            end.turn = edge.turn(end.at, front ? points.front() : points.back(), inward(points, front));
            end.enters = front;
            end.piece = i;
            ends.push_back(end);
        }
    }
    std::stable_sort(ends.begin(), ends.end(),
                     [](const End& a, const End& b) { return std::tie(a.at, a.turn) < std::tie(b.at, b.turn); });
    const std::size_t count = ends.size();
    std::vector<std::size_t> leaves(pieces.size());
    for (std::size_t k = 0; k < count; ++k) {
        if (ends[k].enters == ends[(k + 1) % count].enters) {
            sea.problems.push_back(named(pieces[ends[k].piece].firstId, pieces[ends[k].piece].lastId) +
                                   (ends[k].enters ? " enters" : " leaves") + " the extract at " +
                                   where(ends[k].enters ? pieces[ends[k].piece].points.front()
                                                        : pieces[ends[k].piece].points.back()) +
                                   " where the coast along the box should " + (ends[k].enters ? "leave" : "enter"));
            return false;
        }
        if (!ends[k].enters)
            leaves[ends[k].piece] = k;
    }
    std::vector<Ring> rings;
    std::vector<std::int64_t> ids;
    std::vector<bool> used(pieces.size(), false);
    for (std::size_t first = 0; first < pieces.size(); ++first) {
        if (used[first])
            continue;
        Ring ring;
        for (std::size_t current = first;;) {
            used[current] = true;
            for (const TmPoint<int>& p : pieces[current].points)
                appendPoint(ring, p);
            const std::size_t k = leaves[current], n = (k + 1) % count;
            // Ends at one point, the entry sorted before the exit: the water goes all round.
            std::int64_t span = edge.distance(ends[k].at, ends[n].at);
            if (span == 0 && n < k)
                span = edge.perimeter();
            for (const TmPoint<int>& corner : edge.cornersAlong(ends[k].at, span))
                appendPoint(ring, corner);
            current = ends[n].piece;
            if (current == first)
                break;
        }
        appendPoint(ring, ring.front());
        if (ring.size() < 4 || signedArea(ring) >= 0) {
            sea.problems.push_back(named(pieces[first].firstId, pieces[first].lastId) +
                                   " closed along the box holds no water on its right");
            return false;
        }
        rings.push_back(std::move(ring));
        ids.push_back(pieces[first].firstId);
    }
    sea.areas.insert(sea.areas.end(), rings.begin(), rings.end());
    sea.ids.insert(sea.ids.end(), ids.begin(), ids.end());
    return true;
}

// Where a chain's end near the edge of the data leaves it: straight out across the data's
// nearest side onto the box's edge; none when the end lies deeper in the data than reach.
std::optional<TmPoint<int>> leaveData(const TmPoint<int>& p, const TmRect<int>& data, const TmRect<int>& box,
                                      std::int64_t reach)
{
    const std::int64_t west = static_cast<std::int64_t>(p.x) - data.x0, east = static_cast<std::int64_t>(data.x1) - p.x,
                       south = static_cast<std::int64_t>(p.y) - data.y0, north = static_cast<std::int64_t>(data.y1) - p.y;
    const std::int64_t nearest = std::min({west, east, south, north});
    if (nearest > reach)
        return std::nullopt;
    const int x = std::clamp(p.x, box.x0, box.x1), y = std::clamp(p.y, box.y0, box.y1);
    if (north == nearest)
        return TmPoint<int>(x, box.y1);
    if (east == nearest)
        return TmPoint<int>(box.x1, y);
    if (south == nearest)
        return TmPoint<int>(x, box.y0);
    return TmPoint<int>(box.x0, y);
}

// Whether the segment from p to e crosses a segment of the lines, or passes through one of their
// points between its ends.
bool crossesAny(const TmPoint<int>& p, const TmPoint<int>& e, const std::vector<const Ring*>& lines)
{
    const auto side = [](const TmPoint<int>& a, const TmPoint<int>& b, const TmPoint<int>& c) {
        const std::int64_t cross = (static_cast<std::int64_t>(b.x) - a.x) * (static_cast<std::int64_t>(c.y) - a.y) -
                                   (static_cast<std::int64_t>(b.y) - a.y) * (static_cast<std::int64_t>(c.x) - a.x);
        return (cross > 0) - (cross < 0);
    };
    const auto between = [&](const TmPoint<int>& q) {
        return q != p && q != e && side(p, e, q) == 0 && std::min(p.x, e.x) <= q.x && q.x <= std::max(p.x, e.x) &&
               std::min(p.y, e.y) <= q.y && q.y <= std::max(p.y, e.y);
    };
    for (const Ring* line : lines)
        for (std::size_t i = 0; i + 1 < line->size(); ++i) {
            const TmPoint<int>& a = (*line)[i];
            const TmPoint<int>& b = (*line)[i + 1];
            if (between(a) || between(b))
                return true;
            if (side(p, e, a) * side(p, e, b) < 0 && side(a, b, p) * side(a, b, e) < 0)
                return true;
        }
    return false;
}

} // namespace

Sea assembleSea(const std::vector<CoastlineWay>& ways, const TmRect<int>& box, const TmRect<int>* data, bool declared)
{
    Sea sea;
    if (ways.empty())
        return sea;
    if (box.x0 >= box.x1 || box.y0 >= box.y1) {
        sea.problems.push_back("the extract covers no area: its coastline is skipped");
        return sea;
    }
    const BoxEdge edge(box);
    const std::int64_t reach = std::max<std::int64_t>(
        1, std::min(static_cast<std::int64_t>(box.x1) - box.x0, static_cast<std::int64_t>(box.y1) - box.y0) / 50);
    // The data within the box, and how near its edge a chain must end to have left it there.
    TmRect<int> inside;
    std::int64_t dataReach = -1;
    if (data && data->x0 < data->x1 && data->y0 < data->y1) {
        inside = TmRect<int>(std::max(data->x0, box.x0), std::max(data->y0, box.y0), std::min(data->x1, box.x1),
                             std::min(data->y1, box.y1));
        if (inside.x0 < inside.x1 && inside.y0 < inside.y1)
            dataReach = std::max<std::int64_t>(
                reach, std::min(static_cast<std::int64_t>(inside.x1) - inside.x0,
                                static_cast<std::int64_t>(inside.y1) - inside.y0) /
                           20);
    }
    // Where the coast at p leaves the box: p itself on or beyond its edge, the edge's nearest
    // point when p lies near it, or straight out across the data's edge when p lies near that.
    const auto exitFrom = [&](const TmPoint<int>& p) -> std::optional<TmPoint<int>> {
        std::int64_t depth = 0;
        const TmPoint<int> snapped = edge.snap(p, depth);
        if (depth <= reach)
            return snapped;
        if (dataReach >= 0)
            return leaveData(p, inside, box, dataReach);
        return std::nullopt;
    };

    std::vector<Piece> lines;
    std::vector<Ring> islands;
    bool landAround = false;
    const auto takeRing = [&](Ring ring, const Chain& chain) {
        const double area = ring.size() < 4 ? 0 : signedArea(ring);
        if (area == 0) {
            sea.problems.push_back(named(chain.firstId, chain.lastId) + " encloses no area: skipped");
            return;
        }
        if (std::all_of(ring.begin(), ring.end(), [&](const TmPoint<int>& p) { return insideBox(p, box); })) {
            (area > 0 ? islands : sea.areas).push_back(std::move(ring));
            if (area < 0)
                sea.ids.push_back(chain.firstId);
            return;
        }
        // Cut where it crosses the box, starting from a point outside.
        const auto outside =
            std::find_if(ring.begin(), ring.end(), [&](const TmPoint<int>& p) { return !insideBox(p, box); });
        Ring from(outside, ring.end());
        from.insert(from.end(), ring.begin() + 1, outside + 1);
        std::vector<Ring> parts = clipToBox(from, box);
        if (!parts.empty()) {
            for (Ring& part : parts)
                lines.push_back({std::move(part), chain.firstId, chain.lastId});
            return;
        }
        // All round the box, or nowhere near it.
        const TmPoint<int> middle(box.x0 + (box.x1 - box.x0) / 2, box.y0 + (box.y1 - box.y0) / 2);
        if (!insideRing(ring, middle))
            return;
        if (area > 0) {
            landAround = true;
        } else {
            sea.areas.push_back(std::move(ring));
            sea.ids.push_back(chain.firstId);
        }
    };
    for (Chain& chain : joinWays(ways, sea.problems)) {
        if (chain.runs.empty())
            continue;
        // Where nodes are missing, the coast left the box when both sides of the gap lie near its
        // edge; elsewhere it runs straight on across the gap.
        const auto leftTheBox = [&](const Ring& before, const Ring& after) {
            return exitFrom(before.back()) && exitFrom(after.front());
        };
        std::vector<Ring>& runs = chain.runs;
        if (chain.closed) {
            const std::size_t count = runs.size();
            std::size_t cut = count;
            for (std::size_t r = 0; r < count && cut == count; ++r)
                if ((r + 1 < count || chain.closingGap) && leftTheBox(runs[r], runs[(r + 1) % count]))
                    cut = r;
            if (cut == count) {
                Ring ring;
                for (const Ring& run : runs)
                    for (const TmPoint<int>& p : run)
                        appendPoint(ring, p);
                ring.push_back(ring.front());
                if (ring.size() > 1 && ring[ring.size() - 2] == ring.back())
                    ring.pop_back();
                takeRing(std::move(ring), chain);
                continue;
            }
            // Opened where it left the box: it starts where it comes back.
            std::rotate(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(cut + 1), runs.end());
        }
        Ring line = runs.front();
        for (std::size_t r = 1; r <= runs.size(); ++r) {
            if (r == runs.size() || leftTheBox(line, runs[r])) {
                const std::size_t taken = lines.size();
                for (Ring& part : clipToBox(line, box))
                    lines.push_back({std::move(part), chain.firstId, chain.lastId});
                if (r == runs.size() && !chain.closed && !chain.trailingGap && lines.size() > taken)
                    lines.back().dangling = true;
                if (r < runs.size())
                    line = runs[r];
                continue;
            }
            for (const TmPoint<int>& p : runs[r])
                appendPoint(line, p);
        }
    }
    // The coast, which a way out to the box's edge must not cross, nor one taken before it.
    std::vector<const Ring*> coast;
    for (const Piece& piece : lines)
        coast.push_back(&piece.points);
    for (const std::vector<Ring>* rings : {&islands, &sea.areas})
        for (const Ring& ring : *rings)
            coast.push_back(&ring);
    // Where an end of a piece leaves the box. Pieces are cut only where they reach the edge, so
    // only the ends of open chains can lie deep in the box. An extract that declares its box cut
    // what lies beyond it: a chain that ends in left-out nodes left the box there however deep its
    // last node lies, and runs straight out across the box's nearest side, unless that way crosses
    // the coast. So does the start of a chain: a cutting tool may leave out the way that leads in
    // when that way's first node lies beyond the box. The end of a chain at a node of its own stays
    // broken: the way that goes on from there starts inside the box, so the extract would have it.
    const auto leaves = [&](const Piece& piece, bool front, bool* crosses = nullptr) -> std::optional<TmPoint<int>> {
        const TmPoint<int>& p = front ? piece.points.front() : piece.points.back();
        if (const std::optional<TmPoint<int>> out = exitFrom(p))
            return out;
        if (!declared || (!front && piece.dangling))
            return std::nullopt;
        std::int64_t depth = 0;
        const TmPoint<int> out = edge.snap(p, depth);
        if (crossesAny(p, out, coast)) {
            if (crosses)
                *crosses = true;
            return std::nullopt;
        }
        return out;
    };
    // Every piece brought onto the box's edge at both ends, or the coast is broken.
    bool broken = false;
    for (Piece& piece : lines) {
        bool crosses = false;
        const std::optional<TmPoint<int>> in = leaves(piece, true, &crosses);
        const std::optional<TmPoint<int>> out = in ? leaves(piece, false, &crosses) : std::nullopt;
        if (!in || !out) {
            sea.problems.push_back(
                named(piece.firstId, piece.lastId) + " ends inside the extract at " +
                where(!in ? piece.points.front() : piece.points.back()) +
                (crosses ? ": straight out to the box's edge it would cross the coast, so it" : ": it") +
                " cannot be closed and is skipped");
            broken = true;
            continue;
        }
        if (*in != piece.points.front())
            piece.points.insert(piece.points.begin(), *in);
        appendPoint(piece.points, *out);
    }
    if (broken) {
        if (std::any_of(lines.begin(), lines.end(),
                        [&](const Piece& piece) { return leaves(piece, true) && leaves(piece, false); }))
            sea.problems.push_back("the coast that reaches the box's edge is not closed into sea: without the pieces "
                                   "that cannot be closed it would cover land");
    } else if (!lines.empty() && !closeAlongBox(lines, edge, sea)) {
        broken = true;
        sea.problems.push_back("the coast along the box is not consistent: no sea is closed along the box rather "
                               "than sea over land");
    }
    // Only islands: the sea is all around them, unless a broken chain hides where the land is.
    if (sea.areas.empty() && !islands.empty()) {
        if (broken || landAround) {
            sea.problems.push_back("islands without a closed sea around them are skipped");
            return sea;
        }
        sea.areas.push_back(edge.ring());
        sea.ids.push_back(0);
    }
    // Easternmost islands first, so that a later bridge that runs into an island already cut in
    // ends at its shore and never crosses one still to come.
    std::vector<std::pair<int, std::size_t>> order;
    for (std::size_t i = 0; i < islands.size(); ++i)
        order.push_back({std::max_element(islands[i].begin(), islands[i].end(),
                                          [](const auto& a, const auto& b) { return a.x < b.x; })
                             ->x,
                         i});
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& entry : order) {
        const Ring& island = islands[entry.second];
        const auto holder = std::find_if(sea.areas.begin(), sea.areas.end(),
                                         [&](const Ring& area) { return insideRing(area, island.front()); });
        if (holder != sea.areas.end() && cutHole(*holder, island))
            ++sea.islands;
        else
            sea.problems.push_back("the island at " + where(island.front()) + " lies in no sea: skipped");
    }
    return sea;
}

} // namespace sheetgen
