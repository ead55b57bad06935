// The accessor base and the overlays drawn over a map view: compass, logo, horizon and grid.

#include "ptolemaios/album.h"
#include "ptolemaios/arrows.h"
#include "ptolemaios/eclipse.h"
#include "ptolemaios/overlays.h"

#include "golden.h"
#include "magma/view_base.h"
#include "ptolemaios/canvas_qt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <string>

namespace {

using ptolemaios::Accessor;
using ptolemaios::AccessorCompass;
using ptolemaios::AccessorGrid;
using ptolemaios::AccessorHorizon;
using ptolemaios::AccessorLogo;
using velm::Colour;

// Draws single overlays over a small map view and checks the pixels, the stored state and
// reference pictures. A Scene joins a View, which holds the position and the process level, to a
// canvas and an Eclipse that draws into it; a test places the view, calls draw on an overlay and
// then reads pixels back through the same Eclipse. The answer of draw tells whether the overlay
// took part, and pixels still equal to kGround show where nothing was painted. The arrow tests
// further down add a scene measured in metres and look into the slots and the point pool the
// arrows share.
const Colour kGround(236, 232, 214);

class View : public magma::ViewBase {
public:
    View(int width, int height)
    {
        // With 3,600,000 units to the degree, the bounds are 180° east and west and 85° north and
        // south.
        setMapProjection("[Null()]", TmRect<int>(-648000000, -306000000, 648000000, 306000000));
        resize(width, height);
        go(TmPoint<int>(0, 0), 100000);
    }
    bool pickup() override { return true; }
    void setLevel(int level) { m_processLevel = level; }
    // Ends by setting the level to ProcessDraw, so a test that wants another level must call
    // setLevel after go, not before it.
    void go(TmPoint<int> centre, int zoom, double rotation = 0, double tilt = 0)
    {
        setView(&centre, &zoom, &rotation, &tilt);
        m_processLevel = magma::ProcessDraw;
    }
};

// A view with its canvas, filled with a ground colour, and the drawing tool over them.
struct Scene {
    View view;
    canvas::CanvasQt canvas;
    magma::Tracer tracer;
    // The overlays need no styles: an album without a document.
    ptolemaios::Album album{filedriver::FilePath(L"")};
    // Declared last because members are built in the order of their declaration, and the eclipse
    // is constructed from the album, the canvas and the tracer.
    ptolemaios::Eclipse eclipse;

    Scene(int width, int height) : view(width, height), eclipse(album, canvas, tracer)
    {
        // The canvas gets its size and its background colour before init; tests count on finding
        // kGround in each pixel an overlay leaves alone.
        canvas.startDraw(TmSize<int>(width, height));
        canvas.setColourBackground(kGround);
        eclipse.init(true);
    }
    Colour at(int x, int y) const { return eclipse.pixel(x, y); }
    std::string golden(const std::string& name) const { return orbisk::test::compareWithGolden(*canvas.image(), name); }
};

bool isRed(const Colour& c)
{
    // Wide enough for both shades of the red arm, (224, 160, 160) and (224, 32, 32), while the
    // ground fails on its green of 232.
    return c.rValue() >= 200 && c.gValue() < 170 && c.bValue() < 170;
}
bool isGrey(const Colour& c)
{
    // Equal channels rule out the ground, whose three values differ; the limit of 200 rules out
    // white but lets the lit arm's 192 through.
    return c.rValue() == c.gValue() && c.gValue() == c.bValue() && c.rValue() < 200;
}

} // namespace

TEST(Accessor, DrawsByLevelShowFlagAndCanvas)
{
    Scene scene(20, 20);
    struct Case {
        unsigned identifier;
        int level;
        bool shown;
        bool draws;
    };
    // The same level can suit one kind and not another: at ProcessOverlays the tour draws and the
    // plain overlay does not. The last case is hidden with setShow, and draw must answer false.
    const Case cases[] = {
        {Accessor::kOverlay, magma::ProcessOverlays, true, false}, {Accessor::kOverlay, magma::ProcessDraw, true, true},
        {Accessor::kTour, magma::ProcessOverlays, true, true},     {Accessor::kTour, magma::ProcessNone, true, false},
        {Accessor::kOverlay, magma::ProcessMeat, false, false},
    };
    for (const Case& c : cases) {
        Accessor accessor("Layer", c.identifier);
        accessor.setShow(c.shown);
        scene.view.setLevel(c.level);
        EXPECT_EQ(accessor.draw(scene.eclipse, scene.view), c.draws) << std::hex << c.identifier << " " << c.level;
    }
    // No canvas pixels, nothing to draw into.
    canvas::CanvasQt empty;
    magma::Tracer tracer;
    ptolemaios::Eclipse none(scene.album, empty, tracer);
    EXPECT_FALSE(Accessor("Layer", Accessor::kOverlay).draw(none, scene.view));

    const std::string longName(80, 'n');
    const Accessor named(longName.c_str(), Accessor::kArrows);
    // A name of 80 characters is cut to its first 63, so longer names that differ only after that
    // point read the same.
    EXPECT_EQ(std::strlen(named.name()), 63u);
    EXPECT_TRUE(named.isLeftOutWhileDragging());
    EXPECT_FALSE(named.isAnimated());
    EXPECT_FALSE(Accessor("Compass", Accessor::kOverlay).isLeftOutWhileDragging());
    EXPECT_TRUE(Accessor("Tour", Accessor::kTour).isAnimated());
}

