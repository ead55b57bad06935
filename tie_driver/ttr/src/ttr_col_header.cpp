#include "tie_driver/ttr/ttr_col_header.h"

#include "common/byte_order.h"
#include "tie_base/atom.h"

#include <algorithm>
#include <cstring>

namespace tie_engine {

namespace {

void putUnits(unsigned char* out, std::size_t units, const std::u16string& text)
{
    std::memset(out, 0, 2 * units);
    for (std::size_t i = 0; i < std::min(text.size(), units - 1); ++i)
        velm::byteorder::put16(out + 2 * i, text[i]);
}

// Up to the first zero unit, or the whole field when it has none.
std::u16string getUnits(const unsigned char* in, std::size_t units)
{
    std::u16string text;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = velm::byteorder::u16(in + 2 * i);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

} // namespace

void ttrHeader::write(unsigned char* out) const
{
    velm::byteorder::put32(out, magic);
    velm::byteorder::put32(out + 4, magicInstance);
    velm::byteorder::put32(out + 8, records);
    velm::byteorder::put32(out + 12, columns);
    velm::byteorder::put32(out + 16, recordSize);
    velm::byteorder::put32(out + 20, dataOffset);
    velm::byteorder::put32(out + 24, endOfData);
    putUnits(out + 28, kUserNameUnits, userName);
}

ttrHeader ttrHeader::read(const unsigned char* in)
{
    ttrHeader header;
    header.magic = velm::byteorder::u32(in);
    header.magicInstance = velm::byteorder::u32(in + 4);
    header.records = velm::byteorder::u32(in + 8);
    header.columns = velm::byteorder::u32(in + 12);
    header.recordSize = velm::byteorder::u32(in + 16);
    header.dataOffset = velm::byteorder::u32(in + 20);
    header.endOfData = velm::byteorder::u32(in + 24);
    header.userName = getUnits(in + 28, kUserNameUnits);
    return header;
}

void ttrColumnHeader::write(unsigned char* out) const
{
    velm::byteorder::put32(out, type);
    velm::byteorder::put32(out + 4, size);
    velm::byteorder::put32(out + 8, offset);
    velm::byteorder::put32(out + 12, flags);
    velm::byteorder::putText(out + 16, kNameBytes, name);
    velm::byteorder::putText(out + 16 + kNameBytes, kCodecBytes, codec);
    putUnits(out + 16 + kNameBytes + kCodecBytes, kUserNameUnits, userName);
}

std::uint32_t ttrColumnHeader::fixedWidth(std::uint32_t type)
{
    switch (type) {
    case tie::_int:
    case tie::_uint:
    case tie::_3char:
    case tie::_3uchar:
        return 4;
    case tie::_longlong:
    case tie::_ulonglong:
    case tie::_double:
        return 8;
    case tie::_short:
    case tie::_ushort:
        return 2;
    case tie::_char:
    case tie::_uchar:
        return 1;
    case ttr3char:
    case ttr3uchar:
        return 3;
    default:
        return 0;
    }
}

ttrColumnHeader ttrColumnHeader::read(const unsigned char* in)
{
    ttrColumnHeader column;
    column.type = velm::byteorder::u32(in);
    column.size = velm::byteorder::u32(in + 4);
    column.offset = velm::byteorder::u32(in + 8);
    column.flags = velm::byteorder::u32(in + 12);
    column.name = velm::byteorder::text(in + 16, kNameBytes);
    column.codec = velm::byteorder::text(in + 16 + kNameBytes, kCodecBytes);
    column.userName = getUnits(in + 16 + kNameBytes + kCodecBytes, kUserNameUnits);
    return column;
}

} // namespace tie_engine
