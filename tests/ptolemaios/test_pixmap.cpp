/*
 * These checks build small pictures from rows of characters, run one Pixmap operation on them and
 * compare the outcome either pixel by pixel or as rows of characters again. picture() and rows()
 * are inverses for the four known colours, so expected results can be written down and read as
 * drawings. Hot spots matter throughout: a copy places the source's hot spot, not its corner, on
 * the given target point. Later steps within a test often work on the picture the earlier ones
 * left behind, so their order is part of the expectation.
 */
#include "ptolemaios/pixmap.h"

#include "tests/support/test_support.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ptolemaios::Pixmap;
using ptolemaios::PixmapData;
using velm::Colour;

const Colour kEmpty;
const Colour kRed(255, 0, 0);
const Colour kBlue(0, 0, 255);
const Colour kWhite(255, 255, 255);

// A picture from rows of characters: '.' empty, 'r' red, 'b' blue, 'w' white.
Pixmap picture(const std::vector<std::string>& rows, TmPoint<int> hotSpot = TmPoint<int>(0, 0))
{
    // The first row sets the width, so there must be at least one row and no later row may be
    // shorter than the first.
    Pixmap result(TmSize<int>(static_cast<int>(rows[0].size()), static_cast<int>(rows.size())));
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x) {
            const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            result.pixel(x, y) = c == 'r' ? kRed : c == 'b' ? kBlue : c == 'w' ? kWhite : kEmpty;
        }
    // The point is checked against the picture's size, so it can be set only once the picture has
    // its size.
    result.setHotSpot(hotSpot);
    // Copy construction gives an empty picture (CopyConstructionIsEmptyAndAssignmentCopies), so
    // the result has to reach the caller by elision or a move, never by a copy.
    return result;
}

std::vector<std::string> rows(const PixmapData& p)
{
    std::vector<std::string> result;
    for (int y = 0; y < p.height(); ++y) {
        std::string row;
        for (int x = 0; x < p.width(); ++x) {
            const Colour c = p.pixel(x, y);
            // A blended or otherwise unexpected colour turns into '?', which no expected drawing
            // contains, so it shows up as a mismatch.
            row += c.isEmpty() ? '.' : c == kRed ? 'r' : c == kBlue ? 'b' : c == kWhite ? 'w' : '?';
        }
        result.push_back(row);
    }
    return result;
}

TEST(Pixmap, HotSpotTakesOnlyPointsWithinTheFarEdges)
{
    Pixmap p(TmSize<int>(8, 6));
    // The far edge counts as inside: on 8 × 6 the point (8, 6) is accepted although no pixel lies
    // there.
    p.setHotSpot(TmPoint<int>(8, 6));
    EXPECT_EQ(p.hotSpot(), TmPoint<int>(8, 6));
    // One step too far right, one left of zero, one too far down. A refused point leaves the
    // earlier hot spot standing instead of being clamped.
    for (const TmPoint<int> rejected : {TmPoint<int>(9, 0), TmPoint<int>(-1, 2), TmPoint<int>(0, 7)}) {
        p.setHotSpot(rejected);
        EXPECT_EQ(p.hotSpot(), TmPoint<int>(8, 6));
    }
}

TEST(Pixmap, OpaquePixelsAreFoundRelativeToTheHotSpot)
{
    const Pixmap& ball = Pixmap::m_default;
    ASSERT_EQ(ball.size(), TmSize<int>(8, 8));
    // The point asked for is added to the hot spot: (0, 0) reads pixel (4, 4), (-4, -4) reads (0,
    // 0), and (4, -4) would read (8, 0), one column past the last.
    EXPECT_EQ(ball.hotSpot(), TmPoint<int>(4, 4));
    EXPECT_TRUE(ball.isPixelOpaque(TmPoint<int>(0, 0)));
    EXPECT_FALSE(ball.isPixelOpaque(TmPoint<int>(-4, -4))); // transparent corner
    EXPECT_FALSE(ball.isPixelOpaque(TmPoint<int>(4, -4)));  // (width - hot x, 0): outside
    EXPECT_EQ(ball.pixel(2, 2), Colour(0xF6, 0xAF, 0x84));
    EXPECT_FALSE(Pixmap().isPixelOpaque(TmPoint<int>(0, 0)));

    // With the hot spot at (1, 1), point (0, 0) reads the empty pixel (1, 1) and (-1, -1) reads
    // the red pixel (0, 0).
    Pixmap hollow = picture({"rr", "r."}, TmPoint<int>(1, 1));
    EXPECT_FALSE(hollow.isPixelOpaque(TmPoint<int>(0, 0)));
    EXPECT_TRUE(hollow.isPixelOpaque(TmPoint<int>(-1, -1)));
}