TEST(AccessorCompass, RedArmPointsNorthAndTurnsOnlyPastTheThreshold)
{
    Scene scene(80, 80);
    AccessorCompass compass;
    ASSERT_TRUE(compass.draw(scene.eclipse, scene.view));
    EXPECT_EQ(scene.golden("compass"), "");
    // The rose's top left lands at (5, 80 - 59 = 21); its centre at (32, 48).
    EXPECT_TRUE(isRed(scene.at(32, 24)));
    EXPECT_TRUE(isGrey(scene.at(32, 72)));
    EXPECT_TRUE(isGrey(scene.at(56, 48)));
    // The lit halves with north up: the left half of the north arm, the upper half of the east arm.
    EXPECT_EQ(scene.at(30, 30), Colour(224, 160, 160));
    EXPECT_EQ(scene.at(34, 30), Colour(224, 32, 32));
    EXPECT_EQ(scene.at(50, 46), Colour(192, 192, 192));
    EXPECT_EQ(scene.at(50, 50), Colour(144, 144, 144));
    EXPECT_EQ(compass.renderedAngle(), 0.0);

    // Takes a copy of the pixels, since the compass may redraw its own rose in later calls and a
    // comparison needs the earlier state.
    const ptolemaios::Pixmap before = [&] {
        ptolemaios::Pixmap copy;
        copy = static_cast<const ptolemaios::PixmapData&>(compass.rose());
        return copy;
    }();
    scene.view.go(TmPoint<int>(0, 0), 100000, 0.004);
    compass.draw(scene.eclipse, scene.view);
    EXPECT_EQ(compass.renderedAngle(), 0.0);
    EXPECT_TRUE(compass.rose() == before);
    // This is only 0.001 beyond the previous view but 0.005 beyond the angle last rendered. The
    // threshold is measured from the rendered angle, so a slow turn made of small steps still
    // brings the rose round in the end.
    scene.view.go(TmPoint<int>(0, 0), 100000, 0.005);
    compass.draw(scene.eclipse, scene.view);
    EXPECT_EQ(compass.renderedAngle(), 0.005);

    // A quarter turn of the map turns north to the right of the screen, where the view shows it.
    Scene turned(80, 80);
    turned.view.go(TmPoint<int>(0, 0), 100000, std::numbers::pi / 2);
    TmPoint<int> north(0, 1000000);
    // The conversion overwrites the point, so north holds screen coordinates from here on; 40 is
    // the middle column of the 80 pixel view.
    turned.view.convertCoord(north, magma::EarthToScreen);
    EXPECT_GT(north.x, 40);
    // The compass from the first scene is used again, so it must turn its rose from 0.005 to a
    // quarter turn. Red now shows where the grey east arm was.
    ASSERT_TRUE(compass.draw(turned.eclipse, turned.view));
    EXPECT_TRUE(isRed(turned.at(56, 48)));
    EXPECT_TRUE(isGrey(turned.at(32, 24)));
    EXPECT_EQ(turned.golden("compass_quarter_turn"), "");
}

