/*
 * Draws lines, areas, icons and texts for one category at a time, through a shared layer
 * (m_renderer), a shape rasteriser (m_vectAtom) and a text drawer (m_textAtom). Lines are broken
 * into segment quads, joints and caps that fill at once, while area edges wait until the model
 * changes or the category closes. Both end up in the layer, which closeCategory frames, patterns
 * and copies to the canvas. Icons and letters skip the layer, but text boxes and underlines borrow
 * it briefly and then restore its mode. Methods that draw read m_drawer and do nothing without it,
 * so changeDrawer has to come first.
 */
#include "ptolemaios/eclipse.h"

#include "common/velm_math.h"
#include "ptolemaios/album.h"

#include <algorithm>
#include <cstdint>

namespace ptolemaios {

using P = Properties;

namespace {

// The surround kind is a value inside a masked field, so it is compared only after masking with
// kSurroundMask; the underline is tested as a flag by itself.
constexpr int kSurroundMask = TextAtom::EffectSurround;
constexpr int kSurroundNone = TextAtom::surroundBits(TextAtom::SurroundNone);
constexpr int kSurroundBox = TextAtom::surroundBits(TextAtom::SurroundBox);
constexpr int kSurroundBubble = TextAtom::surroundBits(TextAtom::SurroundBubble3D);
constexpr int kUnderline = TextAtom::EffectUnderline;

// Saturates instead of wrapping, so a far-off 64-bit coordinate stays on its own side of the
// picture: 3000000000 becomes 2147483647.
int toInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, -2147483647 - 1, 2147483647));
}

} // namespace

// Album, canvas and tracer are held by reference and must outlive this object. The category layer
// gets its size in init, not here.
Eclipse::Eclipse(Album& album, Canvas& canvas, magma::Tracer& tracer)
    : m_album(album), m_canvas(canvas), m_tracer(tracer)
{
    m_textAtom.setPool(&album);
    takeCanvas();
}

Eclipse::~Eclipse() = default;

void Eclipse::takeCanvas()
{
    // Only the pixel pointer and the dimensions are taken, so init must run again after the canvas
    // changes its size or its buffer.
    setView(m_canvas.width(), m_canvas.height(), m_canvas.pixels());
}

void Eclipse::init(bool erase)
{
    m_drawer = nullptr;
    m_farm = nullptr;
    takeCanvas();
    // The size comes from the view just taken, so takeCanvas has to run before this.
    m_renderer.resize(size());
    if (erase)
        m_canvas.erase();
}

void Eclipse::suspend()
{
    m_textAtom.suspend();
    m_vectAtom.suspend();
    m_renderer.suspend();
}

void Eclipse::openCategory(DataMeaning meaning, const DrawerFarm& farm)
{
    // The farm is kept by address until closeCategory, which reads its colours, opacity and
    // patterns; it must live that long.
    m_farm = &farm;
    m_renderer.setMode(meaning == dmLine || meaning == dmArea ? meaning : dmNone);
}

void Eclipse::changeDrawer(const Drawer& drawer)
{
    // The drawer is stored before the mode check because icons and texts use it even when the
    // layer's mode does not match its meaning.
    m_drawer = &drawer;
    if (drawer.meaning() != m_renderer.mode())
        return;
    // The pending edges belong to the previous model, so they must be filled before setModel
    // switches to the new one.
    if (m_renderer.mode() == dmArea)
        m_vectAtom.doScanLine();
    if (m_renderer.mode() == dmLine || m_renderer.mode() == dmArea)
        m_vectAtom.setModel(static_cast<unsigned short>(drawer.model()));
}

// Fills at once with the model last set on the vector atom. Each piece is scanned before the next
// one's edges go in.
void Eclipse::fillPolygon(const TmPoint<int>* points, unsigned count)
{
    m_vectAtom.edgePolygon(points, count);
    m_vectAtom.doScanLine();
}

// Covers the gap at a vertex with a disc of the line's width, or in a tilted view with an ellipse
// sized for the vertex's own row.
void Eclipse::roundJoint(const TmPoint<int>& vertex, int width, magma::Tracer& tracer, bool tilt)
{
    if (tilt)
        m_vectAtom.doEllipse(vertex, tracer.bendSize(vertex.y, width));
    else
        m_vectAtom.doCircle(vertex, width);
}

