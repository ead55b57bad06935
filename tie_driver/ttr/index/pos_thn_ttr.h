#pragma once

// The record numbers of one hashed-index lookup in a file of 4-byte entries, ascending.

#include "tie_driver/ttr/index/slot_position.h"

#include <cstdint>

namespace tie_engine {

class posThnTtr : public SlotPosition<std::uint32_t> {
public:
    // Reads the slot of the key (thnKey of the key columns' values) from the index's kept file,
    // or opens the file for this lookup alone.
    posThnTtr(const indexThnTtr& index, std::uint64_t key);
    ~posThnTtr() override;

protected:
    void readKey(std::uint64_t key) override;
};

} // namespace tie_engine
