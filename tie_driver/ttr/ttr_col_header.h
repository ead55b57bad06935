#pragma once

// The packed table file (".ttr"): one relation of the map database, written once and then only
// read. Little-endian, no padding; four areas one after another:
//
//   0     header, 284 bytes:
//           0   u32  magic: 0x4242320F current format, 0x42423233 older format
//           4   u32  magic instance, 0 to 32767, drawn at creation; index files of the table
//                    repeat it
//           8   u32  number of records
//          12   u32  N, the number of columns
//          16   u32  record size in bytes
//          20   u32  data offset: file offset of record 0 (288 + 378 * N as written)
//          24   u32  end of data: just behind the last record, where the variable area begins
//          28   256  user name of the relation, UTF-16 units, zero-terminated
//   284   u32  largest number of variable-area bytes one record takes (current format only; the
//              older format goes on with its column headers here and counts 1024)
//   288   N column headers of 378 bytes:
//           0   u32  column type (the value type's number, but a UTF-16 text is 14 and the
//                    3-byte integers are 15 signed and 16 unsigned)
//           4   u32  bytes the column takes in the record
//           8   u32  offset of the column in the record
//          12   u32  flags: 1 text in its own run of the variable area (older files), 2 visible,
//                    4 unique (the implicit row number: no bytes in the record), 8 text
//                    compressed into the record's share of the variable bit stream, 16 (with 8,
//                    on a UTF-16 text) the value's folded key kept in the folded area
//          16   64   column name, narrow, zero-terminated
//          80   42   codec reference: code-book name, ":" and the code book's identifier;
//                    empty without a code book
//         122   256  user name of the column, UTF-16 units, zero-terminated
//         the records, each exactly record size bytes; when a column has flag 8, every record
//         starts with a u32 bit address: where its compressed values begin in the variable area
//         the variable area, to the end of the file: one bit stream, most significant bit of
//         each byte first, holding the compressed values of all records in record order (each
//         value ends with its code book's end marker), and in older files the byte runs of
//         flag-1 columns.
//         the folded area, at the end of the file when a column has flag 16 and the table
//         records: u32 stamp of the folding (tie::Collate::foldingStamp), the folded keys of
//         the flag-16 columns in record and column order, u32 length of the whole area. The six
//         record bytes of a flag-16 column (unused by the compressed value) hold its key's run:
//         u32 offset from the start of the area, u16 length; offset 0 marks a value whose key
//         the area does not hold (longer than 65,535 bytes). Readers that know no flag 16 read
//         the table as before; a reader whose folding has another stamp folds the values.
//
// Opening checks every field the readers rely on against the file's length (see
// relationTtr2), so that no reader reaches outside the file or its record.


#include <cstddef>
#include <cstdint>
#include <string>

namespace tie_engine {

constexpr std::uint32_t kTtrMagic = 0x4242320F;
constexpr std::uint32_t kTtrMagicOld = 0x42423233;
// The largest variable item an older file is taken to hold.
constexpr std::uint32_t kTtrOldLargestItem = 1024;

// Column types that differ from the value type's number.
enum ttrColType : std::uint32_t { ttrWstring = 14, ttr3char = 15, ttr3uchar = 16, ttrLastType = 16 };

struct ttrHeader {
    static constexpr std::size_t kSize = 284;
    static constexpr std::size_t kUserNameUnits = 128;

    std::uint32_t magic = kTtrMagic;
    std::uint32_t magicInstance = 0;
    std::uint32_t records = 0;
    std::uint32_t columns = 0;
    std::uint32_t recordSize = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t endOfData = 0;
    std::u16string userName;

    // Writes kSize bytes; the user name must leave room for its terminating zero.
    void write(unsigned char* out) const;
    static ttrHeader read(const unsigned char* in);
};

struct ttrColumnHeader {
    static constexpr std::size_t kSize = 378;
    static constexpr std::size_t kNameBytes = 64;
    static constexpr std::size_t kCodecBytes = 42;
    static constexpr std::size_t kUserNameUnits = 128;

    static constexpr std::uint32_t flagVariable = 1;
    static constexpr std::uint32_t flagVisible = 2;
    static constexpr std::uint32_t flagUnique = 4;
    static constexpr std::uint32_t flagCompressed = 8;
    static constexpr std::uint32_t flagFolded = 16;

    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    std::uint32_t flags = 0;
    std::string name;
    std::string codec;
    std::u16string userName;

    bool has(std::uint32_t flag) const { return (flags & flag) != 0; }
    // Flag 16 where it means something: on a compressed UTF-16 text.
    bool keepsFoldedKey() const
    {
        return has(flagFolded) && has(flagCompressed) && !has(flagUnique) && type == ttrWstring;
    }
    // The bytes a column of a fixed-size type takes in the record; 0 for texts and unknown types.
    static std::uint32_t fixedWidth(std::uint32_t type);

    // Writes kSize bytes; the texts must leave room for their terminating zeros.
    void write(unsigned char* out) const;
    static ttrColumnHeader read(const unsigned char* in);
};

} // namespace tie_engine
