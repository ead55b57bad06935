#pragma once

// Cuts the area of an import into plots of roughly equal numbers of objects: sample points taken
// in the first pass build a tree of rectangles, each split in two at the median of the samples
// along its longer side (or halved when samples are too few); every object then falls into one
// leaf, its plot, and gets the next entity number there; the sheet writer is fed plot by plot.
//
// Plot numbers, entity numbers and record counts are 16-bit in the files: a division that would
// need more plots, or a plot that would receive its 65,536th object, is refused with an error
// rather than wrapped.

#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "import/imported_entity.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace filedriver {
class FilePath;
}
namespace magma {
class MefWriter;
}

namespace import {

class ProgressCallback;

struct PlotElement {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t node = 0;
};

// The samples of the division.
using PlotSplitter = std::vector<PlotElement>;

struct RectPlot {
    std::int32_t x0 = 2147483647, y0 = 2147483647, x1 = -2147483647 - 1, y1 = -2147483647 - 1;
    std::uint32_t count = 0;
};

class PlotBuilder {
public:
    // Map rectangles of plots snap outward to this grid.
    static constexpr int kGrid = 20000;
    // At most this many plot levels: plot numbers stay within 16 bits.
    static constexpr int kMaxDepth = 16;

    explicit PlotBuilder(ProgressCallback* progress);
    ~PlotBuilder();
    PlotBuilder(const PlotBuilder&) = delete;
    PlotBuilder& operator=(const PlotBuilder&) = delete;

    void reserveSamples(std::size_t count);
    void addSample(const TmPoint<int>& point);
    // Builds the tree for that many objects over their bounding rectangle (the whole world when
    // absent) and frees the samples. Throws for more objects than 16-bit plot numbers can hold.
    void divide(const std::optional<TmRect<int>>& bounds, std::uint32_t objects);
    // The plot of the point and its entity number there (each call numbers one more). Throws for
    // the 65,536th object of a plot.
    std::pair<std::uint16_t, std::uint16_t> plotOf(const TmPoint<int>& point);
    // The rectangle of the root; the empty rectangle without a tree.
    TmRect<int> boundary() const;
    int depth() const { return m_depth; }
    const std::vector<RectPlot>& nodes() const { return m_nodes; }

    void beginSheet();
    void beginPlot(std::uint16_t plot);
    void addEntity(const ImportedEntity& entity);
    void endPlot();
    // False, and no file, when nothing was written.
    bool writeSheet(const filedriver::FilePath& path);

private:
    void split(const TmRect<int>& root);

    ProgressCallback* m_progress;
    PlotSplitter m_samples;
    std::vector<RectPlot> m_nodes;
    std::unique_ptr<magma::MefWriter> m_writer;
    int m_depth = 0;
    int m_inner = 0;
};

} // namespace import
