#pragma once

// The printed forms of values, names and query descriptions widen narrow text one byte to one
// character, reading each byte as a signed 16-bit unit: bytes 0x80 to 0xFF become U+FF80 to
// U+FFFF. The result is meant for logs and diagnostics, where it keeps every byte visible.

#include <cstdint>
#include <string>
#include <string_view>

namespace tie::detail {

inline std::wstring widenBytes(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (const char byte : text)
        out.push_back(static_cast<wchar_t>(static_cast<std::uint16_t>(static_cast<signed char>(byte))));
    return out;
}

} // namespace tie::detail
