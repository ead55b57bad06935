#pragma once

// The widget style of the "modern" look: Fusion with a flat frame around status bar sections,
// dotted toolbar handles, two-line toolbar separators, dock widget titles drawn as plain text,
// and sliders whose handle is a 16 by 16 picture (":pics/sliderHandle.png").

#include "common/rovenna_export.h"

#include <QProxyStyle>

class ROVENNA_EXPORT ModernStyle : public QProxyStyle {
    Q_OBJECT

public:
    ModernStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
};
