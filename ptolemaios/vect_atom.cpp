#include "ptolemaios/vect_atom.h"

#include "common/geometry/vector_c.h"

#include <algorithm>
#include <cstring>

namespace ptolemaios {

namespace {

struct Offset {
    int dx;
    int dy;
};

struct Brush {
    const Offset* offsets;
    int count;
};

constexpr Offset kBrush1[] = {{0, 0}};
constexpr Offset kBrush2[] = {{0, 0}, {-1, 0}, {0, -1}, {-1, -1}};
constexpr Offset kBrush3[] = {{0, 0}, {-1, 0}, {0, -1}, {1, -1}, {0, 1}, {1, 1}};
constexpr Offset kBrush4Line[] = {{-1, -2}, {0, -2}, {-2, -1}, {-1, -1}, {0, -1}, {1, -1},
                                  {-2, 0},  {-1, 0}, {0, 0},   {1, 0},   {-1, 1}, {0, 1}};
constexpr Offset kBrush4Area[] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {-1, -1}, {-2, -1}, {0, -2}, {-1, 1}};

template <std::size_t N> constexpr Brush brush(const Offset (&offsets)[N])
{
    return Brush{offsets, static_cast<int>(N)};
}

// The rectangle (inclusive) within which a brush of that kind stays inside the layer.
TmRect<int> brushRectangle(int kind, const TmSize<int>& size)
{
    const int w = size.cx, h = size.cy;
    switch (kind) {
    case 1:
        return TmRect<int>(0, 0, w - 1, h - 1);
    case 2:
        return TmRect<int>(1, 1, w - 1, h - 1);
    case 3:
        return TmRect<int>(1, 1, w - 2, h - 2);
    default:
        return TmRect<int>(2, 2, w - 2, h - 2);
    }
}

// A row of the box [first, last) of a disc or ellipse, cut to the layer.
struct Range {
    int first;
    int last;
};

Range cut(std::int64_t first, std::int64_t last, int extent)
{
    return Range{static_cast<int>(std::clamp<std::int64_t>(first, 0, extent)),
                 static_cast<int>(std::clamp<std::int64_t>(last, 0, extent))};
}

constexpr std::size_t kTableStep = 340;
constexpr std::size_t kCountingSortEdges = 64;
constexpr std::size_t kDiscRunsLimit = 1024;

} // namespace

VectAtom::VectAtom(Renderer& renderer) : m_renderer(renderer) {}

VectAtom::~VectAtom() = default;

void VectAtom::setModel(unsigned short model)
{
    if (m_renderer.mode() == dmLine)
        m_value = static_cast<std::uint8_t>(std::min<int>(model, Renderer::kLineModels - 1) + 1);
    else if (m_renderer.mode() == dmArea)
        m_value = static_cast<std::uint8_t>(1u << std::min<int>(model, Renderer::kAreaModels - 1));
}

void VectAtom::fillSpan(int y, int first, int last)
{
    if (first >= last)
        return;
    m_renderer.touch(y, first, last);
    std::uint8_t* row = m_renderer.pels(0, y);
    if (m_renderer.mode() == dmLine) {
        std::memset(row + first, m_value, static_cast<std::size_t>(last - first));
    } else {
        for (std::uint8_t* p = row + first; p < row + last; ++p)
            *p |= m_value;
    }
}

