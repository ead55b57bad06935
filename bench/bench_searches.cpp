// The geometry searches over a line or area of 1,000 points, beside Boost.Geometry on the same
// points (integer coordinates, as ours) in the same run. The area is a star-shaped polygon
// around the origin (no crossing edges), the line a random walk; 4096 query points or shapes are
// used in turn by both sides.
//
//   Nearest     ours: VectorFindC::distance to the line without index or nearest place (a
//               distance to every segment, the least rounded); Boost: bg::distance(point, line).
//   PointInArea ours: isPtInArea with a negative tolerance (the even-odd rule alone); Boost:
//               bg::within(point, polygon). The points are random, so none lies on the outline,
//               where the two may answer differently.
//   AreaCross   ours: areaAndAreaCross with a small square of 4 points (a point of either inside
//               the other, or crossing segments); Boost: bg::intersects of the same two polygons.
// Both sides must give the same answers (the counter "agree" is 1 when they do).
//
// Boost runs in its strongest honest setup for the same question: the line and the polygon built
// once as its own types (integer points, cartesian), its default strategies, and no index on either
// side (ours searches without one too).

#include "common/geometry/vector_find_c.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

namespace bg = boost::geometry;
using BoostPoint = bg::model::d2::point_xy<int>;
using BoostLine = bg::model::linestring<BoostPoint>;
using BoostArea = bg::model::polygon<BoostPoint>;

constexpr int kPoints = 1000;
constexpr int kQueries = 4096;

struct Shapes {
    std::vector<TmPoint<int>> area;
    std::vector<TmPoint<int>> line;
    std::vector<TmPoint<int>> points;
    std::vector<std::vector<TmPoint<int>>> squares;
    BoostArea boostArea;
    BoostLine boostLine;
    std::vector<BoostPoint> boostPoints;
    std::vector<BoostArea> boostSquares;

    Shapes()
    {
        std::mt19937 random(5);
        std::uniform_int_distribution<int> radius(400000, 1000000);
        for (int i = 0; i < kPoints; ++i) {
            const double angle = 2 * std::numbers::pi * i / kPoints;
            const int r = radius(random);
            area.push_back({static_cast<int>(std::lround(r * std::cos(angle))),
                            static_cast<int>(std::lround(r * std::sin(angle)))});
        }
        TmPoint<int> walk{0, 0};
        std::uniform_int_distribution<int> step(-3000, 3000);
        for (int i = 0; i < kPoints; ++i) {
            walk = {walk.x + step(random), walk.y + step(random)};
            line.push_back(walk);
        }
        std::uniform_int_distribution<int> place(-1100000, 1100000);
        for (int i = 0; i < kQueries; ++i) {
            const TmPoint<int> p{place(random), place(random)};
            points.push_back(p);
            squares.push_back({p, {p.x + 20000, p.y}, {p.x + 20000, p.y + 20000}, {p.x, p.y + 20000}});
        }
        for (const TmPoint<int>& p : area)
            bg::append(boostArea.outer(), BoostPoint(p.x, p.y));
        bg::correct(boostArea);
        for (const TmPoint<int>& p : line)
            bg::append(boostLine, BoostPoint(p.x, p.y));
        for (const TmPoint<int>& p : points)
            boostPoints.emplace_back(p.x, p.y);
        for (const auto& square : squares) {
            BoostArea made;
            for (const TmPoint<int>& p : square)
                bg::append(made.outer(), BoostPoint(p.x, p.y));
            bg::correct(made);
            boostSquares.push_back(made);
        }
    }
};

const Shapes& shapes()
{
    static const Shapes made;
    return made;
}

// The answers of both sides for every query, compared once.
bool agree()
{
    const Shapes& s = shapes();
    const geometry::VectorFindC area(s.area.data(), kPoints);
    const geometry::VectorFindC line(s.line.data(), kPoints);
    for (int i = 0; i < kQueries; ++i) {
        const geometry::VectorC square(s.squares[i].data(), 4);
        if (std::abs(line.distance(s.points[i], nullptr, nullptr) - bg::distance(s.boostPoints[i], s.boostLine)) > 1 ||
            area.isPtInArea(s.points[i], -1) != bg::within(s.boostPoints[i], s.boostArea) ||
            area.areaAndAreaCross(square) != bg::intersects(s.boostArea, s.boostSquares[i]))
            return false;
    }
    return true;
}

// Runs answer over the queries in turn, one per iteration, and sums what it gives.
template <class Answer> void queries(benchmark::State& state, Answer&& answer)
{
    double answers = 0;
    std::size_t at = 0;
    for (auto _ : state)
        answers += answer(at++ % kQueries);
    benchmark::DoNotOptimize(answers);
    state.SetItemsProcessed(state.iterations());
    // Checked once: every side's every call would otherwise pay for all the searches again.
    static const bool same = agree();
    state.counters["agree"] = same ? 1 : 0;
}

void BM_Nearest_Ours(benchmark::State& state)
{
    const geometry::VectorFindC line(shapes().line.data(), kPoints);
    queries(state, [&](std::size_t i) { return line.distance(shapes().points[i], nullptr, nullptr); });
}

void BM_Nearest_Boost(benchmark::State& state)
{
    queries(state, [](std::size_t i) { return bg::distance(shapes().boostPoints[i], shapes().boostLine); });
}

void BM_PointInArea_Ours(benchmark::State& state)
{
    const geometry::VectorFindC area(shapes().area.data(), kPoints);
    queries(state, [&](std::size_t i) { return area.isPtInArea(shapes().points[i], -1) ? 1 : 0; });
}

void BM_PointInArea_Boost(benchmark::State& state)
{
    queries(state, [](std::size_t i) { return bg::within(shapes().boostPoints[i], shapes().boostArea) ? 1 : 0; });
}

void BM_AreaCross_Ours(benchmark::State& state)
{
    const geometry::VectorFindC area(shapes().area.data(), kPoints);
    queries(state, [&](std::size_t i) {
        return area.areaAndAreaCross(geometry::VectorC(shapes().squares[i].data(), 4)) ? 1 : 0;
    });
}

void BM_AreaCross_Boost(benchmark::State& state)
{
    queries(state, [](std::size_t i) { return bg::intersects(shapes().boostArea, shapes().boostSquares[i]) ? 1 : 0; });
}

} // namespace

BENCHMARK(BM_Nearest_Ours)->Iterations(40960)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Nearest_Boost)->Iterations(40960)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PointInArea_Ours)->Iterations(40960)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PointInArea_Boost)->Iterations(40960)->Repetitions(5)->ReportAggregatesOnly(true);
// One pass over the squares: the peer takes over a millisecond a square.
BENCHMARK(BM_AreaCross_Ours)->Iterations(kQueries)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AreaCross_Boost)->Iterations(kQueries)->Repetitions(5)->ReportAggregatesOnly(true);
