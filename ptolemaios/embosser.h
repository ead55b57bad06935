#pragma once

// A pattern from a style, applied to a category's 8-bit layer before it becomes pixels.
//
// Pattern texts (fields apart by "," or ";"):
//   "I"                         identity: no mask;
//   "R,w,h,cells"               raster: a w × h tile tiled over the area's pixels, each cell
//                               character standing for two cells side by side (kTable);
//   "V,width,step,n,bg,codes"   vector: a symbol stamped every step pixels along a line, in n
//                               turned copies, on a disc of value bg; codes "B,v,x1,y1,x2,y2,"
//                               (box), "C,v,x,y,d," (circle), "L,v,w,x1,y1,x2,y2," (line), in
//                               symbol coordinates about its centre with y up.
// A cell erases the layer pixel (0), keeps it (1) or marks it for the style colour (2).
// A text that cannot be read to its end, and a vector pattern that would stamp without moving
// (step below 1) or has no symbol (no orientation), becomes the identity pattern "I".

#include "common/rovenna_export.h"
#include "common/geometry/vector_c.h"
#include "common/tm_size.h"
#include "ptolemaios/renderer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ptolemaios {

class ROVENNA_EXPORT Embosser {
public:
    enum Type : int { Identity = 0, Raster = 1, Vector = 2 };
    // Cell characters: position i stands for the cells i / 3 and i % 3.
    static const wchar_t m_table[10];

    Embosser() = default;
    Embosser(const Embosser&) = default;
    Embosser& operator=(const Embosser&) = default;
    virtual ~Embosser();

    // False only for an empty text or one beginning with another letter than I, R or V.
    bool initPattern(const wchar_t* text);

    const std::wstring& pattern() const { return m_pattern; }
    Type type() const { return m_type; }
    const TmSize<int>& size() const { return m_size; }
    int step() const { return m_step; }
    int orientations() const { return m_orientations; }
    // The cell of an orientation at (x, y) of the tile or symbol square.
    std::uint8_t cell(int orientation, int x, int y) const
    {
        return m_cells[(static_cast<std::size_t>(orientation) * m_size.cy + y) * m_size.cx + x];
    }

    // Every pixel of the layer's touched region with the bit set takes the tile's cell at
    // ((x + origin.x) mod width, (y + origin.y) mod height): the origin ties the tiles to the map
    // where the layer shows a moved or partial picture.
    void patterniseRaster(Renderer& layer, unsigned short bit, const TmPoint<int>& origin = TmPoint<int>(0, 0)) const;
    // Stamps the symbol every step pixels along the polyline, the first half a step from its start.
    void patterniseVector(Renderer& layer, const geometry::VectorC& line) const;

private:
    class Reader;
    bool readRaster(Reader& reader);
    bool readVector(Reader& reader);
    void stamp(Renderer& layer, int orientation, int cx, int cy) const;
    void makeIdentity();

    std::wstring m_pattern;
    Type m_type = Identity;
    TmSize<int> m_size{0, 0};
    int m_step = 0;
    int m_orientations = 1;
    std::vector<std::uint8_t> m_cells;
};

} // namespace ptolemaios
