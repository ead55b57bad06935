/*
 * Answers spatial questions about points taken as a line or as an area: the nearest place,
 * containment, crossing, the side a point lies on and the place at a given length. The crossing
 * tests rule out distant shapes by their bounding boxes, then combine point tests with segment
 * tests, since one shape may lie wholly inside the other. Their decisions use wide integers,
 * without rounding errors. distance and findPoint compute in floating point and round at the end;
 * pointPosition builds on distance and reads the sign of the index it reports.
 */
#include "common/geometry/vector_find_c.h"

#include "common/geometry/exact_arithmetic.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace geometry {

namespace {

using exact::Wide;

// Borrows the points of a vector for the helpers here; it holds good while that vector keeps its
// storage and count.
struct Span {
    const TmPoint<int>* points;
    unsigned count;
};

Span spanOf(const VectorC& v)
{
    return Span{v.points(), v.count()};
}

// The ends may come in any order and the edges count as inside. The sums are 64-bit because a
// margin added near the int limits would overflow.
bool inBox(const TmPoint<int>& a, const TmPoint<int>& b, const TmPoint<int>& p, std::int64_t margin)
{
    return std::int64_t(p.x) >= std::int64_t(std::min(a.x, b.x)) - margin &&
           std::int64_t(p.x) <= std::int64_t(std::max(a.x, b.x)) + margin &&
           std::int64_t(p.y) >= std::int64_t(std::min(a.y, b.y)) - margin &&
           std::int64_t(p.y) <= std::int64_t(std::max(a.y, b.y)) + margin;
}

// A cross product of 0 puts p on the endless line through a and b; the box confines it to the
// segment.
bool onSegment(const TmPoint<int>& a, const TmPoint<int>& b, const TmPoint<int>& p)
{
    return inBox(a, b, p, 0) && exact::cross(a, b, p) == 0;
}

// Within the tolerance t of the segment: inside its box grown by t, and cross^2 <= t^2 * length^2,
// tested as |cross| <= floor(t * length), which is the same for integers.
bool nearSegment(const TmPoint<int>& a, const TmPoint<int>& b, const TmPoint<int>& p, int t)
{
    if (!inBox(a, b, p, t))
        return false;
    // |cross| is the distance from the line times the length. For (0, 0)-(10, 0), p = (5, 3) and t
    // = 3, the bound is isqrt(9 * 100) = 30 and the cross product is 30, so p is just near enough.
    // The product under the root stays below 2^62 * 2^65 = 2^127.
    const exact::UWide bound = exact::isqrt(exact::UWide(Wide(t) * t) * exact::UWide(exact::squaredLength(a, b)));
    return exact::magnitude(exact::cross(a, b, p)) <= bound;
}

// The even-odd rule; a last point equal to the first is passed over.
bool insideEvenOdd(Span area, const TmPoint<int>& p)
{
    unsigned n = area.count;
    if (n > 1 && area.points[n - 1] == area.points[0])
        --n;
    if (n == 0)
        return false;
    // Each edge runs from the point before to the point at hand, the first from the last. Only
    // the edges that span the point's height are crossed; the others cost a comparison each.
    bool inside = false;
    const TmPoint<int>* a = &area.points[n - 1];
    // A vertex at the point's own height counts as below, so a line through it is counted once:
    // with p.y = 5, an edge from 0 to 5 is passed over and one from 5 to 10 is taken. Level edges
    // drop out too.
    bool aBelow = a->y <= p.y;
    for (unsigned i = 0; i < n; ++i) {
        const TmPoint<int>* b = &area.points[i];
        const bool bBelow = b->y <= p.y;
        if (aBelow != bBelow) {
            // Ordering the ends by height gives the cross product the same meaning whichever way
            // the outline runs.
            const TmPoint<int>& low = a->y < b->y ? *a : *b;
            const TmPoint<int>& high = a->y < b->y ? *b : *a;
            // The point lies left of the upward edge exactly when the edge crosses right of it.
            if (exact::cross(low, high, p) > 0)
                inside = !inside;
        }
        a = b;
        aBelow = bBelow;
    }
    return inside;
}

bool pointInArea(Span area, const TmPoint<int>& p, int tolerance)
{
    if (area.count < 3)
        return false;
    // From 0 up the outline itself counts as inside. A negative tolerance skips this and leaves
    // points on the outline to the even-odd rule.
    if (tolerance >= 0) {
        for (unsigned i = 0; i < area.count; ++i) {
            const TmPoint<int>& a = area.points[i];
            // The last point pairs with the first, which closes an open outline.
            const TmPoint<int>& b = area.points[i + 1 < area.count ? i + 1 : 0];
            if (tolerance > 0 ? nearSegment(a, b, p, tolerance) : onSegment(a, b, p))
                return true;
        }
    }
    return insideEvenOdd(area, p);
}

// Closed segments a-b and c-d. Crossing segments have both intersection parameters in [0, 1];
// parallel ones never cross unless they lie on one line and their extents on its main axis
// overlap.
bool segmentsCross(const TmPoint<int>& a, const TmPoint<int>& b, const TmPoint<int>& c, const TmPoint<int>& d)
{
    const std::int64_t d1x = exact::difference(b.x, a.x), d1y = exact::difference(b.y, a.y);
    const std::int64_t d2x = exact::difference(d.x, c.x), d2y = exact::difference(d.y, c.y);
    // 0 means that the segments are parallel or that at least one is a single point.
    Wide denominator = Wide(d1x) * d2y - Wide(d1y) * d2x;
    if (denominator != 0) {
        const std::int64_t ex = exact::difference(c.x, a.x), ey = exact::difference(c.y, a.y);
        // t / denominator is the place of the crossing along a-b, and u / denominator along c-d.
        // Leaving them undivided keeps the test exact: (0, 0)-(4, 4) and (0, 4)-(4, 0) give -32,
        // -16 and -16, which after the sign change means halfway along both.
        Wide t = Wide(ex) * d2y - Wide(ey) * d2x;
        Wide u = Wide(ex) * d1y - Wide(ey) * d1x;
        // The range test below needs a positive denominator; changing all three signs leaves the
        // ratios as they were.
        if (denominator < 0) {
            denominator = -denominator;
            t = -t;
            u = -u;
        }
        return t >= 0 && t <= denominator && u >= 0 && u <= denominator;
    }
    const bool firstIsPoint = d1x == 0 && d1y == 0;
    const bool secondIsPoint = d2x == 0 && d2y == 0;
    if (firstIsPoint && secondIsPoint)
        return a == c;
    // The line of a segment that is not a single point must hold the other segment.
    if (firstIsPoint ? exact::cross(c, d, a) != 0 : (exact::cross(a, b, c) != 0 || exact::cross(a, b, d) != 0))
        return false;
    // On a shared line the longer axis tells places apart; x would be the same for every point of
    // a vertical one. A single point has no direction, so the other segment chooses.
    const bool alongX = firstIsPoint ? std::llabs(d2x) > std::llabs(d2y) : std::llabs(d1x) > std::llabs(d1y);
    const auto along = [alongX](const TmPoint<int>& p) { return alongX ? p.x : p.y; };
    // The extents overlap when the greater lower end does not pass the smaller upper end. Extents
    // 0 to 4 and 4 to 9 touch at 4 and count as crossing.
    return std::max(std::min(along(a), along(b)), std::min(along(c), along(d))) <=
           std::min(std::max(along(a), along(b)), std::max(along(c), along(d)));
}

// Any segment between consecutive points of one crosses one of the other.
bool segmentsMeet(Span first, Span second)
{
    // Tests pairs until one crosses, so the cost can reach the product of the counts. A list of
    // one point has no segment and meets nothing here.
    for (unsigned i = 1; i < first.count; ++i)
        for (unsigned j = 1; j < second.count; ++j)
            if (segmentsCross(first.points[i - 1], first.points[i], second.points[j - 1], second.points[j]))
                return true;
    return false;
}

bool boxesOverlap(const TmRect<int>& a, const TmRect<int>& b, std::int64_t growB)
{
    // Boxes that just touch overlap.
    return std::int64_t(a.x0) <= std::int64_t(b.x1) + growB && std::int64_t(b.x0) - growB <= std::int64_t(a.x1) &&
           std::int64_t(a.y0) <= std::int64_t(b.y1) + growB && std::int64_t(b.y0) - growB <= std::int64_t(a.y1);
}

int roundHalfUp(long double value)
{
    // Halves go up for negative values as well: -2.5 gives -2.
    return static_cast<int>(std::floor(value + 0.5L));
}

} // namespace

