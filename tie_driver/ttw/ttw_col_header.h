#pragma once

// The writable table file (".ttw"): one table of fixed-size records, little-endian, no padding.
//
//   offset 0             u32 magic 0x42421521
//          4             u32 live records (raised by each append, lowered by each delete)
//          8             u32 N, the number of columns
//         12             u32 record size: 1 + the sizes of the columns
//         16             u32 offset of the record area: 20 + 183 * N
//         20             N column headers of 183 bytes
//         20 + 183 * N   the defaults record, then the records in the order they were appended
//
// A column header: u32 type (the value type's number), u8 1 when the column refuses null, u32 its
// size in the record, u32 its offset in the record (the first column is at 1), 128 bytes of name
// and 42 bytes of coding text, both narrow and zero-padded.
//
// A record starts with its state byte, 1 live and 0 deleted (0 in the defaults record). A column
// that allows null starts with a marker byte, 0xAA null or 0x88 a value, and its value follows;
// a not-null column is the value alone. Values: the 32-bit integer kinds take 4 bytes, the 64-bit
// kinds and the double 8, a narrow text its declared length in bytes and a wide text twice its
// declared length in UTF-16LE units; texts are zero-terminated and zero-padded.


#include "tie_base/atom.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tie_engine {

constexpr std::uint32_t kTtwMagic = 0x42421521;
constexpr std::uint8_t kTtwNullMarker = 0xAA;
constexpr std::uint8_t kTtwValueMarker = 0x88;
constexpr std::uint8_t kTtwLive = 1;

// How a value type is stored in a record.
enum class ttwKind { none, int32, int64, real, text, wide };

inline ttwKind ttwKindOf(tie::aType type)
{
    switch (type) {
    case tie::_int:
    case tie::_uint:
    case tie::_short:
    case tie::_ushort:
    case tie::_char:
    case tie::_uchar:
    case tie::_3char:
    case tie::_3uchar: return ttwKind::int32;
    case tie::_longlong:
    case tie::_ulonglong: return ttwKind::int64;
    case tie::_double: return ttwKind::real;
    case tie::_string: return ttwKind::text;
    case tie::_wstring: return ttwKind::wide;
    default: return ttwKind::none;
    }
}

// A little-endian number of the given bytes.
inline std::uint64_t ttwGetLittle(const unsigned char* in, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return value;
}

// The five numbers at the start of the file.
struct ttwHeader {
    static constexpr std::size_t kSize = 20;

    std::uint32_t magic = kTtwMagic;
    std::uint32_t records = 0;
    std::uint32_t columns = 0;
    std::uint32_t recordSize = 1;
    std::uint32_t recordOffset = kSize;

    void write(unsigned char* out) const;
    static ttwHeader read(const unsigned char* in);
};

struct ttwColHeader {
    static constexpr std::size_t kSize = 183;
    static constexpr std::size_t kNameBytes = 128;
    static constexpr std::size_t kCodingBytes = 42;

    std::uint32_t type = 0;
    std::uint8_t notNull = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    std::string name;
    std::string coding;

    // Writes kSize bytes; name and coding must leave room for their terminating zero.
    void write(unsigned char* out) const;
    static ttwColHeader read(const unsigned char* in);
};

} // namespace tie_engine
