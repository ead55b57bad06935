#pragma once

// Integer and angle arithmetic that the map view, label placement and routing share. Every
// choice below is made once here so that what one of them measures the others measure alike.
//
//   mulDiv(a, b, c)      a·b/c with a 64-bit product, rounded to the nearest integer with halves
//                        away from zero; -1 for c = 0 and -1 when the result does not fit in 32
//                        bits (the caller sees one failure value, never a wrapped number).
//   sqrtInt(v)           floor(√v), exact for every 32-bit value.
//   pythagorasNorm(dx,dy) floor(√(dx²+dy²)), exact (the sum fits in 64 unsigned bits).
//   orthodrome(a, b)     great-circle distance of two map points in metres on a sphere of radius
//                        6,371,008.8 m (the map view compares it with 8 m).
//   angleDifference(a,b) the smaller angle between two bearings, 0 to π, for any real inputs.
//   whereIsPoint(p,s,e)  1 when p lies to the left of the directed line s→e (map axes: x east,
//                        y north, so left is counter-clockwise), -1 to the right, 0 on the line;
//                        decided exactly in integers.

#include "common/basis_export.h"
#include "common/tm_point.h"

#include <cstdint>

namespace velm {

BASIS_EXPORT int mulDiv(int a, int b, int c);
BASIS_EXPORT unsigned sqrtInt(unsigned value);
// floor(√v) of a 64-bit value, for squared lengths of 32-bit segments.
BASIS_EXPORT std::uint64_t sqrtInt64(std::uint64_t value);
BASIS_EXPORT unsigned pythagorasNorm(int dx, int dy);
BASIS_EXPORT double orthodrome(const TmPoint<int>& a, const TmPoint<int>& b);
BASIS_EXPORT double angleDifference(double a, double b);
BASIS_EXPORT int whereIsPoint(const TmPoint<int>& point, const TmPoint<int>& start, const TmPoint<int>& end);

} // namespace velm
