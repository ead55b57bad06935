#pragma once

// Payloads of wide strings compressed with a code book: the values of all data columns encoded
// one after another into one bit stream, turned into bytes (CompressCanHuff::shorten) and padded
// with zero bytes to the area's length. Entries in slots and chains use the normal length,
// worst-case items the huge length.

#include "tie_driver/codebook/a_compress.h"
#include "tie_driver/tth/tth.h"

#include <string>
#include <vector>

namespace tie_engine {

class TthParserWstringCompress {
public:
    using Columns = std::vector<Tth::Info>;

    // The codec must outlive the parser.
    TthParserWstringCompress(std::uint16_t len, std::uint16_t lenHuge, ACompress& codec);

    void init(std::uint16_t len, std::uint16_t lenHuge);
    std::uint16_t getLen() const { return _len; }
    std::uint16_t getLenHuge() const { return _lenHuge; }

    static bool staticIsTypeSupported(tthColType type);
    bool isTypeSupported(tthColType type) const { return staticIsTypeSupported(type); }
    std::uint32_t payloadSize(const Columns& columns) const { return _len; }
    std::uint32_t payloadSizeHuge(const Columns& columns) const { return _lenHuge; }
    std::vector<std::wstring> payloadRead(const Columns& columns, const std::uint8_t* payload) const;
    std::vector<std::wstring> payloadReadHuge(const Columns& columns, const std::uint8_t* payload) const;
    // Throw velm::exception, writing nothing, when the packed values do not fit the area; callers
    // test isHuge first and give such values to worst-case items.
    void payloadWrite(const Columns& columns, const std::vector<std::wstring>& values, std::uint8_t* area) const;
    void payloadWriteHuge(const Columns& columns, const std::vector<std::wstring>& values,
                          std::uint8_t* area) const;
    bool isHuge(const std::vector<std::wstring>& values) const;

    // As TthParserString::adviceThreshold; the codec takes no part in it.
    static std::uint16_t adviceThreshold(const Columns& columns, const std::vector<std::uint32_t>& histogram,
                                         const ACompress& codec);

private:
    PackedData pack(const std::vector<std::wstring>& values, std::size_t count) const;
    std::vector<std::wstring> read(const Columns& columns, const std::uint8_t* payload, std::uint16_t length) const;
    void write(const Columns& columns, const std::vector<std::wstring>& values, std::uint8_t* area,
               std::uint16_t limit) const;

    std::uint16_t _len;
    std::uint16_t _lenHuge;
    ACompress& _codec;
};

} // namespace tie_engine
