// PNG decoding and picture loading. Real files (PngSuite, icons) are checked against Qt's own
// decoding of the same bytes; every failure number is reproduced by a file built here.

#include "ptolemaios/pixmap.h"
#include "ptolemaios/pixmap_loader.h"
#include "ptolemaios/pixmap_set.h"
#include "ptolemaios/png_decoder.h"
#include "tests/common/log_capture.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace ptolemaios;

namespace {

using Bytes = std::vector<unsigned char>;

// Most significant byte first, as PNG lengths, sizes and checksums are stored and as the Adler-32
// at the end of a zlib stream is. 0x01020304 goes out as 1, 2, 3, 4.
void putBe32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// Least significant byte first, as icon files store their numbers. Bits above the sixteenth are
// dropped by the casts.
void putLe16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void putLe32(Bytes& out, std::uint32_t value)
{
    // Low half first, so 0x01020304 goes out as 4, 3, 2, 1.
    putLe16(out, value & 0xFFFF);
    putLe16(out, value >> 16);
}

// Bits from the least significant end, as deflate packs them.
class BitWriter {
public:
    // For deflate's plain numbers: block headers, counts and extra bits. The value 2 in two bits
    // is written as 0, then 1. Huffman codes go through code(), whose order is the reverse.
    void bits(std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1);
    }
    // A Huffman code, most significant bit first.
    void code(std::uint32_t value, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    // The value must be 0 or 1, since it is shifted and OR-ed in unmasked. A fresh zero byte is
    // added when the count stands at a multiple of 8, so the bytes always number the bit count
    // divided by 8, rounded up.
    void bit(unsigned value)
    {
        if (m_count % 8 == 0)
            m_bytes.push_back(0);
        m_bytes.back() = static_cast<unsigned char>(m_bytes.back() | (value << (m_count % 8)));
        ++m_count;
    }
    // Rounds the count up to a whole byte: 3 becomes 8, and 8 stays 8. No byte needs adding, as
    // the one in progress is already there and its unused bits are 0.
    void alignToByte() { m_count = (m_count + 7) / 8 * 8; }
    void byte(unsigned char value)
    {
        // Without this the byte would be appended behind a half-filled one while the count still
        // pointed into the middle of it.
        alignToByte();
        m_bytes.push_back(value);
        m_count += 8;
    }
    // In bits, not bytes; the tests use it to cut a stream at an exact bit.
    int count() const { return m_count; }
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
    int m_count = 0;
};

// Fixed Huffman codes of deflate.
void fixedSymbol(BitWriter& out, int symbol)
{
    // The four ranges have lengths of 8, 9, 7 and 8 bits. For example 'a' (97) becomes 0x30 + 97 =
    // 0x91 in 8 bits, 200 becomes 0x190 + 56 = 0x1C8 in 9 bits, and the end of block, 256, is
    // seven zero bits.
    if (symbol < 144)
        out.code(0x30 + symbol, 8);
    else if (symbol < 256)
        out.code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        out.code(symbol - 256, 7);
    else
        out.code(0xC0 + symbol - 280, 8);
}

// Canonical codes for a set of lengths.
std::vector<std::uint32_t> canonicalCodes(const std::vector<int>& lengths)
{
    // Indexed by code length, so each length must lie within 0 to 15, the longest deflate allows.
    int count[16] = {};
    for (int length : lengths)
        ++count[length];
    // Length 0 means the symbol is unused. Counting those would push up the first code of length 1
    // and all that follow.
    count[0] = 0;
    std::uint32_t next[16] = {};
    for (int len = 1, code = 0; len <= 15; ++len) {
        // The first code of a length follows the last one of the length before, with a zero bit
        // appended. Thirteen 4-bit codes take 0 to 12, so the 5-bit codes start at 13 × 2 = 26.
        code = (code + count[len - 1]) << 1;
        next[len] = static_cast<std::uint32_t>(code);
    }
    std::vector<std::uint32_t> codes(lengths.size());
    // Symbols of equal length get consecutive codes in symbol order. Unused ones keep code 0,
    // which must not be written.
    for (std::size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i])
            codes[i] = next[lengths[i]]++;
    return codes;
}

// A code-length symbol of a dynamic header, with its extra bits.
struct LengthSymbol {
    // 0 to 15 is a code length itself, 16 repeats the previous length, and 17 and 18 are runs of
    // zeros.
    int symbol;
    // The raw extra bits, without the base of the run: symbols 16 and 17 add 3 to it and symbol 18
    // adds 11, so {18, 127} means 138 zeros.
    int extra = 0;
};

// A dynamic block header whose code-length code gives symbols 0-12 four bits and 13-18 five.
void dynamicHeader(BitWriter& out, bool final, int hlit, int hdist, const std::vector<LengthSymbol>& symbols)
{
    // Thirteen codes of 4 bits and six of 5 fill the tree exactly: 13/16 + 6/32 = 1. A decoder can
    // therefore find no fault in this code itself, and what fails is the list of symbols sent with
    // it.
    std::vector<int> lengths(19, 4);
    for (int s = 13; s < 19; ++s)
        lengths[static_cast<std::size_t>(s)] = 5;
    const std::vector<std::uint32_t> codes = canonicalCodes(lengths);
    // Deflate sends the lengths of the code-length code in this fixed order, not by symbol number.
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    out.bits(final, 1);
    // Block type 2, dynamic Huffman codes.
    out.bits(2, 2);
    // The header stores the counts less their minimum: 257 literal codes and 1 distance code are
    // both sent as 0.
    out.bits(hlit - 257, 5);
    out.bits(hdist - 1, 5);
    // Stored less 4 as well, so 15 announces all nineteen lengths.
    out.bits(15, 4);
    for (int i = 0; i < 19; ++i)
        out.bits(lengths[static_cast<std::size_t>(order[i])], 3);
    // Literal and distance lengths form one list here, so a run may cross from the first into the
    // second. The symbols are written as given, even when they describe too many lengths; the
    // failure cases depend on that.
    for (const LengthSymbol& s : symbols) {
        out.code(codes[static_cast<std::size_t>(s.symbol)], lengths[static_cast<std::size_t>(s.symbol)]);
        if (s.symbol == 16)
            out.bits(s.extra, 2);
        else if (s.symbol == 17)
            out.bits(s.extra, 3);
        else if (s.symbol == 18)
            out.bits(s.extra, 7);
    }
}

// One symbol per length with no runs, so the values must be 0 to 15; a 16 would be sent as a
// repeat.
std::vector<LengthSymbol> plainLengths(const std::vector<int>& lengths)
{
    std::vector<LengthSymbol> symbols;
    for (int length : lengths)
        symbols.push_back({length});
    return symbols;
}

Bytes zlibOf(const Bytes& deflate, const Bytes& decompressed)
{
    // Method 8 with a 32 KB window. The second byte makes the pair a multiple of 31, as zlib
    // demands: 0x7801 = 30721 = 31 × 991.
    Bytes out{0x78, 0x01};
    out.insert(out.end(), deflate.begin(), deflate.end());
    // The checksum is taken over the data the stream should inflate to, not over the packed bytes,
    // so the caller must supply both.
    putBe32(out, adler32(decompressed.data(), decompressed.size()));
    return out;
}

// A zlib stream of stored blocks.
Bytes storedZlib(const Bytes& data)
{
    BitWriter out;
    std::size_t pos = 0;
    // Runs at least once, so empty data still gives one final block of length 0 rather than a
    // stream without a block.
    do {
        // The length field of a stored block has 16 bits, so longer data is split into several
        // blocks.
        const std::size_t length = std::min<std::size_t>(data.size() - pos, 65535);
        // Set on the last block alone; the decoder stops there.
        out.bits(pos + length == data.size(), 1);
        out.bits(0, 2);
        // The length of a stored block starts on a byte boundary, after the three header bits.
        out.alignToByte();
        out.byte(static_cast<unsigned char>(length));
        out.byte(static_cast<unsigned char>(length >> 8));
        // The length is repeated with its bits inverted, low byte first, and a decoder checks the
        // two against each other.
        out.byte(static_cast<unsigned char>(~length));
        out.byte(static_cast<unsigned char>(~length >> 8));
        for (std::size_t i = 0; i < length; ++i)
            out.byte(data[pos + i]);
        pos += length;
    } while (pos < data.size());
    return zlibOf(out.bytes(), data);
}

