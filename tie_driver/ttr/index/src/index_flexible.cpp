/*
 * Serves string searches on one column of a packed table from a trie stored in a file, with one
 * byte of the collation sort key per level. Opening the index reads and checks the header, whose
 * offsets every later seek relies on. Both match and createIndexPos go through findCol, which
 * picks a term and turns its constant into a key; the header's chain type then decides which
 * position walks the records. getAllocItem descends from the root, and each node it loads replaces
 * the previous one in a shared cache, while the root's children stay in a table of their own.
 * Outside frequent use, each node load opens the file anew.
 */
#include "tie_driver/ttr/index/index_flexible.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "common/transcoder.h"
#include "tie_base/node.h"
#include "tie_base/tie_error.h"
#include "tie_driver/src/open_file.h"
#include "tie_driver/ttr/index/position_flexible_chain.h"
#include "tie_driver/ttr/index/position_flexible_chain_of_ranges.h"
#include "tie_driver/ttr/index/position_flexible_range.h"
#include "tie_driver/ttr/index/src/index_file_use.h"
#include "tie_driver/ttr/index/src/index_terms.h"

#include <algorithm>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttr\\index\\src\\index_flexible";

// Equality is served along with the prefix searches because a string equal to the constant also
// begins with it, so the same key finds it.
bool servesBegin(const tie::node& term)
{
    return term.isSuperNode(tie::_collBeginLikeString) || term.isSuperNode(tie::_collBeginLikeWstring) ||
           term.isSuperNode(tie::_beginLikeString) || term.isSuperNode(tie::_beginLikeWstring) ||
           term.isSuperNode(tie::_equalString) || term.isSuperNode(tie::_equalWstring);
}

bool servesMiddle(const tie::node& term)
{
    return term.isSuperNode(tie::_collMiddleLikeString) || term.isSuperNode(tie::_collMiddleLikeWstring) ||
           term.isSuperNode(tie::_middleLikeString) || term.isSuperNode(tie::_middleLikeWstring);
}

bool servesWords(const tie::node& term)
{
    return term.isSuperNode(tie::_collWordsBeginWstring);
}

} // namespace

// The fields are packed without padding, so they are picked out one by one instead of copying a
// struct: the key byte at 0, the offset at 1, the child count at 5 and the two words of u at 6 and
// 10, ending at byte 14. write must keep the same positions.
void thfAllocItem::read(const std::uint8_t* bytes)
{
    key = bytes[0];
    data.offset = velm::byteorder::u32(bytes + 1);
    data.count = bytes[5];
    data.u.first = velm::byteorder::u32(bytes + 6);
    data.u.second = velm::byteorder::u32(bytes + 10);
}

void thfAllocItem::write(std::uint8_t* bytes) const
{
    bytes[0] = key;
    velm::byteorder::put32(bytes + 1, data.offset);
    bytes[5] = data.count;
    velm::byteorder::put32(bytes + 6, data.u.first);
    velm::byteorder::put32(bytes + 10, data.u.second);
}

// Three single bytes at 10 to 12 leave the following words at odd offsets, hence the reads by byte
// position. The root item is embedded at byte 25 in the same form as a stored node item, so its
// fields end at byte 39.
void thfHeader::read(const std::uint8_t* bytes)
{
    magic = velm::byteorder::u32(bytes);
    magic_instance = velm::byteorder::u32(bytes + 4);
    _col_index = velm::byteorder::u16(bytes + 8);
    _search_type = bytes[10];
    _alloc_type = bytes[11];
    _chain_type = bytes[12];
    _split_threshold = velm::byteorder::u32(bytes + 13);
    _node_area_offset = velm::byteorder::u32(bytes + 17);
    _chains_area_offset = velm::byteorder::u32(bytes + 21);
    root.read(bytes + 25);
}

void thfHeader::write(std::uint8_t* bytes) const
{
    velm::byteorder::put32(bytes, magic);
    velm::byteorder::put32(bytes + 4, magic_instance);
    velm::byteorder::put16(bytes + 8, _col_index);
    bytes[10] = _search_type;
    bytes[11] = _alloc_type;
    bytes[12] = _chain_type;
    velm::byteorder::put32(bytes + 13, _split_threshold);
    velm::byteorder::put32(bytes + 17, _node_area_offset);
    velm::byteorder::put32(bytes + 21, _chains_area_offset);
    root.write(bytes + 25);
}

IndexFlexible::TableAccess::~TableAccess() = default;

