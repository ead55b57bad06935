/*
 * Turns integer points about a centre in doubles and narrows the result to int, so that no
 * out-of-range value reaches a cast.
 */
#include "common/geometry/rotation.h"

namespace geometry {

namespace {

int held(double v)
{
    const double r = std::floor(v + 0.5);
    // The negated comparison also takes in NaN, which gives the lowest int.
    if (!(r > -2147483648.0))
        return -2147483647 - 1;
    if (r > 2147483647.0)
        return 2147483647;
    return static_cast<int>(r);
}

} // namespace

void Rotation::rotatePlanar(int& xOut, int& yOut, int x, int y, int cx, int cy) const
{
    if (m_angle == 0.0) {
        xOut = x;
        yOut = y;
        return;
    }
    double ox = 0, oy = 0;
    turn(double(x) - cx, double(y) - cy, ox, oy);
    xOut = held(cx + ox);
    yOut = held(cy + oy);
}

} // namespace geometry
