// The zlib stream of PNG image data: a deflate decoder of our own, with the Adler-32 check.

#include "common/byte_order.h"
#include "ptolemaios/png_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <utility>

namespace ptolemaios {

namespace {

std::uint32_t readBe32(const unsigned char* p) { return static_cast<std::uint32_t>(velm::byteorder::getBigEndian(p, 4)); }

// ---------------------------------------------------------------------------------------------
// Deflate

constexpr int kFastBits = 10;

const std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Bits from the least significant end of each byte. The buffer only ever holds real bits below
// m_count; past the data the stream simply runs dry.
class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

    void refill()
    {
        if (m_size - m_pos >= 8) {
            std::uint64_t word;
            std::memcpy(&word, m_data + m_pos, 8);
            if constexpr (std::endian::native == std::endian::big)
                word = __builtin_bswap64(word);
            m_bits |= word << m_count;
            m_pos += (63 - m_count) >> 3;
            m_count |= 56;
        } else {
            while (m_count <= 56 && m_pos < m_size) {
                m_bits |= std::uint64_t(m_data[m_pos++]) << m_count;
                m_count += 8;
            }
        }
    }
    // Bits still to read, buffered or not.
    std::uint64_t remaining() const { return std::uint64_t(m_size - m_pos) * 8 + m_count; }
    // After refill(): the low bits of the buffer, at most 56.
    std::uint64_t peek() const { return m_bits; }
    unsigned count() const { return m_count; }
    void skip(unsigned n)
    {
        m_bits >>= n;
        m_count -= n;
    }
    // n <= 32 bits; the caller has checked remaining().
    std::uint32_t take(unsigned n)
    {
        if (m_count < n)
            refill();
        const std::uint32_t value = static_cast<std::uint32_t>(m_bits & ((std::uint64_t(1) << n) - 1));
        skip(n);
        return value;
    }
    void alignToByte() { skip(m_count & 7); }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::uint64_t m_bits = 0;
    unsigned m_count = 0;
};

// A canonical Huffman code: a decoding tree walked bit by bit (which tells a free code apart and
// is the authority on validity) and a table over the first kFastBits bits for the common codes.
class Huffman {
public:
    static constexpr std::uint16_t kFree = 0xFFFF;

    // 0 or 55 (the lengths need more inner nodes than the alphabet allows, or overfill the code).
    int build(const std::uint8_t* lengths, int n)
    {
        m_n = n;
        int count[16] = {};
        for (int i = 0; i < n; ++i)
            ++count[lengths[i]];
        count[0] = 0;
        int left = 1;
        for (int len = 1; len <= 15; ++len) {
            left = (left << 1) - count[len];
            if (left < 0)
                return 55;
        }
        int next[16] = {};
        for (int len = 1, code = 0; len <= 15; ++len) {
            code = (code + count[len - 1]) << 1;
            next[len] = code;
        }

        m_tree.assign(static_cast<std::size_t>(2 * n), kFree);
        std::fill(std::begin(m_fast), std::end(m_fast), std::uint16_t(0));
        int nodes = 0;
        for (int symbol = 0; symbol < n; ++symbol) {
            const int len = lengths[symbol];
            if (len == 0)
                continue;
            const int code = next[len]++;
            int pos = 0;
            for (int i = 0; i < len; ++i) {
                const int bit = (code >> (len - i - 1)) & 1;
                if (pos > n - 2)
                    return 55;
                std::uint16_t& slot = m_tree[static_cast<std::size_t>(2 * pos + bit)];
                if (i + 1 == len) {
                    slot = static_cast<std::uint16_t>(symbol);
                } else if (slot == kFree) {
                    slot = static_cast<std::uint16_t>(n + ++nodes);
                    pos = nodes;
                } else {
                    pos = slot - n;
                }
            }
            if (len <= kFastBits) {
                int reversed = 0;
                for (int i = 0; i < len; ++i)
                    reversed |= ((code >> i) & 1) << (len - 1 - i);
                for (int i = reversed; i < (1 << kFastBits); i += 1 << len)
                    m_fast[i] = static_cast<std::uint16_t>((symbol << 4) | len);
            }
        }
        return 0;
    }

    // The next symbol, or -10 (data exhausted inside a code) / -11 (a free code).
    int decode(BitReader& in) const
    {
        if (in.count() < 15)
            in.refill();
        const std::uint16_t entry = m_fast[in.peek() & ((1u << kFastBits) - 1)];
        const unsigned len = entry & 15;
        if (len != 0 && len <= in.count()) {
            in.skip(len);
            return entry >> 4;
        }
        return decodeSlow(in);
    }

private:
    int decodeSlow(BitReader& in) const
    {
        int pos = 0;
        for (;;) {
            if (in.remaining() == 0)
                return -10;
            const unsigned bit = in.take(1);
            const std::uint16_t value = m_tree[static_cast<std::size_t>(2 * pos + bit)];
            if (value == kFree)
                return -11;
            if (value < m_n)
                return value;
            pos = value - m_n;
        }
    }

