#pragma once

// A polyline or polygon that owns its points. Storage grows in whole blocks of 128 points: the
// capacity is the count asked for rounded up to a multiple of 128, never less than 128.

#include "common/basis_export.h"
#include "common/geometry/vector_c.h"
#include "common/tm_size.h"

#include <vector>

namespace geometry {

class BASIS_EXPORT Vector : public VectorC {
public:
    // Room for 128 points, none held.
    Vector();
    // Room for that many points (at least one block), none held.
    explicit Vector(int capacity);
    Vector(const Vector& other);
    explicit Vector(const VectorC& other);
    explicit Vector(const std::vector<TmPoint<int>>& points);
    Vector& operator=(const Vector& other);
    Vector& operator=(const VectorC& other);
    ~Vector() override;

    unsigned weight() const override;
    // Copies the points; false, with the content unchanged, for a null pointer or a zero count.
    bool setPoints(const TmPoint<int>* points, unsigned count) override;

    void addPoint(const TmPoint<int>& point);
    void addPoint(int x, int y) { addPoint(TmPoint<int>(x, y)); }
    // Inserts before the index; the index equal to the count appends, a larger one does nothing.
    void insertPoint(int x, int y, unsigned index) { insertPoint(TmPoint<int>(x, y), index); }
    void insertPoint(const TmPoint<int>& point, unsigned index);
    // An index at or past the count first extends the count to index + 1; the points between the
    // old count and the index are then invalid points.
    void setPoint(const TmPoint<int>& point, unsigned index);
    // The vector becomes that single point.
    void init(const TmPoint<int>& point);
    // No points; the storage stays.
    void init() { m_count = 0; }
    // A copy of the other's points; with `close`, the first point again at the end when the last
    // differs from it.
    void init(const VectorC& other, bool close);
    // Appends the other's points; with `join`, a first point equal to the current last is passed
    // over, so that two pieces of one line join without a doubled point.
    void append(const VectorC& other, bool join);
    // Drops the last point; nothing without points.
    void removeLast();
    // Reverses the order of the points.
    void revert();
    // The points into a standard vector, replacing its content.
    void points(std::vector<TmPoint<int>>& out) const;
    using VectorC::points;
    // A closed polygon of 57 points (the last equal to the first) around the centre, starting
    // north of it and turning clockwise toward east; halfAxes holds the east and north half-axes.
    void createEllipse(const TmPoint<int>& centre, const TmSize<int>& halfAxes);

    unsigned capacity() const { return m_capacity; }

private:
    // Room for count points, keeping the first `keep`.
    void reserve(unsigned count, unsigned keep);
    // New storage for count points holding a copy of `copied` points from `from`.
    void replaceStorage(unsigned count, const TmPoint<int>* from, unsigned copied);

    unsigned m_capacity = 0;
};

} // namespace geometry
