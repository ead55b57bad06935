#include "ptolemaios/vect_atom.h"

#include "common/geometry/vector_c.h"

#include "golden.h"
#include "layer_pictures.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using orbisk::test::compareWithGolden;
using orbisk::test::layerRows;
using ptolemaios::Renderer;
using ptolemaios::VectAtom;

using Points = std::vector<TmPoint<int>>;
using Rows = std::vector<std::string>;

// A layer of the size and mode with a vector atom drawing model 0 into it.
struct Layer {
    Renderer renderer;
    VectAtom atom{renderer};

    Layer(int width, int height, DataMeaning mode) : renderer(mode)
    {
        renderer.resize(TmSize<int>(width, height));
        atom.setModel(0);
    }
    void polygon(const Points& points) { atom.edgePolygon(points.data(), static_cast<unsigned>(points.size())); }
    void line(const Points& points, int kind)
    {
        atom.doThinLine(points.data(), static_cast<unsigned>(points.size()), kind);
    }
    std::string golden(const std::string& name)
    {
        canvas::CanvasQt canvas;
        orbisk::test::composeOnWhite(renderer, canvas);
        return compareWithGolden(*canvas.image(), name);
    }
};

TEST(VectAtom, CirclesOfDiameterTwoAndFour)
{
    Layer layer(12, 8, dmArea);
    layer.atom.doCircle(TmPoint<int>(3, 4), 2);
    layer.atom.setModel(1);
    layer.atom.doCircle(TmPoint<int>(8, 4), 4);
    // The 2 × 2 pixels whose common corner is the centre; a 4 × 4 square without its corners.
    EXPECT_EQ(layerRows(layer.renderer), (Rows{"............", "............", ".......22...", "..11..2222..",
                                               "..11..2222..", ".......22...", "............", "............"}));
    EXPECT_EQ(layer.golden("circles_d2_d4"), "");
}

TEST(VectAtom, CirclesHoldThePixelsWhoseCentresLieWithinHalfTheDiameter)
{
    // Discs of every small diameter, whole and cut by each edge of the layer, drawn one after
    // another so that a diameter's runs follow another's.
    for (const int diameter : {2, 3, 5, 8, 13, 21, 34, 3, 1025})
        for (const TmPoint<int> centre : {TmPoint<int>(20, 15), TmPoint<int>(2, 3), TmPoint<int>(37, 28),
                                          TmPoint<int>(-6, 15), TmPoint<int>(20, 33)}) {
            Layer layer(40, 30, dmLine);
            layer.atom.doCircle(centre, diameter);
            Rows expected(30, std::string(40, '.'));
            const std::int64_t limit = std::int64_t(diameter) * diameter;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const std::int64_t dx = 2 * (x - centre.x) + 1, dy = 2 * (y - centre.y) + 1;
                    if (dx * dx + dy * dy < limit)
                        expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '1';
                }
            EXPECT_EQ(layerRows(layer.renderer), expected) << diameter << " at " << centre.x << "," << centre.y;
        }
}

TEST(VectAtom, CirclesBelowDiameterTwoSetNothing)
{
    Layer layer(4, 4, dmLine);
    layer.atom.doCircle(TmPoint<int>(2, 2), 0);
    layer.atom.doCircle(TmPoint<int>(2, 2), 1);
    EXPECT_EQ(layerRows(layer.renderer), (Rows{"....", "....", "....", "...."}));
}

TEST(VectAtom, HugeCirclesEndAtTheirRim)
{
    // The rim of a circle wider than the layer by a billion pixels crosses the layer's row 4
    // between columns 3 and 4, on either side of 2^30.
    for (const int diameter : {(1 << 30) - 2, 1 << 30, 2000000000}) {
        Layer layer(8, 8, dmLine);
        layer.atom.doCircle(TmPoint<int>(4 - diameter / 2, 4), diameter);
        EXPECT_EQ(layerRows(layer.renderer)[4], "1111....") << diameter;
    }
}

