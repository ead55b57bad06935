#pragma once

// What the writer of a lookup-table file keeps per slot between its key pass and its write
// pass: the number of records still to come for the slot and the parts of the first key that
// was announced for it. The items lie in a temporary file, slot i at i × length(key columns):
// a u32 count, then every key part as a u32, little-endian.

#include "tie_driver/tth/src/tth_area.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tie_engine {

class TthTempItem {
public:
    static std::uint32_t length(std::size_t keyColumns) { return static_cast<std::uint32_t>(4 + 4 * keyColumns); }

    // Throws "TthTempItem::read cannot read data" (or "cannot seek file") when the item cannot
    // be read; the key gets as many parts as there are key columns.
    void read(TthArea& area, std::uint32_t slot, std::size_t keyColumns);
    // Throws "TthTempItem::write cannot write data" (or "cannot seek file").
    void write(TthArea& area, std::uint32_t slot) const;

    std::uint32_t count = 0;
    std::vector<std::uint32_t> key;
};

} // namespace tie_engine
