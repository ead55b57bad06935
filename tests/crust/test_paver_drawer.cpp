#include "crust/accessor_dynamite.h"
#include "crust/full_retriever.h"
#include "crust/paver_drawer.h"
#include "tests/crust/view_fixture.h"

#include <gtest/gtest.h>

using crust::PaverDrawer;
using P = ptolemaios::Properties;

namespace {

struct PaverDrawerTest : ::testing::Test {
    crust_test::ViewWorld world;
    crust::FullRetriever retriever;
    crust::AccessorDynamite owner{retriever};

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
    for (const Case c : {Case{12, 8, 10}, Case{7, 7, 7}, Case{2, 1, 1}}) {
        PaverDrawer label(owner, text(c.size, c.smallest));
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
    std::unique_ptr<laytext::category> copy(font.createNewCopy());
    EXPECT_EQ(copy->width6b(L"ab"), font.width6b(L"ab"));
}

} // namespace
