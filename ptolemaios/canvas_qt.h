#pragma once

// The canvas of the map widgets: its pixels are the bits of a QImage in Format_RGB32, written as
// velm::Colour values (0x??RRGGBB), which that format shows directly. The image is never
// converted to another format: the top byte carries the colour's flags, which RGB32 ignores.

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

    // Draws the whole image with its top-left corner at (x, y); nothing before the first redraw.
    void copyMapTo(QPainter* painter, int x, int y) const;
    // The image of the last redraw, or null before the first.
    const QImage* image() const { return m_image.get(); }

private:
    std::unique_ptr<QImage> m_image;
};

} // namespace canvas
