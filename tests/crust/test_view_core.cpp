#include "crust/accessor_dynamite.h"
#include "crust/full_retriever.h"
#include "crust/view_core.h"
#include "ptolemaios/eclipse.h"
#include "ptolemaios/pixmap.h"
#include "ptolemaios/tour.h"
#include "tests/crust/view_fixture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <sstream>

using crust::AccessorMapLayer;
using crust::ViewCore;
using namespace crust_test;

namespace {

// Counts its draws; with identifier 255 in the low byte it is animated.
class CountingAccessor : public ptolemaios::Accessor {
public:
    CountingAccessor(const char* name, unsigned identifier, velm::Colour colour = velm::Colour())
        : Accessor(name, identifier), m_colour(colour)
    {
    }
    bool draw(ptolemaios::Eclipse& eclipse, const magma::ViewBase& view) const override
    {
        if (!Accessor::draw(eclipse, view))
            return false;
        ++draws;
        if (!m_colour.isEmpty())
            eclipse.pixel(0, 0) = m_colour;
        return true;
    }
    mutable int draws = 0;
    velm::Colour m_colour;
};

class View : public ViewCore {
public:
    using ViewCore::_actualScreen;
    using ViewCore::ViewCore;
};

struct ViewCoreTest : ::testing::Test {
    ViewWorld world;
    View view{*world.provider, world.canvas, *world.cabinet};

