#pragma once

// The drawing tool that a map view hands to each of its accessors: a view of the canvas's
// pixels (it does not own them), the category layer with its vector atom, and the view's tracer.
// This is the part the overlays draw through; entity drawing builds on it.

#include "ptolemaios/canvas.h"
#include "ptolemaios/renderer.h"
#include "ptolemaios/vect_atom.h"

namespace magma {
class Tracer;
}

namespace ptolemaios {

class ROVENNA_EXPORT Eclipse : public PixmapData {
public:
    // Takes the canvas's size and pixels.
    Eclipse(Canvas& canvas, magma::Tracer& tracer);
    Eclipse(const Eclipse&) = delete;
    Eclipse& operator=(const Eclipse&) = delete;
    ~Eclipse() override;

    // Takes the canvas's current size and pixels, sizes the layer to them, and erases the canvas
    // with its background colour when asked.
    void init(bool erase);

    Canvas& canvas() const { return m_canvas; }
    magma::Tracer& tracer() const { return m_tracer; }
    Renderer& renderer() { return m_renderer; }
    VectAtom& vectAtom() { return m_vectAtom; }

    int weight() const { return m_vectAtom.weight() + m_renderer.weight() + 60; }
    void suspend();

private:
    void takeCanvas();

    Canvas& m_canvas;
    magma::Tracer& m_tracer;
    Renderer m_renderer;
    VectAtom m_vectAtom{m_renderer};
};

} // namespace ptolemaios
