#include "ptolemaios/png_decoder.h"
#include "common/byte_order.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace ptolemaios {

namespace {

// ---------------------------------------------------------------------------------------------
// Checksums

constexpr std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Built by the compiler, so no decoder ever races to fill it.
constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

std::uint32_t readBe32(const unsigned char* p) { return static_cast<std::uint32_t>(velm::byteorder::getBigEndian(p, 4)); }

std::uint16_t readBe16(const unsigned char* p) { return static_cast<std::uint16_t>(velm::byteorder::getBigEndian(p, 2)); }

// ---------------------------------------------------------------------------------------------
// Scanlines

int channelsOf(int colourType)
{
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

std::uint8_t paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes one scanline's filter (0 to 4) in place; the previous line is null for the first one.
void unfilterLine(unsigned char* line, const unsigned char* previous, std::size_t length, std::size_t step,
                  unsigned type)
{
    switch (type) {
    case 0:
        break;
    case 1:
        for (std::size_t i = step; i < length; ++i)
            line[i] = static_cast<unsigned char>(line[i] + line[i - step]);
        break;
    case 2:
        if (previous)
            for (std::size_t i = 0; i < length; ++i)
                line[i] = static_cast<unsigned char>(line[i] + previous[i]);
        break;
    case 3:
        if (previous) {
            for (std::size_t i = 0; i < step && i < length; ++i)
                line[i] = static_cast<unsigned char>(line[i] + (previous[i] >> 1));
            for (std::size_t i = step; i < length; ++i)
                line[i] = static_cast<unsigned char>(line[i] + ((line[i - step] + previous[i]) >> 1));
        } else {
            for (std::size_t i = step; i < length; ++i)
                line[i] = static_cast<unsigned char>(line[i] + (line[i - step] >> 1));
        }
        break;
    case 4:
        if (previous) {
            for (std::size_t i = 0; i < step && i < length; ++i)
                line[i] = static_cast<unsigned char>(line[i] + previous[i]);
            for (std::size_t i = step; i < length; ++i)
                line[i] = static_cast<unsigned char>(line[i] + paeth(line[i - step], previous[i], previous[i - step]));
        } else {
            // With no line above, Paeth always picks the left byte.
            for (std::size_t i = step; i < length; ++i)
                line[i] = static_cast<unsigned char>(line[i] + line[i - step]);
        }
        break;
    default:
        break;
    }
}

// Turns count pixels of one unfiltered line into RGBA, spaced by stride bytes in the output.
class Converter {
public:
    explicit Converter(const PngInfo& info)
        : m_info(info), m_channels(channelsOf(info.colourType)), m_depth(info.bitDepth)
    {
    }

    int convert(const unsigned char* line, std::uint32_t count, unsigned char* out, std::size_t stride) const
    {
        const PngInfo& info = m_info;
        if (m_depth == 8) {
            switch (info.colourType) {
            case 6:
                if (stride == 4) {
                    std::memcpy(out, line, std::size_t(count) * 4);
                } else {
                    for (std::uint32_t x = 0; x < count; ++x, out += stride, line += 4)
                        std::memcpy(out, line, 4);
                }
                return 0;
            case 2:
                for (std::uint32_t x = 0; x < count; ++x, out += stride, line += 3) {
                    out[0] = line[0];
                    out[1] = line[1];
                    out[2] = line[2];
                    out[3] =
                        info.keyDefined && line[0] == info.keyRed && line[1] == info.keyGreen && line[2] == info.keyBlue
                            ? 0
                            : 255;
                }
                return 0;
            case 4:
                for (std::uint32_t x = 0; x < count; ++x, out += stride, line += 2) {
                    out[0] = out[1] = out[2] = line[0];
                    out[3] = line[1];
                }
                return 0;
            case 0:
                for (std::uint32_t x = 0; x < count; ++x, out += stride) {
                    out[0] = out[1] = out[2] = line[x];
                    out[3] = info.keyDefined && line[x] == info.keyRed ? 0 : 255;
                }
                return 0;
            default: // 3
                for (std::uint32_t x = 0; x < count; ++x, out += stride) {
                    if (line[x] >= info.paletteSize())
                        return 46;
                    std::memcpy(out, &info.palette[std::size_t(line[x]) * 4], 4);
                }
                return 0;
            }
        }
        if (m_depth == 16) {
            for (std::uint32_t x = 0; x < count; ++x, out += stride, line += 2 * m_channels) {
                switch (info.colourType) {
                case 0:
                    out[0] = out[1] = out[2] = line[0];
                    out[3] = info.keyDefined && readBe16(line) == info.keyRed ? 0 : 255;
                    break;
                case 2:
                    out[0] = line[0];
                    out[1] = line[2];
                    out[2] = line[4];
                    out[3] = info.keyDefined && readBe16(line) == info.keyRed && readBe16(line + 2) == info.keyGreen &&
                                     readBe16(line + 4) == info.keyBlue
                                 ? 0
                                 : 255;
                    break;
                case 4:
                    out[0] = out[1] = out[2] = line[0];
                    out[3] = line[2];
                    break;
                default: // 6
                    out[0] = line[0];
                    out[1] = line[2];
                    out[2] = line[4];
                    out[3] = line[6];
                    break;
                }
            }
            return 0;
        }
        // 1, 2 or 4 bits, greyscale or palette; most significant bits first.
        const unsigned mask = (1u << m_depth) - 1;
        for (std::uint32_t x = 0; x < count; ++x, out += stride) {
            const std::size_t bit = std::size_t(x) * m_depth;
            const unsigned sample = (line[bit >> 3] >> (8 - m_depth - (bit & 7))) & mask;
            if (info.colourType == 3) {
                if (static_cast<int>(sample) >= info.paletteSize())
                    return 47;
                std::memcpy(out, &info.palette[std::size_t(sample) * 4], 4);
            } else {
                out[0] = out[1] = out[2] = static_cast<unsigned char>(sample * 255 / mask);
                out[3] = info.keyDefined && sample == info.keyRed ? 0 : 255;
            }
        }
        return 0;
    }

private:
    const PngInfo& m_info;
    int m_channels;
    unsigned m_depth;
};

struct Pass {
    std::uint32_t x, y, stepX, stepY;
};
const Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

std::uint32_t passExtent(std::uint32_t size, std::uint32_t origin, std::uint32_t step)
{
    return size > origin ? (size - origin + step - 1) / step : 0;
}

std::uint64_t lineBytes(std::uint32_t pixels, unsigned bitsPerPixel)
{
    return (std::uint64_t(pixels) * bitsPerPixel + 7) / 8;
}

// The decompressed bytes the image needs: scanlines with their filter bytes.
std::uint64_t rawSize(const PngInfo& info, unsigned bitsPerPixel)
{
    if (info.interlaceMethod == 0)
        return std::uint64_t(info.height) * (lineBytes(info.width, bitsPerPixel) + 1);
    std::uint64_t total = 0;
    for (const Pass& pass : kAdam7) {
        const std::uint32_t w = passExtent(info.width, pass.x, pass.stepX);
        const std::uint32_t h = passExtent(info.height, pass.y, pass.stepY);
        if (w && h)
            total += std::uint64_t(h) * (lineBytes(w, bitsPerPixel) + 1);
    }
    return total;
}

unsigned bitsPerPixelOf(const PngInfo& info)
{
    return unsigned(info.bitDepth) * channelsOf(info.colourType);
}

// The scanlines of a plain (not interlaced) image as the inflater hands them over: each is
// unfiltered against the one before and converted onto the end of the output, so the image is
// never held whole in its filtered form. Failures are kept, not acted on, so that they rank as
// when the whole image is inflated first: the stream's own, then too little data, then a bad
// filter type anywhere, then a bad palette index.
class RowSink : public InflateSink {
public:
    RowSink(const PngInfo& info, std::vector<unsigned char>& output)
        : m_info(info), m_converter(info), m_output(output),
          m_length(static_cast<std::size_t>(lineBytes(info.width, bitsPerPixelOf(info)))),
          m_step((bitsPerPixelOf(info) + 7) / 8), m_line(m_length + 1), m_previous(m_length + 1)
    {
        // The data was found able to fill the image, so the reservation is bounded by the input.
        m_output.clear();
        m_output.reserve(std::size_t(info.width) * info.height * 4);
    }

    void take(const unsigned char* data, std::size_t size) override
    {
        while (size > 0 && m_rows < m_info.height) {
            const std::size_t part = std::min(size, m_line.size() - m_filled);
            std::memcpy(m_line.data() + m_filled, data, part);
            m_filled += part;
            data += part;
            size -= part;
            if (m_filled == m_line.size())
                row();
        }
    }

    // Every row arrived.
    bool complete() const { return m_rows == m_info.height; }
    int filterError() const { return m_filterError; }
    int convertError() const { return m_convertError; }

private:
    void row()
    {
        m_filled = 0;
        const unsigned type = m_line[0];
        if (type > 4)
            m_filterError = 36;
        if (m_filterError == 0 && m_convertError == 0) {
            unfilterLine(m_line.data() + 1, m_rows > 0 ? m_previous.data() + 1 : nullptr, m_length, m_step, type);
            const std::size_t bytes = std::size_t(m_info.width) * 4;
            m_output.resize(m_output.size() + bytes);
            m_convertError = m_converter.convert(m_line.data() + 1, m_info.width, m_output.data() + m_output.size() - bytes, 4);
            m_line.swap(m_previous);
        }
        ++m_rows;
    }

    const PngInfo& m_info;
    const Converter m_converter;
    std::vector<unsigned char>& m_output;
    const std::size_t m_length;
    const std::size_t m_step;
    std::vector<unsigned char> m_line;
    std::vector<unsigned char> m_previous;
    std::size_t m_filled = 0;
    std::uint32_t m_rows = 0;
    int m_filterError = 0;
    int m_convertError = 0;
};

} // namespace

std::uint32_t pngCrc32(const unsigned char* data, std::size_t size)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void PngDecoder::decode(std::vector<unsigned char>& output, const unsigned char* input, std::size_t size)
{
    m_info = PngInfo();
    std::vector<unsigned char> pixels;
    m_error = decodeFile(pixels, input, size);
    if (m_error == 0)
        output = std::move(pixels);
}

int PngDecoder::decodeFile(std::vector<unsigned char>& output, const unsigned char* input, std::size_t size)
{
    if (!input || size == 0)
        return 48;
    if (const int error = readHeader(input, size))
        return error;
    std::vector<unsigned char> idat;
    if (const int error = readChunks(idat, input, size))
        return error;

    const std::uint64_t needed = rawSize(m_info, bitsPerPixelOf(m_info));
    // A deflate byte expands to at most 1032 bytes (a longest match in two bits): a header that
    // declares more than the data could hold is refused before anything is allocated for it.
    // The stream's own header failure ranks first, as when it is inflated.
    const std::uint64_t mostInflated = std::uint64_t(idat.size()) * 1032 + 64;
    if (const int error = ZlibInflater::headerError(idat.data(), idat.size()))
        return error;
    if (needed > mostInflated)
        return kPngDataCannotFill;
    const std::uint64_t hint = std::min<std::uint64_t>(needed + 1, mostInflated);
    ZlibInflater inflater(static_cast<std::size_t>(needed + (std::uint64_t(1) << 20)), static_cast<std::size_t>(hint));
    if (m_info.interlaceMethod == 0) {
        RowSink rows(m_info, output);
        if (const int error = inflater.decompress(rows, idat.data(), idat.size()))
            return error;
        if (!rows.complete())
            return kPngDataTooShort;
        return rows.filterError() ? rows.filterError() : rows.convertError();
    }
    // Interlaced passes land all over the picture: the image is inflated whole first.
    std::vector<unsigned char> raw;
    if (const int error = inflater.decompress(raw, idat))
        return error;
    idat = std::vector<unsigned char>();
    if (raw.size() < needed)
        return kPngDataTooShort;
    return unfilterAndConvert(output, raw);
}

int PngDecoder::readHeader(const unsigned char* input, std::size_t size)
{
    static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (size < 33)
        return 27;
    if (std::memcmp(input, kSignature, 8) != 0)
        return 28;
    if (std::memcmp(input + 12, "IHDR", 4) != 0)
        return 29;
    m_info.width = readBe32(input + 16);
    m_info.height = readBe32(input + 20);
    m_info.bitDepth = input[24];
    m_info.colourType = input[25];
    m_info.compressionMethod = input[26];
    m_info.filterMethod = input[27];
    m_info.interlaceMethod = input[28];
    if (pngCrc32(input + 12, 17) != readBe32(input + 29))
        return 57;
    if (m_info.compressionMethod != 0)
        return 32;
    if (m_info.filterMethod != 0)
        return 33;
    if (m_info.interlaceMethod > 1)
        return 34;
    const unsigned depth = m_info.bitDepth;
    switch (m_info.colourType) {
    case 0:
        if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
            return 37;
        break;
    case 3:
        if (depth != 1 && depth != 2 && depth != 4 && depth != 8)
            return 37;
        break;
    case 2:
    case 4:
    case 6:
        if (depth != 8 && depth != 16)
            return 37;
        break;
    default:
        return 31;
    }
    // A zero side would let the other be anything, and a row of it be gigabytes long.
    if (m_info.width == 0 || m_info.height == 0)
        return kPngEmptyImage;
    if (std::uint64_t(m_info.width) * m_info.height > kMaxPixels)
        return kPngImageTooLarge;
    return 0;
}

int PngDecoder::readChunks(std::vector<unsigned char>& idat, const unsigned char* input, std::size_t size)
{
    // The image data is gathered into one buffer sized once: growing it chunk by chunk copied a
    // large picture's data several times over into freshly mapped memory.
    std::size_t total = 0;
    for (std::size_t at = 33; std::uint64_t(at) + 12 <= size;) {
        const std::uint32_t length = readBe32(input + at);
        if (length > 2147483647u || std::uint64_t(at) + 12 + length > size)
            break;
        if (std::memcmp(input + at + 4, "IDAT", 4) == 0)
            total += length;
        else if (std::memcmp(input + at + 4, "IEND", 4) == 0)
            break;
        at += 12 + std::size_t(length);
    }
    idat.reserve(total);
    std::size_t pos = 33;
    for (;;) {
        if (std::uint64_t(pos) + 8 >= size)
            return 30;
        const std::uint32_t length = readBe32(input + pos);
        if (length > 2147483647u)
            return 63;
        if (std::uint64_t(pos) + 12 + length > size)
            return 35;
        const unsigned char* type = input + pos + 4;
        const unsigned char* data = input + pos + 8;
        bool end = false;
        int error = 0;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            idat.insert(idat.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            end = true;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            const std::uint32_t entries = length / 3;
            if (entries > 256)
                return 38;
            m_info.palette.assign(std::size_t(entries) * 4, 255);
            for (std::uint32_t i = 0; i < entries; ++i)
                std::memcpy(&m_info.palette[i * 4], data + i * 3, 3);
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            error = readTransparency(data, length);
        } else if (std::memcmp(type, "bKGD", 4) == 0) {
            error = readBackground(data, length);
        } else if (std::memcmp(type, "tEXt", 4) == 0) {
            const auto* zero = static_cast<const unsigned char*>(std::memchr(data, 0, length));
            const unsigned char* keyEnd = zero ? zero : data + length;
            m_info.textKeys.emplace_back(reinterpret_cast<const char*>(data), keyEnd - data);
            m_info.textValues.emplace_back(
                zero ? std::string(reinterpret_cast<const char*>(zero + 1), data + length - (zero + 1))
                     : std::string());
        } else {
            if ((type[0] & 32) == 0)
                return 69;
            // Unknown ancillary chunks are skipped unread, their checksum too.
            pos += 12 + std::size_t(length);
            continue;
        }
        if (error)
            return error;
        if (pngCrc32(type, std::size_t(length) + 4) != readBe32(data + length))
            return 57;
        pos += 12 + std::size_t(length);
        if (end)
            return 0;
    }
}

int PngDecoder::readTransparency(const unsigned char* data, std::uint32_t length)
{
    switch (m_info.colourType) {
    case 3:
        if (length > static_cast<std::uint32_t>(m_info.paletteSize()))
            return 39;
        for (std::uint32_t i = 0; i < length; ++i)
            m_info.palette[i * 4 + 3] = data[i];
        return 0;
    case 0:
        if (length != 2)
            return 40;
        m_info.keyDefined = true;
        m_info.keyRed = m_info.keyGreen = m_info.keyBlue = readBe16(data);
        return 0;
    case 2:
        if (length != 6)
            return 41;
        m_info.keyDefined = true;
        m_info.keyRed = readBe16(data);
        m_info.keyGreen = readBe16(data + 2);
        m_info.keyBlue = readBe16(data + 4);
        return 0;
    default:
        return 42;
    }
}

int PngDecoder::readBackground(const unsigned char* data, std::uint32_t length)
{
    switch (m_info.colourType) {
    case 0:
    case 4:
        if (length != 2)
            return 44;
        m_info.backgroundRed = m_info.backgroundGreen = m_info.backgroundBlue = readBe16(data);
        break;
    case 2:
    case 6:
        if (length != 6)
            return 45;
        m_info.backgroundRed = readBe16(data);
        m_info.backgroundGreen = readBe16(data + 2);
        m_info.backgroundBlue = readBe16(data + 4);
        break;
    default:
        if (length != 1)
            return 43;
        m_info.backgroundRed = m_info.backgroundGreen = m_info.backgroundBlue = data[0];
        break;
    }
    m_info.backgroundDefined = true;
    return 0;
}

int PngDecoder::unfilterAndConvert(std::vector<unsigned char>& output, std::vector<unsigned char>& raw) const
{
    const unsigned bitsPerPixel = bitsPerPixelOf(m_info);
    const std::size_t step = (bitsPerPixel + 7) / 8;
    const std::size_t width = m_info.width;

    // The passes of the image, one for a plain one; each lands on its own grid of pixels.
    const Pass whole{0, 0, 1, 1};
    const Pass* passes = m_info.interlaceMethod ? kAdam7 : &whole;
    const int passCount = m_info.interlaceMethod ? 7 : 1;
    // Visits every scanline (filter byte first) until the visitor returns a failure.
    auto forEachLine = [&](auto&& visit) {
        unsigned char* line = raw.data();
        for (int p = 0; p < passCount; ++p) {
            const Pass& pass = passes[p];
            const std::uint32_t w = passExtent(m_info.width, pass.x, pass.stepX);
            const std::uint32_t h = passExtent(m_info.height, pass.y, pass.stepY);
            if (w == 0 || h == 0)
                continue;
            const std::size_t length = static_cast<std::size_t>(lineBytes(w, bitsPerPixel));
            for (std::uint32_t y = 0; y < h; ++y, line += length + 1)
                if (const int error = visit(pass, w, y, line, length))
                    return error;
        }
        return 0;
    };

    // A bad filter type anywhere outranks a bad palette index found while converting.
    if (const int error = forEachLine([](const Pass&, std::uint32_t, std::uint32_t, const unsigned char* line,
                                         std::size_t) { return line[0] > 4 ? 36 : 0; }))
        return error;

    output.resize(width * m_info.height * 4);
    const Converter converter(m_info);
    return forEachLine(
        [&](const Pass& pass, std::uint32_t w, std::uint32_t y, unsigned char* line, std::size_t length) {
            const unsigned char* previous = y > 0 ? line - length : nullptr;
            unfilterLine(line + 1, previous, length, step, line[0]);
            const std::size_t row = pass.y + std::size_t(y) * pass.stepY;
            unsigned char* out = output.data() + (row * width + pass.x) * 4;
            return converter.convert(line + 1, w, out, std::size_t(pass.stepX) * 4);
        });
}

} // namespace ptolemaios
