// The drawing tool: lines of every width, join and cap in plan and tilted views, areas, scaled
// icons, texts with their surrounds, category composition, blinking, and a small map scene drawn
// through the sample atlas's day and night styles.

#include "ptolemaios/eclipse.h"

#include "golden.h"
#include "ptolemaios/album.h"
#include "ptolemaios/canvas_qt.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/support/test_support.h"

#include "common/convertor/screen_projector.h"
#include "common/filedriver/velm_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>

using namespace ptolemaios;
using P = Properties;
using velm::Colour;

namespace {

// ORBISK_STYLE_DIR is a macro that nothing here defines, so the build has to supply it as a
// string. The icons, the sample map document and the sample style are all looked up below this
// folder.
const std::filesystem::path kStyleDir = ORBISK_STYLE_DIR;
// A system path that may be absent. Sheet registers it only if it exists, and the tests whose
// results depend on glyphs skip themselves when their font file is missing.
const std::filesystem::path kDejaVu = "/usr/share/fonts/truetype/dejavu";
// The helpers below tell drawn from undrawn by exact comparison with this colour, so a drawer that
// used it as its fill would be invisible to them.
const Colour kPaper(240, 240, 236);
const Colour kInk(40, 70, 140);
const Colour kEdge(20, 30, 60);

using Points = std::vector<TmPoint<int>>;

// A canvas with the drawing tool over it, an album (empty or the sample one) and its cabinet.
struct Sheet {
    // Member order matters here: members are built top to bottom and destroyed in reverse. The
    // cabinet is constructed from the album, and the eclipse from album, canvas and tracer, so
    // these have to stand above them.
    canvas::CanvasQt canvas;
    magma::Tracer tracer;
    convertor::ScreenProjector projector;
    Album album;
    DrawerCabinet cabinet{album};
    Eclipse eclipse{album, canvas, tracer};

    // The canvas gets its size and background before the eclipse is initialised on it.
    // drawSampleScene repeats the last two steps when the style brings its own background. With no
    // style argument the album receives an empty path.
    Sheet(int width, int height, const std::filesystem::path& style = {}) : album(style.wstring())
    {
        canvas.startDraw(TmSize<int>(width, height));
        canvas.setColourBackground(kPaper);
        eclipse.init(true);
        // A missing font folder is tolerated, so tests that draw no text still run on such a
        // machine.
        if (std::filesystem::exists(kDejaVu)) {
            album.addFontPath(kDejaVu.wstring());
            album.poluteFonts();
        }
    }
    // The view leans back by the angle; lines then narrow towards the top.
    void tilt(double degrees)
    {
        // Call this before drawing. The tests do so straight after building the sheet, since only
        // strokes traced after resetScreener can go through the projector.
        projector.setCalculateRecipe("[Null()]");
        convertor::ViewParameters params;
        params.m_centreX = params.m_centreY = 0;
        // The view parameter is in radians: 60 degrees become about 1.047.
        params.m_tilt = degrees * std::numbers::pi / 180;
        projector.reset(canvas.size(), params);
        tracer.resetScreener(&projector);
    }
    // Reads through the eclipse, while golden below hands over the canvas image itself.
    Colour at(int x, int y) const { return eclipse.pixel(x, y); }
    std::string golden(const std::string& name) const { return orbisk::test::compareWithGolden(*canvas.image(), name); }
};

// Builds a visible main line drawer that the caller owns and passes on to a farm, where it is
// found again by its model number. As the cap and join test shows, join 0 is round and 1 bevel;
// ends 0 to 3 are round, square, trapezium and flat.
std::unique_ptr<Drawer> lineDrawer(Album& album, unsigned model, int width, int join, int end,
                                   const Colour& fill = kInk)
{
    auto d = std::make_unique<Drawer>(album, dmLine, dpMain, dsVisible, model);
    d->setParam(P::LineWidthInit, width);
    d->setParam(P::LineJoin, join);
    d->setParam(P::LineEnd, end);
    d->setParam(P::ColourFill, fill);
    d->setParam(P::ColourFrame, kEdge);
    return d;
}

// Draws each line with the drawer of its model, as a map layer does.
void drawLines(Sheet& sheet, DrawerFarm& farm, const std::vector<std::pair<unsigned, Points>>& lines)
{
    // ASSERT macros need a function returning void and leave only that function. After a failure
    // here the calling test goes on with whatever has been drawn so far.
    ASSERT_TRUE(farm.activate(dsVisible));
    sheet.eclipse.openCategory(dmLine, farm);
    for (const auto& [model, points] : lines) {
        // The lookup needs model, meaning and purpose to match what the drawer was built with,
        // here a dmLine drawer for dpMain. A model missing from the farm shows up as null and ends
        // the drawing with the category still open.
        const Drawer* d = farm.drawer(model, dmLine, dpMain);
        ASSERT_NE(d, nullptr);
        sheet.eclipse.changeDrawer(*d);
        // VectorC is given a bare pointer and a count, so the points must stay alive during the
        // call; they belong to the caller's list.
        sheet.eclipse.addLine(geometry::VectorC(points.data(), unsigned(points.size())));
    }
    sheet.eclipse.closeCategory();
}

// Counts exact matches over the whole canvas. Pixels blended at an edge or by partial opacity have
// another colour and are left out, which the bubble checks rely on.
int countColour(const Sheet& sheet, const Colour& colour)
{
    int n = 0;
    for (int y = 0; y < sheet.eclipse.height(); ++y)
        for (int x = 0; x < sheet.eclipse.width(); ++x)
            n += sheet.at(x, y) == colour;
    return n;
}

// Rows and columns touched by anything but the paper.
TmRect<int> inkBounds(const Sheet& sheet)
{
    // The min and max steps work only if a default rectangle starts out reversed, with its low
    // edges above any pixel. Starting from zeros, x0 could never rise to the 15 that the cap test
    // expects. An untouched sheet returns this starting value.
    TmRect<int> r;
    for (int y = 0; y < sheet.eclipse.height(); ++y)
        for (int x = 0; x < sheet.eclipse.width(); ++x)
            if (sheet.at(x, y) != kPaper) {
                // All four edges are inclusive: x1 and y1 are the last touched column and row, not
                // one past them.
                r.x0 = std::min(r.x0, x), r.y0 = std::min(r.y0, y);
                r.x1 = std::max(r.x1, x), r.y1 = std::max(r.y1, y);
            }
    return r;
}

} // namespace

