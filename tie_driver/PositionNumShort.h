#pragma once

// The record numbers of one hashed-index lookup in a file of 2-byte entries, ascending.

#include "bss/rovenna_export.h"
#include "tie_driver/position_ttr.h"

#include <cstdint>
#include <vector>

namespace tie_engine {

class indexThnTtr;

class ROVENNA_EXPORT PositionNumShort : public positionTtr {
public:
    // As posThnTtr, for the 2-byte variant.
    PositionNumShort(const indexThnTtr& index, const std::vector<std::uint32_t>& values);
    ~PositionNumShort() override;

    void next() override;
    std::uint32_t current() const override;

private:
    std::vector<std::uint16_t> m_records; // descending: the current one is the last
};

} // namespace tie_engine
