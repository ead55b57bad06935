#include "label_layout/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using laytext_engine::_position;
using laytext_engine::candidate;
using laytext_engine::collider;
using laytext_engine::fragment;
using laytext_engine::labelCase;
using laytext_engine::layVector;

namespace {

layVector makeLine(std::vector<TmPoint<int>> points, int step = 5)
{
    return layVector(geometry::VectorC(points.data(), static_cast<unsigned>(points.size())), step);
}

// A candidate of a label with equal character widths, laid at one position.
candidate along(const layVector& line, unsigned chars, int offset, bool straight = false, int width = 10)
{
    candidate c;
    c.placeAlongLine(std::vector<int>(chars, width * 64), 4, line, _position{offset, false, 0}, straight);
    return c;
}

labelCase horizontal(int x0, int x1, int y, int thickness = 4)
{
    const fragment piece(0, 0, thickness, {x0, y}, {x1, y});
    return labelCase(nullptr, L"x", &piece);
}

} // namespace

TEST(Fragment, OffsetsAreHalfTheThicknessRoundedAway)
{
    const struct {
        TmPoint<int> begin, end;
        int thickness, dx, dy;
    } cases[] = {
        {{0, 0}, {10, 0}, 5, 0, 3},  {{0, 0}, {0, 10}, 5, 3, 0},   {{0, 0}, {-10, 0}, 4, 0, -2},
        {{3, 3}, {3, 3}, 4, -1, -1}, {{0, 0}, {30, 40}, 10, 4, 3},
    };
    for (const auto& c : cases) {
        const fragment f(0, 1, c.thickness, c.begin, c.end);
        EXPECT_EQ(f.dx(), c.dx) << c.end.x << "," << c.end.y;
        EXPECT_EQ(f.dy(), c.dy) << c.end.x << "," << c.end.y;
    }
    const fragment f(0, 1, 5, {10, 0}, {0, 4});
    EXPECT_EQ(f.border(),
              TmRect<int>(-std::abs(f.dx()), -std::abs(f.dy()), 10 + std::abs(f.dx()), 4 + std::abs(f.dy())));
    EXPECT_EQ(fragment(2, 4, 1, {0, 0}, {1, 0}).text(L"Bahnhof"), L"hnh");
}

TEST(Fragment, PiecesOnOneCentreLineMeetOnlyWhenTheyTouch)
{
    const fragment first(0, 0, 4, {0, 0}, {10, 0});
    EXPECT_TRUE(first.collision(fragment(0, 0, 4, {10, 0}, {20, 0})));
    EXPECT_FALSE(first.collision(fragment(0, 0, 4, {11, 0}, {21, 0})));
    EXPECT_TRUE(first.collision(fragment(0, 0, 4, {5, -30}, {5, 30})));
    EXPECT_FALSE(first.collision(fragment(0, 0, 4, {0, 5}, {10, 5})));
    EXPECT_TRUE(first.collision(fragment(0, 0, 4, {0, 4}, {10, 4})));
}

TEST(Fragment, CollisionIsNotSymmetric)
{
    // The strips share only the corner (10, 2).
    const fragment first(0, 0, 4, {0, 0}, {10, 0});
    const fragment second(0, 0, 4, {10, 4}, {20, 4});
    EXPECT_TRUE(second.collision(first));
    EXPECT_FALSE(first.collision(second));
}

