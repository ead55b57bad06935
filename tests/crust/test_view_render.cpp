// The sample atlas of Monaco, built from the shared OpenStreetMap extract at test time, drawn by a
// map view into a Qt image and compared with golden pictures: flat and tilted, day and night,
// with street names, road numbers, house numbers and the names of places and points of interest.

#include "tests/crust/monaco_atlas.h"
#include "tests/crust/open_map.h"
#include "tests/ptolemaios/golden.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;

// Monte-Carlo: the casino gardens, the harbour and the streets around them.
const TmPoint<int> kMonteCarlo(static_cast<int>(std::lround(7.4266 * 3600000)),
                               static_cast<int>(std::lround(43.7390 * 3600000)));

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

} // namespace
