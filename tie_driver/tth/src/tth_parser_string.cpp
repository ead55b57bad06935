/*
 * Packs 7-bit strings into a payload of fixed length and reads them back. No lengths are stored:
 * the top bit marks the last character of each value, and the rest of the payload is zero. Normal
 * and huge payloads share one reader and one writer and differ only in their length limit.
 */
#include "tie_driver/tth/tth_parser_string.h"

#include "common/exception.h"
#include "tie_base/tie_error.h"
#include "tie_driver/tth/src/tth_advice.h"

#include <algorithm>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\tth\\src\\tth_parser_string";
// Alone it stands for an empty value, otherwise it is added to the last character: "AB" becomes
// 0x41 0xC2.
constexpr std::uint8_t kLastByte = 0x80;

} // namespace

TthParserString::TthParserString(std::uint16_t len, std::uint16_t lenHuge) : _len(len), _lenHuge(lenHuge) {}

// A parser built with lengths of 0 can't hold even one empty value, so the real lengths must be
// set before payloads are handled.
void TthParserString::init(std::uint16_t len, std::uint16_t lenHuge)
{
    _len = len;
    _lenHuge = lenHuge;
}

bool TthParserString::staticIsTypeSupported(tthColType type) { return type == tth_ascii; }

std::vector<std::string> TthParserString::payloadRead(const Columns& columns, const std::uint8_t* payload) const
{
    return read(columns, payload, _len);
}

std::vector<std::string> TthParserString::payloadReadHuge(const Columns& columns, const std::uint8_t* payload) const
{
    return read(columns, payload, _lenHuge);
}

std::vector<std::string> TthParserString::read(const Columns& columns, const std::uint8_t* payload,
                                               std::uint16_t limit) const
{
    std::vector<std::string> values;
    values.reserve(columns.size());
    std::size_t position = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string value;
        // An empty value has no character to carry the mark, so its lone byte is taken before the
        // character loop, which would turn it into a string with one zero character.
        if (position < limit && payload[position] == kLastByte) {
            ++position;
        } else {
            bool ended = false;
            while (position < limit && !ended) {
                const std::uint8_t byte = payload[position++];
                ended = (byte & kLastByte) != 0;
                value += static_cast<char>(byte & 0x7F);
            }
            // The limit was reached without an end mark; without this check a damaged payload
            // would give a cut-off value.
            if (!ended)
                TIE_THROW(kUnit, velm::exception("TthParserString::payloadRead tth_ascii value runs past the payload"));
        }
        values.push_back(std::move(value));
    }
    return values;
}

void TthParserString::payloadWrite(const Columns& columns, const std::vector<std::string>& values,
                                   std::uint8_t* area) const
{
    write(columns, values, area, _len);
}

void TthParserString::payloadWriteHuge(const Columns& columns, const std::vector<std::string>& values,
                                       std::uint8_t* area) const
{
    write(columns, values, area, _lenHuge);
}

// area must have room for limit bytes, because the unused rest is filled too. All checks come
// before the first byte is written.
void TthParserString::write(const Columns& columns, const std::vector<std::string>& values, std::uint8_t* area,
                            std::uint16_t limit) const
{
    if (values.size() < columns.size())
        TIE_THROW(kUnit, velm::exception("TthParserString::payloadWrite fewer values than data columns"));
    std::size_t needed = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string& value = values[i];
        // The top bit is the end mark, so a character that already has it would split the value on
        // reading.
        if (std::any_of(value.begin(), value.end(), [](char c) { return (static_cast<std::uint8_t>(c) & 0x80) != 0; }))
            TIE_THROW(kUnit, velm::exception("TthParserString::payloadWrite tth_ascii value is not 7-bit"));
        // An empty value still takes one byte: "AB", "" and "C" need 2 + 1 + 1 = 4.
        needed += std::max<std::size_t>(1, value.size());
    }
    if (needed > limit)
        TIE_THROW(kUnit, velm::exception("TthParserString::payloadWrite tth_ascii exceeds limit"));
    std::uint8_t* const end = area + limit;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string& value = values[i];
        if (value.empty()) {
            *area++ = kLastByte;
            continue;
        }
        for (const char c : value)
            *area++ = static_cast<std::uint8_t>(c);
        // The value has at least one character here, so this is its own last byte and not the
        // previous value's.
        area[-1] |= kLastByte;
    }
    std::fill(area, end, 0);
}

// Counts bytes as write() does, so true means the values would exceed the normal length. With a
// length of 4, "AB", "" and "C" still fit and one more character makes them huge.
bool TthParserString::isHuge(const std::vector<std::string>& values) const
{
    std::size_t needed = 0;
    for (const std::string& value : values)
        needed += std::max<std::size_t>(1, value.size());
    return needed > _len;
}

std::uint16_t TthParserString::adviceThreshold(const Columns& columns, const std::vector<std::uint32_t>& histogram)
{
    return tie_engine::adviceThreshold(columns, histogram, tth_ascii, kUnit,
                                       "TthParserString::adviceThreshold type not supported");
}

} // namespace tie_engine
