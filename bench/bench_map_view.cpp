// The frames of a map window over the Monaco sample atlas at 1920 x 1080 and a metre a pixel:
// a pan step (the view moved by an eighth of its width, back and forth) and a zoom step (1000 to
// 571 millimetres a pixel and back, the window's zoom steps), each drawn by the view core as the
// map window draws it, against a full redraw of the same view in the same run. Every frame is
// timed in CPU time of the process (the machine is shared, wall time swings with its load) and in
// wall time; the median and the 95th percentile per frame are the counters "cpu_p50_ms",
// "cpu_p95_ms", "wall_p50_ms" and "wall_p95_ms", and the program ends with each step beside the
// full redraw. Goals: a pan frame within 16 ms, a zoom step within 50 ms. The plain steps draw the
// same map without labels: a plain pan moves the picture kept from the last frame by whole pixels
// and loads and draws only what came into view (with bands along the edges the old and the new
// window cut, as far as their effects reach); goal: a plain pan within 0.3 of a plain full redraw.
// A pan with labels keeps them too: the labels placed stay where they are on the map and only
// those of what came into view are placed and drawn; goal: a pan within 0.3 of a full redraw.
// Before timing, each step's frame is compared with a full redraw of the same view (the same
// stored centre, forceProcess at the reload level), both ways; for a pan with labels that redraw
// draws the pan's own label scene (held: the kept labels at their moved places, those of what came
// into view as placed). A differing pixel fails the benchmark (and the program's exit status), so
// a faster frame is never one that shows another picture, with one stated exception: a pan keeps
// lines that an earlier window's edge cut as that edge drew them (their dashes counted, a thin
// line stepped, from that cut), where the full redraw draws them from its own edges; of the kept
// part at most one pixel in 5000 may differ, of what came into view none; the count is printed.
// A pan with labels must also show at least nine in ten of the labels that a full redraw of its
// view, placing all afresh, lays wholly within what came into view; both counts are printed.
// With ORBISK_BENCH_VIEW_PICTURES naming a folder, a differing step leaves its frame, the full
// redraw and their difference there.

#include "bench/bench_support.h"
#include "crust/accessor_dynamite.h"
#include "magma/view_base.h"
#include "tests/crust/open_map.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Sample {
    orbisk::bench::TempFolder folder;
    atlasgen::AtlasReport report;
    std::unique_ptr<crust_test::OpenMap> map;
    TmPoint<int> centre;
    bool ok = false;
};

Sample* sample()
{
    static Sample* s = [] {
        auto* made = new Sample;
        const fs::path source = orbisk::bench::sharedData() / "osm" / "monaco.osm.pbf";
        if (!fs::exists(source))
            return made;
        made->report = atlasgen::buildAtlas(source, made->folder.path / "atlas");
        made->map = std::make_unique<crust_test::OpenMap>(made->report, L"default");
        // Monte-Carlo, where the map is densest.
        made->centre = TmPoint<int>(static_cast<int>(7.4266 * 3600000), static_cast<int>(43.7390 * 3600000));
        made->ok = true;
        std::atexit([] { delete sample(); });
        return made;
    }();
    return s;
}

enum Step { Pan, Zoom, Full, PlainPan, PlainFull };

// Set when a step's frame differed from the full redraw of its view.
bool g_pictureDiffered = false;

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Percentiles {
    double p50 = 0;
    double p95 = 0;
};

Percentiles percentiles(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    if (times.empty())
        return {};
    return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 95 / 100)]};
}

// The CPU and wall percentiles of each step, one pair per repetition, for the closing comparison.
std::map<Step, std::vector<std::pair<Percentiles, Percentiles>>>& results()
{
    static std::map<Step, std::vector<std::pair<Percentiles, Percentiles>>> made;
    return made;
}

// The median of the repetitions' values and their spread (coefficient of variation).
std::pair<double, double> medianAndSpread(const std::vector<double>& values)
{
    if (values.empty())
        return {0, 0};
    double sum = 0, squares = 0;
    for (const double v : values)
        sum += v;
    const double mean = sum / static_cast<double>(values.size());
    for (const double v : values)
        squares += (v - mean) * (v - mean);
    const double spread =
        values.size() > 1 && mean > 0 ? std::sqrt(squares / static_cast<double>(values.size() - 1)) / mean : 0;
    return {percentiles(values).p50, spread};
}

// Takes the step (odd: back to the first view) and draws its frame.
void takeStep(crust::ViewCore& view, Step step, bool odd, const TmPoint<int>& centre, const TmPoint<int>& east)
{
    if (step == Pan || step == PlainPan) {
        TmPoint<int> to = odd ? centre : east;
        view.setView(&to, nullptr, nullptr, nullptr);
    } else if (step == Zoom) {
        int zoom = odd ? 1000 : 571;
        view.setView(nullptr, &zoom, nullptr, nullptr);
    } else {
        view.forceProcess(magma::ProcessMeat);
    }
    view.updateCanvas();
}

