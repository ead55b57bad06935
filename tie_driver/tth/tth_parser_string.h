#pragma once

// Payloads of short 7-bit ASCII strings: each data column's value byte by byte, bit 7 set on its
// last byte; an empty value is the single byte 0x80; zero bytes fill the rest of the area.
// Entries in slots and chains use the normal length, worst-case items the huge length.

#include "tie_driver/tth/tth.h"

#include <string>
#include <vector>

namespace tie_engine {

class TthParserString {
public:
    using Columns = std::vector<Tth::Info>;

    TthParserString(std::uint16_t len, std::uint16_t lenHuge);

    void init(std::uint16_t len, std::uint16_t lenHuge);
    std::uint16_t getLen() const { return _len; }
    std::uint16_t getLenHuge() const { return _lenHuge; }

    static bool staticIsTypeSupported(tthColType type);
    bool isTypeSupported(tthColType type) const { return staticIsTypeSupported(type); }
    std::uint32_t payloadSize(const Columns& columns) const { return _len; }
    std::uint32_t payloadSizeHuge(const Columns& columns) const { return _lenHuge; }
    // Read at most the area's length; a value that runs past it throws velm::exception.
    std::vector<std::string> payloadRead(const Columns& columns, const std::uint8_t* payload) const;
    std::vector<std::string> payloadReadHuge(const Columns& columns, const std::uint8_t* payload) const;
    // Throw velm::exception, writing nothing, when the values need more than the area or a value
    // holds a byte with bit 7 set (it would end the value early).
    void payloadWrite(const Columns& columns, const std::vector<std::string>& values, std::uint8_t* area) const;
    void payloadWriteHuge(const Columns& columns, const std::vector<std::string>& values, std::uint8_t* area) const;
    bool isHuge(const std::vector<std::string>& values) const;

    // The normal payload length that makes a file smallest, from a histogram whose element s
    // counts the entries that need s bytes.
    static std::uint16_t adviceThreshold(const Columns& columns, const std::vector<std::uint32_t>& histogram);

private:
    std::vector<std::string> read(const Columns& columns, const std::uint8_t* payload, std::uint16_t limit) const;
    void write(const Columns& columns, const std::vector<std::string>& values, std::uint8_t* area,
               std::uint16_t limit) const;

    std::uint16_t _len;
    std::uint16_t _lenHuge;
};

} // namespace tie_engine
