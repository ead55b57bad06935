#pragma once

// Fields of the engine's files, read and written byte by byte whatever the machine's order.

#include <cstdint>

namespace tie_engine::byteorder {

inline std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline std::uint32_t u24(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16; }

inline std::uint32_t u32(const std::uint8_t* p) { return u24(p) | std::uint32_t(p[3]) << 24; }

inline std::uint32_t u32BigEndian(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The low `bytes` bytes of value, least significant first.
inline void put(std::uint8_t* p, std::uint32_t value, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void put16(std::uint8_t* p, std::uint32_t value) { put(p, value, 2); }
inline void put32(std::uint8_t* p, std::uint32_t value) { put(p, value, 4); }

inline void put32BigEndian(std::uint8_t* p, std::uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

inline std::uint32_t swap32(std::uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

} // namespace tie_engine::byteorder
