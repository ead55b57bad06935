// The sample atlas of Monaco, built from the shared OpenStreetMap extract at test time, drawn by a
// map view into a Qt image and compared with golden pictures: flat and tilted, day and night,
// with street names, road numbers, house numbers and the names of places and points of interest.

#include "crust/accessor_dynamite.h"
#include "crust/accessor_map_layer.h"
#include "ptolemaios/eclipse.h"
#include "ptolemaios/overlays.h"
#include "tests/crust/monaco_atlas.h"
#include "tests/crust/open_map.h"
#include "tests/ptolemaios/golden.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Monte-Carlo: the casino gardens, the harbour and the streets around them.
const TmPoint<int> kMonteCarlo(static_cast<int>(std::lround(7.4266 * 3600000)),
                               static_cast<int>(std::lround(43.7390 * 3600000)));

// La Condamine round its market: the most shops, restaurants and cafes of the sample in one view.
const TmPoint<int> kCondamine(static_cast<int>(std::lround(7.4210 * 3600000)),
                              static_cast<int>(std::lround(43.7320 * 3600000)));

// Fontvieille: the house numbers of Avenue Albert II, Rue du Gabian and Avenue des Papalins.
const TmPoint<int> kFontvieille(static_cast<int>(std::lround(7.4158 * 3600000)),
                                static_cast<int>(std::lround(43.7293 * 3600000)));

struct Case {
    const char* name;
    const wchar_t* scheme;
    int zoom;
    double tiltDegrees;
    const TmPoint<int>* centre = &kMonteCarlo;
};

class ViewRender : public ::testing::TestWithParam<Case> {};

TEST_P(ViewRender, MatchesTheGoldenPicture)
{
    const atlasgen::AtlasReport* report = crust_test::monacoAtlas();
    if (!report)
        GTEST_SKIP() << "no osm/monaco.osm.pbf in the shared data";
    const Case& c = GetParam();
    crust_test::OpenMap map(*report, c.scheme);
    map.draw(800, 600, *c.centre, c.zoom, 0.0, c.tiltDegrees * 3.14159265358979323846 / 180);
    ASSERT_NE(map.canvas.image(), nullptr);
    EXPECT_EQ(orbisk::test::compareWithGolden(*map.canvas.image(), c.name), "");
}

