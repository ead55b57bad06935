#pragma once

// Turns points about a centre by an angle in radians. A positive angle turns clockwise as seen
// on a map with north up (x east, y north): this is the turn the screen projector applies for
// a view rotation, so a point turned here lands where the rotated view shows it. Angle 0 leaves
// points exactly as they are.

#include "common/basis_export.h"

#include <cmath>

namespace geometry {

class BASIS_EXPORT Rotation {
public:
    explicit Rotation(double angle = 0.0) { setAngle(angle); }

    void setAngle(double angle)
    {
        m_angle = angle;
        m_sin = angle == 0.0 ? 0.0 : std::sin(angle);
        m_cos = angle == 0.0 ? 1.0 : std::cos(angle);
    }
    double angle() const { return m_angle; }

    // The offset (dx, dy) turned; inverse turns it back.
    void turn(double dx, double dy, double& ox, double& oy) const
    {
        ox = dx * m_cos + dy * m_sin;
        oy = dy * m_cos - dx * m_sin;
    }
    void inverse(double dx, double dy, double& ox, double& oy) const
    {
        ox = dx * m_cos - dy * m_sin;
        oy = dy * m_cos + dx * m_sin;
    }

    // (x, y) turned about (cx, cy), rounded half up; a result beyond 32 bits is held at the limit.
    void rotatePlanar(int& xOut, int& yOut, int x, int y, int cx, int cy) const;

private:
    double m_angle = 0.0;
    double m_sin = 0.0;
    double m_cos = 1.0;
};

} // namespace geometry
