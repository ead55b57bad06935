/*
 * Converts the table header and the column headers between structs and a fixed byte layout. The
 * write and read of a type repeat the same offsets, so a change to one has to be made in the
 * other. Text fields are cut and padded with zeros when written, while reading also accepts a
 * field filled to its last place. No buffer size is passed: the caller must provide room for the
 * whole layout.
 */
#include "tie_driver/ttr_col_header.h"

#include "tie_driver/src/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace tie_engine {

namespace {

// Clearing the field first gives the text its terminator and leaves no stale bytes behind it. A
// 4-byte field given "abcdef" holds "abc" and a zero. The field must have at least one byte, or
// bytes - 1 wraps around.
void putText(unsigned char* out, std::size_t bytes, const std::string& text)
{
    std::memset(out, 0, bytes);
    std::memcpy(out, text.data(), std::min(text.size(), bytes - 1));
}

std::string getText(const unsigned char* in, std::size_t bytes)
{
    const auto* begin = reinterpret_cast<const char*>(in);
    // Without a zero the search ends at the field's end, so the text is the whole field and
    // nothing beyond it is read.
    return std::string(begin, std::find(begin, begin + bytes, '\0'));
}

// The size counts 16-bit units, so the field takes twice as many bytes; the last unit stays zero
// as terminator.
void putUnits(unsigned char* out, std::size_t units, const std::u16string& text)
{
    std::memset(out, 0, 2 * units);
    for (std::size_t i = 0; i < std::min(text.size(), units - 1); ++i)
        byteorder::put16(out + 2 * i, text[i]);
}

// Up to the first zero unit, or the whole field when it has none.
std::u16string getUnits(const unsigned char* in, std::size_t units)
{
    std::u16string text;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = byteorder::u16(in + 2 * i);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

} // namespace

// Seven 32-bit fields fill bytes 0 to 27, and the user name follows, which makes 28 + 2 *
// kUserNameUnits bytes.
void ttrHeader::write(unsigned char* out) const
{
    byteorder::put32(out, magic);
    byteorder::put32(out + 4, magicInstance);
    byteorder::put32(out + 8, records);
    byteorder::put32(out + 12, columns);
    byteorder::put32(out + 16, recordSize);
    byteorder::put32(out + 20, dataOffset);
    byteorder::put32(out + 24, endOfData);
    putUnits(out + 28, kUserNameUnits, userName);
}

ttrHeader ttrHeader::read(const unsigned char* in)
{
    ttrHeader header;
    // The magic is taken over as it stands; nothing here compares it with an expected value.
    header.magic = byteorder::u32(in);
    header.magicInstance = byteorder::u32(in + 4);
    header.records = byteorder::u32(in + 8);
    header.columns = byteorder::u32(in + 12);
    header.recordSize = byteorder::u32(in + 16);
    header.dataOffset = byteorder::u32(in + 20);
    header.endOfData = byteorder::u32(in + 24);
    header.userName = getUnits(in + 28, kUserNameUnits);
    return header;
}

// Takes 16 + kNameBytes + kCodecBytes + 2 * kUserNameUnits bytes. The later offsets are sums of
// the field sizes, so changing one of these constants moves the fields behind it.
void ttrColumnHeader::write(unsigned char* out) const
{
    byteorder::put32(out, type);
    byteorder::put32(out + 4, size);
    byteorder::put32(out + 8, offset);
    byteorder::put32(out + 12, flags);
    putText(out + 16, kNameBytes, name);
    putText(out + 16 + kNameBytes, kCodecBytes, codec);
    putUnits(out + 16 + kNameBytes + kCodecBytes, kUserNameUnits, userName);
}

ttrColumnHeader ttrColumnHeader::read(const unsigned char* in)
{
    ttrColumnHeader column;
    column.type = byteorder::u32(in);
    column.size = byteorder::u32(in + 4);
    column.offset = byteorder::u32(in + 8);
    column.flags = byteorder::u32(in + 12);
    column.name = getText(in + 16, kNameBytes);
    column.codec = getText(in + 16 + kNameBytes, kCodecBytes);
    column.userName = getUnits(in + 16 + kNameBytes + kCodecBytes, kUserNameUnits);
    return column;
}

} // namespace tie_engine
