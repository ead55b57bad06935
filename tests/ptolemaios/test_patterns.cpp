// Vector pictures and the area and line patterns stamped into a category layer.

#include "ptolemaios/embosser.h"
#include "ptolemaios/pixmap_vect.h"

#include "golden.h"
#include "layer_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ptolemaios::Embosser;
using ptolemaios::PixmapVect;
using ptolemaios::Renderer;
using Rows = std::vector<std::string>;
using Points = std::vector<TmPoint<int>>;

// '.' an erased or empty pixel, 'k' kept as drawn, 'm' marked for the style colour.
Rows patternRows(Renderer& layer)
{
    Rows rows;
    for (int y = 0; y < layer.size().cy; ++y) {
        std::string row;
        for (int x = 0; x < layer.size().cx; ++x) {
            const std::uint8_t v = *layer.pels(x, y);
            row += v == 0 ? '.' : (v & Renderer::kStyle) ? 'm' : 'k';
        }
        rows.push_back(row);
    }
    return rows;
}

// An area layer with every pixel covered by model 0.
void coverAll(Renderer& layer, int width, int height)
{
    layer.setMode(dmArea);
    layer.resize(TmSize<int>(width, height));
    for (int y = 0; y < height; ++y)
        std::fill_n(layer.pels(0, y), width, std::uint8_t(1));
    layer.enlargePlayground(TmRect<int>(0, 0, width - 1, height - 1));
}

} // namespace

TEST(PixmapVect, DrawsLinesAreasAndCirclesThroughItsColourTable)
{
    PixmapVect picture(TmSize<int>(40, 30));
    const Points thick = {{4, 24}, {16, 6}, {34, 14}};
    const Points thin = {{2, 2}, {38, 2}};
    const Points triangle = {{22, 28}, {38, 28}, {30, 18}};
    picture.drawLine(thick.data(), 3, 6, 0);
    picture.drawLine(thin.data(), 2, 2, 1);
    picture.drawArea(triangle.data(), 3, 2);
    picture.drawCircle(TmPoint<int>(8, 12), 7, 3);
    // Refused shapes change nothing.
    picture.drawLine(thin.data(), 1, 3, 4);
    picture.drawLine(thin.data(), 2, 0, 4);
    picture.drawArea(triangle.data(), 2, 4);
    picture.colourise(orbisk::test::goldenTable());

    canvas::CanvasQt canvas;
    canvas.startDraw(picture.size());
    canvas.setColourBackground(velm::Colour(255, 255, 255));
    canvas.erase();
    picture.copyTo(canvas, TmPoint<int>(0, 0));
    EXPECT_EQ(orbisk::test::compareWithGolden(*canvas.image(), "pixmap_vect"), "");

    // The layer is cleared by colourising; a copy has the pixels and a fresh, empty layer.
    EXPECT_TRUE(picture.layer().isEmpty());
    const PixmapVect copy(picture);
    EXPECT_TRUE(copy == picture);
    EXPECT_EQ(copy.size(), picture.size());
}

TEST(Embosser, ReadsPatternTexts)
{
    struct Case {
        const wchar_t* text;
        bool answer;
        Embosser::Type type;
        const wchar_t* kept;
    };
    const Case cases[] = {
        {L"I", true, Embosser::Identity, L"I"},
        {L"i", true, Embosser::Identity, L"i"},
        {L"", false, Embosser::Identity, L""},
        {L"X,8,8,11", false, Embosser::Identity, L"X,8,8,11"},
        {L"r;4;2;1111", true, Embosser::Raster, L"r;4;2;1111"},
        {L"R,8", true, Embosser::Identity, L"I"},
        {L"R,0,8,11", true, Embosser::Identity, L"I"},
        {L"V,4,10,1,1,C,2,0,0,2,", true, Embosser::Vector, L"V,4,10,1,1,C,2,0,0,2,"},
        // The last number needs a separator after it.
        {L"V,4,10,1,1,C,2,0,0,2", true, Embosser::Identity, L"I"},
        {L"V,4,10,1,1,Q,2,0,0,2,", true, Embosser::Identity, L"I"},
        // A step that does not advance, or no symbol at all, would stamp forever or nothing.
        {L"V,4,0,1,1,C,2,0,0,2,", true, Embosser::Identity, L"I"},
        {L"V,4,-3,1,1,", true, Embosser::Identity, L"I"},
        {L"V,4,10,0,1,", true, Embosser::Identity, L"I"},
    };
    for (const Case& c : cases) {
        Embosser embosser;
        EXPECT_EQ(embosser.initPattern(c.text), c.answer) << c.text;
        EXPECT_EQ(embosser.type(), c.type) << c.text;
        EXPECT_EQ(embosser.pattern(), c.kept) << c.text;
    }
    Embosser vector;
    vector.initPattern(L"v;4;10;3;1;");
    EXPECT_EQ(vector.size(), TmSize<int>(12, 12)); // floor(√116) = 10, even, + 2
    EXPECT_EQ(vector.orientations(), 3);
}

