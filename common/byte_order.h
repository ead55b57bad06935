#pragma once

// Fields of files and records, read and written byte by byte whatever the machine's order:
// little-endian unless the name says otherwise.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace velm::byteorder {

// A value of `bytes` bytes (at most 8) stored least significant first.
inline std::uint64_t get(const std::uint8_t* p, unsigned bytes)
{
    std::uint64_t value = 0;
    for (unsigned i = bytes; i-- > 0;)
        value = (value << 8) | p[i];
    return value;
}

inline std::uint16_t u16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t u24(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
}

inline std::uint32_t u32(const std::uint8_t* p)
{
    return u24(p) | std::uint32_t(p[3]) << 24;
}

inline std::uint32_t u32BigEndian(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The low `bytes` bytes of value, least significant first.
inline void put(std::uint8_t* p, std::uint64_t value, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void put16(std::uint8_t* p, std::uint32_t value)
{
    put(p, value, 2);
}
inline void put32(std::uint8_t* p, std::uint32_t value)
{
    put(p, value, 4);
}

inline void put32BigEndian(std::uint8_t* p, std::uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A value of `bytes` bytes (at most 8) stored most significant first, and its writing.
inline std::uint64_t getBigEndian(const std::uint8_t* p, unsigned bytes)
{
    std::uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

inline void putBigEndian(std::uint8_t* p, std::uint64_t value, unsigned bytes)
{
    for (unsigned i = bytes; i-- > 0; value >>= 8)
        p[i] = static_cast<std::uint8_t>(value);
}

inline std::uint32_t swap32(std::uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// A narrow text in a field of `bytes` bytes: zero-padded, cut to leave its terminating zero.
inline void putText(std::uint8_t* p, std::size_t bytes, const std::string& text)
{
    std::memset(p, 0, bytes);
    std::memcpy(p, text.data(), std::min(text.size(), bytes - 1));
}

// The text of such a field, up to its first zero or the field's end.
inline std::string text(const std::uint8_t* p, std::size_t bytes)
{
    const auto* begin = reinterpret_cast<const char*>(p);
    return std::string(begin, std::find(begin, begin + bytes, '\0'));
}

} // namespace velm::byteorder
