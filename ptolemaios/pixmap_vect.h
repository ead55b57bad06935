#pragma once

// A picture drawn as vectors: lines, areas and circles go into an 8-bit layer of its own
// (always the picture's size, in line mode, so the value drawn last wins), and colourise turns
// that layer into the picture's pixels through a colour table. The compass rose and the symbols
// of line patterns are drawn this way.

#include "ptolemaios/pixmap.h"
#include "ptolemaios/renderer.h"
#include "ptolemaios/vect_atom.h"

#include <memory>

namespace ptolemaios {

class ROVENNA_EXPORT PixmapVect : public Pixmap {
public:
    PixmapVect();
    explicit PixmapVect(const TmSize<int>& size, const velm::Colour* pixels = nullptr);
    // The pixels are copied; the layer is new and empty.
    PixmapVect(const PixmapVect& source);
    PixmapVect& operator=(const PixmapVect&) = delete;
    ~PixmapVect() override;

    void init(const TmSize<int>& size) override;
    void resize(const TmSize<int>& size, const velm::Colour& colour) override;
    void null() override;

    // Nothing for fewer than 2 points or a width below 1; widths above 4 as filled segments with
    // round joins, narrower ones as thin lines.
    void drawLine(const TmPoint<int>* points, unsigned count, int width, unsigned char value);
    // The filled polygon; nothing for fewer than 3 points.
    void drawArea(const TmPoint<int>* points, unsigned count, unsigned char value);
    void drawCircle(const TmPoint<int>& centre, int diameter, unsigned char value);

    void framise() { m_renderer.framise(); }
    // The layer becomes pixels through the table, and is cleared.
    void colourise(const RendererTable& table) { m_renderer.copyTo(*this, table); }

    // The drawing layer (its values are model + 1).
    Renderer& layer() { return m_renderer; }

private:
    void fitLayer() { m_renderer.resize(size()); }

    Renderer m_renderer{dmLine};
    VectAtom m_atom{m_renderer};
};

} // namespace ptolemaios
