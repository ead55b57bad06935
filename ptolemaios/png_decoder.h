#pragma once

// PNG files held in memory decoded into 8-bit RGBA, with a decompressor of our own for the zlib
// stream of the image data. Every colour type, bit depth and both interlace methods are read;
// every failure is a small number that the caller writes to its log.
//
// Sizes are computed in 64 bits and images beyond kMaxPixels are refused before anything large
// is allocated, so hostile headers cost no memory; so is an image larger than its compressed data
// could hold, as deflate gives at most 1032 bytes for one, so a few bytes cost no time either.

#include "common/rovenna_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ptolemaios {

// Failures the file format leaves without a number of its own.
enum PngOwnError : int {
    kPngLeadingRepeat = 90,  // a dynamic block whose first code length repeats the previous
    kPngDistanceTooFar = 91, // a match reaching before the start of the output
    kPngDataTooShort = 92,   // fewer decompressed bytes than the scanlines need
    kPngImageTooLarge = 93,  // width × height beyond kMaxPixels
    kPngDataTooLong = 94,    // far more decompressed bytes than the image can hold
    kPngEmptyImage = 95,     // a width or a height of zero
    kPngDataCannotFill = 96, // compressed data too small to hold the image even at deflate's limit
};

struct ROVENNA_EXPORT PngInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t colourType = 0;
    std::uint8_t bitDepth = 0;
    std::uint8_t compressionMethod = 0;
    std::uint8_t filterMethod = 0;
    std::uint8_t interlaceMethod = 0;
    // R, G, B, A per entry.
    std::vector<unsigned char> palette;
    bool keyDefined = false;
    std::uint16_t keyRed = 0;
    std::uint16_t keyGreen = 0;
    std::uint16_t keyBlue = 0;
    bool backgroundDefined = false;
    std::uint16_t backgroundRed = 0;
    std::uint16_t backgroundGreen = 0;
    std::uint16_t backgroundBlue = 0;
    // One pair per tEXt chunk, in file order.
    std::vector<std::string> textKeys;
    std::vector<std::string> textValues;

    int paletteSize() const { return static_cast<int>(palette.size() / 4); }
};

// CRC-32 as PNG defines it; the table is built once per process, safely from any thread.
ROVENNA_EXPORT std::uint32_t pngCrc32(const unsigned char* data, std::size_t size);
// Adler-32 of zlib streams, starting from 1; the second form goes on from an earlier value.
ROVENNA_EXPORT std::uint32_t adler32(const unsigned char* data, std::size_t size);
ROVENNA_EXPORT std::uint32_t adler32(std::uint32_t adler, const unsigned char* data, std::size_t size);

// Receives a streamed inflate's output in pieces, in order.
class InflateSink {
public:
    virtual ~InflateSink() = default;
    virtual void take(const unsigned char* data, std::size_t size) = 0;
};

class ROVENNA_EXPORT ZlibInflater {
public:
    // Output beyond the limit is refused (kPngDataTooLong); the hint sizes the first buffer.
    explicit ZlibInflater(std::size_t outputLimit = SIZE_MAX, std::size_t sizeHint = 0)
        : m_outputLimit(outputLimit), m_sizeHint(sizeHint)
    {
    }

    // 0, or why the first bytes are not a zlib stream's header.
    static int headerError(const unsigned char* input, std::size_t size);
    // 0, or the number of the failure (the output is then unspecified).
    int decompress(std::vector<unsigned char>& output, const std::vector<unsigned char>& input);
    int decompress(std::vector<unsigned char>& output, const unsigned char* input, std::size_t size);
    // The same, handing the output to the sink as it comes instead of holding all of it.
    int decompress(InflateSink& sink, const unsigned char* input, std::size_t size);

private:
    std::size_t m_outputLimit;
    std::size_t m_sizeHint;
};

class ROVENNA_EXPORT PngDecoder {
public:
    static constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 26;

    // On success the output holds width × height × 4 bytes R, G, B, A, rows from the top; on
    // failure it is left as it was given and error() tells why.
    void decode(std::vector<unsigned char>& output, const unsigned char* input, std::size_t size);

    bool hasError() const { return m_error != 0; }
    int error() const { return m_error; }
    const PngInfo& info() const { return m_info; }

private:
    int decodeFile(std::vector<unsigned char>& output, const unsigned char* input, std::size_t size);
    int readHeader(const unsigned char* input, std::size_t size);
    int readChunks(std::vector<unsigned char>& idat, const unsigned char* input, std::size_t size);
    int readTransparency(const unsigned char* data, std::uint32_t length);
    int readBackground(const unsigned char* data, std::uint32_t length);
    int unfilterAndConvert(std::vector<unsigned char>& output, std::vector<unsigned char>& raw) const;

    PngInfo m_info;
    int m_error = 0;
};

} // namespace ptolemaios
