#include "widgets/qex_pixmap.h"

#include "common/colour.h"

#include <QImage>
#include <QImageReader>

#include <vector>

namespace {

// The icon's pixels as the map renderer keeps them: a colour per pixel, the empty colour where
// the icon is transparent (pictures there have no partial transparency, so a pixel is either).
bool readIcon(const QString& fileName, int& width, int& height, std::vector<velm::Colour>& pixels)
{
    QImageReader reader(fileName);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return false;
    width = image.width();
    height = image.height();
    pixels.assign(static_cast<std::size_t>(width) * height, velm::Colour());
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (qAlpha(line[x]) >= 128)
                pixels[static_cast<std::size_t>(y) * width + x] =
                    velm::Colour(static_cast<unsigned char>(qRed(line[x])), static_cast<unsigned char>(qGreen(line[x])),
                                 static_cast<unsigned char>(qBlue(line[x])));
    }
    return true;
}

} // namespace

bool QExPixmap::loadEx(const QString& fileName)
{
    if (fileName.right(4).compare(QLatin1String(".ico"), Qt::CaseInsensitive) != 0)
        return load(fileName);

    int width = 0;
    int height = 0;
    std::vector<velm::Colour> pixels;
    if (!readIcon(fileName, width, height, pixels) || pixels.empty())
        return false;
    QImage image(width, height, QImage::Format_ARGB32);
    const velm::Colour transparent;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const velm::Colour& colour = pixels[static_cast<std::size_t>(y) * width + x];
            line[x] = colour == transparent ? 0u : 0xFF000000u | (colour.value() & velm::Colour::kRgbMask);
        }
    }
    QPixmap::operator=(QPixmap::fromImage(image));
    return true;
}
