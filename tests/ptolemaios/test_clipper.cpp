/*
 * Checks the clipping of lines, areas and single points to a rectangle, first on bare points and
 * then on whole entity records. A table of shapes gives the expected outline and the verdict
 * whether anything is worth drawing. Other tests cover the state a clipper carries between points
 * and shapes: the last point, the buffer and its capacity. The record tests check that the result
 * lives in the clipper's own memory, so the input may change afterwards.
 */
#include "kanagom/map_values.h"
#include "magma/clipper.h"
#include "magma/mpv_clipper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Point = TmPoint<int>;
using Points = std::vector<Point>;

// Rectangle (0, 0)-(100, 100) unless a case says otherwise.
Points clipped(const Points& input, DataMeaning meaning, bool& kept)
{
    // A new clipper for each case, so no state passes between them. The points are copied out
    // because the clipper's buffer ends with this function.
    Clipper<Point> clipper;
    clipper.setClipping(0, 0, 100, 100);
    kept = clipper.copyClipped(input.data(), static_cast<int>(input.size()), meaning);
    return Points(clipper.points(), clipper.points() + clipper.size());
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. The verdict is separate from the points: a dropped shape can still leave points
// behind.
struct ClipCase {
    const char* name;
    Points input;
    DataMeaning meaning;
    Points expected;
    bool kept;
};

class ClipperCases : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipperCases, GiveTheBorderWalkAndVerdict)
{
    const ClipCase& c = GetParam();
    bool kept = false;
    // This call also sets kept through its reference, so it has to come before the verdict is
    // checked.
    EXPECT_EQ(clipped(c.input, c.meaning, kept), c.expected);
    EXPECT_EQ(kept, c.kept);
}

// Close to the limit of a 32-bit int. The span from -kFar to kFar is 4000000000, which no longer
// fits in one, so these cases show that crossings come out right even there.
const int kFar = 2000000000;

// For the line from (-50, 20) to (150, 60), y rises 40 over 200 in x, or 0.2 a step: at x = 0 it
// is 20 + 50 * 0.2 = 30, at x = 100 it is 20 + 150 * 0.2 = 50. In the corner cases x + y is
// constant along the line: at -15 it passes outside (0, 0) and gives just the corner, at 10 it
// enters at (0, 10) and leaves at (10, 0). Lines that merely run along the border are dropped,
// while areas walk the corners and get closed.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ClipperCases,
    ::testing::Values(
        ClipCase{"InsidePolygonGetsClosed",
                 {{10, 10}, {90, 10}, {50, 80}},
                 dmArea,
                 {{10, 10}, {90, 10}, {50, 80}, {10, 10}},
                 true},
        ClipCase{"CornerZonesWalkTheCorners",
                 {{-10, -10}, {110, -10}, {110, 110}, {-10, 110}},
                 dmArea,
                 {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}},
                 true},
        ClipCase{"LineAcrossLeftToRight", {{-50, 20}, {150, 60}}, dmLine, {{0, 30}, {100, 50}}, true},
        ClipCase{"LineOnTopEdgeIsDropped", {{-50, 0}, {150, 0}}, dmLine, {{0, 0}, {100, 0}}, false},
        ClipCase{"AboveFromCornerToCornerIsDropped", {{-10, -10}, {110, -10}}, dmLine, {{0, 0}, {100, 0}}, false},
        ClipCase{"LeftToTopOutsideTheCornerGivesTheCorner", {{-20, 5}, {5, -20}}, dmLine, {{0, 0}}, false},
        ClipCase{"LeftToTopThroughTheSideCrosses", {{-10, 20}, {20, -10}}, dmLine, {{0, 10}, {10, 0}}, true},
        ClipCase{
            "RepeatedPointsCountOnce", {{10, 10}, {10, 10}, {20, 20}, {20, 20}}, dmLine, {{10, 10}, {20, 20}}, true},
        ClipCase{"TextInsideKept", {{50, 50}}, dmText, {{50, 50}}, true},
        ClipCase{"TextOnTheBorderDropped", {{0, 50}}, dmText, {{0, 50}}, false},
        ClipCase{"PolygonFarOutsideEveryEdgeBecomesTheRectangle",
                 {{-kFar, -kFar}, {kFar, -kFar}, {kFar, kFar}, {-kFar, kFar}},
                 dmArea,
                 {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}},
                 true},
        ClipCase{
            "LineFromFarAwayCrossesAtTheRightPlace", {{-kFar, 50}, {kFar, 50}}, dmLine, {{0, 50}, {100, 50}}, true},
        ClipCase{"PolygonFarOutsideOnOneSideVanishes", {{-kFar, 10}, {-kFar + 5, 10}, {-kFar, 90}}, dmArea, {}, false}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

