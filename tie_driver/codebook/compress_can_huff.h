#pragma once

// Strings compressed symbol by symbol with canonical Huffman codes; the code book comes from a
// ".tcb" file. A symbol is a string of one to 255 wide characters; multi-character symbols let
// one code stand for a frequent sequence.
//
// The ".tcb" file, little-endian:
//   0   u32        magic 0x424220CB (with identifier) or 0x424200CB (older, without)
//   4   u8         L, the longest code length, 1 to 31
//   5   u32        total number of symbols
//   9   32 x u16   count[n]: how many symbols have an n-bit code (count[0] is not used)
//   73  u32        identifier, only with magic 0x424220CB
// then the symbols, those of length L first, then L - 1, ... down to 1, count[n] of each; a
// symbol is its UTF-16 units followed by a zero unit. One symbol may be empty: the end marker
// written after every string.
//
// Codes are canonical and the longest come first: starting from c = 0, each symbol of length n
// gets the n-bit code c and c grows by one; after each length c is halved. Loading checks the
// header, the code space (no code may outgrow its length) and the symbol count.
//
// Decoding takes two table look-ups per symbol: the upper L - s bits of the next L bits pick a
// first-level entry (s = L / 2), the lower s bits, shifted by that entry's shift, a slot with
// the symbol and its length. Before them, one look-up in a table of the next 12 bits takes one or
// two short codes at once. Bit patterns that no code covers, and streams that end before the
// end marker, are refused.

#include "tie_driver/codebook/a_compress.h"

#include <functional>
#include <map>
#include <string_view>
#include <vector>

namespace tie_engine {

class CompressCanHuff : public ACompress {
public:
    // The code of one symbol for encoding: left-aligned to L bits, and its length in bits.
    struct CodeSpecEnc {
        std::uint32_t code = 0;
        std::uint8_t length = 0;
    };

    static constexpr std::uint32_t kMagic = 0x424220CB;
    static constexpr std::uint32_t kMagicWithoutId = 0x424200CB;
    static constexpr unsigned kLongestCode = 31;
    static constexpr std::size_t kLongestSymbol = 255;

    CompressCanHuff();
    ~CompressCanHuff() override;

    // Throws tie::tieError on a damaged code book; the codec must then not be used until a
    // later init succeeds.
    void init(const std::wstring& fileName, bool decodeOnly) override;
    std::size_t encode(PackedData& buffer, const std::wstring& text, std::uint32_t& bitPosition) const override;
    // The buffer must be in word form (see expand). Throws tie::tieError when the bits match no
    // code or the buffer ends before the end marker.
    std::wstring decode(const PackedData& buffer, std::uint32_t& bitPosition) const override;
    void decodeInto(const PackedData& buffer, std::uint32_t& bitPosition, std::wstring& text) const override;
    // Reads the byte stream in place; scratch is not used.
    void decodeBytes(const std::uint8_t* bytes, std::size_t count, std::uint32_t& bitPosition, std::wstring& text,
                     PackedData& scratch) const override;
    std::uint32_t magicUniqId() const override;

    // An estimate in bytes of the memory the tables take.
    std::size_t sizeOf() const;

    // The L bits from bitPosition on, as a number, from a buffer in word form; bits beyond the
    // buffer read as zero.
    std::uint32_t normalise(std::uint32_t bitPosition, const PackedData& words) const;

    // 2^n - 1, for n below 32.
    static std::uint32_t mask(unsigned n);
    // The bytes a buffer needs for codes written up to bitCount.
    static std::size_t sufficientPackedData(std::uint32_t bitCount);
    // Reverses the byte order of each word.
    static void endianSwap(std::uint32_t* words, std::size_t count);
    // After encoding: turns the words into the byte stream of a file, cut to the bytes that
    // bitPosition needs.
    static void shorten(PackedData& buffer, std::uint32_t bitPosition);
    // Before decoding: turns a byte stream into words, with zero words after it.
    static void expand(PackedData& buffer);
    // The same as copying count bytes of a stream into buffer and expanding it, in one pass.
    static void expand(PackedData& buffer, const std::uint8_t* bytes, std::size_t count);

private:
    // A run of consecutive table indices.
    struct IndexRange {
        std::uint32_t first;
        std::uint32_t count;
    };
    struct Slot {
        std::uint32_t symbol = 0; // offset in m_symbols
        std::uint16_t symbolLength = 0;
        std::uint8_t codeLength = 0; // 0: no code reaches this slot
    };
    struct FirstLevel {
        // The only slot of an entry that has one (codes no longer than L - s bits): decoding
        // such a code then takes one look-up.
        Slot single;
        std::uint8_t shift = kUnsetShift;
        std::uint32_t offset = 0; // of its slots in m_slots
        std::uint32_t count = 0;
    };
    using SymbolMap = std::map<std::wstring, CodeSpecEnc, std::less<>>;
    // One look-up for the next bits when they hold whole short codes: the usual case for the
    // frequent symbols, whose codes are the short ones. As many codes as fit the bits and whose
    // characters (up to four, each below U+10000) fit the entry; small enough that the whole
    // table stays in the first-level cache while a scan decodes.
    struct Pair {
        static constexpr unsigned kUnits = 4;
        std::uint16_t units[kUnits] = {0, 0, 0, 0}; // the characters of the codes taken
        std::uint8_t length = 0; // characters in units
        std::uint8_t bits = 0;   // of the codes taken
        std::uint8_t count = 0;  // codes taken; 0: the next code must be looked up alone
        bool end = false;        // the last code taken is the end marker
    };
    static constexpr std::uint8_t kUnsetShift = 255;
    static constexpr unsigned kPairWidth = 12;

    void clear();
    // The slot of the code at the start of an L-bit value; null when no code covers it.
    const Slot* slotOf(std::uint32_t bits) const;
    // The decoding loop over a window of the bits (in word form or a byte stream) that holds
    // bitCount of them.
    template <class Window>
    void decodeWith(Window window, std::uint64_t bitCount, std::uint32_t& bitPosition, std::wstring& text) const;
    void buildPairs();
    IndexRange firstIndices(std::uint32_t code, unsigned length) const;
    IndexRange secondIndices(std::uint32_t code, unsigned length, unsigned shift) const;
    void puttodata(PackedData& buffer, std::uint32_t& bitPosition, const CodeSpecEnc& code) const;
    void enterDecoding(std::uint32_t code, unsigned length, std::uint32_t symbol, std::size_t symbolLength);

    std::uint8_t m_maxLength = 0;
    std::uint8_t m_secondWidth = 0;
    std::uint32_t m_firstMask = 0;
    std::uint32_t m_secondMask = 0;
    std::uint32_t m_fullMask = 0;
    CodeSpecEnc m_endMarker;
    std::vector<SymbolMap> m_encoding; // indexed by symbol length in characters
    std::vector<FirstLevel> m_firstLevel;
    std::vector<Slot> m_slots;
    std::wstring m_symbols; // the characters of every symbol, one after another
    std::uint32_t m_identifier = 0;
    unsigned m_pairWidth = 0;
    std::vector<Pair> m_pairs; // indexed by the next m_pairWidth bits
};

} // namespace tie_engine
