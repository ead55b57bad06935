/*
 * Keeps points in an array that the object owns, and edits them in place. Growth goes through
 * reserve and replaceStorage, which copy the points to be kept before the old array is deleted;
 * the calling method then sets m_count. A point passed by reference may lie in that same array, so
 * the editing methods copy it before they grow or shift anything. The capacity never shrinks, even
 * when the count falls to 0.
 */
#include "common/geometry/vector.h"

#include "common/exception.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace geometry {

namespace {

constexpr unsigned kBlock = 128;

unsigned blocksFor(unsigned count)
{
    // The rounding below adds kBlock - 1 first, which would wrap around for counts near the top of
    // the range.
    if (count > UINT32_MAX - kBlock)
        VELM_THROW(velm::exception("geometry::Vector: %u points do not fit", count));
    // 129 points give (129 + 127) / 128 * 128 = 256; a count of 0 still gets one block.
    return std::max(kBlock, (count + kBlock - 1) / kBlock * kBlock);
}

} // namespace

Vector::Vector() { reserve(kBlock, 0); }

Vector::Vector(int capacity) { reserve(capacity > 0 ? static_cast<unsigned>(capacity) : kBlock, 0); }

// Starts from an empty base: copying the base would share the other's array, and both destructors
// would delete it.
Vector::Vector(const Vector& other) : VectorC()
{
    reserve(other.m_capacity, 0);
    std::copy(other.m_pPoints, other.m_pPoints + other.m_count, m_pPoints);
    m_count = other.m_count;
}

// The default constructor supplies storage first, so an empty source leaves a usable vector
// without points.
Vector::Vector(const VectorC& other) : Vector() { init(other, false); }

Vector::Vector(const std::vector<TmPoint<int>>& points) : Vector()
{
    setPoints(points.data(), static_cast<unsigned>(points.size()));
}

Vector& Vector::operator=(const VectorC& other)
{
    if (this != &other)
        init(other, false);
    return *this;
}

Vector& Vector::operator=(const Vector& other)
{
    // setPoints refuses an empty source and leaves the old points, so the count is cleared here.
    if (this != &other && !setPoints(other.m_pPoints, other.m_count))
        m_count = 0;
    return *this;
}

Vector::~Vector() { delete[] m_pPoints; }

// Counts the whole capacity, spare room included, not just the points held.
unsigned Vector::weight() const { return m_capacity * sizeof(TmPoint<int>) + sizeof(Vector); }

void Vector::reserve(unsigned count, unsigned keep)
{
    if (count > m_capacity || !m_pPoints)
        replaceStorage(count, m_pPoints, keep);
}

void Vector::replaceStorage(unsigned count, const TmPoint<int>* from, unsigned copied)
{
    // The source may be the old storage: copy before it goes.
    const unsigned capacity = blocksFor(count);
    // Allocating before the delete leaves the old points and capacity intact if new throws.
    TmPoint<int>* fresh = new TmPoint<int>[capacity];
    std::copy(from, from + copied, fresh);
    delete[] m_pPoints;
    m_pPoints = fresh;
    m_capacity = capacity;
}

bool Vector::setPoints(const TmPoint<int>* points, unsigned count)
{
    if (!points || count == 0)
        return false;
    // Calls replaceStorage directly, since reserve would copy from the old array and not from the
    // given points.
    if (count > m_capacity)
        replaceStorage(count, points, count);
    else
        std::copy(points, points + count, m_pPoints);
    m_count = count;
    return true;
}

void Vector::addPoint(const TmPoint<int>& point)
{
    const TmPoint<int> copy = point; // may refer into the storage that growing replaces
    reserve(m_count + 1, m_count);
    m_pPoints[m_count++] = copy;
}

void Vector::insertPoint(const TmPoint<int>& point, unsigned index)
{
    if (index > m_count)
        return;
    // Growing may delete the storage behind the reference, and the shift below may put another
    // point in its place.
    const TmPoint<int> copy = point;
    reserve(m_count + 1, m_count);
    // The ranges overlap, so the copy runs from the end: inserting at 1 among 3 points moves point
    // 2 to slot 3, then point 1 to slot 2.
    std::copy_backward(m_pPoints + index, m_pPoints + m_count, m_pPoints + m_count + 1);
    m_pPoints[index] = copy;
    ++m_count;
}