namespace {

// A brush as byte offsets in the layer, stamped along a walk of pointer steps.
struct Stamp {
    std::ptrdiff_t offsets[12];
    int count;
};

Brush brushOf(int kind, bool area)
{
    if (kind == 2)
        return brush(kBrush2);
    if (kind == 3)
        return brush(kBrush3);
    if (kind == 4)
        return area ? brush(kBrush4Area) : brush(kBrush4Line);
    return brush(kBrush1);
}

Stamp stampOf(int kind, bool area, std::ptrdiff_t stride)
{
    const Brush shape = brushOf(kind, area);
    Stamp result{{}, shape.count};
    for (int i = 0; i < shape.count; ++i)
        result.offsets[i] = shape.offsets[i].dy * stride + shape.offsets[i].dx;
    return result;
}

// Bresenham from the pixel at `pixel` over `a / 2` major steps, stamping at every pixel; a and b
// are twice the major and minor deltas, the steps are pointer distances.
template <bool Area>
void walk(std::uint8_t* pixel, std::ptrdiff_t majorStep, std::ptrdiff_t minorStep, int a, int b, const Stamp& brush,
          std::uint8_t value)
{
    auto put = [&](std::uint8_t* at) {
        for (int i = 0; i < brush.count; ++i) {
            if constexpr (Area)
                at[brush.offsets[i]] |= value;
            else
                at[brush.offsets[i]] = value;
        }
    };
    int error = b - (a >> 1);
    put(pixel);
    for (int steps = a / 2; steps > 0; --steps) {
        if (error >= 0) {
            pixel += minorStep;
            error -= a;
        }
        pixel += majorStep;
        error += b;
        put(pixel);
    }
}

// The walk above over layer coordinates, stamping only the brush pixels inside the layer: for a
// segment cut at the edges of a larger picture than the layer.
template <bool Area>
void walkInside(Renderer& layer, TmPoint<int> at, int stepX, int stepY, bool yMajor, int a, int b, const Brush& brush,
                std::uint8_t value)
{
    const TmSize<int>& size = layer.size();
    auto put = [&](const TmPoint<int>& p) {
        for (int i = 0; i < brush.count; ++i) {
            const int x = p.x + brush.offsets[i].dx, y = p.y + brush.offsets[i].dy;
            if (x < 0 || y < 0 || x >= size.cx || y >= size.cy)
                continue;
            std::uint8_t* pixel = layer.pels(x, y);
            if constexpr (Area)
                *pixel |= value;
            else
                *pixel = value;
        }
    };
    int error = b - (a >> 1);
    put(at);
    for (int steps = a / 2; steps > 0; --steps) {
        if (error >= 0) {
            (yMajor ? at.x : at.y) += yMajor ? stepX : stepY;
            error -= a;
        }
        (yMajor ? at.y : at.x) += yMajor ? stepY : stepX;
        error += b;
        put(at);
    }
}

} // namespace

// Bresenham between two points of the brush rectangle (the major axis is y on ties), stamping
// the brush at every pixel; an unknown brush stamps the first pixel only.
void VectAtom::drawSegment(TmPoint<int> from, TmPoint<int> to)
{
    const TmSize<int>& size = m_renderer.size();
    const bool area = m_renderer.mode() == dmArea;
    const Stamp brush = stampOf(m_lineKind, area, size.cx);
    if (m_lineKind < 1 || m_lineKind > 4) {
        if (from.x >= 0 && from.x < size.cx && from.y >= 0 && from.y < size.cy) {
            *m_renderer.pels(from.x, from.y) = area ? (*m_renderer.pels(from.x, from.y) | m_value) : m_value;
            m_renderer.touch(from.y, from.x, from.x + 1);
        }
        return;
    }
    // The brushes reach two pixels left and up of a point and one right and down.
    m_renderer.touch(TmRect<int>(std::min(from.x, to.x) - 2, std::min(from.y, to.y) - 2, std::max(from.x, to.x) + 1,
                                 std::max(from.y, to.y) + 1));
    const int deltaX = std::abs(to.x - from.x), deltaY = std::abs(to.y - from.y);
    const TmRect<int> inside = brushRectangle(m_lineKind, size);
    if (std::min(from.x, to.x) < inside.x0 || std::max(from.x, to.x) > inside.x1 ||
        std::min(from.y, to.y) < inside.y0 || std::max(from.y, to.y) > inside.y1) {
        // Cut at a larger picture's edges: the brush may reach past the layer's.
        const Brush shape = brushOf(m_lineKind, area);
        const bool major = deltaY >= deltaX;
        const int a = 2 * (major ? deltaY : deltaX), b = 2 * (major ? deltaX : deltaY);
        if (area)
            walkInside<true>(m_renderer, from, to.x >= from.x ? 1 : -1, to.y >= from.y ? 1 : -1, major, a, b, shape,
                             m_value);
        else
            walkInside<false>(m_renderer, from, to.x >= from.x ? 1 : -1, to.y >= from.y ? 1 : -1, major, a, b, shape,
                              m_value);
        return;
    }
    const std::ptrdiff_t stepX = to.x >= from.x ? 1 : -1;
    const std::ptrdiff_t stepY = to.y >= from.y ? size.cx : -static_cast<std::ptrdiff_t>(size.cx);
    const bool yMajor = deltaY >= deltaX;
    std::uint8_t* start = m_renderer.pels(0, from.y) + from.x;
    const int a = 2 * (yMajor ? deltaY : deltaX), b = 2 * (yMajor ? deltaX : deltaY);
    const std::ptrdiff_t majorStep = yMajor ? stepY : stepX, minorStep = yMajor ? stepX : stepY;
    if (area)
        walk<true>(start, majorStep, minorStep, a, b, brush, m_value);
    else
        walk<false>(start, majorStep, minorStep, a, b, brush, m_value);
}

