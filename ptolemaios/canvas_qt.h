#pragma once

// The canvas of the map widgets: its pixels are the bits of a QImage in Format_RGB32, written as
// velm::Colour values (0x??RRGGBB). The image is never converted to another format: the top byte
// carries the colour's flags. Qt reads that format as 0xffRRGGBB, so the flags would become
// transparency on a surface with alpha (a window in a workspace, a grab); what is shown and
// captured is a copy with the top byte set.

#include "ptolemaios/canvas.h"

#include <QImage>

#include <memory>

class QPainter;

namespace canvas {

class ROVENNA_EXPORT CanvasQt : public ptolemaios::Canvas {
public:
    CanvasQt() = default;
    ~CanvasQt() override;

    // The same size keeps the image and what it shows; another size makes a new image.
    void startDraw(const TmSize<int>& size) override;
    void finishDraw() override {}

    // Device pixels of the image to a pixel of the painter's (a scaled screen's 2): the image
    // then covers its size divided by the ratio where it is drawn.
    void setPixelRatio(double ratio) { m_ratio = ratio > 0.0 ? ratio : 1.0; }
    double pixelRatio() const { return m_ratio; }
    // Draws the whole image with its top-left corner at (x, y); nothing before the first redraw.
    void copyMapTo(QPainter* painter, int x, int y) const;
    // The image of the last redraw, or null before the first.
    const QImage* image() const { return m_image.get(); }
    // The image of the last redraw as Qt shows it (every pixel opaque); null before the first.
    QImage shownImage() const;

private:
    std::unique_ptr<QImage> m_image;
    // The opaque copy of the last paint, kept so that repeated paints do not allocate.
    mutable QImage m_shown;
    double m_ratio = 1.0;
};

} // namespace canvas
