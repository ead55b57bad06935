#include "tie_driver/ttw_col_header.h"

#include <algorithm>
#include <cstring>

namespace tie_engine {

namespace {

void putU32(unsigned char* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t getU32(const unsigned char* in)
{
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

void putText(unsigned char* out, std::size_t bytes, const std::string& text)
{
    std::memset(out, 0, bytes);
    std::memcpy(out, text.data(), std::min(text.size(), bytes - 1));
}

std::string getText(const unsigned char* in, std::size_t bytes)
{
    const auto* begin = reinterpret_cast<const char*>(in);
    return std::string(begin, std::find(begin, begin + bytes, '\0'));
}

} // namespace

void ttwHeader::write(unsigned char* out) const
{
    putU32(out, magic);
    putU32(out + 4, records);
    putU32(out + 8, columns);
    putU32(out + 12, recordSize);
    putU32(out + 16, recordOffset);
}

ttwHeader ttwHeader::read(const unsigned char* in)
{
    ttwHeader header;
    header.magic = getU32(in);
    header.records = getU32(in + 4);
    header.columns = getU32(in + 8);
    header.recordSize = getU32(in + 12);
    header.recordOffset = getU32(in + 16);
    return header;
}

void ttwColHeader::write(unsigned char* out) const
{
    putU32(out, type);
    out[4] = notNull;
    putU32(out + 5, size);
    putU32(out + 9, offset);
    putText(out + 13, kNameBytes, name);
    putText(out + 13 + kNameBytes, kCodingBytes, coding);
}

ttwColHeader ttwColHeader::read(const unsigned char* in)
{
    ttwColHeader column;
    column.type = getU32(in);
    column.notNull = in[4];
    column.size = getU32(in + 5);
    column.offset = getU32(in + 9);
    column.name = getText(in + 13, kNameBytes);
    column.coding = getText(in + 13 + kNameBytes, kCodingBytes);
    return column;
}

} // namespace tie_engine