// Adds the end piece beyond the segment's end edge a-b: a rectangle for end 1, a trapezoid for end
// 2. Other values add nothing, so callers may pass 0 after drawing round ends themselves.
void Eclipse::cap(const magma::Tracer::CapData& data, int end, bool tilt)
{
    if (end != 1 && end != 2)
        return;
    const TmPoint<int> a = data.m_first;
    const TmPoint<int> b = data.m_second;
    // Differences and products are taken in 64 bits, since the multiplications below would
    // overflow int for distant points.
    const std::int64_t ex = std::int64_t(b.x) - a.x;
    const std::int64_t ey = std::int64_t(b.y) - a.y;
    TmPoint<int> polygon[4] = {a, b, b, a};
    if (!tilt) {
        // Turns the edge by a right angle and moves it out by half its length. With a = (0, 0) and
        // b = (0, 10), the outer corners are (-5, 10) and (-5, 0).
        if (end == 1) {
            polygon[2] = TmPoint<int>(toInt(b.x - ey / 2), toInt(b.y + ex / 2));
            polygon[3] = TmPoint<int>(toInt(a.x - ey / 2), toInt(a.y + ex / 2));
        } else {
            // The fractions are 3/4, 1/4 and about 0.433 (a quarter of the root of 3), giving half
            // a regular hexagon on the edge. With a = (0, 0) and b = (0, 100), the outer corners
            // are (-43, 75) and (-43, 25).
            polygon[2] = TmPoint<int>(toInt((std::int64_t(b.x) * 4053 + std::int64_t(a.x) * 1351 - ey * 2340) / 5404),
                                      toInt((std::int64_t(b.y) * 4053 + std::int64_t(a.y) * 1351 + ex * 2340) / 5404));
            polygon[3] = TmPoint<int>(toInt((std::int64_t(a.x) * 4053 + std::int64_t(b.x) * 1351 - ey * 2340) / 5404),
                                      toInt((std::int64_t(a.y) * 4053 + std::int64_t(b.y) * 1351 + ex * 2340) / 5404));
        }
    } else {
        // Half the bend's extent along the segment beyond the end edge, from the ellipse of the
        // line's width at that row.
        const std::int64_t bx = data.m_bend.cx;
        const std::int64_t by = data.m_bend.cy;
        const std::int64_t square = bx * bx + by * by - (ex * ex + ey * ey);
        // The extent is the remaining leg of a right triangle with the bend as hypotenuse and the
        // edge as the other leg. When the edge is as long as the bend or longer, it is 0.
        const std::int64_t k = square > 0 ? static_cast<std::int64_t>(velm::sqrtInt64(std::uint64_t(square))) : 0;
        // At least 1, so that the divisions below stay defined for a zero length.
        const std::int64_t l2 = std::max(data.m_length2, 1);
        const std::int64_t hx = k * data.m_direction.cx / l2;
        const std::int64_t hy = k * data.m_direction.cy / l2;
        if (end == 1) {
            polygon[2] = TmPoint<int>(toInt(b.x - hx), toInt(b.y - hy));
            polygon[3] = TmPoint<int>(toInt(a.x - hx), toInt(a.y - hy));
        } else {
            // The same half hexagon in perspective: corners move in by a quarter of the edge and
            // out by 4680/5404, about 0.866, of the half extent.
            polygon[2] =
                TmPoint<int>(toInt(b.x - (ex * 1351 + hx * 4680) / 5404), toInt(b.y - (ey * 1351 + hy * 4680) / 5404));
            polygon[3] =
                TmPoint<int>(toInt(a.x - (hx * 4680 - ex * 1351) / 5404), toInt(a.y - (hy * 4680 - ey * 1351) / 5404));
        }
    }
    fillPolygon(polygon, 4);
}

// Draws each segment as a separate quad and hides the gaps between them with round joints. The
// tracer holds one segment at a time, so its points and caps must be read before the next
// setSegment.
void Eclipse::roundLine(const geometry::VectorC& line, int width, int end, magma::Tracer& tracer, bool tilt)
{
    const TmPoint<int>* p = line.points();
    const unsigned n = line.count();
    bool drawn = false;
    magma::Tracer::CapData first;
    magma::Tracer::CapData last;
    for (unsigned i = 0; i + 1 < n; ++i) {
        // A segment the tracer rejects is left out, so the caps come from the first and last
        // accepted segments, not necessarily from the line's ends.
        if (!tracer.setSegment(p + i, width))
            continue;
        // Far away a segment can shrink to a few pixels; it is then drawn with a brush at least
        // one pixel wide instead of being filled.
        if (tilt && tracer.segmentMaxWidth() <= 4)
            m_vectAtom.doThinLine(p + i, 2, std::max(tracer.segmentMaxWidth(), 1));
        else
            fillPolygon(tracer.segmentPoints(), 4);
        if (!drawn)
            first = tracer.capStart();
        last = tracer.capEnd();
        drawn = true;
    }
    if (!drawn)
        return;
    for (unsigned i = 1; i + 1 < n; ++i)
        roundJoint(p[i], width, tracer, tilt);
    if (end == 0) {
        roundJoint(p[0], width, tracer, tilt);
        roundJoint(p[n - 1], width, tracer, tilt);
    }
    cap(first, end, tilt);
    cap(last, end, tilt);
}