    void SetUp() override
    {
        view.resize(200, 100);
        TmPoint<int> centre(0, 0);
        int zoom = 1000;
        view.setView(&centre, &zoom, nullptr, nullptr);
        view.synchronise(nullptr);
    }
    std::vector<std::uint16_t> shownLayers() const
    {
        std::vector<std::uint16_t> shown;
        for (const std::uint16_t id : world.cabinet->ordering())
            if (view.layer(id) && view.layer(id)->show())
                shown.push_back(id);
        return shown;
    }
};

TEST_F(ViewCoreTest, LayersFollowTheCategories)
{
    EXPECT_EQ(shownLayers(), (std::vector<std::uint16_t>{20, 7, 12}));
    EXPECT_EQ(view.layer(12)->flags(), 0x1A0u);
    EXPECT_EQ(view.layer(7)->flags(), 0x220u);
    view.synchronise("12,7");
    EXPECT_EQ(shownLayers(), (std::vector<std::uint16_t>{7, 12}));
    // Without a list the flags stay.
    view.synchronise(nullptr);
    EXPECT_EQ(shownLayers(), (std::vector<std::uint16_t>{7, 12}));

    // A new user category gets a layer in the accessor list; a category gone loses its layer.
    world.userCategory(5000, dmArea, 1);
    view.synchronise(nullptr);
    ASSERT_NE(view.layer(5000), nullptr);
    EXPECT_EQ(view.layer(5000)->flags(), 0x240u);
    EXPECT_NE(view.accessorOrderList().find("MapLayer05000"), std::string::npos);
    world.categories.destroyCategory(5000);
    view.synchronise(nullptr);
    EXPECT_EQ(view.layer(5000), nullptr);
    EXPECT_EQ(view.accessorOrderList().find("MapLayer05000"), std::string::npos);
}

TEST_F(ViewCoreTest, UpdateCanvasRunsByLevel)
{
    CountingAccessor plain("plain", 0x210);
    view.registerAccessor(plain);
    EXPECT_EQ(view.processMode(), magma::ProcessMeat);
    EXPECT_TRUE(view.updateCanvas());
    EXPECT_EQ(plain.draws, 1);
    EXPECT_EQ(view.processMode(), magma::ProcessNone);
    // Level 0 and levels above 3 draw nothing; the level goes back to 0.
    EXPECT_TRUE(view.updateCanvas());
    view.forceProcess(static_cast<magma::ProcessMapData>(4));
    EXPECT_TRUE(view.updateCanvas());
    EXPECT_EQ(plain.draws, 1);
    EXPECT_EQ(view.processMode(), magma::ProcessNone);
    // Level 1 without an animated accessor: a fresh picture and no accessor draws.
    view.forceProcess(magma::ProcessDraw);
    view.updateCanvas();
    EXPECT_EQ(plain.draws, 2);
    view.drawTool().pixel(5, 5) = velm::Colour(1, 2, 3);
    view.forceProcess(magma::ProcessOverlays);
    view.updateCanvas();
    EXPECT_EQ(plain.draws, 2);
    EXPECT_EQ(view.snapshot(), nullptr);
    EXPECT_EQ(view.drawTool().pixel(5, 5), world.cabinet->colourBackground());
    view.unregisterAccessor(plain);
}

TEST_F(ViewCoreTest, AnimatedAccessorsRepaintOverTheSnapshot)
{
    CountingAccessor below("below", 0x210, velm::Colour(10, 20, 30));
    CountingAccessor animated("animated", 0x2FF, velm::Colour(200, 0, 0));
    view.registerAccessor(below);
    view.registerAccessor(animated);
    view.updateCanvas();
    ASSERT_NE(view.snapshot(), nullptr);
    // The snapshot holds the picture as it was before the animated accessor drew.
    EXPECT_EQ(view.snapshot()->pixel(0, 0), velm::Colour(10, 20, 30));
    EXPECT_EQ(view.drawTool().pixel(0, 0), velm::Colour(200, 0, 0));
    view.forceProcess(magma::ProcessOverlays);
    view.updateCanvas();
    EXPECT_EQ(below.draws, 1);
    EXPECT_EQ(animated.draws, 2);
    view.unregisterAccessor(animated);
    view.unregisterAccessor(below);
    view.updateCanvas();
    EXPECT_EQ(view.snapshot(), nullptr);
}

TEST(ViewOverlayFrames, AFleetAtBothEndsOfTheWindowIsDrawnOverTheLastFrameAsAWholeRedrawDrawsIt)
{
    // One view draws overlay frames as the tracker's positions come; another, over the same map
    // and tours, draws each of them in full.
    ViewWorld world;
    magma::EntityHolder& parks = world.userCategory(5000, dmArea, 1);
    for (int x = -150; x < 150; x += 40)
        add(parks, static_cast<std::uint16_t>(x + 200), 0, dmArea, {{x, -40}, {x + 25, -40}, {x + 25, 40}, {x, 40}});
    canvas::CanvasQt fullCanvas;
    View view{*world.provider, world.canvas, *world.cabinet};
    View full{*world.provider, fullCanvas, *world.cabinet};
    ptolemaios::TourList list(*world.album);
    ptolemaios::AccessorTour tours(list), fullTours(list);
    for (View* each : {&view, &full}) {
        each->resize(320, 100);
        TmPoint<int> centre(0, 0);
        int zoom = 1000;
        each->setView(&centre, &zoom, nullptr, nullptr);
        each->synchronise(nullptr);
        each->registerAccessor(each == &view ? tours : fullTours);
    }
    std::uint32_t seed = 7;
    const auto random = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(n));
    };
    // Vans 1, 3, ... at the left end of the window, 2, 4, ... at the right end.
    const auto place = [&](unsigned id) {
        TmPoint<int> at(id % 2 ? 5 + random(60) : 255 + random(60), 5 + random(90));
        view.convertCoord(at, magma::ScreenToEarth);
        return at;
    };
    constexpr unsigned kVans = 60;
    for (unsigned id = 1; id <= kVans; ++id) {
        list.addTour(id, ptolemaios::Tour::unlimitedTour);
        list.setParam(id, "tourlabel", L"Van " + std::to_wstring(id));
        list.appendPosition(id, place(id), 0, 0, ptolemaios::ptOrdinary);
    }
    view.updateCanvas();
    const auto sameAsFull = [&] {
        full.forceProcess(magma::ProcessDraw);
        full.updateCanvas();
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 320; ++x)
                if (view.drawTool().pixel(x, y) != full.drawTool().pixel(x, y))
                    return false;
        return true;
    };
    ASSERT_TRUE(sameAsFull());
    for (int step = 0; step < 12; ++step) {
        // The whole fleet, a few vans or none moving.
        const unsigned moving = step % 3 == 0 ? kVans : step % 3 == 1 ? 2 : 0;
        for (unsigned n = 0; n < moving; ++n) {
            const unsigned id = moving == kVans ? n + 1 : 1 + static_cast<unsigned>(random(kVans));
            list.appendPosition(id, place(id), 0, 0, ptolemaios::ptOrdinary);
        }
        view.forceProcess(magma::ProcessOverlays);
        view.updateCanvas();
        ASSERT_TRUE(sameAsFull()) << "frame " << step;
    }

    // Only what the fleet changed is written again: a mark between its two ends stays.
    const velm::Colour kept = view.drawTool().pixel(160, 50);
    view.drawTool().pixel(160, 50) = velm::Colour(1, 2, 3);
    for (unsigned id = 1; id <= kVans; ++id)
        list.appendPosition(id, place(id), 0, 0, ptolemaios::ptOrdinary);
    view.forceProcess(magma::ProcessOverlays);
    view.updateCanvas();
    EXPECT_EQ(view.drawTool().pixel(160, 50), velm::Colour(1, 2, 3));
    view.drawTool().pixel(160, 50) = kept;
    EXPECT_TRUE(sameAsFull());

    // Blinking changes the canvas behind the frame's back: the next frame starts from the map.
    view.drawTool().blink(true);
    view.forceProcess(magma::ProcessOverlays);
    view.updateCanvas();
    EXPECT_TRUE(sameAsFull());
    for (View* each : {&view, &full})
        each->unregisterAccessor(each == &view ? tours : fullTours);
}

