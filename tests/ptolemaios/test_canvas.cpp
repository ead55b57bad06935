/*
 * Checks that the canvas and its QImage are two views of the same pixels. startDraw sets the size
 * and has to come before any drawing; erase then fills with the background colour, and single
 * pixels are written through references. The image is read back to see the result, or painted into
 * a second image that stands for a window.
 */
#include "ptolemaios/canvas_qt.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

using canvas::CanvasQt;
using velm::Colour;

TEST(CanvasQt, SameSizeKeepsTheImageAndANewSizeReplacesIt)
{
    CanvasQt canvas;
    EXPECT_TRUE(canvas.isNull());
    EXPECT_EQ(canvas.image(), nullptr);
    canvas.startDraw(TmSize<int>(5, 3));
    ASSERT_FALSE(canvas.isNull());
    canvas.setColourBackground(Colour(10, 20, 30));
    canvas.erase();
    canvas.pixel(4, 2) = Colour(200, 100, 50).setBlink(true);
    // Both addresses are kept to show that a second startDraw of the same size allocates nothing
    // new.
    const velm::Colour* pixels = canvas.pixels();
    const QImage* image = canvas.image();

    canvas.startDraw(TmSize<int>(5, 3));
    EXPECT_EQ(canvas.pixels(), pixels);
    EXPECT_EQ(canvas.image(), image);
    // The pixels are the image's bits, shown as written (flags in the top byte ignored).
    EXPECT_EQ(canvas.image()->format(), QImage::Format_RGB32);
    EXPECT_EQ(canvas.image()->pixel(4, 2), qRgb(200, 100, 50));
    EXPECT_EQ(canvas.image()->pixel(0, 0), qRgb(10, 20, 30));

    canvas.startDraw(TmSize<int>(6, 3));
    EXPECT_EQ(canvas.size(), TmSize<int>(6, 3));
    EXPECT_EQ(reinterpret_cast<const uchar*>(canvas.pixels()), canvas.image()->constBits());
    // One zero dimension is enough to make the canvas null again.
    canvas.startDraw(TmSize<int>(0, 3));
    EXPECT_TRUE(canvas.isNull());
}

TEST(CanvasQt, EraseFillsEveryPixelAndSkipsAnEmptyCanvas)
{
    CanvasQt canvas;
    canvas.setColourBackground(Colour(1, 2, 3));
    canvas.erase(); // no image yet: nothing
    canvas.startDraw(TmSize<int>(1, 1));
    canvas.erase();
    EXPECT_EQ(canvas.pixel(0, 0), Colour(1, 2, 3));
    canvas.startDraw(TmSize<int>(3, 4));
    canvas.erase();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(canvas.pixel(x, y), Colour(1, 2, 3));
}

TEST(CanvasQt, CopyMapToPaintsTheWholeImage)
{
    CanvasQt canvas;
    canvas.startDraw(TmSize<int>(2, 2));
    canvas.setColourBackground(Colour(0, 128, 0));
    canvas.erase();
    canvas.pixel(1, 1) = Colour(255, 0, 0);
    QImage window(4, 4, QImage::Format_RGB32);
    window.fill(Qt::white);
    {
        // The inner scope ends the painter before the window's pixels are read. With the offset
        // (1, 2), canvas pixel (1, 1) lands on (2, 3).
        QPainter painter(&window);
        canvas.copyMapTo(&painter, 1, 2);
    }
    EXPECT_EQ(window.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(window.pixel(1, 2), qRgb(0, 128, 0));
    EXPECT_EQ(window.pixel(2, 3), qRgb(255, 0, 0));
}

} // namespace
