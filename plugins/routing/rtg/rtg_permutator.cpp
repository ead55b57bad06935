/*
 * Finds a short visiting order for points between a fixed first and last one, measured by
 * straight-line distance. The calls go init, then setEuclidianPoint for each index, then optimize,
 * which rebuilds the distance table if a point has changed since. Up to kExactPoints points the
 * order is the best possible; above that an order is built by insertion and then improved by local
 * changes until none helps. Results gather in m_order until clear or init empties it.
 */
#include "rtg/rtg_permutator.h"

#include "common/exception.h"
#include "common/log_file.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Marks a cost not yet known. It loses every comparison, but must not be added to, as the sum
// would wrap to a small number.
constexpr std::uint64_t kNone = UINT64_MAX;

} // namespace

void rtgPermutator::clear()
{
    m_order.clear();
    m_points.clear();
    m_distances.clear();
    m_count = 0;
    m_stale = false;
}

void rtgPermutator::init(unsigned n)
{
    // Clearing comes before the check, so a refused count leaves the object empty and not with its
    // former points.
    clear();
    if (n < 4)
        VELM_THROW(velm::exception("rtgPermutator::init cannot use permutator for less than 4 points"));
    m_distances.assign(std::size_t(n) * n, 0);
    m_points.assign(n, TmPoint<int>(2147483647, 2147483647));
    m_count = n;
}

void rtgPermutator::setEuclidianPoint(unsigned index, int x, int y)
{
    g_log.debug(false, L"rtgPermutator::setEuclidianPoint ptIdx=%u x=%d, y=%d", index, x, y);
    if (index >= m_count)
        return;
    m_points[index] = TmPoint<int>(x, y);
    // Distances are not updated here but once in optimize, however many points are set.
    m_stale = true;
}

void rtgPermutator::computeDistances()
{
    for (unsigned i = 0; i < m_count; ++i) {
        for (unsigned j = 0; j < i; ++j) {
            // In doubles: the squares of differences of 32-bit coordinates pass the 64-bit range.
            const double dx = double(m_points[i].x) - double(m_points[j].x);
            const double dy = double(m_points[i].y) - double(m_points[j].y);
            // Rounded to the nearest whole number: offsets of 2 and 2 give 2.83 and are stored as
            // 3. Both halves of the table are filled, which improve relies on when it reverses a
            // stretch; the diagonal stays 0 from init.
            const auto d = static_cast<std::uint64_t>(std::floor(std::sqrt(dx * dx + dy * dy) + 0.5));
            m_distances[j + std::size_t(i) * m_count] = d;
            m_distances[i + std::size_t(j) * m_count] = d;
        }
    }
    m_stale = false;
}

std::uint64_t rtgPermutator::cost(const std::vector<unsigned>& order) const
{
    std::uint64_t sum = 0;
    for (std::size_t k = 1; k < order.size(); ++k)
        sum += distance(order[k - 1], order[k]);
    return sum;
}

rtgPermutator& rtgPermutator::optimize(unsigned first, unsigned last)
{
    // Ends out of range or equal leave m_order as it was.
    if (first >= m_count || last >= m_count || first == last)
        return *this;
    if (m_stale)
        computeDistances();
    std::vector<unsigned> order = m_count <= kExactPoints ? exact(first, last) : cheapestInsertion(first, last);
    if (m_count > kExactPoints)
        improve(order);
    // Appended, not assigned: a second call without clear puts its order after the first.
    m_order.insert(m_order.end(), order.begin(), order.end());
    return *this;
}

std::vector<unsigned> rtgPermutator::exact(unsigned first, unsigned last) const
{
    // The points between the ends, and for every subset S of them and every point p of S the
    // least cost of a path from the first point through S ending at p.
    std::vector<unsigned> inner;
    for (unsigned i = 0; i < m_count; ++i)
        if (i != first && i != last)
            inner.push_back(i);
    const std::size_t k = inner.size();
    const std::size_t subsets = std::size_t(1) << k;
    // Bit p of a subset stands for inner[p], and the entry for subset S ending at p is at S * k +
    // p. Three inner points need 8 * 3 = 24 entries, and each further point more than doubles
    // that.
    std::vector<std::uint64_t> best(subsets * k, kNone);
    std::vector<unsigned char> previous(subsets * k, 0);
    for (std::size_t p = 0; p < k; ++p)
        best[(std::size_t(1) << p) * k + p] = distance(first, inner[p]);
    // Counting upward is enough, because adding a point sets a bit and gives a larger number: each
    // entry is final before it is read.
    for (std::size_t set = 1; set < subsets; ++set) {
        for (std::size_t p = 0; p < k; ++p) {
            const std::uint64_t here = best[set * k + p];
            if (!(set >> p & 1) || here == kNone)
                continue;
            for (std::size_t q = 0; q < k; ++q) {
                if (set >> q & 1)
                    continue;
                const std::size_t next = set | (std::size_t(1) << q);
                const std::uint64_t cost = here + distance(inner[p], inner[q]);
                // Ties keep the first way found, which tries points by index.
                if (cost < best[next * k + q]) {
                    best[next * k + q] = cost;
                    previous[next * k + q] = static_cast<unsigned char>(p);
                }
            }
        }
    }
    std::size_t end = 0;
    std::uint64_t least = kNone;
    for (std::size_t p = 0; p < k; ++p) {
        // The full subset still lacks the leg to the last point, which can change which ending is
        // cheapest.
        const std::uint64_t cost = best[(subsets - 1) * k + p] + distance(inner[p], last);
        if (cost < least) {
            least = cost;
            end = p;
        }
    }
    std::vector<unsigned> order{last};
    for (std::size_t set = subsets - 1, p = end; set;) {
        order.push_back(inner[p]);
        // Read before the bit is removed, since the entry belongs to the subset that still holds
        // p. With inner points 1 and 2 between 0 and 3, ending at 2, the walk collects 3, 2, 1, 0
        // and the reversal gives 0, 1, 2, 3.
        const std::size_t before = previous[set * k + p];
        set &= ~(std::size_t(1) << p);
        p = before;
    }
    order.push_back(first);
    std::reverse(order.begin(), order.end());
    return order;
}