class Png {
public:
    // The fixed eight bytes that open a PNG. Chunks are then appended in call order with no check
    // on that order, so broken files can be built as easily as good ones.
    Png() : m_bytes{137, 80, 78, 71, 13, 10, 26, 10} {}

    // Writes length, type, data and CRC. The type must have four characters, as nothing pads or
    // cuts it.
    Png& chunk(const std::string& type, const Bytes& data)
    {
        putBe32(m_bytes, static_cast<std::uint32_t>(data.size()));
        // Marks the type: the CRC covers type and data but not the length written before them.
        const std::size_t start = m_bytes.size();
        m_bytes.insert(m_bytes.end(), type.begin(), type.end());
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
        putBe32(m_bytes, pngCrc32(m_bytes.data() + start, m_bytes.size() - start));
        return *this;
    }
    Png& header(std::uint32_t width, std::uint32_t height, int depth, int colourType, int interlace = 0,
                int compression = 0, int filter = 0)
    {
        Bytes data;
        putBe32(data, width);
        putBe32(data, height);
        // The order in the file is compression, filter, interlace, which differs from the order of
        // the parameters, where interlace comes first because it is the one given more often.
        for (int value : {depth, colourType, compression, filter, interlace})
            data.push_back(static_cast<unsigned char>(value));
        return chunk("IHDR", data);
    }
    // Scanlines as given (filter bytes included), in stored blocks.
    Png& image(const Bytes& scanlines) { return chunk("IDAT", storedZlib(scanlines)); }
    // Key and value are parted by a single zero byte and the value has no terminator; the chunk's
    // length ends it.
    Png& text(const std::string& key, const std::string& value)
    {
        Bytes data(key.begin(), key.end());
        data.push_back(0);
        data.insert(data.end(), value.begin(), value.end());
        return chunk("tEXt", data);
    }
    Png& end() { return chunk("IEND", {}); }
    // Refers into this object, so a caller that keeps the reference must keep the Png too. Where
    // the Png is a temporary, the bytes have to be copied within the same expression.
    Bytes& bytes() { return m_bytes; }

private:
    Bytes m_bytes;
};

struct Decoded {
    int error;
    Bytes rgba;
    PngInfo info;
};

// Uses a new decoder each time, so nothing carries over between files. On failure the output is
// left as it was, which here means empty.
Decoded decode(const Bytes& file)
{
    PngDecoder decoder;
    Bytes rgba;
    decoder.decode(rgba, file.data(), file.size());
    return {decoder.error(), rgba, decoder.info()};
}

// A PNG whose IDAT holds the zlib stream as given.
Bytes withStream(const Bytes& stream)
{
    Png png;
    // Good data for this header inflates to two bytes, the filter type and one sample. The chunk
    // CRC is computed over the stream as given, so a broken stream is reached by the inflater and
    // not stopped at the chunk.
    png.header(1, 1, 8, 0).chunk("IDAT", stream).end();
    return png.bytes();
}

// One grey 8-bit pixel of value 7, in a stream built by the caller's deflate data.
Bytes withDeflate(const BitWriter& deflate)
{
    // The Adler-32 is that of {0, 7} whatever the deflate data really holds, so the faulty streams
    // passed here have to fail before the final check to give their own number.
    return withStream(zlibOf(deflate.bytes(), {0, 7}));
}

Bytes readBytes(const std::filesystem::path& path)
{
    const std::string text = orbisk::test::readFile(path);
    return Bytes(text.begin(), text.end());
}

// The file without its chunks of one type, and that chunk's data.
Bytes withoutChunk(const Bytes& file, const std::string& type, Bytes& removed)
{
    // The first eight bytes are the signature, which is no chunk.
    Bytes out(file.begin(), file.begin() + 8);
    // A chunk takes 12 bytes besides its data: length, type and CRC. Fewer bytes than that at the
    // end are dropped.
    for (std::size_t pos = 8; pos + 12 <= file.size();) {
        // The top byte is widened before its shift, since a value of 128 or more shifted by 24
        // does not fit an int.
        const std::size_t length =
            (std::size_t(file[pos]) << 24) | (file[pos + 1] << 16) | (file[pos + 2] << 8) | file[pos + 3];
        const std::size_t end = std::min(file.size(), pos + 12 + length);
        // Data starts 8 bytes in and stops 4 before the end, leaving out the CRC. If the type
        // occurs twice, the data of the last one is kept.
        if (std::string(file.begin() + pos + 4, file.begin() + pos + 8) == type)
            removed.assign(file.begin() + pos + 8, file.begin() + end - 4);
        else
            out.insert(out.end(), file.begin() + pos, file.begin() + end);
        pos = end;
    }
    return out;
}

// Qt's decoding as 8-bit RGBA; 16-bit samples give their high byte, as ours do. Qt reads the
// colour key of 16-bit RGB files wrongly, so there the key is applied to Qt's samples here.
Bytes qtRgba(const Bytes& file)
{
    Bytes key;
    // Behind signature, chunk length, type, width and height, 8 + 4 + 4 + 4 + 4 = 24 bytes, come
    // the bit depth and the colour type. Type 2 is RGB without alpha.
    const bool keyed16 = file.size() > 26 && file[24] == 16 && file[25] == 2;
    QImage image;
    const Bytes bytes = keyed16 ? withoutChunk(file, "tRNS", key) : file;
    // An empty result stands for a file Qt refuses; compared with a decoded picture it makes the
    // check fail.
    if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG"))
        return {};
    Bytes out;
    switch (image.format()) {
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied: {
        // Brings the 16-bit formats to one layout, four 16-bit samples per pixel, so one loop can
        // read them. Going to 8 bits directly would leave the rounding to Qt, while the decoder
        // under test takes the high byte.
        image = image.convertToFormat(QImage::Format_RGBA64);
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const std::uint16_t*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, line += 4) {
                for (int i = 0; i < 4; ++i)
                    out.push_back(static_cast<unsigned char>(line[i] >> 8));
                // The key is compared with the full 16-bit samples, not with the high bytes
                // already written, as two colours may differ in the low byte alone. The size test
                // also keeps out files with no key, for which it is empty.
                if (key.size() == 6 && line[0] == ((key[0] << 8) | key[1]) && line[1] == ((key[2] << 8) | key[3]) &&
                    line[2] == ((key[4] << 8) | key[5]))
                    out.back() = 0;
            }
        }
        return out;
    }
    default:
        // Copied line by line and just width × 4 bytes of each, so the result is packed whatever
        // the image's line stride.
        image = image.convertToFormat(QImage::Format_RGBA8888);
        for (int y = 0; y < image.height(); ++y)
            out.insert(out.end(), image.constScanLine(y), image.constScanLine(y) + image.width() * 4);
        return out;
    }
}

// The picture as the loader's alpha rule makes it from 8-bit RGBA.
std::vector<velm::Colour> pictureOf(const Bytes& rgba)
{
    std::vector<velm::Colour> out;
    // Alpha 128 and up keeps the colour and drops the alpha; 127 and below gives the empty colour,
    // whatever the RGB values were.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        out.push_back(rgba[i + 3] >= 128 ? velm::Colour(rgba[i], rgba[i + 1], rgba[i + 2]) : velm::Colour());
    return out;
}

std::vector<velm::Colour> pixelsOf(const PixmapData& picture)
{
    // A null picture becomes an empty list, so it can be compared like the others.
    if (picture.isNull())
        return {};
    return std::vector<velm::Colour>(picture.pixels(), picture.pixels() + picture.width() * picture.height());
}

// Scanlines filtered by the given types (bytes per pixel step), as an encoder would.
Bytes filtered(const std::vector<Bytes>& lines, const Bytes& types, std::size_t step)
{
    // Lines must be equally long, and there must be a type for each. The step is the distance in
    // bytes to the same sample of the pixel on the left, and at least 1 where several pixels share
    // a byte.
    Bytes out;
    // The line above the first counts as zeros, so there Up changes nothing and Average halves the
    // left byte.
    Bytes above(lines[0].size(), 0);
    for (std::size_t y = 0; y < lines.size(); ++y) {
        const Bytes& line = lines[y];
        out.push_back(types[y]);
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Left, above and above left. Those beyond the left edge count as 0.
            const int a = i >= step ? line[i - step] : 0;
            const int b = above[i];
            const int c = i >= step ? above[i - step] : 0;
            int predictor = 0;
            switch (types[y]) {
            case 1:
                predictor = a;
                break;
            case 2:
                predictor = b;
                break;
            case 3:
                // The sum is formed in int, so it can pass 255 before it is halved, with the
                // fraction cut.
                predictor = (a + b) / 2;
                break;
            case 4: {
                // Distances of the guess a + b - c from a, b and c, already simplified: the one
                // from a is |b - c|. Ties go to a, then b; another order would give bytes the
                // decoder does not undo.
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            }
            // The difference wraps modulo 256: 10 less a predictor of 20 is stored as 246, and
            // adding 20 again gives 10.
            out.push_back(static_cast<unsigned char>(line[i] - predictor));
        }
        // Predictions use the unfiltered line above, which is what the decoder has restored by
        // then.
        above = line;
    }
    return out;
}

} // namespace