// readFile throws on a file it rejects, so a constructed index has a checked header. A node's
// child count is one byte, so room for 256 items means the cache does not reallocate during
// lookups.
IndexFlexible::IndexFlexible(const std::string& name, const std::wstring& fileName, std::uint32_t magicInstance)
    : m_name(name), m_fileName(fileName), m_useCount(0), m_rootLoaded(false), m_fileLength(0)
{
    readFile(magicInstance);
    m_nodeCache.reserve(256);
}

IndexFlexible::~IndexFlexible() = default;

void IndexFlexible::readFile(std::uint32_t magicInstance)
{
    // This handle lives only for the header check and closes on return; lookups get theirs from
    // allocFilePtr.
    const std::unique_ptr<TieFile> file =
        TIE_OPEN_FILE(TieFile, kUnit, "IndexFlexible::IndexFlexible cannot read header block from file '%ls'",
                      m_fileName, m_fileName, TieFile::readOnly);
    std::uint8_t bytes[thfHeader::kSize];
    if (file->read(bytes, sizeof bytes, 1) != 1) {
        TIE_THROW(kUnit, tie::tieError("IndexFlexible::IndexFlexible cannot read header block from file '%ls'",
                                       m_fileName.c_str()));
    }
    m_header.read(bytes);
    // The magic is tested first, since the other fields mean nothing in a file of another format.
    if (m_header.magic != thfHeader::kMagic) {
        TIE_THROW(kUnit, tie::tieError("IndexFlexible::IndexFlexible wrong magic number (file '%ls' format not "
                                       "recognised)",
                                       m_fileName.c_str()));
    }
    // The comparison is exact: unlike the hashed index, an expected instance of 0 is no wildcard
    // here.
    if (m_header.magic_instance != magicInstance) {
        TIE_THROW(kUnit, tie::tieError("IndexFlexible::IndexFlexible wrong magic instance (file '%ls') ... indices "
                                       "mixing",
                                       m_fileName.c_str()));
    }
    // The length is taken before the checks below and kept, since nodeAreaEnd needs it whenever
    // there is no chain area.
    m_fileLength = file->length();
    // Lookups seek by these offsets: the areas must lie in the file, in their order.
    const bool chains = m_header._chain_type == chainChain || m_header._chain_type == chainRangeChain;
    // An area may be empty, so equal offsets pass. With a length of 1000 and nodes at 100, chains
    // at 800 fit, while chains at 50 or 1200 are refused. For the range types the chain offset is
    // not looked at.
    const bool fits = m_header._node_area_offset >= thfHeader::kSize && m_header._node_area_offset <= m_fileLength &&
                      (!chains || (m_header._chains_area_offset >= m_header._node_area_offset &&
                                   m_header._chains_area_offset <= m_fileLength));
    if (!fits) {
        TIE_THROW(kUnit, tie::tieError("IndexFlexible::IndexFlexible cannot read header block from file '%ls'",
                                       m_fileName.c_str()));
    }
}

std::string IndexFlexible::name() const
{
    return m_name;
}

std::uint32_t IndexFlexible::strength() const
{
    return 1;
}

// The exclusive end of the node area, which bounds loadNode. Chains follow the nodes where the
// type has them; otherwise the nodes may run to the end of the file.
std::uint64_t IndexFlexible::nodeAreaEnd() const
{
    const bool chains = m_header._chain_type == chainChain || m_header._chain_type == chainRangeChain;
    return chains ? m_header._chains_area_offset : m_fileLength;
}

// Only the first value counts. An empty list, a null and a value that is no string all give the
// empty key.
tie::Collate::SortKey IndexFlexible::getValue(const std::vector<tie::atom>& values) const
{
    if (values.empty() || values.front().isNull())
        return tie::Collate::SortKey();
    const tie::atom& value = values.front();
    if (value.type() == tie::_string)
        return m_collate.getSortKey(velm::Transcoder::unicode(value.getString()));
    if (value.type() == tie::_wstring)
        return m_collate.getSortKey(value.getWstring());
    return tie::Collate::SortKey();
}