// Draws the line without round joints: each segment after the first takes in one corner of the
// segment before it, which closes the wedge at the turn.
void Eclipse::thickLine(const geometry::VectorC& line, int width, int end, magma::Tracer& tracer, bool tilt)
{
    const TmPoint<int>* p = line.points();
    const unsigned n = line.count();
    unsigned start = 0;
    // Looks for the first segment the tracer accepts; if there is none, nothing is drawn, caps
    // included.
    while (start + 1 < n && !tracer.setSegment(p + start, width))
        ++start;
    if (start + 1 >= n)
        return;
    const auto piece = [&](const TmPoint<int>* points, unsigned count, const TmPoint<int>* segment) {
        if (tilt && tracer.segmentMaxWidth() <= 4)
            m_vectAtom.doThinLine(segment, 2, std::max(tracer.segmentMaxWidth(), 1));
        else
            fillPolygon(points, count);
    };
    TmPoint<int> previous[4];
    tracer.segmentPoints(previous);
    piece(previous, 4, p + start);
    const magma::Tracer::CapData first = tracer.capStart();
    magma::Tracer::CapData last = tracer.capEnd();
    for (unsigned d = start + 1; d + 1 < n; ++d) {
        if (!tracer.setSegment(p + d, width))
            continue;
        TmPoint<int> corners[4];
        tracer.segmentPoints(corners);
        // The wedge that the turn opens lies on the outer side: take the previous segment's end
        // corner on that side.
        const std::int64_t px = std::int64_t(p[d - 1].x) - p[d].x, py = std::int64_t(p[d - 1].y) - p[d].y;
        const std::int64_t nx = std::int64_t(p[d + 1].x) - p[d].x, ny = std::int64_t(p[d + 1].y) - p[d].y;
        // The sign of the cross product tells which way the line turns. For (0, 0), (10, 0), (10,
        // 10) it compares -100 with 0 and takes previous[3].
        const TmPoint<int> outer = px * ny < py * nx ? previous[3] : previous[2];
        // The outer corner goes between the two corners of the start edge, so the fill reaches
        // back to the previous segment.
        const TmPoint<int> polygon[5] = {corners[0], outer, corners[1], corners[2], corners[3]};
        piece(polygon, 5, p + d);
        // Only accepted segments get here, so the next wedge starts from the last one drawn.
        std::copy(corners, corners + 4, previous);
        last = tracer.capEnd();
    }
    if (end == 0) {
        roundJoint(p[0], width, tracer, tilt);
        roundJoint(p[n - 1], width, tracer, tilt);
    }
    cap(first, end, tilt);
    cap(last, end, tilt);
}

// Picks the way to draw by width and join, then lets a vector pattern work along the same
// polyline. Lines with fewer than two points are ignored.
void Eclipse::addLine(const geometry::VectorC& polyline)
{
    if (!m_drawer || polyline.count() < 2)
        return;
    // The vector atom notes the pixels it sets: the rows keep their spans narrow.
    m_renderer.enlargeBounds(polyline.border());
    const int width = m_drawer->param(P::LineWidth, 1);
    // A drawer that does not shrink keeps flat lines in a tilted view.
    const bool tilt = tilted() && m_drawer->param(P::Shrink, P::DefaultShrink) != 0;
    magma::Tracer& tracer = tilt ? m_tracer : m_flatTracer;
    // Narrow lines use a plain brush, without joints, caps or perspective. The limit is 3 in a
    // tilted drawing and 4 in a flat one; a width of 0 still gives one pixel.
    if (width <= (tilt ? 3 : 4)) {
        m_vectAtom.doThinLine(polyline.points(), polyline.count(), std::max(width, 1));
    } else {
        const int end = m_drawer->param(P::LineEnd, P::DefaultLineEnd);
        if (m_drawer->param(P::LineJoin, P::DefaultLineJoin) == 0)
            roundLine(polyline, width, end, tracer, tilt);
        else
            thickLine(polyline, width, end, tracer, tilt);
    }
    const Embosser& pattern = m_album.embosser(m_drawer->param(P::IdPattern));
    if (pattern.type() == Embosser::Vector)
        pattern.patterniseVector(m_renderer, polyline);
}