TEST(Pixmap, TintRunsDarkPixelsFromBlackAndLightOnesToWhite)
{
    Pixmap source(TmSize<int>(4, 1));
    source.pixel(0, 0) = Colour(0, 0, 0);
    source.pixel(2, 0) = kWhite;
    // A pixel of luminance 77 R + 151 G + 28 B exactly 128 × 256.
    for (unsigned r = 0; r < 256 && source.pixel(1, 0).isEmpty(); ++r)
        for (unsigned g = 0; g < 256; ++g)
            if (77 * r + 151 * g == 32768) {
                // The first hit is r = 51, g = 191: 77 × 51 + 151 × 191 = 3927 + 28841 = 32768.
                // The break leaves just the inner loop; the outer one ends because the pixel is no
                // longer empty.
                source.pixel(1, 0) = Colour(static_cast<unsigned char>(r), static_cast<unsigned char>(g), 0);
                break;
            }
    ASSERT_FALSE(source.pixel(1, 0).isEmpty());

    const Pixmap tinted(source, kRed.setBlink(true), 128);
    // Only the colour bits are compared, as the tinted black may carry others, such as blink.
    EXPECT_EQ(tinted.pixel(0, 0).value() & Colour::kRgbMask, 0u);
    EXPECT_EQ(tinted.pixel(1, 0), kRed.setBlink(true));
    // The light end stops one short of pure white in green and blue, so the expected value is not
    // kWhite.
    EXPECT_EQ(tinted.pixel(2, 0), Colour(255, 254, 254).setBlink(true));
    // Pixel 3 was never written, so it is still empty, and tinting must not give it a colour.
    EXPECT_TRUE(tinted.pixel(3, 0).isEmpty());

    // An empty tint colour makes this constructor a plain copy of the pixels.
    const Pixmap untinted(source, kEmpty, 128);
    EXPECT_TRUE(untinted == source);
}

TEST(Pixmap, PlainCopyClipsToTheTargetAndPassesOverEmptyPixels)
{
    Pixmap target = picture({"bbbb", "bbbb", "bbbb"});
    const Pixmap stamp = picture({"r.", "rr"}, TmPoint<int>(1, 1));
    // The stamp's corner falls on (-1, -1), so just its pixel (1, 1) reaches the target, at (0,
    // 0). At (4, 3) the corner falls on (3, 2) and just its pixel (0, 0) is left.
    stamp.copyTo(target, TmPoint<int>(0, 0));
    stamp.copyTo(target, TmPoint<int>(4, 3));
    EXPECT_EQ(rows(target), (std::vector<std::string>{"rbbb", "bbbb", "bbbr"}));

    Pixmap half = picture({"w"});
    // White at strength 128 over blue: red and green rise from 0 to 128, blue is 255 on both sides
    // and stays.
    half.copyTo(target, TmPoint<int>(1, 1), 128);
    EXPECT_EQ(target.pixel(1, 1), Colour(128, 128, 255));
}