TEST(VectAtom, EllipseIncludesItsBoundaryAndClipsToTheLayer)
{
    Layer layer(15, 11, dmArea);
    layer.atom.doEllipse(TmPoint<int>(7, 5), TmSize<int>(12, 8));
    layer.atom.setModel(2);
    layer.atom.doEllipse(TmPoint<int>(0, 10), TmSize<int>(8, 6));
    EXPECT_EQ(layer.golden("ellipse"), "");
}

TEST(VectAtom, TriangleFillsRowsFromItsApexToAboveItsBase)
{
    Layer layer(13, 12, dmArea);
    layer.polygon({{6, 0}, {12, 10}, {0, 10}});
    layer.atom.doScanLine();
    const Rows rows = layerRows(layer.renderer);
    EXPECT_EQ(rows[0], std::string(13, '.')); // the apex row has an empty span
    EXPECT_EQ(rows[9], ".1111111111..");
    EXPECT_EQ(rows[10], std::string(13, '.')); // the base row is not filled
    EXPECT_EQ(layer.golden("triangle"), "");
}

TEST(VectAtom, NestedPolygonsOfOneFillLeaveAHole)
{
    Layer layer(15, 15, dmArea);
    layer.polygon({{1, 1}, {14, 1}, {14, 14}, {1, 14}, {1, 1}});
    layer.polygon({{5, 5}, {10, 5}, {10, 10}, {5, 10}});
    layer.atom.doScanLine();
    const Rows rows = layerRows(layer.renderer);
    EXPECT_EQ(rows[7], ".1111.....1111.");
    EXPECT_EQ(layer.golden("nested_hole"), "");
}

TEST(VectAtom, PolygonsFarBeyondSixteenBitsFillExactly)
{
    // The hypotenuse runs through the layer's diagonal: row y is filled left of column y.
    Layer layer(20, 20, dmLine);
    layer.polygon({{-1000000, -1000000}, {1000000, 1000000}, {-1000000, 1000000}});
    layer.atom.doScanLine();
    const Rows rows = layerRows(layer.renderer);
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(rows[static_cast<std::size_t>(y)],
                  std::string(static_cast<std::size_t>(y), '1') + std::string(static_cast<std::size_t>(20 - y), '.'));

    // A square of ±2,000,000,000 covers everything; one wholly off the layer touches nothing.
    Layer cover(7, 5, dmArea);
    cover.polygon(
        {{-2000000000, -2000000000}, {2000000000, -2000000000}, {2000000000, 2000000000}, {-2000000000, 2000000000}});
    cover.polygon({{-2000000000, 100000}, {2000000000, 100000}, {0, 2000000000}});
    cover.atom.doScanLine();
    EXPECT_EQ(layerRows(cover.renderer), Rows(5, "1111111"));
}

TEST(VectAtom, ManyPolygonsFilledTogetherAreTheParityOfTheirSeparateFills)
{
    // Star-shaped polygons crossing one another, many starting on the same rows while others are
    // active: a pixel is filled together exactly when an odd number of them fill it alone.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-20, 120);
    std::vector<Points> polygons(40);
    for (Points& polygon : polygons) {
        const int top = coordinate(random) / 10 * 10;
        for (int i = 0; i < 7; ++i)
            polygon.push_back({coordinate(random), i == 0 ? top : coordinate(random)});
    }
    Layer together(100, 100, dmLine);
    for (const Points& polygon : polygons)
        together.polygon(polygon);
    together.atom.doScanLine();
    Rows parity(100, std::string(100, '.'));
    for (const Points& polygon : polygons) {
        Layer alone(100, 100, dmLine);
        alone.polygon(polygon);
        alone.atom.doScanLine();
        const Rows rows = layerRows(alone.renderer);
        for (std::size_t y = 0; y < rows.size(); ++y)
            for (std::size_t x = 0; x < rows[y].size(); ++x)
                if (rows[y][x] != '.')
                    parity[y][x] = parity[y][x] == '.' ? '1' : '.';
    }
    EXPECT_EQ(layerRows(together.renderer), parity);
}

