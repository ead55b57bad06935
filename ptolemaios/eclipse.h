#pragma once

// The drawing tool that a map view hands to each of its accessors. It turns map entities, already
// in canvas pixels, into pixels with the drawer of their model: lines and areas of one category go
// into the 8-bit category layer and are composed into the canvas when the category closes (with
// frames, raster patterns and the farm's opacity); icons and texts are painted at once. In a
// tilted view line widths and icon sizes follow the perspective through the view's tracer.
//
// Calling order for one category: openCategory, then per run of one model changeDrawer and the
// entities, then closeCategory. The tool views the canvas's pixels and does not own them.

#include "ptolemaios/canvas.h"
#include "ptolemaios/drawer.h"
#include "ptolemaios/renderer.h"
#include "ptolemaios/text_atom.h"
#include "ptolemaios/vect_atom.h"

#include "common/geometry/vector_c.h"
#include "magma/view_base.h"

#include <string>

namespace ptolemaios {

class Album;

class ROVENNA_EXPORT Eclipse : public PixmapData {
public:
    // Takes the canvas's size and pixels; texts use the album's font pool.
    Eclipse(Album& album, Canvas& canvas, magma::Tracer& tracer);
    Eclipse(const Eclipse&) = delete;
    Eclipse& operator=(const Eclipse&) = delete;
    ~Eclipse() override;

    // Forgets drawer and farm, takes the canvas's current size and pixels, sizes the layer to them,
    // and erases the canvas with its background colour when asked.
    void init(bool erase);

    // The layer takes lines for meaning line, areas for meaning area, nothing otherwise.
    void openCategory(DataMeaning meaning, const DrawerFarm& farm);
    // In area mode the areas gathered so far are filled first, so each model keeps its own bit.
    void changeDrawer(const Drawer& drawer);
    void addLine(const geometry::VectorC& polyline);
    void addArea(const geometry::VectorC& polygon);
    void addIcon(const TmPoint<int>& point);
    // The size an icon drawer gives its picture at that scale (percent, times the face's pixel
    // ratio as the drawer's own scale is), within the drawer's limits, in the pixels the face
    // draws; empty without a picture.
    static TmSize<int> iconSize(const Drawer& drawer, int scale);
    static TmSize<int> iconSize(const Drawer& drawer);
    // With a clip only the letters that may reach it are drawn (see TextAtom::drawText). Gives
    // the rectangle of the text's box grown by its outline; empty when there is no text.
    TmRect<int> addText(const std::wstring& text, const TmPoint<int>& point, const TmSize<int>& direction,
                        TextAtom::Layers layers = TextAtom::BothLayers, const TmRect<int>* clip = nullptr);
    // Composes the category's layer into the canvas and leaves the layer in mode 0.
    void closeCategory();
    // Where the canvas's top-left pixel lies in the map's pixels, so that raster patterns keep
    // their place on the map in a moved picture or in a part drawn alone; (0, 0) by default.
    void setPatternOrigin(const TmPoint<int>& origin) { m_patternOrigin = origin; }
    // The canvas as a part of a larger picture (see VectAtom::setWindow); empty: the canvas.
    void setWindow(const TmRect<int>& window) { m_vectAtom.setWindow(window); }
    // Swaps the pixels of blinking colours to their highlight form and back; false when the state
    // does not change or there are no pixels.
    bool blink(bool on);

    Album& album() const { return m_album; }
    Canvas& canvas() const { return m_canvas; }
    magma::Tracer& tracer() const { return m_tracer; }
    Renderer& renderer() { return m_renderer; }
    VectAtom& vectAtom() { return m_vectAtom; }
    TextAtom& textAtom() { return m_textAtom; }
    const Drawer* drawer() const { return m_drawer; }
    const DrawerFarm* farm() const { return m_farm; }
    bool blinkState() const { return m_blinkState; }

    int weight() const { return m_textAtom.weight() + m_vectAtom.weight() + m_renderer.weight() + 60; }
    void suspend();

private:
    void takeCanvas();
    bool tilted() const { return !m_tracer.is2D(); }
    void fillPolygon(const TmPoint<int>* points, unsigned count);
    void roundLine(const geometry::VectorC& line, int width, int end, magma::Tracer& tracer, bool tilt);
    void thickLine(const geometry::VectorC& line, int width, int end, magma::Tracer& tracer, bool tilt);
    void roundJoint(const TmPoint<int>& vertex, int width, magma::Tracer& tracer, bool tilt);
    void cap(const magma::Tracer::CapData& data, int end, bool tilt);

    Album& m_album;
    Canvas& m_canvas;
    magma::Tracer& m_tracer;
    // Plan-view outlines for drawers that keep flat lines in a tilted view.
    magma::Tracer m_flatTracer;
    Renderer m_renderer;
    VectAtom m_vectAtom{m_renderer};
    TextAtom m_textAtom;
    bool m_blinkState = false;
    TmPoint<int> m_patternOrigin{0, 0};
    const Drawer* m_drawer = nullptr;
    const DrawerFarm* m_farm = nullptr;
};

} // namespace ptolemaios
