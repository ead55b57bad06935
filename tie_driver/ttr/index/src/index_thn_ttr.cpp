/*
 * Serves integer equality lookups from a hash index file whose key may span several columns. One
 * constructor opens an existing file through readFile, which checks the header and loads the key
 * items; the other hands over to build. For a query, match tells whether the terms cover the key
 * columns and takes the served ones out, while createIndexPos packs their constants into one
 * 64-bit key and returns a position that looks it up. keyOf and thnKey must pack values
 * identically, because slotOf derives the slot from a key packed by thnKey.
 */
#include "tie_driver/ttr/index/index_thn_ttr.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/file_path.h"
#include "common/transcoder.h"
#include "tie_base/tie_error.h"
#include "tie_driver/src/open_file.h"
#include "tie_driver/ttr/index/pos_thn_ttr.h"
#include "tie_driver/ttr/index/position_num_short.h"
#include "tie_driver/ttr/index/src/index_file_use.h"
#include "tie_driver/ttr/index/src/index_terms.h"
#include "tie_driver/ttr/relation_ttr.h"

#include <climits>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttr\\index\\src\\index_thn_ttr";

} // namespace

// Fields are taken in file order, four bytes each, so the buffer must hold at least 32 bytes.
// write lists the same fields in the same order; a change to one list without the other would make
// written headers unreadable.
void thnHeader::read(const std::uint8_t* bytes)
{
    std::uint32_t* fields[] = {&magic_number,   &magic_instance, &constant,        &num_key_items,
                               &num_hash_items, &hash_offset,    &overflow_offset, &max_chain_len};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = velm::byteorder::u32(bytes + 4 * i);
}

void thnHeader::write(std::uint8_t* bytes) const
{
    const std::uint32_t fields[] = {magic_number,   magic_instance, constant,        num_key_items,
                                    num_hash_items, hash_offset,    overflow_offset, max_chain_len};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        velm::byteorder::put32(bytes + 4 * i, fields[i]);
}

// Packs the column values into one number by shifting each to its item's bit offset and OR-ing
// them together. With offsets 0 and 16, the values 3 and 5 give 3 + 5 * 65536 = 327683. A value
// too wide for its gap runs into its neighbour's bits, so different value lists can share a key.
// Surplus items or values are ignored.
std::uint64_t thnKey(const std::vector<thnKeyItem>& items, const std::vector<std::uint32_t>& values)
{
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < items.size() && i < values.size(); ++i) {
        // Shifting a 64-bit value by 64 or more is undefined in C++, so an item placed that far up
        // adds nothing.
        if (items[i].bitOffset < 64)
            key |= std::uint64_t(values[i]) << items[i].bitOffset;
    }
    return key;
}

indexThnTtr::indexThnTtr(const std::string& name, const std::wstring& fileName, std::uint32_t magicInstance)
    : m_name(name), m_fileName(fileName), m_useCount(0), m_fileLength(0)
{
    readFile(magicInstance);
}

indexThnTtr::indexThnTtr(const std::vector<std::string>& columns, const std::string& name, const std::wstring& fileName,
                         relationTtr2& table, const std::string& options)
    : m_name(name), m_fileName(fileName), m_useCount(0), m_fileLength(0)
{
    build(columns, table, options);
}

indexThnTtr::~indexThnTtr() = default;

// Loads the header and key items, throwing at the first check that fails, so the constructor never
// yields an index with an unchecked header.
void indexThnTtr::readFile(std::uint32_t magicInstance)
{
    const std::unique_ptr<TieFile> file =
        TIE_OPEN_FILE(TieFile, kUnit, "indexThnTtr::indexThnTtr cannot read header block from file '%ls'", m_fileName,
                      m_fileName, TieFile::readOnly);
    std::uint8_t bytes[thnHeader::kSize];
    if (file->read(bytes, sizeof bytes, 1) != 1)
        TIE_THROW(kUnit, tie::tieError("indexThnTtr::indexThnTtr cannot read header block from file '%ls'",
                                       m_fileName.c_str()));
    m_header.read(bytes);
    // The width does double duty: 0 means the magic number is none of the known ones, and any
    // other value sizes the hash area in the layout check below.
    const unsigned width = entryWidthOf(m_header.magic_number);
    if (width == 0) {
        TIE_THROW(kUnit, tie::tieError("indexThnTtr::indexThnTtr wrong magic number (file '%ls' format not recognised)",
                                       m_fileName.c_str()));
    }
    // A caller passing 0 accepts whatever instance the file carries; any other value must match
    // the header exactly.
    if (magicInstance != 0 && m_header.magic_instance != magicInstance) {
        TIE_THROW(kUnit, tie::tieError("indexThnTtr::indexThnTtr wrong magic instance (file '%ls') ... indices mixing",
                                       m_fileName.c_str()));
    }
    m_fileLength = file->length();
    // Every lookup divides by the slot count and seeks by these offsets: they must be the ones the
    // layout gives and lie inside the file.
    const std::uint64_t keys = m_header.num_key_items;
    const std::uint64_t hashArea = thnHeader::kSize + thnKeyItem::kSize * keys;
    // The offsets must equal the computed ones, not merely be plausible: with 4-byte entries and
    // 1000 slots, the overflow area has to start exactly 4000 bytes after hash_offset. It may
    // coincide with the end of the file, which means there is no overflow data. The limit of 64
    // key items also bounds the buffer allocated next.
    const bool fits = keys >= 1 && keys <= 64 && m_header.num_hash_items >= 2 && m_header.hash_offset == hashArea &&
                      m_header.overflow_offset == hashArea + std::uint64_t(m_header.num_hash_items) * width &&
                      m_header.overflow_offset <= m_fileLength;
    if (!fits)
        TIE_THROW(kUnit, tie::tieError("indexThnTtr::indexThnTtr cannot read header block from file '%ls'",
                                       m_fileName.c_str()));
    // No seek is needed, as the key items directly follow the header that was just read.
    std::vector<std::uint8_t> items(thnKeyItem::kSize * keys);
    if (file->read(items.data(), items.size(), 1) != 1)
        TIE_THROW(kUnit, tie::tieError("indexThnTtr::indexThnTtr cannot read header block from file '%ls'",
                                       m_fileName.c_str()));
    m_keyItems.resize(keys);
    for (std::size_t i = 0; i < keys; ++i) {
        m_keyItems[i].column = velm::byteorder::u32(items.data() + thnKeyItem::kSize * i);
        // The bit offset is a single byte, stored right after the four-byte column number.
        m_keyItems[i].bitOffset = items[thnKeyItem::kSize * i + 4];
    }
}