// --- The decoder over real files ----------------------------------------------------------------

TEST(PngDecoder, EveryValidPngSuiteFileDecodesAsQtDoes)
{
    ORBISK_REQUIRE_SHARED_DATA(folder, "png");
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // In PngSuite a leading x marks the deliberately corrupt files, which the next test
        // covers.
        if (entry.path().extension() != ".png" || name[0] == 'x')
            continue;
        SCOPED_TRACE(name);
        const Bytes file = readBytes(entry.path());
        const Decoded ours = decode(file);
        ASSERT_EQ(ours.error, 0);
        const Bytes expected = qtRgba(file);
        // The size is checked against the header first, so a short output is told apart from wrong
        // pixels.
        ASSERT_EQ(ours.rgba.size(), std::size_t(ours.info.width) * ours.info.height * 4);
        // Compared as a whole inside EXPECT_TRUE, so a mismatch reports the file's name and not
        // two long lists of bytes.
        EXPECT_TRUE(ours.rgba == expected);
        ++checked;
    }
    // Without a minimum an empty or wrong folder would let the test pass with nothing checked.
    EXPECT_GT(checked, 100);
}

TEST(PngDecoder, CorruptPngSuiteFilesGiveTheirNumbers)
{
    ORBISK_REQUIRE_SHARED_DATA(folder, "png");
    // The numbers are the same ones the built files give below: 28 for the signature, 31 for the
    // colour type, 37 for the bit depth, 53 for a zlib stream that is too short and 57 for a chunk
    // CRC.
    const std::pair<const char*, int> cases[] = {
        {"xc1n0g08.png", 31}, {"xc9n2c08.png", 31}, {"xcsn0g01.png", 57}, {"xd0n2c08.png", 37},
        {"xd3n2c08.png", 37}, {"xdtn0g01.png", 53}, {"xhdn0g08.png", 57}, {"xlfn0g04.png", 28},
        {"xs2n0g01.png", 28}, {"xs4n0g01.png", 28}, {"xs7n0g01.png", 28},
    };
    for (const auto& [name, error] : cases) {
        SCOPED_TRACE(name);
        const Bytes file = readBytes(folder / name);
        ASSERT_FALSE(file.empty());
        // Filled beforehand, so that a failed decode which clears or partly writes the output is
        // noticed.
        Bytes output{1, 2, 3};
        PngDecoder decoder;
        decoder.decode(output, file.data(), file.size());
        EXPECT_EQ(decoder.error(), error);
        EXPECT_EQ(output, (Bytes{1, 2, 3})) << "a failed decode leaves the output alone";
    }
}

TEST(PngDecoder, TextChunksOfARealFileAreReadInOrder)
{
    ORBISK_REQUIRE_SHARED_DATA(file, "png/ct1n0g04.png");
    const Decoded decoded = decode(readBytes(file));
    ASSERT_EQ(decoded.error, 0);
    // Keys and values are two parallel lists, and the checks below index both with the same
    // number.
    ASSERT_EQ(decoded.info.textKeys.size(), decoded.info.textValues.size());
    ASSERT_GE(decoded.info.textKeys.size(), 2u);
    EXPECT_EQ(decoded.info.textKeys[0], "Title");
    EXPECT_EQ(decoded.info.textValues[0], "PngSuite");
}

TEST(PngDecoder, LargeCompressedPictureWrittenByQtRoundTrips)
{
    // Noise over gradients: dynamic blocks with long and short matches, every filter in use; over
    // a megabyte inflated, so matches reach back across the pieces a streamed inflate hands on.
    QImage image(601, 443, QImage::Format_RGBA8888);
    // A fixed seed gives the same picture on each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            // Taken from the upper bits, because the low bits of such a generator repeat after a
            // short cycle.
            const int noise = (seed >> 16) % 24;
            image.setPixel(x, y, qRgba((x + noise) & 255, (y * 2) & 255, (x ^ y) & 255, (x * 3 + y + noise) & 255));
        }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // For PNG, quality 0 asks Qt for the strongest compression.
    ASSERT_TRUE(image.save(&buffer, "PNG", 0));
    const Bytes file(buffer.data().begin(), buffer.data().end());
    const Decoded decoded = decode(file);
    ASSERT_EQ(decoded.error, 0);
    EXPECT_TRUE(decoded.rgba == qtRgba(file));
}

// --- Pixel conversion --------------------------------------------------------------------------