// Compares bounding boxes alone, so a bent line may count although none of its segments touches
// the rectangle.
bool VectorFindC::hasIntersect(const TmRect<int>& rect) const
{
    const TmRect<int> b = border();
    return std::min(b.x0, b.x1) <= rect.x1 && rect.x0 <= std::max(b.x0, b.x1) && std::min(b.y0, b.y1) <= rect.y1 &&
           rect.y0 <= std::max(b.y0, b.y1);
}

int VectorFindC::distance(const TmPoint<int>& point, int* index, TmPoint<int>* nearest) const
{
    // The index and nearest outputs are left untouched in this case.
    if (m_count == 0)
        return INT_MAX;
    // The root of 2^63 is already beyond INT_MAX, so for places farther than that the result is
    // INT_MAX anyway, with the first point reported.
    long double best = 9223372036854775808.0L; // 2^63
    int bestIndex = 0;
    TmPoint<int> bestPlace = m_pPoints[0];
    for (unsigned i = 0; i < m_count; ++i) {
        const long double dx = exact::difference(m_pPoints[i].x, point.x);
        const long double dy = exact::difference(m_pPoints[i].y, point.y);
        const long double squared = dx * dx + dy * dy;
        // The strict comparison keeps the first of several equally near vertices. As vertices are
        // tried before segments, a segment replaces one when its computed distance is smaller.
        if (squared < best) {
            best = squared;
            bestIndex = static_cast<int>(i);
            bestPlace = m_pPoints[i];
        }
    }
    for (unsigned k = 1; k < m_count; ++k) {
        const TmPoint<int>& a = m_pPoints[k - 1];
        const TmPoint<int>& b = m_pPoints[k];
        if (a == b)
            continue;
        const Wide along = exact::dot(a, b, point);
        const Wide length = exact::squaredLength(a, b);
        // The foot of the perpendicular falls outside the segment; its ends were already tried as
        // vertices.
        if (along < 0 || along > length)
            continue;
        const long double cross = static_cast<long double>(exact::cross(a, b, point));
        // length holds the squared length, so this is the squared distance. For (0, 0)-(10, 0) and
        // the point (4, 3), it is 30 * 30 / 100 = 9; t is 40 / 100, the place (4, 0) and the
        // result 3.
        const long double squared = cross * cross / static_cast<long double>(length);
        if (squared < best) {
            best = squared;
            // A negative index -k names the segment from point k - 1 to point k. k starts at 1, so
            // it cannot be confused with vertex 0.
            bestIndex = -static_cast<int>(k);
            const long double t = static_cast<long double>(along) / static_cast<long double>(length);
            bestPlace = TmPoint<int>(roundHalfUp(a.x + t * exact::difference(b.x, a.x)),
                                     roundHalfUp(a.y + t * exact::difference(b.y, a.y)));
        }
    }
    if (index)
        *index = bestIndex;
    if (nearest)
        *nearest = bestPlace;
    const long double result = std::floor(std::sqrt(best) + 0.5L);
    return result >= static_cast<long double>(INT_MAX) ? INT_MAX : static_cast<int>(result);
}