std::string indexThnTtr::name() const
{
    return m_name;
}

unsigned indexThnTtr::entryWidthOf(std::uint32_t magic)
{
    switch (magic) {
    case kMagicShort:
        return 2;
    case kMagicInt:
        return 4;
    case kMagicData:
        return 8;
    default:
        return 0;
    }
}

unsigned indexThnTtr::entryWidth() const
{
    return entryWidthOf(m_header.magic_number);
}

// For the key 327683 and 1000 slots this gives slot 683. Different keys can land in the same slot.
std::uint64_t indexThnTtr::slotOf(const std::vector<std::uint32_t>& values) const
{
    return thnKey(m_keyItems, values) % m_header.num_hash_items;
}

// Builds the lookup key straight from the query's constants, needing an equality term for each key
// column. On false the key may be partly filled and must not be used. A constant of -1 enters as
// 4294967295.
bool indexThnTtr::keyOf(const std::vector<const tie::node*>& nodes, const std::vector<tie::attrInfo>& columns,
                        std::uint64_t& key) const
{
    key = 0;
    for (const thnKeyItem& item : m_keyItems) {
        detail::ServedTerm term;
        if (item.column >= columns.size() ||
            !detail::findServedTerm(nodes, columns[item.column].name(), detail::isIntegerEquality, term))
            return false;
        // As thnKey: each value zero-extended from 32 bits, bits beyond bit 63 lost.
        if (item.bitOffset < 64)
            key |= std::uint64_t(static_cast<std::uint32_t>(term.constant->getInt())) << item.bitOffset;
    }
    return true;
}

std::unique_ptr<positionTtr> indexThnTtr::createIndexPos(const std::vector<const tie::node*>& nodes,
                                                         const std::vector<tie::attrInfo>& columns)
{
    std::uint64_t key = 0;
    // Compact indexes get no position here; PositionData reads those, given the key values
    // directly. Null also means that some key column has no usable term.
    if (compact() || !keyOf(nodes, columns, key))
        return nullptr;
    if (m_header.magic_number == kMagicShort)
        return std::make_unique<PositionNumShort>(*this, key);
    return std::make_unique<posThnTtr>(*this, key);
}

// Succeeds only if each key column finds its own equality term, and then removes those terms from
// nodes. On failure nodes is left as it was, because removal happens on a copy.
bool indexThnTtr::match(std::vector<const tie::node*>& nodes, const std::vector<tie::attrInfo>& columns)
{
    // The terms are copied only once the first key column is served: most indexes a query tries
    // serve none of its terms.
    std::vector<const tie::node*> left;
    const std::vector<const tie::node*>* from = &nodes;
    for (const thnKeyItem& item : m_keyItems) {
        detail::ServedTerm term;
        if (item.column >= columns.size() ||
            !detail::findServedTerm(*from, columns[item.column].name(), detail::isIntegerEquality, term))
            return false;
        if (from == &nodes) {
            left = nodes;
            from = &left;
        }
        // Later key columns search the reduced list, so one term cannot serve two of them.
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(term.at));
    }
    if (from == &left)
        nodes = std::move(left);
    return true;
}

// The number of key columns, so an index that pins down more columns reports a higher strength.
std::uint32_t indexThnTtr::strength() const
{
    return m_header.num_key_items;
}

void indexThnTtr::frequentUse(bool heavy)
{
    detail::keepIndexFile(kUnit, "indexThnTtr::frequentUse cannot open file '%ls'", heavy, m_useCount, m_pFile,
                          m_pKeptFile, m_fileName);
}

std::string indexThnTtr::specInfo() const
{
    return "THN specific info for name=" + m_name + "\n filename=" + velm::Transcoder::codepage(m_fileName) +
           "\n magic_instance=" + std::to_string(m_header.magic_instance) +
           "\n num_hash_items=" + std::to_string(m_header.num_hash_items) +
           "\n hash_offset=" + std::to_string(m_header.hash_offset) +
           "\n overflow_offset=" + std::to_string(m_header.overflow_offset) +
           "\n max_chain_len=" + std::to_string(m_header.max_chain_len) + "\n strength=" + std::to_string(strength()) +
           "\n num_key_items=" + std::to_string(m_header.num_key_items) +
           "\n magic_number=" + std::to_string(m_header.magic_number) + "\n";
}

} // namespace tie_engine
