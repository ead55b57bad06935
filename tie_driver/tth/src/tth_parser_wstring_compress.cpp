/*
 * Turns a row of wide strings into one fixed-length compressed payload and back. Writing encodes
 * the strings one after another into a single stream, shortens it and pads it with zeros up to a
 * limit; reading expands a copy and decodes in the same order. The normal and huge entry points
 * differ only in which stored length they pass on. The reader takes the payload length from the
 * parser and the number of strings from the columns, so both must match what the writer used.
 */
#include "tie_driver/tth/tth_parser_wstring_compress.h"

#include "common/exception.h"
#include "tie_base/tie_error.h"
#include "tie_driver/codebook/compress_can_huff.h"
#include "tie_driver/tth/src/tth_advice.h"

#include <algorithm>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\tth\\src\\tth_parser_wstring_compress";

} // namespace

TthParserWstringCompress::TthParserWstringCompress(std::uint16_t len, std::uint16_t lenHuge, ACompress& codec)
    : _len(len), _lenHuge(lenHuge), _codec(codec)
{
}

void TthParserWstringCompress::init(std::uint16_t len, std::uint16_t lenHuge)
{
    // Later reads and writes use these lengths at once, so they have to be those of the file being
    // handled.
    _len = len;
    _lenHuge = lenHuge;
}

bool TthParserWstringCompress::staticIsTypeSupported(tthColType type) { return type == tth_wstring; }

PackedData TthParserWstringCompress::pack(const std::vector<std::wstring>& values, std::size_t count) const
{
    PackedData packed;
    std::uint32_t position = 0;
    // Each call moves position on to where the next string starts, and its final value tells
    // shorten how much of the stream is in use.
    for (std::size_t i = 0; i < count; ++i)
        _codec.encode(packed, values[i], position);
    CompressCanHuff::shorten(packed, position);
    return packed;
}

std::vector<std::wstring> TthParserWstringCompress::payloadRead(const Columns& columns,
                                                                const std::uint8_t* payload) const
{
    return read(columns, payload, _len);
}

std::vector<std::wstring> TthParserWstringCompress::payloadReadHuge(const Columns& columns,
                                                                    const std::uint8_t* payload) const
{
    return read(columns, payload, _lenHuge);
}

std::vector<std::wstring> TthParserWstringCompress::read(const Columns& columns, const std::uint8_t* payload,
                                                         std::uint16_t length) const
{
    // Copies exactly length bytes, however few the strings need, so the caller's buffer must hold
    // that many.
    PackedData packed(std::vector<std::uint8_t>(payload, payload + length));
    CompressCanHuff::expand(packed);
    std::vector<std::wstring> values;
    values.reserve(columns.size());
    std::uint32_t position = 0;
    for (std::size_t i = 0; i < columns.size(); ++i)
        values.push_back(_codec.decode(packed, position));
    return values;
}

void TthParserWstringCompress::payloadWrite(const Columns& columns, const std::vector<std::wstring>& values,
                                            std::uint8_t* area) const
{
    write(columns, values, area, _len);
}

void TthParserWstringCompress::payloadWriteHuge(const Columns& columns, const std::vector<std::wstring>& values,
                                                std::uint8_t* area) const
{
    write(columns, values, area, _lenHuge);
}

void TthParserWstringCompress::write(const Columns& columns, const std::vector<std::wstring>& values,
                                     std::uint8_t* area, std::uint16_t limit) const
{
    // Extra values are ignored, but pack indexes values up to the column count, so too few would
    // run past the end.
    if (values.size() < columns.size())
        TIE_THROW(kUnit, velm::exception("TthParserWstringCompress::payloadWrite fewer values than data columns"));
    const PackedData packed = pack(values, columns.size());
    // Checked before area is touched, so a row that does not fit leaves it unchanged.
    if (packed.size() > limit)
        TIE_THROW(kUnit, velm::exception("TthParserWstringCompress::payloadWrite tth_wstring exceeds limit"));
    std::copy(packed.bytes().begin(), packed.bytes().end(), area);
    // With a limit of 16 and 11 packed bytes, the last 5 become zero.
    std::fill(area + packed.size(), area + limit, 0);
}

bool TthParserWstringCompress::isHuge(const std::vector<std::wstring>& values) const
{
    // Does the full packing just to learn the size; a result of exactly _len bytes is still
    // normal.
    return pack(values, values.size()).size() > _len;
}

std::uint16_t TthParserWstringCompress::adviceThreshold(const Columns& columns,
                                                        const std::vector<std::uint32_t>& histogram, const ACompress&)
{
    return tie_engine::adviceThreshold(columns, histogram, tth_wstring, kUnit,
                                       "TthParserWstringCompress::adviceThreshold type not supported");
}

} // namespace tie_engine
