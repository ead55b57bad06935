// Geofence checks of a fleet: 1,000 vehicles with 50 geofences each (polygons of 20 to 200
// points around the vehicle's town, some convex, some star-shaped), one new position per vehicle.
// For every position the check decides which of its vehicle's geofences it is in, and which it
// has left since the previous position (kept per geofence), as the tracker does for each new
// position of a vehicle.
//
//   Ours    the areas as the vehicles keep them (geometry::Vector), each tested with
//           VectorFindC::isPtInArea and the even-odd rule, as Vehicle::positionWithinGeofences
//           does.
//   Boost   boost::geometry::within of the same points in the same polygons, built once beforehand
//           (closed, clockwise rings of the same integer points), with the crossing-number
//           strategy (franklin): the peer's strongest setup for repeated tests against fixed
//           polygons (its default winding strategy took about 1.5 times as long here).
//
// Before timing, both sides decide every (position, geofence) pair of two rounds: a pair decided
// differently (none expected: no position lies on an edge) fails the program before any timing. Each side then runs the
// same rounds; the program prints ours / Boost in CPU time with the spread over the repetitions.
// Goal: no slower than the peer.

#include "bench/ratio_reporter.h"
#include "common/geometry/vector.h"
#include "common/geometry/vector_find_c.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace bg = boost::geometry;
using BoostPoint = bg::model::d2::point_xy<long long>;
using BoostPolygon = bg::model::polygon<BoostPoint>;

constexpr int kVehicles = 1000;
constexpr int kGeofences = 50;

struct Fleet {
    std::vector<std::vector<geometry::Vector>> ours;
    std::vector<std::vector<BoostPolygon>> boost;
    // Two rounds of positions, one per vehicle each.
    std::vector<TmPoint<int>> positions[2];
};

const Fleet& fleet()
{
    static const Fleet made = [] {
        Fleet f;
        std::mt19937 random(17);
        std::uniform_int_distribution<int> pointCount(20, 200);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        f.ours.resize(kVehicles);
        f.boost.resize(kVehicles);
        for (int v = 0; v < kVehicles; ++v) {
            // A town of about 20 km somewhere in Europe, in milliarcseconds.
            const double townX = (2.0 + 20.0 * unit(random)) * 3600000.0;
            const double townY = (40.0 + 15.0 * unit(random)) * 3600000.0;
            const double town = 0.2 * 3600000.0;
            for (int g = 0; g < kGeofences; ++g) {
                const int n = pointCount(random);
                const double cx = townX + town * (unit(random) - 0.5);
                const double cy = townY + town * (unit(random) - 0.5);
                const double radius = town * (0.05 + 0.3 * unit(random));
                const bool star = g % 2 == 1;
                std::vector<TmPoint<int>> points;
                BoostPolygon polygon;
                for (int i = 0; i < n; ++i) {
                    // Clockwise, as the peer's default polygon wants its outer ring.
                    const double angle = -2.0 * M_PI * i / n;
                    const double r = star && i % 2 == 1 ? radius * 0.45 : radius * (0.9 + 0.1 * unit(random));
                    const TmPoint<int> p(static_cast<int>(cx + r * std::cos(angle)),
                                         static_cast<int>(cy + r * std::sin(angle)));
                    points.push_back(p);
                    bg::append(polygon.outer(), BoostPoint(p.x, p.y));
                }
                bg::append(polygon.outer(), BoostPoint(points.front().x, points.front().y));
                f.ours[v].emplace_back(points);
                f.boost[v].push_back(std::move(polygon));
            }
            for (auto& round : f.positions)
                round.emplace_back(static_cast<int>(townX + town * (unit(random) - 0.5)),
                                   static_cast<int>(townY + town * (unit(random) - 0.5)));
        }
        return f;
    }();
    return made;
}

bool oursInside(int v, int g, const TmPoint<int>& position)
{
    const geometry::Vector& area = fleet().ours[static_cast<std::size_t>(v)][static_cast<std::size_t>(g)];
    return geometry::VectorFindC(area.points(), area.count()).isPtInArea(position, -1);
}

bool boostInside(int v, int g, const TmPoint<int>& position)
{
    return bg::within(BoostPoint(position.x, position.y),
                      fleet().boost[static_cast<std::size_t>(v)][static_cast<std::size_t>(g)],
                      bg::strategy::within::franklin<BoostPoint>());
}

// The pairs of both rounds on which the two sides disagree.
long long disagreements()
{
    long long count = 0;
    for (const auto& round : fleet().positions)
        for (int v = 0; v < kVehicles; ++v)
            for (int g = 0; g < kGeofences; ++g)
                count += oursInside(v, g, round[static_cast<std::size_t>(v)]) !=
                         boostInside(v, g, round[static_cast<std::size_t>(v)]);
    return count;
}

template <class Inside> void checkFleet(benchmark::State& state, Inside inside)
{
    const Fleet& f = fleet();
    std::vector<std::vector<char>> wasInside(kVehicles, std::vector<char>(kGeofences, 0));
    long long entered = 0;
    long long left = 0;
    int round = 0;
    for (auto _ : state) {
        const std::vector<TmPoint<int>>& positions = f.positions[round++ % 2];
        for (int v = 0; v < kVehicles; ++v) {
            for (int g = 0; g < kGeofences; ++g) {
                const bool now = inside(v, g, positions[static_cast<std::size_t>(v)]);
                char& before = wasInside[static_cast<std::size_t>(v)][static_cast<std::size_t>(g)];
                entered += now && !before;
                left += !now && before;
                before = now;
            }
        }
    }
    benchmark::DoNotOptimize(entered);
    benchmark::DoNotOptimize(left);
    state.SetItemsProcessed(state.iterations() * kVehicles);
    // Per round of 1,000 positions, the same on both sides.
    state.counters["entered"] = benchmark::Counter(static_cast<double>(entered), benchmark::Counter::kAvgIterations);
    state.counters["left"] = benchmark::Counter(static_cast<double>(left), benchmark::Counter::kAvgIterations);
}

void BM_Geofences_Ours(benchmark::State& state)
{
    checkFleet(state, oursInside);
}

void BM_Geofences_Boost(benchmark::State& state)
{
    checkFleet(state, boostInside);
}

BENCHMARK(BM_Geofences_Ours)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Geofences_Boost)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(5)->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const long long differing = disagreements();
    std::cout << kVehicles << " vehicles x " << kGeofences << " geofences, two rounds of positions; pairs decided "
              << "differently by the two sides: " << differing << "\n";
    if (differing != 0) {
        orbisk::bench::answersDiffer(std::to_string(differing) + " (position, geofence) pairs decided differently");
        return orbisk::bench::differencesStatus();
    }
    orbisk::bench::RatioReporter reporter({"Geofences"}, "Boost");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "\nours / Boost.Geometry within, CPU median per round of 1,000 positions (goal: <= 1):\n";
    reporter.printRatios(std::cout);
    benchmark::Shutdown();
    return 0;
}