bool VectorFindC::isPtInArea(const TmPoint<int>& point, int tolerance) const
{
    return pointInArea(spanOf(*this), point, tolerance);
}

bool VectorFindC::areaAndLineCross(const VectorC& line, int tolerance) const
{
    // The box grows by the tolerance, or a line that is near but outside would be dismissed; a
    // negative tolerance does not shrink it.
    if (m_count == 0 || line.count() == 0 || !boxesOverlap(border(), line.border(), std::max(tolerance, 0)))
        return false;
    const Span area = spanOf(*this);
    // Finds a line that lies wholly inside, where no segments cross.
    for (unsigned i = 0; i < line.count(); ++i)
        if (pointInArea(area, line[i], tolerance))
            return true;
    // What remains is a line that passes through with all its points outside.
    return segmentsMeet(spanOf(line), area);
}

bool VectorFindC::areaAndAreaCross(const VectorC& other) const
{
    if (m_count == 0 || other.count() == 0 || !boxesOverlap(border(), other.border(), 0))
        return false;
    const Span mine = spanOf(*this);
    const Span theirs = spanOf(other);
    // Both directions are needed: when a small area lies within a large one, no edges cross and no
    // point of the large one is inside the small one.
    for (unsigned i = 0; i < theirs.count; ++i)
        if (pointInArea(mine, theirs.points[i], 0))
            return true;
    for (unsigned i = 0; i < mine.count; ++i)
        if (pointInArea(theirs, mine.points[i], 0))
            return true;
    return segmentsMeet(theirs, mine);
}

