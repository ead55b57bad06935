#pragma once

// The order in which to visit the waypoints of a routing points set: an open travelling-salesman
// path from a fixed first point to a fixed last point through all the others, over straight-line
// distances between map coordinates (no routing is done for it). Up to kExactPoints points the
// order is exact (every subset of points, dynamic programming); beyond, cheapest insertion builds
// it and exchanges of two edges (reversing the stretch between them) and moves of stretches of one
// to three points improve it until none helps. Distances and costs are 64-bit: map coordinates
// of far points, or of points without a position, overflow 32-bit sums.

#include "common/tm_point.h"

#include <cstdint>
#include <list>
#include <vector>

class rtgPermutator {
public:
    static constexpr unsigned kExactPoints = 12;

    rtgPermutator() = default;

    void clear();
    // Room for n points, each without a position until set. Throws velm::exception for fewer
    // than 4 points.
    void init(unsigned n);
    void setEuclidianPoint(unsigned index, int x, int y);
    // Builds the order from the first to the last point through all the others; appends to an
    // order built before (a second optimisation needs a new init).
    rtgPermutator& optimize(unsigned first, unsigned last);

    const std::list<unsigned>& order() const { return m_order; }
    std::uint64_t distance(unsigned from, unsigned to) const { return m_distances[to + from * m_count]; }
    // The length of a visiting order.
    std::uint64_t cost(const std::vector<unsigned>& order) const;

private:
    void computeDistances();
    std::vector<unsigned> exact(unsigned first, unsigned last) const;
    std::vector<unsigned> cheapestInsertion(unsigned first, unsigned last) const;
    void improve(std::vector<unsigned>& order) const;

    std::list<unsigned> m_order;
    std::vector<TmPoint<int>> m_points;
    std::vector<std::uint64_t> m_distances;
    unsigned m_count = 0;
    bool m_stale = false;
};
