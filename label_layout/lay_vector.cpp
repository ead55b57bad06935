#include "label_layout/lay_vector.h"

#include "common/velm_math.h"

#include <algorithm>
#include <cstdint>

namespace laytext_engine {

using velm::mulDiv;

namespace {

// The point at that distance before Q on the segment P-Q; Q for a segment of length 0.
inline TmPoint<int> cutBefore(const TmPoint<int>& p, const TmPoint<int>& q, int distance)
{
    const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0.0)
        return q;
    const double f = 1.0 - distance / len;
    return TmPoint<int>(roundHalfUp(f * dx + p.x), roundHalfUp(f * dy + p.y));
}

} // namespace

layVector::layVector(const geometry::VectorC& line, int step) : m_step(std::max(step, 1))
{
    if (line.count())
        setPoints(line.points(), line.count());
    rebuild();
}

layVector::~layVector() = default;

void layVector::rebuild()
{
    const unsigned n = count();
    m_forwardLengths.assign(n, 0);
    m_backwardLengths.assign(n, 0);
    // Each segment's floored length, as the common library measures it; screen coordinates
    // stay well inside the range where 64 bits hold the squares. Measured from the last point,
    // the cumulative lengths are the total less those from the first.
    for (unsigned i = 1; i < n; ++i) {
        const std::int64_t dx = std::int64_t((*this)[i].x) - (*this)[i - 1].x;
        const std::int64_t dy = std::int64_t((*this)[i].y) - (*this)[i - 1].y;
        const int segment = std::abs(dx) < (1 << 30) && std::abs(dy) < (1 << 30)
                                ? static_cast<int>(velm::sqrtInt64(static_cast<std::uint64_t>(dx * dx + dy * dy)))
                                : static_cast<int>(geometry::VectorC::length(i - 1, i));
        m_forwardLengths[i] = m_forwardLengths[i - 1] + segment;
    }
    for (unsigned i = 1; i < n; ++i)
        m_backwardLengths[i] = m_forwardLengths[n - 1] - m_forwardLengths[n - 1 - i];
    m_walked = false;
}

void layVector::walkBothWays() const
{
    if (m_walked)
        return;
    walkSteps(false, m_forwardSteps);
    walkSteps(true, m_backwardSteps);
    m_walked = true;
}

// Walks the line from one end and sums its horizontal progress over stretches: the first covers
// half a step, each later one a whole step; the unfinished stretch at the far end is dropped.
void layVector::walkSteps(bool backwards, std::vector<int>& out) const
{
    out.clear();
    const unsigned n = count();
    if (n == 0)
        return;
    const int total = static_cast<int>(length());
    out.reserve(static_cast<std::size_t>(length()) / static_cast<unsigned>(m_step) + 2);
    out.push_back(0);
    int d = m_step / 2;
    TmPoint<int> current = point(backwards, 0);
    unsigned next = 1;
    while (total >= d && next < n) {
        const TmPoint<int>& nextPoint = point(backwards, next);
        const int nextLength = length(backwards, next);
        if (nextLength < d) {
            out.back() += nextPoint.x - current.x;
            current = nextPoint;
            ++next;
        } else {
            const TmPoint<int> cut = cutBefore(current, nextPoint, nextLength - d);
            out.back() += cut.x - current.x;
            current = cut;
            d += m_step;
            out.push_back(0);
        }
    }
    out.pop_back();
}

unsigned layVector::length() const
{
    return m_forwardLengths.empty() ? 0u : static_cast<unsigned>(m_forwardLengths.back());
}

std::vector<_position> layVector::positions(int labelLength) const
{
    std::vector<_position> out;
    const int n = std::max(labelLength, 0) / m_step;
    walkBothWays();
    const int b = static_cast<int>(steps()) - n + 1;
    if (b <= 0 || m_backwardSteps.size() != m_forwardSteps.size())
        return out;
    out.reserve(2 * static_cast<std::size_t>(b));
    for (bool backwards : {false, true}) {
        const std::vector<int>& s = backwards ? m_backwardSteps : m_forwardSteps;
        // A window of n steps slides along the list.
        int score = 0;
        for (int k = 0; k < n; ++k)
            score += s[k];
        for (int i = 0; i < b; ++i) {
            if (i > 0)
                score += s[i + n - 1] - s[i - 1];
            out.push_back({i * m_step, backwards, score});
        }
    }
    return out;
}

