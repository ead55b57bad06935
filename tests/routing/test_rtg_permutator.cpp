// The waypoint order: exact (equal to trying every order) up to the exact limit, a valid and
// improved order beyond it, the worked cases, and coordinates far enough apart to overflow
// 32-bit costs.

#include "rtg/rtg_permutator.h"

#include "common/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

std::vector<unsigned> orderOf(const rtgPermutator& p)
{
    return std::vector<unsigned>(p.order().begin(), p.order().end());
}

// The least cost of every order from the first to the last point.
std::uint64_t bruteForce(const rtgPermutator& p, unsigned n, unsigned first, unsigned last)
{
    std::vector<unsigned> inner;
    for (unsigned i = 0; i < n; ++i)
        if (i != first && i != last)
            inner.push_back(i);
    std::uint64_t best = UINT64_MAX;
    do {
        std::vector<unsigned> order{first};
        order.insert(order.end(), inner.begin(), inner.end());
        order.push_back(last);
        best = std::min(best, p.cost(order));
    } while (std::next_permutation(inner.begin(), inner.end()));
    return best;
}

TEST(RtgPermutator, WorkedCases)
{
    rtgPermutator p;
    EXPECT_THROW(p.init(3), velm::exception);
    p.init(4);
    const int points[][2] = {{0, 0}, {3, 0}, {1, 0}, {2, 0}};
    for (unsigned i = 0; i < 4; ++i)
        p.setEuclidianPoint(i, points[i][0], points[i][1]);
    EXPECT_EQ(orderOf(p.optimize(0, 1)), (std::vector<unsigned>{0, 2, 3, 1}));

    p.init(4);
    p.setEuclidianPoint(0, 0, 0);
    p.setEuclidianPoint(1, 1, 2);
    p.setEuclidianPoint(2, 2, 2);
    p.setEuclidianPoint(3, 5, 5);
    p.optimize(0, 3);
    EXPECT_EQ(p.distance(0, 1), 2u); // the root of 5, rounded
    EXPECT_EQ(p.distance(0, 2), 3u); // of 8
}

TEST(RtgPermutator, ExactUpToEightPointsAndMoreFromEveryEnd)
{
    std::mt19937 random(8);
    for (unsigned n = 4; n <= 8; ++n) {
        for (unsigned round = 0; round < 40; ++round) {
            rtgPermutator p;
            p.init(n);
            for (unsigned i = 0; i < n; ++i)
                p.setEuclidianPoint(i, static_cast<int>(random() % 2000) - 1000, static_cast<int>(random() % 2000) - 1000);
            const unsigned first = random() % n;
            const unsigned last = (first + 1 + random() % (n - 1)) % n;
            const std::vector<unsigned> order = orderOf(p.optimize(first, last));
            ASSERT_EQ(order.size(), n);
            EXPECT_EQ(order.front(), first);
            EXPECT_EQ(order.back(), last);
            EXPECT_EQ(p.cost(order), bruteForce(p, n, first, last)) << n << " points, round " << round;
        }
    }
}

TEST(RtgPermutator, ManyPointsGetAValidImprovedOrder)
{
    // Points on a circle, given shuffled: the best open path from one point to its neighbour
    // runs round the circle the long way, which the improvements find.
    constexpr unsigned n = 40;
    std::vector<unsigned> shuffled(n);
    std::iota(shuffled.begin(), shuffled.end(), 0u);
    std::shuffle(shuffled.begin() + 1, shuffled.end(), std::mt19937(40));
    rtgPermutator p;
    p.init(n);
    for (unsigned i = 0; i < n; ++i) {
        const double angle = 2 * 3.141592653589793 * shuffled[i] / n;
        p.setEuclidianPoint(i, static_cast<int>(100000 * std::cos(angle)), static_cast<int>(100000 * std::sin(angle)));
    }
    const auto at = [&](unsigned onCircle) {
        return static_cast<unsigned>(std::find(shuffled.begin(), shuffled.end(), onCircle) - shuffled.begin());
    };
    const std::vector<unsigned> order = orderOf(p.optimize(at(0), at(1)));
    std::vector<unsigned> sorted(order);
    std::sort(sorted.begin(), sorted.end());
    std::vector<unsigned> all(n);
    std::iota(all.begin(), all.end(), 0u);
    EXPECT_EQ(sorted, all);
    std::vector<unsigned> round{at(0)};
    for (unsigned k = n - 1; k >= 1; --k)
        round.push_back(at(k));
    EXPECT_LE(p.cost(order), p.cost(round));
}

TEST(RtgPermutator, FarPointsAndPointsWithoutPositionDoNotOverflow)
{
    // Points at opposite ends of the coordinate range, and one left at "no position".
    rtgPermutator p;
    p.init(5);
    p.setEuclidianPoint(0, -648000000, -324000000);
    p.setEuclidianPoint(1, 648000000, 324000000);
    p.setEuclidianPoint(2, 648000000, -324000000);
    p.setEuclidianPoint(3, -648000000, 324000000);
    const std::vector<unsigned> order = orderOf(p.optimize(0, 1));
    EXPECT_GT(p.distance(0, 4), p.distance(0, 1)); // point 4 stands at (2147483647, 2147483647)
    EXPECT_EQ(order.size(), 5u);
    EXPECT_EQ(p.cost(order), bruteForce(p, 5, 0, 1));
}

} // namespace