std::vector<unsigned> rtgPermutator::cheapestInsertion(unsigned first, unsigned last) const
{
    std::vector<unsigned> order{first, last};
    std::uint64_t tour = distance(first, last);
    std::vector<unsigned> remaining;
    for (unsigned i = 0; i < m_count; ++i)
        if (i != first && i != last)
            remaining.push_back(i);
    while (!remaining.empty()) {
        std::uint64_t bestCost = kNone;
        std::size_t bestPoint = 0, bestAt = 0;
        for (std::size_t r = 0; r < remaining.size(); ++r) {
            // Gaps start after the first point and stop before the last, so both ends keep their
            // places.
            for (std::size_t at = 1; at < order.size(); ++at) {
                const unsigned q = order[at - 1], s = order[at];
                // The replaced leg is part of tour, so the unsigned subtraction cannot go below
                // zero. Putting a point with legs 6 and 7 into a leg of 10 adds 3.
                const std::uint64_t cost =
                    tour - distance(q, s) + distance(q, remaining[r]) + distance(remaining[r], s);
                if (cost < bestCost) {
                    bestCost = cost;
                    bestPoint = r;
                    bestAt = at;
                }
            }
        }
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(bestAt), remaining[bestPoint]);
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(bestPoint));
        tour = bestCost;
    }
    return order;
}

void rtgPermutator::improve(std::vector<unsigned>& order) const
{
    const std::size_t n = order.size();
    // Only a strictly lower total is accepted, so the loop must end. Each accepted change leaves
    // the inner loops and starts the scan again, as their indexes belong to the old order.
    for (bool better = true; better;) {
        better = false;
        // Two edges (a, b) and (c, d) become (a, c) and (b, d): the stretch b..c reversed.
        for (std::size_t i = 0; i + 3 < n && !better; ++i) {
            // j starts at i + 2 because a stretch of one point is unchanged by reversal. In 0 1 2
            // 3 4 with i 0 and j 2, legs 0-1 and 2-3 become 0-2 and 1-3, giving 0 2 1 3 4.
            for (std::size_t j = i + 2; j + 1 < n && !better; ++j) {
                const std::uint64_t now = distance(order[i], order[i + 1]) + distance(order[j], order[j + 1]);
                const std::uint64_t then = distance(order[i], order[j]) + distance(order[i + 1], order[j + 1]);
                if (then < now) {
                    std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                 order.begin() + static_cast<std::ptrdiff_t>(j) + 1);
                    better = true;
                }
            }
        }
        // A stretch of one to three inner points moved between two other neighbours.
        for (std::size_t length = 1; length <= 3 && !better; ++length) {
            // The bounds keep the first and last points out of the stretch.
            for (std::size_t from = 1; from + length < n && !better; ++from) {
                std::vector<unsigned> rest(order);
                const std::vector<unsigned> stretch(rest.begin() + static_cast<std::ptrdiff_t>(from),
                                                    rest.begin() + static_cast<std::ptrdiff_t>(from + length));
                rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(from),
                           rest.begin() + static_cast<std::ptrdiff_t>(from + length));
                const std::uint64_t current = cost(order);
                // Putting the stretch back at its old place gives an equal cost, which the strict
                // comparison below refuses.
                for (std::size_t at = 1; at < rest.size() && !better; ++at) {
                    std::vector<unsigned> moved(rest);
                    moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(at), stretch.begin(), stretch.end());
                    if (cost(moved) < current) {
                        order = std::move(moved);
                        better = true;
                    }
                }
            }
        }
    }
}
