/*
 * Converts the table header and the column headers between their structs and the fixed byte layout
 * of the file. A write and its read use the same offsets, so the two must change together. Neither
 * read judges the values; relationTtb2W::readTable does that.
 */
#include "tie_driver/ttw/ttw_col_header.h"

#include "common/byte_order.h"

namespace tie_engine {

void ttwHeader::write(unsigned char* out) const
{
    velm::byteorder::put32(out, magic);
    velm::byteorder::put32(out + 4, records);
    velm::byteorder::put32(out + 8, columns);
    velm::byteorder::put32(out + 12, recordSize);
    velm::byteorder::put32(out + 16, recordOffset);
}

ttwHeader ttwHeader::read(const unsigned char* in)
{
    ttwHeader header;
    header.magic = velm::byteorder::u32(in);
    header.records = velm::byteorder::u32(in + 4);
    header.columns = velm::byteorder::u32(in + 8);
    header.recordSize = velm::byteorder::u32(in + 12);
    header.recordOffset = velm::byteorder::u32(in + 16);
    return header;
}

// The single notNull byte leaves the numbers after it unaligned, at 5 and 9. The texts start at
// 13, and 13 + 128 + 42 gives the 183 bytes of kSize.
void ttwColHeader::write(unsigned char* out) const
{
    velm::byteorder::put32(out, type);
    out[4] = notNull;
    velm::byteorder::put32(out + 5, size);
    velm::byteorder::put32(out + 9, offset);
    velm::byteorder::putText(out + 13, kNameBytes, name);
    velm::byteorder::putText(out + 13 + kNameBytes, kCodingBytes, coding);
}

ttwColHeader ttwColHeader::read(const unsigned char* in)
{
    ttwColHeader column;
    column.type = velm::byteorder::u32(in);
    column.notNull = in[4];
    column.size = velm::byteorder::u32(in + 5);
    column.offset = velm::byteorder::u32(in + 9);
    column.name = velm::byteorder::text(in + 13, kNameBytes);
    column.coding = velm::byteorder::text(in + 13 + kNameBytes, kCodingBytes);
    return column;
}

} // namespace tie_engine