TEST(AccessorLogo, SitsTenPixelsFromTheLowerRightCorner)
{
    ptolemaios::Pixmap block(TmSize<int>(20, 10));
    block.fillRect(Colour(10, 20, 200));
    AccessorLogo logo(block, 255);
    // The hot spot equals the block's size, which makes its lower right corner the point that is
    // placed on the canvas.
    EXPECT_EQ(logo.logo().hotSpot(), TmPoint<int>(20, 10));

    Scene scene(100, 100);
    ASSERT_TRUE(logo.draw(scene.eclipse, scene.view));
    // The corner goes to (100 - 10, 100 - 10) = (90, 90) and is itself outside the block. The 20 ×
    // 10 pixels therefore fill columns 70 to 89 and rows 80 to 89, and the samples are the last
    // and first pixels inside and their diagonal neighbours outside.
    EXPECT_EQ(scene.at(89, 89), Colour(10, 20, 200));
    EXPECT_EQ(scene.at(70, 80), Colour(10, 20, 200));
    EXPECT_EQ(scene.at(90, 90), kGround);
    EXPECT_EQ(scene.at(69, 79), kGround);

    // Too low a canvas puts the corner at row 0: the logo lies above the canvas.
    Scene low(100, 8);
    // A logo that lies wholly off the canvas still counts as drawn, unlike the empty pixmap below,
    // for which draw answers false.
    ASSERT_TRUE(logo.draw(low.eclipse, low.view));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(low.at(x, y), kGround);

    EXPECT_FALSE(AccessorLogo(ptolemaios::Pixmap(), 255).draw(scene.eclipse, scene.view));
    const AccessorLogo copy(logo);
    EXPECT_TRUE(copy.logo() == logo.logo());
    EXPECT_EQ(copy.opacity(), 255);
}

TEST(AccessorLogo, DrawsTheSystemsMark)
{
    Scene scene(90, 60);
    const AccessorLogo opaque(AccessorLogo::orbiskMark(), 255);
    ASSERT_TRUE(opaque.draw(scene.eclipse, scene.view));
    EXPECT_EQ(scene.golden("logo"), "");
}

TEST(AccessorHorizon, PaintsASolidBandThatFadesIntoTheMap)
{
    struct Case {
        int height;
        int solid;
        int blended;
    };
    const Colour sky(40, 60, 120);
    // The rows depend on the canvas height. At 31 rows there is no solid part left, and the fade
    // of 2 rows begins at the top row.
    for (const Case& c : {Case{384, 12, 20}, Case{31, 0, 2}}) {
        Scene scene(4, c.height);
        scene.view.go(TmPoint<int>(0, 0), 100000, 0, 0.6);
        AccessorHorizon horizon;
        horizon.setColour(sky);
        ASSERT_TRUE(horizon.draw(scene.eclipse, scene.view)) << c.height;
        for (int y = 0; y < c.solid; ++y)
            ASSERT_EQ(scene.at(3, y), sky) << y;
        // The weight of the sky falls row by row: with 20 blended rows it is 20 * 255 / 20 = 255
        // at j = 0 and 1 * 255 / 20 = 12 at j = 19. The first blended row is thus still pure sky,
        // and the row after the last is untouched ground.
        for (int j = 0; j < c.blended; ++j)
            ASSERT_EQ(scene.at(3, c.solid + j), kGround.mix(sky, (c.blended - j) * 255 / c.blended)) << j;
        EXPECT_EQ(scene.at(3, c.solid), sky);
        EXPECT_EQ(scene.at(3, c.solid + c.blended), kGround);
    }
    // Without tilt there is no horizon to paint, so draw answers false and leaves the top row as
    // it was.
    Scene flat(4, 384);
    EXPECT_FALSE(AccessorHorizon().draw(flat.eclipse, flat.view));
    EXPECT_EQ(flat.at(0, 0), kGround);

    Scene picture(40, 96);
    picture.view.go(TmPoint<int>(0, 0), 100000, 0, 0.6);
    AccessorHorizon horizon;
    horizon.setColour(sky);
    horizon.draw(picture.eclipse, picture.view);
    EXPECT_EQ(picture.golden("horizon"), "");
}

TEST(AccessorGrid, ChoosesARoundStepForThePitch)
{
    struct Case {
        long long distance;
        int step;
    };
    // Steps run from 1′ (60,000 units) to 10° (36,000,000). Values such as 89,999 and 26,999,999
    // lie one unit below one and a half times their step, and at that point the next step takes
    // over: 60,000 × 1.5 = 90,000 already gives 120,000.
    const Case cases[] = {{0, 60000},           {89999, 60000},      {90000, 120000},    {216000, 300000},
                          {899999, 600000},     {2699999, 1800000},  {5399999, 3600000}, {10799999, 7200000},
                          {26999999, 18000000}, {27000000, 36000000}};
    for (const Case& c : cases)
        EXPECT_EQ(AccessorGrid::gridStep(c.distance), c.step) << c.distance;
    // An opacity above the range is held at 255.
    EXPECT_EQ(AccessorGrid(200, 999).gridOpacity(), 255);
    EXPECT_EQ(AccessorGrid().minimalPitch(), 200);
    EXPECT_EQ(AccessorGrid().gridOpacity(), 120);
}