// A layer that is a part of a larger picture (a strip of a pan) fills the pixels the whole
// picture's layer fills there, whether the areas' edges run wholly beside it, across it or both:
// few polygons or many filled together, parts at either side, in the middle and cut in both ways.
TEST(VectAtom, APartOfALayerFillsPolygonsAsTheWholeLayerDoes)
{
    // Triangles with an edge wholly beside the parts at either side and their tips in them.
    const std::vector<Points> few = {{{10, 10}, {10, 90}, {97, 50}}, {{90, 10}, {90, 90}, {3, 50}}};
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(-30, 130);
    std::vector<Points> stars = few;
    for (int star = 0; star < 6; ++star) {
        stars.emplace_back();
        for (int i = 0; i < 6; ++i)
            stars.back().push_back({coordinate(random), coordinate(random)});
    }
    const std::vector<Points>& many = stars;
    const TmRect<int> parts[] = {
        {0, 0, 6, 100}, {93, 0, 100, 100}, {40, 0, 43, 100}, {20, 30, 80, 37}, {95, 40, 100, 60}};
    for (const DataMeaning mode : {dmLine, dmArea})
        for (const std::vector<Points>* polygons : {&many, &few})
            for (const TmRect<int>& part : parts) {
                Layer whole(100, 100, mode);
                Layer piece(part.x1 - part.x0, part.y1 - part.y0, mode);
                for (const Points& polygon : *polygons) {
                    whole.polygon(polygon);
                    Points moved;
                    for (const TmPoint<int>& p : polygon)
                        moved.emplace_back(p.x - part.x0, p.y - part.y0);
                    piece.polygon(moved);
                }
                whole.atom.doScanLine();
                piece.atom.doScanLine();
                const Rows all = layerRows(whole.renderer), some = layerRows(piece.renderer);
                for (int y = part.y0; y < part.y1; ++y)
                    ASSERT_EQ(some[static_cast<std::size_t>(y - part.y0)],
                              all[static_cast<std::size_t>(y)].substr(static_cast<std::size_t>(part.x0),
                                                                      static_cast<std::size_t>(part.x1 - part.x0)))
                        << "row " << y << ", mode " << mode << ", " << polygons->size() << " polygons, part at "
                        << part.x0 << "," << part.y0;
            }
}

TEST(VectAtom, APolygonsEdgesGiveTheBorderOfItsPoints)
{
    const TmPoint<int> none = TmPoint<int>::invalid();
    for (const Points& polygon : {Points{{3, 4}}, Points{{3, 4}, {-2, 9}}, Points{{1, 1}, {8, 1}, {8, 6}, {1, 1}},
                                  Points{{5, 2}, none, {-7, 3}, {0, 11}}, Points{{2, 2}, {9, -4}, {2, 2}}}) {
        Layer layer(10, 10, dmArea);
        EXPECT_EQ(layer.atom.edgePolygon(polygon.data(), static_cast<unsigned>(polygon.size())),
                  geometry::VectorC(polygon.data(), static_cast<unsigned>(polygon.size())).border());
        layer.atom.doScanLine();
    }
}

TEST(VectAtom, HorizontalEdgesContributeNothing)
{
    Layer layer(6, 3, dmLine);
    layer.polygon({{0, 1}, {5, 1}});
    layer.polygon({{1, 0}, {4, 0}, {4, 0}});
    layer.atom.doScanLine();
    EXPECT_EQ(layerRows(layer.renderer), Rows(3, "......"));
}

TEST(VectAtom, ThinLinesOfEveryBrush)
{
    Layer layer(26, 16, dmLine);
    for (int kind = 1; kind <= 4; ++kind) {
        layer.atom.setModel(static_cast<unsigned short>(kind - 1));
        const int x = 2 + (kind - 1) * 6;
        layer.line({{x, 2}, {x + 3, 13}, {x + 3, 13}}, kind);
    }
    layer.atom.setModel(5);
    layer.line({{-10, 15}, {40, 15}}, 1); // along the bottom edge: dropped by the clipper
    EXPECT_EQ(layerRows(layer.renderer)[15], std::string(26, '.'));
    EXPECT_EQ(layer.golden("thin_lines"), "");
}

