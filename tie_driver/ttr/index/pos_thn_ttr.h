#pragma once

// The record numbers of one hashed-index lookup in a file of 4-byte entries, ascending.

#include "tie_driver/ttr/index/slot_position.h"

#include <cstdint>
#include <vector>

namespace tie_engine {

class indexThnTtr;

class posThnTtr : public SlotPosition<std::uint32_t> {
public:
    // Reads the slot of the key columns' values (in key order) from the index's kept file, or
    // opens the file for this lookup alone.
    posThnTtr(const indexThnTtr& index, const std::vector<std::uint32_t>& values);
    ~posThnTtr() override;
};

} // namespace tie_engine
