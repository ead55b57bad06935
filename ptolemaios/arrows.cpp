/*
 * Keeps the arrows of a map and draws each as a shaft with a dart head. ArrowSet copies the points
 * of its arrows into one pool, where an arrow finds them by an offset and a count; whatever moves
 * points or slots ends with rebase(), which renews the pointers. AccessorArrows hands out slot
 * indices, which survive a packing of the pool, and its setters check them through named(). On a
 * redraw, draw() passes the slots in use to drawArrow(), which puts shaft and head into the layer
 * of the Eclipse and copies it out before the next arrow.
 */
#include "ptolemaios/arrows.h"

#include "common/convertor/planar_projector.h"
#include "common/geometry/border.h"
#include "common/geometry/point_array.h"
#include "common/velm_math.h"
#include "magma/view_base.h"
#include "ptolemaios/eclipse.h"

#include <algorithm>
#include <cstdio>

namespace ptolemaios {

// ---- ArrowVector ----

ArrowVector::ArrowVector()
{
    setColour(velm::Colour(192, 96, 0));
}

ArrowVector::~ArrowVector() = default;

void ArrowVector::setColour(const velm::Colour& colour)
{
    m_table.clear(false);
    m_table.setColour(0, RendererTable::slotFill, colour);
    m_table.setColour(0, RendererTable::slotFrame, colour * 128);
    m_table.setColour(0, RendererTable::slotStyle, velm::Colour());
}

// ---- ArrowSet ----

int ArrowSet::add(const geometry::VectorC& line)
{
    auto slot = std::find_if(m_arrows.begin(), m_arrows.end(), [](const ArrowVector& a) { return a.isFree(); });
    // The index is taken before emplace_back, which may void the iterator. A line without points
    // leaves its slot free, so the next add returns the same index.
    const auto index = static_cast<std::size_t>(slot - m_arrows.begin());
    if (slot == m_arrows.end())
        m_arrows.emplace_back();
    ArrowVector& arrow = m_arrows[index];
    const std::size_t n = line.points() ? line.count() : 0;
    // With the mark at 500, 300 points in use and 20 new ones, 520 exceeds a pool of 512:
    // pack(320) gives 512 places again and sets the mark to 300, where the new points go.
    if (m_fill + n > m_pool.size()) {
        std::size_t used = 0;
        for (const ArrowVector& a : m_arrows)
            used += a.m_count;
        pack(used + n);
    }
    std::copy_n(line.points(), n, m_pool.begin() + static_cast<std::ptrdiff_t>(m_fill));
    arrow.m_offset = m_fill;
    arrow.m_count = static_cast<unsigned>(n);
    m_fill += n;
    rebase();
    return static_cast<int>(index);
}

void ArrowSet::remove(int index)
{
    if (index < 0 || index >= count() || m_arrows[static_cast<std::size_t>(index)].isFree())
        return;
    m_arrows[static_cast<std::size_t>(index)].m_count = 0;
    std::size_t used = 0;
    for (const ArrowVector& a : m_arrows)
        used += a.m_count;
    // The half is a whole number: with the mark at 101, 50 points in use stay put and 49 are
    // packed. With none in use the pool becomes empty.
    if (used < m_fill / 2)
        pack(used);
    rebase();
}

// The slots stay in the vector, so count() does not shrink and later adds reuse them from index 0.
void ArrowSet::clear(bool release)
{
    for (ArrowVector& arrow : m_arrows)
        arrow.m_count = 0;
    m_fill = 0;
    if (release)
        m_pool.assign(kBlock, TmPoint<int>());
    rebase();
}

// The room must cover the points in use, as they are all copied. It is rounded up to whole blocks:
// 513 becomes 1024, 0 stays 0. Points go in slot order, which can differ from their order in the
// pool, hence the second buffer. The arrows' pointers are stale until rebase() runs.
void ArrowSet::pack(std::size_t room)
{
    std::vector<TmPoint<int>> packed((room + kBlock - 1) / kBlock * kBlock);
    std::size_t fill = 0;
    for (ArrowVector& arrow : m_arrows) {
        std::copy_n(m_pool.begin() + static_cast<std::ptrdiff_t>(arrow.m_offset), arrow.m_count,
                    packed.begin() + static_cast<std::ptrdiff_t>(fill));
        arrow.m_offset = fill;
        fill += arrow.m_count;
    }
    m_pool.swap(packed);
    m_fill = fill;
}

void ArrowSet::rebase()
{
    for (ArrowVector& arrow : m_arrows)
        arrow.m_pPoints = arrow.m_count ? m_pool.data() + arrow.m_offset : nullptr;
}

// ---- AccessorArrows ----

AccessorArrows::AccessorArrows() : Accessor("Arrows", kArrows) {}

AccessorArrows::~AccessorArrows() = default;

// The pointer holds only until the next addArrow(), which may move the arrows.
ArrowVector* AccessorArrows::named(int index)
{
    if (index < 0 || index >= count() || m_arrows[index].isFree())
        return nullptr;
    return &m_arrows[index];
}

int AccessorArrows::addArrow(const geometry::VectorC& line, int width, const velm::Colour& colour, int opacity)
{
    const int index = m_arrows.add(line);
    // Fetched after add(), which may move the arrows. All three settings are written, since a
    // reused slot still carries those of its former arrow.
    ArrowVector& arrow = m_arrows[index];
    arrow.setWidth(width);
    arrow.setColour(colour);
    arrow.setOpacity(opacity);
    return index;
}

void AccessorArrows::removeArrow(int index)
{
    m_arrows.remove(index);
}

void AccessorArrows::setArrowWidth(int index, int width)
{
    if (ArrowVector* arrow = named(index))
        arrow->setWidth(width);
}

void AccessorArrows::setArrowOpacity(int index, int opacity)
{
    if (ArrowVector* arrow = named(index))
        arrow->setOpacity(opacity);
}

void AccessorArrows::setArrowColour(int index, const velm::Colour& colour)
{
    if (ArrowVector* arrow = named(index))
        arrow->setColour(colour);
}

void AccessorArrows::reset()
{
    m_arrows.clear(false);
}

bool AccessorArrows::draw(Eclipse& eclipse, const magma::ViewBase& view) const
{
    if (!Accessor::draw(eclipse, view))
        return false;
    for (int i = 0; i < m_arrows.count(); ++i)
        if (!m_arrows[i].isFree())
            drawArrow(m_arrows[i], eclipse, view);
    return true;
}

namespace {

// Whether the rectangle (corners inclusive) meets the layer.
bool meetsLayer(const TmRect<int>& rect, const Renderer& layer)
{
    return rect.x1 >= 0 && rect.y1 >= 0 && rect.x0 < layer.size().cx && rect.y0 < layer.size().cy;
}

TmRect<int> widened(const TmRect<int>& rect, int n)
{
    return TmRect<int>(rect.x0 - n, rect.y0 - n, rect.x1 + n, rect.y1 + n);
}

TmRect<int> bounds(const geometry::PointArray& points)
{
    geometry::Border border;
    border.init(points.data(), static_cast<unsigned>(points.count()));
    return border.rect();
}

// The head: a dart about the last point, an equilateral triangle of height 3 × width (in metres
// on a plane flattened there; 362/209 stands for √3) with a notch back to the last point.
void drawHead(const ArrowVector& arrow, Renderer& layer, VectAtom& atom, convertor::ScreenProjector& projector)
{
    // The last two points give the direction; drawArrow() ensures that there are two.
    const TmPoint<int>& lastEarth = arrow[arrow.count() - 1];
    char recipe[64];
    std::snprintf(recipe, sizeof recipe, "[%s(%lf)]", "Flatten", lastEarth.y / 3600000.0);
    convertor::PlanarProjector planar;
    planar.setCalculateRecipe(recipe);
    TmPoint<int> g = lastEarth;
    TmPoint<int> l = arrow[arrow.count() - 2];
    planar.projectF(g);
    planar.projectF(l);
    const long long t = static_cast<long long>(g.x) - l.x;
    const long long m = static_cast<long long>(g.y) - l.y;
    const long long n = velm::pythagorasNorm(static_cast<int>(t), static_cast<int>(m));
    // Points that coincide on the plane give no direction, and n is a divisor below.
    if (n == 0)
        return;
    // With width 26 and a direction straight along x (t = 100, m = 0, n = 100), back is 26 and
    // sideY is 9412 / 209 = 45: the corners lie at (-26, -45), (52, 0) and (-26, 45) from the last
    // point. Multiplying first keeps the precision, and 64 bits hold the products.
    const long long a = arrow.width();
    const long long back = a * t / n;
    const long long backY = a * m / n;
    const long long sideX = a * 362 * m / (209 * n);
    const long long sideY = a * 362 * t / (209 * n);
    auto point = [](long long x, long long y) { return TmPoint<int>(static_cast<int>(x), static_cast<int>(y)); };
    TmPoint<int> head[4] = {g, point(g.x - back + sideX, g.y - backY - sideY),
                            point(g.x + 2 * a * t / n, g.y + 2 * a * m / n),
                            point(g.x - back - sideX, g.y - backY + sideY)};
    for (TmPoint<int>& p : head)
        planar.projectB(p);
    geometry::PointArray area;
    area.insert(head, 4);
    projector.projectF(area, dmArea);
    if (area.count() < 3 || !meetsLayer(bounds(area), layer))
        return;
    layer.setMode(dmLine);
    atom.setModel(0);
    layer.enlargePlayground(bounds(area));
    atom.edgePolygon(area.data(), static_cast<unsigned>(area.count()));
    atom.doScanLine();
}

} // namespace

void AccessorArrows::drawArrow(const ArrowVector& arrow, Eclipse& eclipse, const magma::ViewBase& view) const
{
    if (arrow.width() == 0 || arrow.count() < 2)
        return;
    Renderer& layer = eclipse.renderer();
    VectAtom& atom = eclipse.vectAtom();
    convertor::ScreenProjector& projector = view.screenProjector();

    // The shaft.
    geometry::PointArray screen;
    screen.insert(arrow.points(), static_cast<int>(arrow.count()));
    projector.projectF(screen, dmLine);
    // The projection works in place and may leave fewer points; below two, the head is skipped as
    // well.
    if (screen.count() < 2)
        return;
    const int zoom = std::max(view.currView().m_zoom, 1);
    // Width 26 gives 26 pixels at zoom 1000, 5 at 5000 and 0 at 30000. The product is formed in 64
    // bits, since large widths times 1000 would overflow an int.
    const int w = static_cast<int>(static_cast<long long>(arrow.width()) * 1000 / zoom);
    const TmRect<int> rect = bounds(screen);
    if (meetsLayer(widened(rect, w / 2), layer)) {
        layer.setMode(dmLine);
        atom.setModel(0);
        magma::Tracer tracer(view.tracer());
        int largest = w;
        const int last = screen.count() - 1;
        // Each point gets an ellipse that fills the joint between segments, even where
        // setSegment() yields no segment. The loop stops before the last point because a segment
        // reads points i and i + 1.
        for (int i = 0; i < last; ++i) {
            const TmSize<int> bend = tracer.bendSize(screen[i].y, w);
            atom.doEllipse(screen[i], bend);
            largest = std::max({largest, bend.cx, bend.cy});
            if (!tracer.setSegment(screen.data() + i, w))
                continue;
            const int segmentWidth = tracer.segmentMaxWidth();
            largest = std::max(largest, segmentWidth);
            if (segmentWidth > 4) {
                atom.edgePolygon(tracer.segmentPoints(), 4);
                atom.doScanLine();
            } else if (segmentWidth >= 1) {
                atom.doThinLine(screen.data() + i, 2, segmentWidth);
            }
        }
        const TmSize<int> bend = tracer.bendSize(screen[last].y, w);
        atom.doEllipse(screen[last], bend);
        largest = std::max({largest, bend.cx, bend.cy});
        // The pixel width can vary along the line, so the margin is known only after the loop;
        // half of the largest is rounded up, 5 giving 3.
        layer.enlargePlayground(widened(rect, (largest + 1) / 2));
    }

    // Outside the shaft's test, because the dart reaches two widths past the last point and may
    // meet the layer when the shaft does not.
    drawHead(arrow, layer, atom, projector);
    // Only now, with shaft and head both in the layer, so that they are framed as one shape and
    // the opacity applies once where they overlap.
    layer.framise();
    layer.copyTo(eclipse, arrow.table(), arrow.opacity());
}

} // namespace ptolemaios
