#pragma once

// Reads a map point from its packed form in a byte string: 2 to 8 bytes per point, the width
// chosen by the coordinates' range. Map sheet files keep the points of their entities this way.
//
// The forms (little-endian; int8/int16/int32 are the signed parts that hold a coordinate's top
// bits, every other byte and nibble is unsigned; the nibble byte holds the low four bits of x in
// its high half and those of y in its low half):
//   16 bit  x int8 | y int8                                         -128 .. 127
//   24 bit  x>>4 int8 | nibbles | y>>4 int8                        -2048 .. 2047
//   32 bit  x int16 | y int16                                      -32768 .. 32767
//   40 bit  x>>4 int16 | nibbles | y>>4 int16                     -524288 .. 524287
//   48 bit  x byte 0 | x>>8 int16 | y byte 0 | y>>8 int16        -8388608 .. 8388607
//   56 bit  x>>4 byte | x>>12 int16 | nibbles | y>>4 byte | y>>12 int16   -2^27 .. 2^27-1
//   64 bit  x int32 | y int32
// Reading sign-extends the signed part and ors the lower parts in below it. The reader moves no
// cursor: the caller steps by the form's width. No alignment is needed. Header only.

#include "common/byte_order.h"
#include "common/tm_point.h"

#include <bit>
#include <cstdint>
#include <cstring>

class StrPointReader : public TmPoint<int> {
public:
    StrPointReader() = default;
    StrPointReader(const TmPoint<int>& point) : TmPoint<int>(point) {}
    StrPointReader& operator=(const TmPoint<int>& point)
    {
        TmPoint<int>::operator=(point);
        return *this;
    }

    const TmPoint<int>& readFrom16bit(const void* p)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        x = static_cast<std::int8_t>(b[0]);
        y = static_cast<std::int8_t>(b[1]);
        return *this;
    }

    const TmPoint<int>& readFrom24bit(const void* p)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        x = join(static_cast<std::int8_t>(b[0]), 4, b[1] >> 4);
        y = join(static_cast<std::int8_t>(b[2]), 4, b[1] & 15u);
        return *this;
    }

    const TmPoint<int>& readFrom32bit(const void* p)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        x = int16At(b);
        y = int16At(b + 2);
        return *this;
    }

    const TmPoint<int>& readFrom40bit(const void* p)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        x = join(int16At(b), 4, b[2] >> 4);
        y = join(int16At(b + 3), 4, b[2] & 15u);
        return *this;
    }

    const TmPoint<int>& readFrom48bit(const void* p)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        x = join(int16At(b + 1), 8, b[0]);
        y = join(int16At(b + 4), 8, b[3]);
        return *this;
    }

    const TmPoint<int>& readFrom56bit(const void* p)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        x = join(join(int16At(b + 1), 8, b[0]), 4, b[3] >> 4);
        y = join(join(int16At(b + 5), 8, b[4]), 4, b[3] & 15u);
        return *this;
    }

    const TmPoint<int>& readFrom64bit(const void* p)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        if constexpr (std::endian::native == std::endian::little) {
            std::int32_t both[2];
            std::memcpy(both, b, 8);
            x = both[0];
            y = both[1];
        } else {
            x = int32At(b);
            y = int32At(b + 4);
        }
        return *this;
    }

private:
    // The signed top part shifted past the lower bits, which are ored in unsigned.
    static int join(int top, int lowBits, unsigned low)
    {
        return static_cast<int>((static_cast<std::uint32_t>(top) << lowBits) | low);
    }
    static int int16At(const std::uint8_t* b) { return static_cast<std::int16_t>(velm::byteorder::u16(b)); }
    static int int32At(const std::uint8_t* b) { return static_cast<std::int32_t>(velm::byteorder::u32(b)); }
};