    int m_n = 0;
    std::vector<std::uint16_t> m_tree;
    std::uint16_t m_fast[1 << kFastBits];
};

// Deflate refers back at most this far into its output.
constexpr std::size_t kHistory = 32768;

class Inflate {
public:
    // With a sink, the output passes through out as a window: what lies further back than the
    // history goes to the sink whenever the window fills, and the rest at the end.
    Inflate(std::vector<unsigned char>& out, std::size_t limit, InflateSink* sink = nullptr)
        : m_out(out), m_limit(limit), m_sink(sink)
    {
    }

    std::uint32_t adler() const { return m_adler; }

    int run(BitReader& in)
    {
        for (;;) {
            if (in.remaining() < 3)
                return 52;
            const unsigned final = in.take(1);
            const unsigned type = in.take(2);
            int error = 0;
            if (type == 3)
                return 20;
            if (type == 0)
                error = stored(in);
            else if (type == 1)
                error = fixed(in);
            else
                error = dynamic(in);
            if (error)
                return error;
            if (final) {
                if (m_sink)
                    hand(m_size);
                else
                    m_out.resize(m_size);
                return 0;
            }
        }
    }

private:
    // Room for n more bytes, within the limit. Inside the capacity reserved beforehand the buffer
    // grows a step at a time, so each step is zeroed just before it is written, while it is in the
    // cache (zeroing a whole large image at once first costs a second pass over cold memory);
    // past it, the buffer doubles.
    bool reserve(std::size_t n)
    {
        if (m_size + n <= m_out.size())
            return true;
        if (m_handed + m_size + n > m_limit)
            return false;
        if (m_sink) {
            if (m_size > kHistory)
                hand(m_size - kHistory);
            if (m_size + n > m_out.size())
                m_out.resize(m_size + n);
            return true;
        }
        constexpr std::size_t kStep = 64 * 1024;
        std::size_t grown = m_size + n <= m_out.capacity()
                                ? std::min(m_out.capacity(), std::max(m_size + n, m_out.size() + kStep))
                                : std::max<std::size_t>(2 * (m_size + n), 64);
        if (grown > m_limit)
            grown = m_limit;
        m_out.resize(grown);
        return true;
    }

    int stored(BitReader& in)
    {
        in.alignToByte();
        if (in.remaining() < 32)
            return 52;
        const std::uint32_t len = in.take(16);
        const std::uint32_t nlen = in.take(16);
        if (len + nlen != 65535)
            return 21;
        if (in.remaining() < std::uint64_t(len) * 8)
            return 23;
        if (!reserve(len))
            return kPngDataTooLong;
        for (std::uint32_t i = 0; i < len; ++i)
            m_out[m_size++] = static_cast<unsigned char>(in.take(8));
        return 0;
    }

    int fixed(BitReader& in)
    {
        static const std::pair<Huffman, Huffman> trees = [] {
            std::pair<Huffman, Huffman> made;
            std::uint8_t lengths[288];
            std::fill(lengths, lengths + 144, 8);
            std::fill(lengths + 144, lengths + 256, 9);
            std::fill(lengths + 256, lengths + 280, 7);
            std::fill(lengths + 280, lengths + 288, 8);
            made.first.build(lengths, 288);
            std::fill(lengths, lengths + 32, 5);
            made.second.build(lengths, 32);
            return made;
        }();
        return codes(in, trees.first, trees.second);
    }