void VectAtom::doThinLine(const TmPoint<int>* points, unsigned count, int kind)
{
    m_lineKind = kind;
    if (!points || count < 2 || !m_renderer.pels(0, 0) || (m_renderer.mode() != dmLine && m_renderer.mode() != dmArea))
        return;
    const bool part = m_window.x0 < m_window.x1 && m_window.y0 < m_window.y1;
    if (kind >= 1 && kind <= 4) {
        const TmRect<int> rect = brushRectangle(
            kind, part ? TmSize<int>(m_window.x1 - m_window.x0, m_window.y1 - m_window.y0) : m_renderer.size());
        // A layer narrower than the brush has no place for it.
        if (rect.x0 > rect.x1 || rect.y0 > rect.y1)
            return;
        m_clipper.setClipping(rect.x0, rect.y0, rect.x1, rect.y1);
    }
    // A part cuts in the larger picture's pixels, where the cut points are those it has.
    const TmSize<int> toWhole = part ? TmSize<int>(-m_window.x0, -m_window.y0) : TmSize<int>(0, 0);
    for (unsigned i = 0; i + 1 < count; ++i) {
        m_clipper.startClipping();
        m_clipper.addPoint(TmPoint<int>(points[i].x + toWhole.cx, points[i].y + toWhole.cy));
        m_clipper.addPoint(TmPoint<int>(points[i + 1].x + toWhole.cx, points[i + 1].y + toWhole.cy));
        if (m_clipper.finishClipping(dmLine))
            drawSegment(TmPoint<int>(m_clipper[0].x - toWhole.cx, m_clipper[0].y - toWhole.cy),
                        TmPoint<int>(m_clipper[1].x - toWhole.cx, m_clipper[1].y - toWhole.cy));
    }
}

// Fills the pixels of the box around the centre whose centres the test accepts; it gets twice
// the offset of a pixel centre from the centre point, (2(x − cx) + 1, 2(y − cy) + 1).
template <typename Int, typename Inside>
void VectAtom::fillOval(const TmPoint<int>& centre, std::int64_t halfWidth, std::int64_t halfHeight, Inside inside)
{
    if (!m_renderer.pels(0, 0) || (m_renderer.mode() != dmLine && m_renderer.mode() != dmArea))
        return;
    const TmSize<int>& size = m_renderer.size();
    const Range columns = cut(centre.x - halfWidth, centre.x + halfWidth, size.cx);
    const Range rows = cut(centre.y - halfHeight, centre.y + halfHeight, size.cy);
    // The shapes are convex: a row's accepted pixels are one run, found from both of its ends.
    const auto accepts = [&](int x, Int dy) { return inside(2 * (static_cast<Int>(x) - centre.x) + 1, dy); };
    for (int y = rows.first; y < rows.last; ++y) {
        const Int dy = 2 * (static_cast<Int>(y) - centre.y) + 1;
        int first = columns.first;
        while (first < columns.last && !accepts(first, dy))
            ++first;
        int last = columns.last;
        while (last > first && !accepts(last - 1, dy))
            --last;
        fillSpan(y, first, last);
    }
}

void VectAtom::doCircle(const TmPoint<int>& centre, int diameter)
{
    if (diameter >= 2 && diameter <= static_cast<int>(kDiscRunsLimit)) {
        fillDisc(centre, diameter);
        return;
    }
    // The joints of lines are small: only the box's rows and columns are tested, so twice an
    // offset stays within diameter + 1 and its square fits 64 bits below 2^30.
    if (diameter < (1 << 30)) {
        const std::int64_t limit = static_cast<std::int64_t>(diameter) * diameter;
        fillOval<std::int64_t>(centre, diameter / 2, diameter / 2,
                               [limit](std::int64_t dx, std::int64_t dy) { return dx * dx + dy * dy < limit; });
        return;
    }
    const __int128 limit = static_cast<__int128>(diameter) * diameter;
    fillOval<__int128>(centre, diameter / 2, diameter / 2,
                       [limit](__int128 dx, __int128 dy) { return dx * dx + dy * dy < limit; });
}

