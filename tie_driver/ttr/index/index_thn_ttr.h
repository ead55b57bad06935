#pragma once

// The hashed index of a packed table (".thn", compact ".thd"): integer key columns hashed to the
// numbers of the records that carry them, or, in the compact form, to 64-bit data values made of
// two further columns, so that a lookup needs no record at all.
//
// The file, little-endian throughout (W, the entry width, is 2, 4 or 8 bytes by the magic):
//
//   0   u32  magic: 0x42420405 record numbers in 4 bytes, 0x42420406 in 2 bytes,
//            0x42420407 compact data values in 8 bytes
//   4   u32  magic instance of the table file the index was made for
//   8   u32  111
//   12  u32  k, the number of key columns
//   16  u32  N, the number of hash slots
//   20  u32  offset of the hash area, 32 + 5k
//   24  u32  offset of the overflow area, hash area + N * W
//   28  u32  the longest chain (records), 0 without chains
//   32  5k   per key column: u32 column number in the table, u8 bit offset inside the 64-bit key
//   hash area      N entries: all ones empty; top bit set one value (the rest of the entry);
//                  else the offset of a chain counted from the overflow area
//   overflow area  the chains in slot order: a count (W bytes), then that many values (W bytes
//                  each) in descending order
//
// A key is the key columns' 32-bit values, each zero-extended, shifted to its bit offset and
// or-ed together; its slot is the key modulo N. A slot holds every record whose key falls there,
// so a lookup yields candidates that the cursor still tests.
//
// The index is written once by two scans of the table; its hash counters live in a temporary
// file, so the build takes the same memory whatever the table's size.

#include "tie_driver/tie_file.h"
#include "tie_driver/ttr/index/index_ttr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tie_engine {

class relationTtr2;

constexpr std::uint32_t THT_RECNO_MASK_SHORT = 0x7FFF;
constexpr std::uint32_t THT_RECNO_MASK_INT = 0x7FFFFFFF;

struct thnHeader {
    static constexpr std::size_t kSize = 32;

    std::uint32_t magic_number = 0;
    std::uint32_t magic_instance = 0;
    std::uint32_t constant = 111;
    std::uint32_t num_key_items = 0;
    std::uint32_t num_hash_items = 0;
    std::uint32_t hash_offset = 0;
    std::uint32_t overflow_offset = 0;
    std::uint32_t max_chain_len = 0;

    void read(const std::uint8_t* bytes);
    void write(std::uint8_t* bytes) const;
};

struct thnKeyItem {
    static constexpr std::size_t kSize = 5;

    std::uint32_t column = 0;   // column number in the table
    std::uint8_t bitOffset = 0; // where the column's value starts in the 64-bit key
};

class indexThnTtr : public indexTtr {
public:
    static constexpr std::uint32_t kMagicInt = 0x42420405;
    static constexpr std::uint32_t kMagicShort = 0x42420406;
    static constexpr std::uint32_t kMagicData = 0x42420407;

    // Opens an index file; an expected instance of 0 accepts a file made for any table.
    indexThnTtr(const std::string& name, const std::wstring& fileName, std::uint32_t magicInstance);
    // Builds the index file over the key columns (never empty). Options: "compact=ENTITY+MODEL"
    // or "compact=UNILABEL+TYPE" (two key columns, 64-bit data values), "size=small" (2-byte
    // entries, fewer than 32,767 records) or "size=..." (4-byte entries), "hash_coef=<number>"
    // (slots per record, 1 by default). Without "size" a table of fewer than 32,767 records gets
    // 2-byte entries.
    indexThnTtr(const std::vector<std::string>& columns, const std::string& name, const std::wstring& fileName,
                relationTtr2& table, const std::string& options);
    ~indexThnTtr() override;

    std::string name() const override;
    // The candidates of the integer equalities on every key column; null when a key column has
    // none, and always for a compact index (its values are no record numbers).
    std::unique_ptr<positionTtr> createIndexPos(const std::vector<const tie::node*>& nodes,
                                                const std::vector<tie::attrInfo>& columns) override;
    using indexTtr::match;
    // True when every key column has an integer equality with a constant; those terms are then
    // taken from nodes.
    bool match(std::vector<const tie::node*>& nodes, const std::vector<tie::attrInfo>& columns) override;
    // The number of key columns.
    std::uint32_t strength() const override;
    // Nested requests: the first keeps the file open for every lookup, the last closes it.
    void frequentUse(bool heavy) override;
    std::string specInfo() const override;

    const thnHeader& header() const { return m_header; }
    const std::vector<thnKeyItem>& keyItems() const { return m_keyItems; }
    const std::wstring& fileName() const { return m_fileName; }
    bool compact() const { return m_header.magic_number == kMagicData; }
    // Bytes per entry: 2, 4 or 8.
    unsigned entryWidth() const;
    // The same for a magic number; 0 for one of no index.
    static unsigned entryWidthOf(std::uint32_t magic);
    // The slot of the key columns' values given in key order.
    std::uint64_t slotOf(const std::vector<std::uint32_t>& values) const;
    // The key (thnKey) of the integer equalities with constants on every key column; false when a
    // key column has none.
    bool keyOf(const std::vector<const tie::node*>& nodes, const std::vector<tie::attrInfo>& columns,
               std::uint64_t& key) const;
    // The file kept open by frequentUse, or null.
    TieFile* persistentFile() const { return m_pFile.get(); }
    // The length of the file when it was opened or written.
    std::uint64_t fileLength() const { return m_fileLength; }

    class itemType;
    template <class T> class properItem;

private:
    void readFile(std::uint32_t magicInstance);
    // Writes the file and takes its header (index_thn_build.cpp).
    void build(const std::vector<std::string>& columns, relationTtr2& table, const std::string& options);

    std::string m_name;
    std::wstring m_fileName;
    std::unique_ptr<TieFile> m_pFile;
    // The file of the last frequent use, put aside for the next (see keepIndexFile).
    std::unique_ptr<TieFile> m_pKeptFile;
    std::uint32_t m_useCount;
    thnHeader m_header;
    std::vector<thnKeyItem> m_keyItems;
    std::uint64_t m_fileLength;
};

// Zero-extends each value, shifts it to its bit offset and ors them; bits shifted beyond bit 63
// are lost.
std::uint64_t thnKey(const std::vector<thnKeyItem>& items, const std::vector<std::uint32_t>& values);

} // namespace tie_engine
