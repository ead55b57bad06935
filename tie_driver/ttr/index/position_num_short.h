#pragma once

// The record numbers of one hashed-index lookup in a file of 2-byte entries, ascending.

#include "tie_driver/ttr/index/slot_position.h"

#include <cstdint>
#include <vector>

namespace tie_engine {

class indexThnTtr;

class PositionNumShort : public SlotPosition<std::uint16_t> {
public:
    // As posThnTtr, for the 2-byte variant.
    PositionNumShort(const indexThnTtr& index, const std::vector<std::uint32_t>& values);
    ~PositionNumShort() override;
};

} // namespace tie_engine