// A disc's run in each row of its box depends on the diameter alone: a line's joints, one disc
// per vertex of one width, take the runs found once instead of testing pixels at every vertex.
void VectAtom::fillDisc(const TmPoint<int>& centre, int diameter)
{
    if (!m_renderer.pels(0, 0) || (m_renderer.mode() != dmLine && m_renderer.mode() != dmArea))
        return;
    const int half = diameter / 2;
    if (diameter != m_discDiameter) {
        // The k-th pixel centre of the box lies 2k + 1 - 2 * half half-pixels from the centre.
        const std::int64_t limit = static_cast<std::int64_t>(diameter) * diameter;
        const auto twice = [half](int k) { return static_cast<std::int64_t>(2 * (k - half) + 1); };
        const auto inside = [&](int column, int row) {
            return twice(column) * twice(column) + twice(row) * twice(row) < limit;
        };
        m_discRuns.resize(static_cast<std::size_t>(2 * half));
        for (int row = 0; row < 2 * half; ++row) {
            int first = 0;
            while (first < 2 * half && !inside(first, row))
                ++first;
            int last = 2 * half;
            while (last > first && !inside(last - 1, row))
                --last;
            m_discRuns[static_cast<std::size_t>(row)] = Run{first, last};
        }
        m_discDiameter = diameter;
    }
    const TmSize<int>& size = m_renderer.size();
    const std::int64_t left = std::int64_t(centre.x) - half;
    const std::int64_t top = std::int64_t(centre.y) - half;
    const Range rows = cut(top, top + 2 * half, size.cy);
    for (int y = rows.first; y < rows.last; ++y) {
        const Run& run = m_discRuns[static_cast<std::size_t>(y - top)];
        const Range columns = cut(left + run.first, left + run.last, size.cx);
        fillSpan(y, columns.first, columns.last);
    }
}

void VectAtom::doEllipse(const TmPoint<int>& centre, const TmSize<int>& ellipse)
{
    const __int128 w2 = static_cast<__int128>(ellipse.cx) * ellipse.cx;
    const __int128 h2 = static_cast<__int128>(ellipse.cy) * ellipse.cy;
    fillOval<__int128>(centre, ellipse.cx / 2, ellipse.cy / 2,
                       [w2, h2](__int128 dx, __int128 dy) { return dx * dx * h2 + dy * dy * w2 <= w2 * h2; });
}

// Doubling: a category's areas filled together reach some seventy thousand edges at the widest
// zooms, and growing by a fixed step copied the table over and over on a view's first frame.
template <typename T> void VectAtom::reserveStep(std::vector<T>& table)
{
    if (table.size() == table.capacity())
        table.reserve(std::max(kTableStep, 2 * table.capacity()));
}

TmRect<int> VectAtom::edgePolygon(const TmPoint<int>* points, unsigned count)
{
    TmRect<int> border;
    if (!points || count == 0)
        return border;
    // A closed polygon's last point is its first: the edges' starts are all its points.
    const unsigned edges = points[count - 1] != points[0] ? count : count - 1;
    if (edges == 0)
        geometry::VectorC::takeIntoBorder(border, points[0]);
    for (unsigned i = 0; i < edges; ++i) {
        const TmPoint<int>& a = points[i];
        const TmPoint<int>& b = points[i + 1 < count ? i + 1 : 0];
        geometry::VectorC::takeIntoBorder(border, a);
        if (a.y == b.y)
            continue;
        const TmPoint<int>& top = a.y < b.y ? a : b;
        const TmPoint<int>& bottom = a.y < b.y ? b : a;
        const std::int64_t dx = static_cast<std::int64_t>(bottom.x) - top.x;
        const std::int64_t dy = static_cast<std::int64_t>(bottom.y) - top.y;
        reserveStep(m_edges);
        m_edges.push_back(EdgeGlobal{top.y, bottom.y, static_cast<std::int64_t>(top.x) * 65536, dx * 65536 / dy});
    }
    return border;
}

template <typename ColumnOf> void VectAtom::fillRow(int row, std::size_t count, Open open, ColumnOf columnOf)
{
    std::size_t i = 0;
    if (count % 2 != 0 && open == Open::Left)
        fillSpan(row, 0, columnOf(i++));
    for (; i + 1 < count; i += 2)
        fillSpan(row, columnOf(i), columnOf(i + 1));
    if (i < count && open == Open::Right)
        fillSpan(row, columnOf(i), m_renderer.size().cx);
}