TEST(PngDecoder, SamplesBecomeRgba)
{
    struct Case {
        const char* name;
        std::function<Png()> build;
        Bytes expected;
    };
    const Case cases[] = {
        {"RGBA 8-bit passes unchanged",
         [] {
             // The first 0 in this and the following scanlines is the filter type None, so the
             // samples stand as written.
             return Png().header(1, 1, 8, 6).image({0, 10, 20, 30, 40});
         },
         {10, 20, 30, 40}},
        {"RGBA 16-bit gives high bytes",
         [] {
             // Samples are stored high byte first; the second byte of each pair is dropped, not
             // rounded in.
             return Png().header(1, 1, 16, 6).image({0, 10, 1, 20, 2, 30, 3, 40, 4});
         },
         {10, 20, 30, 40}},
        {"palette with short tRNS",
         [] {
             // tRNS covers index 0 alone, and the palette entries beyond it are fully opaque.
             return Png()
                 .header(3, 1, 8, 3)
                 .chunk("PLTE", {1, 2, 3, 4, 5, 6, 7, 8, 9})
                 .chunk("tRNS", {50})
                 .image({0, 0, 1, 2});
         },
         {1, 2, 3, 50, 4, 5, 6, 255, 7, 8, 9, 255}},
        {"grey 2-bit with key 1",
         [] {
             // The byte packs samples 0, 1, 2, 3 from its high end. Two-bit grey is spread by 255
             // / 3 = 85. The sample equal to the key gets alpha 0 but keeps its grey of 85.
             return Png().header(4, 1, 2, 0).chunk("tRNS", {0, 1}).image({0, 0b00011011});
         },
         {0, 0, 0, 255, 85, 85, 85, 0, 170, 170, 170, 255, 255, 255, 255, 255}},
        {"grey 16-bit key compares the whole sample",
         [] {
             // 0x1234 and 0x1235 both come out as 0x12, so a key compared after the reduction to 8
             // bits would wrongly hide the second pixel too.
             return Png().header(2, 1, 16, 0).chunk("tRNS", {0x12, 0x34}).image({0, 0x12, 0x34, 0x12, 0x35});
         },
         {0x12, 0x12, 0x12, 0, 0x12, 0x12, 0x12, 255}},
        {"RGB 16-bit key needs all three",
         [] {
             // The second pixel matches the key in red and green and differs by one in blue, which
             // is enough to keep it opaque.
             return Png()
                 .header(2, 1, 16, 2)
                 .chunk("tRNS", {0, 1, 0, 2, 0, 3})
                 .image({0, 0, 1, 0, 2, 0, 3, 0, 1, 0, 2, 0, 4});
         },
         {0, 0, 0, 0, 0, 0, 0, 255}},
        {"grey with alpha 16-bit",
         [] {
             // The single grey sample fills red, green and blue, and the alpha sample is reduced
             // to its high byte in the same way.
             return Png().header(1, 1, 16, 4).image({0, 0x80, 1, 0x40, 2});
         },
         {0x80, 0x80, 0x80, 0x40}},
        {"palette 4-bit",
         [] {
             // Three 4-bit pixels take a byte and a half: indices 1, 0, 0, with the last half byte
             // as padding that must not become a pixel.
             return Png().header(3, 1, 4, 3).chunk("PLTE", {9, 9, 9, 7, 7, 7}).image({0, 0x10, 0x00});
         },
         {7, 7, 7, 255, 9, 9, 9, 255, 9, 9, 9, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held in a variable, because end() and bytes() return references into it.
        Png png = c.build();
        const Decoded decoded = decode(png.end().bytes());
        ASSERT_EQ(decoded.error, 0);
        EXPECT_EQ(decoded.rgba, c.expected);
    }
}

TEST(PngDecoder, FiltersAndInterlaceMatchThePlainTwin)
{
    // 1-bit 9 × 2 picture (two bytes a scanline) with Up and Paeth; 8-bit RGB with Sub and Average.
    const std::vector<Bytes> bits = {{0b10110010, 0b10000000}, {0b01101100, 0b00000000}};
    // Type 0 on both lines gives the unfiltered twin that the filtered versions are compared with.
    const Bytes bitsReference = decode(Png().header(9, 2, 1, 0).image(filtered(bits, {0, 0}, 1)).end().bytes()).rgba;
    ASSERT_EQ(bitsReference.size(), 9u * 2 * 4);
    // The first byte, 10110010, is read from its high bit: pixel 1 is black and pixel 2 white.
    // This pins the reference itself, which the comparisons below take for granted.
    EXPECT_EQ(bitsReference[4 * 2], 255);
    EXPECT_EQ(bitsReference[4 * 1], 0);
    // The first line stays unfiltered, so each type works on the second line with a line above
    // that is not zero.
    for (unsigned char type : {1, 2, 3, 4})
        EXPECT_EQ(decode(Png().header(9, 2, 1, 0).image(filtered(bits, {0, type}, 1)).end().bytes()).rgba,
                  bitsReference)
            << int(type);
    const std::vector<Bytes> rgb = {{10, 20, 30, 40, 50, 60}, {200, 2, 250, 4, 5, 6}, {1, 255, 3, 128, 0, 7}};
    const Bytes rgbReference = decode(Png().header(2, 3, 8, 2).image(filtered(rgb, {0, 0, 0}, 3)).end().bytes()).rgba;
    // Between them the lists put types 1, 3 and 4 on the first line, where the line above counts
    // as zeros, and put different types in succession.
    for (const Bytes& types : {Bytes{1, 3, 4}, Bytes{3, 4, 2}, Bytes{4, 1, 3}})
        EXPECT_EQ(decode(Png().header(2, 3, 8, 2).image(filtered(rgb, types, 3)).end().bytes()).rgba, rgbReference);

    // Adam7 over 1 × 1 and 3 × 5 (every pass but the second has pixels there).
    EXPECT_EQ(decode(Png().header(1, 1, 8, 0, 1).image({0, 99}).end().bytes()).rgba,
              decode(Png().header(1, 1, 8, 0).image({0, 99}).end().bytes()).rgba);
    // The values 5, 15, up to 145 all differ, so a pixel put in the wrong place cannot go
    // unnoticed.
    Bytes grid(15);
    for (int i = 0; i < 15; ++i)
        grid[i] = static_cast<unsigned char>(10 * i + 5);
    auto at = [&](int x, int y) { return grid[y * 3 + x]; };
    Bytes plain35;
    for (int y = 0; y < 5; ++y) {
        plain35.push_back(0);
        for (int x = 0; x < 3; ++x)
            plain35.push_back(at(x, y));
    }
    // Each row of a pass carries its own filter byte, and a pass without pixels has neither rows
    // nor filter bytes. Here that holds for pass 2, which starts at column 4 of a picture three
    // columns wide.
    const Bytes interlaced35 = {
        0, at(0, 0),                                                      // pass 1
        0, at(2, 0), 0,        at(2, 4),                                  // pass 4: x 2, rows 0 and 4
        0, at(0, 2), at(2, 2),                                            // pass 5: row 2
        0, at(1, 0), 0,        at(1, 2), 0, at(1, 4),                     // pass 6: x 1, rows 0, 2, 4
        0, at(0, 1), at(1, 1), at(2, 1), 0, at(0, 3), at(1, 3), at(2, 3), // pass 7: rows 1 and 3
    };
    // Pass 3 holds (0, 4).
    Bytes withPass3 = interlaced35;
    // Goes behind the two bytes of pass 1. The total is then 25 bytes: 15 pixels and a filter byte
    // for each of the 10 pass rows.
    withPass3.insert(withPass3.begin() + 2, {0, at(0, 4)});
    EXPECT_EQ(decode(Png().header(3, 5, 8, 0, 1).image(withPass3).end().bytes()).rgba,
              decode(Png().header(3, 5, 8, 0).image(plain35).end().bytes()).rgba);
}

// --- Chunks -------------------------------------------------------------------------------------

TEST(PngDecoder, ChunksAreReadAsTheyComeAndUnknownAncillaryOnesSkipped)
{
    Png png;
    // The second tEXt has no zero byte, so its whole data is the key and its value is empty. The
    // lower-case first letter of vpAg marks a chunk that a decoder may skip.
    png.header(1, 1, 8, 0)
        .text("HotSpot", "3,4")
        .chunk("tEXt", {'a', 'b', 'c'})
        .chunk("vpAg", {1, 2, 3})
        .chunk("bKGD", {0, 9})
        .image({0, 5})
        .end();
    // Copied so that bytes can be added behind IEND.
    Bytes file = png.bytes();
    file.insert(file.end(), {1, 2, 3}); // bytes after IEND are ignored
    const Decoded decoded = decode(file);
    ASSERT_EQ(decoded.error, 0);
    EXPECT_EQ(decoded.info.textKeys, (std::vector<std::string>{"HotSpot", "abc"}));
    EXPECT_EQ(decoded.info.textValues, (std::vector<std::string>{"3,4", ""}));
    EXPECT_TRUE(decoded.info.backgroundDefined);
    // A grey bKGD has two bytes, high byte first; at 8 bits the value is the lower one, 9.
    EXPECT_EQ(decoded.info.backgroundRed, 9);
    EXPECT_EQ(decoded.rgba, (Bytes{5, 5, 5, 255}));

    // A new decode forgets the last one's text, key and background.
    PngDecoder decoder;
    Bytes rgba;
    // Fills the decoder with text and a background, so that the second decode has something to
    // forget.
    decoder.decode(rgba, file.data(), file.size());
    const Bytes plain = Png().header(1, 1, 8, 0).image({0, 5}).end().bytes();
    decoder.decode(rgba, plain.data(), plain.size());
    EXPECT_TRUE(decoder.info().textKeys.empty());
    EXPECT_FALSE(decoder.info().backgroundDefined);
}

// Each failure number, from a file that shows it.
TEST(PngDecoder, EveryFailureHasItsNumber)
{
    // Writes just the symbols listed, with no end of block unless 256 is among them, so a stream
    // can stop wherever a case needs it.
    auto fixed = [](std::initializer_list<int> symbols, bool final = true) {
        BitWriter out;
        out.bits(final, 1);
        out.bits(1, 2);
        for (int s : symbols)
            fixedSymbol(out, s);
        return out;
    };
    // Code lengths for literals 0..255 = 0, 256 = 8, then one distance length, with runs.
    auto lengthRuns = [](std::vector<LengthSymbol> tail) {
        // The runs give 138 + 118 = 256 zeros, and the 8 belongs to symbol 256. With 257 literal
        // codes and one distance code there is one place left, so even the shortest run, three or
        // eleven lengths, goes too far.
        std::vector<LengthSymbol> symbols = {{18, 127}, {18, 107}, {8}};
        symbols.insert(symbols.end(), tail.begin(), tail.end());
        return symbols;
    };
    auto dynamic = [](int hlit, int hdist, const std::vector<LengthSymbol>& symbols) {
        BitWriter out;
        dynamicHeader(out, true, hlit, hdist, symbols);
        return out;
    };
    // 70 bytes: the signature, 25 for IHDR, 25 for IDAT with its 13-byte stream, and 12 for IEND.
    // The fixed positions used below, such as 15 for the last letter of IHDR and 29 for the first
    // byte of its CRC, rest on this layout.
    const Bytes valid = Png().header(1, 1, 8, 0).image({0, 7}).end().bytes();
    auto corrupt = [&](std::size_t at, unsigned char value) {
        Bytes bytes = valid;
        bytes[at] = value;
        return bytes;
    };
    // One row of a filter byte and a zero sample follows the header, but each case that uses this
    // expects the header to be refused.
    auto header = [](int depth, int colourType, int interlace, int compression, int filter) {
        return Png().header(1, 1, depth, colourType, interlace, compression, filter).image({0, 0}).end().bytes();
    };

    struct Case {
        const char* name;
        int error;
        Bytes file;
    };
    // A decode reports the first failure it meets, so each file must be sound up to the fault it
    // shows. Several stop right behind it and have no IDAT or IEND.
    std::vector<Case> cases = {
        {"code cut by the end of the data", 10, withStream({0x78, 0x01, 0x03})},
        {"free literal code", 11,
         [] {
             // Literals 'A', end and length 3 get two bits each; code 11 is left free.
             std::vector<int> lengths(258, 0);
             // The three 2-bit codes are 00, 01 and 10 in symbol order, which leaves 11 without a
             // symbol.
             lengths[65] = lengths[256] = lengths[257] = 2;
             std::vector<int> all = lengths;
             // The length of the one distance code, which a dynamic block needs even when it is
             // not used.
             all.push_back(1);
             BitWriter out;
             dynamicHeader(out, true, 258, 1, plainLengths(all));
             // The free code 11.
             out.code(3, 2);
             return withDeflate(out);
         }()},
        {"repeat past the lengths", 13, withDeflate(dynamic(257, 1, lengthRuns({{16, 0}})))},
        {"zeros past the lengths", 14, withDeflate(dynamic(257, 1, lengthRuns({{17, 0}})))},
        {"long zeros past the lengths", 15, withDeflate(dynamic(257, 1, lengthRuns({{18, 0}})))},
        {"distance symbol 30", 18, withDeflate([&] {
             // Symbol 257 is a match of length 3, so a 5-bit distance code has to follow. Five
             // bits can express 30 and 31, but deflate gives no distance to them.
             BitWriter out = fixed({'a', 257});
             out.code(30, 5);
             return out;
         }())},
        {"block type 3", 20, withStream({0x78, 0x01, 0x07, 0, 0, 0, 0})},
        {"stored length check", 21, withStream({0x78, 0x01, 0x01, 1, 0, 0xFF, 0xFF, 7, 0, 0, 0, 0})},
        {"stored bytes past the data", 23, withStream({0x78, 0x01, 0x01, 9, 0, 0xF6, 0xFF, 7, 1, 2})},
        {"zlib check", 24, withStream({0x78, 0x02, 0x03, 0, 0, 0, 0, 1})},
        {"zlib method", 25, withStream({0x79, 0x18, 0x03, 0, 0, 0, 0, 1})},
        {"zlib window", 25, withStream({0x88, 0x1C, 0x03, 0, 0, 0, 0, 1})},
        {"zlib dictionary", 26, withStream({0x78, 0x20, 0x03, 0, 0, 0, 0, 1})},
        {"short input", 27, Bytes(valid.begin(), valid.begin() + 32)},
        {"signature", 28, corrupt(1, 'p')},
        {"first chunk", 29, corrupt(15, 'X')},
        {"no IEND", 30, Png().header(1, 1, 8, 0).image({0, 7}).bytes()},
        {"colour type 5", 31, header(8, 5, 0, 0, 0)},
        {"compression method", 32, header(8, 0, 0, 1, 0)},
        {"filter method", 33, header(8, 0, 0, 0, 1)},
        {"interlace method", 34, header(8, 0, 2, 0, 0)},
        {"chunk cut short", 35, Bytes(valid.begin(), valid.end() - 14)},
        {"filter type 5", 36, Png().header(1, 1, 8, 0).image({5, 7}).end().bytes()},
        {"filter type after a bad index", 36,
         Png().header(2, 2, 8, 3).chunk("PLTE", {1, 1, 1}).image({0, 5, 0, 9, 0, 0}).end().bytes()},
        {"bit depth of RGB", 37, header(4, 2, 0, 0, 0)},
        {"palette of 257", 38, Png().header(1, 1, 8, 3).chunk("PLTE", Bytes(257 * 3, 1)).bytes()},
        {"tRNS before PLTE", 39, Png().header(1, 1, 8, 3).chunk("tRNS", {1}).bytes()},
        {"grey tRNS", 40, Png().header(1, 1, 8, 0).chunk("tRNS", {1}).bytes()},
        {"RGB tRNS", 41, Png().header(1, 1, 8, 2).chunk("tRNS", {1, 2}).bytes()},
        {"tRNS with alpha", 42, Png().header(1, 1, 8, 6).chunk("tRNS", {0, 1}).bytes()},
        {"palette bKGD", 43, Png().header(1, 1, 8, 3).chunk("bKGD", {0, 1}).bytes()},
        {"grey bKGD", 44, Png().header(1, 1, 8, 4).chunk("bKGD", {1}).bytes()},
        {"RGB bKGD", 45, Png().header(1, 1, 8, 6).chunk("bKGD", {0, 1}).bytes()},
        {"8-bit index", 46, Png().header(2, 1, 8, 3).chunk("PLTE", {1, 1, 1, 2, 2, 2}).image({0, 1, 2}).end().bytes()},
        {"2-bit index", 47, Png().header(2, 1, 2, 3).chunk("PLTE", {1, 1, 1, 2, 2, 2}).image({0, 0b01110000}).end().bytes()},
        {"4-bit index without PLTE", 47, Png().header(1, 1, 4, 3).image({0, 0}).end().bytes()},
        {"no input", 48, {}},
        {"dynamic header at the end", 49, withStream([&] {
             // Three 9-bit literals put the next block's 3 header bits right at a byte end.
             BitWriter out = fixed({200, 200, 200, 256}, false);
             // Block header 3 bits, literals 27, end of block 7: 37 bits. With these three the
             // stream is exactly 40 bits, five bytes, and the counts of the dynamic header are
             // missing.
             out.bits(1, 1);
             out.bits(2, 2);
             Bytes stream{0x78, 0x01};
             stream.insert(stream.end(), out.bytes().begin(), out.bytes().end());
             return stream;
         }())},
        {"repeat bits past the data", 50, withStream([&] {
             // Enough leading zero lengths that the 7 bits of the last run lie past the end.
             for (int pad = 0;; ++pad) {
                 std::vector<LengthSymbol> symbols(static_cast<std::size_t>(pad), LengthSymbol{0});
                 // The run symbol itself is written in full; its extra bits are the ones to be
                 // lost.
                 symbols.push_back({18});
                 BitWriter out;
                 dynamicHeader(out, true, 257, 1, symbols);
                 // Cut the stream right after the code, before its 7 extra bits.
                 const int codeEnd = out.count() - 7;
                 // The header takes 74 bits up to the code-length symbols. With no padding the
                 // 5-bit code of symbol 18 ends at bit 79, and the ten bytes that are kept leave
                 // one bit where seven are needed.
                 Bytes bytes = out.bytes();
                 bytes.resize(static_cast<std::size_t>((codeEnd + 7) / 8));
                 if (static_cast<int>(bytes.size()) * 8 - codeEnd < 7) {
                     Bytes stream{0x78, 0x01};
                     stream.insert(stream.end(), bytes.begin(), bytes.end());
                     return stream;
                 }
             }
         }())},
        {"length bits past the data", 51, withStream([&] {
             // The block header, literal 200 and the 8-bit code of 284 take 3 + 9 + 8 = 20 bits.
             // Three bytes leave 4 bits, one fewer than the 5 extra bits that symbol 284 has.
             BitWriter out = fixed({200, 284});
             Bytes stream{0x78, 0x01};
             stream.insert(stream.end(), out.bytes().begin(), out.bytes().end());
             return stream;
         }())},
        {"no final block", 52, withStream({0x78, 0x01, 0x00, 0, 0, 0xFF, 0xFF})},
        {"stored header past the data", 52, withStream({0x78, 0x01, 0x01, 1, 0})},
        {"one-byte stream", 53, withStream({0x78})},
        {"overfull code-length code", 55, withDeflate([] {
             BitWriter out;
             out.bits(1, 1);
             out.bits(2, 2);
             // Zero stands for the minimum of 257 literal codes and, in the next line, of one
             // distance code.
             out.bits(0, 5);
             out.bits(0, 5);
             out.bits(15, 4);
             // Nineteen codes of one bit each, where one bit has room for two.
             for (int i = 0; i < 19; ++i)
                 out.bits(1, 3);
             return out;
         }())},
        {"IHDR CRC", 57, corrupt(29, valid[29] ^ 1)},
        {"IDAT CRC", 57, corrupt(valid.size() - 13, valid[valid.size() - 13] ^ 1)},
        {"Adler-32", 58, [] {
             Bytes stream = storedZlib({0, 7});
             // Changed before the chunk is built, so the chunk's CRC fits the altered bytes and
             // the Adler-32 is what fails.
             stream.back() ^= 1;
             return withStream(stream);
         }()},
        {"chunk length top bit", 63, [&] {
             // The first 33 bytes are the signature and a complete IHDR. The next chunk then
             // declares a length of 0x80000000, above the 2^31 - 1 that PNG allows.
             Bytes bytes(valid.begin(), valid.begin() + 33);
             bytes.insert(bytes.end(), {0x80, 0, 0, 0, 't', 'E', 'X', 't', 0, 0, 0, 0});
             return bytes;
         }()},
        {"no end-of-block length", 64, withDeflate(dynamic(257, 1, {{18, 127}, {18, 107}, {0}, {1}}))},
        {"unknown critical chunk", 69, Png().header(1, 1, 8, 0).chunk("ABCD", {}).image({0, 7}).end().bytes()},
        {"leading repeat", kPngLeadingRepeat, withDeflate(dynamic(257, 1, {{16, 0}}))},
        {"distance before the start", kPngDistanceTooFar, withDeflate([&] {
             // A match as the very first symbol, with distance code 0 meaning one byte back, when
             // no byte has been put out yet.
             BitWriter out = fixed({257});
             out.code(0, 5);
             return out;
         }())},
        {"too few scanline bytes", kPngDataTooShort, Png().header(2, 2, 8, 0).image({0, 1, 2}).end().bytes()},
        {"absurd size", kPngImageTooLarge, Png().header(100000, 100000, 8, 6).image({0}).end().bytes()},
        {"no rows of a huge width", kPngEmptyImage, Png().header(0x89504E52u, 0, 8, 4).image({0}).end().bytes()},
        {"no columns", kPngEmptyImage, Png().header(0, 5, 8, 0).image({0}).end().bytes()},
        {"far too much data", kPngDataTooLong, Png().header(1, 1, 8, 0).image(Bytes(3 << 20, 0)).end().bytes()},
        // A hundred bytes that declare hundreds of megabytes are refused before anything is
        // allocated or inflated for them: plain, interlaced, and one row of 2^26 pixels.
        {"huge picture from a few bytes", kPngDataCannotFill, Png().header(8000, 8000, 16, 6).image({0}).end().bytes()},
        {"huge interlaced picture", kPngDataCannotFill, Png().header(8000, 8000, 8, 6, 1).image({0}).end().bytes()},
        {"one huge row", kPngDataCannotFill, Png().header(1u << 26, 1, 16, 6).image({0}).end().bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.file).error, c.error);
    }
    // The unchanged file must decode, or the cases made from it by a cut or a single changed byte
    // would prove nothing.
    EXPECT_EQ(decode(valid).error, 0);
    EXPECT_EQ(decode(valid).rgba, (Bytes{7, 7, 7, 255}));
}

TEST(ZlibInflater, FixedAndDynamicBlocksWithOverlappingMatches)
{
    // "ab" then a match of 7 at distance 2: "ababababa".
    BitWriter fixed;
    // A final block of type 1, fixed codes.
    fixed.bits(1, 1);
    fixed.bits(1, 2);
    // Symbol 257 stands for length 3, so 261 is length 7.
    for (int s : {int('a'), int('b'), 261})
        fixedSymbol(fixed, s);
    // The match is longer than its distance, so from the third byte on it reads what it has just
    // written itself; a block copy of old output would fail here.
    fixed.code(1, 5); // distance 2
    fixedSymbol(fixed, 256);
    const std::string text = "ababababa";
    const Bytes expected(text.begin(), text.end());
    Bytes out;
    // The stream ends with the checksum of the expected text, so a result of 0 already needs the
    // right bytes.
    EXPECT_EQ(ZlibInflater().decompress(out, zlibOf(fixed.bytes(), expected)), 0);
    EXPECT_EQ(out, expected);

    // A dynamic block with one-code distance tree: 'a', 'b', end and length 3 at two bits.
    std::vector<int> lengths(258, 0);
    // Four 2-bit codes fill the tree: a is 00, b is 01, end of block 10 and length 3 is 11.
    lengths['a'] = lengths['b'] = lengths[256] = lengths[257] = 2;
    const std::vector<std::uint32_t> codes = canonicalCodes(lengths);
    std::vector<int> all = lengths;
    // A single distance code of one bit. Its tree is incomplete, with code 1 free, yet it must be
    // accepted.
    all.push_back(1);
    BitWriter dynamic;
    dynamicHeader(dynamic, true, 258, 1, plainLengths(all));
    dynamic.code(codes['a'], 2);
    dynamic.code(codes['b'], 2);
    dynamic.code(codes[257], 2);
    // Repeats the last byte, b, three times behind "ab".
    dynamic.code(0, 1); // distance 1
    dynamic.code(codes[256], 2);
    out.clear();
    EXPECT_EQ(ZlibInflater().decompress(out, zlibOf(dynamic.bytes(), {'a', 'b', 'b', 'b', 'b'})), 0);
    EXPECT_EQ(out, (Bytes{'a', 'b', 'b', 'b', 'b'}));
}

TEST(PngChecksums, KnownValues)
{
    const std::string text = "123456789";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // The usual check value of CRC-32 for these nine digits.
    EXPECT_EQ(pngCrc32(bytes, text.size()), 0xCBF43926u);
    const std::string wiki = "Wikipedia";
    EXPECT_EQ(adler32(reinterpret_cast<const unsigned char*>(wiki.data()), wiki.size()), 0x11E60398u);
    // Past the reduction block the sums stay exact.
    const Bytes large(100000, 255);
    // The reference reduces both sums after each byte, so they never grow. The function under test
    // adds up many bytes before it reduces, and 100,000 bytes of 255 bring those sums as high as
    // they can get.
    std::uint64_t s1 = 1, s2 = 0;
    for (unsigned char b : large) {
        s1 = (s1 + b) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    // s2 forms the upper half of the result and s1 the lower.
    EXPECT_EQ(adler32(large.data(), large.size()), (s2 << 16) | s1);
}

// --- Loading PNG pictures ---------------------------------------------------------------------

namespace {

// A 16 × 32 RGBA strip: the top cell red, the bottom one blue; one half-transparent pixel pair.
Png strip()
{
    // Each of the 32 lines is a filter byte 0 and 16 pixels of four bytes.
    Bytes lines;
    for (int y = 0; y < 32; ++y) {
        lines.push_back(0);
        for (int x = 0; x < 16; ++x) {
            // 127 and 128 sit on either side of the limit between transparent and opaque.
            const unsigned char alpha = x == 0 && y == 0 ? 127 : x == 1 && y == 0 ? 128 : 255;
            if (y < 16)
                lines.insert(lines.end(), {200, 0, 0, alpha});
            else
                lines.insert(lines.end(), {0, 0, 200, alpha});
        }
    }
    // No IEND yet, so that a test can add its text chunks first and then call end().
    Png png;
    png.header(16, 32, 8, 6).image(lines);
    return png;
}

} // namespace

TEST(PixmapLoader, StripGivesItsCellsWithTheHotSpot)
{
    PixmapSet set;
    {
        // The file's bytes go away with this block, before the set is looked at, so the set must
        // own its pixels.
        Png png = strip();
        const Bytes& file = png.text("WxHxC", "16x16x2").end().bytes();
        // The constructor does the loading and the result is in the target afterwards; no loader
        // object is kept.
        PixmapLoader(set, file.data(), static_cast<int>(file.size()), pftDetect);
    }
    // The text reads as cell width, cell height and number of cells. Without a HotSpot text each
    // cell gets its centre, (8, 8).
    ASSERT_EQ(set.count(), 2);
    EXPECT_EQ(set[0].size(), TmSize<int>(16, 16));
    EXPECT_EQ(set[0].hotSpot(), TmPoint<int>(8, 8));
    EXPECT_EQ(set[0].pixel(5, 5), velm::Colour(200, 0, 0));
    EXPECT_EQ(set[1].pixel(5, 5), velm::Colour(0, 0, 200));
    EXPECT_TRUE(set[0].pixel(0, 0).isEmpty()) << "alpha 127 is transparent";
    EXPECT_EQ(set[0].pixel(1, 0), velm::Colour(200, 0, 0)) << "alpha 128 is opaque";

    Png png = strip();
    const Bytes& withHotSpot = png.text("WxHxC", "16x16x2").text("HotSpot", "3,15").end().bytes();
    PixmapSet second;
    PixmapLoader(second, withHotSpot.data(), static_cast<int>(withHotSpot.size()), pftPng);
    ASSERT_EQ(second.count(), 2);
    // One HotSpot text applies to each cell, measured from that cell's own corner and not from the
    // strip's.
    EXPECT_EQ(second[0].hotSpot(), TmPoint<int>(3, 15));
    EXPECT_EQ(second[1].hotSpot(), TmPoint<int>(3, 15));
    EXPECT_EQ(second[1].size(), TmSize<int>(16, 16));

    // A picture takes the first cell.
    Pixmap picture;
    PixmapLoader(picture, withHotSpot.data(), static_cast<int>(withHotSpot.size()), pftDetect);
    EXPECT_EQ(picture.size(), TmSize<int>(16, 16));
    EXPECT_EQ(picture.hotSpot(), TmPoint<int>(3, 15));
    // The last row of the first cell. One row too many from the strip would be blue.
    EXPECT_EQ(picture.pixel(15, 15), velm::Colour(200, 0, 0));
}

TEST(PixmapLoader, GeometryTextsThatDoNotFitAreIgnoredOrRefused)
{
    struct Case {
        const char* text;
        // 0 means that the text was understood but refused, and then the set gets nothing at all.
        int count; // pictures the set gets
        TmSize<int> size;
    };
    // The strip has 16 × 32 = 512 pixels. Three cells of 16 × 16 need 768 and are refused, while
    // sixteen of 8 × 4 need exactly 512 and are allowed, although the cells lie side by side in
    // it.
    const Case cases[] = {
        {"16x16", 1, {16, 32}},  // two tokens: the PNG's own size
        {"16x16x0", 0, {0, 0}},  // no cells
        {"16x16x3", 0, {0, 0}},  // more cells than pixels
        {"-16x16x1", 0, {0, 0}}, // a negative size
        {"8x4x16", 16, {8, 4}},  // cells in reading order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Png png = strip();
        const Bytes& file = png.text("WxHxC", c.text).end().bytes();
        PixmapSet set;
        PixmapLoader(set, file.data(), static_cast<int>(file.size()), pftDetect);
        // Stops the case on a wrong count, as the line below indexes with the expected one.
        ASSERT_EQ(set.count(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(set[c.count - 1].size(), c.size);
        }
    }
}

TEST(PixmapLoader, FailuresLogAndEmptyOrLeaveTheTarget)
{
    // Stands before the first load and gathers the messages of the whole test; the last check
    // reads from it as well.
    LogCapture log;
    Bytes file = Png().header(1, 1, 8, 0).image({0, 7}).end().bytes();
    // The first CRC byte of IHDR, behind 16 bytes of signature, length and type and 13 of data.
    file[29] ^= 1; // IHDR CRC
    // Given a size beforehand, so that being emptied can be seen.
    Pixmap picture(TmSize<int>(2, 2));
    PixmapLoader(picture, file.data(), static_cast<int>(file.size()), pftDetect);
    EXPECT_TRUE(picture.isNull());
    PixmapSet set;
    PixmapLoader(set, file.data(), static_cast<int>(file.size()), pftPng);
    EXPECT_EQ(set.count(), 0);
    EXPECT_NE(log.text().find("PNG loading generated error : 57"), std::string::npos) << log.text();

    // Neither PNG nor ICO: nothing changes.
    const Bytes other = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    // Passed through each of the loads below in turn. A file that is not recognised or cannot be
    // read must leave it at 3 × 3, unlike a recognised PNG that fails to decode, which empties the
    // target.
    Pixmap kept(TmSize<int>(3, 3));
    PixmapLoader(kept, other.data(), static_cast<int>(other.size()), pftDetect);
    EXPECT_EQ(kept.size(), TmSize<int>(3, 3));
    PixmapLoader(kept, nullptr, 0, pftDetect);
    EXPECT_EQ(kept.size(), TmSize<int>(3, 3));

    // A missing file leaves the target too.
    PixmapLoader(kept, filedriver::FilePath(L"/nonexistent/picture.png"), pftDetect);
    EXPECT_EQ(kept.size(), TmSize<int>(3, 3));

    // A PNG file whose signature a text-mode copy damaged is kept out and named in the log.
    orbisk::test::TempDir dir;
    Bytes textMode = Png().header(1, 1, 8, 0).image({0, 7}).end().bytes();
    // Takes out byte 4, the carriage return 13, so the signature is 137, 80, 78, 71, 10, 26, 10.
    textMode.erase(textMode.begin() + 4); // the "\r\n" of the signature became "\n"
    const std::filesystem::path copy = dir / "copied.png";
    orbisk::test::writeFile(copy, std::string(textMode.begin(), textMode.end()));
    PixmapLoader(kept, filedriver::FilePath(copy.wstring()), pftDetect);
    EXPECT_EQ(kept.size(), TmSize<int>(3, 3));
    EXPECT_NE(log.text().find("'" + copy.string() + "' starts with neither the PNG signature nor an ICO header"),
              std::string::npos)
        << log.text();
}

TEST(PixmapLoader, PngSuitePicturesLoadByPath)
{
    ORBISK_REQUIRE_SHARED_DATA(file, "png/tbbn3p08.png");
    Pixmap picture;
    PixmapLoader(picture, filedriver::FilePath(file.wstring()), pftDetect);
    ASSERT_EQ(picture.size(), TmSize<int>(32, 32));
    // No HotSpot text in the file, so the centre of 32 × 32 is used.
    EXPECT_EQ(picture.hotSpot(), TmPoint<int>(16, 16));
    // This picture carries a transparent colour, so the alpha rule of pictureOf() is part of the
    // comparison.
    EXPECT_EQ(pixelsOf(picture), pictureOf(qtRgba(readBytes(file))));
}

// --- Loading icons ------------------------------------------------------------------------------

namespace {

// One directory entry and its data. Width and height go into the directory alone; the data holds
// its own, and nothing here makes them agree.
struct IcoImage {
    int width;
    int height;
    Bytes data; // what the entry's offset points at
};

Bytes icoFile(const std::vector<IcoImage>& images)
{
    Bytes out;
    // Six bytes open the file: a reserved zero, type 1 for icons and the number of entries.
    putLe16(out, 0);
    putLe16(out, 1);
    putLe16(out, static_cast<unsigned>(images.size()));
    // Data starts behind the header and the 16-byte entries: with two images the first one lies at
    // 6 + 32 = 38.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const IcoImage& image : images) {
        out.push_back(static_cast<unsigned char>(image.width));
        out.push_back(static_cast<unsigned char>(image.height));
        // Palette size 0, reserved 0, one plane and a bit count of 0. The depth therefore stands
        // in the bitmap header alone, and a loader has to take it from there.
        out.insert(out.end(), {0, 0, 1, 0, 0, 0});
        putLe32(out, static_cast<std::uint32_t>(image.data.size()));
        putLe32(out, offset);
        offset += static_cast<std::uint32_t>(image.data.size());
    }
    // Must follow the order of the directory, since the offsets were added up in it.
    for (const IcoImage& image : images)
        out.insert(out.end(), image.data.begin(), image.data.end());
    return out;
}

// A bitmap entry: the 40-byte header, the palette, the colour rows and the mask rows as given.
Bytes bitmapEntry(int width, int height, int bitsPerPixel, const std::vector<std::uint32_t>& palette,
                  const Bytes& colourRows, const Bytes& maskRows, std::uint32_t coloursUsed = 0)
{
    Bytes out;
    putLe32(out, 40);
    putLe32(out, static_cast<std::uint32_t>(width));
    // Icon bitmaps declare twice their height, for the colour rows and the mask rows together.
    putLe32(out, static_cast<std::uint32_t>(height * 2));
    putLe16(out, 1);
    putLe16(out, static_cast<unsigned>(bitsPerPixel));
    // Compression, image size and the two resolutions, all of which may be 0 for plain bitmaps.
    for (int i = 0; i < 4; ++i)
        putLe32(out, 0);
    putLe32(out, coloursUsed);
    putLe32(out, 0);
    // Given as 0x00RRGGBB; written low byte first this becomes blue, green, red, 0, the order of a
    // bitmap palette.
    for (std::uint32_t colour : palette)
        putLe32(out, colour);
    // Rows are copied as they are, so the caller pads each one to four bytes and puts the bottom
    // row first.
    out.insert(out.end(), colourRows.begin(), colourRows.end());
    out.insert(out.end(), maskRows.begin(), maskRows.end());
    return out;
}

// 2 × 2 at 4 bits: bottom row first; the bottom-left mask bit set.
Bytes maskedIcon()
{
    // All sixteen entries are needed, as the header's count of colours is left at 0, which means
    // the full palette of 4 bits.
    std::vector<std::uint32_t> palette(16, 0);
    palette[1] = 0x00FF0000;                           // red
    palette[2] = 0x0000FF00;                           // green
    palette[3] = 0x000000FF;                           // blue
    const Bytes rows = {0x12, 0, 0, 0, 0x31, 0, 0, 0}; // bottom: 1 2, top: 3 1
    // One bit per pixel from the high end, bottom row first, padded to four bytes like the
    // colours. A set bit makes its pixel transparent.
    const Bytes mask = {0x80, 0, 0, 0, 0x00, 0, 0, 0};
    return bitmapEntry(2, 2, 4, palette, rows, mask);
}

} // namespace

TEST(PixmapLoader, IconEntriesDecodeWithTheirMask)
{
    const Bytes file = icoFile({{2, 2, maskedIcon()}});
    Pixmap picture;
    PixmapLoader(picture, file.data(), static_cast<int>(file.size()), pftDetect);
    ASSERT_EQ(picture.size(), TmSize<int>(2, 2));
    EXPECT_EQ(picture.hotSpot(), TmPoint<int>(1, 1));
    // The top row is the second one in the data, indices 3 and 1: blue, then red. The masked pixel
    // below has index 1, so without the mask it would be red.
    EXPECT_EQ(picture.pixel(0, 0), velm::Colour(0, 0, 255));
    EXPECT_EQ(picture.pixel(1, 0), velm::Colour(255, 0, 0));
    EXPECT_TRUE(picture.pixel(0, 1).isEmpty()) << "the bottom-left mask bit";
    EXPECT_EQ(picture.pixel(1, 1), velm::Colour(0, 255, 0));

    // 1 and 8 bits with a short palette; a colours-used count of 0 means the full palette.
    const Bytes oneBit = bitmapEntry(3, 1, 1, {0x000000, 0xFFFFFF}, {0b10100000, 0, 0, 0}, {0, 0, 0, 0});
    // Index 2 picks the last of three colours, 0x708090. The mask 0x40 has the second bit set and
    // hides the second pixel. The count of 3 tells where the short palette ends and the pixels
    // begin.
    const Bytes eightBit = bitmapEntry(2, 1, 8, {0x102030, 0x405060, 0x708090}, {2, 0, 0, 0}, {0x40, 0, 0, 0}, 3);
    PixmapSet set;
    const Bytes two = icoFile({{3, 1, oneBit}, {2, 1, eightBit}});
    PixmapLoader(set, two.data(), static_cast<int>(two.size()), pftIco);
    ASSERT_EQ(set.count(), 2);
    // The bits 101 pick white, black, white; the rest of the byte is padding.
    EXPECT_EQ(pixelsOf(set[0]), (std::vector<velm::Colour>{velm::Colour(255, 255, 255), velm::Colour(0, 0, 0),
                                                           velm::Colour(255, 255, 255)}));
    EXPECT_EQ(set[1].pixel(0, 0), velm::Colour(0x70, 0x80, 0x90));
    EXPECT_TRUE(set[1].pixel(1, 0).isEmpty());
}

TEST(PixmapLoader, UnsupportedOrShortIconsGiveEmptyPictures)
{
    // Sizes are right for 24 bits: rows of 6 bytes padded to 8, twice, and two mask rows of 4. The
    // depth is thus the reason for the refusal, not a lack of data.
    const Bytes deep = bitmapEntry(2, 2, 24, {}, Bytes(16, 0), Bytes(8, 0));
    const Bytes file = icoFile({{2, 2, maskedIcon()}, {2, 2, deep}});
    PixmapSet set;
    PixmapLoader(set, file.data(), static_cast<int>(file.size()), pftDetect);
    // The entry that cannot be read still counts, as an empty picture, so the numbers of the other
    // entries do not shift.
    ASSERT_EQ(set.count(), 2);
    EXPECT_EQ(set[0].size(), TmSize<int>(2, 2));
    EXPECT_EQ(set[1].size(), TmSize<int>(0, 0));
    EXPECT_EQ(set[1].hotSpot(), TmPoint<int>(0, 0));

    Pixmap picture(TmSize<int>(4, 4));
    const Bytes deepOnly = icoFile({{2, 2, deep}});
    PixmapLoader(picture, deepOnly.data(), static_cast<int>(deepOnly.size()), pftIco);
    EXPECT_TRUE(picture.isNull());

    // Every cut of a good icon, a palette index beyond the colours used and a colour count
    // beyond the depth are refused without reading past the data.
    const Bytes good = icoFile({{2, 2, maskedIcon()}});
    // Starts at 0 and ends one byte short of the whole file, so the last cut takes away just one
    // padding byte of the mask, and that is refused too.
    for (std::size_t size = 0; size < good.size(); ++size) {
        SCOPED_TRACE(size);
        Pixmap cut(TmSize<int>(1, 1));
        // The type is named, not detected, so even a cut too short to be recognised as an icon is
        // treated as a broken one and empties the target.
        PixmapLoader(cut, good.data(), static_cast<int>(size), pftIco);
        EXPECT_TRUE(cut.isNull());
    }
    // The palette declares one colour, index 0, and the second pixel asks for index 1.
    const Bytes badIndex = icoFile({{2, 1, bitmapEntry(2, 1, 8, {0x102030}, {0, 1, 0, 0}, {0, 0, 0, 0}, 1)}});
    // One bit can choose between two colours, but three are declared.
    const Bytes tooManyColours = icoFile({{1, 1, bitmapEntry(1, 1, 1, {0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 3)}});
    for (const Bytes* bad : {&badIndex, &tooManyColours}) {
        Pixmap refused(TmSize<int>(1, 1));
        PixmapLoader(refused, bad->data(), static_cast<int>(bad->size()), pftIco);
        EXPECT_TRUE(refused.isNull());
    }
    // A type word other than 1.
    Bytes cursor = good;
    // The low byte of the type word; 2 is the type of cursor files. The rest is the good icon
    // unchanged.
    cursor[2] = 2;
    Pixmap notIcon(TmSize<int>(1, 1));
    PixmapLoader(notIcon, cursor.data(), static_cast<int>(cursor.size()), pftIco);
    EXPECT_TRUE(notIcon.isNull());
}

TEST(PixmapLoader, RealIconsDecodeToTheirExpectedPictures)
{
    ORBISK_REQUIRE_SHARED_DATA(folder, "ico");
    // The first entry of each of these is the one the expected picture shows.
    for (const char* name : {"smile.ico", "png-32bpp-alpha.ico", "png_l8.ico"}) {
        SCOPED_TRACE(name);
        const Bytes file = readBytes(folder / name);
        Pixmap picture;
        PixmapLoader(picture, file.data(), static_cast<int>(file.size()), pftDetect);
        ASSERT_EQ(picture.size(), TmSize<int>(32, 32));
        // Each icon has a PNG of the expected picture beside it, which Qt decodes and which then
        // goes through the same alpha limit.
        EXPECT_EQ(pixelsOf(picture), pictureOf(qtRgba(readBytes(folder / (std::string(name) + ".png")))));
    }

    // Nine entries of 4, 8 and 32 bits: the 32-bit ones stay in their places as 0 × 0.
    const Bytes file = readBytes(folder / "multiple_entries_with_different_bit_depth.ico");
    PixmapSet set;
    PixmapLoader(set, file.data(), static_cast<int>(file.size()), pftDetect);
    ASSERT_EQ(set.count(), 9);
    // The five entries of 4 and 8 bits come first in the file, the four of 32 bits after them.
    const int sizes[9] = {32, 16, 48, 32, 16, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(set[i].width(), sizes[i]) << i;

    // 24- and 32-bit bitmaps are not read.
    for (const char* name : {"bmp-24bpp-mask.ico", "bmp-32bpp-alpha.ico", "wiki.ico"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = readBytes(folder / name);
        // Starts out as 1 × 1, so the check sees that the unreadable entry emptied it.
        Pixmap picture(TmSize<int>(1, 1));
        PixmapLoader(picture, bytes.data(), static_cast<int>(bytes.size()), pftDetect);
        EXPECT_TRUE(picture.isNull());
    }
}
