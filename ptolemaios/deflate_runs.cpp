#include "ptolemaios/deflate_runs.h"

#include "common/huffman.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace ptolemaios {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kLiterals = 286;  // literal bytes, the block's end (256) and the length codes
constexpr int kEndOfBlock = 256;
constexpr int kDistances = 2;   // one distance is used (1, code 0); a second keeps the code complete
constexpr int kLengthCodes = 19;
constexpr std::size_t kBlockTokens = 1 << 15; // tokens of one block: its codes follow its bytes
constexpr int kMaxMatch = 258;
constexpr int kMinMatch = 3;

// A token: a literal byte (below 256), or 256 plus the length of a match one byte back.
using Token = std::uint16_t;

struct LengthCode {
    std::uint16_t symbol;
    std::uint8_t extraBits;
    std::uint16_t extra;
};

// The length code of every match length, as RFC 1951 3.2.5 lists them.
const std::array<LengthCode, kMaxMatch + 1>& lengthCodes()
{
    static const std::array<LengthCode, kMaxMatch + 1> table = [] {
        static const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        std::array<LengthCode, kMaxMatch + 1> codes{};
        for (int code = 0; code < 29; ++code) {
            const int last = code == 28 ? kMaxMatch : std::min(kMaxMatch, base[code] + (1 << extra[code]) - 1);
            for (int length = base[code]; length <= last; ++length)
                codes[static_cast<std::size_t>(length)] = {static_cast<std::uint16_t>(257 + code),
                                                           static_cast<std::uint8_t>(extra[code]),
                                                           static_cast<std::uint16_t>(length - base[code])};
        }
        // 258 has a code of its own; 227 + 31 would also reach it through code 284.
        codes[kMaxMatch] = {285, 0, 0};
        return codes;
    }();
    return table;
}

// Bits out, the first bit in the lowest place of each byte.
class BitWriter {
public:
    explicit BitWriter(Bytes& out) : m_out(out) {}
    // Up to 32 bits at once.
    void put(std::uint32_t bits, int count)
    {
        m_bits |= static_cast<std::uint64_t>(bits) << m_count;
        m_count += count;
        if (m_count >= 32) {
            for (int i = 0; i < 4; ++i)
                m_out.push_back(static_cast<unsigned char>(m_bits >> (8 * i)));
            m_bits >>= 32;
            m_count -= 32;
        }
    }
    void finish()
    {
        for (; m_count > 0; m_count -= 8) {
            m_out.push_back(static_cast<unsigned char>(m_bits));
            m_bits >>= 8;
        }
        m_count = 0;
    }

private:
    Bytes& m_out;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};

// Huffman code lengths of at most maxBits for the frequencies. Two symbols at least get a code, so
// that the code is complete, as every reader takes it.
std::vector<std::uint8_t> codeLengths(const std::vector<std::uint32_t>& frequencies, unsigned maxBits)
{
    std::vector<std::uint64_t> used(frequencies.begin(), frequencies.end());
    std::size_t count = static_cast<std::size_t>(std::count_if(used.begin(), used.end(), [](auto f) { return f != 0; }));
    for (std::size_t s = 0; count < 2 && s < used.size(); ++s)
        if (used[s] == 0) {
            used[s] = 1;
            ++count;
        }
    const std::vector<unsigned> lengths = velm::huffmanLengths(used, maxBits);
    return std::vector<std::uint8_t>(lengths.begin(), lengths.end());
}

// The canonical codes of the lengths (RFC 1951 3.2.2), bit-reversed for the writer.
std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t>& lengths)
{
    std::array<std::uint16_t, 16> count{};
    for (const std::uint8_t length : lengths)
        ++count[length];
    count[0] = 0;
    std::array<std::uint16_t, 16> next{};
    std::uint16_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = static_cast<std::uint16_t>((code + count[static_cast<std::size_t>(bits - 1)]) << 1);
        next[static_cast<std::size_t>(bits)] = code;
    }
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        const int length = lengths[s];
        if (length == 0)
            continue;
        const std::uint16_t value = next[static_cast<std::size_t>(length)]++;
        std::uint16_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed = static_cast<std::uint16_t>(reversed | (((value >> i) & 1) << (length - 1 - i)));
        codes[s] = reversed;
    }
    return codes;
}

