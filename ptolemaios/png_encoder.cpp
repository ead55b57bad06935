#include "ptolemaios/png_encoder.h"

#include "ptolemaios/deflate_runs.h"

#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QString>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace ptolemaios {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kFilterUp = 2;

void putBigEndian(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value >> 24));
    out.push_back(static_cast<unsigned char>(value >> 16));
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

void putChunk(Bytes& out, const char* type, const Bytes& data)
{
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type, type + 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // zlib takes no buffer for a request of a fresh CRC, so an empty chunk adds nothing.
    if (!data.empty())
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian(out, static_cast<std::uint32_t>(crc));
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

// Adler-32 over the bytes, each run of zeros in one step: rows minus the row above are mostly zeros,
// and zlib's own sum takes them one by one.
uLong adlerOf(uLong adler, const unsigned char* data, std::size_t size)
{
    constexpr std::size_t kBlock = 64;
    constexpr std::uint64_t kBase = 65521;
    const auto zeroWords = [data](std::size_t at, std::size_t bytes) {
        std::uint64_t any = 0;
        for (std::size_t i = 0; i < bytes; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, data + at + i, 8);
            any |= word;
        }
        return any == 0;
    };
    std::size_t summed = 0;
    std::size_t at = 0;
    while (at + kBlock <= size) {
        if (!zeroWords(at, kBlock)) {
            at += kBlock;
            continue;
        }
        std::size_t end = at + kBlock;
        while (end + 8 <= size && zeroWords(end, 8))
            end += 8;
        adler = adler32(adler, data + summed, static_cast<uInt>(at - summed));
        // A zero adds nothing to the first sum and the first sum to the second.
        const std::uint64_t first = adler & 0xFFFF;
        const std::uint64_t second = ((adler >> 16) + (end - at) % kBase * first) % kBase;
        adler = static_cast<uLong>((second << 16) | first);
        summed = at = end;
    }
    return adler32(adler, data + summed, static_cast<uInt>(size - summed));
}

// The zlib stream of the rows: its header, the raw deflate data, and the Adler-32 of the rows.
Bytes zlibStream(const Bytes& rows)
{
    const Bytes raw = deflateRuns(rows.data(), rows.size());
    // CMF: deflate with a 32 KiB window; FLG: the fastest class of compression and the check bits.
    unsigned header = (Z_DEFLATED + ((MAX_WBITS - 8) << 4)) << 8;
    header += 31 - header % 31;
    Bytes out;
    out.reserve(raw.size() + 6);
    out.push_back(static_cast<unsigned char>(header >> 8));
    out.push_back(static_cast<unsigned char>(header));
    out.insert(out.end(), raw.begin(), raw.end());
    putBigEndian(out, static_cast<std::uint32_t>(adlerOf(adler32(0, nullptr, 0), rows.data(), rows.size())));
    return out;
}

// The whole file; empty when the picture is null or too large.
Bytes pngFile(const QImage& image)
{
    if (image.isNull())
        return {};
    const bool alpha = image.hasAlphaChannel();
    // Opaque drawings and straight alpha are read as they are; others are converted by Qt, whose
    // rounding when it divides out premultiplied alpha the file then keeps.
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QImage pixels = image.format() == format ? image : image.convertToFormat(format);
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.width()) * (alpha ? 4 : 3);
    // One IDAT holds at most 2^31 - 1 bytes; pictures that large are not written.
    if ((rowBytes + 1) * static_cast<std::size_t>(pixels.height()) > 0x7FFFFFFFu / 2)
        return {};

    // IDAT holds one zlib stream.
    const Bytes data = zlibStream(filteredRows(pixels, alpha, rowBytes));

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

    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes file;
    file.reserve(sizeof kSignature + 3 * 12 + header.size() + resolution.size() + data.size() + 12);
    file.insert(file.end(), kSignature, kSignature + sizeof kSignature);
    putChunk(file, "IHDR", header);
    if (!resolution.empty())
        putChunk(file, "pHYs", resolution);
    putChunk(file, "IDAT", data);
    putChunk(file, "IEND", {});
    return file;
}

bool putAll(QIODevice& out, const Bytes& file)
{
    return out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size())) ==
           static_cast<qint64>(file.size());
}

} // namespace

bool savePng(const QImage& image, const QString& fileName)
{
    const Bytes file = pngFile(image);
    if (file.empty())
        return false;
    QSaveFile out(fileName);
    return out.open(QIODevice::WriteOnly) && putAll(out, file) && out.commit();
}

bool writeNewPng(const QImage& image, const QString& fileName)
{
    const Bytes file = pngFile(image);
    if (file.empty())
        return false;
    QFile out(fileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return false;
    if (putAll(out, file))
        return true;
    out.remove();
    return false;
}

} // namespace ptolemaios