TEST_F(ViewCoreTest, TextPlacingKeepsItsFirstLabelLayer)
{
    crust::FullRetriever first, second;
    view.useTextPlacing(&first);
    crust::AccessorDynamite* dynamite = view.dynamite();
    ASSERT_NE(dynamite, nullptr);
    EXPECT_EQ(dynamite->dynamiteMode(), crust::AccessorDynamite::Flat);
    view.useTextPlacing(&second);
    EXPECT_EQ(view.dynamite(), dynamite);
    view.useTextPlacing(nullptr);
    EXPECT_EQ(view.dynamite(), nullptr);
}

// The user's own layers place their names before the map's: a depot put at a shop of the map
// keeps its name at its first place, and the shop's name finds another place or gives way.
TEST(ViewLabels, TheUsersOwnNamesArePlacedBeforeTheMapsNames)
{
    // Shops of the map: points with names.
    ViewWorld world(R"(<category id="30" meaning="icon"><model id="0"><drawer meaning="icon" purpose="main" status="visible"/>)"
                    R"(<drawer meaning="text" purpose="horizontaltext" status="visible"><face style="name"/></drawer>)"
                    R"(</model></category>)");
    View view(*world.provider, world.canvas, *world.cabinet);
    view.resize(200, 100);
    TmPoint<int> centre(0, 0);
    int zoom = 1000;
    view.setView(&centre, &zoom, nullptr, nullptr);
    class Names : public crust::FullRetriever {
    public:
        Names()
        {
            m_pointNames.push_back(L"Spar");
            m_pointNames.push_back(L"Depot Nord");
        }
        std::uint16_t retrieve(int purpose, const MpvIdsEx& ids) override
        {
            if (purpose != kPointName)
                return _undef;
            return ids.m_category == 5000 ? 1 : 0;
        }
    } names;
    world.provider->createCategory(30, dmIcon, 1);
    add(*world.provider->categoryHolder(30), 1, 0, dmIcon, {{-20, 0}});
    magma::EntityHolder& depots = world.userCategory(5000, dmIcon, 1);
    world.cabinet->operator[](5000)->addDrawer(
        std::make_unique<ptolemaios::Drawer>(*world.album, dmText, dpHorizontalText, dsVisible, 0u));
    add(depots, 1, 0, dmIcon, {{-20, 0}});
    view.useTextPlacing(&names);
    view.synchronise(nullptr);
    view.updateCanvas();

    std::map<std::wstring, const laytext_engine::labelCase*> placed;
    for (const auto& [style, labels] : view.dynamite()->paver().placed())
        for (const auto& label : labels)
            placed[label.text()] = &label;
    ASSERT_TRUE(placed.count(L"Depot Nord")) << "the depot's name is dropped";
    // Both names stand beside their pictures, right of the point where they can: the depot's takes
    // that side, the shop's the other.
    const auto side = [&](const wchar_t* text) { return placed[text]->best().frags().front().begin().x - 80; };
    EXPECT_GT(side(L"Depot Nord"), 0) << "the depot's name is moved from its first place";
    ASSERT_TRUE(placed.count(L"Spar"));
    EXPECT_LT(side(L"Spar"), 0);
}