void VectAtom::doScanLine()
{
    const int width = m_renderer.size().cx;
    const int height = m_renderer.size().cy;
    const bool draws = m_renderer.pels(0, 0) && (m_renderer.mode() == dmLine || m_renderer.mode() == dmArea);
    // A row's spans depend only on its edges' columns (positions rounded and cut to the layer)
    // taken in order: edges are kept in the order of their columns.
    const auto column = [width](std::int64_t x) { return std::clamp<std::int64_t>((x + 0x8000) >> 16, 0, width); };
    // Edges that never meet a row of the layer cannot change it; those starting above it start
    // at row 0, where their x is where the walk down would have brought it.
    // A layer narrower than the window (a strip drawn in a pan) meets few of its areas' edges;
    // the others lie wholly beside it, at column 0 or at the last, in every row they cross.
    // Every row crosses an even number of a closed outline's edges, so those on one side can be
    // left out: a row left with an odd number of edges is covered from the side left out up to
    // its nearest edge, which is the span that edge and the nearest left out bounded. The side
    // with more of them goes.
    std::size_t kept = 0, leftOf = 0, rightOf = 0;
    const auto side = [&](const EdgeGlobal& edge) {
        const std::int64_t last = edge.x + edge.dxdy * (std::min(edge.yBottom, height) - 1 - edge.yTop);
        const std::int64_t first = column(std::min(edge.x, last)), end = column(std::max(edge.x, last));
        return end <= 0 ? Open::Left : first >= width ? Open::Right : Open::None;
    };
    for (const EdgeGlobal& edge : m_edges) {
        if (!draws || edge.yBottom <= 0 || edge.yTop >= height)
            continue;
        EdgeGlobal moved = edge;
        if (moved.yTop < 0) {
            moved.x += moved.dxdy * -static_cast<std::int64_t>(moved.yTop);
            moved.yTop = 0;
        }
        const Open beside = side(moved);
        leftOf += beside == Open::Left ? 1 : 0;
        rightOf += beside == Open::Right ? 1 : 0;
        m_edges[kept++] = moved;
    }
    m_edges.resize(kept);
    const Open open = std::max(leftOf, rightOf) == 0 ? Open::None : leftOf > rightOf ? Open::Left : Open::Right;
    if (open != Open::None)
        std::erase_if(m_edges, [&](const EdgeGlobal& edge) { return side(edge) == open; });
    if (m_edges.size() <= kFewEdges) {
        fillFew(height, open);
        m_edges.clear();
        return;
    }
    const auto byColumn = [&column](const EdgeActive& a, const EdgeActive& b) { return column(a.x) < column(b.x); };
    // By starting row, and within a row by starting column: many edges (the areas of a category,
    // filled together) by counting, twice, a few by comparison, their columns then sorted at the
    // row where they start.
    const bool counted = m_edges.size() > kCountingSortEdges;
    if (counted) {
        const auto countingSort = [this](std::size_t buckets, auto key) {
            m_rowStarts.assign(buckets + 1, 0);
            for (const EdgeGlobal& edge : m_edges)
                ++m_rowStarts[key(edge) + 1];
            for (std::size_t k = 1; k < m_rowStarts.size(); ++k)
                m_rowStarts[k] += m_rowStarts[k - 1];
            m_byRow.resize(m_edges.size());
            for (const EdgeGlobal& edge : m_edges)
                m_byRow[m_rowStarts[key(edge)]++] = edge;
            m_edges.swap(m_byRow);
        };
        countingSort(static_cast<std::size_t>(width) + 1,
                     [&column](const EdgeGlobal& edge) { return static_cast<std::size_t>(column(edge.x)); });
        countingSort(static_cast<std::size_t>(height),
                     [](const EdgeGlobal& edge) { return static_cast<std::size_t>(edge.yTop); });
    } else {
        std::sort(m_edges.begin(), m_edges.end(),
                  [](const EdgeGlobal& a, const EdgeGlobal& b) { return a.yTop < b.yTop; });
    }
    m_active.clear();
    std::size_t next = 0;
    int row = 0;
    while (next < m_edges.size() || !m_active.empty()) {
        if (m_active.empty())
            row = m_edges[next].yTop;
        if (row >= height)
            break;
        // The edges already active by insertion sort (their order changes little from one row to
        // the next), those starting at the row sorted apart and merged in: inserting each new edge
        // from the back would walk it past every active edge.
        for (std::size_t i = 1; i < m_active.size(); ++i)
            for (std::size_t j = i; j > 0 && m_active[j].x < m_active[j - 1].x; --j)
                std::swap(m_active[j], m_active[j - 1]);
        const std::size_t old = m_active.size();
        for (; next < m_edges.size() && m_edges[next].yTop == row; ++next) {
            reserveStep(m_active);
            m_active.push_back(EdgeActive{m_edges[next].yBottom, m_edges[next].x, m_edges[next].dxdy});
        }
        if (m_active.size() > old) {
            if (!counted)
                std::sort(m_active.begin() + static_cast<std::ptrdiff_t>(old), m_active.end(), byColumn);
            if (old > 0 && byColumn(m_active[old], m_active[old - 1])) {
                m_merged.resize(m_active.size());
                std::merge(m_active.begin(), m_active.begin() + static_cast<std::ptrdiff_t>(old),
                           m_active.begin() + static_cast<std::ptrdiff_t>(old), m_active.end(), m_merged.begin(),
                           byColumn);
                m_active.swap(m_merged);
            }
        }
        fillRow(row, m_active.size(), open, [&](std::size_t i) { return static_cast<int>(column(m_active[i].x)); });
        ++row;
        std::size_t going = 0;
        for (const EdgeActive& edge : m_active)
            if (edge.yBottom != row)
                m_active[going++] = EdgeActive{edge.yBottom, edge.x + edge.dxdy, edge.dxdy};
        m_active.resize(going);
    }
    m_edges.clear();
    m_active.clear();
}