TEST(Embosser, RasterTilesKeepEraseAndMark)
{
    struct Case {
        const wchar_t* text;
        Rows tile;
    };
    const Case cases[] = {
        {L"R,8,8,11110000000000001111000000000000",
         {"kkkkkkkk", "........", "........", "........", "kkkkkkkk", "........", "........", "........"}},
        {L"R,8,8,60606060606060606060606060606060",
         {"k...k...", "k...k...", "k...k...", "k...k...", "k...k...", "k...k...", "k...k...", "k...k..."}},
        {L"R,8,8,00000850413041304130085000000000",
         {"........", "..mmm...", ".mkkkm..", ".mkkkm..", ".mkkkm..", "..mmm...", "........", "........"}},
        // Cells the text leaves out erase.
        {L"R,4,2,11", {"kkkk", "...."}},
    };
    for (const Case& c : cases) {
        Embosser embosser;
        ASSERT_TRUE(embosser.initPattern(c.text));
        const int w = static_cast<int>(c.tile[0].size());
        const int h = static_cast<int>(c.tile.size());
        Renderer layer;
        coverAll(layer, 2 * w + 3, 2 * h);
        embosser.patterniseRaster(layer, 1);
        const Rows rows = patternRows(layer);
        for (int y = 0; y < 2 * h; ++y)
            for (int x = 0; x < 2 * w + 3; ++x)
                ASSERT_EQ(rows[y][x], c.tile[y % h][x % w]) << "at " << x << "," << y << " of " << c.text;
    }
    // Pixels without the bit are left alone.
    Embosser hatch;
    hatch.initPattern(L"R,2,2,00");
    Renderer layer;
    coverAll(layer, 4, 4);
    hatch.patterniseRaster(layer, 2);
    EXPECT_EQ(patternRows(layer), (Rows{"kkkk", "kkkk", "kkkk", "kkkk"}));
}

// Areas covering parts of the rows, of two models overlapping: only the pixels with the
// pattern's bit take its cells, wherever their run starts against the tile and the words the
// layer is read by; every other pixel keeps its value.
TEST(Embosser, RasterPatternsOnlyThePixelsOfItsBit)
{
    // A tile narrower than the eight pixels the layer may be passed over by, and what it makes of
    // a layer covered whole.
    Embosser embosser;
    ASSERT_TRUE(embosser.initPattern(L"R,5,3,1234567"));
    constexpr int kWidth = 61, kHeight = 19;
    Renderer whole;
    coverAll(whole, kWidth, kHeight);
    embosser.patterniseRaster(whole, 1);
    const Rows tiled = patternRows(whole);
    for (const char kind : {'.', 'k', 'm'})
        ASSERT_TRUE(std::any_of(tiled.begin(), tiled.end(),
                                [kind](const std::string& row) { return row.find(kind) != std::string::npos; }))
            << kind;
    Renderer layer;
    layer.setMode(dmArea);
    layer.resize(TmSize<int>(kWidth, kHeight));
    std::vector<std::vector<std::uint8_t>> before(kHeight, std::vector<std::uint8_t>(kWidth, 0));
    for (int y = 1; y < kHeight - 1; ++y) {
        // Model 0 from column 3 + y, model 1 from 13 + 2y to 58 - y: runs start at every phase.
        for (int x = 3 + y; x < 40; ++x)
            before[y][x] |= 1;
        for (int x = 13 + 2 * y; x < kWidth - 3 - y; ++x)
            before[y][x] |= 2;
        std::copy(before[y].begin(), before[y].end(), layer.pels(0, y));
        layer.touch(y, 3 + y, kWidth - 3 - y);
    }
    layer.enlargeBounds(TmRect<int>(3, 1, kWidth - 4, kHeight - 2));
    embosser.patterniseRaster(layer, 2);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t was = before[y][x];
            std::uint8_t wanted = was;
            if (was & 2) {
                const char cell = tiled[y][x];
                wanted = cell == '.' ? 0 : cell == 'm' ? std::uint8_t(was | Renderer::kStyle) : was;
            }
            ASSERT_EQ(*layer.pels(x, y), wanted) << "at " << x << "," << y;
        }
}

