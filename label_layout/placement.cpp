/*
 * Turns a label's text and a point or polyline into candidate positions, each made of straight
 * strips of characters, and tests such strips against one another for collisions. A label case
 * keeps its candidates from worst to best, so the one to use next is at the back: a caller reads
 * the best, drops it when its place is taken and goes on with the one now at the back. Candidates
 * along a line are first only scored; their strips are laid when asked for, so the line must
 * outlive that. Copying, moving or listing a label lays all of them first. Character widths come
 * in 1/64 pixel, strip ends in whole pixels.
 */
#include "label_layout/placement.h"

#include "common/velm_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace laytext {
category::~category() = default;

// Fills one entry per character in 1/64 pixel. An advance of 640 with a kerning of -32 gives 608,
// which is 9.5 pixels. A sum below 0 becomes 0, so that a character never steps back along the
// label.
void category::advances6b(const std::wstring& text, std::vector<int>& widths) const
{
    widths.clear();
    widths.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each character takes its advance as the drawn text gives it, the kerning with the next
        // one included: pieces of the label then meet with the spacing of one drawn text.
        const int kerning = i + 1 < text.size() ? kerning6b(text[i], text[i + 1]) : 0;
        widths.push_back(std::max(static_cast<int>(width6b(text[i])) + kerning, 0));
    }
}
} // namespace laytext

