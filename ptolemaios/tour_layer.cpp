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
    m_dirty = TmRect<int>();
    ++m_rebuilds;
}

void TourLayer::drawWhole(PixmapData& target, const magma::ViewBase& view)
{
    m_valid = false;
    reset(view);
    drawNewer(target, view);
    drawTops(target, view);
}

void TourLayer::draw(PixmapData& target, const magma::ViewBase& view)
{
    if (view.processMode() < magma::ProcessOverlays || target.isNull())
        return;
    QuadClipper<Position> quad;
    TourList::viewQuad(view, quad);
    bool same = true;
    for (int i = 0; i < 4; ++i)
        same = same && quad.corner(i) == m_quad.corner(i);
    // Below an overlay-only redraw lies the map of the frame before.
    const bool keeps = m_valid && same && view.processMode() == magma::ProcessOverlays &&
                       m_generation == m_list.generation() && m_kept.size() == target.size();
    if (!keeps) {
        if (m_kept.size() != target.size())
            m_kept.resize(target.size(), velm::Colour());
        if (m_kept.isNull()) {
            drawWhole(target, view);
            return;
        }
        reset(view);
        m_kept.copyFrom(target, 0, 0);
        m_valid = true;
    }
    m_keeping = true;
    drawNewer(m_kept, view);
    m_keeping = false;
    // Outside the dirty part the kept picture is the map the target holds already.
    const int x0 = std::max(m_dirty.x0, 0), x1 = std::min(m_dirty.x1, target.width());
    const int y0 = std::max(m_dirty.y0, 0), y1 = std::min(m_dirty.y1, target.height());
    for (int y = y0; y < y1; ++y)
        std::copy_n(&m_kept.pixel(x0, y), std::max(x1 - x0, 0), &target.pixel(x0, y));
    drawTops(target, view);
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
    if (m_keeping) {
        touch(tour, at);
        if (trace.havePrevious)
            touch(tour, trace.previous);
    }
    trace.newest = kept;
    trace.newestAt = at;
    trace.pending = true;
    trace.dotsToNewest = trace.havePrevious && tour.drawDots(target, trace.previous, at);
}

void TourLayer::touch(const Tour& tour, const TmPoint<int>& at)
{
    // Any turn of a mark stays within its width plus its height of the point.
    int reach = 1;
    for (int i = 0; i < TourList::kSymbols; ++i)
        reach = std::max(reach, tour.m_marks[i].width() + tour.m_marks[i].height() + 1);
    const auto bounded = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    m_dirty.x0 = std::min(m_dirty.x0, bounded(std::int64_t(at.x) - reach));
    m_dirty.y0 = std::min(m_dirty.y0, bounded(std::int64_t(at.y) - reach));
    m_dirty.x1 = std::max(m_dirty.x1, bounded(std::int64_t(at.x) + reach + 1));
    m_dirty.y1 = std::max(m_dirty.y1, bounded(std::int64_t(at.y) + reach + 1));
}

void TourLayer::drawTops(PixmapData& target, const magma::ViewBase& view) const
{
    for (const auto& tour : m_list.tours()) {
        const auto found = m_traces.find(tour.get());
        if (!tour->isShown() || tour->numPositions() == 0 || found == m_traces.end() || !found->second.pending)
            continue;
        const Trace& trace = found->second;
        int flags = Tour::cfKept;
        if (m_quad.isInside(converted(view, tour->position(0).point, magma::EarthToPlanar))) {
            if (tour->headImage())
                flags |= Tour::cfHead;
            if (!tour->m_label[0].isNull())
                flags |= Tour::cfLabel;
        }
        // The head stands in for the newest mark.
        if (!(flags & Tour::cfHead) && !trace.newestSkipped())
            tour->drawMark(target, trace.newest, trace.newestAt, trace.havePrevious ? &trace.previous : nullptr,
                           trace.newestAt);
        tour->drawHead(target, view, flags);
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

} // namespace ptolemaios
