#pragma once

// The records of a flexible-index lookup in a chain index: the item's chain of record numbers,
// read whole in the constructor. The empty key yields every record of the table.

#include "tie_base/collate.h"
#include "tie_driver/ttr/index/index_flexible.h"
#include "tie_driver/ttr/index/position_flexible.h"

#include <cstdint>
#include <vector>

namespace tie_engine {

class PositionFlexibleChain : public PositionFlexible {
public:
    PositionFlexibleChain(IndexFlexible& index, const tie::Collate::SortKey& key, const thfAllocItem& root);
    ~PositionFlexibleChain() override;

    void next() override;
    std::uint32_t current() const override;

private:
    std::vector<std::uint32_t> m_records; // descending: the current one is the last
    // The empty key: every record up to m_last, counted rather than listed.
    bool m_all;
    std::uint32_t m_current;
    std::uint32_t m_last;
};

} // namespace tie_engine
