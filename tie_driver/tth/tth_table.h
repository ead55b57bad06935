#pragma once

// A TTH table (".tth", magic 0x4242ECD5) maps a dense key 0 .. n-1 to one value or a list of
// values, unsigned integers of a bit width chosen per file.
//
// Header, 34 bytes, little-endian, unaligned after offset 12:
//    0 u32 magic 0x4242ECD5     4 u32 magic instance     8 u32 number of keys n
//   12 u8 bits per main entry   13 u32 main area         17 u32 null value
//   21 u32 chain entries (0: no chain area)               25 u8 bits per chain entry
//   26 u32 chain area           30 u32 longest chain
// Main entry k is key k's value, or in a table with chains, when its top bit (the flag) is set,
// the index of its first chain entry. Chains follow each other in the chain area; a flagged
// entry begins each one and one more ends the last. A key without a value holds the null value.
// Entry areas are packed in pairs (see tth_table_helpers.h).
//
// Opening checks the magic and the entry widths; a lookup reads one pair of main entries and
// for a list one block of chain entries, never past the block, its area or the file.

#include "tie_driver/tie_file.h"
#include "tie_driver/tth/tth_table_helpers.h"

#include <memory>

namespace tie_engine {

class TthTable {
public:
    struct Header {
        std::uint32_t magic = 0;
        std::uint32_t magicInstance = 0;
        std::uint32_t keyCount = 0;
        std::uint8_t mainBits = 0;
        std::uint32_t mainArea = 0;
        std::uint32_t nullValue = 0;
        std::uint32_t chainCount = 0;
        std::uint8_t chainBits = 0;
        std::uint32_t chainArea = 0;
        std::uint32_t longestChain = 0;
    };
    static constexpr std::uint32_t kMagic = 0x4242ECD5;
    static constexpr std::size_t kHeaderSize = 34;

    // Throws velm::exception when the file cannot be opened or is not a TTH table.
    explicit TthTable(const std::wstring& path);
    ~TthTable();
    TthTable(const TthTable&) = delete;
    TthTable& operator=(const TthTable&) = delete;

    // The key's values in chain order; empty when the key is n or more or has no value.
    std::vector<std::uint32_t> find(std::uint32_t key);
    // The key's value, or its first value when it has a list; the null value when the key is n
    // or more.
    std::uint32_t findOne(std::uint32_t key);
    std::uint32_t nullData() const { return _hdr.nullValue; }
    std::uint32_t magicInstance() const { return _hdr.magicInstance; }

private:
    Header _hdr;
    std::unique_ptr<TieFile> _file;
    std::unique_ptr<TTSlotBase> _main;
    std::unique_ptr<TTChainFlagSlot> _chain;
};

} // namespace tie_engine
