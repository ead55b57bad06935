/*
 * Checks how a text label shrinks, measures characters and strings, and reports per-character
 * advances. The fixture builds a text drawer from a size, a smallest size and an effect, and each
 * label is constructed from that drawer and the shared owner. Expected values are either worked
 * out by hand or rebuilt from the label's own single-character widths and kerning. One label is
 * refreshed repeatedly with other drawers, so widths left over from an earlier font or size would
 * show up as a mismatch.
 */
#include "crust/accessor_dynamite.h"
#include "crust/full_retriever.h"
#include "crust/paver_drawer.h"
#include "tests/crust/view_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

using crust::PaverDrawer;
using P = ptolemaios::Properties;

namespace {

struct PaverDrawerTest : ::testing::Test {
    crust_test::ViewWorld world;
    crust::FullRetriever retriever;
    // Must stay declared after retriever: members are initialised in declaration order, and this
    // one is built from it.
    crust::AccessorDynamite owner{retriever};

    // Uses EXPECT because gtest's ASSERT macros need a function returning void; a rejected
    // parameter is reported, but the drawer is still returned.
    ptolemaios::Drawer text(int size, int smallest, int effect = P::DefaultTextEffect)
    {
        ptolemaios::Drawer drawer(*world.album, dmText, dpStreetName, dsVisible, 0);
        EXPECT_TRUE(drawer.setParam(P::HeightMin, smallest));
        EXPECT_TRUE(drawer.setParam(P::Height, size));
        EXPECT_TRUE(drawer.setParam(P::TextEffect, effect));
        return drawer;
    }
};

TEST_F(PaverDrawerTest, ShrinksBySixSeventhsDownToTheSmallestSize)
{
    struct Case {
        int size;
        int smallest;
        int shrunk;
    };
    // 12 * 6 / 7 is 10.28, cut to 10; 7 would become 6 but is held at its smallest size 7; 2 gives
    // 1.71, cut to 1.
    for (const Case c : {Case{12, 8, 10}, Case{7, 7, 7}, Case{2, 1, 1}}) {
        PaverDrawer label(owner, text(c.size, c.smallest));
        // Asked before shrink(), which changes the size being compared.
        EXPECT_EQ(label.canShrink(), c.size != c.smallest) << c.size;
        label.shrink();
        EXPECT_EQ(label.param(P::Height, 0), c.shrunk) << c.size;
    }
}

TEST_F(PaverDrawerTest, MeasuresFixedAdvancesAndFontGlyphs)
{
    // Low byte 3 of the effect: every character three times the label size.
    PaverDrawer fixed(owner, text(10, 8, P::DefaultTextEffect | 3));
    EXPECT_EQ(fixed.width6b(L"abc"), 90u);
    EXPECT_EQ(fixed.width6b(L'a'), 30u);
    PaverDrawer font(owner, text(12, 8));
    EXPECT_GT(font.height6b(), 0u);
    EXPECT_EQ(font.width6b(L"ab"), font.width6b(L'a') + font.width6b(L'b'));
    EXPECT_GT(font.width6b(L"W"), font.width6b(L"i"));
    // A box around the text needs room.
    PaverDrawer boxed(owner, text(12, 8, 0x29000000));
    EXPECT_EQ(boxed.horzBordDist6b(), 192u);
    EXPECT_EQ(boxed.vertBordDist6b(), 64u);
    EXPECT_EQ(font.horzBordDist6b(), 0u);
    // The caller owns the copy, so the unique_ptr deletes it.
    std::unique_ptr<laytext::category> copy(font.createNewCopy());
    EXPECT_EQ(copy->width6b(L"ab"), font.width6b(L"ab"));
}

} // namespace

TEST_F(PaverDrawerTest, AdvancesKeptPerTextFollowTheLabelsFontAndSize)
{
    // The placement lays a label by its characters' advances with the kerning to the next; a
    // style keeps them per text, and a new size or face of the label is measured anew.
    const std::wstring name = L"Avenue Wagram";
    const auto measured = [&](const PaverDrawer& label) {
        std::vector<int> widths;
        // The last character has no successor and so gets no kerning; a negative sum counts as 0.
        for (std::size_t i = 0; i < name.size(); ++i)
            widths.push_back(std::max(static_cast<int>(label.width6b(name[i])) +
                                          (i + 1 < name.size() ? label.kerning6b(name[i], name[i + 1]) : 0),
                                      0));
        return widths;
    };
    const auto sum = [](const std::vector<int>& widths) { return std::accumulate(widths.begin(), widths.end(), 0); };
    PaverDrawer label(owner, text(12, 8));
    std::vector<int> small, again;
    label.advances6b(name, small);
    label.advances6b(name, again);
    EXPECT_EQ(small, measured(label));
    EXPECT_EQ(again, small);

    label.refresh(text(20, 8));
    std::vector<int> large;
    label.advances6b(name, large);
    EXPECT_EQ(large, measured(label));
    // Guards against both sides of the comparison above still using size 12.
    EXPECT_GT(sum(large), sum(small));

    ptolemaios::Drawer mono = text(20, 8);
    ASSERT_TRUE(mono.setParam(P::FontFace, std::wstring(L"DejaVu Sans Mono")));
    label.refresh(mono);
    std::vector<int> fixedPitch;
    label.advances6b(L"iW", fixedPitch);
    // Stops the test before the indexing below if the count is wrong.
    ASSERT_EQ(fixedPitch.size(), 2u);
    EXPECT_EQ(fixedPitch[0], fixedPitch[1]);
    // The vector still holds the size 20 widths, so equality also shows that old contents are
    // replaced, not appended to.
    label.advances6b(name, large);
    EXPECT_EQ(large, measured(label));

    // Fixed advances: three times the label size each.
    label.refresh(text(10, 8, P::DefaultTextEffect | 3));
    label.advances6b(L"ab", fixedPitch);
    EXPECT_EQ(fixedPitch, (std::vector<int>{30, 30}));
}