TEST_F(ViewCoreTest, TiltedTextBandNarrowsWithTheWindow)
{
    struct Case {
        int width;
        int left;
        int right;
    };
    for (const Case c : {Case{800, 133, 667}, Case{500, 50, 450}, Case{300, 0, 300}}) {
        view.resize(c.width, 400);
        double tilt = 0.6;
        view.setView(nullptr, nullptr, nullptr, &tilt);
        const TmRect<int> band = view._actualScreen(dmText);
        EXPECT_EQ(band, TmRect<int>(c.left, 100, c.right, 400)) << c.width;
        EXPECT_EQ(view._actualScreen(dmIcon), TmRect<int>(0, 20, c.width, 400));
    }
    double flat = 0;
    view.setView(nullptr, nullptr, nullptr, &flat);
    EXPECT_EQ(view._actualScreen(dmText), TmRect<int>(0, 0, 300, 400));
}

TEST_F(ViewCoreTest, FindAffectedPutsTheTopmostCategoryFirstAndNeverTexts)
{
    magma::EntityHolder& low = world.userCategory(5000, dmArea, 1);
    magma::EntityHolder& high = world.userCategory(5001, dmArea, 1);
    magma::EntityHolder& texts = world.userCategory(5002, dmText, 1);
    const std::vector<TmPoint<int>> square{{-20, -20}, {20, -20}, {20, 20}, {-20, 20}, {-20, -20}};
    add(low, 1, 0, dmArea, square);
    add(high, 2, 0, dmArea, square);
    add(texts, 3, 0, dmText, {{0, 0}}, L"here");
    view.synchronise(nullptr);
    view.updateCanvas();
    ItemSet<MpvIdsEx, 64> found;
    view.findAffected(TmPoint<int>(100, 50), found, dmNone);
    ASSERT_EQ(found.count(), 2);
    EXPECT_EQ(found[0].m_category, 5001);
    EXPECT_EQ(found[1].m_category, 5000);
    found.clear(false);
    view.findAffected(TmPoint<int>(100, 50), found, dmText);
    EXPECT_EQ(found.count(), 0);
}