// With an origin the tiles lie as on a layer whose pixel (0, 0) is that far from this one's:
// a picture moved or drawn in parts keeps its patterns where the map has them.
TEST(Embosser, RasterTilesFollowTheOrigin)
{
    Embosser embosser;
    ASSERT_TRUE(embosser.initPattern(L"R,8,8,00000850413041304130085000000000"));
    Renderer whole;
    coverAll(whole, 29, 23);
    embosser.patterniseRaster(whole, 1);
    const Rows all = patternRows(whole);
    for (const TmPoint<int> origin : {TmPoint<int>(5, 3), TmPoint<int>(11, 0), TmPoint<int>(0, 15)}) {
        Renderer part;
        coverAll(part, 29 - origin.x, 23 - origin.y);
        embosser.patterniseRaster(part, 1, origin);
        const Rows some = patternRows(part);
        for (int y = 0; y < 23 - origin.y; ++y)
            EXPECT_EQ(some[static_cast<std::size_t>(y)],
                      all[static_cast<std::size_t>(y + origin.y)].substr(static_cast<std::size_t>(origin.x)))
                << "row " << y << " from " << origin.x << "," << origin.y;
    }
    // A negative origin (a picture moved the other way) counts back into the tile.
    Renderer moved;
    coverAll(moved, 29, 23);
    embosser.patterniseRaster(moved, 1, TmPoint<int>(-3, -11));
    const Rows back = patternRows(moved);
    for (int y = 11; y < 23; ++y)
        EXPECT_EQ(back[static_cast<std::size_t>(y)].substr(3), all[static_cast<std::size_t>(y - 11)].substr(0, 26));
}

TEST(Embosser, VectorStampsEveryStepFromHalfAStep)
{
    // A 2 × 2 mark at the symbol's centre, everything else kept.
    Embosser embosser;
    ASSERT_TRUE(embosser.initPattern(L"V,0,10,1,1,C,2,0,0,2,"));
    Renderer layer(dmLine);
    layer.resize(TmSize<int>(48, 14));
    ptolemaios::VectAtom atom(layer);
    atom.setModel(0);
    const Points points = {{0, 2}, {35, 2}, {35, 12}};
    atom.doThinLine(points.data(), 3, 1);
    layer.enlargePlayground(TmRect<int>(0, 0, 47, 13));
    embosser.patterniseVector(layer, geometry::VectorC(points.data(), 3));
    const Rows rows = patternRows(layer);
    // Stamps at 5, 15 and 25 pixels along the first segment, then at the start of the second.
    EXPECT_EQ(rows[2], "kkkkmmkkkkkkkkmmkkkkkkkkmmkkkkkkkkmm............");
    EXPECT_EQ(rows[1], "................................................");
    EXPECT_EQ(rows[3], "...................................k............");
    EXPECT_EQ(rows[12], "...................................k............");
}

TEST(Embosser, VectorSymbolsTurnWithTheLine)
{
    // A tick pointing up the symbol, in four turned copies.
    Embosser embosser;
    ASSERT_TRUE(embosser.initPattern(L"V,0,10,4,1,L,2,1,0,0,0,4,"));
    EXPECT_EQ(embosser.cell(0, 6, 3), 2); // up
    EXPECT_EQ(embosser.cell(0, 9, 6), 1);
    EXPECT_EQ(embosser.cell(1, 9, 6), 2); // right
    EXPECT_EQ(embosser.cell(1, 6, 3), 1);

    auto marked = [&](const Points& points) {
        Renderer layer(dmLine);
        layer.resize(TmSize<int>(30, 30));
        ptolemaios::VectAtom atom(layer);
        atom.setModel(0);
        atom.doThinLine(points.data(), 2, 1);
        layer.enlargePlayground(TmRect<int>(0, 0, 29, 29));
        embosser.patterniseVector(layer, geometry::VectorC(points.data(), 2));
        int count = 0;
        for (const std::string& row : patternRows(layer))
            count += static_cast<int>(std::count(row.begin(), row.end(), 'm'));
        return count;
    };
    // Along the line the tick lies on the line's own pixels; across it only its foot would.
    EXPECT_GE(marked({{15, 20}, {15, 10}}), 4); // up: orientation 0
    EXPECT_GE(marked({{10, 15}, {20, 15}}), 4); // right: orientation 1
}
