#pragma once

// A polyline or polygon that owns its points. Storage grows in whole blocks of 128 points: the
// capacity is the count asked for rounded up to a multiple of 128, never less than 128.

#include "common/basis_export.h"
#include "common/geometry/vector_c.h"
#include "common/tm_size.h"

namespace geometry {

class BASIS_EXPORT Vector : public VectorC {
public:
    // Room for 128 points, none held.
    Vector();
    Vector(const Vector& other);
    Vector& operator=(const Vector& other);
    ~Vector() override;

    unsigned weight() const override;
    // Copies the points; false, with the content unchanged, for a null pointer or a zero count.
    bool setPoints(const TmPoint<int>* points, unsigned count) override;

    void addPoint(const TmPoint<int>& point);
    // Inserts before the index; the index equal to the count appends, a larger one does nothing.
    void insertPoint(int x, int y, unsigned index) { insertPoint(TmPoint<int>(x, y), index); }
    void insertPoint(const TmPoint<int>& point, unsigned index);
    // An index at or past the count first extends the count to index + 1; the points between the
    // old count and the index are then invalid points.
    void setPoint(const TmPoint<int>& point, unsigned index);
    // The vector becomes that single point.
    void init(const TmPoint<int>& point);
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
