/*
 * Walks the records of one key in ascending order, where the chain is stored as ranges of
 * consecutive records. The constructor gathers the ranges into m_ranges, highest start first, and
 * places m_current on the start of the last one. next counts up inside that range, then drops it
 * and moves to the one before. An empty key is served by a single range that covers the whole
 * table.
 */
#include "tie_driver/ttr/index/position_flexible_chain_of_ranges.h"

#include "common/byte_order.h"
#include "tie_base/tie_error.h"

#include <algorithm>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttr\\index\\src\\position_flexible_chain_of_ranges";
constexpr std::size_t kEntry = 5;
constexpr std::size_t kPieceEntries = 512;

// Equal starts count as ordered, so duplicates stay in the list; next skips whatever they repeat.
bool higherFirst(const PositionFlexibleChainOfRanges::Range& a, const PositionFlexibleChainOfRanges::Range& b)
{
    return a.first > b.first;
}

} // namespace

PositionFlexibleChainOfRanges::PositionFlexibleChainOfRanges(IndexFlexible& index, const tie::Collate::SortKey& key,
                                                             const thfAllocItem& root)
    : PositionFlexible(index), m_current(kExhausted)
{
    if (key.selectorSize() == 0) {
        const thfAllocItemUnion& all = root.data.u;
        // Both bounds are inclusive: first 2 and second 9 give a count of 8. Since second is below
        // kExhausted, adding 1 cannot wrap.
        if (all.second != kExhausted && all.first <= all.second)
            m_ranges.push_back(Range{all.first, all.second - all.first + 1});
    } else {
        thfAllocItemUnion found;
        if (!index.getAllocItem(key, found) || found.second == 0)
            return;
        const std::uint64_t at = std::uint64_t(index.header()._chains_area_offset) + found.first;
        const std::uint64_t bytes = std::uint64_t(found.second) * kEntry;
        std::unique_ptr<TieFile> own;
        TieFile& file = index.allocFilePtr(own);
        // Checking the chain against the file length first also keeps a damaged count from driving
        // the reserve below.
        if (at + bytes > index.fileLength() || file.seek(static_cast<std::int64_t>(at), TieFile::begin) < 0) {
            TIE_THROW(kUnit, tie::tieError("PositionFlexibleChainOfRanges::PositionFlexibleChainOfRanges cannot "
                                           "seek file '%ls'",
                                           index.fileName().c_str()));
        }
        // Read a piece at a time: a short word's chain is long, and a buffer of its length
        // would cost more to allocate than to fill.
        m_ranges.reserve(found.second);
        std::uint8_t piece[kEntry * kPieceEntries];
        for (std::size_t done = 0; done < found.second;) {
            // The last piece is usually shorter: 1300 entries are read as 512, 512 and 276.
            const std::size_t entries = std::min<std::size_t>(kPieceEntries, found.second - done);
            if (file.read(piece, kEntry, entries) != entries) {
                TIE_THROW(kUnit, tie::tieError("PositionFlexibleChainOfRanges::PositionFlexibleChainOfRanges cannot "
                                               "read block from file '%ls'",
                                               index.fileName().c_str()));
            }
            for (std::size_t i = 0; i < entries; ++i) {
                const std::uint8_t* entry = piece + kEntry * i;
                // An entry of no records or past the last record number covers nothing.
                const std::uint32_t first = velm::byteorder::u32(entry);
                // The fifth byte is the count, at most 255. Clamping keeps each range below
                // kExhausted, so range ends never wrap: a start of 0xFFFFFFFE with a count of 10
                // is cut to 1.
                const std::uint32_t count = std::min<std::uint32_t>(entry[4], kExhausted - first);
                if (count != 0)
                    m_ranges.push_back(Range{first, count});
            }
            done += entries;
        }
        if (!std::is_sorted(m_ranges.begin(), m_ranges.end(), higherFirst))
            std::sort(m_ranges.begin(), m_ranges.end(), higherFirst);
    }
    // From here on, m_current lies within the last range for as long as m_ranges is not empty;
    // next relies on this.
    if (!m_ranges.empty())
        m_current = m_ranges.back().first;
}

PositionFlexibleChainOfRanges::~PositionFlexibleChainOfRanges() = default;

void PositionFlexibleChainOfRanges::next()
{
    if (m_ranges.empty())
        return;
    const Range& lowest = m_ranges.back();
    // True while the range has records left: for start 5 and count 4 it holds at 5, 6 and 7, and
    // fails at 8.
    if (m_current - lowest.first + 1 < lowest.count) {
        ++m_current;
        return;
    }
    // Ranges of a damaged chain may overlap: never go back to a record already passed.
    const std::uint32_t passed = m_current;
    m_ranges.pop_back();
    while (!m_ranges.empty()) {
        const Range& next = m_ranges.back();
        // Compares the range's last record with the one passed. After 8, a range of 7 to 10
        // resumes at 9, while one of 6 to 7 is dropped whole.
        if (next.first + (next.count - 1) > passed) {
            m_current = std::max(next.first, passed + 1);
            return;
        }
        m_ranges.pop_back();
    }
    m_current = kExhausted;
}

std::uint32_t PositionFlexibleChainOfRanges::current() const
{
    return m_current;
}

} // namespace tie_engine
