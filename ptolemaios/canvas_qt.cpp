#include "ptolemaios/canvas_qt.h"

#include <QPainter>

namespace canvas {

CanvasQt::~CanvasQt() = default;

void CanvasQt::startDraw(const TmSize<int>& size)
{
    if (m_image && size.cx == m_width && size.cy == m_height && m_pixels)
        return;
    m_image.reset();
    setView(0, 0, nullptr);
    if (size.cx <= 0 || size.cy <= 0)
        return;
    m_image = std::make_unique<QImage>(size.cx, size.cy, QImage::Format_RGB32);
    if (m_image->isNull()) {
        m_image.reset();
        return;
    }
    // RGB32 rows are whole 32-bit words, so the image is exactly width × height pixels.
    setView(size.cx, size.cy, reinterpret_cast<velm::Colour*>(m_image->bits()));
}

void CanvasQt::copyMapTo(QPainter* painter, int x, int y) const
{
    if (painter && m_image)
        painter->drawImage(x, y, *m_image);
}

} // namespace canvas