// A pan draws, beside what came into view, as far as what came in reaches into the picture kept:
// a wide picture, or a long text, whose point came into view shows whole, as a full redraw of the
// view shows it.
TEST_F(ViewCoreTest, APanShowsAWidePictureOrALongTextThatCameIntoViewWhole)
{
    QImage banner(400, 30, QImage::Format_ARGB32);
    banner.fill(Qt::red);
    magma::EntityHolder* banners =
        world.userPictures(5000, banner, "banner.png", {{L"scale", L"100"}, {L"scale_min", L"100"}});
    ASSERT_TRUE(banners);
    magma::EntityHolder& texts = world.userCategory(5002, dmText, 1);
    // Points 80 pixels beyond the window's left edge, which a pan of 100 pixels west brings in.
    add(*banners, 1, 0, dmIcon, {{-380, -40}});
    add(texts, 2, 0, dmText, {{-380, 40}}, L"Harbour master's office and the fuel quay of the eastern basin");
    view.resize(600, 200);
    view.synchronise(nullptr);
    view.updateCanvas();
    TmPoint<int> centre(-100, 0);
    view.setView(&centre, nullptr, nullptr, nullptr);
    view.updateCanvas();
    const QImage panned = world.canvas.image()->copy();
    view.forceProcess(magma::ProcessMeat);
    view.updateCanvas();
    const QImage& full = *world.canvas.image();
    int red = 0, differing = 0;
    TmPoint<int> first(-1, -1);
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) {
            red += full.pixel(x, y) == QColor(Qt::red).rgb() ? 1 : 0;
            if (panned.pixel(x, y) != full.pixel(x, y) && differing++ == 0)
                first = TmPoint<int>(x, y);
        }
    ASSERT_GT(red, 200 * 30) << "the picture came into view";
    EXPECT_EQ(differing, 0) << "first at " << first.x << "," << first.y;
}

TEST_F(ViewCoreTest, APictureIsFoundWhereItIsDrawnAndAPixelBesideItsThinParts)
{
    // A pin of 24 pixels about its centre: a head above, a stem two pixels wide below. Drawn at
    // half its size, the head spans 5 pixels above the point and the stem 5 below it.
    QImage pin(24, 24, QImage::Format_ARGB32);
    pin.fill(Qt::transparent);
    for (int y = 2; y < 14; ++y)
        for (int x = 6; x < 18; ++x)
            pin.setPixelColor(x, y, Qt::red);
    for (int y = 14; y < 23; ++y)
        for (int x = 11; x < 13; ++x)
            pin.setPixelColor(x, y, Qt::black);
    magma::EntityHolder* pins = world.userPictures(5000, pin, "pin.png", {{L"scale", L"50"}, {L"scale_min", L"50"}});
    ASSERT_TRUE(pins);
    add(*pins, 1, 0, dmIcon, {{0, 0}});
    view.synchronise(nullptr);
    view.updateCanvas();

    struct Case {
        TmPoint<int> offset;
        bool found;
        const char* what;
    };
    const Case cases[] = {
        {{0, -3}, true, "on the head"},
        {{1, 3}, true, "a pixel beside the stem"},
        {{-2, 5}, true, "two pixels beside the stem's end"},
        {{0, 9}, false, "below the drawn stem, where the picture at its full size would reach"},
        {{6, -3}, false, "four pixels right of the head"},
    };
    for (const Case& c : cases) {
        ItemSet<MpvIdsEx, 64> found;
        view.findAffected(TmPoint<int>(100 + c.offset.x, 50 + c.offset.y), found, dmNone);
        EXPECT_EQ(found.count() == 1 && found[0].m_category == 5000, c.found) << c.what;
    }
}

TEST_F(ViewCoreTest, UserCategoriesReloadAlone)
{
    magma::EntityHolder& user = world.userCategory(5000, dmLine, 1);
    add(user, 1, 0, dmLine, {{-50, 0}, {50, 0}});
    view.synchronise(nullptr);
    view.updateCanvas();
    ASSERT_EQ(view.layer(5000)->size(), 1);
    add(user, 2, 0, dmLine, {{-50, 10}, {50, 10}});
    view.recalculateUserCategory(7);
    EXPECT_EQ(view.layer(5000)->size(), 1);
    view.recalculateUserCategory(5000);
    EXPECT_EQ(view.layer(5000)->size(), 2);
    EXPECT_EQ(view.processMode(), magma::ProcessNone);
    // Clipped to the window in pixels.
    EXPECT_EQ((*view.layer(5000))[0].points[0].y, 50);
}

