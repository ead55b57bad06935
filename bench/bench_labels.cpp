// Label placement of a real street scene, beside its baseline in the same run.
//
// The scene: the town of Monaco from the OpenStreetMap extract (2.6 by 2 km, 1600 x 1200 pixels
// per tile) laid out as 3 x 3 tiles on a 4800 x 3600 pixel screen; 5,000 street labels (one per
// street name and tile, over the street's ways joined where they share a node; 7 px per
// character) and 2,000 point names, in that order. When the extract is absent a synthetic grid of
// streets takes its place.
//
//   Scene/first      laytext::paver, new for every scene: builds its tree, places every label
//                    with all its fallbacks, as the label layer does (straight pieces on).
//   Scene/repeated   the same paver scene after scene: the tree is kept and only emptied.
//   Collide/quadtree the collision loop alone over the label cases of the scene (the candidates
//                    made once, beforehand): each case's candidates are tried, preferred first,
//                    against laytext_engine::collider; /0 keeps the tree from scene to scene,
//                    /1 builds a new one each scene as the baseline must.
//   Collide/rtree_*  the same loop against the baseline: boost.geometry's R-tree (16 entries a
//                    node; R*, quadratic and linear insertion, each its own run) of the borders
//                    of the accepted pieces, built anew each scene, queried by the new
//                    piece's border and asked the same exact piece test, stopping at the first
//                    contact. Both loops must accept the same labels.
//
// Figures: labels placed per second ("rate"; a thousandth of it per ms), the labels placed
// ("placed"), the requests that got no label ("dropped"; in the
// scenes, "collisions" counts those of them that would get one on a scene of their own), and the
// time per scene; the goal is a full scene under 30 ms.
//
// The peer runs in its strongest honest setup: each of Boost's insertion algorithms is measured (the
// linear one is the fastest here and is the one compared), the rectangles packed as its own box
// type, the query stopping at the first contact; it is built anew each scene, as an R-tree has no
// cheaper way to start empty, and compared with ours built anew (/1).

#include "label_layout/paver.h"
#include "label_layout/placement.h"
#include "ratio_reporter.h"
#include "tests/label_layout/fixed_style.h"
#include "tests/label_layout/street_scene.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

constexpr int kTileWidth = 1600, kTileHeight = 1200, kTiles = 3;
constexpr std::size_t kStreetLabels = 5000, kPointLabels = 2000;

struct request {
    std::wstring name;
    std::vector<std::vector<TmPoint<int>>> lines; // one point for a point name
    laytext::lineSet set;                         // over the lines
};

struct workload {
    TmRect<int> screen;
    std::vector<request> streets;
    std::vector<request> points;
    const char* source = "";
};

bool inside(const TmPoint<int>& p, int w, int h)
{
    return p.x >= 0 && p.y >= 0 && p.x < w && p.y < h;
}

const workload& sceneWorkload()
{
    static const workload w = [] {
        workload out;
        out.screen = TmRect<int>(0, 0, kTileWidth * kTiles - 1, kTileHeight * kTiles - 1);
        auto scene = label_test::loadStreetScene(orbisk::bench::sharedData() / "osm" / "monaco.osm.pbf", kTileWidth,
                                                 kTileHeight, label_test::lonLatBox{7.408, 43.727, 7.440, 43.746});
        out.source = scene ? "monaco" : "synthetic grid";
        if (!scene)
            scene = label_test::syntheticStreetScene(kTileWidth, kTileHeight);
        for (int tile = 0; tile < kTiles * kTiles; ++tile) {
            const TmPoint<int> shift((tile % kTiles) * kTileWidth, (tile / kTiles) * kTileHeight);
            for (const auto& street : scene->streets) {
                request r{street.name, {}, {}};
                for (const auto& line : street.lines) {
                    bool shown = false;
                    for (const auto& p : line)
                        shown = shown || inside(p, kTileWidth, kTileHeight);
                    if (!shown)
                        continue;
                    r.lines.emplace_back();
                    for (const auto& p : line)
                        r.lines.back().push_back(p + shift);
                }
                if (!r.lines.empty() && out.streets.size() < kStreetLabels)
                    out.streets.push_back(std::move(r));
            }
            for (const auto& place : scene->places)
                if (out.points.size() < kPointLabels)
                    out.points.push_back({place.name, {{place.at + shift}}, {}});
        }
        for (request& r : out.streets)
            for (const auto& line : r.lines)
                r.set.emplace_back(line.data(), static_cast<unsigned>(line.size()));
        return out;
    }();
    return w;
}

struct styles {
    label_test::fixedStyle streets{7, 10, 0};
    label_test::fixedStyle points{7, 10, 1};
};

std::size_t placedCount(const laytext::paver& p)
{
    std::size_t n = 0;
    for (const auto& [style, labels] : p.placed())
        n += labels.size();
    return n;
}