    int dynamic(BitReader& in)
    {
        if (in.remaining() == 0)
            return 49;
        if (in.remaining() < 14)
            return 49;
        const int hlit = static_cast<int>(in.take(5)) + 257;
        const int hdist = static_cast<int>(in.take(5)) + 1;
        const int hclen = static_cast<int>(in.take(4)) + 4;
        if (in.remaining() < std::uint64_t(hclen) * 3)
            return 49;
        std::uint8_t codeLengths[19] = {};
        for (int i = 0; i < hclen; ++i)
            codeLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(in.take(3));
        int error = m_lengthTree.build(codeLengths, 19);
        if (error)
            return error;

        std::uint8_t lengths[288 + 32] = {};
        const int total = hlit + hdist;
        for (int i = 0; i < total;) {
            const int symbol = m_lengthTree.decode(in);
            if (symbol < 0)
                return -symbol;
            if (symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            int repeat = 0;
            std::uint8_t value = 0;
            if (symbol == 16) {
                if (i == 0)
                    return kPngLeadingRepeat;
                if (in.remaining() < 2)
                    return 50;
                repeat = 3 + static_cast<int>(in.take(2));
                value = lengths[i - 1];
            } else if (symbol == 17) {
                if (in.remaining() < 3)
                    return 50;
                repeat = 3 + static_cast<int>(in.take(3));
            } else {
                if (in.remaining() < 7)
                    return 50;
                repeat = 11 + static_cast<int>(in.take(7));
            }
            if (i + repeat > total)
                return symbol == 16 ? 13 : symbol == 17 ? 14 : 15;
            std::fill(lengths + i, lengths + i + repeat, value);
            i += repeat;
        }
        if (lengths[256] == 0)
            return 64;

        std::uint8_t literal[288] = {};
        std::uint8_t distance[32] = {};
        std::memcpy(literal, lengths, static_cast<std::size_t>(hlit));
        std::memcpy(distance, lengths + hlit, static_cast<std::size_t>(hdist));
        if ((error = m_literalTree.build(literal, 288)) != 0)
            return error;
        if ((error = m_distanceTree.build(distance, 32)) != 0)
            return error;
        return codes(in, m_literalTree, m_distanceTree);
    }

    int codes(BitReader& in, const Huffman& literalTree, const Huffman& distanceTree)
    {
        for (;;) {
            int symbol = literalTree.decode(in);
            if (symbol < 0)
                return -symbol;
            if (symbol < 256) {
                if (m_size == m_out.size() && !reserve(1))
                    return kPngDataTooLong;
                m_out[m_size++] = static_cast<unsigned char>(symbol);
                continue;
            }
            if (symbol == 256)
                return 0;
            if (symbol > 285)
                continue;
            symbol -= 257;
            unsigned extra = kLengthExtra[symbol];
            if (in.remaining() < extra)
                return 51;
            const std::size_t length = kLengthBase[symbol] + in.take(extra);

            const int code = distanceTree.decode(in);
            if (code < 0)
                return -code;
            if (code > 29)
                return 18;
            extra = kDistanceExtra[code];
            if (in.remaining() < extra)
                return 51;
            const std::size_t distance = kDistanceBase[code] + in.take(extra);
            if (distance > m_size)
                return kPngDistanceTooFar;
            if (!reserve(length))
                return kPngDataTooLong;

            unsigned char* to = m_out.data() + m_size;
            const unsigned char* from = to - distance;
            if (distance >= length) {
                std::memcpy(to, from, length);
            } else {
                for (std::size_t i = 0; i < length; ++i)
                    to[i] = from[i];
            }
            m_size += length;
        }
    }

    // Gives the first count bytes of the window to the sink and keeps the rest.
    void hand(std::size_t count)
    {
        m_adler = adler32(m_adler, m_out.data(), count);
        m_sink->take(m_out.data(), count);
        std::memmove(m_out.data(), m_out.data() + count, m_size - count);
        m_size -= count;
        m_handed += count;
    }

    std::vector<unsigned char>& m_out;
    std::size_t m_limit;
    InflateSink* m_sink;
    std::size_t m_size = 0;
    std::size_t m_handed = 0;
    std::uint32_t m_adler = 1;
    Huffman m_lengthTree;
    Huffman m_literalTree;
    Huffman m_distanceTree;
};

} // namespace

std::uint32_t adler32(const unsigned char* data, std::size_t size) { return adler32(1, data, size); }

std::uint32_t adler32(std::uint32_t adler, const unsigned char* data, std::size_t size)
{
    std::uint32_t s1 = adler & 0xFFFF;
    std::uint32_t s2 = adler >> 16;
    while (size > 0) {
        const std::size_t block = size < 5550 ? size : 5550;
        for (std::size_t i = 0; i < block; ++i) {
            s1 += data[i];
            s2 += s1;
        }
        s1 %= 65521;
        s2 %= 65521;
        data += block;
        size -= block;
    }
    return (s2 << 16) | s1;
}

int ZlibInflater::decompress(std::vector<unsigned char>& output, const std::vector<unsigned char>& input)
{
    return decompress(output, input.data(), input.size());
}

namespace {

// 0, or why the two bytes before the deflate data are not a zlib stream's.
int checkStreamHeader(const unsigned char* input, std::size_t size)
{
    if (size < 2)
        return 53;
    const unsigned cmf = input[0];
    const unsigned flg = input[1];
    if ((cmf * 256 + flg) % 31 != 0)
        return 24;
    if ((cmf & 15) != 8 || (cmf >> 4) > 7)
        return 25;
    if (flg & 32)
        return 26;
    return 0;
}

} // namespace

int ZlibInflater::headerError(const unsigned char* input, std::size_t size)
{
    return checkStreamHeader(input, size);
}

int ZlibInflater::decompress(InflateSink& sink, const unsigned char* input, std::size_t size)
{
    if (const int error = checkStreamHeader(input, size))
        return error;
    // A window of a few hundred kilobytes stays in the cache while the sink reads it.
    std::vector<unsigned char> window(kHistory + 256 * 1024);
    BitReader in(input + 2, size - 2);
    Inflate inflate(window, m_outputLimit, &sink);
    if (const int error = inflate.run(in))
        return error;
    if (size < 6 || readBe32(input + size - 4) != inflate.adler())
        return 58;
    return 0;
}

int ZlibInflater::decompress(std::vector<unsigned char>& output, const unsigned char* input, std::size_t size)
{
    if (const int error = checkStreamHeader(input, size))
        return error;

    output.clear();
    output.reserve(std::min(m_sizeHint, m_outputLimit));
    BitReader in(input + 2, size - 2);
    Inflate inflate(output, m_outputLimit);
    if (const int error = inflate.run(in))
        return error;
    if (size < 6 || readBe32(input + size - 4) != adler32(output.data(), output.size()))
        return 58;
    return 0;
}

} // namespace ptolemaios