TmPoint<int> layVector::pointByLength(int length, bool backwards) const
{
    const unsigned n = count();
    if (n == 0)
        return TmPoint<int>::invalid();
    if (n == 1 || length <= 0)
        return point(backwards, 0);
    if (length >= this->length(backwards, n - 1))
        return point(backwards, n - 1);
    unsigned i = 0;
    while (i + 2 < n && this->length(backwards, i + 1) < length)
        ++i;
    const TmPoint<int>& a = point(backwards, i);
    const TmPoint<int>& b = point(backwards, i + 1);
    const int span = this->length(backwards, i + 1) - this->length(backwards, i);
    if (span <= 0)
        return a;
    const double t = double(length - this->length(backwards, i)) / span;
    return TmPoint<int>(roundHalfUp(t * (double(b.x) - a.x) + a.x), roundHalfUp(t * (double(b.y) - a.y) + a.y));
}

bool layVector::middlePoint(TmPoint<int>& out) const
{
    const unsigned n = count();
    if (n == 0) {
        out = TmPoint<int>::invalid();
        return false;
    }
    if (n == 1) {
        out = (*this)[0];
        return false;
    }
    const int h = static_cast<int>(length() / 2);
    unsigned i = 0;
    while (i + 2 < n && m_forwardLengths[i + 1] < h)
        ++i;
    const TmPoint<int>& a = (*this)[i];
    const TmPoint<int>& b = (*this)[i + 1];
    const int span = m_forwardLengths[i + 1] - m_forwardLengths[i];
    const double t = span > 0 ? double(h - m_forwardLengths[i]) / span : 0.0;
    out = TmPoint<int>(roundHalfUp(a.x + t * (double(b.x) - a.x)), roundHalfUp(a.y + t * (double(b.y) - a.y)));
    const std::int64_t dx = std::int64_t(b.x) - a.x, dy = std::int64_t(b.y) - a.y;
    return std::abs(dy) < std::abs(dx);
}

void layVector::simplify(unsigned height, bool side)
{
    if (count() == 0)
        return;
    const TmPoint<int> f = (*this)[0];
    const TmPoint<int> e = (*this)[count() - 1];
    TmPoint<int> line[2] = {f, e};
    if (f != e) {
        const int dX = e.x - f.x, dY = e.y - f.y;
        const int s = quadLength(dX, dY);
        const int sign = side ? 1 : -1;
        const int h4 = static_cast<int>(4 * height);
        const int ox = mulDiv(dY, h4, 2 * s);
        const int oy = mulDiv(dX, h4, 2 * s);
        line[0] = TmPoint<int>(f.x + sign * ox, f.y - sign * oy);
        line[1] = TmPoint<int>(e.x + sign * ox, e.y - sign * oy);
    }
    setPoints(line, 2);
    rebuild();
}

void layVector::spawnLines(const TmPoint<int>& p, const TmPoint<int>& q, geometry::Vector& first,
                           geometry::Vector& second, int distance)
{
    const int dX = q.x - p.x, dY = q.y - p.y;
    const int s = quadLength(dX, dY);
    // A segment of length 0 has no sides: both copies are the segment itself.
    const int c = s > 0 ? mulDiv(dY, 8 * distance, 2 * s) : 0;
    const int k = s > 0 ? mulDiv(dX, 8 * distance, 2 * s) : 0;
    first.addPoint(TmPoint<int>(p.x - c, p.y + k));
    first.addPoint(TmPoint<int>(q.x - c, q.y + k));
    second.addPoint(TmPoint<int>(p.x + c, p.y - k));
    second.addPoint(TmPoint<int>(q.x + c, q.y - k));
}

TmPoint<int> layVector::splitLine(const TmPoint<int>& p, const TmPoint<int>& q, int distance)
{
    return cutBefore(p, q, distance);
}

} // namespace laytext_engine
