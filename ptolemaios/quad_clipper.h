#pragma once

// Clips a track, fed one position at a time, to a convex quadrilateral with corners c0 to c3 in
// order (edges c0-c1, c1-c2, c2-c3, c3-c0). Positions inside are kept; where the track crosses
// the outline the crossing point is added, and where it runs outside from one side to another
// it is led around by the corners between, so that the kept path never cuts through the inside.
// With the corners a little outside the visible image, that detour is never seen.
//
// The two diagonals split the outside into four wedges, each facing one edge (wedge codes:
// 5 faces c2-c3, 6 faces c1-c2, 9 faces c3-c0, 10 faces c0-c1 for corners south-west,
// north-west, north-east, south-east; 0 is inside). Cross products are exact (128-bit), so
// far-off positions never overflow.
//
// The position type gives a `point` (TmPoint<int>) and `value`, `tag` and `type` fields;
// points the clipper adds itself carry value 0, tag 0 and type 1.

#include "common/data_meaning.h"
#include "common/item_set.h"
#include "common/tm_point.h"
#include "common/velm_math.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

template <typename Position> class QuadClipper {
public:
    static constexpr std::uint8_t kNoCode = 255;

    QuadClipper()
    {
        for (TmPoint<int>& corner : m_corners)
            corner = TmPoint<int>::invalid();
        reset();
    }
    QuadClipper(const QuadClipper&) = default;
    QuadClipper& operator=(const QuadClipper&) = default;
    virtual ~QuadClipper() = default;

    // Corners from four points; a margin of a percent moves every corner away from the opposite
    // one by a % of the diagonal.
    void setCorners(const TmPoint<int> (&points)[4], int margin)
    {
        for (int i = 0; i < 4; ++i) {
            if (margin == 0) {
                m_corners[i] = points[i];
                continue;
            }
            const TmPoint<int>& own = points[i];
            const TmPoint<int>& opposite = points[(i + 2) % 4];
            const auto widen = [margin](int a, int b) {
                return static_cast<int>((std::int64_t(a) * (100 + margin) - std::int64_t(b) * margin) / 100);
            };
            m_corners[i] = TmPoint<int>(widen(own.x, opposite.x), widen(own.y, opposite.y));
        }
    }
    bool hasCorners() const { return m_corners[0] != TmPoint<int>::invalid(); }
    const TmPoint<int>& corner(int i) const { return m_corners[i & 3]; }

    void reset()
    {
        m_current = invalidPosition();
        m_previous = invalidPosition();
        m_code = kNoCode;
        m_previousCode = kNoCode;
        m_result = false;
        m_output.clear(false);
    }

    // Ray casting towards increasing x over the four edges, decided in integers.
    bool isInside(const TmPoint<int>& p) const
    {
        bool inside = false;
        for (int i = 0; i < 4; ++i) {
            const TmPoint<int>& a = m_corners[(i + 1) % 4];
            const TmPoint<int>& b = m_corners[i];
            const bool upward = a.y < b.y;
            const TmPoint<int>& low = upward ? a : b;
            const TmPoint<int>& high = upward ? b : a;
            if (a.y == b.y || p.y < low.y || p.y >= high.y)
                continue;
            // x of the edge at row p.y lies right of p.x.
            const Wide lhs =
                Wide(low.x - Wide(p.x)) * (high.y - Wide(low.y)) + Wide(high.x - Wide(low.x)) * (p.y - Wide(low.y));
            if (lhs > 0)
                inside = !inside;
        }
        return inside;
    }

    // 0 inside; otherwise the wedge (5, 6, 9 or 10).
    std::uint8_t wedgeCode(const TmPoint<int>& p) const
    {
        if (isInside(p))
            return 0;
        std::uint8_t code = cross(p, m_corners[0], m_corners[2]) > 0 ? 1 : 2;
        code |= cross(p, m_corners[1], m_corners[3]) >= 0 ? 8 : 4;
        return code;
    }

    void feed(const Position& p)
    {
        if (p.point == m_current.point)
            return;
        m_previous = m_current;
        m_previousCode = m_code;
        m_current = p;
        m_code = wedgeCode(p.point);
        const bool hasPrevious = m_previousCode != kNoCode;
        if (m_code == 0) {
            if (hasPrevious && m_previousCode != 0)
                passEdge(m_previousCode, true);
            add(p);
        } else if (hasPrevious && m_previousCode == 0) {
            passEdge(m_code, false);
        } else if (hasPrevious && m_previousCode != m_code) {
            if (!passEdge(m_previousCode, true) || !passEdge(m_code, false))
                goAround();
        }
    }

    // The outcome for the kind of geometry: text and icon keep one point, a line two or more,
    // an area (closed here) four or more.
    bool finish(DataMeaning kind)
    {
        const int n = m_output.count();
        switch (kind) {
        case dmText:
        case dmIcon:
            m_result = n == 1;
            break;
        case dmLine:
            m_result = n >= 2;
            break;
        case dmArea:
            if (n > 2)
                add(m_output[0]);
            m_result = m_output.count() >= 4;
            break;
        default:
            m_result = false;
            break;
        }
        return m_result;
    }

    bool result() const { return m_result; }
    int count() const { return m_output.count(); }
    const Position& operator[](int i) const { return m_output[i]; }
    std::uint8_t code() const { return m_code; }

private:
    using Wide = __int128;

    // (p - o) × (q - o)
    static Wide cross(const TmPoint<int>& p, const TmPoint<int>& o, const TmPoint<int>& q)
    {
        return cross(Wide(p.x) - o.x, Wide(p.y) - o.y, Wide(q.x) - o.x, Wide(q.y) - o.y);
    }
    static Wide cross(Wide ux, Wide uy, Wide vx, Wide vy) { return ux * vy - uy * vx; }

    static Position invalidPosition()
    {
        Position p{};
        p.point = TmPoint<int>::invalid();
        p.value = 0;
        p.tag = 0;
        p.type = static_cast<decltype(p.type)>(0);
        return p;
    }
    static Position made(const TmPoint<int>& point)
    {
        Position p{};
        p.point = point;
        p.value = 0;
        p.tag = 0;
        p.type = static_cast<decltype(p.type)>(1);
        return p;
    }

    void add(const Position& p)
    {
        const int n = m_output.count();
        if (n > 0 && m_output[n - 1].point == p.point)
            return;
        m_output.append(&p, 1);
    }
    void addPoint(const TmPoint<int>& point) { add(made(point)); }

    // Edge e runs from corner e - 1 to corner e: 0 is c3-c0, 1 c0-c1, 2 c1-c2, 3 c2-c3.
    // Whether the segment previous-current crosses it; the crossing point where one is defined.
    // A segment lying on the edge's line gives the first (entering) or last (leaving) point of
    // the segment within the edge's span.
    bool crosses(int e, bool entering, TmPoint<int>& at) const
    {
        const TmPoint<int>& a = m_corners[(e + 3) % 4];
        const TmPoint<int>& b = m_corners[e];
        const TmPoint<int>& c = m_previous.point;
        const TmPoint<int>& d = m_current.point;
        const Wide abx = Wide(b.x) - a.x, aby = Wide(b.y) - a.y;
        const Wide cdx = Wide(d.x) - c.x, cdy = Wide(d.y) - c.y;
        const Wide acx = Wide(a.x) - c.x, acy = Wide(a.y) - c.y;
        const Wide den = cross(cdx, cdy, abx, aby);
        const Wide tNum = cross(acx, acy, cdx, cdy);
        const Wide sNum = cross(acx, acy, abx, aby);
        if (den != 0) {
            const auto within = [den](Wide v) { return den > 0 ? v >= 0 && v <= den : v <= 0 && v >= den; };
            if (!within(tNum) || !within(sNum))
                return false;
            const long double t = static_cast<long double>(tNum) / static_cast<long double>(den);
            at = TmPoint<int>(static_cast<int>(std::floor(a.x + static_cast<long double>(abx) * t + 0.5L)),
                              static_cast<int>(std::floor(a.y + static_cast<long double>(aby) * t + 0.5L)));
            return true;
        }
        if (tNum != 0 || sNum != 0)
            return false;
        // On the edge's line: along its major axis, measured from A.
        const bool alongX = std::llabs(static_cast<long long>(abx)) > std::llabs(static_cast<long long>(aby));
        const auto along = [&](const TmPoint<int>& p) { return alongX ? Wide(p.x) - a.x : Wide(p.y) - a.y; };
        const Wide span = alongX ? abx : aby;
        const auto beyond = [&](const TmPoint<int>& p) {
            const Wide v = along(p);
            return span >= 0 ? v >= span : v <= span;
        };
        if (beyond(c) && beyond(d))
            return false;
        const TmPoint<int>& end = entering ? c : d;
        const Wide v = along(end);
        const bool beforeA = span >= 0 ? v < 0 : v > 0;
        at = beforeA ? a : beyond(end) ? b : end;
        return true;
    }

    // Entering from, or leaving into, the wedge: the edge it faces first, then its neighbours;
    // the corner between is added when a neighbour was crossed.
    bool passEdge(std::uint8_t wedge, bool entering)
    {
        struct Row {
            int edge, next, nextCorner, last, lastCorner;
        };
        Row row{};
        switch (wedge) {
        case 5:
            row = {3, 2, 2, 0, 3};
            break;
        case 6:
            row = {2, 1, 1, 3, 2};
            break;
        case 9:
            row = {0, 3, 3, 1, 0};
            break;
        case 10:
            row = {1, 0, 0, 2, 1};
            break;
        default:
            return false;
        }
        TmPoint<int> at;
        int corner = -1;
        if (crosses(row.edge, entering, at))
            corner = -1;
        else if (crosses(row.next, entering, at))
            corner = row.nextCorner;
        else if (crosses(row.last, entering, at))
            corner = row.lastCorner;
        else
            return false;
        if (entering && corner >= 0)
            addPoint(m_corners[corner]);
        addPoint(at);
        if (!entering && corner >= 0)
            addPoint(m_corners[corner]);
        return true;
    }

    // From one outside wedge to another without passing the inside: by the corners between.
    void goAround()
    {
        const int from = m_previousCode, to = m_code;
        const auto pair = [from, to](int a, int b) { return (from == a && to == b) || (from == b && to == a); };
        if (pair(5, 6))
            addPoint(m_corners[2]);
        else if (pair(9, 10))
            addPoint(m_corners[0]);
        else if (pair(5, 9))
            addPoint(m_corners[3]);
        else if (pair(6, 10))
            addPoint(m_corners[1]);
        else {
            // Opposite wedges: the corners of the edge between the segment and the middle.
            const TmPoint<int> middle(static_cast<int>((std::int64_t(m_corners[0].x) + m_corners[2].x) / 2),
                                      static_cast<int>((std::int64_t(m_corners[0].y) + m_corners[2].y) / 2));
            const bool left = velm::whereIsPoint(middle, m_previous.point, m_current.point) > 0;
            int first = 0, second = 0;
            if (from == 5)
                left ? (first = 2, second = 1) : (first = 3, second = 0);
            else if (from == 10)
                left ? (first = 0, second = 3) : (first = 1, second = 2);
            else if (from == 6)
                left ? (first = 1, second = 0) : (first = 2, second = 3);
            else
                left ? (first = 3, second = 2) : (first = 0, second = 1);
            addPoint(m_corners[first]);
            addPoint(m_corners[second]);
        }
    }

    ItemSet<Position, 128> m_output;
    bool m_result = false;
    Position m_current{};
    Position m_previous{};
    TmPoint<int> m_corners[4];
    std::uint8_t m_code = kNoCode;
    std::uint8_t m_previousCode = kNoCode;
};
