// Writing a flexible string index file (IndexFlexible.h). The column is read once into memory as
// sort keys; then each trie level takes the records of its prefix and groups those whose key goes
// on (begin: right after the prefix; words: after the prefix at some word start) by the next key
// byte, in the order the bytes first appear. A group that covers more records than the split
// threshold becomes a level of its own, one byte longer. Child arrays go straight into the file,
// after the arrays below them; chains go into a temporary file that is appended at the end.

#include "tie_driver/ttr/index/index_flexible.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/file_path.h"
#include "common/number.h"
#include "common/tokenizer.h"
#include "common/transcoder.h"
#include "tie_base/tie_error.h"
#include "tie_driver/src/open_file.h"
#include "tie_driver/ttr/relation_ttr.h"
#include "tie_driver/ttr/src/table_scan_ttr.h"

#include <algorithm>
#include <array>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttr\\index\\src\\index_flexible";
constexpr std::uint32_t kDefaultThreshold = 16;
constexpr std::uint32_t kNone = 0xFFFFFFFF;
// Records one range entry of a chain of ranges can cover.
constexpr std::uint32_t kRangeMax = 255;

using SortKey = tie::Collate::SortKey;

SortKey extended(const SortKey& prefix, std::uint8_t byte)
{
    SortKey longer = prefix;
    longer.appendToSelector(byte);
    return longer;
}

} // namespace

// Reads the column through a read cursor, one record after another.
class IndexFlexible::TableAccessFile : public IndexFlexible::TableAccess {
public:
    explicit TableAccessFile(const tie::Collate& collate) : m_collate(collate) {}

    // Opens a new scan over the one column and steps forward to the first record numbered first or
    // higher, so the cost of starting grows with first. When there is no such record the pass
    // starts out invalid.
    void initTablePass(relationTtr2& table, std::uint32_t first, const ttrColumnHeader& column) override
    {
        if (column.type == tie::_string && !column.codec.empty()) {
            TIE_THROW(kUnit, tie::tieError("IndexFlexible::TableAccessFile::initTablePass codepage codecs for "
                                           "_string type not supported"));
        }
        m_scan = std::make_unique<detail::TableScan>(table, std::vector<std::string>{column.name});
        while (m_scan->valid() && m_scan->record() < first)
            m_scan->next();
        m_keyOf = kNone;
    }
    bool passValid() const override { return m_scan && m_scan->valid(); }
    void passNext() override { m_scan->next(); }
    // Computes the key on the first request for a record and answers the same object until the
    // pass moves on. The reference points at m_key, which the next record's key overwrites, so a
    // caller that keeps a key must copy it.
    const SortKey& passSortKey() const override
    {
        if (m_keyOf != m_scan->record()) {
            const tie::atom& value = m_scan->values().front();
            // A null gets an empty key instead of being skipped, so that the keys collected in
            // TableAccessMemory stay in step with the records. Such a key is no longer than the
            // root prefix, and level leaves the record out of the children.
            if (value.isNull())
                m_key = SortKey();
            else if (value.type() == tie::_string)
                m_key = m_collate.getSortKey(velm::Transcoder::unicode(value.getString()));
            else if (value.type() == tie::_wstring)
                m_key = m_collate.getSortKey(value.getWstring());
            else
                m_key = SortKey();
            m_keyOf = m_scan->record();
        }
        return m_key;
    }
    void endTablePass() override { m_scan.reset(); }

private:
    const tie::Collate& m_collate;
    std::unique_ptr<detail::TableScan> m_scan;
    mutable SortKey m_key;
    mutable std::uint32_t m_keyOf = kNone;
};

// Keeps the sort keys of the whole column after the first pass.
class IndexFlexible::TableAccessMemory : public IndexFlexible::TableAccess {
public:
    explicit TableAccessMemory(const tie::Collate& collate) : m_collate(collate) {}

    // The first call reads the whole column from record 0, whatever first says; later calls only
    // move the position and look at neither table nor column. One object therefore serves one
    // column.
    void initTablePass(relationTtr2& table, std::uint32_t first, const ttrColumnHeader& column) override
    {
        if (!m_loaded) {
            TableAccessFile file(m_collate);
            m_keys.reserve(table.numRecords());
            for (file.initTablePass(table, 0, column); file.passValid(); file.passNext())
                m_keys.push_back(file.passSortKey());
            file.endTablePass();
            m_loaded = true;
        }
        m_current = first;
    }
    bool passValid() const override { return m_current < m_keys.size(); }
    void passNext() override { ++m_current; }
    const SortKey& passSortKey() const override { return m_keys[m_current]; }
    void endTablePass() override { m_current = kNone; }

