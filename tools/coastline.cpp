#include "tools/coastline.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>

namespace sheetgen {

namespace {

struct Chain {
    Ring points;
    std::int64_t firstId = 0;
    std::int64_t lastId = 0;
};

std::string where(const TmPoint<int>& p)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%.7f, %.7f)", p.x / 3600000.0, p.y / 3600000.0);
    return text;
}

// Ways joined end to end in their own direction; a way whose start ends no other way begins a
// chain, the ways left over then form closed chains.
std::vector<Chain> joinWays(const std::vector<CoastlineWay>& ways, std::vector<std::string>& problems)
{
    std::map<std::pair<int, int>, std::vector<std::size_t>> starts;
    std::map<std::pair<int, int>, int> ends;
    std::vector<bool> used(ways.size(), false);
    for (std::size_t i = 0; i < ways.size(); ++i) {
        const Ring& p = ways[i].points;
        if (p.size() < 2) {
            problems.push_back("coastline way " + std::to_string(ways[i].id) + " has fewer than two nodes");
            used[i] = true;
            continue;
        }
        starts[{p.front().x, p.front().y}].push_back(i);
        ++ends[{p.back().x, p.back().y}];
    }
    const auto follow = [&](std::size_t first) {
        Chain chain;
        chain.firstId = ways[first].id;
        for (std::optional<std::size_t> next = first; next;) {
            const CoastlineWay& way = ways[*next];
            used[*next] = true;
            chain.lastId = way.id;
            chain.points.insert(chain.points.end(), way.points.begin() + (chain.points.empty() ? 0 : 1),
                                way.points.end());
            next.reset();
            if (chain.points.back() == chain.points.front())
                break;
            const auto found = starts.find({chain.points.back().x, chain.points.back().y});
            if (found != starts.end())
                for (const std::size_t candidate : found->second)
                    if (!used[candidate]) {
                        next = candidate;
                        break;
                    }
        }
        return chain;
    };
    std::vector<Chain> chains;
    for (std::size_t i = 0; i < ways.size(); ++i)
        if (!used[i] && !ends.count({ways[i].points.front().x, ways[i].points.front().y}))
            chains.push_back(follow(i));
    for (std::size_t i = 0; i < ways.size(); ++i)
        if (!used[i])
            chains.push_back(follow(i));
    return chains;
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

    // The corners passed going clockwise from position a to position b (exclusive), in order.
    std::vector<TmPoint<int>> cornersBetween(std::int64_t a, std::int64_t b) const
    {
        const std::pair<std::int64_t, TmPoint<int>> corners[] = {{0, {m_box.x0, m_box.y1}},
                                                                 {m_width, {m_box.x1, m_box.y1}},
                                                                 {m_width + m_height, {m_box.x1, m_box.y0}},
                                                                 {2 * m_width + m_height, {m_box.x0, m_box.y0}}};
        const std::int64_t span = distance(a, b);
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

void appendPoint(Ring& ring, const TmPoint<int>& p)
{
    if (ring.empty() || ring.back() != p)
        ring.push_back(p);
}

// The open chains closed along the box into rings of water: from where a chain leaves, the box
// is followed clockwise to the nearest place where a chain enters, until the first chain comes
// round again.
void closeAlongBox(std::vector<Chain>& open, const BoxEdge& edge, Sea& sea)
{
    struct End {
        TmPoint<int> in, out;
        std::int64_t inAt = 0, outAt = 0;
    };
    std::vector<End> ends;
    for (Chain& chain : open) {
        std::int64_t depth = 0;
        End end;
        end.in = edge.snap(chain.points.front(), depth);
        end.out = edge.snap(chain.points.back(), depth);
        end.inAt = edge.position(end.in);
        end.outAt = edge.position(end.out);
        ends.push_back(end);
    }
    std::vector<bool> used(open.size(), false);
    for (std::size_t first = 0; first < open.size(); ++first) {
        if (used[first])
            continue;
        Ring ring;
        std::size_t current = first;
        used[first] = true;
        appendPoint(ring, ends[first].in);
        while (true) {
            for (const TmPoint<int>& p : open[current].points)
                appendPoint(ring, p);
            appendPoint(ring, ends[current].out);
            // The next entry clockwise; the first chain's own entry closes the ring.
            std::size_t next = first;
            std::int64_t best = edge.distance(ends[current].outAt, ends[first].inAt);
            for (std::size_t k = 0; k < open.size(); ++k) {
                const std::int64_t d = edge.distance(ends[current].outAt, ends[k].inAt);
                if (!used[k] && d < best) {
                    best = d;
                    next = k;
                }
            }
            for (const TmPoint<int>& corner : edge.cornersBetween(ends[current].outAt, ends[next].inAt))
                appendPoint(ring, corner);
            if (next == first)
                break;
            used[next] = true;
            appendPoint(ring, ends[next].in);
            current = next;
        }
        ring.push_back(ring.front());
        sea.areas.push_back(std::move(ring));
        sea.ids.push_back(open[first].firstId);
    }
}

} // namespace

namespace {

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

} // namespace

Sea assembleSea(const std::vector<CoastlineWay>& ways, const TmRect<int>& box, const TmRect<int>* data)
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
    std::vector<Chain> open;
    std::vector<Ring> islands;
    bool broken = false;
    for (Chain& chain : joinWays(ways, sea.problems)) {
        const std::string name =
            "the coastline from way " + std::to_string(chain.firstId) + " to way " + std::to_string(chain.lastId);
        if (chain.points.front() == chain.points.back()) {
            const double area = chain.points.size() < 4 ? 0 : signedArea(chain.points);
            if (area > 0) {
                islands.push_back(std::move(chain.points));
            } else if (area < 0) {
                sea.areas.push_back(std::move(chain.points));
                sea.ids.push_back(chain.firstId);
            } else {
                sea.problems.push_back(name + " encloses no area: skipped");
            }
            continue;
        }
        std::int64_t inDepth = 0, outDepth = 0;
        edge.snap(chain.points.front(), inDepth);
        edge.snap(chain.points.back(), outDepth);
        if (dataReach >= 0 && inDepth > reach)
            if (const auto out = leaveData(chain.points.front(), inside, box, dataReach)) {
                chain.points.insert(chain.points.begin(), *out);
                inDepth = 0;
            }
        if (dataReach >= 0 && outDepth > reach)
            if (const auto out = leaveData(chain.points.back(), inside, box, dataReach)) {
                chain.points.push_back(*out);
                outDepth = 0;
            }
        if (inDepth > reach || outDepth > reach) {
            sea.problems.push_back(name + " ends inside the extract at " +
                                   where(inDepth > reach ? chain.points.front() : chain.points.back()) +
                                   ": it cannot be closed and is skipped");
            broken = true;
            continue;
        }
        open.push_back(std::move(chain));
    }
    closeAlongBox(open, edge, sea);
    // Only islands: the sea is all around them, unless a broken chain hides where the land is.
    if (sea.areas.empty() && !islands.empty()) {
        if (broken) {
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