namespace {

// Within the distance t of the segment (ends included): past an end, the distance to that end;
// beside it, |cross| <= floor(t * length), which is the same for integers.
bool withinDistance(const TmPoint<int>& a, const TmPoint<int>& b, const TmPoint<int>& p, int t)
{
    const exact::UWide t2 = exact::UWide(Wide(t) * t);
    const Wide along = exact::dot(a, b, p);
    const Wide length = exact::squaredLength(a, b);
    // Up to 0 the nearest place is a, from length on it is b. For (0, 0)-(10, 0), p = (13, 4) and
    // t = 5, along is 130 against 100, and the squared distance to b, 25, just passes.
    if (along <= 0 || length == 0)
        return exact::UWide(exact::squaredLength(a, p)) <= t2;
    if (along >= length)
        return exact::UWide(exact::squaredLength(b, p)) <= t2;
    return exact::magnitude(exact::cross(a, b, p)) <= exact::isqrt(t2 * exact::UWide(length));
}

bool pointNearLine(Span line, const TmPoint<int>& p, int tolerance)
{
    const int t = std::max(tolerance, 0);
    // A single point has no segment, so it stands in as one with equal ends.
    if (line.count == 1)
        return withinDistance(line.points[0], line.points[0], p, t);
    for (unsigned i = 1; i < line.count; ++i)
        if (withinDistance(line.points[i - 1], line.points[i], p, t))
            return true;
    return false;
}

} // namespace

bool VectorFindC::isPtInLine(const TmPoint<int>& point, int tolerance) const
{
    return m_count > 0 && pointNearLine(spanOf(*this), point, tolerance);
}

bool VectorFindC::lineAndLineCross(const VectorC& line, int tolerance) const
{
    if (m_count == 0 || line.count() == 0 || !boxesOverlap(border(), line.border(), std::max(tolerance, 0)))
        return false;
    const Span mine = spanOf(*this);
    const Span theirs = spanOf(line);
    // When no segments cross, the shortest gap between two of them starts at an end of one, so
    // testing the points of each line against the other is enough. Both loops are needed, as
    // either line may hold that end.
    if (segmentsMeet(mine, theirs))
        return true;
    for (unsigned i = 0; i < theirs.count; ++i)
        if (pointNearLine(mine, theirs.points[i], tolerance))
            return true;
    for (unsigned i = 0; i < mine.count; ++i)
        if (pointNearLine(theirs, mine.points[i], tolerance))
            return true;
    return false;
}

bool VectorFindC::lineAndAreaCross(const VectorC& area, int tolerance) const
{
    // The roles are swapped: the area runs the test with this line as its argument.
    if (VectorFindC(area).areaAndLineCross(*this, tolerance))
        return true;
    // Without a positive tolerance, contact was already settled by the call above.
    if (tolerance <= 0 || m_count == 0)
        return false;
    // A corner of the area may come near the line between two of its points.
    const Span mine = spanOf(*this);
    for (unsigned i = 0; i < area.count(); ++i)
        if (pointNearLine(mine, area[i], tolerance))
            return true;
    return false;
}