TEST(Eclipse, WidthFourIsAThinBrushAndWidthFiveAFilledOutline)
{
    Sheet sheet(120, 70);
    DrawerFarm farm(sheet.cabinet, 1, -1);
    farm.addDrawer(lineDrawer(sheet.album, 0, 4, 0, 0));
    farm.addDrawer(lineDrawer(sheet.album, 1, 5, 0, 0, Colour(200, 80, 40)));
    const Points zigzag = {{10, 25}, {40, 8}, {70, 25}, {100, 10}};
    const Points lower = {{10, 60}, {40, 43}, {70, 60}, {100, 45}};
    drawLines(sheet, farm, {{0, zigzag}, {1, lower}});
    EXPECT_EQ(sheet.golden("eclipse_widths_4_5"), "");
    // A horizontal stroke of each: four rows of brush, five rows of outline.
    Sheet flat(60, 40);
    // A second sheet, because the slanted strokes of the first have no column where the height
    // equals the line width.
    DrawerFarm flatFarm(flat.cabinet, 1, -1);
    flatFarm.addDrawer(lineDrawer(flat.album, 0, 4, 0, 3));
    flatFarm.addDrawer(lineDrawer(flat.album, 1, 5, 0, 3));
    // The strokes run from x 10 to 50 at y 10 and 30. Column 30 is far from both ends, so caps
    // cannot affect the count, and splitting the rows at 20 keeps each stroke in its own half.
    drawLines(flat, flatFarm, {{0, {{10, 10}, {50, 10}}}, {1, {{10, 30}, {50, 30}}}});
    int thin = 0, wide = 0;
    for (int y = 0; y < 20; ++y)
        thin += flat.at(30, y) == kInk;
    for (int y = 20; y < 40; ++y)
        wide += flat.at(30, y) == kInk;
    EXPECT_EQ(thin, 4);
    EXPECT_EQ(wide, 5);
}

