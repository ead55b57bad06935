/*
 * Walks the records of one key in a flexible index in ascending order, or all records of the table
 * if the key is empty. The constructor either sets up a plain counter or loads the whole chain
 * into m_records, and m_all tells next and current which of the two to use.
 */
#include "tie_driver/ttr/index/position_flexible_chain.h"

#include "common/byte_order.h"
#include "tie_base/tie_error.h"

#include <algorithm>
#include <functional>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttr\\index\\src\\position_flexible_chain";

} // namespace

PositionFlexibleChain::PositionFlexibleChain(IndexFlexible& index, const tie::Collate::SortKey& key,
                                             const thfAllocItem& root)
    : PositionFlexible(index), m_all(false), m_current(kExhausted), m_last(0)
{
    if (key.selectorSize() == 0) {
        // 0xFFFFFFFF as the last record marks an empty table.
        if (root.data.u.second != kExhausted) {
            m_all = true;
            m_current = 0;
            m_last = root.data.u.second;
        }
        return;
    }
    // A key that is absent or has no records is no error: the position simply starts exhausted.
    thfAllocItemUnion found;
    if (!index.getAllocItem(key, found) || found.second == 0)
        return;
    // Here first is a byte offset within the chains area and second a count of 4-byte records. The
    // sums are done in 64 bits so that large values cannot wrap past the length check, which also
    // runs before the buffer is allocated.
    const std::uint64_t at = std::uint64_t(index.header()._chains_area_offset) + found.first;
    const std::uint64_t bytes = std::uint64_t(found.second) * 4;
    std::unique_ptr<TieFile> own;
    TieFile& file = index.allocFilePtr(own);
    if (at + bytes > index.fileLength() || file.seek(static_cast<std::int64_t>(at), TieFile::begin) < 0) {
        TIE_THROW(kUnit, tie::tieError("PositionFlexibleChain::PositionFlexibleChain cannot seek file '%ls'",
                                       index.fileName().c_str()));
    }
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(bytes));
    if (file.read(raw.data(), 4, found.second) != found.second) {
        TIE_THROW(kUnit, tie::tieError("PositionFlexibleChain::PositionFlexibleChain cannot read block from file '%ls'",
                                       index.fileName().c_str()));
    }
    m_records.resize(found.second);
    for (std::size_t i = 0; i < m_records.size(); ++i)
        m_records[i] = velm::byteorder::u32(raw.data() + 4 * i);
    // A damaged chain must still come out in order, each record once.
    if (!std::is_sorted(m_records.begin(), m_records.end(), std::greater_equal<>())) {
        std::sort(m_records.begin(), m_records.end(), std::greater<>());
        m_records.erase(std::unique(m_records.begin(), m_records.end()), m_records.end());
    }
}

PositionFlexibleChain::~PositionFlexibleChain() = default;

void PositionFlexibleChain::next()
{
    if (m_all) {
        if (m_current == kExhausted)
            return;
        m_current = m_current < m_last ? m_current + 1 : kExhausted;
        return;
    }
    // The chain is held highest first, so dropping the last element moves to the next higher
    // record: 9, 5, 2 comes out as 2, 5, 9.
    if (!m_records.empty())
        m_records.pop_back();
}

std::uint32_t PositionFlexibleChain::current() const
{
    if (m_all)
        return m_current;
    return m_records.empty() ? kExhausted : m_records.back();
}

} // namespace tie_engine