INSTANTIATE_TEST_SUITE_P(Monaco, ViewRender,
                         ::testing::Values(Case{"monaco_day", L"default", 2000, 0},
                                           Case{"monaco_night", L"night", 2000, 0},
                                           Case{"monaco_tilted", L"default", 2000, 50},
                                           Case{"monaco_streets", L"default", 1000, 0},
                                           Case{"monaco_house_numbers", L"default", 500, 0, &kFontvieille}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A pan moves the picture by whole pixels and draws only what came into view, the labels with it:
// the labels placed stay where they are on the map, and those of what came into view join them.
struct Pan {
    const char* name;
    int zoom;
    int dx, dy; // pixels the view moves by
    // A compass drawn over the map, where it stays while the map moves below it.
    bool compass = false;
};

// The labels of the view's scene that show (those with pieces), by text, with their border.
std::multimap<std::wstring, TmRect<int>> sceneLabels(const crust::ViewCore& view)
{
    std::multimap<std::wstring, TmRect<int>> labels;
    for (const auto& [style, placed] : view.dynamite()->paver().placed())
        for (const auto& label : placed)
            if (!label.best().frags().empty())
                labels.emplace(label.text(), label.best().border());
    return labels;
}

// Moves the centre of a view of that size by (dx, dy) pixels and draws the frame.
void panBy(crust_test::OpenMap& map, int width, int height, int dx, int dy)
{
    TmPoint<int> centre(width / 2 + dx, height / 2 + dy);
    map.view->convertCoord(centre, magma::ScreenToEarth);
    map.view->setView(&centre, nullptr, nullptr, nullptr);
    map.view->updateCanvas();
}

// The panned frame against a full redraw of the same view (with the same label scene, held, when
// the view has labels): what came into view equal pixel for pixel, the kept part equal but for
// lines that the earlier window's edge cut (a dash pattern counted from that cut, a thin line
// stepped from it), at most one pixel in 5000.
void expectLikeARedraw(crust_test::OpenMap& map, const QImage& panned, int dx, int dy, const std::string& what)
{
    if (map.view->dynamite())
        map.view->dynamite()->holdScene(true);
    map.view->forceProcess(magma::ProcessMeat);
    map.view->updateCanvas();
    if (map.view->dynamite())
        map.view->dynamite()->holdScene(false);
    const QImage& full = *map.canvas.image();
    const int width = full.width(), height = full.height();
    const auto cameIn = [&](int x, int y) {
        return (dx > 0 && x >= width - dx) || (dx < 0 && x < -dx) || (dy > 0 && y >= height - dy) ||
               (dy < 0 && y < -dy);
    };
    int differing = 0, differingNew = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (panned.pixel(x, y) != full.pixel(x, y))
                ++(cameIn(x, y) ? differingNew : differing);
    if (differingNew > 0 || differing > width * height / 5000)
        ADD_FAILURE() << what << ": " << differingNew << " new and " << differing << " kept pixels differ, "
                      << orbisk::test::comparePictures(panned, full, what);
}

// With labels, each frame of pans forth and back against a full redraw of the same view that
// draws the same labels: what came into view equal pixel for pixel, the kept part equal but for
// lines that the earlier window's edge cut (as without labels, at most one pixel in 5000). The
// labels kept lie where they lay on the map, moved with the picture; no new label touches a kept
// one.
class PannedFrame : public ::testing::TestWithParam<Pan> {};

TEST_P(PannedFrame, KeepsItsLabelsAndEqualsAFullRedrawWithThem)
{
    const atlasgen::AtlasReport* report = crust_test::monacoAtlas();
    if (!report)
        GTEST_SKIP() << "no osm/monaco.osm.pbf in the shared data";
    const Pan& pan = GetParam();
    constexpr int kWidth = 800, kHeight = 600;
    crust_test::OpenMap map(*report, L"default");
    ptolemaios::AccessorCompass compass;
    if (pan.compass)
        map.view->registerAccessor(compass);
    map.draw(kWidth, kHeight, kMonteCarlo, pan.zoom, 0.0, 0.0);
    std::size_t keptInAll = 0;
    int cameIn = 0;
    for (const int way : {1, -1, -1, 1}) {
        const int dx = way * pan.dx, dy = way * pan.dy;
        const std::multimap<std::wstring, TmRect<int>> before = sceneLabels(*map.view);
        panBy(map, kWidth, kHeight, dx, dy);
        ASSERT_NE(map.canvas.image(), nullptr);
        const QImage panned = map.canvas.image()->copy();
        const std::multimap<std::wstring, TmRect<int>> after = sceneLabels(*map.view);
        const std::string what = std::string("labels_") + pan.name + (way > 0 ? "_forth" : "_back");

        // Every label that still shows lies where it lay on the map.
        std::vector<TmRect<int>> kept;
        for (const auto& [text, border] : before) {
            const TmRect<int> moved(border.x0 - dx, border.y0 - dy, border.x1 - dx, border.y1 - dy);
            if (moved.x1 < 0 || moved.y1 < 0 || moved.x0 > kWidth || moved.y0 > kHeight)
                continue;
            const auto [first, last] = after.equal_range(text);
            EXPECT_TRUE(std::any_of(first, last, [&](const auto& entry) { return entry.second == moved; }))
                << what << ": " << velm::unicode::toUtf8(text) << " moved off its place";
            kept.push_back(moved);
        }
        keptInAll += kept.size();
        cameIn += static_cast<int>(after.size()) - static_cast<int>(kept.size());
        // No two labels of the scene touch, kept or new.
        std::vector<std::pair<int, laytext_engine::fragment>> pieces;
        int labels = 0;
        for (const auto& [style, placed] : map.view->dynamite()->paver().placed())
            for (const auto& label : placed) {
                for (const auto& piece : label.best().frags())
                    pieces.emplace_back(labels, piece);
                ++labels;
            }
        // The test is not symmetric: asked both ways, as the collider asks whichever came first.
        int touching = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i)
            for (std::size_t j = i + 1; j < pieces.size(); ++j)
                touching += pieces[i].first != pieces[j].first && pieces[i].second.collision(pieces[j].second) &&
                                    pieces[j].second.collision(pieces[i].second)
                                ? 1
                                : 0;
        EXPECT_EQ(touching, 0) << what;

        expectLikeARedraw(map, panned, dx, dy, what);
    }
    EXPECT_GT(keptInAll, 0u);
    EXPECT_GT(cameIn, 0) << "no label came into view";
    if (pan.compass)
        map.view->unregisterAccessor(compass);
}

INSTANTIATE_TEST_SUITE_P(Monaco, PannedFrame,
                         ::testing::Values(Pan{"pan_east", 1000, 100, 0}, Pan{"pan_diagonal", 1000, -37, 23},
                                           Pan{"pan_far", 1000, 500, 350}, Pan{"pan_city", 2000, 120, 40},
                                           Pan{"pan_under_the_compass", 1000, 150, -70, true}),
                         [](const ::testing::TestParamInfo<Pan>& info) { return std::string(info.param.name); });

// A label that a pan left cut by the window's edge shows whole once the pan back brings its part
// into view again; and a zoom after pans places every label afresh: the frame equals a full
// redraw of the view by a map opened afresh.
TEST(PannedFrame, ShowsALabelCutAtTheEdgeWholeAgainAndAZoomPlacesAllAfresh)
{
    const atlasgen::AtlasReport* report = crust_test::monacoAtlas();
    if (!report)
        GTEST_SKIP() << "no osm/monaco.osm.pbf in the shared data";
    constexpr int kWidth = 800, kHeight = 600;
    crust_test::OpenMap map(*report, L"default");
    map.draw(kWidth, kHeight, kMonteCarlo, 1000, 0.0, 0.0);
    panBy(map, kWidth, kHeight, 130, 0);
    // The labels the pan cut at the left edge.
    std::multimap<std::wstring, TmRect<int>> cut;
    for (const auto& [text, border] : sceneLabels(*map.view))
        if (border.x0 < 0)
            cut.emplace(text, border);
    ASSERT_GT(cut.size(), 0u);
    panBy(map, kWidth, kHeight, -130, 0);
    const QImage back = map.canvas.image()->copy();
    const std::multimap<std::wstring, TmRect<int>> after = sceneLabels(*map.view);
    for (const auto& [text, border] : cut) {
        const TmRect<int> whole(border.x0 + 130, border.y0, border.x1 + 130, border.y1);
        const auto [first, last] = after.equal_range(text);
        EXPECT_TRUE(std::any_of(first, last, [&](const auto& entry) { return entry.second == whole; }))
            << velm::unicode::toUtf8(text);
        EXPECT_GE(whole.x0, 0);
    }
    // Drawn whole: the frame equals a redraw that draws every label of the scene whole.
    expectLikeARedraw(map, back, -130, 0, "labels_cut_back");

    panBy(map, kWidth, kHeight, 90, -60);
    int zoom = 571;
    map.view->setView(nullptr, &zoom, nullptr, nullptr);
    map.view->updateCanvas();
    zoom = 1000;
    map.view->setView(nullptr, &zoom, nullptr, nullptr);
    map.view->updateCanvas();
    const TmPoint<int> centre = map.view->currView().centre();
    crust_test::OpenMap fresh(*report, L"default");
    fresh.draw(kWidth, kHeight, centre, 1000, 0.0, 0.0);
    EXPECT_EQ(sceneLabels(*map.view), sceneLabels(*fresh.view));
    EXPECT_EQ(orbisk::test::comparePictures(*map.canvas.image(), *fresh.canvas.image(), "labels_zoom_after_pans"), "");
}

// Without labels a pan moves the picture kept from the last frame and draws only what came into
// view. Each frame, forth and back, against a full redraw of the same view: what came into view
// equal pixel for pixel; the kept part equal but for lines that the earlier window's edge cut (a
// dash pattern counted from that cut, a thin line stepped from it), at most one pixel in 5000.
// At the city zoom areas with raster patterns move with the map.
class PannedPlainFrame : public ::testing::TestWithParam<Pan> {};

TEST_P(PannedPlainFrame, EqualsAFullRedrawOfTheSameView)
{
    const atlasgen::AtlasReport* report = crust_test::monacoAtlas();
    if (!report)
        GTEST_SKIP() << "no osm/monaco.osm.pbf in the shared data";
    const Pan& pan = GetParam();
    constexpr int kWidth = 800, kHeight = 600;
    crust_test::OpenMap map(*report, L"default");
    map.view->useTextPlacing(nullptr);
    ptolemaios::AccessorCompass compass;
    if (pan.compass)
        map.view->registerAccessor(compass);
    map.draw(kWidth, kHeight, kMonteCarlo, pan.zoom, 0.0, 0.0);
    for (const int way : {1, -1, -1, 1}) {
        const int dx = way * pan.dx, dy = way * pan.dy;
        panBy(map, kWidth, kHeight, dx, dy);
        ASSERT_NE(map.canvas.image(), nullptr);
        const QImage panned = map.canvas.image()->copy();
        expectLikeARedraw(map, panned, dx, dy, std::string("plain_") + pan.name + (way > 0 ? "_forth" : "_back"));
    }
    if (pan.compass)
        map.view->unregisterAccessor(compass);
}

INSTANTIATE_TEST_SUITE_P(Monaco, PannedPlainFrame,
                         ::testing::Values(Pan{"pan_east", 1000, 100, 0}, Pan{"pan_diagonal", 1000, -37, 23},
                                           Pan{"pan_far", 1000, 500, 350}, Pan{"pan_city", 2000, 120, 40},
                                           Pan{"pan_wide", 8000, -90, -60},
                                           Pan{"pan_under_the_compass", 1000, 150, -70, true}),
                         [](const ::testing::TestParamInfo<Pan>& info) { return std::string(info.param.name); });
// After a plain pan the layers hold only the strip it drew; what lies under a point anywhere in
// the view is still found: the same entities as after a full redraw of that view.
TEST(PannedPlainFrame, FindsWhatLiesUnderAPointAsAFullRedrawDoes)
{
    const atlasgen::AtlasReport* report = crust_test::monacoAtlas();
    if (!report)
        GTEST_SKIP() << "no osm/monaco.osm.pbf in the shared data";
    crust_test::OpenMap map(*report, L"default");
    map.view->useTextPlacing(nullptr);
    map.draw(800, 600, kMonteCarlo, 1000, 0.0, 0.0);
    TmPoint<int> centre(400 + 120, 300);
    map.view->convertCoord(centre, magma::ScreenToEarth);
    map.view->setView(&centre, nullptr, nullptr, nullptr);
    map.view->updateCanvas();
    const auto under = [&](const TmPoint<int>& point) {
        ItemSet<MpvIdsEx, 64> found;
        map.view->findAffected(point, found, dmNone);
        std::vector<MpvIds> ids;
        for (int i = 0; i < found.count(); ++i)
            ids.push_back(found[i]);
        return ids;
    };
    const TmPoint<int> points[] = {{100, 300}, {400, 300}, {250, 120}, {700, 450}, {790, 20}};
    std::vector<std::vector<MpvIds>> panned;
    for (const TmPoint<int>& point : points)
        panned.push_back(under(point));
    map.view->forceProcess(magma::ProcessMeat);
    map.view->updateCanvas();
    std::size_t found = 0;
    for (std::size_t i = 0; i < std::size(points); ++i) {
        EXPECT_EQ(panned[i], under(points[i])) << "at " << points[i].x << "," << points[i].y;
        found += panned[i].size();
    }
    EXPECT_GT(found, 0u);
}

// The boxes of the icons of points of interest and places the view drew, with their category.
std::vector<std::pair<std::uint16_t, TmRect<int>>> iconBoxes(crust_test::OpenMap& map, int width = 800,
                                                              int height = 600)
{
    std::vector<std::pair<std::uint16_t, TmRect<int>>> boxes;
    for (const std::uint16_t category : {30, 40}) {
        const crust::AccessorMapLayer* layer = map.view->layer(category);
        const ptolemaios::DrawerFarm* farm = map.cabinet->operator[](category);
        if (!layer || !farm)
            continue;
        for (int i = 0; i < layer->size(); ++i) {
            const magma::MpvData& point = (*layer)[i];
            const ptolemaios::Drawer* icon = farm->drawer(point.ids.m_model, dmIcon, dpMain);
            if (!icon || icon->status() < dsVisible)
                continue;
            const TmSize<int> size = ptolemaios::Eclipse::iconSize(*icon);
            const TmPoint<int> at = point.points[0];
            const TmRect<int> box(at.x - size.cx / 2, at.y - size.cy / 2, at.x + (size.cx + 1) / 2,
                                  at.y + (size.cy + 1) / 2);
            if (size.cx > 0 && box.x1 > 0 && box.y1 > 0 && box.x0 < width && box.y0 < height)
                boxes.emplace_back(category, box);
        }
    }
    return boxes;
}

bool overlap(const TmRect<int>& a, const TmRect<int>& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// No piece of a placed label of any style lies over one of the icons; answers how many pieces.
int expectNoLabelOverIcons(crust_test::OpenMap& map, const std::vector<TmRect<int>>& icons)
{
    int labels = 0;
    for (const auto& [style, placed] : map.view->dynamite()->paver().placed())
        for (const auto& label : placed)
            for (const auto& piece : label.best().frags()) {
                ++labels;
                for (const TmRect<int>& icon : icons) {
                    // The icon as the strip of its height along its middle row.
                    const int y = (icon.y0 + icon.y1) / 2;
                    const laytext_engine::fragment box(0, 0, icon.y1 - icon.y0, {icon.x0, y}, {icon.x1, y});
                    EXPECT_FALSE(piece.collision(box)) << label.text().c_str();
                }
            }
    return labels;
}

// The icons of points of interest and places drawn over Monte-Carlo. No name of any category is
// placed over one, whichever was loaded first. At city zooms the sample
// style's zoom bands keep the many shops, restaurants, cafes, banks, parkings and hotels to the
// street zooms, so that farther out few icons touch another (the boxes of the pictures, counted
// strictly). The few left are neighbours of one kind, such as two police posts 25 m apart.
TEST(MonacoIcons, NoLabelCoversAnIconAndFewIconsOverlapAtCityZooms)
{
    const atlasgen::AtlasReport* report = crust_test::monacoAtlas();
    if (!report)
        GTEST_SKIP() << "no osm/monaco.osm.pbf in the shared data";
    crust_test::OpenMap map(*report, L"default");
    const auto drawnIcons = [&map] {
        std::vector<TmRect<int>> boxes;
        for (const auto& [category, box] : iconBoxes(map))
            boxes.push_back(box);
        return boxes;
    };

    // At street zoom every icon is drawn: no label of any category lies over one.
    map.draw(800, 600, kMonteCarlo, 1000, 0.0, 0.0);
    const std::vector<TmRect<int>> icons = drawnIcons();
    ASSERT_GE(icons.size(), 30u);
    EXPECT_GT(expectNoLabelOverIcons(map, icons), 30);

    for (const int zoom : {2000, 3000, 4000, 6000}) {
        map.draw(800, 600, kMonteCarlo, zoom, 0.0, 0.0);
        const std::vector<TmRect<int>> boxes = drawnIcons();
        ASSERT_GE(boxes.size(), 10u) << "zoom " << zoom;
        std::size_t overlapping = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = 0; j < boxes.size(); ++j)
                if (i != j && overlap(boxes[i], boxes[j])) {
                    ++overlapping;
                    break;
                }
        std::printf("zoom %d: %zu of %zu icons overlap another\n", zoom, overlapping, boxes.size());
        EXPECT_LE(overlapping * 3, boxes.size()) << "zoom " << zoom << ": " << overlapping << " of " << boxes.size();
    }
}

// At the densest spot of the sample, in the plan view, the icons of one category give way to each
// other: no picture lies over another of its category, the first of them in the map's order of
// models keeps its place, and many still show. A place's icon may still meet a shop's.
TEST(MonacoIcons, IconsOfOneCategoryGiveWayToEachOther)
{
    const atlasgen::AtlasReport* report = crust_test::monacoAtlas();
    if (!report)
        GTEST_SKIP() << "no osm/monaco.osm.pbf in the shared data";
    crust_test::OpenMap map(*report, L"default");
    map.draw(800, 600, kCondamine, 1000, 0.0, 0.0);
    const auto boxes = iconBoxes(map);
    EXPECT_GE(boxes.size(), 40u);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            if (boxes[i].first == boxes[j].first)
                EXPECT_FALSE(overlap(boxes[i].second, boxes[j].second)) << "category " << boxes[i].first;
    ASSERT_NE(map.canvas.image(), nullptr);
    EXPECT_EQ(orbisk::test::compareWithGolden(*map.canvas.image(), "monaco_dense_icons"), "");
}

// On a screen scaled by 2 the picture has twice the pixels each way: every icon covers twice the
// device pixels it covers on a plain screen, and the names keep clear of the icons as drawn.
TEST(MonacoIcons, OnAScreenScaledByTwoIconsAreTwiceTheirSizeAndNoLabelCoversOne)
{
    const atlasgen::AtlasReport* report = crust_test::monacoAtlas();
    if (!report)
        GTEST_SKIP() << "no osm/monaco.osm.pbf in the shared data";
    crust_test::OpenMap map(*report, L"default");
    const auto sizes = [&map] {
        std::map<std::pair<std::uint16_t, unsigned>, TmSize<int>> bySort;
        for (const std::uint16_t category : {30, 40}) {
            const crust::AccessorMapLayer* layer = map.view->layer(category);
            const ptolemaios::DrawerFarm* farm = map.cabinet->operator[](category);
            for (int i = 0; layer && farm && i < layer->size(); ++i) {
                const ptolemaios::Drawer* icon = farm->drawer((*layer)[i].ids.m_model, dmIcon, dpMain);
                if (icon && icon->status() >= dsVisible)
                    bySort[{category, (*layer)[i].ids.m_model}] = ptolemaios::Eclipse::iconSize(*icon);
            }
        }
        return bySort;
    };
    map.draw(800, 600, kMonteCarlo, 1000, 0.0, 0.0);
    const auto plain = sizes();
    map.view->setPixelRatio(2.0);
    map.canvas.setPixelRatio(2.0);
    map.draw(800, 600, kMonteCarlo, 1000, 0.0, 0.0);
    ASSERT_NE(map.canvas.image(), nullptr);
    ASSERT_EQ(map.canvas.image()->size(), QSize(1600, 1200));
    const auto scaled = sizes();
    ASSERT_GE(scaled.size(), 10u);
    int compared = 0;
    for (const auto& [sort, size] : scaled) {
        const auto before = plain.find(sort);
        if (before == plain.end())
            continue;
        ++compared;
        // The scale is doubled before the picture is measured: a pixel more where a half was cut.
        EXPECT_NEAR(size.cx, 2 * before->second.cx, 1) << "category " << sort.first << " model " << sort.second;
        EXPECT_NEAR(size.cy, 2 * before->second.cy, 1) << "category " << sort.first << " model " << sort.second;
    }
    EXPECT_GE(compared, 10);
    std::vector<TmRect<int>> icons;
    for (const auto& [category, box] : iconBoxes(map, 1600, 1200))
        icons.push_back(box);
    ASSERT_GE(icons.size(), 30u);
    EXPECT_GT(expectNoLabelOverIcons(map, icons), 30);
}

} // namespace
