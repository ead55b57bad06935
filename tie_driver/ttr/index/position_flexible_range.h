#pragma once

// The records of a flexible-index lookup in a range index: every record from the item's first to
// its last, which is exact only for a table stored in the order of the column.

#include "tie_base/collate.h"
#include "tie_driver/ttr/index/position_flexible.h"

#include <cstdint>

namespace tie_engine {

class PositionFlexibleRange : public PositionFlexible {
public:
    // With extend, the range starts earlier by the key's length in bytes (not below record 0).
    PositionFlexibleRange(IndexFlexible& index, const tie::Collate::SortKey& key, bool extend);
    ~PositionFlexibleRange() override;

    void next() override;
    std::uint32_t current() const override;

private:
    std::uint32_t m_current;
    std::uint32_t m_last;
};

} // namespace tie_engine
