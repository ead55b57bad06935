#pragma once

// The record numbers of one hashed-index lookup in a file of 2-byte entries, ascending.

#include "tie_driver/ttr/index/slot_position.h"

#include <cstdint>

namespace tie_engine {

class PositionNumShort : public SlotPosition<std::uint16_t> {
public:
    // As posThnTtr, for the 2-byte variant.
    PositionNumShort(const indexThnTtr& index, std::uint64_t key);
    ~PositionNumShort() override;

protected:
    void readKey(std::uint64_t key) override;
};

} // namespace tie_engine
