/*
 * Checks the one-byte-per-pixel layer that shapes are marked in before they are composed onto a
 * canvas. The usual path is resize, mark pixels, enlarge the playground to cover them, optionally
 * frame the edges, then copyTo with a table of colours, which also clears the layer for the next
 * use. The playground is the touched area that composing and framing are confined to, so a pixel
 * marked without enlarging it stays unseen. What a pixel's bits mean depends on the mode: a model
 * number in line mode, one bit for each model in area mode.
 */
#include "ptolemaios/pixmap.h"
#include "ptolemaios/renderer.h"
#include "ptolemaios/vect_atom.h"

#include "golden.h"
#include "layer_pictures.h"
#include "tests/support/test_support.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using orbisk::test::compareWithGolden;
using orbisk::test::layerRows;
using ptolemaios::Renderer;
using ptolemaios::RendererTable;
using ptolemaios::VectAtom;
using velm::Colour;

using Rows = std::vector<std::string>;

const Colour kWhite(255, 255, 255);

// A canvas of one colour to compose into.
struct Plain : ptolemaios::Pixmap {
    Plain(int width, int height, const Colour& colour) : Pixmap(TmSize<int>(width, height)) { fillRect(colour); }
};

// Marks one pixel and takes it into the playground. The value is OR-ed in, so areas touched in
// turn overlap instead of replacing each other. The point must lie in a layer that has been
// resized, as pels gives null for a row outside it.
void touch(Renderer& layer, int x, int y, std::uint8_t value)
{
    *layer.pels(x, y) |= value;
    layer.enlargePlayground(TmRect<int>(x, y, x, y));
}

TEST(Renderer, PelsClampsTheColumnAndRefusesRowsOutside)
{
    Renderer layer(dmLine);
    EXPECT_EQ(layer.pels(0, 0), nullptr);
    layer.resize(TmSize<int>(4, 3));
    // The column is clamped to 0 through the width, so 4 in a row of 4 gives the position just
    // past its end: valid as an end pointer, but not a pixel of that row.
    EXPECT_EQ(layer.pels(4, 1), layer.pels(0, 1) + 4);
    EXPECT_EQ(layer.pels(-5, 1), layer.pels(0, 1));
    EXPECT_EQ(layer.pels(0, 3), nullptr);
    EXPECT_EQ(layer.pels(0, -1), nullptr);
    // One byte for each of the 4 × 3 pixels, plus a fixed share that does not depend on the size.
    EXPECT_EQ(layer.weight(), 12 + 4140);
    layer.suspend();
    EXPECT_EQ(layer.pels(0, 0), nullptr);
}

TEST(Renderer, PlaygroundRegionGrowsByOneAndStaysInTheLayer)
{
    Renderer layer(dmArea);
    layer.resize(TmSize<int>(10, 8));
    TmRect<int> region;
    EXPECT_FALSE(layer.playground(region));
    // A default rectangle holds no pixel and must not start a playground.
    layer.enlargePlayground(TmRect<int>());
    EXPECT_TRUE(layer.isEmpty());
    layer.enlargePlayground(TmRect<int>(3, 2, 4, 2));
    ASSERT_TRUE(layer.playground(region));
    // The playground's corners are inclusive, while the region's far corner is exclusive. Columns
    // 3 to 4 start one pixel earlier at 2 and end at 5; row 2 becomes 1 to 3.
    EXPECT_EQ(region, TmRect<int>(2, 1, 5, 3));
    layer.enlargePlayground(TmRect<int>(9, 7, 12, 20));
    layer.enlargePlayground(2);
    ASSERT_TRUE(layer.playground(region));
    // The union reaches from (3, 2) to (12, 20); widened by 2 and started one pixel earlier it
    // would leave the layer on every side, so it is cut to 10 × 8.
    EXPECT_EQ(region, TmRect<int>(0, 0, 10, 8));
    // Resizing to the size it already has still empties the playground.
    layer.resize(TmSize<int>(10, 8));
    EXPECT_TRUE(layer.isEmpty());
}

