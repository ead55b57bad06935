#include "ptolemaios/tour.h"

#include "magma/view_base.h"
#include "ptolemaios/eclipse.h"

#include <algorithm>
#include <cstdint>

// The tours' layer of a map view: the trails kept in a picture of their own and grown position by
// position, the heads and labels drawn over them.

namespace ptolemaios {

namespace {

TmPoint<int> converted(const magma::ViewBase& view, const TmPoint<int>& point, magma::ConvertCoordMode mode)
{
    TmPoint<int> out;
    return view.convertCoord(out, point, mode);
}

// The rectangle from a to b widened by the reach, held far from overflowing.
TmRect<int> around(const TmPoint<int>& a, const TmPoint<int>& b, int reach)
{
    const auto bounded = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    return TmRect<int>(bounded(std::int64_t(std::min(a.x, b.x)) - reach), bounded(std::int64_t(std::min(a.y, b.y)) - reach),
                       bounded(std::int64_t(std::max(a.x, b.x)) + reach + 1),
                       bounded(std::int64_t(std::max(a.y, b.y)) + reach + 1));
}

TmRect<int> bounds(const TmRect<int>& a, const TmRect<int>& b)
{
    return TmRect<int>(std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1));
}

// A picture over pixels kept elsewhere.
class Scratch : public PixmapData {
public:
    Scratch(int width, int height, velm::Colour* pixels) { setView(width, height, pixels); }
};

} // namespace

// ---- TourLayer ----

TourLayer::TourLayer(TourList& list) : m_list(list) {}

TourLayer::~TourLayer() = default;

void TourLayer::reset(const magma::ViewBase& view)
{
    m_traces.clear();
    TourList::viewQuad(view, m_quad);
    TourList::viewQuad(view, m_clipper);
    m_generation = m_list.generation();
    m_fresh.clear();
    m_trailTiles.assign(m_trailTiles.size(), 0);
    ++m_rebuilds;
}

void TourLayer::drawWhole(PixmapData& target, const magma::ViewBase& view)
{
    m_valid = false;
    reset(view);
    drawNewer(target, view);
    drawTops(target, view);
}

bool TourLayer::goesOn(const PixmapData& target, const magma::ViewBase& view) const
{
    QuadClipper<Position> quad;
    TourList::viewQuad(view, quad);
    bool same = true;
    for (int i = 0; i < 4; ++i)
        same = same && quad.corner(i) == m_quad.corner(i);
    return m_valid && same && view.processMode() == magma::ProcessOverlays && m_generation == m_list.generation() &&
           m_kept.size() == target.size() && m_shown.size() == target.size();
}

void TourLayer::draw(PixmapData& target, const magma::ViewBase& view)
{
    if (view.processMode() < magma::ProcessOverlays || target.isNull())
        return;
    // Below an overlay-only redraw lies the map of the frame before.
    const bool keeps = goesOn(target, view);
    if (!keeps) {
        if (m_kept.size() != target.size()) {
            m_kept.resize(target.size(), velm::Colour());
            m_shown.resize(target.size(), velm::Colour());
        }
        if (m_kept.isNull() || m_shown.isNull()) {
            drawWhole(target, view);
            return;
        }
        m_tilesAcross = (target.width() + kTile - 1) / kTile;
        m_tilesDown = (target.height() + kTile - 1) / kTile;
        m_trailTiles.assign(static_cast<std::size_t>(m_tilesAcross) * m_tilesDown, 0);
        m_shownTiles.assign(m_trailTiles.size(), 0);
        reset(view);
        m_kept.copyFrom(target, 0, 0);
        m_valid = true;
    }
    update(view, !keeps);
    // Outside the marked tiles the shown picture is the map the target holds already.
    copyTiles(m_shownTiles, m_shown, target);
}

bool TourLayer::drawChanges(PixmapData& target, const magma::ViewBase& view)
{
    if (target.isNull() || !goesOn(target, view))
        return false;
    update(view, false);
    // The target holds the shown picture of the frame before, which differs from this one only
    // where it was drawn again.
    if (m_allTops) {
        copyTiles(m_changedTiles, m_shown, target);
        return true;
    }
    for (const TmRect<int>& rect : m_redrawn)
        for (int y = rect.y0; y < rect.y1; ++y)
            std::copy_n(&m_shown.pixel(rect.x0, y), rect.x1 - rect.x0, &target.pixel(rect.x0, y));
    return true;
}