// Only records edges; the fill follows in changeDrawer or closeCategory, so areas of one model are
// scanned together.
void Eclipse::addArea(const geometry::VectorC& polygon)
{
    if (!m_drawer || polygon.count() < 4)
        return;
    // The edges' pass over the points gives their border as well.
    m_renderer.enlargeBounds(m_vectAtom.edgePolygon(polygon.points(), polygon.count()));
}

TmSize<int> Eclipse::iconSize(const Drawer& drawer, int scale)
{
    const PixmapData& picture = drawer.album().picturePixmap(drawer.param(P::IdPicture));
    if (picture.isNull())
        return TmSize<int>(0, 0);
    // The limits hold in window pixels: on a scaled screen a picture is drawn beyond its own size.
    scale = std::max(std::min(scale, drawer.scaled(100)), drawer.scaled(drawer.param(P::ScaleMin, P::DefaultScaleMin)));
    return TmSize<int>(toInt(std::int64_t(picture.width()) * scale / 100),
                       toInt(std::int64_t(picture.height()) * scale / 100));
}

TmSize<int> Eclipse::iconSize(const Drawer& drawer)
{
    return iconSize(drawer, drawer.param(P::Scale, P::DefaultScaleInit));
}

void Eclipse::addIcon(const TmPoint<int>& point)
{
    if (!m_drawer)
        return;
    int scale = m_drawer->param(P::Scale, P::DefaultScaleInit);
    if (tilted())
        scale = m_tracer.bendSize(point.y, scale).cx;
    const TmSize<int> size = iconSize(*m_drawer, scale);
    if (size.cx == 0 && size.cy == 0)
        return;
    const int opacity = m_farm ? m_farm->opacity() : 255;
    m_album.drawPicture(m_drawer->param(P::IdPicture), *this, point, opacity, size);
}

// Loads the text first, since the underline and the letters both work from what loadText leaves in
// m_textAtom. Box and underline go to the canvas before the letters, which therefore lie on top.
// The returned rectangle covers the whole text even when a clip limits the drawing.
TmRect<int> Eclipse::addText(const std::wstring& text, const TmPoint<int>& point, const TmSize<int>& direction,
                             TextAtom::Layers layers, const TmRect<int>* clip)
{
    if (!m_drawer || text.empty())
        return TmRect<int>(0, 0, -1, -1);
    int effect = m_drawer->param(P::TextEffect, P::DefaultTextEffect);
    int surround = effect & kSurroundMask;
    // The bubble's pointer only reads in a tilted view; a plan view shows the bare text.
    if (!tilted() && surround == kSurroundBubble) {
        effect = (effect & ~kSurroundMask) | kSurroundNone;
        surround = kSurroundNone;
    }
    const TmPoint<int>* corners = m_textAtom.loadText(m_drawer->param(P::IdFont), text, point, effect, &direction);
    const velm::Colour fill = m_drawer->param(P::ColourFill, P::DefaultColourFill);
    const velm::Colour textColour = m_drawer->param(P::ColourText, P::DefaultColourText);
    const bool underlined = (effect & kUnderline) != 0;
    // A box or bubble goes with the outline, an underline with the letters.
    const bool boxed = (surround == kSurroundBox || surround == kSurroundBubble) && (layers & TextAtom::OutlineLayer);
    const bool underline = underlined && (layers & TextAtom::LettersLayer);
    if (boxed || underline) {
        // Model 0 carries the box and its pointer, model 1 the underline, so one copy can give
        // them different colours.
        RendererTable table;
        table.setColour(0, RendererTable::slotFill, fill);
        table.setColour(0, RendererTable::slotFrame, m_drawer->param(P::ColourFrame, P::DefaultColourFrame));
        table.setColour(1, RendererTable::slotFill, textColour);
        table.setColour(1, RendererTable::slotFrame, P::DefaultColourFrame);
        const DataMeaning mode = m_renderer.mode();
        m_renderer.setMode(dmLine);
        int opacity = 255;
        const TmPoint<int> c0 = corners[0];
        // loadText's three corners fix a parallelogram; the fourth is c1 + c2 - c0. Corners (10,
        // 10), (50, 10) and (10, 30) give (50, 30). The order walks round the outline.
        const TmPoint<int> box[4] = {
            corners[0], corners[1],
            TmPoint<int>(corners[1].x + corners[2].x - c0.x, corners[1].y + corners[2].y - c0.y), corners[2]};
        if (boxed) {
            m_vectAtom.setModel(0);
            if (surround == kSurroundBubble) {
                opacity = 200;
                const TmPoint<int> pointer[3] = {TmPoint<int>(point.x, point.y + 24), c0, TmPoint<int>(c0.x + 7, c0.y)};
                m_renderer.enlargePlayground(geometry::VectorC(pointer, 3).border());
                fillPolygon(pointer, 3);
            }
            m_renderer.enlargePlayground(geometry::VectorC(box, 4).border());
            fillPolygon(box, 4);
            // Framed after pointer and box are both filled, so they share one outline, and before
            // the underline is drawn, so that gets no frame.
            m_renderer.framise();
        }
        if (underline) {
            TmPoint<int> ends[2];
            // The thickness comes in 1/64 pixel; the brush is whole pixels, one to four.
            const int thickness = std::clamp((m_textAtom.calculateUnderline(ends) + 32) >> 6, 1, 4);
            m_vectAtom.setModel(1);
            m_renderer.enlargePlayground(geometry::VectorC(ends, 2).border());
            m_vectAtom.doThinLine(ends, 2, thickness);
        }
        m_renderer.copyTo(*this, table, opacity);
        // Puts back the category's mode and the drawer's model, so lines or areas added after this
        // text are still drawn as before it.
        m_renderer.setMode(mode);
        if (m_drawer->meaning() == mode && (mode == dmLine || mode == dmArea))
            m_vectAtom.setModel(static_cast<unsigned short>(m_drawer->model()));
    }
    m_textAtom.drawText(*this, textColour, fill, layers, clip);
    // The outline radius comes in 1/64 pixel.
    const TmPoint<int> far(corners[1].x + corners[2].x - corners[0].x, corners[1].y + corners[2].y - corners[0].y);
    // Rounds up so the rectangle never cuts the outline: a radius of 65 gives 2 pixels, 64 gives 1
    // and 0 gives none.
    const int outline = (((effect >> 8) & 0xFF) + 63) / 64;
    return TmRect<int>(std::min({corners[0].x, corners[1].x, corners[2].x, far.x}) - outline,
                       std::min({corners[0].y, corners[1].y, corners[2].y, far.y}) - outline,
                       std::max({corners[0].x, corners[1].x, corners[2].x, far.x}) + outline,
                       std::max({corners[0].y, corners[1].y, corners[2].y, far.y}) + outline);
}