// One scene through the paver; the requests that got no label at all.
std::size_t placeScene(laytext::paver& p, const workload& w, styles& s)
{
    p.initScene(w.screen);
    std::size_t without = 0, before = 0;
    for (const request& r : w.streets) {
        p.placeAlongLine(&s.streets, r.name, r.set);
        const std::size_t now = placedCount(p);
        without += now == before;
        before = now;
    }
    for (const request& r : w.points) {
        p.placeAlongPoint(&s.points, r.name, r.lines[0][0]);
        const std::size_t now = placedCount(p);
        without += now == before;
        before = now;
    }
    return without;
}

// The requests that get a label on a scene of their own: in the full scene, those of them that
// get none were dropped for collisions. Counted once.
std::size_t placeableAlone()
{
    static const std::size_t count = [] {
        const workload& w = sceneWorkload();
        styles s;
        laytext::paver p;
        p.paramSet(laytext::paver::straightPieces, 1);
        std::size_t n = 0;
        for (const request& r : w.streets) {
            p.initScene(w.screen);
            p.placeAlongLine(&s.streets, r.name, r.set);
            n += placedCount(p) > 0;
        }
        for (const request& r : w.points) {
            p.initScene(w.screen);
            p.placeAlongPoint(&s.points, r.name, r.lines[0][0]);
            n += placedCount(p) > 0;
        }
        return n;
    }();
    return count;
}