TEST(Eclipse, CapsAndJoinsShapeTheEndsAndTurns)
{
    // Square caps push a width-10 line 5 pixels beyond each end.
    {
        Sheet sheet(140, 30);
        DrawerFarm farm(sheet.cabinet, 1, -1);
        farm.addDrawer(lineDrawer(sheet.album, 0, 10, 1, 1));
        drawLines(sheet, farm, {{0, {{20, 15}, {120, 15}}}});
        // Half of width 10 is 5, so the ink starts at 20 - 5 = 15 and stops before 120 + 5 = 125.
        // The last inked column is therefore 124.
        const TmRect<int> r = inkBounds(sheet);
        EXPECT_EQ(r.x0, 15);
        EXPECT_EQ(r.x1, 124);
    }
    // Round, square, trapezium and flat ends, then round and bevel joins, framed.
    Sheet sheet(200, 150);
    DrawerFarm farm(sheet.cabinet, 1, -1);
    // The value is the largest 32-bit signed integer, so no zoom held in an int lies above it. The
    // setting goes to the farm as a whole rather than to one drawer.
    ASSERT_TRUE(farm.setModelParam(DrawerFarm::kFarm, L"frame_zoom", L"2147483647"));
    const int ends[] = {0, 1, 2, 3};
    for (unsigned i = 0; i < 4; ++i)
        farm.addDrawer(lineDrawer(sheet.album, i, 14, 1, ends[i], Colour(250, 200, 90)));
    farm.addDrawer(lineDrawer(sheet.album, 4, 14, 0, 3, Colour(120, 190, 120)));
    farm.addDrawer(lineDrawer(sheet.album, 5, 14, 1, 3, Colour(120, 170, 230)));
    std::vector<std::pair<unsigned, Points>> lines;
    // The rows lie at y 18, 44, 70 and 96. At width 14 that leaves 12 pixels between neighbours,
    // so the ends stay apart in the picture.
    for (unsigned i = 0; i < 4; ++i)
        lines.push_back({i, {{20, 18 + 26 * int(i)}, {90, 18 + 26 * int(i)}}});
    // Both bent lines have flat ends, so besides the fill colour only the join differs between
    // models 4 and 5.
    lines.push_back({4, {{120, 20}, {180, 45}, {125, 70}}});
    lines.push_back({5, {{120, 90}, {180, 110}, {125, 135}}});
    drawLines(sheet, farm, lines);
    EXPECT_EQ(sheet.golden("eclipse_caps_joins"), "");
}

TEST(Eclipse, RoundLinesTakeCirclesAtTheirVerticesByEndType)
{
    // A width-6 round line turning at (40, 20): the turn's outer corner is only the circle's.
    const Points turn = {{10, 20}, {40, 20}, {40, 50}};
    // The end type decides whether the start of the line gets a circle; the turn must get one in
    // either case.
    struct Case {
        int end;
        bool startInked;
    };
    for (const Case c : {Case{3, false}, Case{0, true}}) {
        Sheet sheet(60, 60);
        DrawerFarm farm(sheet.cabinet, 1, -1);
        farm.addDrawer(lineDrawer(sheet.album, 0, 6, 0, c.end));
        drawLines(sheet, farm, {{0, turn}});
        // This pixel is 2 right of and 2 above the turn, outside both straight segments: one stops
        // at x 40, the other starts at y 20. Its distance of about 2.8 is within the radius of 3,
        // so only a circle at the vertex can ink it.
        EXPECT_EQ(sheet.at(42, 18), kInk) << "end type " << c.end;
        // Two pixels before the start at x 10, so inked only if a round end reaches back by up to
        // 3. Flat end 3 leaves it as paper.
        EXPECT_EQ(sheet.at(8, 20) == kInk, c.startInked) << "end type " << c.end;
    }
    // Segments of no length draw nothing, though the layer took in their rectangle.
    Sheet sheet(60, 60);
    DrawerFarm farm(sheet.cabinet, 1, -1);
    farm.addDrawer(lineDrawer(sheet.album, 0, 8, 1, 0));
    // A copy with its own pixels, since image() gives access to the picture that the next call may
    // change.
    const QImage before = sheet.canvas.image()->copy();
    // The drawer has round ends and width 8, so a cap drawn for a segment without length would
    // leave a visible disc and break the comparison.
    drawLines(sheet, farm, {{0, {{30, 30}, {30, 30}, {30, 30}}}});
    EXPECT_EQ(*sheet.canvas.image(), before);
}

TEST(Eclipse, ATiltedViewNarrowsLinesAwayFromTheViewer)
{
    Sheet sheet(160, 120);
    sheet.tilt(60);
    DrawerFarm farm(sheet.cabinet, 1, -1);
    ASSERT_TRUE(farm.setModelParam(DrawerFarm::kFarm, L"frame_zoom", L"2147483647"));
    farm.addDrawer(lineDrawer(sheet.album, 0, 16, 0, 0, Colour(250, 200, 90)));
    farm.addDrawer(lineDrawer(sheet.album, 1, 12, 1, 2, Colour(120, 170, 230)));
    auto flat = lineDrawer(sheet.album, 2, 6, 0, 0, Colour(200, 80, 40));
    // With Shrink at 0 this drawer keeps its width in the tilted view, unlike the two above, which
    // leave the property alone.
    flat->setParam(P::Shrink, 0);
    farm.addDrawer(std::move(flat));
    drawLines(sheet, farm,
              {{0, {{20, 110}, {80, 10}, {140, 110}}},
               {1, {{10, 30}, {150, 30}}},
               {1, {{10, 95}, {150, 95}}},
               {2, {{30, 60}, {130, 60}}}});
    EXPECT_EQ(sheet.golden("eclipse_tilted"), "");
    // The far horizontal line is thinner than the near one; the flat one keeps its width.
    const auto rows = [&](int x, int y0, int y1) {
        // Counts everything that is not paper, frame included, so the result is the full height of
        // the stroke in that column.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            n += sheet.at(x, y) != kPaper;
        return n;
    };
    EXPECT_LT(rows(40, 15, 45), rows(40, 80, 110));
    // In column 80 the big angle is only at its tip near y 10, and the horizontal lines lie at 30
    // and 95. Rows 50 to 69 therefore hold nothing but the unshrunk line of width 6.
    EXPECT_EQ(rows(80, 50, 70), 6);
}

