#pragma once

// Payloads of unsigned integers: each data column's value in the column's width (1, 2, 3 or 4
// bytes), little-endian, one after another; a 3-byte value is its low 16 bits and then bits 16
// to 23. Signed types hold only their non-negative range. Normal and huge payloads are the same.

#include "tie_driver/tth/tth.h"

#include <vector>

namespace tie_engine {

class TthParserInt {
public:
    using Columns = std::vector<Tth::Info>;

    explicit TthParserInt(std::uint16_t len = 0, std::uint16_t lenHuge = 0);

    void init(std::uint16_t len, std::uint16_t lenHuge);
    std::uint16_t getLen() const { return 0; }
    std::uint16_t getLenHuge() const { return 0; }

    bool isTypeSupported(tthColType type) const;
    std::uint32_t payloadSize(const Columns& columns) const;
    std::uint32_t payloadSizeHuge(const Columns& columns) const;
    std::vector<unsigned int> payloadRead(const Columns& columns, const std::uint8_t* payload) const;
    std::vector<unsigned int> payloadReadHuge(const Columns& columns, const std::uint8_t* payload) const;
    // Throws velm::exception for a value above its column type's largest value, writing nothing.
    void payloadWrite(const Columns& columns, const std::vector<unsigned int>& values, std::uint8_t* area) const;
    void payloadWriteHuge(const Columns& columns, const std::vector<unsigned int>& values, std::uint8_t* area) const;
    bool isHuge(const std::vector<unsigned int>& values) const { return false; }
};

} // namespace tie_engine