TEST_F(ViewCoreTest, ViewBenchmarkWritesItsThreeLinesPerView)
{
    // Lines end with "\n" as well as "\r\n".
    orbisk::test::writeFile(world.dir / "positions.txt",
                            "0000.0000,N,00000.0000,E,0,1,0\n0000.0100,N,00000.0100,E,45,2,20\r\n");
    crust::ViewTester tester((world.dir / "positions.txt").wstring(), (world.dir / "log.txt").wstring());
    const convertor::ViewParameters before = view.currView();
    view.test(tester);
    std::ifstream in(world.dir / "log.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    const auto count = [&](const std::string& what) {
        int n = 0;
        for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("latitude: "), 2);
    EXPECT_EQ(count("  load map data      : "), 2);
    EXPECT_EQ(count("  render loaded data : "), 2);
    EXPECT_EQ(count("  show rendered data : "), 2);
    EXPECT_EQ(count("\r\n"), 12);
    EXPECT_NE(log.find("all views loading    : "), std::string::npos);
    EXPECT_NE(log.find("all views showing    : "), std::string::npos);
    EXPECT_TRUE(view.currView() == before);
}

} // namespace

TEST(ViewPixelRatio, ScaledScreenPictureIsTheDoubleSizeDrawingAtFullResolution)
{
    // A 120×80 window on a screen scaled by 2 draws a 240×160 picture: the same as the map drawn
    // in a 240×160 window at half the zoom with every size of its style doubled, not the 120×80
    // picture scaled up.
    const auto draw = [](bool scaled, bool atRatio) {
        ViewWorld world;
        magma::EntityHolder& lines = world.userCategory(5000, dmLine, 1);
        magma::EntityHolder& areas = world.userCategory(5001, dmArea, 1);
        magma::EntityHolder& texts = world.userCategory(5002, dmText, 1);
        add(areas, 1, 0, dmArea, {{-50, -30}, {-10, -30}, {-10, -5}, {-50, -5}, {-50, -30}});
        add(lines, 2, 0, dmLine, {{-55, 25}, {-20, 10}, {20, 18}, {55, -35}});
        add(texts, 3, 0, dmText, {{5, -25}}, L"Orbisk");
        const int k = scaled ? 1 : 2;
        const auto set = [&](std::uint16_t category, const wchar_t* key, int value) {
            ASSERT_TRUE(world.cabinet->setModelParam(category, 0, key, std::to_wstring(value))) << category;
        };
        set(5000, L"size_shrinking", 0);
        set(5000, L"line_width", 3 * k);
        set(5002, L"size_shrinking", 0);
        set(5002, L"font_size", 11 * k);
        set(5002, L"font_outline", 48 * k);
        set(5002, L"difference_x", 96 * k);
        ViewCore view(*world.provider, world.canvas, *world.cabinet);
        view.setMinZoom(1);
        view.resize(120 * k, 80 * k);
        TmPoint<int> centre(0, 0);
        int zoom = 1000 / k;
        view.setView(&centre, &zoom, nullptr, nullptr);
        if (atRatio)
            view.setPixelRatio(2.0);
        view.synchronise(nullptr);
        view.updateCanvas();
        EXPECT_EQ(view.screenSize(), TmSize<int>(120 * k, 80 * k)) << "the view answers in window pixels";
        if (scaled && atRatio) {
            // The mouse's window pixels find what lies under them in the picture.
            ItemSet<MpvIdsEx, 64> found;
            view.findAffected(TmPoint<int>(30, 55), found, dmArea);
            EXPECT_EQ(found.count(), 1);
        }
        return world.canvas.image() ? world.canvas.image()->copy() : QImage();
    };
    const QImage picture = draw(true, true);
    const QImage reference = draw(false, false);
    ASSERT_EQ(picture.size(), QSize(240, 160));
    EXPECT_TRUE(picture == reference);
    // Drawn at the device's pixels: the lines' and letters' edges fall inside pairs of pixels.
    int split = 0;
    for (int y = 0; y + 1 < picture.height(); y += 2)
        for (int x = 0; x + 1 < picture.width(); x += 2)
            split += picture.pixel(x, y) != picture.pixel(x + 1, y) || picture.pixel(x, y) != picture.pixel(x, y + 1);
    EXPECT_GT(split, 100);
    // Without a ratio the window's pixels are drawn, as before.
    EXPECT_EQ(draw(true, false).size(), QSize(120, 80));
}