// Shared by match and createIndexPos, so that both choose the same term by the same rules. at and
// key are set only when the result is true. An unsupported search type throws instead of declining
// the term.
bool IndexFlexible::findCol(const std::vector<const tie::node*>& nodes, const std::vector<tie::attrInfo>& columns,
                            std::size_t& at, tie::Collate::SortKey& key) const
{
    bool (*kind)(const tie::node&) = nullptr;
    switch (m_header._search_type) {
    case searchBegin:
        kind = servesBegin;
        break;
    case searchMiddle:
        kind = servesMiddle;
        break;
    case searchWords:
        kind = servesWords;
        break;
    default:
        TIE_THROW(kUnit, tie::tieError("IndexFlexible::findCol _search_type not supported in index '%ls'",
                                       m_fileName.c_str()));
    }
    // The column number comes from the file and is checked before it indexes the caller's columns.
    if (m_header._col_index >= columns.size())
        return false;
    detail::ServedTerm term;
    if (!detail::findServedTerm(nodes, columns[m_header._col_index].name(), kind, term))
        return false;
    at = term.at;
    key = tie::Collate::SortKey();
    // A null constant still counts as served, with the empty key: whether an index matches must
    // not depend on the constant's value, because a cursor keeps its matched indexes when the
    // constants change.
    if (term.constant->isNull())
        return true;
    if (term.constant->type() == tie::_string)
        key = m_collate.getSortKeySafeAndSlow(velm::Transcoder::unicode(term.constant->getString()));
    else if (term.constant->type() == tie::_wstring)
        key = m_collate.getSortKeySafeAndSlow(term.constant->getWstring());
    if (m_header._search_type == searchWords) {
        // The trie's words begin with no space, but a space at a word start is itself followed
        // by a word start: the key without its leading spaces finds every record the term can
        // accept.
        const std::string& bytes = key.dump();
        // Key bytes of two spaces and then "ab" give first = 2 and the key "ab". For a key that is
        // empty or all spaces the search gives npos, the loop starts at the end and the key
        // becomes empty.
        const std::size_t first = bytes.find_first_not_of(' ');
        if (first != 0) {
            tie::Collate::SortKey rest;
            for (std::size_t i = first == std::string::npos ? bytes.size() : first; i < bytes.size(); ++i)
                rest.appendToSelector(static_cast<std::uint8_t>(bytes[i]));
            key = rest;
        }
    }
    return true;
}

