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

// One arrow: its points (earth coordinates) lie in the pool of its set. An arrow without points
// is a free slot of its set.
class ROVENNA_EXPORT ArrowVector : public geometry::VectorC {
public:
    ArrowVector();
    ~ArrowVector() override;

    bool isFree() const { return m_count == 0; }

    int width() const { return m_width; }
    void setWidth(int width) { m_width = width; }
    int opacity() const { return m_opacity; }
    void setOpacity(int opacity) { m_opacity = opacity; }
    // The arrow colour, its half-bright form for the outline, and the default colour.
    void setColour(const velm::Colour& colour);
    const RendererTable& table() const { return m_table; }

private:
    friend class ArrowSet;

    std::size_t m_offset = 0;
    int m_width = 26;
    int m_opacity = 120;
    RendererTable m_table;
};

// Arrows by index over one pool of points. A new arrow takes the first free slot, else a new one;
// its points go behind the pool's fill mark, and when they do not fit the pool is packed again
// with room for the points in use and the new ones, in whole blocks of kBlock points. Removing an
// arrow packs the pool once fewer than half of the points behind the fill mark are in use.
class ROVENNA_EXPORT ArrowSet {
public:
    static constexpr std::size_t kBlock = 512;

    ArrowSet() = default;
    ArrowSet(const ArrowSet&) = delete;
    ArrowSet& operator=(const ArrowSet&) = delete;

    int add(const geometry::VectorC& line);
    // An index past the end or a free slot is left alone.
    void remove(int index);
    void clear(bool release);

    int count() const { return static_cast<int>(m_arrows.size()); }
    ArrowVector& operator[](int index) { return m_arrows[static_cast<std::size_t>(index)]; }
    const ArrowVector& operator[](int index) const { return m_arrows[static_cast<std::size_t>(index)]; }
    std::size_t fillMark() const { return m_fill; }
    std::size_t poolSize() const { return m_pool.size(); }

private:
    // Packs the points in use to the front of a pool of at least `room` points.
    void pack(std::size_t room);
    void rebase();

    std::vector<ArrowVector> m_arrows;
    std::vector<TmPoint<int>> m_pool;
    std::size_t m_fill = 0;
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

    int count() const { return m_arrows.count(); }
    const ArrowVector& arrow(int index) const { return m_arrows[index]; }
    const ArrowSet& arrows() const { return m_arrows; }

    bool draw(Eclipse& eclipse, const magma::ViewBase& view) const override;

private:
    ArrowVector* named(int index);
    void drawArrow(const ArrowVector& arrow, Eclipse& eclipse, const magma::ViewBase& view) const;

    ArrowSet m_arrows;
};

} // namespace ptolemaios