TEST(Clipper, RectangleFormsAndPointTest)
{
    Clipper<Point> clipper;
    // The margin widens the rectangle on all four sides: 0 - 10 = -10, 640 + 10 = 650 and 480 + 10
    // = 490.
    clipper.setClipping(TmSize<int>(640, 480), 10);
    EXPECT_EQ(clipper.clipping(), TmRect<int>(-10, -10, 650, 490));
    clipper.setClipping(TmRect<int>(5, 6, 7, 8), 2);
    EXPECT_EQ(clipper.clipping(), TmRect<int>(3, 4, 9, 10));
    // The edges belong to the rectangle: x = 3 and y = 10 are both on the border, and x = 2 is one
    // step outside.
    EXPECT_TRUE(clipper.isValid(Point(3, 10)));
    EXPECT_FALSE(clipper.isValid(Point(2, 10)));
}

TEST(Clipper, StartingAgainForgetsTheLastPointAndKeepsMemory)
{
    Clipper<Point> clipper;
    clipper.setClipping(0, 0, 100, 100);
    const Points line = {{10, 10}, {20, 20}, {30, 10}};
    ASSERT_TRUE(clipper.copyClipped(line.data(), 3, dmLine));
    const int capacity = clipper.capacity();
    // Clears the points and the verdict but not the buffer, so the next shape can reuse it;
    // suspend() below is the call that gives the memory back.
    clipper.startClipping();
    EXPECT_EQ(clipper.size(), 0);
    EXPECT_FALSE(clipper.isValid());
    EXPECT_EQ(clipper.capacity(), capacity);
    // The last point of the previous shape is not a predecessor of the next one.
    clipper.addPoint(Point(30, 10));
    EXPECT_EQ(clipper.size(), 1);
    clipper.suspend();
    EXPECT_EQ(clipper.capacity(), 0);
}

// Points fed at once (the entities' way) give what feeding them one by one gives: shapes wholly
// inside with repeated points (one at the start, where nothing was fed yet), on the border, and
// shapes that leave and come back, also after a point fed alone from outside.
TEST(Clipper, PointsFedAtOnceAsOneByOne)
{
    const Points shapes[] = {
        {{10, 10}, {10, 10}, {90, 10}, {90, 10}, {90, 10}, {50, 80}, {50, 80}},
        {{0, 0}, {0, 0}, {100, 0}, {100, 100}, {0, 100}},
        {{5, 5}, {6, 5}, {5, 5}, {6, 5}},
        {{20, 20}, {150, 20}, {150, 150}, {20, 150}},
        {{-30, 50}, {50, 50}, {50, 50}, {50, 130}, {70, 70}},
        {{40, 40}},
    };
    for (const DataMeaning meaning : {dmLine, dmArea})
        for (const Points& shape : shapes)
            for (const bool fromOutside : {false, true}) {
                Clipper<Point> single, batch;
                for (Clipper<Point>* clipper : {&single, &batch}) {
                    clipper->setClipping(0, 0, 100, 100);
                    clipper->startClipping();
                    // Gives the batch a predecessor outside the rectangle, so its first point has
                    // to bring in a border crossing as well.
                    if (fromOutside)
                        clipper->addPoint(Point(-40, 30));
                }
                for (const Point& point : shape)
                    single.addPoint(point);
                batch.addPoints(shape.data(), static_cast<int>(shape.size()));
                const std::string name = std::to_string(shape.front().x) + "," + std::to_string(shape.front().y) +
                                         (fromOutside ? " from outside" : "") + (meaning == dmArea ? " area" : " line");
                // Compared before and after finishing, because finishing an area can add the
                // closing point and the two stages could differ separately. The first check stops
                // the test, as later ones would say little once the points differ.
                ASSERT_EQ(Points(batch.points(), batch.points() + batch.size()),
                          Points(single.points(), single.points() + single.size()))
                    << name;
                EXPECT_EQ(batch.finishClipping(meaning), single.finishClipping(meaning)) << name;
                EXPECT_EQ(Points(batch.points(), batch.points() + batch.size()),
                          Points(single.points(), single.points() + single.size()))
                    << name;
            }
}