// The pixels in which two pictures of one size differ, and of them those a pan moved in from
// earlier frames (outside the columns and rows that came into view, (dx, dy) pixels moved); with
// a folder named, both pictures and their difference (differing pixels red) are saved there.
std::pair<long, long> differingPixels(const QImage& frame, const QImage& full, const std::string& name, int dx = 0,
                                      int dy = 0)
{
    long count = 0, kept = 0;
    const int w = frame.width(), h = frame.height();
    QImage difference(frame.size(), QImage::Format_RGB32);
    difference.fill(0xFFC0C0C0);
    for (int y = 0; y < h; ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(full.constScanLine(y));
        const bool newRow = (dy > 0 && y >= h - dy) || (dy < 0 && y < -dy);
        for (int x = 0; x < w; ++x)
            if (a[x] != b[x]) {
                ++count;
                if ((dx != 0 || dy != 0) && !newRow && !((dx > 0 && x >= w - dx) || (dx < 0 && x < -dx)))
                    ++kept;
                difference.setPixel(x, y, 0xFFFF0000);
            }
    }
    const char* folder = std::getenv("ORBISK_BENCH_VIEW_PICTURES");
    if (count > 0 && folder && *folder) {
        const fs::path base = fs::path(folder) / name;
        frame.save(QString::fromStdString(base.string() + "-frame.png"), "PNG");
        full.save(QString::fromStdString(base.string() + "-full.png"), "PNG");
        difference.save(QString::fromStdString(base.string() + "-difference.png"), "PNG");
    }
    return {count, kept};
}

// The labels of the view's scene that lie wholly in the columns and rows a pan of (dx, dy) pixels
// brought into view.
long labelsWithin(const crust::ViewCore& view, const TmSize<int>& moved)
{
    const int dx = moved.cx, dy = moved.cy;
    const TmRect<int> columns(dx > 0 ? kWidth - dx : 0, 0, dx > 0 ? kWidth : -dx, kHeight);
    const TmRect<int> rows(0, dy > 0 ? kHeight - dy : 0, kWidth, dy > 0 ? kHeight : -dy);
    const auto inside = [](const TmRect<int>& b, const TmRect<int>& r) {
        return r.x0 < r.x1 && r.y0 < r.y1 && b.x0 >= r.x0 && b.x1 <= r.x1 && b.y0 >= r.y0 && b.y1 <= r.y1;
    };
    long count = 0;
    for (const auto& [style, labels] : view.dynamite()->paver().placed())
        for (const auto& label : labels) {
            const TmRect<int> b = label.best().border();
            // A label of no pieces shows nothing.
            count += !label.best().frags().empty() && (inside(b, columns) || inside(b, rows)) ? 1 : 0;
        }
    return count;
}

