/*
 * Samples go in first, then divide() turns them into a binary tree of rectangles held in one
 * array, where the children of node i sit at 2i+1 and 2i+2 and the leaves fill the last level.
 * plotOf() then walks that tree from the root and numbers objects by raising the leaf's count, so
 * the numbers depend on the order of the calls. Writing is a separate stage around one writer:
 * beginSheet(), then beginPlot(), addEntity() and endPlot() for a plot, and at the end
 * writeSheet(). beginSheet() passes on the tree's depth, so the division has to come before it.
 */
#include "import/plot_builder.h"

#include "common/exception.h"
#include "common/filedriver/file_path.h"
#include "import/progress_callback.h"
#include "magma/mef_writer.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace import {

namespace {

constexpr int kObjectsPerPlot = 128;
constexpr std::int32_t kWorld = 648000000;

// Rounds the low corner down and the high corner up, so the result contains the node: -30000 to
// 30000 becomes -40000 to 40000. An inverted rectangle comes back unchanged.
RectPlot snapped(const RectPlot& node)
{
    RectPlot out = node;
    if (node.x0 > node.x1 || node.y0 > node.y1)
        return out;
    const double grid = PlotBuilder::kGrid;
    out.x0 = static_cast<std::int32_t>(std::floor(node.x0 / grid) * grid);
    out.y0 = static_cast<std::int32_t>(std::floor(node.y0 / grid) * grid);
    out.x1 = static_cast<std::int32_t>(std::ceil(node.x1 / grid) * grid);
    out.y1 = static_cast<std::int32_t>(std::ceil(node.y1 / grid) * grid);
    return out;
}

} // namespace

PlotBuilder::PlotBuilder(ProgressCallback* progress) : m_progress(progress) {}

PlotBuilder::~PlotBuilder() = default;

void PlotBuilder::reserveSamples(std::size_t count)
{
    m_samples.clear();
    m_samples.reserve(count);
}

void PlotBuilder::addSample(const TmPoint<int>& point)
{
    // Samples start in node 0, the root, which is where split() looks for them at its first level.
    m_samples.push_back(PlotElement{point.x, point.y, 0});
}

void PlotBuilder::divide(const std::optional<TmRect<int>>& bounds, std::uint32_t objects)
{
    // Up to 383 objects give 1 or 2 here and so a single plot; 1000 objects give 7, hence three
    // levels with four leaves of about 250 objects.
    const std::uint32_t k = std::max<std::uint32_t>(objects / kObjectsPerPlot, 1);
    int depth = 1;
    while ((std::uint64_t(1) << (depth + 1)) - 2 < k)
        ++depth;
    // Checked before any member changes, so a refused division leaves the earlier tree in place.
    // Sixteen levels make 65535 nodes, numbered 0 to 65534.
    if (depth > kMaxDepth)
        VELM_THROW(velm::exception("%u objects need more plots than a sheet can number", objects));
    m_depth = depth;
    m_nodes.assign((std::size_t(1) << depth) - 1, RectPlot{});
    const TmRect<int> root = bounds ? *bounds : TmRect<int>(-kWorld, -kWorld, kWorld, kWorld);
    split(root);
    // Snapping waits until all cuts are made, because split() derives children from the exact
    // parent. Neighbours may overlap afterwards: a cut at 30000 leaves the left side ending at
    // 40000 and the right side starting at 20000.
    for (RectPlot& node : m_nodes)
        node = snapped(node);
    // Nodes below this index have children: 7 nodes give 3, and a lone root gives 0, which makes
    // the root itself a leaf.
    m_inner = static_cast<int>((m_nodes.size() - 1) / 2);
    m_samples.clear();
    m_samples.shrink_to_fit();
}

