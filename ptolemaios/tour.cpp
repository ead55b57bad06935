/*
 * Keeps one vehicle's track, turns text parameters into its looks, and supplies the drawing pieces
 * and hit test for it. Positions and their serials lie in two parallel arrays that appendPosition
 * fills and setMaxPositions rebuilds, while position and serial read them newest first. setParam
 * routes each value to a plain field, to the position limit or to a tinting step whose shared
 * pictures come from the list. Two counters tell a drawer what is stale: the list's generation for
 * trails already drawn, m_looks for marks, head and label. _clip leaves its result in the list's
 * one clipper, so it must be read before another tour clips.
 */
#include "ptolemaios/tour.h"

#include "common/log_file.h"
#include "common/number.h"
#include "common/velm_math.h"
#include "magma/view_base.h"
#include "ptolemaios/album.h"
#include "ptolemaios/eclipse.h"
#include "ptolemaios/text_atom.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <strings.h>

namespace ptolemaios {

namespace {

constexpr int kGrowth = 1024;
constexpr int kFirstCapacity = 16;

// One accepted spelling of a parameter name; several spellings may lead to the same key.
struct KeyName {
    const char* name;
    Tour::VariableKey key;
};

// Searched from the top by variableKey without regard to case, so "TrailDotColor" and
// "tourtailcolour" both give vkTourTailColour. A new alias needs only a row here.
const KeyName kKeyNames[] = {
    {"bufferpositionfile", Tour::vkBufferPositionFile},
    {"trailposfile", Tour::vkBufferPositionFile},
    {"bufferdotfile", Tour::vkBufferDotFile},
    {"traildotfile", Tour::vkBufferDotFile},
    {"buffersymboldifference", Tour::vkBufferSymbolDifference},
    {"traildifference", Tour::vkBufferSymbolDifference},
    {"tourmaxpositions", Tour::vkTourMaxPositions},
    {"positionbuffer", Tour::vkTourMaxPositions},
    {"tourheadfile", Tour::vkTourHeadFile},
    {"iconfile", Tour::vkTourHeadFile},
    {"tourheadcolour", Tour::vkTourHeadColour},
    {"iconcolor", Tour::vkTourHeadColour},
    {"tourheadopacity", Tour::vkTourHeadOpacity},
    {"tourheadindex", Tour::vkTourHeadIndex},
    {"iconindex", Tour::vkTourHeadIndex},
    {"tourheadangle", Tour::vkTourHeadAngle},
    {"tourheadshadowdifferencex", Tour::vkTourHeadShadowDifferenceX},
    {"tourheadshadowdifferencey", Tour::vkTourHeadShadowDifferenceY},
    {"tourheadshadowopacity", Tour::vkTourHeadShadowOpacity},
    {"tourlabel", Tour::vkTourLabel},
    {"label", Tour::vkTourLabel},
    {"tourlabelcolour", Tour::vkTourLabelColour},
    {"tourlabelopacity", Tour::vkTourLabelOpacity},
    {"tourlabeldifferencex", Tour::vkTourLabelDifferenceX},
    {"labeldifferencex", Tour::vkTourLabelDifferenceX},
    {"tourlabeldifferencey", Tour::vkTourLabelDifferenceY},
    {"labeldifferencey", Tour::vkTourLabelDifferenceY},
    {"tourtailcolour", Tour::vkTourTailColour},
    {"trailposcolor", Tour::vkTourTailColour},
    {"traildotcolor", Tour::vkTourTailColour},
    {"tourtailopacity", Tour::vkTourTailOpacity},
};

// NOCOLOR is matched exactly, unlike the parameter names, whose case does not matter. It gives the
// default colour, which is also handed over as the second argument when other text is read.
velm::Colour colour(const std::wstring& value)
{
    if (value == L"NOCOLOR")
        return velm::Colour();
    return velm::Colour(value.c_str(), velm::Colour());
}

TmPoint<int> converted(const magma::ViewBase& view, const TmPoint<int>& point, magma::ConvertCoordMode mode)
{
    TmPoint<int> out;
    return view.convertCoord(out, point, mode);
}

} // namespace

// ---- Tour ----

Tour::VariableKey Tour::variableKey(const char* name)
{
    if (!name)
        return vkNone;
    for (const KeyName& entry : kKeyNames)
        if (strcasecmp(entry.name, name) == 0)
            return entry.key;
    return vkNone;
}

// A negative limit becomes unlimited here, since setMaxPositions would only log and ignore it. The
// empty label is drawn on purpose: it puts the two entries into m_label that tintLabel, _clip and
// the drawing methods index without checking. With no positions yet, none of these steps raises
// the list's generation.
Tour::Tour(TourList& list, unsigned id, int maxPositions) : m_id(id), m_list(&list)
{
    tintMarks();
    setMaxPositions(maxPositions < 0 ? unlimitedTour : maxPositions);
    setParam(vkTourHeadFile, L"default");
    setParam(vkTourLabel, L"");
}

Tour::~Tour() = default;

namespace {

// The slots of an open trail of count positions and one more: it starts small and doubles up to
// the growth step, as a fleet's start makes hundreds of tours at once, each with one position.
int openCapacity(int count)
{
    // The result is above count in both branches, so an append has room after growing: 16 gives
    // bit_ceil(17) = 32, 1023 gives 1024, and 1024 gives (1 + 1) * 1024 = 2048.
    if (count >= kGrowth)
        return (count / kGrowth + 1) * kGrowth;
    return std::max(kFirstCapacity, static_cast<int>(std::bit_ceil(static_cast<unsigned>(count) + 1)));
}

// The slot of the i-th newest of count positions whose newest is in slot newest.
std::size_t slotOf(int i, int count, int newest, int maxPositions)
{
    // An index past the oldest is held at the oldest. A ring may wrap below slot 0: with limit 5,
    // five positions and the newest in slot 1, i = 3 gives -2, then slot 3. The count must not be
    // 0, as the clamp would then have its bounds reversed; position and serial test for that
    // first.
    int at = newest - std::clamp(i, 0, count - 1);
    if (maxPositions != Tour::unlimitedTour && at < 0)
        at += maxPositions;
    return static_cast<std::size_t>(at);
}

} // namespace

Position Tour::position(int i) const
{
    if (m_count == 0) {
        Position none;
        none.point = TmPoint<int>::invalid();
        none.type = ptDot;
        return none;
    }
    return m_positions[slotOf(i, m_count, m_newest, m_maxPositions)];
}

std::uint64_t Tour::serial(int i) const
{
    // 0 cannot be mistaken for a real serial, because the list's counter is raised before it is
    // handed out and so starts at 1.
    return m_count == 0 ? 0 : m_serials[slotOf(i, m_count, m_newest, m_maxPositions)];
}

void Tour::show(bool shown)
{
    // Showing a shown tour again must not raise the generation, or the kept trails would be drawn
    // anew for nothing.
    if (shown != m_shown)
        m_list->changed();
    m_shown = shown;
}

void Tour::resetPositions()
{
    if (m_count > 0)
        m_list->changed();
    // The arrays and their capacity stay, so the next append writes to slot 0 without allocating.
    m_count = 0;
    m_newest = -1;
}

void Tour::setMaxPositions(int maxPositions)
{
    // The limit comes as text from the tracker; a negative one would size a negative buffer.
    if (maxPositions < 0) {
        g_log.warning(false, L"Tour %u: a negative position limit %d is ignored", m_id, maxPositions);
        return;
    }
    // An open trail that still has room keeps its slots: the tracker names the limit again for
    // a tour it has just made.
    if (maxPositions == unlimitedTour && m_maxPositions == unlimitedTour && m_positions && m_count < m_capacity)
        return;
    const int capacity = maxPositions == unlimitedTour ? openCapacity(m_count) : maxPositions;
    const int kept = std::min(capacity, m_count);
    auto fresh = std::make_unique<Position[]>(static_cast<std::size_t>(capacity));
    auto serials = std::make_unique<std::uint64_t[]>(static_cast<std::size_t>(capacity));
    // Copies the newest kept positions oldest first, which undoes any wrap: cutting five to three
    // puts position(2) in slot 0 and position(0) in slot 2. position and serial still read the old
    // arrays, count and limit here, so those members may change only after the loop.
    for (int i = 0; i < kept; ++i) {
        fresh[static_cast<std::size_t>(i)] = position(kept - 1 - i);
        serials[static_cast<std::size_t>(i)] = serial(kept - 1 - i);
    }
    if (kept < m_count)
        m_list->changed();
    m_positions = std::move(fresh);
    m_serials = std::move(serials);
    m_capacity = capacity;
    m_count = kept;
    // With nothing kept this is -1, from which the next append steps to slot 0 in a ring and an
    // open trail alike.
    m_newest = kept - 1;
    m_maxPositions = maxPositions;
}

void Tour::appendPosition(const TmPoint<int>& point, unsigned value, unsigned short tag, PositionType type)
{
    if (m_maxPositions != unlimitedTour) {
        // The oldest position leaves a full ring, and its segment the trail.
        if (m_count == m_maxPositions)
            m_list->changed();
        // Wraps onto the oldest slot once the ring is full: with limit 5, slot 4 is followed by
        // slot 0. While the ring still has room no generation is raised, since the trail only
        // gains a segment.
        m_newest = (m_newest + 1) % m_maxPositions;
        m_count = std::min(m_count + 1, m_maxPositions);
    } else {
        // A full open trail fails the early return in setMaxPositions, so naming the same limit
        // again moves it into larger arrays.
        if (m_count == m_capacity)
            setMaxPositions(unlimitedTour);
        m_newest = m_count++;
    }
    Position& slot = m_positions[static_cast<std::size_t>(m_newest)];
    slot.point = point;
    slot.value = value;
    slot.tag = tag;
    slot.type = type;
    // Must use the same slot as the position, as both arrays are read through slotOf with the same
    // index.
    m_serials[static_cast<std::size_t>(m_newest)] = m_list->nextSerial();
}

void Tour::setParam(VariableKey key, const std::wstring& value)
{
    // The label keeps its looks when its text comes again (drawLabel).
    if (key != vkTourLabel)
        ++m_looks;
    // Plain numbers; opacities are held within 0..255.
    static const struct {
        VariableKey key;
        int Tour::*field;
        bool opacity;
    } kNumbers[] = {
        {vkTourHeadOpacity, &Tour::m_headOpacity, true},
        {vkTourHeadIndex, &Tour::m_headIndex, false},
        {vkTourHeadShadowDifferenceX, &Tour::m_shadowDx, false},
        {vkTourHeadShadowDifferenceY, &Tour::m_shadowDy, false},
        {vkTourHeadShadowOpacity, &Tour::m_shadowOpacity, true},
        {vkTourLabelOpacity, &Tour::m_labelOpacity, true},
        {vkTourLabelDifferenceX, &Tour::m_labelDx, false},
        {vkTourLabelDifferenceY, &Tour::m_labelDy, false},
        {vkTourTailOpacity, &Tour::m_tailOpacity, true},
    };
    for (const auto& number : kNumbers)
        if (number.key == key) {
            // An opacity of 300 becomes 255 and one of -5 becomes 0, while offsets and the head
            // index are stored as read. headImage checks the index when it is used, so it may be
            // set before the head file that has that picture.
            const int read = velm::WNumber::toInt(value);
            this->*number.field = number.opacity ? std::clamp(read, 0, 255) : read;
            if (key == vkTourTailOpacity && m_count > 0)
                m_list->changed();
            return;
        }
    switch (key) {
    case vkTourMaxPositions:
        // A value that reads as 0 also means unlimited, because unlimitedTour is 0.
        setMaxPositions(value == L"INFINITE" ? unlimitedTour : velm::WNumber::toInt(value));
        break;
    case vkTourHeadFile:
        m_headSources = m_list->headSources(value);
        tintHeads();
        break;
    case vkTourHeadColour:
        m_headColour = colour(value);
        tintHeads();
        break;
    case vkTourHeadAngle: {
        const double degrees = velm::WNumber::toDouble(value);
        if (!std::isfinite(degrees))
            break;
        // fmod keeps the sign of its operand, so -90 stays -90 and is lifted to 270, stored as
        // about 4.712 radians. A value that is not finite leaves the old angle in place.
        double turned = std::fmod(degrees, 360.0);
        if (turned < 0)
            turned += 360.0;
        m_headAngle = turned * std::numbers::pi / 180.0;
        break;
    }
    case vkTourLabel:
        drawLabel(value);
        break;
    case vkTourLabelColour:
        m_labelColour = colour(value);
        tintLabel();
        break;
    case vkTourTailColour:
        m_tailColour = colour(value);
        tintMarks();
        break;
    default:
        // The list's own parameters (symbols, spacing) and unknown names.
        break;
    }
}

// Raises m_looks itself because it is also called from outside setParam, when the list's symbols
// change the marks. The shared set is replaced, not altered, so other tours keep theirs.
void Tour::tintMarks()
{
    // Drawn trails change with their marks; a tour with no position has none drawn.
    if (m_count > 0)
        m_list->changed();
    ++m_looks;
    m_marks = m_list->tintedMarks(m_tailColour);
}

// Needs no generation change: heads lie over the trails, and setParam has already raised m_looks.
// Keeping the untinted sources lets a new colour apply without naming the head file again.
void Tour::tintHeads()
{
    if (m_headSources)
        m_heads = m_list->tintedHeads(m_headSources, m_headColour);
}

void Tour::drawLabel(const std::wstring& text)
{
    // The same text again (the tracker sends the label with every position) keeps its picture.
    if (m_labelDrawn && text == m_labelText)
        return;
    m_labelText = text;
    m_labelDrawn = true;
    ++m_looks;
    PixmapText picture;
    if (!text.empty()) {
        picture.setAlbum(&m_list->album());
        picture.selectFont(L"Tahoma", L"Regular", 10);
        picture.setTextColour(velm::Colour(80, 80, 80));
        picture.setFillColour(velm::Colour(224, 224, 224));
        // Surround box, left and top aligned.
        picture.drawText(text.c_str(), TmPoint<int>(0, 0), 0x25000000);
        // The frame follows the text because box mode sizes the picture while drawing the rows.
        picture.frameRect(velm::Colour(104, 104, 104));
    }
    // The tinted label and its source, tinted from the picture at hand and put into one pool
    // taken at once: a fleet's start draws hundreds of labels.
    const Pixmap tinted(picture, m_labelColour, TourList::kTintLevel);
    m_label.null();
    m_label.reserve(2, picture.size());
    m_label.append(tinted);
    m_label.append(picture);
}

void Tour::tintLabel()
{
    // Tints from the untinted entry 1, so that repeated colour changes do not pile up on each
    // other.
    const Pixmap tinted(m_label[1], m_labelColour, TourList::kTintLevel);
    m_label.reset(0, tinted);
}

const PixmapData* Tour::headImage() const
{
    // The set holds the tinted heads and then as many sources, so only the first half may be
    // drawn: of 8 entries, indices 0 to 3 are valid.
    const int n = m_heads.count() / 2;
    if (m_headIndex < 0 || m_headIndex >= n || m_heads[m_headIndex].isNull())
        return nullptr;
    return &m_heads[m_headIndex];
}

// The clipper's quadrilateral must be set for this view beforehand. Positions go in newest first,
// and the head and label flags are given only when the newest one lies inside the quadrilateral.
int Tour::_clip(const magma::ViewBase& view)
{
    QuadClipper<Position>& clipper = m_list->clipper();
    clipper.reset();
    if (!m_shown || m_count == 0)
        return 0;
    int flags = cfKept;
    if (clipper.isInside(converted(view, position(0).point, magma::EarthToPlanar))) {
        if (headImage())
            flags |= cfHead;
        if (!m_label[0].isNull())
            flags |= cfLabel;
    }
    for (int i = 0; i < m_count; ++i) {
        Position p = position(i);
        p.point = converted(view, p.point, magma::EarthToPlanar);
        // A position the projection cannot take has no place on the track.
        if (p.point != TmPoint<int>::invalid())
            clipper.feed(p);
    }
    if (clipper.count() == 0)
        return 0;
    clipper.finish(clipper.count() == 1 ? dmIcon : dmLine);
    return flags;
}

bool Tour::drawDots(PixmapData& target, const TmPoint<int>& a, const TmPoint<int>& b) const
{
    const int spacing = m_list->symbolDifference();
    const int d = static_cast<int>(std::min<unsigned>(velm::pythagorasNorm(b.x - a.x, b.y - a.y), 0x7FFFFFFF));
    if (d < spacing)
        return false;
    // Rounds to the nearest number of gaps and spreads the dots evenly, leaving both ends to the
    // marks. With spacing 12 and distance 50, n = 56 / 12 = 4, giving three dots 12.5 pixels
    // apart; distance 12 gives n = 1 and no dot, yet still answers true.
    const int n = (d + spacing / 2) / spacing;
    const PixmapData& dot = m_marks[ptDot];
    for (int k = 1; k < n; ++k)
        dot.copyTo(target, TmPoint<int>(a.x + velm::mulDiv(k, b.x - a.x, n), a.y + velm::mulDiv(k, b.y - a.y, n)),
                   m_tailOpacity);
    return true;
}

void Tour::drawMark(PixmapData& target, const Position& p, const TmPoint<int>& at, const TmPoint<int>* previous,
                    const TmPoint<int>& next) const
{
    // Only an ordinary mark follows the track; event marks keep the zero direction. With the
    // previous point at (10, 10) and the next at (10, 30), the direction (0, 20) runs down the
    // screen and is flipped to (0, -20), which is south.
    int image = p.type;
    TmPoint<int> direction(0, 0);
    if (p.type == ptOrdinary) {
        if (!previous)
            image = ptDot;
        else
            direction = next - *previous;
    }
    // Screen y runs down; the azimuth counts from north.
    const double angle = TmPoint<int>(direction.x, -direction.y).azimuth();
    m_marks[image].copyTo(target, at, m_tailOpacity, angle, false);
}

int Tour::reach(const PixmapData& picture)
{
    // For a 32 by 32 picture with its hot spot at (16, 16) the corner is 22.63 away, so the result
    // is ceil(23.08) + 2 = 26.
    const double x = std::max(picture.hotSpot().x, picture.width() - picture.hotSpot().x);
    const double y = std::max(picture.hotSpot().y, picture.height() - picture.hotSpot().y);
    // The turn's sine and cosine are taken in 64ths: a large picture may reach a little farther.
    return static_cast<int>(std::ceil(std::hypot(x, y) * 1.02)) + 2;
}

TmPoint<int> Tour::labelCorner(const TmPoint<int>& head, const TmSize<int>& whole) const
{
    const PixmapData& label = m_label[0];
    // In a picture 800 wide, a head at x = 500 with a label 40 wide and an offset of 16 puts the
    // corner at 444, so the label ends 16 pixels left of the head. A head at 400 or less gets it
    // on the right.
    return TmPoint<int>(head.x <= whole.cx / 2 ? head.x + m_labelDx : head.x - label.width() - m_labelDx,
                        head.y <= whole.cy / 2 ? head.y + m_labelDy : head.y - label.height() - m_labelDy);
}

// The side the label takes is chosen from the whole picture's size, not the target's, so a part
// drawn alone matches the full drawing. The shadow goes first to lie under the head. Any pixel
// added here must also be covered by headBox.
void Tour::drawHead(PixmapData& target, const TmPoint<int>& head, int flags, const TmSize<int>& whole,
                    const TmPoint<int>& origin) const
{
    if (flags & cfHead) {
        const PixmapData* image = headImage();
        if (image) {
            if (m_shadowOpacity != 0 && (m_shadowDx != 0 || m_shadowDy != 0))
                image->copyTo(target, head - origin + TmPoint<int>(m_shadowDx, m_shadowDy), m_shadowOpacity,
                              m_headAngle, true);
            image->copyTo(target, head - origin, m_headOpacity, m_headAngle, false);
        }
    }
    if (flags & cfLabel) {
        const PixmapData& label = m_label[0];
        label.copyTo(target, labelCorner(head, whole) - origin + label.hotSpot(), m_labelOpacity);
    }
}

// Must use the same conditions and offsets as drawHead, since parts of the picture are redrawn by
// this box and a pixel outside it could stay behind when the head moves. It ignores the head's
// angle by taking the reach of any turn. Right and bottom edges are exclusive, hence the added 1.
TmRect<int> Tour::headBox(const TmPoint<int>& head, int flags, const TmSize<int>& whole) const
{
    TmRect<int> box;
    const auto take = [&box](const TmPoint<int>& at, int reach) {
        box.x0 = std::min(box.x0, at.x - reach);
        box.y0 = std::min(box.y0, at.y - reach);
        box.x1 = std::max(box.x1, at.x + reach + 1);
        box.y1 = std::max(box.y1, at.y + reach + 1);
    };
    const PixmapData* image = flags & cfHead ? headImage() : nullptr;
    if (image) {
        take(head, reach(*image));
        if (m_shadowOpacity != 0 && (m_shadowDx != 0 || m_shadowDy != 0))
            take(head + TmPoint<int>(m_shadowDx, m_shadowDy), reach(*image));
    }
    if (flags & cfLabel) {
        const TmPoint<int> corner = labelCorner(head, whole);
        box.x0 = std::min(box.x0, corner.x);
        box.y0 = std::min(box.y0, corner.y);
        box.x1 = std::max(box.x1, corner.x + m_label[0].width());
        box.y1 = std::max(box.y1, corner.y + m_label[0].height());
    }
    return box;
}

void Tour::find(const TmPoint<int>& point, const magma::ViewBase& view, PositionInfos& hits)
{
    const int flags = _clip(view);
    if (flags == 0)
        return;
    const QuadClipper<Position>& kept = m_list->clipper();
    // The first kept point is tested against the head image when the head is drawn, otherwise
    // against its mark. Later small dots are passed over, and the label is not tested. One tour
    // may add several hits, and those already in the set stay.
    for (int k = 0; k < kept.count(); ++k) {
        const Position& p = kept[k];
        const PixmapData* image = nullptr;
        if (k == 0 && (flags & cfHead))
            image = headImage();
        else if (k == 0 || p.type != ptDot)
            image = &m_marks[p.type];
        if (!image)
            continue;
        const TmPoint<int> at = converted(view, p.point, magma::PlanarToScreen);
        if (image->isPixelOpaque(point - at)) {
            PositionInfo hit;
            hit.tour = m_id;
            hit.value = p.value;
            hit.tag = p.tag;
            hit.type = p.type;
            hits.append(hit);
        }
    }
}

} // namespace ptolemaios
