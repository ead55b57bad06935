/*
 * Converts a table header of five 32-bit fields, 20 bytes in all, and its column headers to and
 * from a packed byte layout. Each write has a read with the same offsets, and the two must be
 * changed together. Buffer sizes are not checked here, so the caller must supply the full length.
 */
#include "tie_driver/ttw_col_header.h"

#include "tie_driver/src/ByteOrder.h"

namespace tie_engine {

void ttwHeader::write(unsigned char* out) const
{
    byteorder::put32(out, magic);
    byteorder::put32(out + 4, records);
    byteorder::put32(out + 8, columns);
    byteorder::put32(out + 12, recordSize);
    byteorder::put32(out + 16, recordOffset);
}

ttwHeader ttwHeader::read(const unsigned char* in)
{
    ttwHeader header;
    header.magic = byteorder::u32(in);
    header.records = byteorder::u32(in + 4);
    header.columns = byteorder::u32(in + 8);
    header.recordSize = byteorder::u32(in + 12);
    header.recordOffset = byteorder::u32(in + 16);
    return header;
}

void ttwColHeader::write(unsigned char* out) const
{
    byteorder::put32(out, type);
    // This field takes a single byte, so the following ones start at the odd offsets 5, 9 and 13
    // without padding. A plain copy of the struct would not give this layout.
    out[4] = notNull;
    byteorder::put32(out + 5, size);
    byteorder::put32(out + 9, offset);
    byteorder::putText(out + 13, kNameBytes, name);
    byteorder::putText(out + 13 + kNameBytes, kCodingBytes, coding);
}

ttwColHeader ttwColHeader::read(const unsigned char* in)
{
    ttwColHeader column;
    column.type = byteorder::u32(in);
    column.notNull = in[4];
    column.size = byteorder::u32(in + 5);
    column.offset = byteorder::u32(in + 9);
    column.name = byteorder::text(in + 13, kNameBytes);
    column.coding = byteorder::text(in + 13 + kNameBytes, kCodingBytes);
    return column;
}

} // namespace tie_engine