TEST(VectAtom, BrushesStayInsideTheLayer)
{
    // A wide brush across a small layer and along its border: everything stays inside (the
    // sanitizer watches), and a layer narrower than the brush gets nothing.
    Layer layer(6, 6, dmArea);
    layer.line({{-100, -100}, {100, 100}}, 4);
    layer.line({{-5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 4);
    EXPECT_EQ(layerRows(layer.renderer), (Rows{"..1...", "1111..", ".1111.", ".1111.", "..1111", "...1.."}));

    Layer tiny(3, 3, dmLine);
    tiny.line({{0, 0}, {2, 2}}, 4);
    EXPECT_EQ(layerRows(tiny.renderer), Rows(3, "..."));
    tiny.line({{1, 1}, {2, 2}}, 1);
    tiny.line({{0, 2}, {2, 0}}, 7); // an unknown brush stamps the first pixel of each segment
    EXPECT_EQ(layerRows(tiny.renderer), (Rows{"...", ".1.", "1.1"}));
}

TEST(VectAtom, NothingIsDrawnWithoutPixelsOrMode)
{
    Layer none(4, 4, dmNone);
    none.atom.doCircle(TmPoint<int>(2, 2), 4);
    none.polygon({{0, 0}, {4, 0}, {4, 4}});
    none.atom.doScanLine();
    EXPECT_EQ(layerRows(none.renderer), Rows(4, "...."));
    Layer empty(0, 0, dmArea);
    empty.atom.doEllipse(TmPoint<int>(0, 0), TmSize<int>(4, 4));
    empty.line({{0, 0}, {3, 3}}, 2);
    EXPECT_GT(empty.atom.weight(), 0);
    empty.atom.suspend();
}

} // namespace

namespace {

// A thin line drawn into a part of a larger layer, told where that part lies, sets the pixels the
// larger layer sets there, for every brush, in both modes, with the line cut at the larger
// layer's edges and crossing the part's edges (and reaching far beyond them).
TEST(VectAtom, APartOfALayerDrawsThinLinesAsTheWholeLayerDoes)
{
    const Points lines[] = {{{-40, 3}, {37, 21}},
                            {{5, -30}, {20, 50}},
                            {{31, 2}, {-3, 17}},
                            {{-900, -700}, {900, 733}},
                            {{2, 2}, {29, 2}, {29, 21}, {3, 18}}};
    const TmRect<int> part(7, 4, 22, 15); // columns 7..21, rows 4..14 of a 30 × 22 layer
    for (const DataMeaning mode : {dmLine, dmArea})
        for (int kind = 1; kind <= 4; ++kind)
            for (const Points& points : lines) {
                Layer whole(30, 22, mode);
                whole.line(points, kind);
                Layer piece(part.x1 - part.x0, part.y1 - part.y0, mode);
                piece.atom.setWindow(TmRect<int>(-part.x0, -part.y0, 30 - part.x0, 22 - part.y0));
                Points moved;
                for (const TmPoint<int>& p : points)
                    moved.emplace_back(p.x - part.x0, p.y - part.y0);
                piece.line(moved, kind);
                const Rows all = layerRows(whole.renderer), some = layerRows(piece.renderer);
                for (int y = part.y0; y < part.y1; ++y)
                    ASSERT_EQ(some[static_cast<std::size_t>(y - part.y0)],
                              all[static_cast<std::size_t>(y)].substr(static_cast<std::size_t>(part.x0),
                                                                      static_cast<std::size_t>(part.x1 - part.x0)))
                        << "row " << y << ", brush " << kind << ", mode " << mode << ", line from " << points[0].x
                        << "," << points[0].y;
            }
}

} // namespace