void frames(benchmark::State& state, Step step)
{
    Sample* s = sample();
    if (!s->ok) {
        state.SkipWithError("sample data not found: osm/monaco.osm.pbf");
        return;
    }
    crust::ViewCore& view = *s->map->view;
    // The plain steps draw the map without its labels.
    const bool plain = step == PlainPan || step == PlainFull;
    view.useTextPlacing(plain ? nullptr : &s->map->retriever);
    view.forceProcess(magma::ProcessMeat);
    s->map->draw(kWidth, kHeight, s->centre, 1000, 0.0, 0.0);
    // The centre an eighth of the width to the east.
    TmPoint<int> east(kWidth / 2 + kWidth / 8, kHeight / 2);
    view.convertCoord(east, magma::ScreenToEarth);
    // Both ways of the step: its frame against a full redraw of the view it shows.
    for (const bool odd : {false, true}) {
        const TmSize<int> before = view.pixelShift();
        takeStep(view, step, odd, s->centre, east);
        const TmSize<int> moved(view.pixelShift().cx - before.cx, view.pixelShift().cy - before.cy);
        const QImage frame = s->map->canvas.image()->copy();
        const bool pan = step == Pan || step == PlainPan;
        // A pan keeps its labels: the full redraw it is compared with draws the same label scene.
        const long panned = step == Pan ? labelsWithin(view, moved) : 0;
        if (step == Pan)
            view.dynamite()->holdScene(true);
        view.forceProcess(magma::ProcessMeat);
        view.updateCanvas();
        const auto [differing, kept] =
            differingPixels(frame, *s->map->canvas.image(),
                            std::string(step == Pan        ? "pan"
                                        : step == Zoom     ? "zoom"
                                        : step == PlainPan ? "plain-pan"
                                                           : "full") +
                                (odd ? "-back" : "-forth"),
                            pan ? moved.cx : 0, pan ? moved.cy : 0);
        if (pan)
            std::printf("%s %s: %ld kept pixels differ from the full redraw\n", step == Pan ? "pan" : "plain pan",
                        odd ? "back" : "forth", kept);
        bool fewerLabels = false;
        if (step == Pan) {
            view.dynamite()->holdScene(false);
            view.forceProcess(magma::ProcessMeat);
            view.updateCanvas();
            const long placed = labelsWithin(view, moved);
            std::printf("pan %s: %ld labels in what came into view, %ld there in a full redraw\n",
                        odd ? "back" : "forth", panned, placed);
            fewerLabels = 10 * panned < 9 * placed;
        }
        // A pan keeps lines cut by an earlier window's edge as that edge drew them: at most one
        // pixel in 5000 of the kept part, none of what came into view.
        const long allowed = pan ? static_cast<long>(kWidth) * kHeight / 5000 : 0;
        if (fewerLabels) {
            g_pictureDiffered = true;
            state.SkipWithError("the pan placed fewer labels in what came into view than a full redraw");
            return;
        }
        if (differing > kept || kept > allowed) {
            g_pictureDiffered = true;
            state.SkipWithError(("the frame differs from a full redraw of its view in " + std::to_string(differing) +
                                 " pixels")
                                    .c_str());
            return;
        }
    }
    std::vector<double> cpu, wall;
    int i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpuMs();
        takeStep(view, step, (i++ & 1) != 0, s->centre, east);
        cpu.push_back(processCpuMs() - cpuStart);
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const Percentiles c = percentiles(cpu), w = percentiles(wall);
    results()[step].emplace_back(c, w);
    state.counters["cpu_p50_ms"] = c.p50;
    state.counters["cpu_p95_ms"] = c.p95;
    state.counters["wall_p50_ms"] = w.p50;
    state.counters["wall_p95_ms"] = w.p95;
}

void BM_PanFrame(benchmark::State& state) { frames(state, Pan); }
void BM_ZoomFrame(benchmark::State& state) { frames(state, Zoom); }
void BM_FullRedraw(benchmark::State& state) { frames(state, Full); }
void BM_PlainPanFrame(benchmark::State& state)
{
    frames(state, PlainPan);
}
void BM_PlainFullRedraw(benchmark::State& state)
{
    frames(state, PlainFull);
}

BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_PanFrame)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_ZoomFrame)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_PlainFullRedraw)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_PlainPanFrame)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Per step over the repetitions: the median of the frames' median CPU time with its spread, the
    // median of their 95th percentiles, the wall median beside, and the step over the full redraw.
    std::map<Step, std::vector<double>> cpu50, cpu95, wall50;
    for (const auto& [step, runs] : results())
        for (const auto& [c, w] : runs) {
            cpu50[step].push_back(c.p50);
            cpu95[step].push_back(c.p95);
            wall50[step].push_back(w.p50);
        }
    const double full = medianAndSpread(cpu50[Full]).first;
    const double plainFull = medianAndSpread(cpu50[PlainFull]).first;
    std::printf("\nCPU per frame, median over the repetitions of the frames' median (spread) / 95th percentile,\n"
                "wall median beside, and the step's CPU over the full redraw's:\n");
    for (const auto& [step, name, goal] :
         {std::tuple{Pan, "pan", 16.0}, std::tuple{Zoom, "zoom", 50.0}, std::tuple{Full, "full redraw", 0.0},
          std::tuple{PlainPan, "plain pan", 0.0}, std::tuple{PlainFull, "plain full", 0.0}}) {
        if (cpu50[step].empty())
            continue;
        const auto [median, spread] = medianAndSpread(cpu50[step]);
        std::printf("  %-12s CPU %7.2f ms +-%.1f%% / %7.2f ms  wall %7.2f ms (n=%zu)", name, median, 100 * spread,
                    medianAndSpread(cpu95[step]).first, medianAndSpread(wall50[step]).first, cpu50[step].size());
        const bool plain = step == PlainPan || step == PlainFull;
        if ((plain ? plainFull : full) > 0)
            std::printf("  x%.3f of the %s", median / (plain ? plainFull : full),
                        plain ? "plain full redraw" : "full redraw");
        if (step == PlainPan || step == Pan)
            std::printf("  (goal: <= x0.3)");
        if (goal > 0)
            std::printf("  (goal: <= %.0f ms)", goal);
        std::printf("\n");
    }
    if (g_pictureDiffered)
        std::printf("\nFAILED: a step's frame differs from a full redraw of its view.\n");
    benchmark::Shutdown();
    return g_pictureDiffered ? 1 : 0;
}
