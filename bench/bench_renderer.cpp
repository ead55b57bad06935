// The 8-bit category layer against QPainter on the same primitives, in the same run:
//   - 100,000 polylines of 2 to 12 points and widths 1 to 4 (four line models), some of them
//     running off the 1920 × 1080 layer, drawn into the layer in line mode and composed into a
//     32-bit canvas through the colour table;
//   - 20,000 polygons of 3 to 9 points (six area models), each filled on its own (even-odd) into
//     the layer in area mode and composed;
//   - the peer: QPainter on a QImage of Format_RGB32 (its fast raster path) without
//     antialiasing, the same polylines with a pen of the same width and colour (width 1 as a
//     cosmetic pen, wider ones with flat caps, its fastest), the same polygons with a brush, no
//     outline and the odd-even rule.
// Both end with the finished 1920 × 1080 picture, and before timing the two pictures are compared
// (see agreement()); pictures that disagree fail the program. items_per_second counts primitives.
// Goal: the layer no slower than QPainter.
//
// That is QPainter's strongest honest setup for the same hard-edged output: its raster engine's
// fast path (RGB32, no antialiasing, solid pens and brushes).

#include "ptolemaios/pixmap.h"
#include "ptolemaios/renderer.h"
#include "ptolemaios/vect_atom.h"
#include "ratio_reporter.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPolylines = 100000;
constexpr int kPolygons = 20000;

struct Shape {
    std::vector<TmPoint<int>> points;
    int model;
    TmRect<int> bounds;
};

TmRect<int> boundsOf(const std::vector<TmPoint<int>>& points)
{
    TmRect<int> r(points[0].x, points[0].y, points[0].x, points[0].y);
    for (const auto& p : points)
        r = TmRect<int>(std::min(r.x0, p.x), std::min(r.y0, p.y), std::max(r.x1, p.x), std::max(r.y1, p.y));
    return r;
}

// Short road-like walks; one in twenty starts near an edge and runs off the layer.
std::vector<Shape> makePolylines()
{
    std::mt19937 random(20240501);
    std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1), count(2, 12), step(-40, 40), model(0, 3),
        edge(0, 19);
    std::vector<Shape> shapes(kPolylines);
    for (Shape& shape : shapes) {
        TmPoint<int> at(x(random), y(random));
        if (edge(random) == 0)
            at = TmPoint<int>(at.x < kWidth / 2 ? -20 : kWidth + 20, at.y);
        const int n = count(random);
        for (int i = 0; i < n; ++i) {
            shape.points.push_back(at);
            at = TmPoint<int>(at.x + step(random), at.y + step(random));
        }
        shape.model = model(random);
        shape.bounds = boundsOf(shape.points);
    }
    return shapes;
}

// Star-like outlines around a centre, up to 60 pixels across.
std::vector<Shape> makePolygons()
{
    std::mt19937 random(19700101);
    std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1), count(3, 9), radius(4, 30), model(0, 5);
    std::vector<Shape> shapes(kPolygons);
    for (Shape& shape : shapes) {
        const TmPoint<int> centre(x(random), y(random));
        const int n = count(random);
        for (int i = 0; i < n; ++i) {
            const double angle = 6.283185307179586 * i / n;
            const int r = radius(random);
            shape.points.emplace_back(centre.x + static_cast<int>(r * std::cos(angle)),
                                      centre.y + static_cast<int>(r * std::sin(angle)));
        }
        shape.model = model(random);
        shape.bounds = boundsOf(shape.points);
    }
    return shapes;
}

const std::vector<Shape>& polylines()
{
    static const std::vector<Shape> shapes = makePolylines();
    return shapes;
}

const std::vector<Shape>& polygons()
{
    static const std::vector<Shape> shapes = makePolygons();
    return shapes;
}

const velm::Colour kLineColours[] = {{200, 40, 40}, {240, 180, 0}, {90, 90, 90}, {255, 255, 255}};
const velm::Colour kAreaColours[] = {{30, 90, 200}, {220, 60, 40},  {40, 160, 60},
                                     {240, 180, 0}, {150, 60, 170}, {0, 150, 160}};

