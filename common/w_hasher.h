#pragma once

// A 32-bit hash of a wide text (FNV-1a over the code points), the same on every run and machine,
// so numbers derived from names can be stored.

#include <cstdint>
#include <string>

namespace velm {

struct WHasher {
    static unsigned hash(const std::wstring& text)
    {
        std::uint32_t h = 2166136261u;
        for (const wchar_t c : text) {
            auto code = static_cast<std::uint32_t>(c);
            for (int i = 0; i < 4; ++i, code >>= 8) {
                h ^= code & 0xFF;
                h *= 16777619u;
            }
        }
        return h;
    }
};

} // namespace velm
