/*
 * Packs unsigned integers into fixed-width, little-endian payloads and unpacks them. Widths come
 * from the column types alone, so the normal and huge forms are the same, and the length arguments
 * of the constructor and init() are ignored.
 */
#include "tie_driver/tth/tth_parser_int.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "tie_base/tie_error.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\tth\\src\\tth_parser_int";

struct Limit {
    tthColType type;
    std::uint32_t largest;
    const char* message;
};

// Signed types take only their non-negative half, as values are passed unsigned. A type without an
// entry here is not range-checked.
constexpr Limit kLimits[] = {
    {tth_char, 0x7F, "TthFile::payloadWrite tth_char exceeds"},
    {tth_uchar, 0xFF, "TthFile::payloadWrite tth_uchar exceeds"},
    {tth_short, 0x7FFF, "TthFile::payloadWrite tth_short exceeds"},
    {tth_ushort, 0xFFFF, "TthFile::payloadWrite tth_ushort exceeds"},
    {tth_3uchar, 0xFFFFFF, "TthFile::payloadWrite tth_3uchar exceeds"},
    {tth_int, 0x7FFFFFFF, "TthFile::payloadWrite tth_int exceeds"},
};

} // namespace

TthParserInt::TthParserInt(std::uint16_t, std::uint16_t) {}

void TthParserInt::init(std::uint16_t, std::uint16_t) {}

// A key size of 0 marks a type that has no integer width.
bool TthParserInt::isTypeSupported(tthColType type) const
{
    return Tth::keySize(type) != 0;
}

std::uint32_t TthParserInt::payloadSize(const Columns& columns) const
{
    std::uint32_t size = 0;
    for (const Tth::Info& column : columns)
        size += Tth::keySize(column.type);
    return size;
}

std::uint32_t TthParserInt::payloadSizeHuge(const Columns& columns) const
{
    return payloadSize(columns);
}

// The payload must hold payloadSize(columns) bytes, as no length is passed to check against. The
// bytes 0x34 0x12 in a 2-byte column give 0x1234, and nothing is sign-extended.
std::vector<unsigned int> TthParserInt::payloadRead(const Columns& columns, const std::uint8_t* payload) const
{
    std::vector<unsigned int> values;
    values.reserve(columns.size());
    for (const Tth::Info& column : columns) {
        const unsigned width = Tth::keySize(column.type);
        std::uint32_t value = 0;
        for (unsigned i = 0; i < width; ++i)
            value |= std::uint32_t(payload[i]) << (8 * i);
        values.push_back(value);
        payload += width;
    }
    return values;
}

std::vector<unsigned int> TthParserInt::payloadReadHuge(const Columns& columns, const std::uint8_t* payload) const
{
    return payloadRead(columns, payload);
}

// Writes the columns without gaps, so area needs payloadSize(columns) bytes. Values beyond the
// number of columns are ignored.
void TthParserInt::payloadWrite(const Columns& columns, const std::vector<unsigned int>& values,
                                std::uint8_t* area) const
{
    if (values.size() < columns.size())
        TIE_THROW(kUnit, velm::exception("TthFile::payloadWrite fewer values than data columns"));
    // All values are checked before the first byte is written, so a refused record leaves the area
    // unchanged.
    for (std::size_t i = 0; i < columns.size(); ++i)
        for (const Limit& limit : kLimits)
            if (columns[i].type == limit.type && values[i] > limit.largest)
                TIE_THROW(kUnit, velm::exception("%s", limit.message));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const unsigned width = Tth::keySize(columns[i].type);
        velm::byteorder::put(area, values[i], width);
        area += width;
    }
}

void TthParserInt::payloadWriteHuge(const Columns& columns, const std::vector<unsigned int>& values,
                                    std::uint8_t* area) const
{
    payloadWrite(columns, values, area);
}

} // namespace tie_engine
