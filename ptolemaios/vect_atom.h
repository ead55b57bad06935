#pragma once

// Draws primitives into a category layer (Renderer): thin polylines with brushes one to four
// pixels wide (Bresenham), filled circles and ellipses, and polygons filled together by a scan
// line over an edge table in 16.16 fixed point (even-odd: where polygons of one fill overlap
// twice, there is a hole); a fill of a few edges (a thick line's segment) walks them row by row
// without the table, to the same pixels. In line mode the current value is written, in area
// mode ORed in.
// Every primitive is clipped to the layer; the playground is the caller's to enlarge.
//
// Edges keep 32-bit rows and 64-bit positions, and rows outside the layer are skipped without
// being walked, so polygons far beyond the layer or spanning wide rows fill correctly and in
// time bounded by the layer.

#include "magma/clipper.h"
#include "ptolemaios/renderer.h"

#include <cstdint>
#include <vector>

namespace ptolemaios {

class ROVENNA_EXPORT VectAtom {
public:
    explicit VectAtom(Renderer& renderer);
    VectAtom(const VectAtom&) = delete;
    VectAtom& operator=(const VectAtom&) = delete;
    virtual ~VectAtom();

    TmSize<int> size() const { return m_renderer.size(); }
    // The layer value of the model: model + 1 in line mode, 1 << model in area mode (models past
    // the layer's reach share the last value).
    void setModel(unsigned short model);
    std::uint8_t value() const { return m_value; }

    // The layer as a part of a larger picture: the rectangle (in layer pixels, corners as a
    // layer's width and height) that picture covers. Thin lines are cut at its edges, not at the
    // layer's, so that the layer's pixels are those of the larger picture; an empty rectangle
    // (the default) is the layer itself.
    void setWindow(const TmRect<int>& window) { m_window = window; }

    // The polyline with brush kind 1 to 4 (lines one to four pixels wide); another kind stamps
    // only the start pixel of each segment.
    void doThinLine(const TmPoint<int>* points, unsigned count, int kind);
    // The pixels whose centres lie strictly within diameter / 2 of the centre point.
    void doCircle(const TmPoint<int>& centre, int diameter);
    // The pixels whose centres lie in the ellipse of that size, boundary included.
    void doEllipse(const TmPoint<int>& centre, const TmSize<int>& size);
    // Adds the polygon's edges (closing it) to the edges of the next fill; gives the rectangle of
    // its points (the invalid point left out), as geometry::VectorC::border does.
    TmRect<int> edgePolygon(const TmPoint<int>* points, unsigned count);
    // Fills everything added since the last fill.
    void doScanLine();

    void suspend();
    int weight() const;

private:
    struct EdgeGlobal {
        int yTop;
        int yBottom;
        std::int64_t x;    // 16.16 at yTop
        std::int64_t dxdy; // 16.16
    };
    struct EdgeActive {
        int yBottom;
        std::int64_t x;
        std::int64_t dxdy;
    };

    // Up to this many edges fill without the table (see fillFew).
    static constexpr std::size_t kFewEdges = 8;
    // The side of the layer whose edges doScanLine left out (see there): a row left with an odd
    // number of edges is open towards it.
    enum class Open { None, Left, Right };

    void drawSegment(TmPoint<int> from, TmPoint<int> to);
    void fillFew(int height, Open open);
    // Fills a row's spans between its edges' columns (columnOf(i), in order), and from the open
    // side to the nearest edge where the edges are odd in number.
    template <typename ColumnOf> void fillRow(int row, std::size_t count, Open open, ColumnOf columnOf);
    void fillDisc(const TmPoint<int>& centre, int diameter);
    void fillSpan(int y, int first, int last);
    template <typename Int, typename Inside>
    void fillOval(const TmPoint<int>& centre, std::int64_t halfWidth, std::int64_t halfHeight, Inside inside);
    template <typename T> static void reserveStep(std::vector<T>& table);

    Renderer& m_renderer;
    std::uint8_t m_value = 0;
    int m_lineKind = 1;
    TmRect<int> m_window{0, 0, -1, -1};
    Clipper<TmPoint<int>> m_clipper;
    std::vector<EdgeGlobal> m_edges;
    std::vector<EdgeActive> m_active;
    std::vector<EdgeActive> m_merged;
    std::vector<EdgeGlobal> m_byRow;
    std::vector<std::uint32_t> m_rowStarts;
    // The columns of a disc's pixels in each row of its box, relative to the box, for one diameter.
    struct Run {
        int first;
        int last;
    };
    std::vector<Run> m_discRuns;
    int m_discDiameter = 0;
};

} // namespace ptolemaios