TEST(Renderer, AnotherSizeStartsClearWhetherTheBufferIsKeptOrMade)
{
    // A pan draws strips of two sizes by turns, each left drawn but not composed when the next
    // begins: no pixel of one may show in the other, at any row width.
    Renderer layer(dmArea);
    const auto clear = [&layer](const TmSize<int>& size) {
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                if (*layer.pels(x, y) != 0)
                    return false;
        return true;
    };
    // The comma makes the resize happen before the pointer is taken; the pointer then shows
    // whether later sizes reuse the buffer. 9 × 7 is 63 bytes, which the four sizes below do not
    // exceed.
    const std::uint8_t* const first = (layer.resize(TmSize<int>(9, 7)), layer.pels(0, 0));
    for (const TmSize<int>& size : {TmSize<int>(3, 5), TmSize<int>(9, 7), TmSize<int>(7, 9), TmSize<int>(2, 2)}) {
        for (int y = 0; y < layer.size().cy; ++y)
            for (int x = 0; x < layer.size().cx; ++x)
                touch(layer, x, y, 1);
        layer.resize(size);
        SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
        EXPECT_EQ(layer.size(), size);
        EXPECT_TRUE(layer.isEmpty());
        EXPECT_TRUE(clear(size));
        EXPECT_EQ(layer.pels(0, 0), first) << "a size the buffer holds keeps it";
    }
    touch(layer, 1, 1, 1);
    // 100 pixels do not fit in 63 bytes, so this takes the path of a larger buffer, which must
    // start clear too.
    layer.resize(TmSize<int>(10, 10));
    EXPECT_TRUE(clear(TmSize<int>(10, 10)));
    EXPECT_EQ(layer.weight(), 100 + 4140);
}

TEST(Renderer, EmptyPlaygroundComposesNothing)
{
    Renderer layer(dmLine);
    layer.resize(TmSize<int>(3, 3));
    *layer.pels(1, 1) = 1; // outside the (empty) playground: left alone
    Plain canvas(3, 3, kWhite);
    RendererTable table;
    table.fill(Colour(0, 0, 0), 3);
    layer.copyTo(canvas, table);
    EXPECT_EQ(canvas.pixel(1, 1), kWhite);
    EXPECT_EQ(*layer.pels(1, 1), 1);
}

TEST(Renderer, LineModeComposesFillFrameAndStyleAndClearsTheLayer)
{
    Renderer layer(dmLine);
    layer.resize(TmSize<int>(4, 1));
    RendererTable table;
    table.setColour(1, RendererTable::slotFill, Colour(1, 1, 1));
    table.setColour(1, RendererTable::slotFrame, Colour(2, 2, 2).setBlink(true));
    table.setColour(1, RendererTable::slotStyle, Colour(3, 3, 3));
    // The count is the highest model set plus one: model 1 alone makes two.
    ASSERT_EQ(table.models(), 2);
    // Line mode stores the model number plus one, since 0 means an empty pixel: 2 stands for model
    // 1.
    touch(layer, 0, 0, 2);
    touch(layer, 1, 0, 2 | Renderer::kFrame);
    touch(layer, 2, 0, 2 | Renderer::kStyle);
    touch(layer, 3, 0, 2 | Renderer::kFrame | Renderer::kStyle);
    Plain canvas(4, 1, kWhite);
    layer.copyTo(canvas, table);
    EXPECT_EQ(canvas.pixel(0, 0), Colour(1, 1, 1));
    EXPECT_EQ(canvas.pixel(1, 0), Colour(2, 2, 2).setBlink(true)); // the blink flag reaches the canvas
    EXPECT_EQ(canvas.pixel(2, 0), Colour(3, 3, 3));
    // Where a pixel carries both marks, the frame colour wins over the style colour.
    EXPECT_EQ(canvas.pixel(3, 0), Colour(2, 2, 2).setBlink(true));
    EXPECT_EQ(layerRows(layer), Rows{"...."});
    EXPECT_TRUE(layer.isEmpty());
}

