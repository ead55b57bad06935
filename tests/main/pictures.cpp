/*
 * Counts pixels by colour after converting the picture to 32-bit RGB, so that transparency plays
 * no part; share() rests on pixelsNear().
 */
#include "tests/main/pictures.h"

#include <QSet>

#include <algorithm>
#include <cstdlib>

namespace orbisk::test {

// The area is a square cut off at the picture's edges: radius 1 covers 9 pixels, but 4 at the
// corner (0, 0). The tolerance is inclusive, so 170 with tolerance 6 accepts 164 to 176.
int pixelsNear(const QImage& picture, QPoint at, int radius, QRgb colour, int tolerance)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = std::max(0, at.y() - radius); y <= std::min(rgb.height() - 1, at.y() + radius); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = std::max(0, at.x() - radius); x <= std::min(rgb.width() - 1, at.x() + radius); ++x)
            count += std::abs(qRed(line[x]) - qRed(colour)) <= tolerance &&
                     std::abs(qGreen(line[x]) - qGreen(colour)) <= tolerance &&
                     std::abs(qBlue(line[x]) - qBlue(colour)) <= tolerance;
    }
    return count;
}

double share(const QImage& picture, QRgb colour, int tolerance)
{
    // Avoids dividing by zero pixels.
    if (picture.isNull())
        return 0;
    // The longer side reaches every edge from the centre, so the whole picture is counted.
    const int radius = std::max(picture.width(), picture.height());
    return double(pixelsNear(picture, picture.rect().center(), radius, colour, tolerance)) /
           (double(picture.width()) * picture.height());
}

int colours(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> seen;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            seen.insert(line[x]);
    }
    return int(seen.size());
}

} // namespace orbisk::test