TEST(Pixmap, ScaledCopySamplesAreas)
{
    // One pixel to 2 × 2: four pixels of its colour at full coverage.
    Pixmap target = picture({"bbb", "bbb", "bbb"});
    picture({"r"}).copyTo(target, TmPoint<int>(0, 0), 255, TmSize<int>(2, 2));
    EXPECT_EQ(rows(target), (std::vector<std::string>{"rrb", "rrb", "bbb"}));

    // 2 × 1 with one empty pixel to 1 × 1: half coverage blends the colour half way.
    Pixmap one = picture({"b"});
    picture({"w."}).copyTo(one, TmPoint<int>(0, 0), 255, TmSize<int>(1, 1));
    EXPECT_EQ(one.pixel(0, 0), Colour(127, 127, 255));
}

TEST(Pixmap, ReductionsBeyondThirtyTwoSampleTheWholeSource)
{
    // 100 × 70 to 1 × 1 (more than 32 rows and columns per target pixel): the left half red,
    // the right half blue, so the mean is exact only when every column is sampled.
    Pixmap big(TmSize<int>(100, 70));
    // Each half holds 3500 pixels, so the mean of red and of blue is 127.5, cut to 127. None of
    // the white target may shine through.
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x)
            big.pixel(x, y) = x < 50 ? kRed : kBlue;
    Pixmap dot = picture({"w"});
    big.copyTo(dot, TmPoint<int>(0, 0), 255, TmSize<int>(1, 1));
    EXPECT_EQ(dot.pixel(0, 0), Colour(127, 0, 127));
}

TEST(Pixmap, RotationBelowAThousandthIsAPlainCopyAndItsShadowFallsUnderThePicture)
{
    // Even sizes sample whole pixels (odd ones blend across half pixels).
    const Pixmap stamp = picture({"rb..", "wrrb"}, TmPoint<int>(2, 1));
    Pixmap plain = picture({"....", "....", "...."});
    Pixmap turned = picture({"....", "....", "...."});
    // Hot spot (2, 1) placed on (2, 1) puts the corner at (0, 0), so the stamp covers rows 0 and 1
    // and row 2 stays untouched.
    stamp.copyTo(plain, TmPoint<int>(2, 1));
    stamp.copyTo(turned, TmPoint<int>(2, 1), 255, 0.0005, false);
    EXPECT_TRUE(plain == turned);

    // The silhouette: black exactly where the plain copy put opaque pixels.
    Pixmap shadow = picture({"wwww", "wwww", "wwww"});
    stamp.copyTo(shadow, TmPoint<int>(2, 1), 255, 0.0005, true);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(shadow.pixel(x, y), plain.pixel(x, y).isEmpty() ? kWhite : Colour(0, 0, 0)) << x << "," << y;
}

TEST(Pixmap, QuarterAndHalfTurnsKeepEveryPixel)
{
    // A positive angle turns clockwise on the screen (y down).
    const Pixmap bar = picture({"rbww", "wwwr"}, TmPoint<int>(2, 1));
    Pixmap quarter = picture({"......", "......", "......", "......", "......", "......"});
    // An offset (dx, dy) from the hot spot becomes (-dy, dx). The red pixel (0, 0) has offset (-2,
    // -1), which turns into (1, -2) and lands on (4, 1).
    bar.copyTo(quarter, TmPoint<int>(3, 3), 255, std::acos(-1.0) / 2, false);
    EXPECT_EQ(rows(quarter), (std::vector<std::string>{"......", "...wr.", "...wb.", "...ww.", "...rw.", "......"}));

    const Pixmap stamp = picture({"rbbb", "wwww", "wwww", "wwwr"}, TmPoint<int>(2, 2));
    Pixmap half = picture({"......", "......", "......", "......", "......", "......"});
    // Half a turn negates both offsets: red pixel (0, 0) goes from (-2, -2) to (2, 2) and lands on
    // (5, 5), and red pixel (3, 3) lands on (2, 2).
    stamp.copyTo(half, TmPoint<int>(3, 3), 255, std::acos(-1.0), false);
    EXPECT_EQ(rows(half), (std::vector<std::string>{"......", "......", "..rwww", "..wwww", "..wwww", "..bbbr"}));
}

