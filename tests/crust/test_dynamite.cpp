#include "crust/accessor_dynamite.h"
#include "crust/full_retriever.h"
#include "tests/crust/view_fixture.h"

#include <gtest/gtest.h>

using crust::AccessorDynamite;
using crust::FullRetriever;
using namespace crust_test;

namespace {

// Texts put straight into the caches, as if read from the map database: street names "n0" to
// "n11" by index, road numbers "r0" to "r3", house numbers in groups of four.
class SeededRetriever : public FullRetriever {
public:
    SeededRetriever()
    {
        for (int i = 0; i < 12; ++i)
            m_names.push_back({_undef, L"n" + std::to_wstring(i)});
        m_names.push_back({_undef, L"Boulevard du Larvotto"});
        for (int i = 0; i < 4; ++i)
            m_roadNumbers.push_back(L"r" + std::to_wstring(i));
    }
    void seed(const MpvIds& ids, std::uint16_t name, std::uint16_t roadNumber, bool houseNumbers)
    {
        _idTriplet triplet{name, roadNumber, _undef};
        if (houseNumbers) {
            triplet.m_houseNumbers = static_cast<std::uint16_t>(m_houseNumbers.size());
            for (const wchar_t* n : {L"1", L"2", L"3", L"4"})
                m_houseNumbers.push_back(n);
        }
        m_routableById[ids] = triplet;
    }
};

struct Piece {
    std::vector<TmPoint<int>> points;
    magma::MpvData data;
};

struct DynamiteTest : ::testing::Test {
    ViewWorld world;
    SeededRetriever retriever;
    AccessorDynamite dynamite{retriever};
    std::vector<std::unique_ptr<Piece>> pieces;

    const magma::MpvData& piece(std::uint16_t index, TmPoint<int> from, TmPoint<int> to)
    {
        auto p = std::make_unique<Piece>();
        p->points = {from, to};
        p->data.ids = MpvIdsEx(MpvIds(7, 3, 1, index), 0, 0x10);
        p->data.type = dmLine;
        p->data.points = p->points.data();
        p->data.count = 2;
        pieces.push_back(std::move(p));
        return pieces.back()->data;
    }
    const magma::MpvData& line(std::uint16_t index, std::vector<TmPoint<int>> points)
    {
        const magma::MpvData& data = piece(index, points.front(), points.back());
        pieces.back()->points = std::move(points);
        pieces.back()->data.points = pieces.back()->points.data();
        pieces.back()->data.count = static_cast<int>(pieces.back()->points.size());
        return pieces.back()->data;
    }
    // The placed texts of every style, in order.
    std::vector<std::wstring> placed() const
    {
        std::vector<std::wstring> texts;
        for (const auto& [style, labels] : dynamite.paver().placed())
            for (const auto& label : labels)
                texts.push_back(label.text());
        return texts;
    }
};

TEST_F(DynamiteTest, TiltedViewsTakeOneLiftedHorizontalLabel)
{
    const laytext::paver& paver = dynamite.paver();
    EXPECT_EQ(dynamite.flags(), 0x1A0u);
    EXPECT_STREQ(dynamite.name(), "Dynamite");
    EXPECT_EQ(paver.paramGet(laytext::paver::simpleMode), 0);
    dynamite.setDynamiteMode(AccessorDynamite::Tilted);
    EXPECT_EQ(paver.paramGet(laytext::paver::simpleMode), 1);
    EXPECT_EQ(paver.paramGet(laytext::paver::simpleLift), 24);
    EXPECT_EQ(paver.paramGet(laytext::paver::straightPieces), 1);
    dynamite.setDynamiteMode(AccessorDynamite::Flat);
    EXPECT_EQ(paver.paramGet(laytext::paver::simpleMode), 0);
    EXPECT_EQ(paver.paramGet(laytext::paver::simpleLift), 0);
    EXPECT_EQ(paver.paramGet(laytext::paver::straightPieces), 1);
}

TEST_F(DynamiteTest, PiecesOfOneNameAreJoinedAndPlacedByName)
{
    // Three pieces of street 10 in a row and two of street 4, far apart.
    const std::uint16_t names[] = {10, 4, 10, 4, 10};
    const magma::MpvData* data[5];
    data[0] = &piece(0, {100, 100}, {180, 100});
    data[1] = &piece(1, {100, 600}, {180, 600});
    data[2] = &piece(2, {180, 100}, {260, 100});
    data[3] = &piece(3, {180, 600}, {260, 600});
    data[4] = &piece(4, {260, 100}, {340, 100});
    for (int i = 0; i < 5; ++i)
        retriever.seed(data[i]->ids, names[i], FullRetriever::_undef, false);
    dynamite.initScene(TmRect<int>(0, 0, 1000, 1000));
    ASSERT_TRUE(dynamite.initModel(*(*world.cabinet)[7], 0));
    for (const magma::MpvData* d : data)
        dynamite.addEntity(*d);
    dynamite.pave();
    const std::vector<std::wstring> texts = placed();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), L"n4");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), L"n10"), 1) << "one label over the joined pieces";
    EXPECT_EQ(texts.back(), L"n10");
}

TEST_F(DynamiteTest, OnlyTheModelsLabelDrawersPlace)
{
    // Category 7 has street names only: no road or house numbers although the texts exist;
    // a piece without a name gets nothing.
    const magma::MpvData& named = piece(0, {100, 100}, {400, 100});
    const magma::MpvData& unnamed = piece(1, {100, 500}, {400, 500});
    retriever.seed(named.ids, 3, 1, true);
    retriever.seed(unnamed.ids, FullRetriever::_undef, 2, true);
    dynamite.initScene(TmRect<int>(0, 0, 1000, 1000));
    ASSERT_TRUE(dynamite.initModel(*(*world.cabinet)[7], 0));
    dynamite.addEntity(named);
    dynamite.addEntity(unnamed);
    dynamite.pave();
    EXPECT_EQ(placed(), std::vector<std::wstring>{L"n3"});

    // Areas have no label drawers; a picture run without a point-name drawer places nothing.
    EXPECT_FALSE(dynamite.initModel(*(*world.cabinet)[20], 0));
}

} // namespace

namespace {

TEST_F(DynamiteTest, JoinedPiecesThatTurnBackAreNotLabelledAcrossTheTurn)
{
    // Two carriageways of one street leave the same point almost side by side: joined, the line
    // runs out along one and back along the other, and only the folded line is long enough for
    // the name.
    const magma::MpvData& out = line(0, {{300, 300}, {330, 300}, {360, 301}, {390, 303}});
    const magma::MpvData& back = line(1, {{300, 300}, {330, 304}, {360, 308}, {390, 312}});
    retriever.seed(out.ids, 12, FullRetriever::_undef, false);
    retriever.seed(back.ids, 12, FullRetriever::_undef, false);
    dynamite.initScene(TmRect<int>(0, 0, 1000, 1000));
    ASSERT_TRUE(dynamite.initModel(*(*world.cabinet)[7], 0));
    dynamite.addEntity(out);
    dynamite.addEntity(back);
    dynamite.pave();
    for (const auto& [style, placed] : dynamite.paver().placed())
        for (const auto& label : placed) {
            const std::vector<laytext_engine::fragment>& frags = label.best().frags();
            for (std::size_t i = 1; i < frags.size(); ++i) {
                const int ax = frags[i - 1].end().x - frags[i - 1].begin().x;
                const int bx = frags[i].end().x - frags[i].begin().x;
                EXPECT_GE(ax * bx, 0) << "a label folds back on itself";
            }
        }
}

} // namespace
