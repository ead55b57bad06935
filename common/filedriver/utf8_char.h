#pragma once

// One character of the system's UTF-8 texts, read byte by byte from wherever they come from.
// Continuation bytes are taken as they come, without checks, so that a damaged text still reads
// through; a lead byte that starts no character (a continuation byte, 0xFE, 0xFF) gives "?" and
// is the only byte taken, and the five- and six-byte forms, which hold no Unicode character,
// give "?" after their bytes.

namespace filedriver {

// next() returns the following byte (0 past the end of the data).
template <class NextByte>
wchar_t readUtf8Char(NextByte&& next)
{
    const unsigned b = next();
    if (b < 0x80)
        return static_cast<wchar_t>(b);
    unsigned extra;
    unsigned value;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        value = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        value = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        value = b & 0x07;
    } else if ((b & 0xFC) == 0xF8 || (b & 0xFE) == 0xFC) {
        for (unsigned skip = (b & 0xFC) == 0xF8 ? 4 : 5; skip > 0; --skip)
            next();
        return L'?';
    } else {
        return L'?';
    }
    while (extra-- > 0)
        value = (value << 6) + (next() & 0x3F);
    return static_cast<wchar_t>(value);
}

} // namespace filedriver
