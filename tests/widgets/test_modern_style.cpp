/*
 * Draws single style elements into transparent images and compares pixels, so that a change in
 * position, colour or extent is noticed. Each test gives the style an option with known colours
 * and a known rectangle, ends the painter and then reads the image. Two cases work with whole
 * widgets: a slider whose rendered handle is compared with its picture, and a complete window that
 * is only captured as a screenshot.
 */
#include "tests/widgets/widgets_test_support.h"
#include "widgets/modern_style.h"

#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStatusBar>
#include <QStyleOption>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage has undefined contents, and the tests take any pixel with non-zero alpha as
    // drawn, so the fill is essential.
    image.fill(Qt::transparent);
    return image;
}

// The points that the drawing made non-transparent.
QList<QPoint> drawn(const QImage& image)
{
    QList<QPoint> points;
    // Points are gathered row by row and from left to right within a row. Expected lists are
    // compared with their order, so they have to be written the same way.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                points << QPoint(x, y);
    return points;
}

QStyleOption option(const QRect& rect, bool horizontal)
{
    QStyleOption opt;
    opt.rect = rect;
    // The horizontal flag tells the style the direction of the toolbar, not the shape of the
    // handle: with it set, the dots run downwards.
    opt.state = QStyle::State_Enabled | (horizontal ? QStyle::State_Horizontal : QStyle::State_None);
    // Dark and light get fixed, clearly different values, so a pixel tells which of the two the
    // style used.
    opt.palette.setColor(QPalette::Dark, QColor(0x40, 0x40, 0x40));
    opt.palette.setColor(QPalette::Light, QColor(0xFF, 0xFF, 0xFF));
    return opt;
}

TEST(ModernStyle, DrawsTheSliderHandlePictureAtSixteenBySixteen)
{
    ModernStyle style;
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderLength), 16);

    QSlider slider(Qt::Horizontal);
    slider.setStyle(&style);
    slider.setRange(0, 100);
    slider.setValue(40);
    slider.resize(140, 24);
    EXPECT_EQ(slider.sizeHint().height(), 16);
    // The option is filled by hand because the slider's own initStyleOption() is protected. Range
    // and position must repeat those of the slider, or the computed handle would not lie where
    // render() draws it.
    QStyleOptionSlider opt;
    opt.initFrom(&slider);
    opt.orientation = Qt::Horizontal;
    opt.minimum = 0;
    opt.maximum = 100;
    opt.sliderPosition = opt.sliderValue = 40;
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    const QRect handle = style.subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &slider);
    ASSERT_EQ(handle.size(), QSize(16, 16));

    QImage image = blank(slider.width(), slider.height());
    slider.render(&image);
    const QImage picture = QImage(":pics/sliderHandle.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(16, 16));
    int opaque = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Partly transparent pixels mix with the groove behind them, so only fully opaque ones
            // can be compared exactly.
            if (qAlpha(picture.pixel(x, y)) != 255)
                continue;
            ++opaque;
            ASSERT_EQ(image.pixel(handle.x() + x, handle.y() + y), picture.pixel(x, y)) << x << "," << y;
        }
    }
    // Guards the loop above: a picture with hardly any opaque pixels would pass it without
    // comparing much. 150 is more than half of the 256 pixels.
    EXPECT_GT(opaque, 150);

    // Only the groove outside the handle: no handle-coloured pixels beyond the 16 columns.
    QImage groove = blank(slider.width(), slider.height());
    {
        // The painter has its own block so that it has finished before the image is read.
        QPainter painter(&groove);
        opt.subControls = QStyle::SC_SliderGroove;
        style.drawComplexControl(QStyle::CC_Slider, &opt, &painter, &slider);
    }
    EXPECT_NE(groove.pixel(handle.center()), picture.pixel(8, 8));
}

TEST(ModernStyle, ToolbarHandlesAreDottedAndSmallOnesStayEmpty)
{
    ModernStyle style;
    for (const bool horizontal : {true, false}) {
        QImage image = blank(40, 40);
        QPainter painter(&image);
        // The length that counts is the side along the dots: the height, 4, for a horizontal
        // toolbar and the width, 4, for a vertical one. The first offset, 4, is not below 4 - 1 -
        // 4 = -1, so no dot is drawn.
        const QRect small = horizontal ? QRect(2, 2, 8, 4) : QRect(2, 2, 4, 8);
        const QStyleOption opt = option(small, horizontal);
        style.drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &opt, &painter);
        painter.end();
        EXPECT_TRUE(drawn(image).isEmpty()) << horizontal;
    }

    // Handles 20 long at (10, 5): offsets 4, 8 and 12 stay below 20 - 1 - 4. The dots lie in the
    // handle wherever it stands, dark on its edge and light one pixel in.
    struct Case {
        bool horizontal;
        QRect rect;
        QList<QPoint> dots;
    };
    // In the first case offset 4 gives a dark dot at (10, 5 + 4) and a light one at (11, 10). In
    // the second the offsets are added to x, giving (14, 5) and (15, 6).
    const QList<Case> cases{
        {true, QRect(10, 5, 8, 20), {{10, 9}, {11, 10}, {10, 13}, {11, 14}, {10, 17}, {11, 18}}},
        {false, QRect(10, 5, 20, 8), {{14, 5}, {18, 5}, {22, 5}, {15, 6}, {19, 6}, {23, 6}}},
    };
    for (const Case& c : cases) {
        QImage image = blank(40, 40);
        QPainter painter(&image);
        const QStyleOption opt = option(c.rect, c.horizontal);
        style.drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &opt, &painter);
        painter.end();
        EXPECT_EQ(drawn(image), c.dots) << c.horizontal;
        // In both cases the scan order puts a dark dot first and a light one last, so the two ends
        // of the list are enough to check the colours.
        EXPECT_EQ(image.pixel(c.dots[0]), qRgb(0x40, 0x40, 0x40)) << c.horizontal;
        EXPECT_EQ(image.pixel(c.dots.back()), qRgb(0xFF, 0xFF, 0xFF)) << c.horizontal;
    }
}

