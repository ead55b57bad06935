#pragma once

// Bytes of the system's files for the tables of damaged files that tests feed to readers: the
// little-endian fields the formats store, and a copy of a good file with a few bytes written over.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace orbisk::test {

inline std::string le16(std::uint16_t value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

inline std::string le32(std::uint32_t value)
{
    return le16(value & 0xFFFF) + le16(static_cast<std::uint16_t>(value >> 16));
}

// The little-endian 32-bit field at `at`.
inline std::uint32_t le32At(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// bytes with replacement written over it from at on.
inline std::string patched(std::string bytes, std::size_t at, const std::string& replacement)
{
    bytes.replace(at, replacement.size(), replacement);
    return bytes;
}

inline std::string patched(std::string bytes, std::size_t at, std::initializer_list<std::uint8_t> replacement)
{
    for (const std::uint8_t byte : replacement)
        bytes.at(at++) = static_cast<char>(byte);
    return bytes;
}

} // namespace orbisk::test
