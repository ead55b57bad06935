#include "label_layout/paver.h"

#include "tests/label_layout/fixed_style.h"

#include <gtest/gtest.h>

#include <vector>

using label_test::fixedStyle;
using laytext::paver;

namespace {

class openPaver : public paver {
public:
    using paver::canSplitLabel;
};

// Owns the points of the lines it hands out.
struct lines {
    std::vector<std::vector<TmPoint<int>>> points;
    laytext::lineSet set() const
    {
        laytext::lineSet out;
        for (const auto& p : points)
            out.emplace_back(p.data(), static_cast<unsigned>(p.size()));
        return out;
    }
};

lines straight(int length, int y = 100)
{
    return lines{{{{0, y}, {length, y}}}};
}

std::vector<std::wstring> texts(const paver& p)
{
    std::vector<std::wstring> out;
    for (const auto& [style, labels] : p.placed())
        for (const auto& l : labels)
            out.push_back(l.text());
    return out;
}

// The centre of a placed label's pieces along x.
double centreX(const laytext_engine::labelCase& label)
{
    const auto& f = label.best().frags();
    return (f.front().begin().x + f.back().end().x) / 2.0;
}

struct scene : public ::testing::Test {
    void SetUp() override { p.initScene(TmRect<int>(-10, 0, 1500, 400)); }
    paver p;
    fixedStyle style;
};

} // namespace

TEST_F(scene, LineLabelsNeedTheMarginOrGoShort)
{
    // Ten characters of 10 px: 100 px of label.
    p.placeAlongLine(&style, L"Sonnenwall", straight(104).set());
    EXPECT_TRUE(texts(p).empty());
    p.placeAlongLine(&style, L"Sonnenwall", straight(106, 200).set());
    ASSERT_EQ(texts(p).size(), 1u);
    EXPECT_NEAR(centreX(p.placed()[0].second[0]), 53, 5);
}

TEST_F(scene, LongLinesRepeatTheLabel)
{
    p.placeAlongLine(&style, L"Sonnenwall", straight(1000).set());
    const auto& labels = p.placed().at(0).second;
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_NEAR(centreX(labels[0]), 250, 5);
    EXPECT_NEAR(centreX(labels[1]), 750, 5);
    // The same name again on the same line finds no free place.
    p.placeAlongLine(&style, L"Sonnenwall", straight(1000).set());
    EXPECT_EQ(labels.size(), 2u);
}

TEST_F(scene, ShortLinesTakeTheAbbreviation)
{
    p.placeAlongLine(&style, L"Bahnhofstraße", straight(120).set());
    ASSERT_EQ(texts(p), std::vector<std::wstring>{L"Bahnhofstr."});
    EXPECT_NEAR(centreX(p.placed()[0].second[0]), 60, 5);
    p.drawScene();
    std::wstring drawn;
    for (const auto& piece : style.drawn)
        if (piece.layer != laytext::category::Halo)
            drawn += piece.text;
    EXPECT_EQ(drawn, L"Bahnhofstr.");
}

TEST(Paver, SplitPoints)
{
    const struct {
        const wchar_t* text;
        bool split;
        const wchar_t* first;
        const wchar_t* second;
    } cases[] = {
        {L"Aix-en-Provence", true, L"Aix-en", L"Provence"},
        {L"AB CD EF", true, L"AB CD", L"EF"},
        {L"A BCDEF", false, L"", L""},
        {L"Provence", false, L"", L""},
        {L"AB-", false, L"", L""},
        {L"", false, L"", L""},
    };
    for (const auto& c : cases) {
        std::wstring first, second;
        EXPECT_EQ(openPaver::canSplitLabel(c.text, first, second), c.split) << c.split;
        if (c.split) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(second, c.second);
        }
    }
}

TEST_F(scene, ShortLinesTakeTwoLinesReadingDownwards)
{
    // 150 px of name on a 100 px line; each half fits.
    p.placeAlongLine(&style, L"Aix-en-Provence", straight(100).set());
    const auto& labels = p.placed().at(0).second;
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text(), L"Aix-en");
    EXPECT_EQ(labels[1].text(), L"Provence");
    EXPECT_LT(labels[0].best().frags()[0].begin().y, 100);
    EXPECT_GT(labels[1].best().frags()[0].begin().y, 100);
}

