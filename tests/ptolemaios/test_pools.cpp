/*
 * Exercises the value scaler, the keyed cache and the pools that hand out pictures, patterns and
 * accessors, with no rendering involved. Each test builds its own object and then calls it in a
 * fixed order, because the later expectations rest on the state left by earlier calls: which key
 * was used last, which entry is pinned, which ids were already given out. The picture test also
 * writes real image files to a temporary folder, since pixmaps are loaded from disk when asked
 * for.
 */
#include "tests/support/test_support.h"

#include "ptolemaios/accessor.h"
#include "ptolemaios/lru_cache.h"
#include "ptolemaios/pools.h"
#include "ptolemaios/zoom_cache.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace ptolemaios;

TEST(ZoomCache, SizesFollowTheZoom)
{
    ZoomCache cache;
    struct Case {
        int value, shrink, zoom, expected;
    };
    // The neutral zoom is 1000, and shrink is the percentage lost at each doubling of it: 12 at 50
    // % gives 6 at 2000 and 24 at 500. Fractions are cut: 5 at 4000 is two halvings, 1.25, hence
    // 1.
    const Case cases[] = {
        {12, 50, 2000, 6},
        {12, 50, 500, 24},
        {12, 50, 1000, 12},
        {12, 0, 7777, 12},
        {5, 50, 4000, 1},
        {8, 50, 8000, 1},
        // No meaningful power: the value stays.
        {12, 100, 500, 12},
        {12, 120, 2000, 12},
        {12, -5, 2000, 12},
        {12, 50, 0, 12},
        {12, 50, -3, 12},
        // Huge growth is clamped rather than overflowing.
        {30000, 99, 1, 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cache.zoomise(c.value, c.shrink, c.zoom), c.expected) << c.value << " " << c.shrink << " " << c.zoom;
    // Answers repeat from the cache and after a change of zoom.
    EXPECT_EQ(cache.zoomise(12, 50, 2000), 6);
    EXPECT_EQ(cache.zoomise(12, 50, 2000), 6);
    // A cached answer belongs to one zoom: the same value and shrink must now give 12, not the 6
    // just stored.
    EXPECT_EQ(cache.zoomise(12, 50, 1000), 12);
}

TEST(LruCache, EvictsTheLeastRecentlyUsedRemovableEntry)
{
    LruCache<int, int> cache(16);
    for (int i = 0; i < 16; ++i)
        cache.add(i, i * 10, true);
    int value = 0;
    EXPECT_TRUE(cache(0, value)); // 0 is now recent: 1 is the oldest
    EXPECT_EQ(value, 0);
    cache.add(16, 160, true);
    EXPECT_FALSE(cache.isCached(1));
    EXPECT_TRUE(cache.isCached(0));
    EXPECT_TRUE(cache.isCached(16));

    // A present key keeps its first value.
    cache.add(16, 999, true);
    // The one-argument call returns a pointer to the stored value, or null for an absent key, so
    // only a key known to be present may be dereferenced.
    EXPECT_EQ(*cache(16), 160);
    EXPECT_EQ(cache(42), nullptr);
}

TEST(LruCache, PinnedEntriesStayAndShrinkingKeepsTheRecentOnes)
{
    // The limit counts removable entries alone: five of them fit beside the pinned 100 without an
    // eviction.
    LruCache<int, int> cache(5);
    cache.add(100, 1, false);
    for (int i = 0; i < 5; ++i)
        cache.add(i, i, true);
    EXPECT_FALSE(cache.isRemovable(100));
    cache(0); // order of use now 1, 2, 3, 4, 0
    EXPECT_TRUE(cache.setMaxSize(2));
    EXPECT_TRUE(cache.isCached(100));
    EXPECT_TRUE(cache.isCached(4));
    EXPECT_TRUE(cache.isCached(0));
    // Two removable entries, 4 and 0, plus the pinned one that the limit ignores.
    EXPECT_EQ(cache.size(), 3u);

    // Unpinning needs room: the least recently used removable entry goes.
    cache.add(7, 7, true);
    EXPECT_FALSE(cache.isCached(4));
    EXPECT_TRUE(cache.setRemovable(100, true));
    // Unpinned, 100 counts against the limit of 2 along with 0 and 7, so 0, the least recently
    // used, is dropped.
    EXPECT_FALSE(cache.isCached(0));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_FALSE(cache.setRemovable(55, false));
    EXPECT_TRUE(cache.setRemovable(7, false));
    // Clearing with false spares pinned entries, here 7; true removes those as well.
    cache.clear(false);
    EXPECT_TRUE(cache.isCached(7));
    EXPECT_FALSE(cache.isCached(100));
    cache.clear(true);
    EXPECT_EQ(cache.size(), 0u);
}

TEST(PoolPicture, IdsByFileAndTintAndEvictionUnderTheBudget)
{
    orbisk::test::TempDir dir;
    for (const char* name : {"a.png", "b.png"}) {
        QImage image(4, 3, QImage::Format_ARGB32);
        image.fill(qRgb(90, 90, 90));
        ASSERT_TRUE(image.save(QString::fromStdString((dir / name).string())));
    }
    const std::wstring a = (dir / "a.png").wstring();
    const std::wstring b = (dir / "b.png").wstring();
    PoolPicture pool;
    const unsigned red = pool.idPicture(a.c_str(), velm::Colour(255, 0, 0));
    EXPECT_NE(pool.idPicture(a.c_str(), velm::Colour(0, 0, 255)), red);
    // An id stands for a file together with its tint, so a.png holds two ids and asking again for
    // red finds the first one.
    EXPECT_EQ(pool.idPicture(a.c_str(), velm::Colour(255, 0, 0)), red);
    const unsigned plain = pool.idPicture(b.c_str(), velm::Colour());
    EXPECT_EQ(pool.numPictures(), 3);

    // A bare name lies in the archive of the picture folder.
    pool.setPicturePath(L"/maps/pictures/");
    const unsigned bare = pool.idPicture(L"sign.png", velm::Colour());
    EXPECT_EQ(pool.pictureFile(bare), L"/maps/pictures/poi.mca\\sign.png");
    // A missing file shows as the default picture.
    EXPECT_EQ(pool.picturePixmap(bare).size(), Pixmap::m_default.size());
    EXPECT_EQ(pool.picturePixmap(99).size(), Pixmap::m_default.size());
    EXPECT_EQ(pool.pictureFile(99), L"");

    // A budget of 1 byte is below any picture here, yet the one being asked for must still load: 4
    // × 3 pixels at 4 bytes make the 48 counted below.
    pool.resetPictureCache(1);
    EXPECT_EQ(pool.picturePixmap(red).size(), TmSize<int>(4, 3));
    EXPECT_EQ(pool.usedPictureCache(), 48);
    EXPECT_EQ(pool.picturePixmap(plain).pixel(0, 0), velm::Colour(90, 90, 90));
    EXPECT_EQ(pool.usedPictureCache(), 48);                                   // only the picture asked for last stays
    EXPECT_NE(pool.picturePixmap(red).pixel(0, 0), velm::Colour(90, 90, 90)); // reloaded, tinted
    EXPECT_EQ(pool.usedPictureCache(), 48);

    // With room for both, neither picture pushes the other out: 2 × 48 = 96.
    pool.resetPictureCache(PoolPicture::kInitialLimit);
    pool.picturePixmap(plain);
    pool.picturePixmap(red);
    EXPECT_EQ(pool.usedPictureCache(), 96);
}

TEST(PoolPattern, BuiltInsNamesAndNewTexts)
{
    PoolPattern pool;
    EXPECT_EQ(pool.numPatterns(), 13);
    EXPECT_EQ(pool.idPattern(L"cross"), 6u);
    // A built-in pattern is found by its text as well as by its name; an empty, null or unknown
    // name falls back to id 0.
    EXPECT_EQ(pool.idPattern(L"R,8,8,11110000000000001111000000000000"), 2u);
    EXPECT_EQ(pool.idPattern(L""), 0u);
    EXPECT_EQ(pool.idPattern(nullptr), 0u);
    EXPECT_EQ(pool.idPattern(L"Xylophone"), 0u);
    EXPECT_EQ(pool.idPattern(fsDot), 12u);
    EXPECT_EQ(pool.idPattern(fsSolid), 0u);
    EXPECT_EQ(pool.idPattern(fsNull), 1u);
    const unsigned fresh = pool.idPattern(L"R,2,2,26");
    // The built-ins take ids 0 to 12, so the first new text gets 13, and the same text later finds
    // that id again.
    EXPECT_EQ(fresh, 13u);
    EXPECT_EQ(pool.idPattern(L"R,2,2,26"), fresh);
    EXPECT_EQ(pool.embosser(fresh).type(), Embosser::Type(1));
    EXPECT_EQ(&pool.embosser(500), &pool.embosser(0));
}

TEST(PoolAccessor, DrawingOrderAndReordering)
{
    Accessor first("first", 0x10), second("second", 0x10), third("third", 0x10);
    Accessor low("low", 0x05), tour("tour", Accessor::kTour);
    PoolAccessor pool;
    pool.registerAccessor(first);
    pool.registerAccessor(tour);
    pool.registerAccessor(second);
    pool.registerAccessor(third);
    pool.registerAccessor(low);
    // The lower number is drawn first, and accessors of equal number keep their order of
    // registration.
    EXPECT_EQ(pool.orderList(), "low,first,second,third,tour");
    EXPECT_EQ(pool.animatedCount(), 1);
    EXPECT_EQ(pool.findAccessor("second"), &second);
    EXPECT_EQ(pool.findAccessor("none"), nullptr);

    pool.unregisterAccessor(low);
    pool.unregisterAccessor(tour);
    EXPECT_EQ(pool.animatedCount(), 0);
    pool.setOrderList("second,first");
    EXPECT_EQ(pool.orderList(), "second,first,third");
    // With a single known name there is nothing to reorder, and the unknown one is ignored.
    pool.setOrderList("third,unknown");
    EXPECT_EQ(pool.orderList(), "second,first,third");
    // These two already stand in the order asked for; second, which is not named, keeps its place
    // in front.
    pool.setOrderList("first,third");
    EXPECT_EQ(pool.orderList(), "second,first,third");
}