    // A position in this vector is used as the record number throughout the build. Builder keeps a
    // reference to it, so the access object has to outlive the builder.
    const std::vector<SortKey>& keys() const { return m_keys; }

private:
    const tie::Collate& m_collate;
    std::vector<SortKey> m_keys;
    std::uint32_t m_current = kNone;
    bool m_loaded = false;
};

// The levels of one build and the bytes they have written.
class IndexFlexible::Builder {
public:
    Builder(const thfHeader& header, const std::vector<SortKey>& keys, TieFile& main)
        : m_header(header), m_keys(keys), m_main(main)
    {
        if (chained()) {
            m_pChains = TIE_OPEN_FILE(TieFile, kUnit, "IndexFlexible::saveChain cannot write to file", std::wstring(),
                                      std::wstring(), TieFile::temporary);
        }
    }

    bool chained() const { return m_header._chain_type == chainChain || m_header._chain_type == chainRangeChain; }

    // The children of the prefix among the records (ascending), their levels written.
    std::vector<thfAllocItem> level(const SortKey& prefix, const std::vector<std::uint32_t>& records)
    {
        // One possible next byte and the records that go on with it. Records are added in the
        // order of the incoming list, so they stay ascending from level to level.
        struct Child {
            std::uint8_t key;
            std::vector<std::uint32_t> records;
        };
        std::vector<Child> children;
        std::array<int, 256> slot;
        slot.fill(-1);
        const bool words = m_header._search_type == searchWords;
        std::vector<std::uint8_t> selectors;
        for (const std::uint32_t record : records) {
            const SortKey& key = m_keys[record];
            // A key no longer than the prefix has no next byte to group by. Leaving such keys out
            // also ends the recursion, since the prefix grows by one byte with each level.
            if (key.selectorSize() <= prefix.selectorSize())
                continue;
            selectors.clear();
            // In word mode one record can go on with several bytes and then joins several
            // children. With letters in place of key bytes, the text "ab ac" under the prefix "a"
            // is listed under both b and c.
            if (words) {
                if (!key.wordsBeginWith(prefix))
                    continue;
                selectors = key.getSelectorsWordsBegin(prefix);
            } else {
                if (!key.beginsWith(prefix))
                    continue;
                selectors.push_back(key.getSelectorBeginLike(prefix));
            }
            for (const std::uint8_t selector : selectors) {
                if (slot[selector] < 0) {
                    slot[selector] = static_cast<int>(children.size());
                    children.push_back(Child{selector, {}});
                }
                // Taken only after the push_back above, which may move the children. Comparing
                // with the last entry is enough to find a repeat, because all bytes of one record
                // are handled before the next record.
                std::vector<std::uint32_t>& listed = children[static_cast<std::size_t>(slot[selector])].records;
                // A record whose words begin twice alike is listed once.
                if (listed.empty() || listed.back() != record)
                    listed.push_back(record);
            }
        }
        std::vector<thfAllocItem> items;
        items.reserve(children.size());
        const std::uint32_t threshold = m_header._split_threshold;
        for (Child& child : children) {
            thfAllocItem item;
            item.key = child.key;
            const std::uint64_t count = child.records.size();
            bool split = false;
            switch (m_header._chain_type) {
            case chainChain:
                item.data.u.first = saveChain(child.records);
                item.data.u.second = static_cast<std::uint32_t>(count);
                split = count > threshold;
                break;
            // The second number counts range entries here, so the split goes by the records
            // themselves. With the default threshold, 300 consecutive records make only 2 entries
            // but still get a level below.
            case chainRangeChain:
                item.data.u = saveChainOfRanges(child.records);
                split = count > threshold;
                break;
            // Without chains the item names just the lowest and the highest record, which are the
            // ends of the ascending list, and so covers everything between them. The split
            // therefore goes by the span: records 5 and 40 cover 36 and exceed a threshold of 16
            // although only two match. The 64-bit sum cannot wrap.
            default:
                item.data.u.first = child.records.front();
                item.data.u.second = child.records.back();
                split = std::uint64_t(item.data.u.second) - item.data.u.first + 1 > threshold;
                break;
            }
            if (split) {
                // Goes down before the item is finished, since the offset of the lower array is
                // known only once it is written. If all the keys end at the longer prefix, below
                // is empty: count becomes 0 and saveNode writes nothing.
                std::vector<thfAllocItem> below = level(extended(prefix, child.key), child.records);
                // A size above 255 would be cut here, but saveNode then throws, so the shortened
                // count never reaches the file.
                item.data.count = static_cast<std::uint8_t>(below.size());
                item.data.offset = saveNode(below);
            }
            std::vector<std::uint32_t>().swap(child.records);
            items.push_back(item);
        }
        return items;
    }