TEST(Fragment, OverlappingStripsCollideWhereNoEdgesCross)
{
    const struct {
        fragment a, b;
        bool meet;
    } cases[] = {
        // Parallel, shifted by less than their thickness, neither end inside the other's span.
        {fragment(0, 0, 12, {813, 605}, {947, 605}), fragment(0, 0, 12, {788, 613}, {902, 613}), true},
        // A short strip wholly inside a long one.
        {fragment(0, 0, 20, {0, 0}, {100, 0}), fragment(0, 0, 4, {40, 2}, {60, 2}), true},
        // Diagonal pieces side by side, their strips overlapping by a few pixels.
        {fragment(0, 0, 10, {0, 0}, {80, 60}), fragment(0, 0, 10, {5, -4}, {85, 56}), true},
        // The same, 12 pixels apart.
        {fragment(0, 0, 10, {0, 0}, {80, 60}), fragment(0, 0, 10, {9, -12}, {89, 48}), false},
        // Far apart on one vertical line.
        {fragment(0, 0, 4, {0, 0}, {0, 10}), fragment(0, 0, 4, {0, 100}, {0, 110}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.collision(c.b), c.meet) << c.b.begin().x << "," << c.b.begin().y;
        EXPECT_EQ(c.b.collision(c.a), c.meet) << c.b.begin().x << "," << c.b.begin().y;
    }
}

TEST(Collider, LeavingTheSceneIsACollision)
{
    collider c;
    c.initScene(TmRect<int>(0, 0, 200, 100));
    EXPECT_FALSE(c.collide(horizontal(10, 100, 98))); // border reaches y = 100
    EXPECT_TRUE(c.collide(horizontal(10, 100, 99)));  // one pixel beyond
    EXPECT_TRUE(c.collide(horizontal(-1, 100, 50)));
    EXPECT_FALSE(c.collide(labelCase(nullptr, L"none")));
    labelCase noPieces(nullptr, L"x");
    EXPECT_FALSE(c.collide(noPieces));
}

TEST(Collider, AnswersAsATestAgainstEveryStoredPiece)
{
    // Random pieces of all directions and sizes, many crossing the tree's centre lines: the tree
    // must answer exactly as asking each nearby stored piece in turn, stored piece first.
    std::mt19937 random(29);
    std::uniform_int_distribution<int> coord(0, 999), len(-120, 120), thick(2, 14);
    collider c;
    // The second round reuses the emptied tree, the third builds one for another scene.
    for (const TmRect<int> scene : {TmRect<int>(0, 0, 999, 699), TmRect<int>(0, 0, 999, 699), TmRect<int>(-40, 0, 960, 690)}) {
        c.initScene(scene);
        std::vector<fragment> stored;
        int accepted = 0, refused = 0;
        for (int i = 0; i < 3000; ++i) {
            const TmPoint<int> b(coord(random), coord(random) % 700);
            const fragment piece(0, 3, thick(random), b, {b.x + len(random), b.y + len(random) / 3});
            const labelCase label(nullptr, L"abcd", &piece);
            const TmRect<int> r = piece.border();
            bool expected = r.x0 < scene.x0 || r.y0 < scene.y0 || r.x1 > scene.x1 || r.y1 > scene.y1;
            // Only pieces whose borders meet the new one's can touch it.
            for (const fragment& s : stored) {
                const TmRect<int> o = s.border();
                const bool near = o.x0 <= r.x1 && r.x0 <= o.x1 && o.y0 <= r.y1 && r.y0 <= o.y1;
                expected = expected || (near && s.collision(piece));
            }
            ASSERT_EQ(c.collide(label), expected) << i;
            if (!expected) {
                c.insert(label);
                stored.push_back(piece);
                ++accepted;
            } else {
                ++refused;
            }
        }
        EXPECT_GT(accepted, 100);
        EXPECT_GT(refused, 100);
    }
}

TEST(LabelCase, RingOfFifteenAroundTheCentre)
{
    labelCase label(nullptr, L"Monaco");
    label.placeHorizontally(60, 10, {100, 50}, 10, 100, 15);
    const auto& list = label.candidates();
    ASSERT_EQ(list.size(), 15u);
    const auto centreOf = [](const candidate& c) {
        const fragment& f = c.frags().front();
        return TmPoint<int>((f.begin().x + f.end().x) / 2, f.begin().y);
    };
    // The preferred candidate is last: the centre itself; then ring 1 and six of ring 2.
    const TmPoint<int> expected[15] = {{130, 50}, {120, 50}, {140, 50}, {130, 40}, {130, 60},
                                       {120, 40}, {120, 60}, {140, 40}, {140, 60}, {110, 50},
                                       {150, 50}, {130, 30}, {130, 70}, {110, 30}, {110, 70}};
    for (int i = 0; i < 15; ++i) {
        const candidate& c = list[14 - i];
        EXPECT_EQ(centreOf(c), expected[i]) << i;
        EXPECT_EQ(c.getScore(), i == 0 ? 0 : i <= 8 ? -100 : -200) << i;
        EXPECT_EQ(c.frags().front().to(), 5u);
    }
    labelCase single(nullptr, L"A");
    single.placeHorizontally(10, 10, {0, 0}, 10, 100, 0);
    EXPECT_EQ(single.candidates().size(), 1u);
}

TEST(LabelCase, TryAnotherStripAndScores)
{
    labelCase label(nullptr, L"abc");
    EXPECT_FALSE(label.tryAnother());
    label.placeHorizontally(30, 10, {0, 0}, 10, 7, 3);
    EXPECT_EQ(label.getScore(), 0);
    EXPECT_TRUE(label.tryAnother());
    EXPECT_EQ(label.getScore(), -7);
    label.strip();
    EXPECT_EQ(label.candidates().size(), 1u);
    EXPECT_EQ(label.getScore(), -7);
    EXPECT_FALSE(label.tryAnother());
    EXPECT_TRUE(label.empty());
}

TEST(LabelCase, SharedCounterCountsCopies)
{
    auto* counter = new laytext_engine::instanceCount;
    {
        labelCase a(counter, L"x");
        labelCase b = a;
        labelCase c(nullptr, L"y");
        c = b;
        EXPECT_EQ(counter->count(), 3);
    }
    // The last case deleted the counter; the sanitizer reports a leak otherwise.
}

TEST(Candidate, OneCharacterSitsAtTheMiddleOfTheChord)
{
    const layVector line = makeLine({{0, 0}, {40, 30}, {80, 0}});
    const candidate first = along(line, 1, 0);
    ASSERT_EQ(first.frags().size(), 1u);
    EXPECT_EQ(first.frags()[0].begin(), TmPoint<int>(40, 0));
    EXPECT_EQ(first.frags()[0].end(), TmPoint<int>(48, 0)); // 10 px along the chord (80, 0) over T = 100
    for (int offset : {5, 35, 70})
        EXPECT_EQ(along(line, 1, offset).frags(), first.frags());
}

TEST(Candidate, RunsAreCutAfterEightCharacters)
{
    const layVector line = makeLine({{0, 0}, {300, 0}});
    const candidate c = along(line, 11, 20);
    ASSERT_EQ(c.frags().size(), 2u);
    EXPECT_EQ(c.frags()[0].from(), 0u);
    EXPECT_EQ(c.frags()[0].to(), 7u);
    EXPECT_EQ(c.frags()[0].begin(), TmPoint<int>(20, 0));
    EXPECT_EQ(c.frags()[0].end(), TmPoint<int>(100, 0));
    EXPECT_EQ(c.frags()[1].from(), 8u);
    EXPECT_EQ(c.frags()[1].to(), 10u);
    EXPECT_EQ(c.frags()[1].end(), TmPoint<int>(130, 0));
}

TEST(Candidate, PiecesFollowBendsOrFallBackToOneStraightPiece)
{
    // 30 degrees between two runs: one straight piece from the first bead, 60 px long.
    const int bx = 50 + static_cast<int>(std::lround(100 * std::cos(M_PI / 6)));
    const int by = static_cast<int>(std::lround(100 * std::sin(M_PI / 6)));
    const candidate bent = along(makeLine({{0, 0}, {50, 0}, {bx, by}}), 6, 20);
    ASSERT_EQ(bent.frags().size(), 1u);
    EXPECT_EQ(bent.frags()[0].begin(), TmPoint<int>(20, 0));
    const fragment& f = bent.frags()[0];
    EXPECT_NEAR(std::hypot(f.end().x - f.begin().x, f.end().y - f.begin().y), 60.0, 1.0);
    EXPECT_EQ(f.to(), 5u);
    // A hairpin: the label would be far longer than 1.3 times the gap between its ends.
    const candidate hairpin = along(makeLine({{0, 0}, {40, 0}, {5, 15}}), 6, 0);
    EXPECT_TRUE(hairpin.frags().empty());
    // A gentle bend of 10 degrees keeps the pieces of both runs.
    const int gx = 50 + static_cast<int>(std::lround(100 * std::cos(M_PI / 18)));
    const int gy = static_cast<int>(std::lround(100 * std::sin(M_PI / 18)));
    const candidate gentle = along(makeLine({{0, 0}, {50, 0}, {gx, gy}}), 6, 20);
    EXPECT_EQ(gentle.frags().size(), 2u);
    // Past the end of the line there is no segment to start on.
    EXPECT_TRUE(along(makeLine({{0, 0}, {50, 0}}), 3, 80).frags().empty());
}

TEST(Candidate, StraightPiecesStartAtTheirSegment)
{
    const layVector line = makeLine({{0, 0}, {20, 0}, {20, 100}});
    const candidate c = along(line, 5, 5, true);
    ASSERT_EQ(c.frags().size(), 1u);
    EXPECT_EQ(c.frags()[0].begin(), TmPoint<int>(0, 0));
    EXPECT_EQ(c.frags()[0].end(), TmPoint<int>(50, 0)); // up to 5 times the segment's length
    // Longer than 5 times the segment: laid along the line instead, from its own offset.
    const candidate bead = along(line, 12, 5, true);
    ASSERT_FALSE(bead.frags().empty());
    EXPECT_NE(bead.frags()[0].begin(), TmPoint<int>(0, 0));
}

TEST(LabelCase, EqualScoresKeepTheOrderOfTheirPositions)
{
    // On a straight line with no weight on distance, every forward place past the first scores
    // the same: the earliest of them is preferred, the next one before it.
    const layVector line = makeLine({{0, 0}, {100, 0}});
    labelCase label(nullptr, L"abcd");
    label.placeAlongLine(std::vector<int>(4, 5 * 64), 20, 4, line, 300, 50, 0, 30, false);
    const auto& list = label.candidates();
    ASSERT_EQ(list.size(), 30u);
    EXPECT_EQ(list[29].frags().front().begin(), TmPoint<int>(5, 0));
    EXPECT_EQ(list[28].frags().front().begin(), TmPoint<int>(10, 0));
    EXPECT_EQ(list[29].getScore(), list[28].getScore());
    EXPECT_GT(list[29].getScore(), list[0].getScore());
}

TEST(LabelCase, CandidatesLaidOnDemandMatchThoseLaidAtOnce)
{
    std::vector<int> widths(9, 7 * 64);
    std::unique_ptr<labelCase> copy;
    labelCase* original = nullptr;
    auto line = std::make_unique<layVector>(makeLine({{0, 50}, {60, 40}, {120, 70}, {200, 20}, {260, 60}}));
    auto lazy = std::make_unique<labelCase>(nullptr, L"Boulevard");
    lazy->placeAlongLine(widths, 63, 10, *line, 300, 130, 100, 30, false);
    original = lazy.get();
    copy = std::make_unique<labelCase>(*original); // lays everything it copies
    const std::vector<candidate> all = copy->candidates();
    ASSERT_GT(all.size(), 5u);
    for (std::size_t i = all.size(); i-- > 0;) {
        EXPECT_EQ(original->best().frags(), all[i].frags()) << i;
        EXPECT_EQ(original->getScore(), all[i].getScore()) << i;
        original->tryAnother();
    }
    // The copy keeps nothing of the line.
    line.reset();
    copy->strip();
    EXPECT_EQ(copy->best().frags(), all.back().frags());
}