TEST(Eclipse, AreasOfOneModelLeaveTheirOverlapEmpty)
{
    Sheet sheet(60, 40);
    DrawerFarm farm(sheet.cabinet, 2, -1);
    for (unsigned m = 0; m < 3; ++m) {
        auto d = std::make_unique<Drawer>(sheet.album, dmArea, dpMain, dsVisible, m);
        d->setParam(P::ColourFill, m == 0 ? kInk : Colour(200, 80, 40));
        d->setParam(P::ColourStyle, Colour(0, 160, 0));
        // Only model 2 gets a pattern. Models 0 and 1 stay solid, which lets the checks below show
        // that the hatch does not spread to other models in the same category.
        if (m == 2)
            d->setParam(P::PatternText, std::wstring(L"cross"));
        farm.addDrawer(std::move(d));
    }
    ASSERT_TRUE(farm.activate(dsVisible));
    sheet.eclipse.openCategory(dmArea, farm);
    // Rings are given closed, with the first point repeated at the end, so a square takes five
    // points. Squares a and b share the region from 15 to 25 in both directions.
    const Points a = {{5, 5}, {25, 5}, {25, 25}, {5, 25}, {5, 5}};
    const Points b = {{15, 15}, {35, 15}, {35, 35}, {15, 35}, {15, 15}};
    const Points c = {{30, 5}, {55, 5}, {55, 25}, {30, 25}, {30, 5}};
    // Goes out and comes straight back, so it encloses nothing. It is added under model 0, whose
    // other rings must still come out whole.
    const Points tiny = {{1, 1}, {3, 1}, {1, 1}};
    sheet.eclipse.changeDrawer(*farm.drawer(0, dmArea, dpMain));
    sheet.eclipse.addArea(geometry::VectorC(a.data(), 5));
    sheet.eclipse.addArea(geometry::VectorC(b.data(), 5));
    sheet.eclipse.addArea(geometry::VectorC(tiny.data(), 3));
    // Area c belongs to another model, so where it meets b, at x 30 to 35 and y 15 to 25, the
    // even-odd rule does not count the two together.
    sheet.eclipse.changeDrawer(*farm.drawer(1, dmArea, dpMain));
    sheet.eclipse.addArea(geometry::VectorC(c.data(), 5));
    const Points hatched = {{40, 28}, {58, 28}, {58, 38}, {40, 38}, {40, 28}};
    sheet.eclipse.changeDrawer(*farm.drawer(2, dmArea, dpMain));
    sheet.eclipse.addArea(geometry::VectorC(hatched.data(), 5));
    // The pixel checks come after the close, once all three models of the category have been
    // drawn.
    sheet.eclipse.closeCategory();
    // The cross hatch keeps some pixels of the area and erases the others.
    int kept = 0, erased = 0;
    // Stays inside the hatched ring, away from its border: 16 columns by 8 rows, 128 pixels in
    // all. Demanding more than 20 of each kind rules out both a solid fill and an empty area.
    for (int y = 29; y < 37; ++y)
        for (int x = 41; x < 57; ++x)
            (sheet.at(x, y) == kPaper ? erased : kept) += 1;
    EXPECT_GT(kept, 20);
    EXPECT_GT(erased, 20);
    EXPECT_EQ(sheet.at(30, 10), Colour(200, 80, 40)) << "only its own model is patterned";
    EXPECT_EQ(sheet.at(10, 10), kInk);
    EXPECT_EQ(sheet.at(20, 20), kPaper) << "the even-odd rule leaves the overlap of one model empty";
    EXPECT_EQ(sheet.at(32, 20), Colour(200, 80, 40)) << "the higher model lies on top";
    EXPECT_EQ(sheet.at(2, 1), kPaper) << "a ring of three points is no area";
    EXPECT_EQ(sheet.eclipse.renderer().mode(), dmNone);

    // A category that drew nothing leaves the canvas and resets the mode.
    const QImage before = sheet.canvas.image()->copy();
    // Opened and closed with no changeDrawer and no shape in between. The image must stay
    // identical, and mode and current drawer must be cleared as after a category with content.
    sheet.eclipse.openCategory(dmLine, farm);
    sheet.eclipse.closeCategory();
    EXPECT_EQ(*sheet.canvas.image(), before);
    EXPECT_EQ(sheet.eclipse.renderer().mode(), dmNone);
    EXPECT_EQ(sheet.eclipse.drawer(), nullptr);
}

