#include "widgets/modern_style.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

QPen cosmeticPen(const QStyleOption* option, QPalette::ColorRole role)
{
    QPen pen(option->palette.brush(role), 0);
    pen.setCosmetic(true);
    return pen;
}

// One column (or row) of one-pixel dots every 4 pixels along the handle, starting at offset 4
// and staying below the far end less 4; dx, dy place each dot across the handle.
void drawDots(QPainter* painter, bool horizontal, int length, int dx, int dy)
{
    for (int offset = 4; offset < length - 1 - 4; offset += 4) {
        const int along = offset + (horizontal ? dy : dx);
        painter->drawPoint(horizontal ? QPoint(dx, along) : QPoint(along, dy));
    }
}

} // namespace

ModernStyle::ModernStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ModernStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    int x1, y1, x2, y2;
    option->rect.getCoords(&x1, &y1, &x2, &y2);
    const QPen dark = cosmeticPen(option, QPalette::Dark);
    const QPen light = cosmeticPen(option, QPalette::Light);
    const bool horizontal = option->state & State_Horizontal;

    switch (element) {
    case PE_FrameStatusBarItem:
        painter->save();
        painter->setPen(dark);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(QPoint(x1, y1), QPoint(x2, y2 - 1)));
        painter->setPen(light);
        painter->drawLine(x1, y2, x2 + 1, y2);
        painter->drawLine(x2 + 1, y2, x2 + 1, y1);
        painter->restore();
        return;
    case PE_IndicatorToolBarSeparator: {
        const QPen kept = painter->pen();
        if (horizontal) {
            painter->setPen(dark);
            painter->drawLine(x1, y1 + 3, x1, y2 - 4);
            painter->setPen(light);
            painter->drawLine(x2, y1 + 3, x2, y2 - 4);
        } else {
            painter->setPen(dark);
            painter->drawLine(x1 + 3, y1, x2 - 4, y1);
            painter->setPen(light);
            painter->drawLine(x1 + 3, y2, x2 - 4, y2);
        }
        painter->setPen(kept);
        return;
    }
    case PE_IndicatorToolBarHandle: {
        // Dots are placed relative to the handle, so a handle away from the corner (a
        // right-to-left toolbar) still gets them inside its rectangle.
        const int length = horizontal ? option->rect.height() : option->rect.width();
        if (length <= 4)
            return;
        painter->save();
        painter->translate(x1, y1);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(light);
        drawDots(painter, horizontal, length, 1, 1);
        painter->setPen(dark);
        drawDots(painter, horizontal, length, 0, 0);
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
}

void ModernStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    if (element != CE_DockWidgetTitle) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    painter->save();
    const auto* dock = qstyleoption_cast<const QStyleOptionDockWidget*>(option);
    if (dock && !dock->title.isEmpty()) {
        int x1, y1, x2, y2;
        option->rect.getCoords(&x1, &y1, &x2, &y2);
        const int d = painter->fontMetrics().descent();
        drawItemText(painter, QRect(QPoint(x1 + d + 3, y1), QPoint(x2 - d - 4, y2 - 1)),
                     Qt::AlignLeft | Qt::AlignVCenter, option->palette, option->state & State_Enabled, dock->title,
                     QPalette::WindowText);
    }
    painter->restore();
}

void ModernStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const
{
    const auto* slider = control == CC_Slider ? qstyleoption_cast<const QStyleOptionSlider*>(option) : nullptr;
    if (!slider) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (slider->subControls & SC_SliderGroove) {
        QStyleOptionSlider groove(*slider);
        groove.subControls &= ~SC_SliderHandle;
        QProxyStyle::drawComplexControl(control, &groove, painter, widget);
    }
    if (slider->subControls & SC_SliderHandle) {
        const QRect handle = subControlRect(CC_Slider, slider, SC_SliderHandle, widget);
        if (handle.isValid()) {
            painter->drawPixmap(handle.topLeft(), QPixmap(QStringLiteral(":pics/sliderHandle.png")));
            return;
        }
    } else if (slider->subControls & SC_SliderGroove) {
        return; // complete already; drawing the groove twice would darken its edges
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect ModernStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                  const QWidget* widget) const
{
    const QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    if (control == CC_Slider && subControl == SC_SliderHandle)
        return QRect(rect.topLeft(), QSize(16, 16));
    return rect;
}

int ModernStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_SliderLength)
        return 16;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize ModernStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                    const QWidget* widget) const
{
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_Slider)
        result.setHeight(16);
    return result;
}