VectorFindC::PointPosition VectorFindC::pointPosition(const TmPoint<int>& point) const
{
    if (m_count < 2)
        return NoDecision;
    int index = 0;
    distance(point, &index, nullptr);
    // Positive is left of the direction of travel with y pointing up; 0 means that the point is on
    // the endless line.
    const auto side = [](exact::Wide cross) { return cross > 0 ? Left : cross < 0 ? Right : NoDecision; };
    if (index < 0) {
        const unsigned k = static_cast<unsigned>(-index);
        return side(exact::cross(m_pPoints[k - 1], m_pPoints[k], point));
    }
    // The nearest place is a vertex: the segments around it that have a length decide.
    const unsigned v = static_cast<unsigned>(index);
    // Repeated points form segments without length, whose cross product is 0 and tells no side.
    // For (0, 0), (0, 0), (5, 0) and vertex 0, after moves to 1 and the segment from 1 to 2
    // decides.
    unsigned before = v;
    while (before > 0 && m_pPoints[before - 1] == m_pPoints[v])
        --before;
    unsigned after = v;
    while (after + 1 < m_count && m_pPoints[after + 1] == m_pPoints[v])
        ++after;
    const bool hasIn = before > 0, hasOut = after + 1 < m_count;
    if (!hasIn && !hasOut)
        return NoDecision;
    // At either end of the line the one adjoining segment decides, as if it ran on beyond that
    // end.
    if (!hasIn)
        return side(exact::cross(m_pPoints[v], m_pPoints[after + 1], point));
    if (!hasOut)
        return side(exact::cross(m_pPoints[before - 1], m_pPoints[v], point));
    const PointPosition in = side(exact::cross(m_pPoints[before - 1], m_pPoints[v], point));
    const PointPosition out = side(exact::cross(m_pPoints[v], m_pPoints[after + 1], point));
    // If the point is in line with one of the two segments, the other one decides.
    if (in == out || out == NoDecision)
        return in;
    if (in == NoDecision)
        return out;
    // The sides disagree: the point lies in the wedge outside the corner, which belongs to the
    // side away from the turn.
    const PointPosition turn = side(exact::cross(m_pPoints[before - 1], m_pPoints[v], m_pPoints[after + 1]));
    // For (0, 0), (10, 0), (0, 2) and the point (12, 1), the first segment says left and the
    // second right; the turn is to the left, so the answer is Right. When the line doubles
    // straight back there is no turn, and the incoming segment decides.
    return turn == Left ? Right : turn == Right ? Left : in;
}

VectorFindC::PointPosition VectorFindC::vectorPosition(const VectorC& other) const
{
    // The first point with a clear side settles the answer, so a vector that crosses the line gets
    // the side on which it starts.
    for (unsigned i = 0; i < other.count(); ++i) {
        const PointPosition position = pointPosition(other[i]);
        if (position != NoDecision)
            return position;
    }
    return NoDecision;
}

TmPoint<int> VectorFindC::findPoint(unsigned length) const
{
    if (m_count == 0)
        return TmPoint<int>::invalid();
    if (length == 0)
        return m_pPoints[0];
    std::uint64_t walked = 0;
    for (unsigned i = 0; i + 1 < m_count; ++i) {
        const TmPoint<int>& a = m_pPoints[i];
        const TmPoint<int>& b = m_pPoints[i + 1];
        // Floored per segment just as length() does, so lengths from there can be used here; the
        // two must change together.
        const std::uint64_t segment =
            static_cast<std::uint64_t>(exact::isqrt(exact::UWide(exact::squaredLength(a, b))));
        // Repeated points have a length of 0 and are passed over, which also keeps the division
        // below from dividing by 0.
        if (segment > 0 && length <= walked + segment) {
            // On (0, 0), (10, 0), (10, 10) a length of 13 leaves 3 after the first segment, so t
            // is 0.3 and the place is (10, 3).
            const double t = double(length - walked) / double(segment);
            return TmPoint<int>(static_cast<int>(std::floor(a.x + t * (double(b.x) - a.x) + 0.5)),
                                static_cast<int>(std::floor(a.y + t * (double(b.y) - a.y) + 0.5)));
        }
        walked += segment;
    }
    // The length runs past the end of the line.
    return TmPoint<int>::invalid();
}

} // namespace geometry