TEST(Eclipse, IconsScaleWithinTheirLimits)
{
    Sheet sheet(150, 60);
    DrawerFarm farm(sheet.cabinet, 30, -1);
    const std::wstring picture = (kStyleDir / "icons" / "poi_hospital.png").wstring();
    // Each pair is the initial scale and the minimum scale, in percent.
    const int scales[][2] = {{150, 17}, {60, 17}, {10, 17}};
    for (unsigned m = 0; m < 3; ++m) {
        auto d = std::make_unique<Drawer>(sheet.album, dmIcon, dpMain, dsVisible, m);
        d->setParam(P::ScaleInit, scales[m][0]);
        d->setParam(P::ScaleMin, scales[m][1]);
        d->setParam(P::PictureFile, picture);
        farm.addDrawer(std::move(d));
    }
    ASSERT_TRUE(farm.activate(dsVisible));
    sheet.eclipse.openCategory(dmIcon, farm);
    const int xs[] = {30, 85, 130};
    int widths[3];
    for (unsigned m = 0; m < 3; ++m) {
        sheet.eclipse.changeDrawer(*farm.drawer(m, dmIcon, dpMain));
        // The width is measured while the category is still open, so this test also needs icons to
        // be readable through the eclipse before closeCategory.
        sheet.eclipse.addIcon(TmPoint<int>(xs[m], 30));
        // Both start beyond the scanned columns. If no icon appeared, the width would come out as
        // -1 - 1000 + 1 = -1000 and fail the lower bounds below.
        int left = 1000, right = -1;
        for (int x = xs[m] - 25; x < xs[m] + 25; ++x)
            if (sheet.at(x, 30) != kPaper)
                left = std::min(left, x), right = std::max(right, x);
        widths[m] = right - left + 1;
    }
    sheet.eclipse.closeCategory();
    // The badge is round: its middle row is 38 of the picture's 40 columns.
    EXPECT_EQ(widths[0], 38) << "above 100 % the picture keeps its size";
    // At 60 percent the 38 columns become about 22.8; the range of 21 to 24 leaves room for
    // rounding in the scaler.
    EXPECT_GE(widths[1], 21);
    EXPECT_LE(widths[1], 24);
    EXPECT_LE(widths[2], 7) << "below the minimum it is drawn at the minimum, 17 %";
    // The requested 10 percent is raised to 17, and 38 columns at 17 percent are about 6.5. At 10
    // percent the row would be under 4 wide and miss this bound.
    EXPECT_GE(widths[2], 5);
    EXPECT_EQ(sheet.golden("eclipse_icon_scales"), "");
}

