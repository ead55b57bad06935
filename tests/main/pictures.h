#pragma once

// Colours counted on pictures of the screen, for the tests that look at the program as a person
// does.

#include <QImage>
#include <QPoint>
#include <QRgb>

namespace orbisk::test {

// How many pixels within the radius of the point are near the colour (each channel within the
// tolerance).
int pixelsNear(const QImage& picture, QPoint at, int radius, QRgb colour, int tolerance);
// How much of the picture is near the colour, as a share of its pixels.
double share(const QImage& picture, QRgb colour, int tolerance = 6);
// How many colours the picture holds: a map holds hundreds, an empty window a few.
int colours(const QImage& picture);

// The sample style's sea.
inline constexpr QRgb kSea = qRgb(0xAA, 0xCB, 0xE9);

} // namespace orbisk::test