TEST(Renderer, ATargetSmallerThanTheLayerTakesItsPartAndTheLayerIsClearedWhole)
{
    Renderer layer(dmLine);
    layer.resize(TmSize<int>(4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            touch(layer, x, y, 1);
    RendererTable table;
    table.fill(Colour(9, 9, 9), 3);
    Plain small(2, 1, kWhite);
    layer.copyTo(small, table);
    EXPECT_EQ(small.pixel(1, 0), Colour(9, 9, 9));
    // The part of the layer that the small canvas could not take is cleared as well, otherwise it
    // would show up in the next drawing.
    EXPECT_EQ(layerRows(layer), Rows(3, "...."));
}

TEST(Renderer, LineModeWithOpacityLeavesTheRestToTheCanvas)
{
    Renderer layer(dmLine);
    layer.resize(TmSize<int>(1, 1));
    RendererTable table;
    table.fill(Colour(255, 0, 0), 3);
    touch(layer, 0, 0, 1);
    Plain canvas(1, 1, Colour(0, 0, 255));
    layer.copyTo(canvas, table, 51);
    // Opacity runs to 255: red gets 255 × 51 / 255 = 51, and the canvas keeps the other 204 of its
    // blue.
    EXPECT_EQ(canvas.pixel(0, 0), Colour(51, 0, 204));
}

TEST(Renderer, OverlappingAreasShowTheTopmostModelOrBlendByTheirWeights)
{
    // Model 0 blue over columns 0-1, model 2 red over columns 1-2.
    auto draw = [](Renderer& layer) {
        layer.resize(TmSize<int>(3, 1));
        for (int x : {0, 1})
            touch(layer, x, 0, 1 << 0);
        for (int x : {1, 2})
            touch(layer, x, 0, 1 << 2);
    };
    RendererTable table;
    table.setColour(0, RendererTable::slotFill, Colour(0, 0, 255));
    table.setColour(2, RendererTable::slotFill, Colour(255, 0, 0));

    Renderer layer(dmArea);
    draw(layer);
    Plain opaque(3, 1, kWhite);
    layer.copyTo(opaque, table);
    EXPECT_EQ(opaque.pixel(0, 0), Colour(0, 0, 255));
    EXPECT_EQ(opaque.pixel(1, 0), Colour(255, 0, 0));

    // Opacity 128: in the overlap the top model weighs 128, the one beneath
    // (128 × 127 + 127) / 255 = 64, and the white canvas keeps 63; alone, a model leaves 127.
    draw(layer);
    Plain blended(3, 1, kWhite);
    layer.copyTo(blended, table, 128);
    EXPECT_EQ(blended.pixel(0, 0), Colour(127, 127, 128 + 127));
    EXPECT_EQ(blended.pixel(1, 0), Colour(128 + 63, 63, 64 + 63));
    EXPECT_EQ(blended.pixel(2, 0), Colour(128 + 127, 127, 127));
}

TEST(Renderer, AreaModelsBeyondTheLayerBitsShareModelFive)
{
    Renderer layer(dmArea);
    layer.resize(TmSize<int>(2, 1));
    VectAtom atom(layer);
    RendererTable table;
    for (int model = 0; model < 12; ++model)
        table.setColour(model, RendererTable::slotFill, Colour(static_cast<unsigned char>(model * 20), 0, 0));
    atom.setModel(9);
    // Area mode has six model bits, 0 to 5; model 9 is held to the last of them, and so is painted
    // in the colour of model 5, red 5 × 20 = 100.
    EXPECT_EQ(atom.value(), 1 << 5);
    const std::vector<TmPoint<int>> box = {{0, -1}, {2, -1}, {2, 1}, {0, 1}};
    auto fill = [&] {
        atom.edgePolygon(box.data(), 4);
        atom.doScanLine();
        // The playground is enlarged by hand after the scan, as copyTo composes nothing outside
        // it.
        layer.enlargePlayground(TmRect<int>(0, 0, 1, 0));
    };
    fill();
    Plain canvas(2, 1, kWhite);
    layer.copyTo(canvas, table);
    EXPECT_EQ(canvas.pixel(0, 0), Colour(100, 0, 0));
    fill();
    Plain white(2, 1, kWhite);
    layer.copyTo(white, table, 100);
    // Opacity 100 gives 100 × 100 / 255 = 39 of the model's red, over the 155 that the white
    // canvas keeps.
    EXPECT_EQ(white.pixel(1, 0), Colour(39 + 155, 155, 155));

    Renderer lines(dmLine);
    lines.resize(TmSize<int>(1, 1));
    VectAtom lineAtom(lines);
    lineAtom.setModel(70);
    // In line mode the value is a number, limited to 63, so model 70 ends there.
    EXPECT_EQ(lineAtom.value(), 63);
}

TEST(Renderer, FramiseMarksTheEdgesOfA3x3Block)
{
    Renderer layer(dmArea);
    layer.resize(TmSize<int>(7, 7));
    for (int y = 2; y <= 4; ++y)
        for (int x = 2; x <= 4; ++x)
            touch(layer, x, y, 1 << 1);
    // Takes the empty column and row after the block into the region; without them its right and
    // lower edges would have no empty neighbour to be marked against.
    layer.enlargePlayground(1); // as the category does before framing
    layer.framise();
    EXPECT_EQ(layerRows(layer, true),
              (Rows{".......", ".......", "..FFF..", "..F2F..", "..FFF..", ".......", "......."}));
    canvas::CanvasQt canvas;
    orbisk::test::composeOnWhite(layer, canvas);
    EXPECT_EQ(compareWithGolden(*canvas.image(), "framise_3x3"), "");
}

TEST(Renderer, FramiseLeavesRunsAtTheRegionEdgeUnmarkedThere)
{
    // The region reaches one pixel before the playground but ends with it: a run that starts
    // at the region's first row or ends at its last is not marked there.
    Renderer layer(dmLine);
    layer.resize(TmSize<int>(4, 3));
    for (int x = 1; x < 4; ++x)
        touch(layer, x, 0, 1);
    layer.framise();
    EXPECT_EQ(layerRows(layer, true), (Rows{".F11", "....", "...."}));
    layer.enlargePlayground(1);
    layer.framise();
    // The region now includes the empty row below, so the whole run is a lower edge. Framing again
    // only adds marks; the F at its start stays.
    EXPECT_EQ(layerRows(layer, true), (Rows{".FFF", "....", "...."}));
}

// The edges of runs by columns, then by rows, pixel by pixel over the region.
void framiseByRunsOf(std::vector<std::uint8_t>& pixels, int width, const TmRect<int>& region)
{
    // Rows follow one another without padding, so the layer's width is the whole stride.
    auto at = [&](int x, int y) -> std::uint8_t& { return pixels[static_cast<std::size_t>(y) * width + x]; };
    for (int x = region.x0; x < region.x1; ++x)
        for (int y = region.y0 + 1; y < region.y1; ++y) {
            // A mark is only ever added to a covered pixel, so it never changes which pixels count
            // as covered, and the second pass sees the same shapes as the first.
            if (at(x, y) != 0 && at(x, y - 1) == 0)
                at(x, y) |= Renderer::kFrame;
            if (at(x, y) == 0 && at(x, y - 1) != 0)
                at(x, y - 1) |= Renderer::kFrame;
        }
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0 + 1; x < region.x1; ++x) {
            if (at(x, y) != 0 && at(x - 1, y) == 0)
                at(x, y) |= Renderer::kFrame;
            if (at(x, y) == 0 && at(x - 1, y) != 0)
                at(x - 1, y) |= Renderer::kFrame;
        }
}

TEST(Renderer, FramiseMarksTheSameEdgesAsRunsByColumnsAndRows)
{
    // Scattered blobs in playgrounds at the corners, the middle and the whole layer: wide enough
    // for whole words of pixels and their ragged ends, with covered pixels on every layer edge.
    constexpr int kWidth = 53;
    constexpr int kHeight = 19;
    // Both corners are inclusive: (52, 18) is the last pixel of the layer, and the final entry is
    // a single pixel.
    const TmRect<int> playgrounds[] = {{0, 0, 52, 18}, {0, 0, 9, 4}, {40, 12, 52, 18}, {17, 3, 38, 11}, {5, 7, 5, 7}};
    // A fixed seed gives the same blobs on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const TmRect<int>& touched : playgrounds) {
        for (const int density : {2, 5, 9}) {
            Renderer layer(dmArea);
            layer.resize(TmSize<int>(kWidth, kHeight));
            for (int y = touched.y0; y <= touched.y1; ++y)
                for (int x = touched.x0; x <= touched.x1; ++x)
                    if (static_cast<int>(random() % 10) < density)
                        *layer.pels(x, y) = static_cast<std::uint8_t>(1 + random() % 0x3F);
            layer.enlargePlayground(touched);
            // The copy has to be taken before framing, as framise changes the layer in place.
            std::vector<std::uint8_t> expected(layer.pels(0, 0), layer.pels(0, 0) + kWidth * kHeight);
            TmRect<int> region;
            ASSERT_TRUE(layer.playground(region));
            framiseByRunsOf(expected, kWidth, region);
            layer.framise();
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), layer.pels(0, 0)))
                << "playground " << touched.x0 << "," << touched.y0 << " - " << touched.x1 << "," << touched.y1
                << " density " << density;
        }
    }
}