namespace laytext_engine {

using velm::mulDiv;

namespace {

// Scores are worked out in 64 bits and held at the int limits here; a wrapped value would turn a
// very bad candidate into a very good one.
int clampToInt(std::int64_t v)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

TmPoint<int> roundPoint(double x, double y)
{
    return TmPoint<int>(roundHalfUp(x), roundHalfUp(y));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Fragments

fragment::fragment(unsigned first, unsigned last, int thickness, const TmPoint<int>& begin, const TmPoint<int>& end)
    : m_begin(begin), m_end(end), m_from(first), m_to(last)
{
    const int dX = end.x - begin.x;
    const int dY = end.y - begin.y;
    // The formulas below rely on quadLength giving four times the length. From (0,0) to (30,40)
    // with thickness 10, s is 200, m_dx is 40*40/400 = 4 and m_dy is 30*40/400 = 3. The normal is
    // (m_dx, -m_dy), here (4,-3), 5 pixels long; stripOf puts in the minus sign.
    const int s = quadLength(dX, dY);
    // Half the thickness along the normal, halves rounded away from zero; a piece of length 0
    // gets -1 from the division by zero, as labels drawn before always did.
    m_dx = mulDiv(dY, 4 * thickness, 2 * s);
    m_dy = mulDiv(dX, 4 * thickness, 2 * s);
}

fragment::~fragment() = default;

bool fragment::operator==(const fragment& other) const
{
    return m_begin == other.m_begin && m_end == other.m_end && m_dx == other.m_dx && m_dy == other.m_dy &&
           m_from == other.m_from && m_to == other.m_to;
}

namespace {

// With d not 0, the lines cross at the fraction n1/d of the first segment and n2/d of the second;
// both must lie in 0..1, ends included. Comparing with d instead of dividing keeps the test exact.
// (0,0)-(10,0) and (5,-5)-(5,5) give d = -100 and n1 = n2 = -50: they meet halfway along both.
inline bool segmentsMeet(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    using W = std::int64_t;
    const W d = W(y2 - y1) * (x4 - x3) - W(y4 - y3) * (x2 - x1);
    const W n1 = W(x1 - x3) * (y4 - y3) - W(y1 - y3) * (x4 - x3);
    const W n2 = W(x1 - x3) * (y2 - y1) - W(y1 - y3) * (x2 - x1);
    if (d > 0)
        return n1 >= 0 && n1 <= d && n2 >= 0 && n2 <= d;
    if (d < 0)
        return n1 <= 0 && n1 >= d && n2 <= 0 && n2 >= d;
    // Here d is 0: the segments are parallel or one of them is a point. A value of n1 other than 0
    // puts the first segment's start off the line of the second, so they cannot meet.
    if (n1 != 0)
        return false;
    // On one line: the extents along x are compared, along y for a vertical line (which would
    // otherwise meet every piece of that line however far away, and make the answer depend on
    // how the collider's tree groups the pieces).
    if (x2 == x1 && x4 == x3) {
        const W a = W(y1) - y3;
        return (W(y2) - y1 <= a && a <= 0) || (0 <= a && a <= W(y4) - y3);
    }
    const W a = W(x1) - x3;
    return (W(x2) - x1 <= a && a <= 0) || (0 <= a && a <= W(x4) - x3);
}

} // namespace

bool fragment::lineCollision(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    return segmentsMeet(x1, y1, x2, y2, x3, y3, x4, y4);
}

namespace {

// The strip of a piece as a parallelogram: the centre line moved both ways along its normal
// (dx, -dy). Corners in order around it.
struct strip {
    std::int64_t x[4];
    std::int64_t y[4];
};

strip stripOf(const TmPoint<int>& p, const TmPoint<int>& q, int dx, int dy)
{
    const std::int64_t nx = dx, ny = -std::int64_t(dy);
    // The corners must run around the strip, because stripsOverlap takes its edges from
    // neighbouring ones: the first edge lies along the piece, the second across its end.
    return strip{{p.x + nx, q.x + nx, q.x - nx, p.x - nx}, {p.y + ny, q.y + ny, q.y - ny, p.y - ny}};
}

// Whether the two strips share an area (touching is not enough): no axis perpendicular to an
// edge of either separates them.
bool stripsOverlap(const strip& a, const strip& b)
{
    // Opposite edges of a parallelogram are parallel, so two edges of each strip give all the axes
    // needed.
    for (const strip* s : {&a, &b})
        for (int edge = 0; edge < 2; ++edge) {
            const std::int64_t ax = -(s->y[edge + 1] - s->y[edge]);
            const std::int64_t ay = s->x[edge + 1] - s->x[edge];
            // A piece without length or without thickness has an edge of length 0, which gives no
            // axis to project on.
            if (ax == 0 && ay == 0)
                continue;
            std::int64_t a0 = INT64_MAX, a1 = INT64_MIN, b0 = INT64_MAX, b1 = INT64_MIN;
            for (int i = 0; i < 4; ++i) {
                const std::int64_t pa = a.x[i] * ax + a.y[i] * ay;
                const std::int64_t pb = b.x[i] * ax + b.y[i] * ay;
                a0 = std::min(a0, pa);
                a1 = std::max(a1, pa);
                b0 = std::min(b0, pb);
                b1 = std::max(b1, pb);
            }
            // Spans that share just one value count as apart. On one axis, strips covering -5..5
            // and 5..15 give 5 <= 5 and do not overlap.
            if (std::min(a1, b1) <= std::max(a0, b0))
                return false;
        }
    return true;
}

} // namespace

bool fragment::collision(const fragment& o) const
{
    return collision(o, border(), o.border());
}

// The rectangles a and b must be the borders of this piece and of o. Touching counts as a
// collision in the edge test but not in the overlap test, so pieces whose borders merely touch are
// settled by the edge test alone.
bool fragment::collision(const fragment& o, const TmRect<int>& a, const TmRect<int>& b) const
{
    // Pieces whose borders do not meet never touch; this also keeps the end-to-end test of
    // pieces on one line from reaching pieces far along it.
    if (a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0)
        return false;
    if (edgeContact(o))
        return true;
    // The edge tests miss strips that overlap without crossing an edge of one with an edge or
    // the centre line of the other (parallel strips shifted by less than their thickness, one
    // strip inside another, diagonal pieces): those are found as overlapping parallelograms.
    if (a.x1 == b.x0 || b.x1 == a.x0 || a.y1 == b.y0 || b.y1 == a.y0)
        return false;
    return stripsOverlap(stripOf(m_begin, m_end, m_dx, m_dy), stripOf(o.m_begin, o.m_end, o.m_dx, o.m_dy));
}

bool fragment::edgeContact(const fragment& o) const
{
    const TmPoint<int>&p = m_begin, &q = m_end, &r = o.m_begin, &s = o.m_end;
    const int dx = m_dx, dy = m_dy, ex = o.m_dx, ey = o.m_dy;
    return segmentsMeet(p.x, p.y, q.x, q.y, r.x, r.y, s.x, s.y) ||
           segmentsMeet(p.x - dx, p.y - dy, q.x - dx, q.y - dy, r.x - ex, r.y - ey, s.x - ex, s.y - ey) ||
           segmentsMeet(p.x - dx, p.y - dy, q.x - dx, q.y - dy, r.x + ex, r.y + ey, s.x + ex, s.y + ey) ||
           segmentsMeet(p.x + dx, p.y + dy, q.x + dx, q.y + dy, r.x - ex, r.y - ey, s.x - ex, s.y - ey) ||
           segmentsMeet(p.x + dx, p.y + dy, q.x + dx, q.y + dy, r.x + ex, r.y + ey, s.x + ex, s.y + ey) ||
           // The diagonals of the two strips, with one sign of the offsets changed.
           segmentsMeet(p.x + dx, p.y - dy, q.x - dx, q.y + dy, r.x - ex, r.y + ey, s.x + ex, s.y - ey) ||
           // The end caps of each against the other's centre line.
           segmentsMeet(p.x - dx, p.y - dy, p.x + dx, p.y + dy, r.x, r.y, s.x, s.y) ||
           segmentsMeet(q.x - dx, q.y - dy, q.x + dx, q.y + dy, r.x, r.y, s.x, s.y) ||
           segmentsMeet(p.x, p.y, q.x, q.y, r.x - ex, r.y - ey, r.x + ex, r.y + ey) ||
           segmentsMeet(p.x, p.y, q.x, q.y, s.x - ex, s.y - ey, s.x + ex, s.y + ey);
}

std::wstring fragment::text(const std::wstring& label) const
{
    // The check comes first because substr throws for a start beyond the size. m_to is the index
    // of the last character itself, hence the + 1: from 3 to 5 gives three characters. A count
    // running past the end of the label is cut by substr.
    if (m_from >= label.size())
        return std::wstring();
    return label.substr(m_from, static_cast<std::size_t>(m_to - m_from + 1));
}

void fragment::dump() const
{
    std::printf("[x:%d,y:%d]->[x:%d,y:%d] dx:%d dy:%d <from:%d to:%d>\n", m_begin.x, m_begin.y, m_end.x, m_end.y, m_dx,
                m_dy, static_cast<int>(m_from), static_cast<int>(m_to));
}

// ---------------------------------------------------------------------------------------------
// Candidates

candidate::~candidate() = default;

// Both halves of the width are rounded down, so a width of 101 gives a piece of 100 pixels, from
// 50 left to 50 right of the centre.
void candidate::placeHorizontally(int width, int thickness, const TmPoint<int>& centre, int score, unsigned textLength)
{
    m_frags.assign(1, fragment(0, textLength - 1, thickness, TmPoint<int>(centre.x - width / 2, centre.y),
                               TmPoint<int>(centre.x + width / 2, centre.y)));
    m_score = score;
}

// Gives the point that many pixels from p towards q, which may lie beyond q as long as the length
// is at most factor times the distance; otherwise the invalid point. From (0,0) towards (30,40) a
// length of 25 gives (15,20), and with a factor of 1.3 lengths above 65 are refused.
TmPoint<int> candidate::movePoint(const TmPoint<int>& p, const TmPoint<int>& q, int length, double factor)
{
    const int dX = q.x - p.x, dY = q.y - p.y;
    const int s = quadLength(dX, dY);
    // Equal points give no direction, so only a length of 0 or less can be met, by staying at q.
    if (s == 0)
        return length > 0 ? TmPoint<int>::invalid() : q;
    if (factor * 0.25 < double(length) / s)
        return TmPoint<int>::invalid();
    return TmPoint<int>(p.x + mulDiv(4 * dX, length, s), p.y + mulDiv(4 * dY, length, s));
}

bool candidate::sharpAngle(const TmPoint<int>& p1, const TmPoint<int>& p2, const TmPoint<int>& p3,
                           const TmPoint<int>& p4)
{
    const double ax = double(p2.x) - p1.x, ay = double(p2.y) - p1.y;
    const double bx = double(p4.x) - p3.x, by = double(p4.y) - p3.y;
    const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    if (la <= 0.0 || lb <= 0.0)
        return false;
    // The limit is the cosine of 22.5 degrees. A turn of 45 degrees has 0.707 and is sharp; a turn
    // of 10 degrees has 0.985 and is not. Because of fabs, a piece running almost straight back is
    // not sharp either.
    return std::fabs((ax * bx + ay * by) / (la * lb)) < 0.92387953251128674;
}

// Finds the first segment whose end reaches the offset, measured in the direction of the position.
// With running lengths 0, 40, 100, an offset of 60 gives segment 1, 40 still gives segment 0, and
// 101 gives -1.
int candidate::placeAlongLineFindLineIdx(const layVector& line, const _position& position)
{
    for (unsigned i = 1; i < line.count(); ++i) {
        if (line.length(position.backwards, i) >= position.offset)
            return static_cast<int>(i) - 1;
    }
    return -1;
}

// Leaves one bead more than there are characters: bead i is where character i starts and the last
// bead is where the text ends. Each bead lies one advance from the bead before it, measured
// straight and not along the line, so the characters keep their spacing around bends.
void candidate::placeAlongLineFindBeadCenters(const std::vector<int>& widths, const layVector& line,
                                              const _position& position, int segment, std::vector<beadPair>& beads)
{
    const bool back = position.backwards;
    const int count = static_cast<int>(line.count());
    TmPoint<int> o = line.point(back, segment);
    TmPoint<int> e = line.point(back, segment + 1);
    const int span = line.length(back, segment + 1) - line.length(back, segment);
    // The first bead lies at the offset within its segment; a segment without length puts it at
    // the segment's start.
    const double t = span > 0 ? double(position.offset - line.length(back, segment)) / span : 0.0;
    beads.clear();
    beads.push_back({o.x + t * (double(e.x) - o.x), o.y + t * (double(e.y) - o.y), segment});
    for (int width : widths) {
        const double w = width / 64.0;
        const beadPair& prev = beads.back();
        // Goes on to later segments until the end of one is at least a character's width from the
        // previous bead. The segment reached, and any prolongation of it, stays in use for the
        // following characters.
        for (;;) {
            const double ex = e.x - prev.x, ey = e.y - prev.y;
            if (ex * ex + ey * ey >= w * w)
                break;
            if (segment + 2 >= count) {
                // Past the end of the line: the last segment is prolonged by one character.
                const double dx = double(e.x) - o.x, dy = double(e.y) - o.y;
                const double len = std::sqrt(dx * dx + dy * dy);
                if (len > 0.0)
                    e = TmPoint<int>(e.x + roundHalfUp(dx * w / len), e.y + roundHalfUp(dy * w / len));
                break;
            }
            o = e;
            e = line.point(back, segment + 2);
            ++segment;
        }
        const double dx = double(e.x) - o.x, dy = double(e.y) - o.y;
        const double a = dx * dx + dy * dy;
        if (a <= 0.0) {
            // A segment of length 0 gives no direction: the character keeps its place.
            beads.push_back({prev.x, prev.y, segment});
            continue;
        }
        // Cuts the segment's line with a circle of radius w around the previous bead. With o
        // (0,0), e (100,0), the bead at (0,6) and w 10: a = 10000, b = -600, sPart = 0, n = 800
        // and k = 0.08, giving (8,0), which is 10 from the bead.
        const double b = dx * (o.y - prev.y) - dy * (o.x - prev.x);
        const double sPart = -((o.x - prev.x) * dx + (o.y - prev.y) * dy);
        // When the line lies further away than w there is no crossing and the root would be of a
        // negative number; the 0 then gives the line's nearest point instead.
        const double n = std::sqrt(std::max(0.0, w * w * a - b * b));
        // Of the two crossings the one further along the segment is taken, so that the text runs
        // forwards.
        const double k = std::max(sPart + n, sPart - n) / a;
        beads.push_back({o.x + dx * k, o.y + dy * k, segment});
    }
}

// Needs at least four beads: each end is then set from inner beads only, and moving the first
// cannot affect the last.
void candidate::placeAlongLineStreighten(const std::vector<int>& widths, std::vector<beadPair>& beads)
{
    // The first and last characters follow their neighbours' direction instead of a segment end.
    const auto extend = [](const beadPair& from, const beadPair& towards, int length, beadPair& out) {
        const double dx = from.x - towards.x, dy = from.y - towards.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        // The end bead also takes its neighbour's segment. Otherwise a first character reaching
        // over a bend would be cut off as a piece of its own.
        out.segment = from.segment;
        if (len <= 0.0) {
            out.x = from.x;
            out.y = from.y;
            return;
        }
        out.x = from.x + dx / len * length;
        out.y = from.y + dy / len * length;
    };
    const std::size_t n = beads.size();
    extend(beads[1], beads[2], widths.front() / 64, beads[0]);
    extend(beads[n - 2], beads[n - 3], widths.back() / 64, beads[n - 1]);
}

// Joins characters into straight pieces. A piece ends at the first bead on another segment, or
// after eight characters. Beads on segments 0,0,0,1,1,1 give characters 0 to 2 and 3 to 4; ten
// characters on one segment give 0 to 7 and 8 to 9.
void candidate::placeAlongLineBeads2Frags(const std::vector<beadPair>& beads, int thickness,
                                          const std::vector<int>& widths)
{
    std::vector<TmPoint<int>> r(beads.size());
    for (std::size_t i = 0; i < beads.size(); ++i)
        r[i] = roundPoint(beads[i].x, beads[i].y);
    const unsigned n = static_cast<unsigned>(beads.size() - 1);
    // Used when two neighbouring pieces meet at a sharp angle: all pieces are replaced by a single
    // straight one from the first bead towards the last. If the label is longer than 1.3 times
    // that distance, the candidate is left without pieces.
    const auto fallback = [&]() {
        const int total = std::accumulate(widths.begin(), widths.end(), 0) / 64;
        const TmPoint<int> end = movePoint(r[0], r[n], total, 1.3);
        m_frags.clear();
        if (end != TmPoint<int>::invalid())
            m_frags.emplace_back(0, n - 1, thickness, r[0], end);
    };
    TmPoint<int> start = r[0];
    unsigned startIndex = 0;
    int runSegment = beads[0].segment;
    for (unsigned t = 1; t < n; ++t) {
        if (beads[t].segment == runSegment && t - startIndex <= 7)
            continue;
        if (r[t] != start)
            m_frags.emplace_back(startIndex, t - 1, thickness, start, r[t]);
        start = r[t];
        startIndex = t;
        runSegment = beads[t].segment;
        const std::size_t f = m_frags.size();
        if (f >= 2 &&
            sharpAngle(m_frags[f - 2].begin(), m_frags[f - 2].end(), m_frags[f - 1].begin(), m_frags[f - 1].end())) {
            fallback();
            return;
        }
    }
    if (!m_frags.empty() && sharpAngle(m_frags.back().begin(), m_frags.back().end(), start, r[n])) {
        fallback();
        return;
    }
    m_frags.emplace_back(startIndex, n - 1, thickness, start, r[n]);
}

// The old pieces are cleared before anything can fail, so a candidate that finds no room ends with
// its score and no pieces.
void candidate::placeAlongLine(const std::vector<int>& widths, int thickness, const layVector& line,
                               const _position& position, bool straight)
{
    m_score = position.score;
    m_frags.clear();
    if (widths.empty() || line.count() == 0)
        return;
    // A single character ignores the position: it starts in the middle between the line's first
    // and last points and follows the direction from one to the other.
    if (widths.size() == 1) {
        const TmPoint<int>& f = line[0];
        const TmPoint<int>& e = line[line.count() - 1];
        const double total = line.length();
        if (total <= 0.0)
            return;
        const double ux = (double(e.x) - f.x) / total, uy = (double(e.y) - f.y) / total;
        const TmPoint<int> m = roundPoint(f.x + (double(e.x) - f.x) / 2, f.y + (double(e.y) - f.y) / 2);
        const double w = widths[0] / 64.0;
        const TmPoint<int> end = roundPoint(m.x + ux * w, m.y + uy * w);
        if (end == m)
            return;
        // The ends are ordered by x so that the character is drawn from left to right even where
        // the line runs leftwards.
        if (end.x < m.x)
            m_frags.emplace_back(0, 0, thickness, end, m);
        else
            m_frags.emplace_back(0, 0, thickness, m, end);
        return;
    }
    const int segment = placeAlongLineFindLineIdx(line, position);
    if (segment < 0)
        return;
    // The whole label becomes one piece from the start of the segment, wherever in it the offset
    // lies, and may reach up to five times the segment's length. A longer label is laid character
    // by character below.
    if (straight) {
        const TmPoint<int>& p = line.point(position.backwards, segment);
        const TmPoint<int>& q = line.point(position.backwards, segment + 1);
        const int total = std::accumulate(widths.begin(), widths.end(), 0) / 64;
        const TmPoint<int> t = movePoint(p, q, total, 5.0);
        if (t != TmPoint<int>::invalid()) {
            const unsigned last = static_cast<unsigned>(widths.size() - 1);
            if (p.x < t.x)
                m_frags.emplace_back(0, last, thickness, p, t);
            else
                m_frags.emplace_back(0, last, thickness, t, p);
            return;
        }
    }
    std::vector<beadPair> beads;
    placeAlongLineFindBeadCenters(widths, line, position, segment, beads);
    // Straightening needs three characters or more, which make four beads; two characters go
    // straight on to the pieces.
    if (beads.size() >= 4)
        placeAlongLineStreighten(widths, beads);
    if (beads.size() >= 3)
        placeAlongLineBeads2Frags(beads, thickness, widths);
}

void candidate::draw(const std::wstring& text, laytext::category* style) const
{
    constexpr int kFar = std::numeric_limits<int>::max() / 4;
    draw(text, style, TmRect<int>(-kFar, -kFar, kFar, kFar), 0);
}

void candidate::draw(const std::wstring& text, laytext::category* style, const TmRect<int>& near, int reach) const
{
    const auto reaches = [&](const fragment& f) {
        const TmRect<int> b = f.border();
        return !(b.x1 + reach < near.x0 || b.x0 - reach > near.x1 || b.y1 + reach < near.y0 ||
                 b.y0 - reach > near.y1);
    };
    if (m_frags.size() == 1) {
        if (reaches(m_frags[0]))
            style->textDraw(m_frags[0].text(text), m_frags[0].begin(), m_frags[0].end());
        return;
    }
    // The halos of the pieces come before any letters, so that the halo of one piece does not
    // cover the letters of its neighbour.
    for (const laytext::category::Layer layer : {laytext::category::Halo, laytext::category::Letters})
        for (const fragment& f : m_frags)
            if (reaches(f))
                style->textLayerDraw(f.text(text), f.begin(), f.end(), layer);
}

TmRect<int> candidate::border() const
{
    // A left side greater than the right marks the rectangle as still empty. A candidate without
    // pieces returns it like that, so callers must expect it.
    TmRect<int> all(0, 0, -1, -1);
    for (const fragment& f : m_frags) {
        const TmRect<int> b = f.border();
        all = all.x0 > all.x1 ? b
                              : TmRect<int>(std::min(all.x0, b.x0), std::min(all.y0, b.y0), std::max(all.x1, b.x1),
                                            std::max(all.y1, b.y1));
    }
    return all;
}

void candidate::move(int dx, int dy)
{
    for (fragment& f : m_frags)
        f.move(dx, dy);
}

void candidate::dump() const
{
    std::printf("candidate score:%d fragsize=%u\n", m_score, static_cast<unsigned>(m_frags.size()));
    for (const fragment& f : m_frags)
        f.dump();
}

// ---------------------------------------------------------------------------------------------
// Label cases

int instanceCount::case_penalty = 0;

instanceCount::~instanceCount() = default;

labelCase::labelCase(instanceCount* counter, const std::wstring& text, const fragment* piece)
    : m_counter(counter), m_text(text)
{
    if (m_counter)
        m_counter->addInstance();
    if (piece)
        m_plc.emplace_back(*piece);
}

// The other label lays its candidates first, because the copy takes over finished pieces and not
// the pending line. The copy counts as a further instance at the shared counter.
labelCase::labelCase(const labelCase& other) : m_counter(other.m_counter), m_text(other.m_text)
{
    other.layAll();
    m_plc = other.m_plc;
    if (m_counter)
        m_counter->addInstance();
}

labelCase& labelCase::operator=(const labelCase& other)
{
    // Assigning a label to itself must stop here: release clears m_counter, and the label would
    // then copy back that null.
    if (this == &other)
        return *this;
    release();
    other.layAll();
    forgetLine();
    m_plc = other.m_plc;
    m_counter = other.m_counter;
    m_text = other.m_text;
    if (m_counter)
        m_counter->addInstance();
    return *this;
}

labelCase::~labelCase()
{
    release();
}

// Labels sharing a counter own it together: the one that finds it may be destroyed deletes it, so
// it must come from new. Clearing the pointer makes a second call do nothing.
void labelCase::release()
{
    if (!m_counter)
        return;
    if (m_counter->canDestroy())
        delete m_counter;
    else
        m_counter->removeInstance();
    m_counter = nullptr;
}

// Only scores and sorts the positions; the candidates stay without pieces until lay fills them.
// The line is kept as a pointer and must live until the candidates are laid or given up.
void labelCase::placeAlongLine(const std::vector<int>& widths, int labelLength, int thickness, const layVector& line,
                               int directionWeight, int preferredCentre, int distanceWeight, unsigned maxCandidates,
                               bool straight)
{
    std::vector<_position> positions = line.positions(labelLength);
    // The wish is given for the label's centre but offsets are those of its start: centre 100 and
    // length 40 make 80. A position at 95 with score 3, directionWeight 10 and distanceWeight 2
    // gets 30 - 15*2 = 0.
    const std::int64_t preferredStart = preferredCentre - labelLength / 2;
    for (_position& p : positions)
        p.score = clampToInt(std::int64_t(p.score) * directionWeight -
                             std::abs(std::int64_t(p.offset) - preferredStart) * distanceWeight);
    const std::size_t k = std::min<std::size_t>(positions.size(), maxCandidates);
    // Equal scores keep the order in which the positions were made (forward ones first, each
    // group by offset), so the choice never depends on the library's sort.
    const auto better = [](const _position& a, const _position& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.backwards != b.backwards)
            return b.backwards;
        return a.offset < b.offset;
    };
    // The best k are moved to the front first, so only those need a full sort.
    if (k < positions.size())
        std::nth_element(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(k), positions.end(),
                         better);
    std::sort(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(k), better);
    positions.resize(k);
    // The best goes to the back, where best reads it and tryAnother removes it.
    std::reverse(positions.begin(), positions.end());
    m_plc.assign(k, candidate());
    m_pending.widths = widths;
    m_pending.line = &line;
    m_pending.thickness = thickness;
    m_pending.straight = straight;
    m_pending.positions = std::move(positions);
    // Candidates from laidFrom upwards have their pieces; k means that none has yet.
    m_pending.laidFrom = k;
}

void labelCase::lay(std::size_t index) const
{
    if (!m_pending.line || index >= m_pending.laidFrom || index >= m_plc.size())
        return;
    // Only the preferred candidate is laid alone; all of them are laid together.
    m_plc[index].placeAlongLine(m_pending.widths, m_pending.thickness, *m_pending.line, m_pending.positions[index],
                                m_pending.straight);
    // Marks this index and everything above it as laid, so candidates must be laid from the back
    // downwards. Skipping one would leave it without pieces for good.
    m_pending.laidFrom = index;
}

void labelCase::layAll() const
{
    if (!m_pending.line)
        return;
    for (std::size_t i = std::min(m_pending.laidFrom, m_plc.size()); i-- > 0;)
        lay(i);
    forgetLine();
}

void labelCase::move(int dx, int dy)
{
    // The pending line does not move along, so candidates laid from it after the move would end up
    // at the old place.
    layAll();
    for (candidate& c : m_plc)
        c.move(dx, dy);
}

// The label must still have a candidate; draw and dump check that before calling.
const candidate& labelCase::best() const
{
    lay(m_plc.size() - 1);
    return m_plc.back();
}

const std::vector<candidate>& labelCase::candidates() const
{
    layAll();
    return m_plc;
}

// Makes the wanted place with score 0, then rings of eight places around it, each ring one step
// further out and one ringPenalty lower. With count 10, step 4 and penalty 5: the centre, eight
// places 4 pixels off at -5 and one 8 pixels to the left at -10. A count of 0 still gives the
// centre.
void labelCase::placeHorizontally(int width, int thickness, const TmPoint<int>& leftEnd, int step, int ringPenalty,
                                  unsigned count)
{
    count = std::max(count, 1u);
    const TmPoint<int> c(leftEnd.x + width / 2, leftEnd.y);
    const unsigned length = static_cast<unsigned>(m_text.size());
    static const int kRing[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    forgetLine();
    std::vector<candidate> made(1);
    made[0].placeHorizontally(width, thickness, c, 0, length);
    for (int ring = 1; made.size() < count; ++ring) {
        const int m = ring * step;
        for (int i = 0; i < 8 && made.size() < count; ++i) {
            made.emplace_back();
            made.back().placeHorizontally(width, thickness, TmPoint<int>(c.x + kRing[i][0] * m, c.y + kRing[i][1] * m),
                                          clampToInt(-std::int64_t(ring) * ringPenalty), length);
        }
    }
    // Stored in reverse, so that the centre is tried first and the outermost place last.
    m_plc.assign(made.rbegin(), made.rend());
}

void labelCase::placeHorizNoSpider(int width, int thickness, const TmPoint<int>& leftEnd)
{
    forgetLine();
    m_plc.assign(1, candidate());
    m_plc[0].placeHorizontally(width, thickness, TmPoint<int>(leftEnd.x + width / 2, leftEnd.y), 0,
                               static_cast<unsigned>(m_text.size()));
}

int labelCase::getScore() const
{
    int score = 0;
    // The score is read from the pending position, so asking for it lays nothing. This relies on
    // m_plc and the positions having the same length, which is why tryAnother shortens both.
    if (m_pending.line && !m_plc.empty())
        score = m_pending.positions[m_plc.size() - 1].score;
    else if (!m_plc.empty())
        score = m_plc.back().getScore();
    return m_counter ? score + m_counter->instancePenalty() : score;
}

// Drops the best candidate, after which the next best is at the back. False means that no place is
// left for the label.
bool labelCase::tryAnother()
{
    if (m_plc.empty())
        return false;
    m_plc.pop_back();
    if (m_pending.line) {
        m_pending.positions.pop_back();
        m_pending.laidFrom = std::min(m_pending.laidFrom, m_plc.size());
    }
    return !m_plc.empty();
}

void labelCase::strip()
{
    if (m_plc.empty())
        return;
    // The best candidate must be laid before the line is given up, or it would stay without
    // pieces.
    lay(m_plc.size() - 1);
    forgetLine();
    m_plc.front() = m_plc.back();
    m_plc.resize(1);
}

void labelCase::draw(laytext::category* style) const
{
    if (!m_plc.empty())
        best().draw(m_text, style);
}

void labelCase::dump() const
{
    std::printf("labelCase: '%ls' _plc.size()=%u\n", m_text.c_str(), static_cast<unsigned>(m_plc.size()));
    if (!m_plc.empty())
        best().dump();
}

} // namespace laytext_engine
