// Coordinate conversion and point unpacking, each beside its baseline in the same run.
//
//   Project   PlanarProjector::projectF of 1,000,000 map points (a PointArray) with "[Miller(0.0)]"
//             and with the British national grid's recipe (datum shift and transverse Mercator),
//             against PROJ's proj_trans_generic over the same points with the same method (the
//             same sphere; the same ellipsoids, three-parameter shift and projection). PROJ is
//             given radians, so the conversion from map integers is ours alone to pay. The grid
//             is measured twice on PROJ's side: "Proj" is its default, exact transverse Mercator
//             (a Krueger series of higher order than ours, more work per point); "ProjApprox" adds
//             +approx, its truncated power series, the same kind of series as ours (equal work).
//   Unpack    StrPointReader of 10,000,000 packed points of each width (2 to 8 bytes) into an
//             array of points, against memcpy of the same bytes.
//
// Before timing, each projection is compared point by point with PROJ's (ours rounds to whole
// metres, so within a metre; the grid's series against PROJ's exact one within the same) and each
// unpacking with the points that were packed; a difference fails the program.
//
// The figures to compare are the items per second of each pair; the goals are projections at
// least as fast as PROJ and the 64-bit unpacking within twice the time of memcpy.
//
// PROJ runs in its strongest honest setup: the transformation made once before timing, every point
// through one proj_trans_generic call over the arrays, and its approximate series offered beside its
// exact one; memcpy is the floor of any unpacking.

#include "common/convertor/planar_projector.h"
#include "common/geometry/point_array.h"
#include "common/str_point_reader.h"
#include "common/str_point_writer.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kProjectedPoints = 1000000;
constexpr int kPackedPoints = 10000000;

constexpr const char* kMillerRecipe = "[Miller(0.0)]";
constexpr const char* kMillerProj = "+proj=mill +R=6380935.276";
constexpr const char* kBritishRecipe = "[Delta(6377563.396,6356256.909,-375.0,111.0,-431.0)]"
                                       "[TMercator(6377563.396,6356256.909,0.9996012717,49,-2,-100000,400000)]";
constexpr const char* kBritishProj =
    "+proj=pipeline +step +proj=cart +ellps=WGS84 +step +proj=helmert +x=-375 +y=111 +z=-431 "
    "+step +inv +proj=cart +a=6377563.396 +b=6356256.909 "
    "+step +proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +a=6377563.396 +b=6356256.909";
constexpr const char* kBritishProjApprox =
    "+proj=pipeline +step +proj=cart +ellps=WGS84 +step +proj=helmert +x=-375 +y=111 +z=-431 "
    "+step +inv +proj=cart +a=6377563.396 +b=6356256.909 "
    "+step +proj=tmerc +approx +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +a=6377563.396 "
    "+b=6356256.909";

// Map points spread over an area given in degrees.
std::vector<TmPoint<int>> mapPoints(double lon0, double lon1, double lat0, double lat1)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> lon(lon0, lon1), lat(lat0, lat1);
    std::vector<TmPoint<int>> points(kProjectedPoints);
    for (TmPoint<int>& p : points)
        p = TmPoint<int>(static_cast<int>(lon(random) * 3600000), static_cast<int>(lat(random) * 3600000));
    return points;
}

// Whether ours and PROJ put every point within a metre of each other; a difference fails the run.
bool sameProjection(benchmark::State& state, const char* recipe, const char* definition,
                    const std::vector<TmPoint<int>>& source)
{
    convertor::PlanarProjector projector;
    projector.setCalculateRecipe(recipe);
    geometry::PointArray points;
    points.insert(source.data(), static_cast<int>(source.size()));
    projector.projectF(points, dmLine);

    PJ_CONTEXT* context = proj_context_create();
    PJ* pj = proj_create(context, definition);
    std::vector<double> x(source.size()), y(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        x[i] = source[i].x * 4.84813681109536e-9;
        y[i] = source[i].y * 4.84813681109536e-9;
    }
    proj_trans_generic(pj, PJ_FWD, x.data(), sizeof(double), x.size(), y.data(), sizeof(double), y.size(), nullptr, 0,
                       0, nullptr, 0, 0);
    proj_destroy(pj);
    proj_context_destroy(context);

    std::size_t differing = 0, first = 0;
    for (std::size_t i = 0; i < source.size(); ++i)
        if (!(std::abs(points.data()[i].x - x[i]) <= 1.0 && std::abs(points.data()[i].y - y[i]) <= 1.0) &&
            differing++ == 0)
            first = i;
    if (differing == 0)
        return true;
    const TmPoint<int>& p = points.data()[first];
    return orbisk::bench::answersDiffer(state, std::string(recipe) + ": " + std::to_string(differing) +
                                                   " points more than a metre from PROJ's, the first (" +
                                                   std::to_string(p.x) + ", " + std::to_string(p.y) + ") against (" +
                                                   std::to_string(x[first]) + ", " + std::to_string(y[first]) + ")");
}

