#pragma once

// The flexible string index of a packed table (".thf"): a byte trie over the collation sort keys
// of one text column, for searches by beginning ("begin") or by the beginnings of words
// ("words"). Each node item stands for a prefix and knows the records under it: as a range of
// record numbers, a chain of record numbers or a chain of record ranges. An item gets children
// only when it covers more records than the split threshold, so a lookup descends as far as the
// query's key or the trie goes and yields candidates that the cursor still tests.
//
// The file, little-endian throughout:
//
//   0   u32  magic 0x42421426
//   4   u32  magic instance of the table file the index was made for (must match exactly)
//   8   u16  column number of the indexed column
//   10  u8   search type: 0 begin, 1 middle, 2 words
//   11  u8   child search: 0 linear, 1 binary
//   12  u8   chain type: 0 range, 1 chain, 2 range without extension, 3 chain of ranges
//   13  u32  split threshold
//   17  u32  node area offset, 39
//   21  u32  chain area offset; 0 for the range types, which have no chains
//   25  14   root item
//   node area   child arrays, each sorted by key byte, written depth-first (an array after the
//               arrays below it, the root's last)
//   chain area  the chains, to the end of the file: type 1 u32 record numbers descending; type 3
//               5-byte entries {u32 first record, u8 count 1-255} in descending order
//
// A node item (14 bytes): u8 key byte (the sort-key byte after the parent's prefix), u32 offset
// of its child array from the node area, u8 number of children (0 for a leaf), then u32 + u32:
// the range types' first and last record, or the chain's offset from the chain area and its
// count (record numbers for type 1, entries for type 3). Every item of the chain types has its
// own chain with all records under its prefix. The root's pair is always first record 0 and last
// record count - 1 (0xFFFFFFFF for an empty table).

#include "tie_base/collate.h"
#include "tie_driver/tie_file.h"
#include "tie_driver/ttr/index/index_ttr.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tie_engine {

class relationTtr2;
struct ttrColumnHeader;

struct thfAllocItemUnion {
    std::uint32_t first = 0;  // first record, or chain offset
    std::uint32_t second = 0; // last record, or chain count
};

struct thfAllocItemData {
    std::uint32_t offset = 0; // of the child array, from the node area
    std::uint8_t count = 0;   // children
    thfAllocItemUnion u;
};

struct thfAllocItem {
    static constexpr std::size_t kSize = 14;

    std::uint8_t key = 0;
    thfAllocItemData data;

    void read(const std::uint8_t* bytes);
    void write(std::uint8_t* bytes) const;
};

struct thfHeader {
    static constexpr std::size_t kSize = 39;
    static constexpr std::uint32_t kMagic = 0x42421426;

    std::uint32_t magic = kMagic;
    std::uint32_t magic_instance = 0;
    std::uint16_t _col_index = 0;
    std::uint8_t _search_type = 0;
    std::uint8_t _alloc_type = 1;
    std::uint8_t _chain_type = 1;
    std::uint32_t _split_threshold = 16;
    std::uint32_t _node_area_offset = kSize;
    std::uint32_t _chains_area_offset = 0;
    thfAllocItem root;

    void read(const std::uint8_t* bytes);
    void write(std::uint8_t* bytes) const;
};

class IndexFlexible : public indexTtr {
public:
    enum SearchType : std::uint8_t { searchBegin = 0, searchMiddle = 1, searchWords = 2 };
    enum ChainType : std::uint8_t { chainRange = 0, chainChain = 1, chainRangeNoExt = 2, chainRangeChain = 3 };
    enum AllocType : std::uint8_t { allocFindIf = 0, allocLowerBound = 1 };

    // Opens an index file; the file's instance must equal magicInstance exactly.
    IndexFlexible(const std::string& name, const std::wstring& fileName, std::uint32_t magicInstance);
    // Builds the index file over one text column. Options, separated by ",": the first
    // "sorted=yes" (a table stored in the column's order: record ranges), the second a key of six
    // characters and the split threshold (16 by default, e.g. "split=32"), the third "op=words"
    // for a words index (chains of ranges); else a begin index with chains of record numbers.
    IndexFlexible(const std::string& column, const std::string& name, const std::wstring& fileName, relationTtr2& table,
                  const std::string& options);
    ~IndexFlexible() override;

    std::string name() const override;
    std::unique_ptr<positionTtr> createIndexPos(const std::vector<const tie::node*>& nodes,
                                                const std::vector<tie::attrInfo>& columns) override;
    using indexTtr::match;
    // True when a term of the search type reads the indexed column with a constant; the first
    // such is then taken from nodes.
    bool match(std::vector<const tie::node*>& nodes, const std::vector<tie::attrInfo>& columns) override;
    std::uint32_t strength() const override;
    void frequentUse(bool heavy) override;
    std::string specInfo() const override;

    const thfHeader& header() const { return m_header; }
    const std::wstring& fileName() const { return m_fileName; }
    // The sort key of the first value, as a build computes it; empty for a value of no text.
    tie::Collate::SortKey getValue(const std::vector<tie::atom>& values) const;
    const thfAllocItem& rootNode() const { return m_header.root; }
    // The pair of the item the key leads to; false when it leads nowhere.
    bool getAllocItem(const tie::Collate::SortKey& key, thfAllocItemUnion& result);
    // The kept file, or one opened for the caller alone (in own).
    TieFile& allocFilePtr(std::unique_ptr<TieFile>& own);
    std::uint64_t fileLength() const { return m_fileLength; }
    // Where the chain area ends (the chain types) or the node area ends (the range types).
    std::uint64_t nodeAreaEnd() const;

    class TableAccess;
    class TableAccessFile;
    class TableAccessMemory;

private:
    class Builder;

    void readFile(std::uint32_t magicInstance);
    // The first term the search type serves; fails for a search type this build does not know.
    bool findCol(const std::vector<const tie::node*>& nodes, const std::vector<tie::attrInfo>& columns, std::size_t& at,
                 tie::Collate::SortKey& key) const;
    void loadNode(std::uint32_t offset, std::uint8_t count);
    bool findChild(std::uint8_t key, thfAllocItemData& found) const;
    void loadRoot();

    std::string m_name;
    std::wstring m_fileName;
    thfHeader m_header;
    std::unique_ptr<TieFile> m_pFile;
    // The file of the last frequent use, put aside for the next (see keepIndexFile).
    std::unique_ptr<TieFile> m_pKeptFile;
    std::uint32_t m_useCount;
    std::vector<thfAllocItem> m_nodeCache;
    bool m_rootLoaded;
    std::array<thfAllocItemData, 256> m_rootTable;
    std::array<bool, 256> m_rootPresent;
    tie::Collate m_collate;
    std::uint64_t m_fileLength;
};

// Reads a column of a table pass by pass, giving each record's sort key; used while building.
class IndexFlexible::TableAccess {
public:
    virtual void initTablePass(relationTtr2& table, std::uint32_t first, const ttrColumnHeader& column) = 0;
    virtual bool passValid() const = 0;
    virtual void passNext() = 0;
    virtual const tie::Collate::SortKey& passSortKey() const = 0;
    virtual void endTablePass() = 0;
    virtual ~TableAccess();
};

} // namespace tie_engine