void Vector::setPoint(const TmPoint<int>& point, unsigned index)
{
    const TmPoint<int> copy = point;
    if (index >= m_count) {
        reserve(index + 1, m_count);
        // With 2 points and index 5, slots 2 to 4 become invalid points, slot 5 takes the point
        // and the count becomes 6.
        std::fill(m_pPoints + m_count, m_pPoints + index, TmPoint<int>::invalid());
        m_count = index + 1;
    }
    m_pPoints[index] = copy;
}

void Vector::init(const TmPoint<int>& point)
{
    const TmPoint<int> copy = point;
    reserve(1, 0);
    m_pPoints[0] = copy;
    m_count = 1;
}

void Vector::init(const VectorC& other, bool close)
{
    if (!setPoints(other.points(), other.count()))
        m_count = 0;
    if (close && m_count > 1 && m_pPoints[m_count - 1] != m_pPoints[0])
        addPoint(m_pPoints[0]);
}

void Vector::append(const VectorC& other, bool join)
{
    unsigned first = 0;
    if (join && m_count > 0 && other.count() > 0 && other[0] == m_pPoints[m_count - 1])
        first = 1;
    // Nothing is left to add when the other is empty or holds just the shared point.
    if (first >= other.count())
        return;
    const unsigned added = other.count() - first;
    if (other.points() >= m_pPoints && other.points() < m_pPoints + m_count) {
        // Appending a part of itself: copy first, since growing may move the storage.
        const std::vector<TmPoint<int>> copy(other.points() + first, other.points() + other.count());
        reserve(m_count + added, m_count);
        std::copy(copy.begin(), copy.end(), m_pPoints + m_count);
    } else {
        reserve(m_count + added, m_count);
        std::copy(other.points() + first, other.points() + other.count(), m_pPoints + m_count);
    }
    m_count += added;
}

void Vector::removeLast()
{
    if (m_count > 0)
        --m_count;
}

void Vector::revert() { std::reverse(m_pPoints, m_pPoints + m_count); }

void Vector::points(std::vector<TmPoint<int>>& out) const { out.assign(m_pPoints, m_pPoints + m_count); }

void Vector::createEllipse(const TmPoint<int>& centre, const TmSize<int>& halfAxes)
{
    // sin(k * pi / 28) * 100000 for k = 0 to 14; the other quadrants mirror the first.
    static constexpr std::int64_t kSine[15] = {0,     11196, 22252, 33028, 43388, 53203, 62349, 70711,
                                               78183, 84672, 90097, 94388, 97493, 99371, 100000};
    // half-axis * sin(k * pi / 28), rounded to the nearest integer (halves away from zero).
    const auto scaled = [](int axis, unsigned k) {
        // k / 14 is the quadrant and r the step in it; odd quadrants read the table backwards. For
        // k = 20, r is 6 and the entry is kSine[8] = 78183.
        const unsigned r = k % 14;
        const std::int64_t table = (k / 14) % 2 == 0 ? kSine[r] : kSine[14 - r];
        const std::int64_t product = std::int64_t(axis) * table;
        // Integer division truncates toward zero, so the magnitude is rounded and the sign put
        // back afterwards.
        const std::int64_t magnitude = ((product < 0 ? -product : product) + 50000) / 100000;
        const std::int64_t value = product < 0 ? -magnitude : magnitude;
        return static_cast<int>(k / 28 == 0 ? value : -value);
    };
    // The centre may be one of this vector's own points, which the loop overwrites.
    const TmPoint<int> middle = centre;
    reserve(57, 0);
    for (unsigned m = 0; m < 56; ++m)
        m_pPoints[m] = middle + TmPoint<int>(scaled(halfAxes.cx, m), scaled(halfAxes.cy, (m + 14) % 56));
    m_pPoints[56] = m_pPoints[0];
    m_count = 57;
}

} // namespace geometry