// The entity record as the map entities declare it.
struct Record {
    // The points and the text are plain pointers, so a record owns neither. What core() returns
    // points into the clipper's buffers instead.
    MpvIdsEx ids;
    DataMeaning type = dmNone;
    TmPoint<int>* points = nullptr;
    int count = 0;
    const wchar_t* text = nullptr;
};

using EntityClipper = magma::BasicMpvClipper<Record>;

EntityClipper clipperOverSquare()
{
    EntityClipper clipper;
    clipper.setClipping(0, 0, 100, 100);
    return clipper;
}

TEST(MpvClipper, TextAndIconKeepTheirPointAndAnOwnCopyOfTheText)
{
    EntityClipper clipper = clipperOverSquare();
    std::wstring name = L"Harbour";
    Points at = {{100, 40}, {5, 5}};
    // Two points are given, but a text keeps the first alone. That point lies on the right border
    // and is kept, whereas the plain Clipper drops a text on the border.
    Record text{MpvIdsEx(MpvIds(7, 2, 3, 4), 5, 0x08), dmText, at.data(), 2, name.c_str()};
    ASSERT_TRUE(clipper.copyClipped(text));
    // Both sources are changed after the clipping; the core must still give the old text and
    // point.
    name = L"changed";
    at[0] = Point(1, 1);
    const Record& core = clipper.core();
    EXPECT_EQ(core.ids, text.ids);
    EXPECT_EQ(core.ids.m_model, 5);
    EXPECT_EQ(core.count, 1);
    EXPECT_EQ(core.points[0], Point(100, 40));
    EXPECT_STREQ(core.text, L"Harbour");

    // Copies point into their own buffers.
    const EntityClipper copy(clipper);
    EXPECT_NE(copy.core().points, clipper.core().points);
    EXPECT_STREQ(copy.core().text, L"Harbour");

    Points outside = {{101, 40}};
    EXPECT_FALSE(clipper.copyClipped(Record{MpvIdsEx(), dmText, outside.data(), 1, L"x"}));
    EXPECT_FALSE(clipper.copyClipped(Record{MpvIdsEx(), dmIcon, outside.data(), 1, nullptr}));
    // A record without a meaning is refused even though its point, now (1, 1), is inside.
    EXPECT_FALSE(clipper.copyClipped(Record{MpvIdsEx(), dmNone, at.data(), 1, nullptr}));
    EXPECT_TRUE(clipper.copyClipped(Record{MpvIdsEx(), dmIcon, at.data(), 1, nullptr}));
    EXPECT_EQ(clipper.core().points[0], Point(1, 1));
}

TEST(MpvClipper, LinesAndAreasTakeTheClippedOutline)
{
    EntityClipper clipper = clipperOverSquare();
    Points line = {{-50, 20}, {150, 60}};
    ASSERT_TRUE(clipper.copyClipped(Record{MpvIdsEx(), dmLine, line.data(), 2, nullptr}));
    EXPECT_EQ(clipper.core().count, 2);
    EXPECT_EQ(clipper.core().points[0], Point(0, 30));
    EXPECT_EQ(clipper.core().points[1], Point(100, 50));

    Points area = {{-10, -10}, {110, -10}, {110, 110}, {-10, 110}};
    ASSERT_TRUE(clipper.copyClipped(Record{MpvIdsEx(), dmArea, area.data(), 4, nullptr}));
    // Four corners plus the closing point, which repeats the first.
    EXPECT_EQ(clipper.core().count, 5);
    EXPECT_EQ(clipper.core().points[4], Point(0, 0));

    // Entirely to the right of x = 100, so nothing of the area is left and the record is refused.
    Points sliver = {{200, 10}, {300, 10}, {250, 90}};
    EXPECT_FALSE(clipper.copyClipped(Record{MpvIdsEx(), dmArea, sliver.data(), 3, nullptr}));
}

} // namespace

#if __has_include("magma/mpv_entities.h")
namespace {

// The form over the map entities' own record, once they are part of the build.
TEST(MpvClipper, ClipsTheMapEntityRecord)
{
    // Same line and rectangle as in the tests above, so the second point must again be (100, 50).
    magma::MpvClipper clipper;
    clipper.setClipping(0, 0, 100, 100);
    Points line = {{-50, 20}, {150, 60}};
    magma::MpvData entity;
    entity.type = dmLine;
    entity.points = line.data();
    entity.count = 2;
    ASSERT_TRUE(clipper.copyClipped(entity));
    EXPECT_EQ(clipper.core().count, 2);
    EXPECT_EQ(clipper.core().points[1], TmPoint<int>(100, 50));
}

} // namespace
#endif
