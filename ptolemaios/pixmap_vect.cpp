#include "ptolemaios/pixmap_vect.h"

#include "common/geometry/border.h"
#include "magma/view_base.h"

namespace ptolemaios {

namespace {

TmRect<int> boundingBox(const TmPoint<int>* points, unsigned count)
{
    geometry::Border border;
    border.init(points, count);
    return border.rect();
}

TmRect<int> widened(const TmRect<int>& rect, int n)
{
    return TmRect<int>(rect.x0 - n, rect.y0 - n, rect.x1 + n, rect.y1 + n);
}

} // namespace

PixmapVect::PixmapVect() = default;

PixmapVect::PixmapVect(const TmSize<int>& size, const velm::Colour* pixels) : Pixmap(size, pixels)
{
    fitLayer();
}

PixmapVect::PixmapVect(const PixmapVect& source) : Pixmap(source.size(), source.pixels())
{
    setHotSpot(source.hotSpot());
    fitLayer();
}

PixmapVect::~PixmapVect() = default;

void PixmapVect::init(const TmSize<int>& size)
{
    Pixmap::init(size);
    fitLayer();
}

void PixmapVect::resize(const TmSize<int>& size, const velm::Colour& colour)
{
    Pixmap::resize(size, colour);
    fitLayer();
}

void PixmapVect::null()
{
    Pixmap::null();
    fitLayer();
}

void PixmapVect::drawLine(const TmPoint<int>* points, unsigned count, int width, unsigned char value)
{
    if (count < 2 || width < 1)
        return;
    m_atom.setModel(value);
    m_renderer.enlargePlayground(widened(boundingBox(points, count), (width + 1) / 2));
    if (width <= 4) {
        m_atom.doThinLine(points, count, width);
        return;
    }
    magma::Tracer tracer;
    for (unsigned i = 0; i + 1 < count; ++i) {
        if (!tracer.setSegment(points + i, width))
            continue;
        m_atom.edgePolygon(tracer.segmentPoints(), 4);
        m_atom.doScanLine();
        m_atom.doCircle(points[i], width);
    }
    m_atom.doCircle(points[count - 1], width);
}

void PixmapVect::drawArea(const TmPoint<int>* points, unsigned count, unsigned char value)
{
    if (count < 3)
        return;
    m_atom.setModel(value);
    m_renderer.enlargePlayground(boundingBox(points, count));
    m_atom.edgePolygon(points, count);
    m_atom.doScanLine();
}

void PixmapVect::drawCircle(const TmPoint<int>& centre, int diameter, unsigned char value)
{
    m_atom.setModel(value);
    m_atom.doCircle(centre, diameter);
    const int half = (diameter + 1) / 2;
    m_renderer.enlargePlayground(TmRect<int>(centre.x - half, centre.y - half, centre.x + half, centre.y + half));
}

} // namespace ptolemaios