ptolemaios::RendererTable table(const velm::Colour* colours, int models)
{
    ptolemaios::RendererTable result;
    for (int m = 0; m < models; ++m)
        for (int slot = 0; slot < 3; ++slot)
            result.setColour(m, slot, colours[m]);
    return result;
}

QColor qt(const velm::Colour& c)
{
    return QColor(static_cast<int>(c.rValue()), static_cast<int>(c.gValue()), static_cast<int>(c.bValue()));
}

QPolygon qtPolygon(const Shape& shape)
{
    QPolygon polygon(static_cast<int>(shape.points.size()));
    for (int i = 0; i < polygon.size(); ++i)
        polygon.setPoint(i, shape.points[static_cast<std::size_t>(i)].x, shape.points[static_cast<std::size_t>(i)].y);
    return polygon;
}

struct Work {
    bool lines;
    bool areas;
};

void drawOurs(ptolemaios::Renderer& layer, ptolemaios::VectAtom& atom, ptolemaios::Pixmap& canvas, Work work)
{
    static const ptolemaios::RendererTable lineTable = table(kLineColours, 4);
    static const ptolemaios::RendererTable areaTable = table(kAreaColours, 6);
    if (work.lines) {
        layer.setMode(dmLine);
        for (const Shape& shape : polylines()) {
            atom.setModel(static_cast<unsigned short>(shape.model));
            atom.doThinLine(shape.points.data(), static_cast<unsigned>(shape.points.size()), shape.model + 1);
            layer.enlargePlayground(shape.bounds);
        }
        layer.enlargePlayground(2);
        layer.copyTo(canvas, lineTable);
    }
    if (work.areas) {
        layer.setMode(dmArea);
        for (const Shape& shape : polygons()) {
            atom.setModel(static_cast<unsigned short>(shape.model));
            atom.edgePolygon(shape.points.data(), static_cast<unsigned>(shape.points.size()));
            atom.doScanLine();
            layer.enlargePlayground(shape.bounds);
        }
        layer.copyTo(canvas, areaTable);
    }
}

// byModel draws the polygons by ascending model (stable), for the comparison alone: where areas
// overlap, the layer shows the highest model (its area bits are ORed, see renderer.h), QPainter the
// one drawn last.
void drawQt(QImage& image, Work work, bool byModel = false)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (work.lines) {
        QPen pens[4];
        for (int m = 0; m < 4; ++m) {
            pens[m] = QPen(qt(kLineColours[m]), m == 0 ? 0 : m + 1);
            pens[m].setCosmetic(m == 0);
            pens[m].setCapStyle(Qt::FlatCap); // its fastest wide pen
        }
        painter.setBrush(Qt::NoBrush);
        for (const Shape& shape : polylines()) {
            painter.setPen(pens[shape.model]);
            const QPolygon polygon = qtPolygon(shape);
            painter.drawPolyline(polygon);
        }
    }
    if (work.areas) {
        painter.setPen(Qt::NoPen);
        std::vector<const Shape*> order;
        if (byModel) {
            for (const Shape& shape : polygons())
                order.push_back(&shape);
            std::stable_sort(order.begin(), order.end(),
                             [](const Shape* a, const Shape* b) { return a->model < b->model; });
        }
        const auto fill = [&](const Shape& shape) {
            painter.setBrush(qt(kAreaColours[shape.model]));
            painter.drawPolygon(qtPolygon(shape), Qt::OddEvenFill);
        };
        if (byModel)
            for (const Shape* shape : order)
                fill(*shape);
        else
            for (const Shape& shape : polygons())
                fill(shape);
    }
}

Work workOf(const benchmark::State& state)
{
    return Work{state.range(0) != 1, state.range(0) != 0};
}

const char* const kWorkNames[] = {"polylines", "polygons", "both"};

// The share of blocks on which the pictures must agree (they agree on 99-100 %, and on 85-97 % of
// the pixels).
constexpr double kBlocksNeeded = 0.95;

int primitives(Work work)
{
    return (work.lines ? kPolylines : 0) + (work.areas ? kPolygons : 0);
}

