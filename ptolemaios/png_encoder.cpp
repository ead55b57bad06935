#include "ptolemaios/png_encoder.h"

#include "common/exception.h"
#include "common/filedriver/zlib_compression.h"

#include <QImage>
#include <QSaveFile>
#include <QString>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace ptolemaios {

namespace {

using Bytes = std::vector<unsigned char>;

// Graphs have long flat runs: above level 3 zlib's time grows much faster than the files shrink.
constexpr int kDeflateLevel = 3;
constexpr unsigned char kFilterUp = 2;

void putBigEndian(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value >> 24));
    out.push_back(static_cast<unsigned char>(value >> 16));
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

bool putChunk(QIODevice& out, const char* type, const Bytes& data)
{
    Bytes head;
    putBigEndian(head, static_cast<std::uint32_t>(data.size()));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // zlib takes no buffer for a request of a fresh CRC, so an empty chunk adds nothing.
    if (!data.empty())
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    Bytes tail;
    putBigEndian(tail, static_cast<std::uint32_t>(crc));
    const auto put = [&out](const Bytes& part) {
        return out.write(reinterpret_cast<const char*>(part.data()), static_cast<qint64>(part.size())) ==
               static_cast<qint64>(part.size());
    };
    return put(head) && put(data) && put(tail);
}

// The picture's rows as the file holds them: 8-bit R, G, B (and straight A) bytes. Qt's own
// conversion would hand large pictures to its thread pool in pieces, which costs more in waking
// threads than the conversion itself.
void storedRow(const QRgb* pixels, int width, bool alpha, unsigned char* out)
{
    for (int x = 0; x < width; ++x) {
        const QRgb pixel = pixels[x];
        *out++ = static_cast<unsigned char>(qRed(pixel));
        *out++ = static_cast<unsigned char>(qGreen(pixel));
        *out++ = static_cast<unsigned char>(qBlue(pixel));
        if (alpha)
            *out++ = static_cast<unsigned char>(qAlpha(pixel));
    }
}

// Each row with its filter byte, minus the row above it (Up); the first row stays as it is, as
// Up takes the missing row above for zeros.
Bytes filteredRows(const QImage& image, bool alpha, std::size_t rowBytes)
{
    const auto height = static_cast<std::size_t>(image.height());
    Bytes rows(height * (rowBytes + 1));
    Bytes above(rowBytes, 0);
    Bytes current(rowBytes);
    unsigned char* out = rows.data();
    for (std::size_t y = 0; y < height; ++y) {
        storedRow(reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y))), image.width(), alpha,
                  current.data());
        *out++ = kFilterUp;
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[i] = static_cast<unsigned char>(current[i] - above[i]);
        out += rowBytes;
        above.swap(current);
    }
    return rows;
}

} // namespace

bool savePng(const QImage& image, const QString& fileName)
{
    if (image.isNull())
        return false;
    const bool alpha = image.hasAlphaChannel();
    // Opaque drawings and straight alpha are read as they are; others are converted by Qt, whose
    // rounding when it divides out premultiplied alpha the file then keeps.
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QImage pixels = image.format() == format ? image : image.convertToFormat(format);
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.width()) * (alpha ? 4 : 3);
    // One IDAT holds at most 2^31 - 1 bytes; pictures that large are not written.
    if ((rowBytes + 1) * static_cast<std::size_t>(pixels.height()) > 0x7FFFFFFFu / 2)
        return false;

    Bytes data;
    try {
        // IDAT holds one zlib stream, as the archive's block compression writes it.
        data = filedriver::ZlibCompression(kDeflateLevel).compress(filteredRows(pixels, alpha, rowBytes));
    } catch (const velm::exception&) {
        return false;
    }

    Bytes header;
    putBigEndian(header, static_cast<std::uint32_t>(pixels.width()));
    putBigEndian(header, static_cast<std::uint32_t>(pixels.height()));
    header.insert(header.end(), {8, static_cast<unsigned char>(alpha ? 6 : 2), 0, 0, 0});
    Bytes resolution;
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        putBigEndian(resolution, static_cast<std::uint32_t>(image.dotsPerMeterX()));
        putBigEndian(resolution, static_cast<std::uint32_t>(image.dotsPerMeterY()));
        resolution.push_back(1); // per metre
    }

    static const char kSignature[] = "\x89PNG\r\n\x1A\n";
    QSaveFile out(fileName);
    return out.open(QIODevice::WriteOnly) && out.write(kSignature, 8) == 8 && putChunk(out, "IHDR", header) &&
           (resolution.empty() || putChunk(out, "pHYs", resolution)) && putChunk(out, "IDAT", data) &&
           putChunk(out, "IEND", {}) && out.commit();
}

} // namespace ptolemaios