TEST(ModernStyle, SeparatorsAndStatusFramesAreTwoToneLines)
{
    ModernStyle style;
    QImage image = blank(20, 20);
    QPainter painter(&image);
    // The area is two columns wide: column 4 gets the dark line and column 5 the light one. The
    // line keeps clear of both ends, with rows 3 and 15 drawn and rows 2 and 16 empty.
    const QStyleOption separator = option(QRect(4, 0, 2, 20), true);
    style.drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &separator, &painter);
    painter.end();
    EXPECT_EQ(image.pixel(4, 3), qRgb(0x40, 0x40, 0x40));
    EXPECT_EQ(image.pixel(5, 15), qRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(qAlpha(image.pixel(4, 2)), 0);
    EXPECT_EQ(qAlpha(image.pixel(4, 16)), 0);

    QImage frame = blank(20, 20);
    // The same painter can start on another image because it was ended on the first.
    painter.begin(&frame);
    const QStyleOption section = option(QRect(0, 0, 10, 10), true);
    style.drawPrimitive(QStyle::PE_FrameStatusBarItem, &section, &painter);
    painter.end();
    // Dark above and to the left, light below and to the right: a sunken section.
    EXPECT_EQ(frame.pixel(0, 0), qRgb(0x40, 0x40, 0x40));
    EXPECT_EQ(frame.pixel(5, 0), qRgb(0x40, 0x40, 0x40));
    EXPECT_EQ(frame.pixel(0, 8), qRgb(0x40, 0x40, 0x40));
    EXPECT_EQ(frame.pixel(5, 9), qRgb(0xFF, 0xFF, 0xFF));
    // The right-hand line stands at x = 10, one column beyond the last column, 9, of the
    // rectangle, while the lower line lies on its last row, 9. The image is made larger than the
    // section so this column can be read.
    EXPECT_EQ(frame.pixel(10, 3), qRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(qAlpha(frame.pixel(5, 5)), 0);
}

TEST(ModernStyle, DockTitlesArePlainTextAndAnEmptyTitleDrawsNothing)
{
    ModernStyle style;
    QStyleOptionDockWidget dock;
    dock.rect = QRect(0, 0, 120, 20);
    dock.state = QStyle::State_Enabled;
    dock.palette.setColor(QPalette::WindowText, Qt::black);
    QImage image = blank(120, 20);
    QPainter painter(&image);
    style.drawControl(QStyle::CE_DockWidgetTitle, &dock, &painter);
    painter.end();
    // The image is still blank after this, so it can be used for the next drawing without a new
    // fill.
    EXPECT_TRUE(drawn(image).isEmpty());

    dock.title = "Vehicles";
    painter.begin(&image);
    style.drawControl(QStyle::CE_DockWidgetTitle, &dock, &painter);
    // The left margin depends on the font, so it is computed from the painter's metrics, which are
    // available only while the painter is active.
    const int left = painter.fontMetrics().descent() + 3;
    painter.end();
    const QList<QPoint> text = drawn(image);
    ASSERT_FALSE(text.isEmpty());
    for (const QPoint& p : text)
        EXPECT_GE(p.x(), left);
}

TEST(ModernStyle, AWindowInTheModernLook)
{
    // Declared before the window and so destroyed after it; setStyle() does not take ownership,
    // and the widgets point to this object until they are gone.
    ModernStyle style;
    QMainWindow window;
    auto* toolbar = window.addToolBar("Map");
    toolbar->addAction("Zoom in");
    toolbar->addAction("Zoom out");
    toolbar->addSeparator();
    toolbar->addAction("Pushpin");
    auto* dock = new QDockWidget("Vehicles", &window);
    dock->setWidget(new QPlainTextEdit("Truck 7\nVan 2"));
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    auto* centre = new QWidget;
    auto* layout = new QVBoxLayout(centre);
    layout->addWidget(new QLabel("Zoom"));
    layout->addWidget(new QSlider(Qt::Horizontal));
    layout->addStretch();
    window.setCentralWidget(centre);
    window.statusBar()->addWidget(new QLabel("Ready"));
    window.statusBar()->addPermanentWidget(new QLabel("1:50000"));
    window.setStyle(&style);
    // A style set on a widget is not passed on to its children, so it is given to each of them.
    // This has to come after the window is fully built, or later widgets would keep the default
    // look.
    for (QWidget* child : window.findChildren<QWidget*>())
        child->setStyle(&style);
    window.resize(420, 240);
    orbisk::test::screenshot(&window, "modern_style");
}

} // namespace
