#include "ptolemaios/eclipse.h"

namespace ptolemaios {

Eclipse::Eclipse(Canvas& canvas, magma::Tracer& tracer) : m_canvas(canvas), m_tracer(tracer)
{
    takeCanvas();
}

Eclipse::~Eclipse() = default;

void Eclipse::takeCanvas()
{
    setView(m_canvas.width(), m_canvas.height(), m_canvas.pixels());
}

void Eclipse::init(bool erase)
{
    takeCanvas();
    m_renderer.resize(size());
    if (erase)
        m_canvas.erase();
}

void Eclipse::suspend()
{
    m_vectAtom.suspend();
    m_renderer.suspend();
}

} // namespace ptolemaios
