#pragma once

// A colour in one 32-bit word: red in bits 16-23, green in 8-15, blue in 0-7. Bit 31 alone is
// the empty colour (no colour set; pictures pass over it as transparent); bit 30 is the blink
// flag of colours that flash with the highlights.
//
// Text form (print, and the text constructor): "#RRGGBB" in hexadecimal, optionally followed by
// " blink"; the text constructor also reads "R,G,B" in decimal and "none" for the empty colour.

#include "common/basis_export.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace velm {

class BASIS_EXPORT Colour {
public:
    static constexpr std::uint32_t kEmpty = 0x80000000;
    static constexpr std::uint32_t kBlink = 0x40000000;
    static constexpr std::uint32_t kRgbMask = 0x00FFFFFF;

    Colour() = default;
    Colour(unsigned char red, unsigned char green, unsigned char blue)
        : m_value((static_cast<std::uint32_t>(red) << 16) | (static_cast<std::uint32_t>(green) << 8) | blue)
    {
    }
    explicit Colour(unsigned value) : m_value(value & kRgbMask) {}
    // The colour the text names, or the fallback when it names none.
    Colour(const wchar_t* text, const Colour& fallback);
    Colour(const Colour&) = default;
    Colour& operator=(const Colour&) = default;
    Colour& operator=(unsigned value)
    {
        m_value = value;
        return *this;
    }

    void setValue(unsigned value) { m_value = value; }
    void setValue(unsigned char red, unsigned char green, unsigned char blue) { *this = Colour(red, green, blue); }
    unsigned value() const { return m_value; }
    unsigned rValue() const { return (m_value >> 16) & 0xFF; }
    unsigned gValue() const { return (m_value >> 8) & 0xFF; }
    unsigned bValue() const { return m_value & 0xFF; }
    bool isEmpty() const { return m_value == kEmpty; }

    std::wstring print() const;

    // weight / 255 of other, the rest of this colour (rounded down, channel by channel). Inline:
    // text and pictures mix every pixel. Red and blue go side by side in 16-bit lanes, green
    // alone; a lane's sum stays below 65535, where (x + 1 + (x >> 8)) >> 8 is x / 255.
    Colour mix(const Colour& other, int weight) const
    {
        const auto w = static_cast<std::uint32_t>(std::clamp(weight, 0, 255));
        const std::uint32_t rest = 255 - w;
        std::uint32_t redBlue = (m_value & 0xFF00FFu) * rest + (other.m_value & 0xFF00FFu) * w;
        std::uint32_t green = ((m_value >> 8) & 0xFFu) * rest + ((other.m_value >> 8) & 0xFFu) * w;
        redBlue = ((redBlue + 0x00010001u + ((redBlue >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        green = (green + 1 + (green >> 8)) >> 8;
        return Colour(redBlue | (green << 8));
    }
    // other (already weighted) plus this colour times alpha / 255: composition of premixed colours.
    Colour premix(const Colour& other, int alpha) const
    {
        const int a = std::clamp(alpha, 0, 255);
        auto channel = [a](unsigned own, unsigned weighted) {
            return static_cast<unsigned char>(
                std::clamp(static_cast<int>(weighted) + static_cast<int>(own) * a / 255, 0, 255));
        };
        const Colour result(channel(rValue(), other.rValue()), channel(gValue(), other.gValue()),
                            channel(bValue(), other.bValue()));
        return result.setBlink(other.isBlink());
    }
    // Each channel times factor / 256, at most 255 (128 gives half the brightness).
    Colour operator*(int factor) const;

    bool isBlink() const { return (m_value & kBlink) != 0 && !isEmpty(); }
    Colour setBlink(bool blink) const
    {
        if (isEmpty())
            return *this;
        Colour result(*this);
        result.m_value = blink ? (m_value | kBlink) : (m_value & ~kBlink);
        return result;
    }
    // A blinking colour turns into its highlight form (the inverted channels) and back.
    Colour swapHighlight() const;

    bool operator==(const Colour&) const = default;

private:
    std::uint32_t m_value = kEmpty;
};

} // namespace velm