// One block of tokens with its own codes.
void writeBlock(BitWriter& out, const Token* tokens, std::size_t count, bool last)
{
    const auto& lengthsOfMatches = lengthCodes();
    std::vector<std::uint32_t> frequencies(kLiterals, 0);
    for (std::size_t i = 0; i < count; ++i)
        ++frequencies[tokens[i] < 256 ? tokens[i] : lengthsOfMatches[tokens[i] - 256u].symbol];
    frequencies[kEndOfBlock] = 1;
    const std::vector<std::uint8_t> literalLengths = codeLengths(frequencies, 15);
    const std::vector<std::uint16_t> literalCodes = canonicalCodes(literalLengths);
    const std::vector<std::uint8_t> distanceLengths(kDistances, 1);

    // The lengths of both codes in one sequence, runs of a length shortened by codes 16 to 18.
    int literalCount = kLiterals;
    while (literalCount > 257 && literalLengths[static_cast<std::size_t>(literalCount - 1)] == 0)
        --literalCount;
    std::vector<std::uint8_t> all(literalLengths.begin(), literalLengths.begin() + literalCount);
    all.insert(all.end(), distanceLengths.begin(), distanceLengths.end());
    struct Item {
        std::uint8_t symbol;
        std::uint8_t extra;
    };
    std::vector<Item> items;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t run = 1;
        while (i + run < all.size() && all[i + run] == all[i])
            ++run;
        if (all[i] == 0 && run >= 3) {
            const std::size_t taken = std::min<std::size_t>(run, 138);
            items.push_back(taken >= 11 ? Item{18, static_cast<std::uint8_t>(taken - 11)}
                                        : Item{17, static_cast<std::uint8_t>(taken - 3)});
            i += taken;
        } else if (all[i] != 0 && run >= 4) {
            items.push_back({all[i], 0});
            const std::size_t taken = std::min<std::size_t>(run - 1, 6);
            items.push_back({16, static_cast<std::uint8_t>(taken - 3)});
            i += 1 + taken;
        } else {
            items.push_back({all[i], 0});
            ++i;
        }
    }
    std::vector<std::uint32_t> itemFrequencies(kLengthCodes, 0);
    for (const Item& item : items)
        ++itemFrequencies[item.symbol];
    const std::vector<std::uint8_t> itemLengths = codeLengths(itemFrequencies, 7);
    const std::vector<std::uint16_t> itemCodes = canonicalCodes(itemLengths);
    static const int order[kLengthCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int orderCount = kLengthCodes;
    while (orderCount > 4 && itemLengths[static_cast<std::size_t>(order[orderCount - 1])] == 0)
        --orderCount;

    out.put(last ? 1 : 0, 1);
    out.put(2, 2); // dynamic Huffman codes
    out.put(static_cast<std::uint32_t>(literalCount - 257), 5);
    out.put(kDistances - 1, 5);
    out.put(static_cast<std::uint32_t>(orderCount - 4), 4);
    for (int i = 0; i < orderCount; ++i)
        out.put(itemLengths[static_cast<std::size_t>(order[i])], 3);
    static const int extraBits[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
    for (const Item& item : items) {
        out.put(itemCodes[item.symbol], itemLengths[item.symbol]);
        if (extraBits[item.symbol] != 0)
            out.put(item.extra, extraBits[item.symbol]);
    }

    // Distance 1 is code 0 of one bit, a zero.
    for (std::size_t i = 0; i < count; ++i) {
        const Token token = tokens[i];
        if (token < 256) {
            out.put(literalCodes[token], literalLengths[token]);
            continue;
        }
        const LengthCode& code = lengthsOfMatches[token - 256u];
        out.put(literalCodes[code.symbol] | (static_cast<std::uint32_t>(code.extra) << literalLengths[code.symbol]),
                literalLengths[code.symbol] + code.extraBits);
        out.put(0, 1);
    }
    out.put(literalCodes[kEndOfBlock], literalLengths[kEndOfBlock]);
}

// How many bytes from `at` on equal `value`, up to `limit`, eight at a time where they can.
std::size_t runOf(const unsigned char* data, std::size_t at, std::size_t limit, unsigned char value)
{
    const std::uint64_t pattern = 0x0101010101010101ull * value;
    std::size_t n = 0;
    while (n + 8 <= limit) {
        std::uint64_t word;
        std::memcpy(&word, data + at + n, 8);
        if (word != pattern)
            break;
        n += 8;
    }
    while (n < limit && data[at + n] == value)
        ++n;
    return n;
}

} // namespace

std::vector<unsigned char> deflateRuns(const unsigned char* data, std::size_t size)
{
    Bytes out;
    out.reserve(size / 8 + 64);
    BitWriter bits(out);
    std::vector<Token> tokens;
    tokens.reserve(std::min(size, kBlockTokens));
    std::size_t at = 0;
    while (at < size) {
        if (at > 0 && data[at] == data[at - 1]) {
            // A run of the byte before: as long as it goes, in matches of at most 258.
            std::size_t run = runOf(data, at, size - at, data[at - 1]);
            while (run >= kMinMatch) {
                const std::size_t length = std::min<std::size_t>(run, kMaxMatch);
                tokens.push_back(static_cast<Token>(256 + length));
                at += length;
                run -= length;
                if (tokens.size() == kBlockTokens) {
                    writeBlock(bits, tokens.data(), tokens.size(), false);
                    tokens.clear();
                }
            }
        }
        if (at >= size)
            break;
        tokens.push_back(data[at++]);
        if (tokens.size() == kBlockTokens) {
            writeBlock(bits, tokens.data(), tokens.size(), false);
            tokens.clear();
        }
    }
    writeBlock(bits, tokens.data(), tokens.size(), true);
    bits.finish();
    return out;
}

} // namespace ptolemaios