TEST(Eclipse, TextsGetTheirBoxBubbleAndUnderline)
{
    if (!std::filesystem::exists(kDejaVu / "DejaVuSans.ttf"))
        GTEST_SKIP() << "DejaVu fonts not found: " << kDejaVu;
    // The three drawers share font, height and colours and differ only in model and effect, so
    // differences between the texts come from the effect flags.
    const auto textDrawer = [](Album& album, unsigned model, int effect) {
        auto d = std::make_unique<Drawer>(album, dmText, dpMain, dsVisible, model);
        d->setParam(P::FontFace, std::wstring(L"DejaVu Sans"));
        d->setParam(P::HeightInit, 14);
        d->setParam(P::TextEffect, effect);
        d->setParam(P::ColourFill, Colour(255, 250, 205));
        d->setParam(P::ColourFrame, Colour(90, 90, 90));
        d->setParam(P::ColourText, Colour(30, 30, 30));
        return d;
    };
    const int bubble = 0x40000000 | 0x1000000 | 0x8000000;
    // Opens and closes a category for each text, so pixels can be counted between two calls. The
    // farm must have been activated beforehand, as both callers do.
    const auto draw = [&](Sheet& sheet, DrawerFarm& farm, unsigned model, const wchar_t* text, TmPoint<int> at) {
        sheet.eclipse.openCategory(dmText, farm);
        sheet.eclipse.changeDrawer(*farm.drawer(model, dmText, dpMain));
        sheet.eclipse.addText(text, at, TmSize<int>(0, 0));
        sheet.eclipse.closeCategory();
    };

    Sheet tilted(140, 80);
    tilted.tilt(40);
    DrawerFarm farm(tilted.cabinet, 50, -1);
    farm.addDrawer(textDrawer(tilted.album, 0, bubble));
    ASSERT_TRUE(farm.activate(dsVisible));
    draw(tilted, farm, 0, L"Depot 7", TmPoint<int>(30, 45));
    EXPECT_EQ(tilted.golden("eclipse_bubble3d"), "");
    // Width times height minus the paper pixels gives everything drawn: more than 600 of the 11200
    // pixels.
    EXPECT_GT(tilted.eclipse.width() * tilted.eclipse.height() - countColour(tilted, kPaper), 600)
        << "the bubble and its pointer are drawn";
    EXPECT_EQ(countColour(tilted, Colour(255, 250, 205)), 0) << "at opacity 200, never in the pure fill colour";

    // In the plan view the bubble is dropped; a box and an underline stay.
    Sheet plan(140, 100);
    DrawerFarm planFarm(plan.cabinet, 50, -1);
    planFarm.addDrawer(textDrawer(plan.album, 0, bubble));
    planFarm.addDrawer(textDrawer(plan.album, 1, 0x20000000 | 0x1000000 | 0x8000000 | 0x10000));
    planFarm.addDrawer(textDrawer(plan.album, 2, 0x10000000 | 0x1000000 | 0x8000000 | 0x10000));
    ASSERT_TRUE(planFarm.activate(dsVisible));
    draw(plan, planFarm, 0, L"Depot 7", TmPoint<int>(30, 20));
    // Taken before the next two texts are drawn, because the box of model 1 uses the same fill
    // colour and would be counted as well.
    const int fillAfterBubble = countColour(plan, Colour(255, 250, 205));
    draw(plan, planFarm, 1, L"Main St", TmPoint<int>(30, 50));
    draw(plan, planFarm, 2, L"Quay 3", TmPoint<int>(30, 80));
    int underline = 0;
    // Looks only at the rows just below the text placed at y 80. The exact text colour is
    // required, so blended glyph edges do not add to the count.
    for (int x = 28; x < 110; ++x)
        for (int y = 84; y < 92; ++y)
            underline += plan.at(x, y) == Colour(30, 30, 30);
    EXPECT_GT(underline, 30) << "a line of text colour runs under the text";
    EXPECT_EQ(fillAfterBubble, 0);
    EXPECT_GT(countColour(plan, Colour(255, 250, 205)), 100) << "the box is filled";
    EXPECT_EQ(plan.golden("eclipse_box_underline"), "");
}

TEST(Eclipse, BlinkTogglesOnlyFlaggedPixels)
{
    Sheet sheet(60, 30);
    DrawerFarm farm(sheet.cabinet, 1, -1);
    farm.addDrawer(lineDrawer(sheet.album, 0, 6, 0, 0));
    auto blinking = lineDrawer(sheet.album, 1, 6, 0, 0, Colour(200, 80, 40));
    // The status is changed after construction as visible. The drawer must still be found when
    // drawLines activates the farm with dsVisible, or the null check there fails.
    blinking->setStatus(dsBlinking);
    farm.addDrawer(std::move(blinking));
    drawLines(sheet, farm, {{0, {{5, 8}, {55, 8}}}, {1, {{5, 22}, {55, 22}}}});
    // Both colours are read before the first blink call, as references for the states that follow.
    const Colour steady = sheet.at(30, 8);
    const Colour flashing = sheet.at(30, 22);
    ASSERT_TRUE(flashing.isBlink());
    ASSERT_FALSE(steady.isBlink());

    EXPECT_TRUE(sheet.eclipse.blink(true));
    EXPECT_EQ(sheet.at(30, 8), steady);
    EXPECT_EQ(sheet.at(2, 2), kPaper);
    EXPECT_EQ(sheet.at(30, 22), flashing.swapHighlight());
    // The mask drops the top byte, so the two states must differ in the low 24 bits and not merely
    // in flags above them.
    EXPECT_NE(sheet.at(30, 22).value() & 0xFFFFFF, flashing.value() & 0xFFFFFF);
    // blink takes the wanted state and remembers the last one. A repeat must return false and must
    // not swap the pixels a second time, which would bring back the first colour too early.
    EXPECT_FALSE(sheet.eclipse.blink(true)) << "the same state again changes nothing";
    EXPECT_EQ(sheet.at(30, 22), flashing.swapHighlight());
    EXPECT_TRUE(sheet.eclipse.blink(false));
    // Turning it off has to restore the exact starting value, blink flag included, so that the
    // next cycle can find the pixel again.
    EXPECT_EQ(sheet.at(30, 22), flashing);
}

