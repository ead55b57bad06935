#pragma once

// Direction arrows along lines of the map: a shaft of a width in metres that follows the zoom,
// and a dart head at the last point, drawn with an opacity over the map.

#include "common/geometry/vector_c.h"
#include "ptolemaios/accessor.h"
#include "ptolemaios/renderer_table.h"

#include <vector>

namespace ptolemaios {

class Renderer;
class VectAtom;

// One arrow over its own copy of the points (earth coordinates); an arrow without points is a
// free slot of its set.
class ROVENNA_EXPORT ArrowVector : public geometry::VectorC {
public:
    ArrowVector();
    ArrowVector(const ArrowVector& other);
    ArrowVector& operator=(const ArrowVector& other);
    ~ArrowVector() override;

    bool setPoints(const TmPoint<int>* points, unsigned count) override;
    bool isFree() const { return m_count == 0; }

    int width() const { return m_width; }
    void setWidth(int width) { m_width = width; }
    int opacity() const { return m_opacity; }
    void setOpacity(int opacity) { m_opacity = opacity; }
    // The arrow colour, its half-bright form for the outline, and the default colour.
    void setColour(const velm::Colour& colour);
    const RendererTable& table() const { return m_table; }

private:
    std::vector<TmPoint<int>> m_points;
    int m_width = 26;
    int m_opacity = 120;
    RendererTable m_table;
};

class ROVENNA_EXPORT AccessorArrows : public Accessor {
public:
    AccessorArrows();
    ~AccessorArrows() override;

    // Takes the first free slot, else a new one; the line's points are copied.
    int addArrow(const geometry::VectorC& line, int width, const velm::Colour& colour, int opacity);
    // An index that names no arrow is left alone.
    void removeArrow(int index);
    void setArrowWidth(int index, int width);
    void setArrowOpacity(int index, int opacity);
    void setArrowColour(int index, const velm::Colour& colour);
    // Every arrow becomes a free slot.
    void reset();

    int count() const { return static_cast<int>(m_arrows.size()); }
    const ArrowVector& arrow(int index) const { return m_arrows[static_cast<std::size_t>(index)]; }

    bool draw(Eclipse& eclipse, const magma::ViewBase& view) const override;

private:
    ArrowVector* named(int index);
    void drawArrow(const ArrowVector& arrow, Eclipse& eclipse, const magma::ViewBase& view) const;

    std::vector<ArrowVector> m_arrows;
};

} // namespace ptolemaios
