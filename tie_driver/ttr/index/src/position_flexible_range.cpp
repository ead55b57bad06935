/*
 * Walks the inclusive range of numbers a flexible index yields for one sort key, upward, until the
 * position becomes kExhausted.
 */
#include "tie_driver/ttr/index/position_flexible_range.h"

#include "tie_driver/ttr/index/index_flexible.h"

namespace tie_engine {

PositionFlexibleRange::PositionFlexibleRange(IndexFlexible& index, const tie::Collate::SortKey& key, bool extend)
    : PositionFlexible(index), m_current(kExhausted), m_last(0)
{
    thfAllocItemUnion found;
    if (!index.getAllocItem(key, found))
        return;
    m_current = found.first;
    m_last = found.second;
    // Moves the start down by the selector size, stopping at 0: with size 3, a first item of 10
    // becomes 7 and one of 2 becomes 0.
    if (extend) {
        const std::size_t back = key.selectorSize();
        m_current = back >= m_current ? 0 : m_current - static_cast<std::uint32_t>(back);
    }
    if (m_current > m_last)
        m_current = kExhausted;
}

PositionFlexibleRange::~PositionFlexibleRange() = default;

void PositionFlexibleRange::next()
{
    if (m_current == kExhausted)
        return;
    m_current = m_current < m_last ? m_current + 1 : kExhausted;
}

std::uint32_t PositionFlexibleRange::current() const
{
    return m_current;
}

} // namespace tie_engine
