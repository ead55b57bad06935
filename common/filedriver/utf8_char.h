#pragma once

// One character of the system's UTF-8 texts, read byte by byte from wherever they come from, and
// the checks that tell a UTF-8 text from one of an 8-bit code page before it is read.
//
// A malformed sequence is never taken as a character: a byte that cannot follow where it stands
// ends the sequence as "?" and is read again as the start of the next character, so a separator
// or a line end after a stray byte always stays what it is. A lead byte that starts no character
// (a continuation byte, 0xC0, 0xC1, 0xF5 to 0xFF) gives "?" and is the only byte taken.

#include <cstddef>

namespace filedriver {

// next() returns the following byte (0 past the end of the data); putBack() gives the byte that
// next() returned last back to the data.
template <class NextByte, class PutBack>
wchar_t readUtf8Char(NextByte&& next, PutBack&& putBack)
{
    const unsigned b = next();
    if (b < 0x80)
        return static_cast<wchar_t>(b);
    unsigned extra;
    unsigned value;
    unsigned least;
    if (b >= 0xC2 && b <= 0xDF) {
        extra = 1;
        value = b & 0x1F;
        least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        value = b & 0x0F;
        least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3;
        value = b & 0x07;
        least = 0x10000;
    } else {
        return L'?';
    }
    while (extra-- > 0) {
        const unsigned c = next();
        if ((c & 0xC0) != 0x80) {
            putBack();
            return L'?';
        }
        value = (value << 6) + (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF name no character.
    if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return L'?';
    return static_cast<wchar_t>(value);
}

// Whether the bytes are UTF-8 throughout: every sequence complete, none overlong, no surrogates.
inline bool isValidUtf8(const char* data, std::size_t size)
{
    std::size_t at = 0;
    bool valid = true;
    const auto next = [&]() -> unsigned { return at < size ? static_cast<unsigned char>(data[at++]) : (++at, 0u); };
    const auto putBack = [&] {
        --at;
        valid = false;
    };
    while (at < size && valid) {
        const unsigned char lead = static_cast<unsigned char>(data[at]);
        if (readUtf8Char(next, putBack) == L'?' && lead != '?')
            valid = false;
    }
    return valid;
}

} // namespace filedriver