void TourLayer::update(const magma::ViewBase& view, bool anew)
{
    m_fresh.clear();
    m_keeping = true;
    drawNewer(m_kept, view);
    m_keeping = false;
    updateShown(view, anew);
}

void TourLayer::copyTiles(const std::vector<std::uint8_t>& tiles, const PixmapData& source, PixmapData& target) const
{
    for (int ty = 0; ty < m_tilesDown; ++ty) {
        const int y0 = ty * kTile, y1 = std::min(y0 + kTile, target.height());
        for (int tx = 0; tx < m_tilesAcross;) {
            if (!tiles[static_cast<std::size_t>(ty) * m_tilesAcross + tx]) {
                ++tx;
                continue;
            }
            const int first = tx;
            while (tx < m_tilesAcross && tiles[static_cast<std::size_t>(ty) * m_tilesAcross + tx])
                ++tx;
            const int x0 = first * kTile, x1 = std::min(tx * kTile, target.width());
            for (int y = y0; y < y1; ++y)
                std::copy_n(&source.pixel(x0, y), x1 - x0, &target.pixel(x0, y));
        }
    }
}

void TourLayer::updateShown(const magma::ViewBase& view, bool anew)
{
    const TmSize<int> whole = m_shown.size();
    const TmRect<int> picture(0, 0, whole.cx, whole.cy);
    std::vector<TmRect<int>> changed = m_fresh;
    // The tops in the order they are drawn.
    std::vector<std::pair<const Tour*, const Top*>> tops;
    tops.reserve(m_list.tours().size());
    m_changedTiles = m_shownTiles;
    m_shownTiles = m_trailTiles;
    std::size_t moved = 0;
    for (const auto& tour : m_list.tours()) {
        const auto found = m_traces.find(tour.get());
        if (found == m_traces.end())
            continue;
        Trace& trace = found->second;
        const Top top = topOf(*tour, trace, view, whole);
        if (!(top == trace.top)) {
            if (trace.top.shown)
                changed.push_back(trace.top.box);
            if (top.shown)
                changed.push_back(top.box);
            trace.top = top;
            ++moved;
        }
        if (top.shown) {
            tops.emplace_back(tour.get(), &trace.top);
            markTiles(m_shownTiles, top.box);
        }
    }
    // Everything anew, or so much of a fleet changed that drawing every top once costs less
    // than the parts, which overlap in a crowd: the tops go straight over the trails.
    constexpr std::size_t kMostParts = 256, kFewMoved = 32;
    m_allTops = anew || changed.size() > kMostParts || (moved > kFewMoved && moved * 8 > tops.size());
    if (m_allTops) {
        // Outside the tiles shown now or at the frame before, the shown picture is the kept one
        // already.
        for (std::size_t i = 0; i < m_changedTiles.size(); ++i)
            m_changedTiles[i] |= m_shownTiles[i];
        if (anew)
            m_shown.copyFrom(m_kept, 0, 0);
        else
            copyTiles(m_changedTiles, m_kept, m_shown);
        for (const auto& [tour, top] : tops)
            drawTop(m_shown, *tour, *top, whole, TmPoint<int>(0, 0));
        m_redrawn.assign(1, picture);
        return;
    }
    // Each part is drawn whole, so parts may overlap; overlapping parts are joined where their
    // bounds are no larger than the two, which keeps a crowd from joining into one large part.
    for (TmRect<int>& rect : changed)
        rect.intersect(picture);
    std::erase_if(changed, [](const TmRect<int>& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; });
    const auto overlap = [](const TmRect<int>& a, const TmRect<int>& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    };
    const auto area = [](const TmRect<int>& r) { return std::int64_t(r.x1 - r.x0) * (r.y1 - r.y0); };
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < changed.size(); ++i)
            for (std::size_t j = i + 1; j < changed.size();) {
                if (!overlap(changed[i], changed[j]) ||
                    area(bounds(changed[i], changed[j])) > area(changed[i]) + area(changed[j])) {
                    ++j;
                    continue;
                }
                changed[i] = bounds(changed[i], changed[j]);
                changed[j] = changed.back();
                changed.pop_back();
                joined = true;
            }
    }
    // Each part anew: the trails below, then every top over it in order, clipped to the part.
    for (const TmRect<int>& rect : changed) {
        const int width = rect.x1 - rect.x0, height = rect.y1 - rect.y0;
        // The part's own size clips every top to it.
        m_scratchPixels.resize(std::max(m_scratchPixels.size(), static_cast<std::size_t>(width) * height));
        Scratch scratch(width, height, m_scratchPixels.data());
        for (int y = 0; y < height; ++y)
            std::copy_n(&m_kept.pixel(rect.x0, rect.y0 + y), width, &scratch.pixel(0, y));
        const TmPoint<int> origin(rect.x0, rect.y0);
        for (const auto& [tour, top] : tops)
            if (overlap(top->box, rect))
                drawTop(scratch, *tour, *top, whole, origin);
        for (int y = 0; y < height; ++y)
            std::copy_n(&scratch.pixel(0, y), width, &m_shown.pixel(rect.x0, rect.y0 + y));
    }
    m_redrawn = std::move(changed);
}

