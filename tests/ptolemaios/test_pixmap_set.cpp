/*
 * Tests a list of pictures whose pixels lie in one shared pool, where each picture's region is
 * rounded up to a multiple of 64 pixels. The tests build pictures with a small fill helper, append
 * or reset them in the set, then compare contents, pixel addresses and the pool size. Since the
 * pool can move or be packed, earlier pictures are read again after such steps. Each test makes
 * its own set, so they can run in any order.
 */
#include "ptolemaios/pixmap_set.h"

#include <gtest/gtest.h>

namespace {

using ptolemaios::Pixmap;
using ptolemaios::PixmapData;
using ptolemaios::PixmapSet;
using velm::Colour;

Pixmap filled(int width, int height, const Colour& colour, TmPoint<int> hotSpot = TmPoint<int>(0, 0))
{
    Pixmap p(TmSize<int>(width, height));
    p.fillRect(colour);
    p.setHotSpot(hotSpot);
    return p;
}

TEST(PixmapSet, IndexesOutsideTheListGiveTheDefaultPicture)
{
    PixmapSet set;
    // Addresses are compared, so an equal copy of the default picture would not pass.
    EXPECT_EQ(&set[0], &Pixmap::m_default);
    set.append(TmSize<int>(2, 2), TmPoint<int>(1, 1));
    EXPECT_EQ(&set[1], &Pixmap::m_default);
    EXPECT_EQ(&set[-1], &Pixmap::m_default);
    EXPECT_EQ(set[0].size(), TmSize<int>(2, 2));
    EXPECT_EQ(set.edit(1), nullptr);
    set.reset(1, TmSize<int>(4, 4), TmPoint<int>(0, 0)); // past the end: nothing
    EXPECT_EQ(set.count(), 1);
}

TEST(PixmapSet, PicturesShareOnePoolInRegionsOf64Pixels)
{
    PixmapSet set;
    const Pixmap red = filled(3, 3, Colour(255, 0, 0), TmPoint<int>(1, 2));
    const Pixmap blue = filled(10, 7, Colour(0, 0, 255));
    EXPECT_EQ(set.append(red), 0);
    EXPECT_EQ(set.append(blue), 1);
    // 3 x 3 is 9 pixels, rounded up to 64; 10 x 7 is 70, rounded up to 128.
    EXPECT_EQ(set.poolSize(), 64 + 128);
    EXPECT_TRUE(set[0] == red);
    EXPECT_TRUE(set[1] == blue);

    // Growing past the region takes a new one at the end; many more pictures move the pool,
    // and every earlier picture still shows its own pixels.
    set.reset(0, filled(9, 8, Colour(0, 255, 0)));
    // 9 x 8 is 72 pixels, too many for the old 64, so 128 are added while the old region still
    // counts.
    EXPECT_EQ(set.poolSize(), 64 + 128 + 128);
    for (int i = 0; i < 200; ++i)
        set.append(filled(16, 16, Colour(static_cast<unsigned char>(i), 0, 0)));
    EXPECT_TRUE(set[0] == filled(9, 8, Colour(0, 255, 0)));
    EXPECT_TRUE(set[1] == blue);
    // Two pictures came before the loop, so index 150 holds the one made with i = 148.
    EXPECT_TRUE(set[150] == filled(16, 16, Colour(148, 0, 0)));

    // Shrinking keeps the region; suspend packs the pool.
    set.reset(0, TmSize<int>(1, 1), TmPoint<int>(1, 1));
    EXPECT_EQ(set[0].hotSpot(), TmPoint<int>(1, 1));
    set.suspend();
    // Packing drops the region picture 0 left behind and cuts its 128 to the 64 that one pixel
    // needs.
    EXPECT_EQ(set.poolSize(), 64 + 128 + 200 * 256);
    EXPECT_TRUE(set[1] == blue);
}

TEST(PixmapSet, RoomReservedTakesItsPicturesWithoutMovingThePool)
{
    // A label and its tinted copy: one pool taken at once.
    PixmapSet set;
    set.reserve(2, TmSize<int>(60, 20));
    set.append(filled(60, 20, Colour(200, 10, 10)));
    const Colour* first = set[0].pixels();
    set.append(filled(60, 20, Colour(10, 200, 10), TmPoint<int>(2, 3)));
    EXPECT_EQ(set[0].pixels(), first);
    // 60 x 20 is 1200 pixels, rounded up to 19 x 64 = 1216.
    EXPECT_EQ(set.poolSize(), 2 * 1216);
    EXPECT_EQ(set[0].pixel(59, 19), Colour(200, 10, 10));
    EXPECT_EQ(set[1].pixel(0, 0), Colour(10, 200, 10));
    EXPECT_EQ(set[1].hotSpot(), TmPoint<int>(2, 3));
    // Nothing, or no room, asked for: nothing taken.
    set.reserve(0, TmSize<int>(60, 20));
    set.reserve(3, TmSize<int>(0, 20));
    EXPECT_EQ(set.poolSize(), 2 * 1216);
}

TEST(PixmapSet, CopiesOwnTheirPixels)
{
    PixmapSet set;
    set.append(filled(2, 2, Colour(1, 2, 3), TmPoint<int>(2, 2)));
    set.append(TmSize<int>(0, 0), TmPoint<int>(0, 0));
    PixmapSet copy(set);
    ASSERT_EQ(copy.count(), 2);
    EXPECT_TRUE(copy[0] == set[0]);
    // Equal pictures at different addresses show that the pixels were copied, not shared.
    EXPECT_NE(copy[0].pixels(), set[0].pixels());
    EXPECT_TRUE(copy[1].isNull());
    copy.edit(0)->pixel(0, 0) = Colour(9, 9, 9);
    EXPECT_EQ(set[0].pixel(0, 0), Colour(1, 2, 3));
    copy.null();
    EXPECT_EQ(copy.count(), 0);
    EXPECT_EQ(copy.poolSize(), 0);
}

} // namespace