void projectOurs(benchmark::State& state, const char* recipe, const std::vector<TmPoint<int>>& source)
{
    convertor::PlanarProjector projector;
    projector.setCalculateRecipe(recipe);
    geometry::PointArray points;
    for (auto _ : state) {
        state.PauseTiming();
        points.insert(source.data(), static_cast<int>(source.size()));
        state.ResumeTiming();
        projector.projectF(points, dmLine);
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(state.iterations() * kProjectedPoints);
}

void projectProj(benchmark::State& state, const char* definition, const std::vector<TmPoint<int>>& source)
{
    PJ_CONTEXT* context = proj_context_create();
    PJ* pj = proj_create(context, definition);
    std::vector<double> x(source.size()), y(source.size());
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < source.size(); ++i) {
            x[i] = source[i].x * 4.84813681109536e-9;
            y[i] = source[i].y * 4.84813681109536e-9;
        }
        state.ResumeTiming();
        proj_trans_generic(pj, PJ_FWD, x.data(), sizeof(double), x.size(), y.data(), sizeof(double), y.size(), nullptr,
                           0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * kProjectedPoints);
    proj_destroy(pj);
    proj_context_destroy(context);
}

const std::vector<TmPoint<int>>& worldPoints()
{
    static const std::vector<TmPoint<int>> points = mapPoints(-180, 180, -85, 85);
    return points;
}

const std::vector<TmPoint<int>>& britishPoints()
{
    static const std::vector<TmPoint<int>> points = mapPoints(-8, 2, 50, 60);
    return points;
}

void BM_ProjectMiller(benchmark::State& state)
{
    if (sameProjection(state, kMillerRecipe, kMillerProj, worldPoints()))
        projectOurs(state, kMillerRecipe, worldPoints());
}
void BM_ProjectMillerProj(benchmark::State& state) { projectProj(state, kMillerProj, worldPoints()); }
void BM_ProjectBritishGrid(benchmark::State& state)
{
    if (sameProjection(state, kBritishRecipe, kBritishProj, britishPoints()))
        projectOurs(state, kBritishRecipe, britishPoints());
}
void BM_ProjectBritishGridProj(benchmark::State& state) { projectProj(state, kBritishProj, britishPoints()); }
void BM_ProjectBritishGridProjApprox(benchmark::State& state)
{
    projectProj(state, kBritishProjApprox, britishPoints());
}

BENCHMARK(BM_ProjectMiller)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectMillerProj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectBritishGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectBritishGridProj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectBritishGridProjApprox)->Unit(benchmark::kMillisecond);

struct Width {
    int bytes;
    int range; // coordinates lie in -range .. range - 1
    const unsigned char* (StrPointWriter::*write)(unsigned char*) const;
};

constexpr Width kWidths[] = {
    {2, 128, &StrPointWriter::writeTo16bit},
    {3, 2048, &StrPointWriter::writeTo24bit},
    {4, 32768, &StrPointWriter::writeTo32bit},
    {5, 524288, &StrPointWriter::writeTo40bit},
    {6, 8388608, &StrPointWriter::writeTo48bit},
    {7, 134217728, &StrPointWriter::writeTo56bit},
    {8, 1 << 30, &StrPointWriter::writeTo64bit},
};

// The points packed at a width: the same random points for every call.
std::vector<TmPoint<int>> sourcePoints(const Width& width)
{
    std::vector<TmPoint<int>> points(kPackedPoints);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-width.range, width.range - 1);
    for (TmPoint<int>& point : points) {
        const int x = coordinate(random);
        point = TmPoint<int>(x, coordinate(random));
    }
    return points;
}

const std::vector<unsigned char>& packed(const Width& width)
{
    static std::vector<unsigned char> bytes[9];
    std::vector<unsigned char>& out = bytes[width.bytes];
    if (out.empty()) {
        out.resize(static_cast<std::size_t>(kPackedPoints) * width.bytes);
        const std::vector<TmPoint<int>> points = sourcePoints(width);
        for (int i = 0; i < kPackedPoints; ++i) {
            const StrPointWriter writer(points[i]);
            (writer.*width.write)(out.data() + static_cast<std::size_t>(i) * width.bytes);
        }
    }
    return out;
}