TEST(AccessorGrid, DrawsMeridiansAndParallelsEveryFiveMinutes)
{
    // 300 × 400 pixels, a 500-pixel diagonal covering 0.3° (1,080,000 units) at zoom 2,160,000;
    // a pitch of 100 pixels covers 216,000 units, so the lines lie 5′ (300,000 units, 138.9
    // pixels) apart, one meridian and one parallel through the centre.
    Scene scene(300, 400);
    scene.view.go(TmPoint<int>(0, 0), 2160000);
    AccessorGrid grid(100, 255);
    ASSERT_TRUE(grid.draw(scene.eclipse, scene.view));
    const Colour line(64, 64, 160);
    for (int y : {5, 100, 300, 395})
        EXPECT_EQ(scene.at(150, y), line) << y;
    for (int x : {5, 100, 289})
        EXPECT_EQ(scene.at(x, 200), line) << x;
    // 300,000 units at 2,160 units to the pixel make 138.9 pixels, so the neighbouring meridians
    // fall on columns 289 and 11. The point (100, 100) lies between lines both ways.
    EXPECT_EQ(scene.at(150 + 139, 50), line);
    EXPECT_EQ(scene.at(150 - 139, 50), line);
    EXPECT_EQ(scene.at(100, 100), kGround);
    EXPECT_EQ(scene.golden("grid"), "");

    // Turned and tilted, the lines converge towards the horizon and stop short of it.
    Scene tilted(200, 150);
    tilted.view.go(TmPoint<int>(0, 0), 2160000, 0.3, 1.2);
    ASSERT_TRUE(AccessorGrid(60, 255).draw(tilted.eclipse, tilted.view));
    EXPECT_EQ(tilted.golden("grid_tilted"), "");

    Scene below(300, 400);
    // At this zoom the grid declines to draw, even though a meridian and a parallel would cross at
    // the centre pixel tested below.
    below.view.go(TmPoint<int>(0, 0), 6999);
    EXPECT_FALSE(AccessorGrid(100, 255).draw(below.eclipse, below.view));
    EXPECT_EQ(below.at(150, 200), kGround);

    // A pitch of none draws lines one pixel's earth distance apart at the least, in bounded time.
    Scene world(60, 80);
    world.view.go(TmPoint<int>(0, 0), world.view.maxZoom());
    EXPECT_TRUE(AccessorGrid(0, 255).draw(world.eclipse, world.view));
}

namespace {

using ptolemaios::AccessorArrows;

// Earth units of a point given in metres from (0, 0) (about 32.34 units to the metre there).
TmPoint<int> metres(double x, double y)
{
    constexpr double kUnitsPerMetre = 3600000.0 / 111319.49;
    // The cast cuts towards zero: 10 m give 323.39 units and become 323. The loss stays under one
    // unit, about 3 cm, far less than a pixel of the metre scene.
    return TmPoint<int>(static_cast<int>(x * kUnitsPerMetre), static_cast<int>(y * kUnitsPerMetre));
}

// A view whose pixels are metres at zoom 1000.
struct MetreScene : Scene {
    MetreScene(int width, int height) : Scene(width, height)
    {
        view.setMapProjection("[Flatten(0)]", TmRect<int>(-648000000, -306000000, 648000000, 306000000));
        // Needed again after the projection is replaced, because the base constructor left the
        // view at zoom 100000.
        view.go(TmPoint<int>(0, 0), 1000);
    }
};

} // namespace

TEST(AccessorArrows, DrawsAShaftAndADartHead)
{
    MetreScene scene(160, 100);
    AccessorArrows arrows;
    // With the origin at (80, 50) and y pointing up, these points fall on the pixels (10, 80),
    // (70, 35) and (110, 35).
    const TmPoint<int> line[] = {metres(-70, -30), metres(-10, 15), metres(30, 15)};
    EXPECT_EQ(arrows.addArrow(geometry::VectorC(line, 3), 10, Colour(192, 96, 0), 160), 0);
    ASSERT_TRUE(arrows.draw(scene.eclipse, scene.view));
    EXPECT_EQ(scene.golden("arrows"), "");
    // The tip lies two widths (20 m) past the last point, at (80 + 50, 50 - 15).
    EXPECT_NE(scene.at(125, 35), kGround);
    EXPECT_EQ(scene.at(134, 35), kGround);
    EXPECT_NE(scene.at(90, 35), kGround); // along the shaft
}