void PlotBuilder::split(const TmRect<int>& root)
{
    m_nodes[0].x0 = root.x0;
    m_nodes[0].y0 = root.y0;
    m_nodes[0].x1 = root.x1;
    m_nodes[0].y1 = root.y1;
    if (m_depth == 1)
        return;
    if (m_progress)
        m_progress->reset(m_depth);
    // With 7 nodes, 3 samples lead to halving and 4 to medians.
    const bool halving = 2 * m_samples.size() < m_nodes.size();
    std::size_t groupEnd = 0;
    for (int level = 0; level <= m_depth - 2; ++level) {
        const std::size_t first = (std::size_t(1) << level) - 1, last = (std::size_t(1) << (level + 1)) - 2;
        groupEnd = 0;
        for (std::size_t i = first; i <= last; ++i) {
            const RectPlot parent = m_nodes[i];
            RectPlot& left = m_nodes[2 * i + 1];
            RectPlot& right = m_nodes[2 * i + 2];
            left = right = parent;
            left.count = right.count = 0;
            if (halving) {
                // The span of two 32-bit coordinates may not fit in 32 bits, hence the wider type;
                // the cut below halves before adding for the same reason.
                if (parent.y1 - static_cast<long long>(parent.y0) < parent.x1 - static_cast<long long>(parent.x0))
                    left.x1 = right.x0 = parent.x0 / 2 + parent.x1 / 2;
                else
                    left.y1 = right.y0 = parent.y0 / 2 + parent.y1 / 2;
                continue;
            }
            // The node's samples follow those of the nodes before it.
            const std::size_t s = groupEnd;
            // At the start of a level the samples stand in ascending order of node, so this node's
            // samples are one run from s to e. Handing the lower half to the left child and the
            // rest to the right keeps that order for the next level.
            std::size_t e = s;
            long long bx0 = LLONG_MAX, by0 = LLONG_MAX, bx1 = LLONG_MIN, by1 = LLONG_MIN;
            while (e < m_samples.size() && m_samples[e].node <= i) {
                bx0 = std::min<long long>(bx0, m_samples[e].x);
                bx1 = std::max<long long>(bx1, m_samples[e].x);
                by0 = std::min<long long>(by0, m_samples[e].y);
                by1 = std::max<long long>(by1, m_samples[e].y);
                ++e;
            }
            groupEnd = e;
            const bool byX = e > s && by1 - by0 < bx1 - bx0;
            auto begin = m_samples.begin() + static_cast<std::ptrdiff_t>(s);
            auto end = m_samples.begin() + static_cast<std::ptrdiff_t>(e);
            if (byX)
                std::sort(begin, end, [](const PlotElement& a, const PlotElement& b) { return a.x < b.x; });
            else
                std::sort(begin, end, [](const PlotElement& a, const PlotElement& b) { return a.y < b.y; });
            // An odd sample goes left: a run from 0 to 5 gives m = 3, so three go left and two
            // right, and the cut lies midway between samples 2 and 3.
            const std::size_t m = (s + 1 + e) / 2;
            for (std::size_t j = s; j < e; ++j)
                m_samples[j].node = static_cast<std::uint32_t>(j < m ? 2 * i + 1 : 2 * i + 2);
            if (e - s < 2)
                continue; // nothing to split between: both children keep the parent's rectangle
            const long long a = byX ? m_samples[m - 1].x : m_samples[m - 1].y;
            const long long b = byX ? m_samples[m].x : m_samples[m].y;
            const auto value = static_cast<std::int32_t>((a + b) / 2);
            if (byX)
                left.x1 = right.x0 = value;
            else
                left.y1 = right.y0 = value;
        }
        if (m_progress)
            m_progress->increment();
    }
    if (m_progress)
        m_progress->reset(-1);
}

std::pair<std::uint16_t, std::uint16_t> PlotBuilder::plotOf(const TmPoint<int>& point)
{
    if (m_nodes.empty())
        VELM_THROW(velm::exception("objects are placed before the plots are divided"));
    std::size_t node = 0;
    while (static_cast<int>(node) < m_inner) {
        const RectPlot& left = m_nodes[2 * node + 1];
        // Edges count as inside, so a point on the cut or in a snapped overlap goes left. Anything
        // else goes right untested, so even a point outside the root reaches a leaf.
        const bool inside = left.x0 <= point.x && point.x <= left.x1 && left.y0 <= point.y && point.y <= left.y1;
        node = inside ? 2 * node + 1 : 2 * node + 2;
    }
    RectPlot& leaf = m_nodes[node];
    // A plot's record count is 16-bit in the sheet.
    if (leaf.count >= 0xFFFF)
        VELM_THROW(velm::exception("plot %u would hold more than 65535 objects: objects at one place cannot be "
                                   "divided further",
                                   unsigned(node)));
    // The number is the count before it is raised, so a plot's numbers run from 0 to 65534.
    return {static_cast<std::uint16_t>(node), static_cast<std::uint16_t>(leaf.count++)};
}

TmRect<int> PlotBuilder::boundary() const
{
    if (m_nodes.empty())
        return TmRect<int>(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    return TmRect<int>(m_nodes[0].x0, m_nodes[0].y0, m_nodes[0].x1, m_nodes[0].y1);
}

void PlotBuilder::beginSheet()
{
    // Replaces a writer that was not written out, along with what it held. The depth is still 0
    // before a division, so at least one level is passed.
    m_writer = std::make_unique<magma::MefWriter>(dmIcon, std::max(m_depth, 1), 0);
}

void PlotBuilder::beginPlot(std::uint16_t plot)
{
    if (m_writer)
        m_writer->beginPlot(plot);
}

void PlotBuilder::addEntity(const ImportedEntity& entity)
{
    if (m_writer)
        m_writer->addEntity(entity.model, entity.style, &entity.position, 1);
}

void PlotBuilder::endPlot()
{
    if (m_writer)
        m_writer->endPlot();
}

bool PlotBuilder::writeSheet(const filedriver::FilePath& path)
{
    if (!m_writer)
        return false;
    const bool data = m_writer->hasData();
    if (data)
        m_writer->write(path);
    // The writer is dropped even without data; plot and entity calls then do nothing until the
    // next beginSheet().
    m_writer.reset();
    return data;
}

} // namespace import