TEST_F(scene, ShortLinesTakeASmallerCopyOfTheStyle)
{
    fixedStyle shrinking(10, 10, 0, 0, 1, 6);
    p.placeAlongLine(&shrinking, L"Sonnenallee", straight(100).set()); // 110 px, 88 px after 2 steps
    ASSERT_EQ(p.placed().size(), 1u);
    auto* smaller = dynamic_cast<fixedStyle*>(p.placed()[0].first);
    ASSERT_NE(smaller, &shrinking);
    EXPECT_EQ(smaller->advance(), 8);
    // A second street of the same style shares that copy.
    p.placeAlongLine(&shrinking, L"Sonnenallee", straight(100, 300).set());
    EXPECT_EQ(p.placed().size(), 1u);
    EXPECT_EQ(p.placed()[0].second.size(), 2u);
    // Nothing fits a line this short, even at the smallest size.
    p.placeAlongLine(&shrinking, L"Sonnenallee", straight(40, 200).set());
    EXPECT_EQ(p.placed()[0].second.size(), 2u);
    p.drawScene();
    EXPECT_EQ(smaller->starts, 1);
    EXPECT_FALSE(smaller->drawn.empty());
    EXPECT_TRUE(shrinking.drawn.empty());
}

TEST_F(scene, ShortLinesAreLeftOutWhenFittingIsOff)
{
    p.paramSet(paver::fitShortLines, 0);
    p.placeAlongLine(&style, L"Bahnhofstraße", straight(120).set());
    EXPECT_TRUE(p.placed().empty());
}

TEST_F(scene, SimpleModePlacesEachTextOnce)
{
    p.paramSet(paver::simpleMode, 1);
    p.paramSet(paver::simpleLift, 24);
    p.placeAlongLine(&style, L"Rue Grimaldi", straight(300, 20).set());
    p.placeAlongLine(&style, L"Rue Grimaldi", straight(300, 200).set());
    ASSERT_EQ(texts(p).size(), 1u);
    const auto& f = p.placed()[0].second[0].best().frags()[0];
    EXPECT_EQ(f.begin().y, 20); // below the lift: not raised
    EXPECT_EQ(f.begin().x, 150);
    p.initScene(TmRect<int>(-10, 0, 1500, 400));
    p.placeAlongLine(&style, L"Rue Grimaldi", straight(300, 200).set());
    EXPECT_EQ(p.placed()[0].second[0].best().frags()[0].begin().y, 176);
}

TEST_F(scene, PointsRoadNumbersAndAreasAreHorizontal)
{
    fixedStyle framed(10, 10, 2);
    p.placeAlongPoint(&framed, L"Casino", {300, 100});
    p.placeAlongPoint(&framed, L"Opera", {310, 100}); // overlaps the first: left out
    p.placeRoadNumber(&style, L"A8", straight(400, 300).set());
    p.placeIntoArea(&style, L"Park", lines{{{{600, 200}, {700, 200}, {700, 260}, {600, 260}}}}.set());
    p.placeIntoArea(&style, L"Park", lines{{{{600, 200}, {700, 200}, {700, 260}, {600, 260}}}}.set());
    ASSERT_EQ(texts(p), (std::vector<std::wstring>{L"Casino", L"A8", L"Park", L"Park"}));
    const auto& casino = p.placed()[0].second[0].best().frags()[0];
    // 60 px of text and 2 px margins on either side, the text's left end at the point less half
    // its width.
    EXPECT_EQ(casino.begin(), TmPoint<int>(270, 100));
    EXPECT_EQ(casino.end(), TmPoint<int>(334, 100));
    EXPECT_EQ(casino.dy(), 7);
    const auto& a8 = p.placed()[1].second[0].best().frags()[0];
    EXPECT_EQ(a8.begin(), TmPoint<int>(200, 300));
    // The second area label moved to the first place of the ring that the first leaves free:
    // above it and to the right, strips touching.
    const auto& park = p.placed()[1].second;
    EXPECT_EQ(park[1].best().frags()[0].begin(), TmPoint<int>(650, 230));
    EXPECT_EQ(park[2].best().frags()[0].begin(), TmPoint<int>(660, 220));
}