    // Appends the array sorted by key byte; answers its offset from the node area.
    std::uint32_t saveNode(std::vector<thfAllocItem>& items)
    {
        if (items.size() > 255)
            TIE_THROW(kUnit, tie::tieError("IndexFlexible::saveNode 2 cannot write to file"));
        std::sort(items.begin(), items.end(),
                  [](const thfAllocItem& a, const thfAllocItem& b) { return a.key < b.key; });
        std::vector<std::uint8_t> bytes(items.size() * thfAllocItem::kSize);
        for (std::size_t i = 0; i < items.size(); ++i)
            items[i].write(bytes.data() + i * thfAllocItem::kSize);
        // Taken before the write, and right only while the main file's position is at the end of
        // the node area. The first header write leaves it at the start of that area and each array
        // moves it on, so nothing else may move it during the build.
        const std::uint64_t offset = m_nodeBytes;
        if (!bytes.empty() && m_main.write(bytes.data(), bytes.size(), 1) != 1)
            TIE_THROW(kUnit, tie::tieError("IndexFlexible::saveNode 2 cannot write to file"));
        m_nodeBytes += bytes.size();
        return static_cast<std::uint32_t>(offset);
    }

    // The record numbers in descending order; answers the chain's offset.
    std::uint32_t saveChain(const std::vector<std::uint32_t>& records)
    {
        std::vector<std::uint8_t> bytes(records.size() * 4);
        for (std::size_t i = 0; i < records.size(); ++i)
            velm::byteorder::put32(bytes.data() + 4 * i, records[records.size() - 1 - i]);
        return appendChain(bytes, "IndexFlexible::saveChain cannot write to file");
    }

    // Runs of consecutive records, at most 255 each, merged from the highest record down and
    // stored in that order; answers the chain's offset and the number of entries.
    thfAllocItemUnion saveChainOfRanges(const std::vector<std::uint32_t>& records)
    {
        std::vector<std::uint8_t> bytes;
        std::uint32_t entries = 0;
        // For the records 1, 2, 3, 7, 8 the first round gives start 7 and length 2, the second
        // start 1 and length 3, so entries ends at 2.
        for (std::size_t end = records.size(); end > 0;) {
            std::size_t begin = end - 1;
            // The length is tested before begin moves, so it stops at exactly 255 and fits the
            // single byte of the entry. Records 0 to 299 give start 45 with length 255, then start
            // 0 with length 45.
            while (begin > 0 && records[begin - 1] + 1 == records[begin] && end - begin < kRangeMax)
                --begin;
            std::uint8_t entry[5];
            velm::byteorder::put32(entry, records[begin]);
            entry[4] = static_cast<std::uint8_t>(end - begin);
            bytes.insert(bytes.end(), entry, entry + 5);
            ++entries;
            end = begin;
        }
        thfAllocItemUnion chain;
        chain.first = appendChain(bytes, "IndexFlexible::saveChainOfRanges cannot write to file");
        chain.second = entries;
        return chain;
    }

    // Copies the chains behind the node area.
    void appendChains()
    {
        // Writing left the temporary file at its end, so it is rewound before reading. The main
        // file is not moved: it has to stand right behind the root array, which is why this
        // follows the last saveNode.
        if (m_pChains->seek(0, TieFile::begin) < 0)
            TIE_THROW(kUnit, tie::tieError("IndexFlexible::saveChain cannot write to file"));
        std::uint8_t piece[4096];
        for (std::uint64_t done = 0; done < m_chainBytes;) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(sizeof piece, m_chainBytes - done));
            if (m_pChains->read(piece, count, 1) != 1 || m_main.write(piece, count, 1) != 1)
                TIE_THROW(kUnit, tie::tieError("IndexFlexible::saveChain cannot write to file"));
            done += count;
        }
    }

    std::uint64_t nodeBytes() const { return m_nodeBytes; }

