/*
 * Holds the pixels of a map view in a QImage and shows them through an opaque copy. startDraw()
 * points the canvas at the image's bits; shownImage() refreshes the copy, which copyMapTo()
 * paints.
 */
#include "ptolemaios/canvas_qt.h"

#include <QPainter>

#include <cstddef>
#include <cstdint>

namespace canvas {

CanvasQt::~CanvasQt() = default;

void CanvasQt::startDraw(const TmSize<int>& size)
{
    if (m_image && size.cx == m_width && size.cy == m_height && m_pixels)
        return;
    m_image.reset();
    // The view is cleared along with the image, so an empty size or a failed allocation leaves a
    // null canvas, not a dangling pointer.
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

QImage CanvasQt::shownImage() const
{
    if (!m_image)
        return QImage();
    if (m_shown.size() != m_image->size())
        m_shown = QImage(m_image->size(), QImage::Format_RGB32);
    const auto* from = reinterpret_cast<const std::uint32_t*>(m_image->constBits());
    // bits() detaches the copy if a caller still holds an earlier result, which therefore keeps
    // its pixels.
    auto* to = reinterpret_cast<std::uint32_t*>(m_shown.bits());
    const std::size_t count = static_cast<std::size_t>(m_image->width()) * static_cast<std::size_t>(m_image->height());
    for (std::size_t i = 0; i < count; ++i)
        to[i] = from[i] | 0xFF000000u;
    m_shown.setDevicePixelRatio(m_ratio);
    return m_shown;
}

void CanvasQt::copyMapTo(QPainter* painter, int x, int y) const
{
    if (painter && m_image)
        painter->drawImage(x, y, shownImage());
}

} // namespace canvas