// The reader's call for a width, named directly as a sheet reader names it.
template <int Bytes> const TmPoint<int>& readPoint(StrPointReader& reader, const unsigned char* p)
{
    if constexpr (Bytes == 2)
        return reader.readFrom16bit(p);
    else if constexpr (Bytes == 3)
        return reader.readFrom24bit(p);
    else if constexpr (Bytes == 4)
        return reader.readFrom32bit(p);
    else if constexpr (Bytes == 5)
        return reader.readFrom40bit(p);
    else if constexpr (Bytes == 6)
        return reader.readFrom48bit(p);
    else if constexpr (Bytes == 7)
        return reader.readFrom56bit(p);
    else
        return reader.readFrom64bit(p);
}

template <int Index> void BM_Unpack(benchmark::State& state)
{
    constexpr int kBytes = kWidths[Index].bytes;
    const std::vector<unsigned char>& bytes = packed(kWidths[Index]);
    std::vector<TmPoint<int>> points(kPackedPoints);
    // memcpy gives the bytes back; ours must give back the points that were packed.
    {
        StrPointReader reader;
        const unsigned char* p = bytes.data();
        for (TmPoint<int>& point : points) {
            point = readPoint<kBytes>(reader, p);
            p += kBytes;
        }
        const std::vector<TmPoint<int>> source = sourcePoints(kWidths[Index]);
        const auto wrong = std::mismatch(points.begin(), points.end(), source.begin());
        if (wrong.first != points.end()) {
            orbisk::bench::answersDiffer(state, std::to_string(kBytes) + "-byte point " +
                                                    std::to_string(wrong.first - points.begin()) +
                                                    " unpacked other than it was packed");
            return;
        }
    }
    for (auto _ : state) {
        StrPointReader reader;
        const unsigned char* p = bytes.data();
        for (TmPoint<int>& point : points) {
            point = readPoint<kBytes>(reader, p);
            p += kBytes;
        }
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPackedPoints);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

template <int Index> void BM_UnpackMemcpy(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = packed(kWidths[Index]);
    std::vector<unsigned char> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPackedPoints);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

#define ORBISK_UNPACK_PAIR(index, bits)                                                     \
    BENCHMARK(BM_Unpack<index>)->Name("BM_Unpack" #bits "bit")->Unit(benchmark::kMillisecond); \
    BENCHMARK(BM_UnpackMemcpy<index>)->Name("BM_Unpack" #bits "bitMemcpy")->Unit(benchmark::kMillisecond);

ORBISK_UNPACK_PAIR(0, 16)
ORBISK_UNPACK_PAIR(1, 24)
ORBISK_UNPACK_PAIR(2, 32)
ORBISK_UNPACK_PAIR(3, 40)
ORBISK_UNPACK_PAIR(4, 48)
ORBISK_UNPACK_PAIR(5, 56)
ORBISK_UNPACK_PAIR(6, 64)

} // namespace

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("Miller vs PROJ", "BM_ProjectMiller", "BM_ProjectMillerProj") &&
    orbisk::bench::addRatio("BritishGrid vs PROJ", "BM_ProjectBritishGrid", "BM_ProjectBritishGridProj") &&
    orbisk::bench::addRatio("BritishGrid vs PROJ approx", "BM_ProjectBritishGrid", "BM_ProjectBritishGridProjApprox") &&
    orbisk::bench::addRatio("Unpack16bit vs memcpy", "BM_Unpack16bit", "BM_Unpack16bitMemcpy") &&
    orbisk::bench::addRatio("Unpack24bit vs memcpy", "BM_Unpack24bit", "BM_Unpack24bitMemcpy") &&
    orbisk::bench::addRatio("Unpack32bit vs memcpy", "BM_Unpack32bit", "BM_Unpack32bitMemcpy") &&
    orbisk::bench::addRatio("Unpack40bit vs memcpy", "BM_Unpack40bit", "BM_Unpack40bitMemcpy") &&
    orbisk::bench::addRatio("Unpack48bit vs memcpy", "BM_Unpack48bit", "BM_Unpack48bitMemcpy") &&
    orbisk::bench::addRatio("Unpack56bit vs memcpy", "BM_Unpack56bit", "BM_Unpack56bitMemcpy") &&
    orbisk::bench::addRatio("Unpack64bit vs memcpy", "BM_Unpack64bit", "BM_Unpack64bitMemcpy");