void TourLayer::drawNewer(PixmapData& target, const magma::ViewBase& view)
{
    struct Newer {
        std::uint64_t serial;
        Tour* tour;
        int i;
    };
    std::vector<Newer> newer;
    for (const auto& tour : m_list.tours()) {
        if (!tour->isShown())
            continue;
        const std::uint64_t drawn = m_traces[tour.get()].lastSerial;
        for (int i = 0; i < tour->numPositions() && tour->serial(i) > drawn; ++i)
            newer.push_back(Newer{tour->serial(i), tour.get(), i});
    }
    std::sort(newer.begin(), newer.end(), [](const Newer& a, const Newer& b) { return a.serial < b.serial; });
    for (const Newer& n : newer) {
        Trace& trace = m_traces[n.tour];
        feed(*n.tour, trace, n.tour->position(n.i), target, view);
        trace.lastSerial = n.serial;
    }
}

void TourLayer::feed(Tour& tour, Trace& trace, const Position& position, PixmapData& target,
                     const magma::ViewBase& view)
{
    // The clipper takes a track from the newest position; fed with the new one and the one before,
    // it gives the kept points of their segment, newest first, as the whole track would.
    Position planar = position;
    planar.point = converted(view, position.point, magma::EarthToPlanar);
    // A position the projection cannot take has no place on the track.
    if (planar.point == TmPoint<int>::invalid())
        return;
    m_clipper.reset();
    m_clipper.feed(planar);
    if (trace.fed)
        m_clipper.feed(trace.lastFed);
    trace.lastFed = planar;
    trace.fed = true;
    int oldest = m_clipper.count() - 1;
    // The point the trail ends in comes again: the whole track keeps the newer of the two there.
    if (oldest >= 0 && trace.pending && m_clipper[oldest].point == trace.newest.point)
        trace.newest = m_clipper[oldest--];
    for (int k = oldest; k >= 0; --k)
        keep(tour, trace, m_clipper[k], target, view);
}

void TourLayer::keep(Tour& tour, Trace& trace, const Position& kept, PixmapData& target, const magma::ViewBase& view)
{
    const TmPoint<int> at = converted(view, kept.point, magma::PlanarToScreen);
    if (trace.pending && !trace.newestSkipped()) {
        tour.drawMark(target, trace.newest, trace.newestAt, trace.havePrevious ? &trace.previous : nullptr, at);
        trace.previous = trace.newestAt;
        trace.havePrevious = true;
    }
    if (m_keeping)
        touch(tour, trace, at, trace.havePrevious ? trace.previous : at);
    trace.newest = kept;
    trace.newestAt = at;
    trace.pending = true;
    trace.dotsToNewest = trace.havePrevious && tour.drawDots(target, trace.previous, at);
}

void TourLayer::touch(const Tour& tour, Trace& trace, const TmPoint<int>& a, const TmPoint<int>& b)
{
    // Any turn of a mark stays within its reach of the point; the dots lie between.
    if (trace.reachLooks != tour.m_looks || trace.reach == 0) {
        trace.reach = 1;
        for (int i = 0; i < TourList::kSymbols; ++i)
            trace.reach = std::max(trace.reach, Tour::reach(tour.m_marks[i]));
        trace.reachLooks = tour.m_looks;
    }
    const TmRect<int> rect = around(a, b, trace.reach);
    markTiles(m_trailTiles, rect);
    // A frame of many positions (a whole history at once) is redrawn within their bounds.
    constexpr std::size_t kMostParts = 64;
    if (m_fresh.size() < kMostParts) {
        m_fresh.push_back(rect);
        return;
    }
    for (std::size_t i = 1; i < m_fresh.size(); ++i)
        m_fresh[0] = bounds(m_fresh[0], m_fresh[i]);
    m_fresh.resize(1);
    m_fresh[0] = bounds(m_fresh[0], rect);
}

