#pragma once

// The 8-bit layer into which the lines or areas of one map category are rasterised before they
// are composed into the 32-bit canvas through the category's colour table.
//
// Layer value, one byte per pixel:
//   0x80  frame flag: the pixel is an edge of a run of covered pixels (set by framise);
//   0x40  style flag: the pixel takes the style colour of its model (set by the pattern embosser);
//   0x3F  model code; a byte of 0 means that nothing covers the pixel.
// In line mode the code is the model plus one (models 0 to 62) and the line drawn last wins. In
// area mode the code is the bit 1 << model, ORed in, so overlapping areas accumulate bits; only
// models 0 to 5 have a bit of their own, and higher models share the bit (and the colours) of
// model 5.
//
// Invariant: pixels outside the playground are 0. Drawing callers enlarge the playground to cover
// every pixel they set; a composition clears exactly the playground region and empties it.
// Each row also keeps the columns in which it may hold covered pixels (its span): framing and
// composition read only those, as a category's drawing covers a small part of most rows. Drawing
// through the vector atom notes its own pixels (touch) and only grows the playground's rectangle
// (enlargeBounds); any other drawing enlarges the playground, which notes the whole rectangle.

#include "common/data_meaning.h"
#include "common/geometry/border.h"
#include "common/tm_rect.h"
#include "ptolemaios/pixmap_data.h"
#include "ptolemaios/renderer_table.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace ptolemaios {

class ROVENNA_EXPORT Renderer {
public:
    static constexpr std::uint8_t kFrame = 0x80;
    static constexpr std::uint8_t kStyle = 0x40;
    static constexpr std::uint8_t kCode = 0x3F;
    // Area models with a layer bit of their own; line models with a code of their own.
    static constexpr int kAreaModels = 6;
    static constexpr int kLineModels = 63;

    Renderer() = default;
    explicit Renderer(DataMeaning mode) : m_mode(mode) {}
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    virtual ~Renderer();

    // dmLine writes codes, dmArea ORs bits, any other mode draws nothing.
    DataMeaning mode() const { return m_mode; }
    void setMode(DataMeaning mode) { m_mode = mode; }

    // Empties the playground; a size the buffer holds keeps it, a larger one makes a cleared one
    // (none, logged, when there is no memory for it).
    void resize(const TmSize<int>& size);
    // Frees the buffer until the next resize.
    void suspend() { resize(TmSize<int>(0, 0)); }
    int weight() const;
    const TmSize<int>& size() const { return m_size; }

    // The layer byte at the point, or null without pixels or for a row outside the layer; x is
    // clamped into 0..width, so x = width is the end of the row.
    std::uint8_t* pels(const TmPoint<int>& point) { return pels(point.x, point.y); }
    std::uint8_t* pels(int x, int y);

    // The playground: the rectangle of touched pixels, corners inclusive.
    bool isEmpty() const { return m_playgroundEmpty; }
    void enlargePlayground(const TmRect<int>& rect);
    void enlargePlayground(int n);
    // Grows the playground's rectangle alone, for drawing that notes its pixels itself.
    void enlargeBounds(const TmRect<int>& rect);
    // Notes that the row (inside the layer) may hold covered pixels from first up to last.
    void touch(int y, int first, int last)
    {
        Span& span = m_spans[static_cast<std::size_t>(y)];
        span.first = std::min(span.first, first);
        span.last = std::max(span.last, last);
    }
    // The same for the rows y0 to y1 and the columns x0 to x1 (inclusive), cut to the layer.
    void touch(const TmRect<int>& rect);
    // The columns of row y (inside the layer) that may hold covered pixels, first up to but
    // excluding last, within the region's columns; first >= last when none may.
    void coveredColumns(int y, const TmRect<int>& region, int& first, int& last) const
    {
        const Span span = spanIn(y, region);
        first = span.first;
        last = span.last;
    }
    // The region to process: the playground grown by one pixel and cut to the layer, as columns
    // x0 up to but excluding x1 and rows y0 up to but excluding y1; false when it is empty.
    bool playground(TmRect<int>& rect) const;

    // Marks with kFrame the first and last pixel of every run of covered pixels, by columns and
    // by rows, within the playground region.
    void framise();

    // Composes the playground region into the target (a buffer as wide as the layer) through the
    // table, opaquely or with an opacity (0 to 255; 255 is the opaque form); then clears it.
    void copyTo(PixmapData& target, const RendererTable& table) { copyTo(target, table, 255); }
    void copyTo(PixmapData& target, const RendererTable& table, int opacity);

    // Writes the layer as an 8-bit grey bitmap (uncovered pixels white); failures are logged only.
    void dump(const filedriver::FilePath& path) const;

private:
    void buildOpaque(const RendererTable& table);
    void buildWithOpacity(const RendererTable& table, int opacity);
    int models(const RendererTable& table);
    void clearRegion(const TmRect<int>& region);
    // The columns of the row's span within the region's, empty (first >= last) when none.
    struct Span {
        int first;
        int last;
    };
    Span spanIn(int y, const TmRect<int>& region) const;
    // After the region's pixels of the row are cleared: its span is forgotten when the region
    // held all of it.
    void cleared(int y, const TmRect<int>& region);
    void forgetSpans();
#ifndef NDEBUG
    void checkSpans(const TmRect<int>& region) const;
#endif

    DataMeaning m_mode = dmNone;
    std::unique_ptr<std::uint8_t[]> m_pixels;
    // The bytes m_pixels holds, at least m_size's.
    std::size_t m_capacity = 0;
    TmSize<int> m_size{0, 0};
    geometry::Border m_playground;
    std::vector<Span> m_spans;
    // The border cannot tell a single touched pixel from no pixel at all; this flag does.
    bool m_playgroundEmpty = true;
    bool m_warnedModels = false;
    velm::Colour m_colours[256];
    int m_alphas[256] = {};
};

} // namespace ptolemaios