// After a move the labels and icons kept stay in the way of the labels placed next, in each
// part that joins in turn.
TEST_F(scene, AfterAMoveNewLabelsKeepOffTheKeptOnesOfEachPart)
{
    fixedStyle framed(10, 10, 2);
    p.reserveIcon({800, 100}, {20, 20});
    p.placeAlongPoint(&framed, L"Casino", {300, 100});
    p.moveScene(-100, 0); // the name now spans 170 to 234, the icon 690 to 710
    p.joinPart(TmRect<int>(150, 0, 400, 400));
    p.placeAlongPoint(&framed, L"Opera", {210, 100}); // over the kept name: left out
    p.placeAlongPoint(&framed, L"Port", {320, 100});
    p.joinPart(TmRect<int>(600, 0, 900, 400));
    p.placeAlongPoint(&framed, L"Quay", {700, 100}); // over the kept icon: left out
    p.placeAlongPoint(&framed, L"Larvotto", {800, 300});
    EXPECT_EQ(texts(p), (std::vector<std::wstring>{L"Casino", L"Port", L"Larvotto"}));
}

// A point's name with the icon drawn on the point (20 by 20 pixels at 300, 100): beside the
// icon as the style aligns it, a pixel off its box, on the mirrored side when that place is
// taken; centred both ways it would cover the icon and goes below it.
TEST_F(scene, APointsNameStandsBesideItsIconAsTheStyleAlignsIt)
{
    const struct {
        int horizontal, vertical;
        bool rightTaken;
        TmPoint<int> begin;
    } cases[] = {
        {1, 2, false, {311, 100}}, // after the icon
        {3, 2, false, {229, 100}}, // before it: 60 px of text ending at 289
        {2, 1, false, {270, 116}}, // below it: half the 10 px text height under the icon's box
        {2, 3, false, {270, 84}},  // above it
        {2, 2, false, {270, 116}}, // centred both ways: below
        {1, 2, true, {229, 100}},  // after it, but an icon stands there: before it
    };
    for (const auto& c : cases) {
        paver layout;
        layout.initScene(TmRect<int>(0, 0, 1000, 400));
        fixedStyle named;
        named.horizontal = c.horizontal;
        named.vertical = c.vertical;
        layout.reserveIcon({300, 100}, {20, 20});
        if (c.rightTaken)
            layout.reserveIcon({380, 100}, {20, 20});
        layout.placeAlongPoint(&named, L"Casino", {300, 100}, {20, 20});
        ASSERT_EQ(texts(layout), std::vector<std::wstring>{L"Casino"}) << c.horizontal << c.vertical;
        const auto& piece = layout.placed()[0].second[0].best().frags()[0];
        EXPECT_EQ(piece.begin(), c.begin) << c.horizontal << c.vertical << c.rightTaken;
        EXPECT_EQ(piece.end().x - piece.begin().x, 60);
    }
    // A name with icons on both sides stays out.
    p.reserveIcon({300, 100}, {20, 20});
    p.reserveIcon({380, 100}, {20, 20});
    p.reserveIcon({220, 100}, {20, 20});
    style.horizontal = 1;
    p.placeAlongPoint(&style, L"Casino", {300, 100}, {20, 20});
    EXPECT_TRUE(texts(p).empty());
}