namespace {

// A small town at zoom 4000 through the sample atlas's map document and styles: land use, a
// park and a wood, a lake and a river, buildings, a railway, roads of five classes, points of
// interest and labels.
void drawSampleScene(Sheet& sheet, const std::wstring& scheme)
{
    // Declared before the atlas it opens, so the atlas is destroyed first.
    const atlas_fixture::FixtureAtlas fixture;
    const auto atlas = fixture.open();
    sheet.album.setScheme(scheme);
    const beacon::XPathNode map((kStyleDir / "sample_map.xml").wstring().c_str(), beacon::XPathNode::FromFile);
    // The scheme is chosen before the cabinet is configured, and the zoom is set before any farm
    // is activated. The background is read last, since it comes from the configured cabinet.
    sheet.cabinet.configure(*atlas, map, true);
    sheet.cabinet.setZoom(4000);
    sheet.canvas.setColourBackground(sheet.cabinet.colourBackground());
    // Repeats the constructor's step for the new background. From here on the sheet no longer lies
    // on kPaper, so helpers that compare with that colour do not apply to it.
    sheet.eclipse.init(true);

    struct Item {
        std::uint16_t category;
        unsigned model;
        Points points;
    };
    // Areas repeat their first point at the end, lines do not. The order of this list matters only
    // within a category, where it is the order of adding; between categories the cabinet decides.
    const std::vector<Item> items = {
        {10, 0, {{0, 0}, {210, 0}, {210, 120}, {0, 120}, {0, 0}}},
        {10, 2, {{230, 130}, {320, 130}, {320, 240}, {230, 240}, {230, 130}}},
        {11, 1, {{120, 20}, {200, 20}, {200, 95}, {120, 95}, {120, 20}}},
        {11, 0, {{0, 150}, {90, 140}, {120, 170}, {110, 240}, {0, 240}, {0, 150}}},
        {12, 0, {{150, 150}, {200, 140}, {215, 175}, {190, 200}, {150, 190}, {140, 170}, {150, 150}}},
        {13, 0, {{320, 60}, {280, 80}, {240, 110}, {210, 160}}},
        {14, 0, {{20, 20}, {50, 20}, {50, 45}, {20, 45}, {20, 20}}},
        {14, 0, {{60, 20}, {95, 20}, {95, 40}, {60, 40}, {60, 20}}},
        {14, 0, {{20, 75}, {45, 75}, {45, 100}, {20, 100}, {20, 75}}},
        {14, 1, {{60, 75}, {100, 75}, {100, 105}, {60, 105}, {60, 75}}},
        {16, 0, {{0, 212}, {140, 214}, {320, 196}}},
        {1, 0, {{130, 60}, {160, 40}, {190, 60}}},
        {1, 2, {{55, 108}, {55, 60}}},
        {1, 3, {{10, 60}, {115, 60}}},
        {1, 3, {{110, 10}, {110, 135}}},
        {1, 3, {{10, 10}, {110, 10}}},
        {1, 6, {{0, 135}, {120, 135}, {220, 128}, {320, 120}}},
        {1, 8, {{225, 0}, {235, 80}, {260, 240}}},
    };
    // Walks the categories in the cabinet's order and picks each one's shapes from the list, so
    // the stacking follows the configured map and not the list above.
    for (const std::uint16_t category : sheet.cabinet.ordering()) {
        DrawerFarm* farm = sheet.cabinet[category];
        // Categories 1, 13, 15 and 16 are drawn as lines, those from 30 up are left for the icon
        // and label steps below, and the rest are areas. So 13 becomes a line and 12 an area.
        const DataMeaning meaning = category == 1 || category == 13 || category == 15 || category == 16 ? dmLine
                                    : category >= 30                                                    ? dmNone
                                                                                                        : dmArea;
        // The short circuit means farms from 30 up are not activated in this loop; the points of
        // interest are activated separately below. A farm that does not activate is passed over
        // without an error.
        if (meaning == dmNone || !farm->activate(dsVisible))
            continue;
        sheet.eclipse.openCategory(meaning, *farm);
        for (const Item& item : items)
            if (item.category == category) {
                const Drawer* d = farm->drawer(item.model, meaning, dpMain);
                // Failing here leaves only this function. The caller still compares the unfinished
                // picture, so a golden mismatch may just follow from this message.
                ASSERT_NE(d, nullptr) << category << "/" << item.model;
                sheet.eclipse.changeDrawer(*d);
                const geometry::VectorC shape(item.points.data(), unsigned(item.points.size()));
                meaning == dmLine ? sheet.eclipse.addLine(shape) : sheet.eclipse.addArea(shape);
            }
        sheet.eclipse.closeCategory();
    }
    // Points of interest with their names, then the labels the label layer would place.
    DrawerFarm& pois = *sheet.cabinet[30];
    ASSERT_TRUE(pois.activate(dsVisible));
    sheet.eclipse.openCategory(dmIcon, pois);
    // One table serves two passes: icons first, then names, so no icon can cover a name.
    const std::tuple<unsigned, TmPoint<int>, const wchar_t*> places[] = {
        {0, {180, 110}, L"Fuel"}, {2, {78, 90}, L"St. Anne"}, {4, {160, 75}, L"Police"}};
    for (const auto& [model, at, name] : places) {
        sheet.eclipse.changeDrawer(*pois.drawer(model, dmIcon, dpMain));
        sheet.eclipse.addIcon(at);
    }
    sheet.eclipse.closeCategory();
    // Labels are added after the last category is closed, with one drawer change each. The purpose
    // selects among the text drawers of one model: road model 6 supplies both a street name and a
    // road number.
    const auto label = [&](std::uint16_t category, unsigned model, DrawerPurpose purpose, const wchar_t* text,
                           TmPoint<int> at, TmSize<int> direction) {
        DrawerFarm& farm = *sheet.cabinet[category];
        const Drawer* d = farm.drawer(model, dmText, purpose);
        // Inside a lambda this leaves only the lambda, so the remaining labels are still
        // attempted.
        ASSERT_NE(d, nullptr) << category << "/" << model << "/" << purpose;
        sheet.eclipse.changeDrawer(*d);
        sheet.eclipse.addText(text, at, direction);
    };
    // Shifts each name 12 pixels to the right of its icon's centre, so "Fuel" goes from x 180 to
    // 192.
    for (const auto& [model, at, name] : places)
        label(30, model, dpHorizontalText, name, TmPoint<int>(at.x + 12, at.y), TmSize<int>(0, 0));
    label(1, 3, dpStreetName, L"Mill Lane", TmPoint<int>(35, 60), TmSize<int>(0, 0));
    // The road at x 110 is vertical. A direction of (0, -10) runs the text along it, upwards
    // because y grows downwards; the zero direction of the others sets none.
    label(1, 3, dpStreetName, L"Church St", TmPoint<int>(110, 58), TmSize<int>(0, -10));
    label(1, 6, dpStreetName, L"Harbour Road", TmPoint<int>(60, 135), TmSize<int>(0, 0));
    // Placed on the road by hand: between (120, 135) and (220, 128) the line is at y 131.5 for x
    // 170. Moving a road in the list means moving its labels too.
    label(1, 6, dpRoadNumber, L"B12", TmPoint<int>(170, 132), TmSize<int>(0, 0));
    label(1, 8, dpRoadNumber, L"A7", TmPoint<int>(246, 160), TmSize<int>(0, 0));
    label(50, 0, dpMain, L"Mill Pond", TmPoint<int>(175, 172), TmSize<int>(0, 0));
    label(40, 1, dpHorizontalText, L"Aldbury", TmPoint<int>(255, 35), TmSize<int>(0, 0));
}

} // namespace

