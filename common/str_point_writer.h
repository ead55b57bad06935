#pragma once

// Writes a map point in one of the packed forms that StrPointReader describes. Each part is the
// coordinate shifted right (keeping the sign) and cut to the part's width; the range is not
// checked, so bits above the form's width are dropped and reading gives the value sign-extended
// from the form's top bit. The writer moves no cursor. Header only.

#include "common/tm_point.h"

#include <cstdint>

class StrPointWriter : public TmPoint<int> {
public:
    StrPointWriter() = default;
    StrPointWriter(const TmPoint<int>& point) : TmPoint<int>(point) {}
    StrPointWriter& operator=(const TmPoint<int>& point)
    {
        TmPoint<int>::operator=(point);
        return *this;
    }

    const unsigned char* writeTo16bit(unsigned char* out) const
    {
        out[0] = byte(x, 0);
        out[1] = byte(y, 0);
        return out;
    }

    const unsigned char* writeTo24bit(unsigned char* out) const
    {
        out[0] = byte(x, 4);
        out[1] = nibbles();
        out[2] = byte(y, 4);
        return out;
    }

    const unsigned char* writeTo32bit(unsigned char* out) const
    {
        put16(out, x, 0);
        put16(out + 2, y, 0);
        return out;
    }

    const unsigned char* writeTo40bit(unsigned char* out) const
    {
        put16(out, x, 4);
        out[2] = nibbles();
        put16(out + 3, y, 4);
        return out;
    }

    const unsigned char* writeTo48bit(unsigned char* out) const
    {
        out[0] = byte(x, 0);
        put16(out + 1, x, 8);
        out[3] = byte(y, 0);
        put16(out + 4, y, 8);
        return out;
    }

    const unsigned char* writeTo56bit(unsigned char* out) const
    {
        out[0] = byte(x, 4);
        put16(out + 1, x, 12);
        out[3] = nibbles();
        out[4] = byte(y, 4);
        put16(out + 5, y, 12);
        return out;
    }

    const unsigned char* writeTo64bit(unsigned char* out) const
    {
        put16(out, x, 0);
        put16(out + 2, x, 16);
        put16(out + 4, y, 0);
        put16(out + 6, y, 16);
        return out;
    }

private:
    static unsigned char byte(int value, int shift) { return static_cast<unsigned char>(value >> shift); }
    static void put16(unsigned char* out, int value, int shift)
    {
        out[0] = byte(value, shift);
        out[1] = byte(value, shift + 8);
    }
    unsigned char nibbles() const { return static_cast<unsigned char>(((x & 15) << 4) | (y & 15)); }
};