// Along a line every character takes its advance with the kerning to the next one, as the drawn
// text does; a label of several pieces draws every piece's halo before the letters of any.
TEST_F(scene, LabelsAlongLinesKeepTheSpacingAndLettersOfOneText)
{
    style.kerning[{L'A', L'V'}] = -3;
    p.placeAlongLine(&style, L"AVA", straight(300).set());
    ASSERT_EQ(texts(p), std::vector<std::wstring>{L"AVA"});
    const auto& piece = p.placed()[0].second[0].best().frags()[0];
    EXPECT_EQ(piece.end().x - piece.begin().x, 27);

    paver bent;
    bent.initScene(TmRect<int>(0, 0, 1000, 1000));
    fixedStyle curved;
    const lines corner{{{{100, 400}, {300, 400}, {480, 320}}}};
    bent.placeAlongLine(&curved, L"Boulevard des Moulins", corner.set());
    ASSERT_EQ(texts(bent), std::vector<std::wstring>{L"Boulevard des Moulins"});
    const std::size_t pieces = bent.placed()[0].second[0].best().frags().size();
    ASSERT_GT(pieces, 1u);
    bent.drawScene();
    ASSERT_EQ(curved.drawn.size(), 2 * pieces);
    std::wstring halo, letters;
    for (std::size_t i = 0; i < pieces; ++i) {
        EXPECT_EQ(curved.drawn[i].layer, laytext::category::Halo);
        EXPECT_EQ(curved.drawn[pieces + i].layer, laytext::category::Letters);
        EXPECT_EQ(curved.drawn[i].begin, curved.drawn[pieces + i].begin);
        halo += curved.drawn[i].text;
        letters += curved.drawn[pieces + i].text;
    }
    EXPECT_EQ(halo, L"Boulevard des Moulins");
    EXPECT_EQ(letters, halo);
}

TEST_F(scene, HouseNumbersStandBesideBothEnds)
{
    fixedStyle numbers(10, 10, 0, 4);
    const lines street{{{{100, 100}, {400, 100}}}};
    p.placeHouseNumbers(&numbers, {L"1", L"2", L"", L"40"}, street.set()[0]);
    const auto all = texts(p);
    ASSERT_EQ(all, (std::vector<std::wstring>{L"1", L"2", L"40"}));
    const auto& labels = p.placed()[0].second;
    // Start right of the direction of travel is below a line drawn left to right.
    EXPECT_GT(labels[0].best().frags()[0].begin().y, 100);
    EXPECT_LT(labels[1].best().frags()[0].begin().y, 100);
    EXPECT_GT(labels[0].best().frags()[0].begin().x, 100);
    EXPECT_LT(labels[0].best().frags()[0].end().x, 130);
    EXPECT_GT(labels[2].best().frags()[0].begin().x, 340);
    // Too short for the numbers and their distances from the ends.
    paver other;
    other.initScene(TmRect<int>(0, 0, 500, 500));
    const lines shortStreet{{{{100, 100}, {130, 100}}}};
    other.placeHouseNumbers(&numbers, {L"1", L"2", L"3", L"4"}, shortStreet.set()[0]);
    EXPECT_TRUE(other.placed().empty());
}

TEST(Paver, ParametersAndTheirBounds)
{
    paver p;
    EXPECT_EQ(p.paramGet(paver::lineStep), 5);
    EXPECT_EQ(p.paramMax(paver::lineCandidates), 50);
    EXPECT_EQ(p.paramGet(paver::repeatSpacing), 300);
    p.paramSet(paver::unused10, 7);
    p.paramSet(paver::unused11, 9);
    EXPECT_EQ(p.paramGet(paver::unused10), 7);
    EXPECT_EQ(p.paramGet(paver::unused11), 9);
    p.paramSet(paver::ringCandidates, 500); // stored unchecked
    EXPECT_EQ(p.paramGet(paver::ringCandidates), 500);
    p.paramSet(static_cast<paver::setIdx>(15), 1);
    p.paramSet(static_cast<paver::setIdx>(-1), 1);
    EXPECT_EQ(p.paramGet(static_cast<paver::setIdx>(15)), 0);
    EXPECT_EQ(p.paramMin(static_cast<paver::setIdx>(99)), 0);
    p.resetParams();
    EXPECT_EQ(p.paramGet(paver::ringCandidates), 15);
}

TEST_F(scene, ZeroWidthLabelsWithoutSpacingAreLaidOnce)
{
    fixedStyle empty(0);
    p.paramSet(paver::repeatSpacing, 0);
    p.placeAlongLine(&empty, L"ghost", straight(300).set());
    EXPECT_LE(texts(p).size(), 1u);
    p.placeAlongLine(&style, L"", straight(300, 200).set());
    p.placeAlongPoint(&style, L"", {50, 50});
    p.placeAlongLine(&style, L"Nowhere", lines{{{}, {{5, 5}}}}.set());
    p.drawScene();
}