// Removes just the one term it serves; when it returns false, nodes is unchanged.
bool IndexFlexible::match(std::vector<const tie::node*>& nodes, const std::vector<tie::attrInfo>& columns)
{
    std::size_t at = 0;
    tie::Collate::SortKey key;
    if (!findCol(nodes, columns, at, key))
        return false;
    nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

// Finds the term and builds the key afresh, keeping nothing from match. The position holds a
// reference to this index, so the index must outlive it.
std::unique_ptr<positionTtr> IndexFlexible::createIndexPos(const std::vector<const tie::node*>& nodes,
                                                           const std::vector<tie::attrInfo>& columns)
{
    std::size_t at = 0;
    tie::Collate::SortKey key;
    if (!findCol(nodes, columns, at, key))
        return nullptr;
    switch (m_header._chain_type) {
    case chainRange:
        // The flag makes the range start earlier by the key's length; chainRangeNoExt differs only
        // in leaving the start where the item puts it.
        return std::make_unique<PositionFlexibleRange>(*this, key, true);
    case chainChain:
        return std::make_unique<PositionFlexibleChain>(*this, key, m_header.root);
    case chainRangeNoExt:
        return std::make_unique<PositionFlexibleRange>(*this, key, false);
    case chainRangeChain:
        return std::make_unique<PositionFlexibleChainOfRanges>(*this, key, m_header.root);
    default:
        return nullptr;
    }
}

// Returns the file kept open by frequentUse, or opens one and hands its ownership to own. In the
// second case the reference is valid only while own lives, so the caller must hold own until its
// reads are done.
TieFile& IndexFlexible::allocFilePtr(std::unique_ptr<TieFile>& own)
{
    if (m_pFile)
        return *m_pFile;
    own = TIE_OPEN_FILE(TieFile, kUnit, "IndexFlexible::allocFilePtr cannot open file '%ls'", m_fileName, m_fileName,
                        TieFile::readOnly);
    return *own;
}

// Replaces the contents of m_nodeCache with count items, found at an offset counted from the start
// of the node area. Items of the node loaded before are gone afterwards, so callers copy what they
// need first.
void IndexFlexible::loadNode(std::uint32_t offset, std::uint8_t count)
{
    // The sum is made in 64 bits so that a large offset cannot wrap past the check: area 100 plus
    // offset 0xFFFFFFFF gives 4294967395, where 32 bits would give 99.
    const std::uint64_t at = std::uint64_t(m_header._node_area_offset) + offset;
    if (at + std::uint64_t(count) * thfAllocItem::kSize > nodeAreaEnd()) {
        TIE_THROW(kUnit, tie::tieError("IndexFlexible::IndexFlexible cannot read node block from file '%ls'",
                                       m_fileName.c_str()));
    }
    std::unique_ptr<TieFile> own;
    TieFile& file = allocFilePtr(own);
    if (file.seek(static_cast<std::int64_t>(at), TieFile::begin) < 0)
        TIE_THROW(kUnit, tie::tieError("IndexFlexible::IndexFlexible (1) cannot seek main file"));
    // count is at most 255, so the buffer holds the largest node.
    std::uint8_t bytes[256 * thfAllocItem::kSize];
    if (count != 0 && file.read(bytes, thfAllocItem::kSize, count) != count) {
        TIE_THROW(kUnit, tie::tieError("IndexFlexible::IndexFlexible cannot read node block from file '%ls'",
                                       m_fileName.c_str()));
    }
    m_nodeCache.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_nodeCache[i].read(bytes + i * thfAllocItem::kSize);
}

// Spreads the root's children over a table indexed by key byte, so that the first step of later
// lookups needs neither a read nor a search. An entry of m_rootTable means something only where
// m_rootPresent is set. The loaded flag is set last, so a failed read is tried again by the next
// lookup.
void IndexFlexible::loadRoot()
{
    m_rootPresent.fill(false);
    loadNode(m_header.root.data.offset, m_header.root.data.count);
    for (const thfAllocItem& item : m_nodeCache) {
        m_rootTable[item.key] = item.data;
        m_rootPresent[item.key] = true;
    }
    m_rootLoaded = true;
}

// Searches the node loaded last. The binary search relies on items sorted by ascending key byte;
// the linear one does not. found is left alone when the key is missing.
bool IndexFlexible::findChild(std::uint8_t key, thfAllocItemData& found) const
{
    auto it = m_nodeCache.end();
    if (m_header._alloc_type == allocFindIf) {
        it = std::find_if(m_nodeCache.begin(), m_nodeCache.end(),
                          [key](const thfAllocItem& item) { return item.key == key; });
    } else {
        it = std::lower_bound(m_nodeCache.begin(), m_nodeCache.end(), key,
                              [](const thfAllocItem& item, std::uint8_t wanted) { return item.key < wanted; });
    }
    // lower_bound stops at the first key not below the wanted one: for 20 among 10 and 30 it stops
    // at 30, so the key must still be compared.
    if (it == m_nodeCache.end() || it->key != key)
        return false;
    found = it->data;
    return true;
}

// Walks down one key byte per level and gives the record data of the item reached. False means
// that no item continues the key, and result is then untouched.
bool IndexFlexible::getAllocItem(const tie::Collate::SortKey& key, thfAllocItemUnion& result)
{
    const thfAllocItemData& root = m_header.root.data;
    // Every record of a table begins with the empty key, also where no record has a longer one.
    if (key.selectorSize() == 0 && root.u.second != 0xFFFFFFFF) {
        result = root.u;
        return true;
    }
    if (root.count == 0)
        return false;
    if (!m_rootLoaded)
        loadRoot();
    thfAllocItemData item = root;
    for (std::size_t depth = 0;; ++depth) {
        // The walk ends when the key is used up or the item has no children. In the second case
        // the rest of the key was not compared: for "abc", if the item of "b" under "a" has count
        // 0, its data is returned at depth 2, and it may cover records that do not continue with
        // "c".
        if (depth == key.selectorSize() || item.count == 0) {
            result = item.u;
            return true;
        }
        const std::uint8_t wanted = key.getSelector(depth);
        if (depth == 0) {
            if (!m_rootPresent[wanted])
                return false;
            item = m_rootTable[wanted];
            continue;
        }
        // The item's offset and count are passed by value, so findChild can then overwrite item
        // with the child.
        loadNode(item.offset, item.count);
        if (!findChild(wanted, item))
            return false;
    }
}

// Calls must come in pairs. Between them all node loads share one open file, which spares an
// opening at each level of a walk.
void IndexFlexible::frequentUse(bool heavy)
{
    detail::keepIndexFile(kUnit, "IndexFlexible::frequentUse cannot open file '%ls'", heavy, m_useCount, m_pFile,
                          m_pKeptFile, m_fileName);
}

std::string IndexFlexible::specInfo() const
{
    return "THF specific info for name=" + m_name + "\n filename=" + velm::Transcoder::codepage(m_fileName) +
           "\n magic_instance=" + std::to_string(m_header.magic_instance) +
           "\n _col_index=" + std::to_string(m_header._col_index) +
           "\n _chain_type [range(0)/chain(1)/rangenoext(2)/rangechain(3)] =" + std::to_string(m_header._chain_type) +
           "\n _search_type [begin(0)/middle(1)/words(2)] =" + std::to_string(m_header._search_type) +
           "\n _split_threshold=" + std::to_string(m_header._split_threshold) +
           "\n _alloc_type [find_if(0)/lower_bound(1)] =" + std::to_string(m_header._alloc_type) +
           "\n _node_area_offset=" + std::to_string(m_header._node_area_offset) +
           "\n _chains_area_offset=" + std::to_string(m_header._chains_area_offset) + "\n";
}

} // namespace tie_engine
