#pragma once

// The 64-bit data values of one lookup in a compact hashed index, ascending. Each describes one
// record: bits 0-31 the first data column, bits 32-47 the low 16 bits of the second, bits 48-62
// a check of the key, (K0 | (K1 & 0xFF) << 8) & 0x7FFF, by which a caller can tell the records
// of its own key from others sharing the slot.


#include <cstdint>
#include <vector>

namespace tie_engine {

class indexThnTtr;

class PositionData {
public:
    static constexpr std::uint64_t kExhausted = ~std::uint64_t(0);

    // The index must be kept open (frequentUse); fails with "must be persistently open" else.
    PositionData(const indexThnTtr& index, std::uint32_t value1, std::uint32_t value2);
    ~PositionData();

    void next();
    // The smallest value not yet passed, or kExhausted.
    std::uint64_t current() const;

private:
    std::vector<std::uint64_t> m_values; // descending: the current one is the last
};

} // namespace tie_engine
