#pragma once

// The records of a flexible-index lookup in a words index: the item's chain of record ranges
// (each {first record, count}), read whole in the constructor and walked from the lowest. The
// empty key yields every record of the table.

#include "tie_base/collate.h"
#include "tie_driver/ttr/index/index_flexible.h"
#include "tie_driver/ttr/index/position_flexible.h"

#include <cstdint>
#include <vector>

namespace tie_engine {

class PositionFlexibleChainOfRanges : public PositionFlexible {
public:
    struct Range {
        std::uint32_t first;
        std::uint32_t count; // 1 to 255 as stored; the empty key's one range may be longer
    };

    PositionFlexibleChainOfRanges(IndexFlexible& index, const tie::Collate::SortKey& key, const thfAllocItem& root);
    ~PositionFlexibleChainOfRanges() override;

    void next() override;
    std::uint32_t current() const override;

private:
    std::vector<Range> m_ranges; // descending: the current one is the last
    std::uint32_t m_current;
};

} // namespace tie_engine
