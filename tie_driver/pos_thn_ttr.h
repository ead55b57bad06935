#pragma once

// The record numbers of one hashed-index lookup in a file of 4-byte entries, ascending.

#include "bss/rovenna_export.h"
#include "tie_driver/position_ttr.h"

#include <cstdint>
#include <vector>

namespace tie_engine {

class indexThnTtr;

class ROVENNA_EXPORT posThnTtr : public positionTtr {
public:
    // Reads the slot of the key columns' values (in key order) from the index's kept file, or
    // opens the file for this lookup alone.
    posThnTtr(const indexThnTtr& index, const std::vector<std::uint32_t>& values);
    ~posThnTtr() override;

    void next() override;
    std::uint32_t current() const override;

private:
    std::vector<std::uint32_t> m_records; // descending: the current one is the last
};

} // namespace tie_engine