void report(benchmark::State& state, std::size_t placed, std::size_t dropped)
{
    state.counters["placed"] = static_cast<double>(placed);
    state.counters["dropped"] = static_cast<double>(dropped);
    state.counters["rate"] = benchmark::Counter(static_cast<double>(placed) * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
    state.SetLabel(sceneWorkload().source);
}

void BM_SceneFirst(benchmark::State& state)
{
    const workload& w = sceneWorkload();
    styles s;
    std::size_t placed = 0, without = 0;
    for (auto _ : state) {
        auto p = std::make_unique<laytext::paver>();
        p->paramSet(laytext::paver::straightPieces, 1);
        without = placeScene(*p, w, s);
        placed = placedCount(*p);
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
    report(state, placed, without);
    const workload& all = sceneWorkload();
    state.counters["collisions"] =
        static_cast<double>(placeableAlone() - (all.streets.size() + all.points.size() - without));
}

void BM_SceneRepeated(benchmark::State& state)
{
    const workload& w = sceneWorkload();
    styles s;
    laytext::paver p;
    p.paramSet(laytext::paver::straightPieces, 1);
    placeScene(p, w, s);
    std::size_t placed = 0, without = 0;
    for (auto _ : state) {
        without = placeScene(p, w, s);
        placed = placedCount(p);
    }
    report(state, placed, without);
}

// The candidates of every label that fits its line, made once: each case split into one label
// case per candidate, preferred first, so that the loops below copy nothing.
struct caseList {
    std::vector<std::vector<laytext_engine::labelCase>> cases;
};

const caseList& sceneCases()
{
    static const caseList list = [] {
        const workload& w = sceneWorkload();
        const laytext::paver defaults;
        caseList out;
        const auto split = [&](const laytext_engine::labelCase& made) {
            std::vector<laytext_engine::labelCase> one;
            for (std::size_t k = 0; k < made.candidates().size(); ++k) {
                laytext_engine::labelCase c = made;
                for (std::size_t i = 0; i < k; ++i)
                    c.tryAnother();
                if (k > 0 && c.getScore() < 0)
                    break; // the paver drops a street label rather than take a negative score
                c.strip();
                one.push_back(c);
            }
            out.cases.push_back(std::move(one));
        };
        for (const request& r : w.streets)
            for (const geometry::VectorC& source : r.set) {
                const laytext_engine::layVector line(source, defaults.paramGet(laytext::paver::lineStep));
                const int length = static_cast<int>(r.name.size()) * 7;
                if (length + defaults.paramGet(laytext::paver::lineMargin) >= static_cast<int>(line.length()))
                    continue;
                laytext_engine::labelCase c(nullptr, r.name);
                c.placeAlongLine(std::vector<int>(r.name.size(), 7 * 64), length, 10, line,
                                 defaults.paramGet(laytext::paver::directionWeight),
                                 static_cast<int>(line.length() / 2), defaults.paramGet(laytext::paver::distanceWeight),
                                 static_cast<unsigned>(defaults.paramGet(laytext::paver::lineCandidates)), true);
                split(c);
            }
        for (const request& r : w.points) {
            laytext_engine::labelCase c(nullptr, r.name);
            c.placeHorizNoSpider(
                static_cast<int>(r.name.size()) * 7 + 2, 12,
                TmPoint<int>(r.lines[0][0].x - static_cast<int>(r.name.size()) * 7 / 2, r.lines[0][0].y));
            split(c);
        }
        return out;
    }();
    return list;
}

void BM_CollideQuadtree(benchmark::State& state)
{
    const caseList& list = sceneCases();
    const workload& w = sceneWorkload();
    const bool fresh = state.range(0) != 0;
    auto collider = std::make_unique<laytext_engine::collider>();
    std::size_t placed = 0;
    for (auto _ : state) {
        if (fresh)
            collider = std::make_unique<laytext_engine::collider>();
        collider->initScene(w.screen);
        placed = 0;
        for (const auto& options : list.cases)
            for (const auto& option : options)
                if (!collider->collide(option)) {
                    collider->insert(option);
                    ++placed;
                    break;
                }
    }
    report(state, placed, list.cases.size() - placed);
}

using rtreeBox = bg::model::box<bg::model::point<int, 2, bg::cs::cartesian>>;
using rtreeValue = std::pair<rtreeBox, const laytext_engine::fragment*>;

rtreeBox boxOf(const TmRect<int>& r)
{
    return rtreeBox({r.x0, r.y0}, {r.x1, r.y1});
}

// Each label's option placed (its index among the label's options, -1 for none) by the R-tree
// baseline: the first option none of whose pieces leaves the scene or meets a piece placed before.
template <class Parameters> std::vector<int> placeWithRTree(const caseList& list, const TmRect<int>& scene)
{
    bgi::rtree<rtreeValue, Parameters> tree;
    std::vector<int> chosen;
    chosen.reserve(list.cases.size());
    for (const auto& options : list.cases) {
        int index = -1;
        for (std::size_t o = 0; o < options.size() && index < 0; ++o) {
            const auto& option = options[o];
            bool hit = false;
            for (const auto& piece : option.best().frags()) {
                const TmRect<int> b = piece.border();
                if (b.x0 < scene.x0 || b.y0 < scene.y0 || b.x1 > scene.x1 || b.y1 > scene.y1) {
                    hit = true;
                    break;
                }
                for (auto it = tree.qbegin(bgi::intersects(boxOf(b))); it != tree.qend(); ++it)
                    if (it->second->collision(piece)) {
                        hit = true;
                        break;
                    }
                if (hit)
                    break;
            }
            if (!hit) {
                for (const auto& piece : option.best().frags())
                    tree.insert({boxOf(piece.border()), &piece});
                index = static_cast<int>(o);
            }
        }
        chosen.push_back(index);
    }
    return chosen;
}

// The same choice by the collider that the maps use.
std::vector<int> placeWithCollider(const caseList& list, const TmRect<int>& scene)
{
    laytext_engine::collider check;
    check.initScene(scene);
    std::vector<int> chosen;
    chosen.reserve(list.cases.size());
    for (const auto& options : list.cases) {
        int index = -1;
        for (std::size_t o = 0; o < options.size() && index < 0; ++o)
            if (!check.collide(options[o])) {
                check.insert(options[o]);
                index = static_cast<int>(o);
            }
        chosen.push_back(index);
    }
    return chosen;
}

template <class Parameters> void BM_CollideRTree(benchmark::State& state)
{
    const caseList& list = sceneCases();
    const TmRect<int> scene = sceneWorkload().screen;
    // The baseline must place the very labels (and options) the collider places.
    std::vector<int> chosen = placeWithRTree<Parameters>(list, scene);
    if (chosen != placeWithCollider(list, scene)) {
        orbisk::bench::answersDiffer(state, "the R-tree baseline placed other labels than the collider");
        return;
    }
    for (auto _ : state) {
        chosen = placeWithRTree<Parameters>(list, scene);
        benchmark::DoNotOptimize(chosen.data());
    }
    const auto placed = static_cast<std::size_t>(std::count_if(chosen.begin(), chosen.end(), [](int i) { return i >= 0; }));
    report(state, placed, list.cases.size() - placed);
}

} // namespace

BENCHMARK(BM_SceneFirst)->Name("Scene/first")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneRepeated)->Name("Scene/repeated")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollideQuadtree)->Name("Collide/quadtree")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The R-tree with each of its insertion algorithms: R* (best queries, slowest inserts), quadratic
// and linear split (cheaper inserts), so the baseline is not held to its slowest for this
// insert-heavy loop.
BENCHMARK(BM_CollideRTree<bgi::rstar<16>>)->Name("Collide/rtree_rstar")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollideRTree<bgi::quadratic<16>>)->Name("Collide/rtree_quadratic")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollideRTree<bgi::linear<16>>)->Name("Collide/rtree_linear")->Unit(benchmark::kMillisecond);

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("Quadtree/1 vs R-tree linear", "Collide/quadtree/1", "Collide/rtree_linear") &&
    orbisk::bench::addRatio("Quadtree/1 vs R-tree quadratic", "Collide/quadtree/1", "Collide/rtree_quadratic") &&
    orbisk::bench::addRatio("Quadtree/1 vs R-tree rstar", "Collide/quadtree/1", "Collide/rtree_rstar") &&
    orbisk::bench::addRatio("Quadtree/0 vs R-tree linear", "Collide/quadtree/0", "Collide/rtree_linear") &&
    orbisk::bench::addRatio("Quadtree/0 vs R-tree quadratic", "Collide/quadtree/0", "Collide/rtree_quadratic") &&
    orbisk::bench::addRatio("Quadtree/0 vs R-tree rstar", "Collide/quadtree/0", "Collide/rtree_rstar");