// Finishes the layer in a fixed order: pending fill, margin, frame, patterns, copy. Mode, drawer
// and farm are then reset, so no pointer to them outlives the category.
void Eclipse::closeCategory()
{
    if (!m_renderer.isEmpty() && m_farm) {
        const DataMeaning mode = m_renderer.mode();
        if (mode == dmLine) {
            // One margin serves the whole layer, so in a tilted view the farm's largest dimension
            // is measured at the bottom row.
            int grow = m_farm->maxActiveDimension();
            if (tilted())
                grow = m_tracer.bendSize(height() - 1, grow).cx;
            m_renderer.enlargePlayground(grow);
        } else if (mode == dmArea) {
            // Fills the edges of the last model, which no later changeDrawer will flush.
            m_vectAtom.doScanLine();
            m_renderer.enlargePlayground(1);
        }
        if (m_farm->paintFrame())
            m_renderer.framise();
        // Raster patterns find their model by its layer bit, which only area layers keep.
        if (mode == dmArea) {
            const auto& patterns = m_farm->rasterPatterns();
            for (std::size_t model = 0; model < patterns.size(); ++model)
                if (patterns[model])
                    patterns[model]->patterniseRaster(
                        m_renderer, static_cast<unsigned short>(1u << std::min<std::size_t>(model, 5)),
                        m_patternOrigin);
        }
        m_renderer.copyTo(*this, m_farm->colours(), m_farm->opacity());
    } else if (!m_renderer.isEmpty()) {
        // Without a farm there are no colours: the layer is only cleared.
        PixmapData nowhere;
        m_renderer.copyTo(nowhere, RendererTable());
    }
    m_renderer.setMode(dmNone);
    m_drawer = nullptr;
    m_farm = nullptr;
}

// The same swap serves both directions, so it must run only when the state really changes; a
// repeated call with the same value would undo it.
bool Eclipse::blink(bool on)
{
    if (on == m_blinkState || isNull())
        return false;
    const std::size_t count = std::size_t(width()) * std::size_t(height());
    velm::Colour* pixel = pixels();
    for (std::size_t i = 0; i < count; ++i)
        if (pixel[i].isBlink())
            pixel[i] = pixel[i].swapHighlight();
    m_blinkState = on;
    return true;
}

} // namespace ptolemaios