private:
    std::uint32_t appendChain(const std::vector<std::uint8_t>& bytes, const char* text)
    {
        // Offsets count from the start of the chain area and not of the file, so they stay right
        // when the chains are copied behind nodes whose total size is not yet known.
        const std::uint64_t offset = m_chainBytes;
        if (!bytes.empty() && m_pChains->write(bytes.data(), bytes.size(), 1) != 1)
            TIE_THROW(kUnit, tie::tieError(text));
        m_chainBytes += bytes.size();
        return static_cast<std::uint32_t>(offset);
    }

    const thfHeader& m_header;
    const std::vector<SortKey>& m_keys;
    TieFile& m_main;
    std::unique_ptr<TieFile> m_pChains;
    std::uint64_t m_nodeBytes = 0;
    std::uint64_t m_chainBytes = 0;
};

IndexFlexible::IndexFlexible(const std::string& column, const std::string& name, const std::wstring& fileName,
                             relationTtr2& table, const std::string& options)
    : m_name(name), m_fileName(fileName), m_useCount(0), m_rootLoaded(false), m_fileLength(0)
{
    m_nodeCache.reserve(256);
    // Options are told apart by position: "sorted=yes,split=32" gives ranges and a threshold of
    // 32, because substr(6) leaves "32" of the second token.
    const velm::Tokenizer tokens(options, ",", true);
    m_header._split_threshold = kDefaultThreshold;
    // The second option is a six-character key and its value ("split=32").
    if (tokens.size() > 1 && tokens[1].size() > 6)
        m_header._split_threshold = velm::Number::toUnsignedInt(tokens[1].substr(6));
    m_header._search_type = tokens.size() > 2 && tokens[2] == "op=words" ? searchWords : searchBegin;
    if (m_header._search_type == searchWords)
        m_header._chain_type = chainRangeChain;
    else
        m_header._chain_type = !tokens.empty() && tokens[0] == "sorted=yes" ? chainRangeNoExt : chainChain;
    m_header._alloc_type = allocLowerBound;
    const std::size_t columnIndex = table.attrIdx(column);
    m_header._col_index = static_cast<std::uint16_t>(columnIndex);
    m_header.magic_instance = table.magicInstance();
    m_header._node_area_offset = thfHeader::kSize;
    m_header._chains_area_offset = 0;
    m_header.root = thfAllocItem();
    m_header.root.data.u.first = 0;
    m_header.root.data.u.second = table.numRecords() - 1;

    const filedriver::FilePath path(m_fileName);
    if (!filedriver::FileOp::createDirectoryStructure(path.extractFilePath())) {
        TIE_THROW(kUnit, tie::tieError("IndexAscii::writeHeader cannot create directory structure for file '%ls'",
                                       m_fileName.c_str()));
    }
    std::unique_ptr<TieFile> main = TIE_OPEN_FILE(TieFile, kUnit, "IndexFlexible::saveHeader cannot write to file",
                                                  m_fileName, m_fileName, TieFile::create);
    // Runs twice: first to take up the space, so that the nodes land behind it, and again when the
    // root and the chain offset are known. It leaves the position right behind the header, so no
    // append may follow the second call.
    const auto saveHeader = [this, &main]() {
        std::uint8_t bytes[thfHeader::kSize];
        m_header.write(bytes);
        if (main->seek(0, TieFile::begin) < 0)
            TIE_THROW(kUnit, tie::tieError("IndexFlexible::saveHeader cannot seek main file"));
        if (main->write(bytes, sizeof bytes, 1) != 1)
            TIE_THROW(kUnit, tie::tieError("IndexFlexible::saveHeader cannot write to file"));
    };
    saveHeader();

    TableAccessMemory access(m_collate);
    access.initTablePass(table, 0, table.colHeaders().at(columnIndex));
    // The root level starts from all records in ascending order; level, the range ends and both
    // kinds of chain rely on that order.
    std::vector<std::uint32_t> records(access.keys().size());
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i] = static_cast<std::uint32_t>(i);
    Builder builder(m_header, access.keys(), *main);
    std::vector<thfAllocItem> roots = builder.level(SortKey(), records);
    std::vector<std::uint32_t>().swap(records);
    access.endTablePass();
    m_header.root.data.count = static_cast<std::uint8_t>(roots.size());
    m_header.root.data.offset = builder.saveNode(roots);
    if (builder.chained()) {
        // Read after the root array is saved, as that array still belongs to the node area.
        m_header._chains_area_offset = static_cast<std::uint32_t>(thfHeader::kSize + builder.nodeBytes());
        builder.appendChains();
    }
    saveHeader();
    m_fileLength = main->length();
}

} // namespace tie_engine