TEST(SampleStyle, ASmallTownReadsInTheDayAndNightSchemes)
{
    if (!std::filesystem::exists(kDejaVu / "DejaVuSans-Bold.ttf"))
        GTEST_SKIP() << "DejaVu fonts not found: " << kDejaVu;
    // Bare picture names are looked up in "poi.mca" of the picture folder: pack the icons there.
    const orbisk::test::TempDir pictures;
    std::vector<filedriver::FilePath> icons;
    for (const auto& entry : std::filesystem::directory_iterator(kStyleDir / "icons"))
        icons.push_back(entry.path().wstring());
    // Packed once, before the loop, so both schemes draw from the same archive. The temporary
    // folder is declared outside the loop and outlives both sheets.
    filedriver::VelmArchive::pack((pictures / "poi.mca").wstring(), icons, {}, {});
    for (const wchar_t* scheme : {L"default", L"night"}) {
        // A new sheet for each scheme, so no pixels, drawers or scheme settings carry over from
        // day to night.
        Sheet sheet(320, 240, kStyleDir / "sample_style.xml");
        // Set before the scene configures its drawers and draws icons, and passed with a trailing
        // slash.
        sheet.album.setPicturePath((pictures.path().wstring() + L"/").c_str());
        drawSampleScene(sheet, scheme);
        // The scheme called "default" is stored under the name "day". The wstring makes this a
        // comparison of characters; two plain wide pointers would be compared by address.
        EXPECT_EQ(sheet.golden(std::string("sample_scene_") + (scheme == std::wstring(L"night") ? "night" : "day")),
                  "");
    }
}