TEST(Pixmap, EllipsesFillAndFrameThePixelsInside)
{
    Pixmap p(TmSize<int>(4, 4));
    p.fillEllipse(kRed);
    EXPECT_EQ(rows(p), (std::vector<std::string>{".rr.", "rrrr", "rrrr", ".rr."}));
    // The frame recolours just the rim of the same ellipse, so the inner 2 × 2 stays red and the
    // corners stay empty.
    p.frameEllipse(kBlue);
    EXPECT_EQ(rows(p), (std::vector<std::string>{".bb.", "brrb", "brrb", ".bb."}));
    p.frameRect(kWhite);
    EXPECT_EQ(rows(p), (std::vector<std::string>{"wwww", "wrrw", "wrrw", "wwww"}));
}

TEST(Pixmap, ResizeKeepsTheTopLeftAndInitEmpties)
{
    Pixmap p = picture({"rb", "br"}, TmPoint<int>(1, 1));
    // Row 0 survives, the new third column takes the fill colour, and hot spot (1, 1) still fits
    // because the far edge of a height of 1 is allowed.
    p.resize(TmSize<int>(3, 1), kWhite);
    EXPECT_EQ(rows(p), (std::vector<std::string>{"rbw"}));
    EXPECT_EQ(p.hotSpot(), TmPoint<int>(1, 1));
    // A size with a zero side is refused and leaves the picture as it was.
    p.resize(TmSize<int>(0, 5), kWhite);
    EXPECT_EQ(p.size(), TmSize<int>(3, 1));
    p.init(TmSize<int>(1, 2));
    EXPECT_EQ(rows(p), (std::vector<std::string>{".", "."}));
    EXPECT_EQ(p.hotSpot(), TmPoint<int>(1, 1));
    p.null();
    EXPECT_TRUE(p.isNull());
}

TEST(Pixmap, CopyConstructionIsEmptyAndAssignmentCopies)
{
    const Pixmap source = picture({"rb"}, TmPoint<int>(2, 1));
    const Pixmap copied(source);
    EXPECT_TRUE(copied.isNull());
    EXPECT_EQ(copied.size(), TmSize<int>(0, 0));
    Pixmap assigned;
    assigned = source;
    EXPECT_TRUE(assigned == source);
    // Assignment must give the copy its own pixel buffer, or the write below would change the
    // source as well.
    EXPECT_NE(assigned.pixels(), source.pixels());
    assigned.pixel(0, 0) = kWhite;
    EXPECT_TRUE(assigned != source);

    Pixmap window = picture({"...", "..."});
    // The two numbers are where reading starts in the source: from (1, 1) there is just "br", and
    // target pixels beyond it keep their value.
    window.copyFrom(picture({"wrb", "bbr"}), 1, 1);
    EXPECT_EQ(rows(window), (std::vector<std::string>{"br.", "..."}));
}

TEST(Pixmap, BitmapDumpOpensWithTheSamePixels)
{
    orbisk::test::TempDir dir;
    // Odd width: rows of 9 bytes padded to 12.
    Pixmap p = picture({"rb.", "wbr"});
    p.pixel(1, 1) = Colour(10, 20, 30);
    const auto path = dir / "picture.bmp";
    p.dump(filedriver::FilePath(path.wstring()));
    const QImage image(QString::fromStdString(path.string()));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const Colour c = p.pixel(x, y);
            // The bitmap has no empty pixels; they are written as white.
            const QRgb expected = c.isEmpty() ? qRgb(255, 255, 255) : qRgb(c.rValue(), c.gValue(), c.bValue());
            EXPECT_EQ(image.pixel(x, y), expected) << x << "," << y;
        }
    // 54 bytes of headers, then two rows of 12 bytes each.
    EXPECT_EQ(orbisk::test::readFile(path).size(), 54u + 12 * 2);

    // A folder that does not exist: logged, nothing thrown.
    EXPECT_NO_THROW(p.dump(filedriver::FilePath((dir / "missing" / "x.bmp").wstring())));
}

} // namespace
