#pragma once

// Readers and writers of one area of b-bit entries of a TTH table (see TthTable).
//
// Entries are stored in pairs: a pair takes 2 * (b / 8) bytes, plus one byte when b is not a
// multiple of 8. The even entry's whole bytes come first, then the odd entry's, each
// least significant byte first; the extra byte holds the top 4 bits of each entry, the low
// nibble for the even entry and the high nibble for the odd one. Widths of 1 to 32 bits whose
// remainder modulo 8 is at most 4 can be stored.
//
// In a table with a chain area the top bit of every entry is a flag (TTFlagSlotBase): on a main
// entry it says the rest is the index of a chain, on a chain entry that a chain begins there.

#include "tie_driver/tie_file.h"

#include <cstdint>
#include <vector>

namespace tie_engine {

class TTSlotBase {
public:
    // Throws velm::exception for a width that cannot be stored.
    TTSlotBase(std::uint8_t bits, std::uint32_t area, std::uint32_t count);
    virtual ~TTSlotBase();
    TTSlotBase(const TTSlotBase&) = delete;
    TTSlotBase& operator=(const TTSlotBase&) = delete;

    static bool isWidthSupported(unsigned bits);

    // The current entry's value.
    virtual std::uint32_t entryValue() const { return _value; }
    virtual bool isFlagged() const { return false; }
    // Replaces entry index of the area in the file by value (the pair is read, changed and
    // written back). Throws velm::exception when the value does not fit the entry.
    virtual void write(TieFile& file, std::uint32_t index, std::uint32_t value, bool flag);

    // Reads the pair that holds entry index and makes it the current entry.
    void readFromIdx(TieFile& file, std::uint32_t index);
    // Moves to the following entry; false, staying put, when it lies beyond the area or beyond
    // the bytes the last read returned.
    bool nextEntry();

protected:
    void decode();
    void encode(std::uint32_t value);
    void store(TieFile& file, std::uint32_t index, std::uint32_t value);
    // Seeks to the pair of entry index and reads up to `bytes` of the buffer from there; fails
    // when not even one pair came back.
    void readPairs(TieFile& file, std::uint32_t index, std::size_t bytes);

    std::vector<std::uint8_t> _buf;
    std::size_t _cur = 0;
    std::uint32_t _pairSize;
    bool _nibble;
    bool _odd = false;
    std::uint32_t _area;
    std::uint32_t _count;
    std::uint32_t _value = 0;
    std::uint8_t _bits;
    std::uint32_t _index = 0;  // of the current entry
    std::size_t _filled = 0;   // bytes of _buf the last read returned
};

// The main area of a table without chains: every entry is a value.
class TTMainSlot : public TTSlotBase {
public:
    using TTSlotBase::TTSlotBase;
    ~TTMainSlot() override;
};

class TTFlagSlotBase : public TTSlotBase {
public:
    TTFlagSlotBase(std::uint8_t bits, std::uint32_t area, std::uint32_t count);
    ~TTFlagSlotBase() override;

    std::uint32_t entryValue() const override { return _value & ~_flagMask; }
    bool isFlagged() const override { return (_value & _flagMask) != 0; }
    void write(TieFile& file, std::uint32_t index, std::uint32_t value, bool flag) override;

protected:
    std::uint32_t _flagMask;
};

class TTMainFlagSlot : public TTFlagSlotBase {
public:
    using TTFlagSlotBase::TTFlagSlotBase;
    ~TTMainFlagSlot() override;
};

class TTChainFlagSlot : public TTFlagSlotBase {
public:
    // The block read at once holds (longestChain / 2 + 1) pairs, but never more than
    // blockLimit bytes (what the file can hold), and at least one pair.
    TTChainFlagSlot(std::uint8_t bits, std::uint32_t area, std::uint32_t count, std::uint32_t longestChain,
                    std::uint64_t blockLimit = UINT64_MAX);
    ~TTChainFlagSlot() override;

    // Reads the whole chain block starting at the pair of entry index.
    void readFromIdx(TieFile& file, std::uint32_t index);
};

} // namespace tie_engine