void label(benchmark::State& state)
{
    state.SetLabel(kWorkNames[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * primitives(workOf(state)));
}

// The share of pixels on which one pass of each side agrees, and of the 32-pixel blocks whose mean
// colours lie within 8 of each other in every channel. The two rasterise edges and wide lines by
// their own rules, so single pixels along the edges differ; a shape drawn elsewhere, in another
// colour or not at all takes the blocks' share down. QPainter draws the polygons here by model, so
// that overlapping areas show the model the layer shows.
struct Agreement {
    double pixels;
    double blocks;
};

Agreement agreement(Work work)
{
    ptolemaios::Renderer layer;
    layer.resize(TmSize<int>(kWidth, kHeight));
    ptolemaios::VectAtom atom(layer);
    ptolemaios::Pixmap canvas(TmSize<int>(kWidth, kHeight));
    canvas.fillRect(velm::Colour(250, 248, 240));
    drawOurs(layer, atom, canvas, work);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(250, 248, 240));
    drawQt(image, work, true);

    constexpr int kBlock = 32;
    long long samePixels = 0;
    int blocks = 0, sameBlocks = 0;
    for (int y0 = 0; y0 + kBlock <= kHeight; y0 += kBlock)
        for (int x0 = 0; x0 + kBlock <= kWidth; x0 += kBlock) {
            long long sums[2][3] = {};
            for (int y = y0; y < y0 + kBlock; ++y) {
                const velm::Colour* ours = canvas.pixels() + static_cast<std::ptrdiff_t>(y) * kWidth;
                const auto* peer = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = x0; x < x0 + kBlock; ++x) {
                    const unsigned a = ours[x].value() & velm::Colour::kRgbMask, b = peer[x] & 0xFFFFFFu;
                    samePixels += a == b;
                    sums[0][0] += a >> 16, sums[0][1] += (a >> 8) & 0xFF, sums[0][2] += a & 0xFF;
                    sums[1][0] += qRed(b), sums[1][1] += qGreen(b), sums[1][2] += qBlue(b);
                }
            }
            long long worst = 0;
            for (int channel = 0; channel < 3; ++channel)
                worst = std::max(worst, std::abs(sums[0][channel] - sums[1][channel]) / (kBlock * kBlock));
            ++blocks;
            sameBlocks += worst <= 8;
        }
    const double compared = static_cast<double>(blocks) * kBlock * kBlock;
    return {static_cast<double>(samePixels) / compared, static_cast<double>(sameBlocks) / blocks};
}

void BM_CategoryLayer(benchmark::State& state)
{
    polylines();
    polygons();
    // Before timing: both sides draw the same picture, within their rasterisers' rules.
    const Agreement agree = agreement(workOf(state));
    state.counters["same_pixels"] = agree.pixels;
    state.counters["same_blocks"] = agree.blocks;
    if (agree.blocks < kBlocksNeeded) {
        orbisk::bench::answersDiffer(state, std::string("the pictures of ") + kWorkNames[state.range(0)] +
                                                " agree on " + std::to_string(agree.blocks) + " of the blocks");
        return;
    }
    ptolemaios::Renderer layer;
    layer.resize(TmSize<int>(kWidth, kHeight));
    ptolemaios::VectAtom atom(layer);
    ptolemaios::Pixmap canvas(TmSize<int>(kWidth, kHeight));
    canvas.fillRect(velm::Colour(250, 248, 240));
    for (auto _ : state) {
        drawOurs(layer, atom, canvas, workOf(state));
        benchmark::DoNotOptimize(canvas.pixels());
    }
    label(state);
}

void BM_QPainter(benchmark::State& state)
{
    polylines();
    polygons();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(250, 248, 240));
    for (auto _ : state) {
        drawQt(image, workOf(state));
        benchmark::DoNotOptimize(image.constBits());
    }
    label(state);
}

} // namespace

BENCHMARK(BM_CategoryLayer)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainter)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("Layer/0 vs QPainter", "BM_CategoryLayer/0", "BM_QPainter/0") &&
    orbisk::bench::addRatio("Layer/1 vs QPainter", "BM_CategoryLayer/1", "BM_QPainter/1") &&
    orbisk::bench::addRatio("Layer/2 vs QPainter", "BM_CategoryLayer/2", "BM_QPainter/2");