TEST(Renderer, DumpWritesAGreyBitmapOfTheLayer)
{
    orbisk::test::TempDir dir;
    Renderer layer(dmLine);
    layer.resize(TmSize<int>(5, 2));
    *layer.pels(1, 0) = 3;
    *layer.pels(4, 1) = 0x41;
    const auto path = dir / "layer.bmp";
    layer.dump(filedriver::FilePath(path.wstring()));
    // A bitmap row is padded to a multiple of 4 bytes, so 5 pixels take 8. The 1078 before them
    // are the headers of 14 and 40 bytes and a palette of 256 entries of 4 bytes.
    EXPECT_EQ(orbisk::test::readFile(path).size(), 1078u + 8 * 2);
    const QImage image(QString::fromStdString(path.string()));
    ASSERT_EQ(image.size(), QSize(5, 2));
    // An empty pixel is written as white, not as black.
    EXPECT_EQ(qGray(image.pixel(0, 0)), 255);
    EXPECT_EQ(qGray(image.pixel(1, 0)), 12);
    EXPECT_EQ(qGray(image.pixel(4, 1)), 4); // 0x41 × 4 modulo 256
    // Changing the mode keeps the pixels but changes their grey: line mode spreads the values by
    // 4, area mode writes them as they are.
    layer.setMode(dmArea);
    layer.dump(filedriver::FilePath(path.wstring()));
    EXPECT_EQ(qGray(QImage(QString::fromStdString(path.string())).pixel(4, 1)), 0x41);
}

} // namespace