void TourLayer::markTiles(std::vector<std::uint8_t>& tiles, const TmRect<int>& rect) const
{
    const int x0 = std::max(rect.x0, 0) / kTile, y0 = std::max(rect.y0, 0) / kTile;
    const int x1 = std::min((std::max(rect.x1, 0) + kTile - 1) / kTile, m_tilesAcross);
    const int y1 = std::min((std::max(rect.y1, 0) + kTile - 1) / kTile, m_tilesDown);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            tiles[static_cast<std::size_t>(y) * m_tilesAcross + x] = 1;
}

TourLayer::Top TourLayer::topOf(const Tour& tour, const Trace& trace, const magma::ViewBase& view,
                                const TmSize<int>& whole) const
{
    Top top;
    if (!tour.isShown() || tour.numPositions() == 0 || !trace.pending)
        return top;
    top.shown = true;
    top.looks = tour.m_looks;
    int flags = 0;
    if (m_quad.isInside(converted(view, tour.position(0).point, magma::EarthToPlanar))) {
        if (tour.headImage())
            flags |= Tour::cfHead;
        if (!tour.m_label[0].isNull())
            flags |= Tour::cfLabel;
    }
    // The head stands in for the newest mark.
    if (!(flags & Tour::cfHead) && !trace.newestSkipped()) {
        top.mark = true;
        top.type = trace.newest.type;
        top.at = trace.newestAt;
        top.havePrevious = trace.havePrevious;
        if (trace.havePrevious)
            top.previous = trace.previous;
        const int reach = std::max(Tour::reach(tour.m_marks[top.type]), Tour::reach(tour.m_marks[ptDot]));
        top.box = around(top.at, top.at, reach);
    }
    if (flags != 0) {
        top.head = converted(view, tour.position(0).point, magma::EarthToScreen);
        if (top.head == TmPoint<int>::invalid()) {
            top.head = TmPoint<int>();
        } else {
            top.flags = flags;
            top.box = bounds(top.box, tour.headBox(top.head, flags, whole));
        }
    }
    return top;
}

void TourLayer::drawTop(PixmapData& target, const Tour& tour, const Top& top, const TmSize<int>& whole,
                        const TmPoint<int>& origin)
{
    if (top.mark) {
        Position newest;
        newest.type = top.type;
        const TmPoint<int> previous = top.havePrevious ? top.previous - origin : TmPoint<int>();
        tour.drawMark(target, newest, top.at - origin, top.havePrevious ? &previous : nullptr, top.at - origin);
    }
    if (top.flags != 0)
        tour.drawHead(target, top.head, top.flags, whole, origin);
}

void TourLayer::drawTops(PixmapData& target, const magma::ViewBase& view)
{
    for (const auto& tour : m_list.tours()) {
        const auto found = m_traces.find(tour.get());
        if (found != m_traces.end())
            drawTop(target, *tour, topOf(*tour, found->second, view, target.size()), target.size(), TmPoint<int>(0, 0));
    }
}

// ---- AccessorTour ----

AccessorTour::AccessorTour(TourList& list)
    : Accessor("Tour", kTour), m_list(list), m_layer(std::make_unique<TourLayer>(list))
{
}

AccessorTour::~AccessorTour() = default;

bool AccessorTour::draw(Eclipse& eclipse, const magma::ViewBase& view) const
{
    if (!Accessor::draw(eclipse, view) || m_list.isEmpty())
        return false;
    // The list's clipper serves the clicks on the tours.
    m_list.updateQuad(view);
    m_layer->draw(eclipse, view);
    return true;
}

bool AccessorTour::drawChanges(Eclipse& eclipse, const magma::ViewBase& view) const
{
    if (!Accessor::draw(eclipse, view) || m_list.isEmpty())
        return false;
    m_list.updateQuad(view);
    return m_layer->drawChanges(eclipse, view);
}

} // namespace ptolemaios