TEST(AccessorArrows, LastPointsThatCoincideGetNoHead)
{
    auto headPixel = [](const std::vector<TmPoint<int>>& points) {
        MetreScene scene(160, 100);
        AccessorArrows arrows;
        arrows.addArrow(geometry::VectorC(points.data(), static_cast<unsigned>(points.size())), 10, Colour(192, 96, 0),
                        255);
        arrows.draw(scene.eclipse, scene.view);
        // The line ends at x = 80 and a head of width 10 reaches 20 pixels further, so (95, 50) is
        // coloured only if there is a head. A repeated end point makes the last segment zero long,
        // which gives the head no direction.
        return scene.at(80 + 15, 50);
    };
    EXPECT_NE(headPixel({metres(-40, 0), metres(0, 0)}), kGround);
    EXPECT_EQ(headPixel({metres(-40, 0), metres(0, 0), metres(0, 0)}), kGround);
}

TEST(AccessorArrows, SlotsAreReusedAndBadIndexesLeftAlone)
{
    AccessorArrows arrows;
    const TmPoint<int> line[] = {{0, 0}, {1000, 0}};
    const geometry::VectorC vector(line, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(arrows.addArrow(vector, 20 + i, Colour(1, 2, 3), 100), i);
    arrows.removeArrow(1);
    arrows.removeArrow(99);
    arrows.removeArrow(-1);
    EXPECT_TRUE(arrows.arrow(1).isFree());
    // The count is of slots, free ones included; removing an arrow does not renumber those after
    // it, so indexes held by callers stay valid.
    EXPECT_EQ(arrows.count(), 3);

    // Indexes that name no arrow, the freed slot among them, change nothing and read nothing.
    for (int index : {-1, 1, 3, 1000}) {
        arrows.setArrowWidth(index, 99);
        arrows.setArrowOpacity(index, 99);
        arrows.setArrowColour(index, Colour(9, 9, 9));
    }
    EXPECT_EQ(arrows.arrow(0).width(), 20);
    EXPECT_EQ(arrows.arrow(2).width(), 22);
    arrows.setArrowWidth(2, 40);
    arrows.setArrowColour(2, Colour(200, 100, 50));
    EXPECT_EQ(arrows.arrow(2).width(), 40);
    // The new colour must also reach the table used for rendering, where the frame slot holds it
    // multiplied by 128.
    EXPECT_EQ(arrows.arrow(2).table().colour(0, ptolemaios::RendererTable::slotFrame), Colour(200, 100, 50) * 128);

    // The freed slot 1 is filled before a new slot 3 would be opened.
    EXPECT_EQ(arrows.addArrow(vector, 5, Colour(1, 2, 3), 100), 1);
    EXPECT_EQ(arrows.arrow(1).count(), 2u);
    arrows.reset();
    for (int i = 0; i < arrows.count(); ++i)
        EXPECT_TRUE(arrows.arrow(i).isFree());
    EXPECT_EQ(arrows.addArrow(vector, 5, Colour(1, 2, 3), 100), 0);
}

TEST(AccessorArrows, PointsShareOnePoolThatGrowsAndPacks)
{
    AccessorArrows arrows;
    auto line = [](int first, int count) {
        std::vector<TmPoint<int>> points;
        // Values climb from a different start for each arrow (0, 1000, 5000), so points read from
        // a wrong offset in the pool cannot match.
        for (int i = 0; i < count; ++i)
            points.emplace_back(first + i, -first - i);
        return points;
    };
    const auto a = line(0, 300);
    const auto b = line(1000, 300);
    const auto c = line(5000, 100);
    arrows.addArrow(geometry::VectorC(a.data(), 300), 10, Colour(1, 2, 3), 100);
    arrows.addArrow(geometry::VectorC(b.data(), 300), 10, Colour(1, 2, 3), 100);
    EXPECT_EQ(arrows.arrows().poolSize(), 1024u); // 600 points, in whole blocks
    arrows.addArrow(geometry::VectorC(c.data(), 100), 10, Colour(1, 2, 3), 100);
    EXPECT_EQ(arrows.arrows().fillMark(), 700u);
    // Growing the pool moved every arrow's points along with it.
    EXPECT_TRUE(std::equal(b.begin(), b.end(), arrows.arrow(1).points()));
    EXPECT_TRUE(std::equal(c.begin(), c.end(), arrows.arrow(2).points()));

    // 400 of 700 still in use: no packing; 100 of 700: packed to the front.
    arrows.removeArrow(1);
    EXPECT_EQ(arrows.arrows().fillMark(), 700u);
    arrows.removeArrow(0);
    EXPECT_EQ(arrows.arrows().fillMark(), 100u);
    // The points moved from offset 600 to the front, so they are fetched again through the arrow;
    // a pointer taken before the removal would no longer be right.
    EXPECT_TRUE(std::equal(c.begin(), c.end(), arrows.arrow(2).points()));
}