// A thick line's segment or cap, a triangle, a box: row by row, each edge's position taken from
// its start, the few positions of a row sorted in place. The same positions and spans as the
// edge table's walk, without its sorting and merging per row. The rows where an edge starts or
// ends cut the rows into bands of one set of edges: a convex shape's band has two, taken as a
// pair without sorting.
void VectAtom::fillFew(int height, Open open)
{
    const int width = m_renderer.size().cx;
    const auto column = [width](std::int64_t x) {
        return static_cast<int>(std::clamp<std::int64_t>((x + 0x8000) >> 16, 0, width));
    };
    const auto at = [](const EdgeGlobal& edge, int row) { return edge.x + edge.dxdy * (row - edge.yTop); };
    int cuts[2 * kFewEdges];
    std::size_t cutCount = 0;
    for (const EdgeGlobal& edge : m_edges) {
        cuts[cutCount++] = edge.yTop;
        cuts[cutCount++] = std::min(edge.yBottom, height);
    }
    std::sort(cuts, cuts + cutCount);
    for (std::size_t c = 0; c + 1 < cutCount; ++c) {
        const int from = cuts[c];
        const int to = cuts[c + 1];
        if (from >= to)
            continue;
        const EdgeGlobal* band[kFewEdges];
        std::size_t count = 0;
        for (const EdgeGlobal& edge : m_edges)
            if (edge.yTop <= from && from < edge.yBottom)
                band[count++] = &edge;
        if (count == 2) {
            for (int row = from; row < to; ++row) {
                const std::int64_t a = at(*band[0], row);
                const std::int64_t b = at(*band[1], row);
                fillSpan(row, column(std::min(a, b)), column(std::max(a, b)));
            }
            continue;
        }
        std::int64_t xs[kFewEdges];
        for (int row = from; row < to; ++row) {
            for (std::size_t i = 0; i < count; ++i) {
                const std::int64_t x = at(*band[i], row);
                std::size_t place = i;
                for (; place > 0 && xs[place - 1] > x; --place)
                    xs[place] = xs[place - 1];
                xs[place] = x;
            }
            fillRow(row, count, open, [&](std::size_t i) { return column(xs[i]); });
        }
    }
}

void VectAtom::suspend()
{
    m_clipper.suspend();
    std::vector<EdgeGlobal>().swap(m_edges);
    std::vector<EdgeActive>().swap(m_active);
    std::vector<EdgeActive>().swap(m_merged);
    std::vector<EdgeGlobal>().swap(m_byRow);
    std::vector<std::uint32_t>().swap(m_rowStarts);
    std::vector<Run>().swap(m_discRuns);
    m_discDiameter = 0;
}

int VectAtom::weight() const
{
    return static_cast<int>(sizeof(EdgeGlobal) * (m_edges.capacity() + m_byRow.capacity()) +
                            sizeof(EdgeActive) * (m_active.capacity() + m_merged.capacity()) +
                            sizeof(std::uint32_t) * m_rowStarts.capacity() + sizeof(Run) * m_discRuns.capacity()) +
           8 * m_clipper.capacity() + 128;
}

} // namespace ptolemaios