TEST(ViewPixelRatio, AnIconCoversTwiceItsPixelsOnAScreenScaledByTwoAndIsFoundWhereItIsDrawn)
{
    // A square picture of 40 pixels drawn at 70 %: 28 window pixels on either screen, so 56
    // device pixels on a screen scaled by 2.
    struct Drawn {
        QRect icon;
        QImage picture;
    };
    const auto draw = [](double ratio, const std::function<void(ViewCore&)>& clicks) {
        ViewWorld world;
        QImage square(40, 40, QImage::Format_ARGB32);
        square.fill(Qt::red);
        magma::EntityHolder* icons =
            world.userPictures(5000, square, "square.png", {{L"scale", L"70"}, {L"size_shrinking", L"0"}});
        EXPECT_TRUE(icons);
        if (!icons)
            return Drawn{};
        add(*icons, 1, 0, dmIcon, {{0, 0}});
        ViewCore view(*world.provider, world.canvas, *world.cabinet);
        view.resize(120, 80);
        TmPoint<int> centre(0, 0);
        int zoom = 1000;
        view.setView(&centre, &zoom, nullptr, nullptr);
        view.setPixelRatio(ratio);
        view.synchronise(nullptr);
        view.updateCanvas();
        Drawn drawn;
        if (!world.canvas.image())
            return drawn;
        drawn.picture = world.canvas.image()->copy();
        for (int y = 0; y < drawn.picture.height(); ++y)
            for (int x = 0; x < drawn.picture.width(); ++x)
                if ((drawn.picture.pixel(x, y) & 0xFFFFFF) == 0xFF0000)
                    drawn.icon |= QRect(x, y, 1, 1);
        clicks(view);
        return drawn;
    };
    const auto names = [](ViewCore& view, int x, int y) {
        ItemSet<MpvIdsEx, 64> found;
        view.findAffected(TmPoint<int>(x, y), found, dmNone);
        return found.count() == 1 && found[0].m_category == 5000;
    };

    const Drawn plain = draw(1.0, [&](ViewCore& view) {
        EXPECT_TRUE(names(view, 60 + 13, 40)) << "inside the icon's right edge";
        EXPECT_FALSE(names(view, 60 + 17, 40)) << "beyond the icon and its two pixels of slack";
    });
    EXPECT_EQ(plain.icon.width(), 28);
    EXPECT_EQ(plain.icon.height(), 28);

    // On the scaled screen the clicks come in window pixels, where the icon shows.
    const Drawn scaled = draw(2.0, [&](ViewCore& view) {
        for (const TmPoint<int> click : {TmPoint<int>(60 + 13, 40), TmPoint<int>(60, 40 - 13), TmPoint<int>(60 - 12, 40 + 12)})
            EXPECT_TRUE(names(view, click.x, click.y)) << "a click at " << click.x << "," << click.y;
        EXPECT_FALSE(names(view, 60 + 17, 40)) << "beyond the icon and its slack";
    });
    ASSERT_EQ(scaled.picture.size(), QSize(240, 160));
    EXPECT_EQ(scaled.icon.width(), 56);
    EXPECT_EQ(scaled.icon.height(), 56);
    // Centred on the window's centre, in device pixels.
    EXPECT_EQ(scaled.icon.x(), 120 - 28);
    EXPECT_EQ(scaled.icon.y(), 80 - 28);
    // The clicks above fall on the drawn picture.
    EXPECT_EQ(scaled.picture.pixel(2 * (60 + 13), 2 * 40) & 0xFFFFFF, 0xFF0000u);
}
