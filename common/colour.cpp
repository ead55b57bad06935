/*
 * Reads colours from text, prints them and computes their scaled and highlighted forms. The text
 * constructor trims its input, handles "none", takes off a trailing "blink", then tries the
 * hexadecimal and the decimal form in turn; a text that fits neither leaves the fallback in place.
 */
#include "common/colour.h"

#include "common/platform/wformat.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace velm {

namespace {

// A null text counts as empty. For an all-blank text the first erase empties the string and the
// second has nothing left to remove.
std::wstring trimmed(const wchar_t* text)
{
    std::wstring s(text ? text : L"");
    const auto notBlank = [](wchar_t c) { return !std::iswspace(static_cast<wint_t>(c)); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notBlank));
    s.erase(std::find_if(s.rbegin(), s.rend(), notBlank).base(), s.end());
    return s;
}

// Changes s only on a match: the suffix and the blanks before it go, so "#FF8000 blink" leaves
// "#FF8000", ready for the parsers.
bool endsWith(std::wstring& s, const std::wstring& suffix)
{
    if (s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    s.resize(s.size() - suffix.size());
    while (!s.empty() && std::iswspace(static_cast<wint_t>(s.back())))
        s.pop_back();
    return true;
}

// On failure value may hold the digits read so far, so it counts only when the result is true.
bool parseHex(const std::wstring& s, std::uint32_t& value)
{
    if (s.size() != 7 || s[0] != L'#')
        return false;
    value = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const wchar_t c = s[i];
        unsigned digit;
        if (c >= L'0' && c <= L'9')
            digit = static_cast<unsigned>(c - L'0');
        else if (c >= L'a' && c <= L'f')
            digit = static_cast<unsigned>(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F')
            digit = static_cast<unsigned>(c - L'A' + 10);
        else
            return false;
        value = value * 16 + digit;
    }
    return true;
}

bool parseTriple(const std::wstring& s, std::uint32_t& value)
{
    unsigned channels[3] = {0, 0, 0};
    std::size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        while (i < s.size() && s[i] == L' ')
            ++i;
        std::size_t digits = 0;
        unsigned channel = 0;
        // Four digits at most keep the sum below 10000, far from overflow. "0255" passes as 255,
        // while "00255" stops at 25 and fails on the digit left over.
        while (i < s.size() && s[i] >= L'0' && s[i] <= L'9' && digits < 4) {
            channel = channel * 10 + static_cast<unsigned>(s[i] - L'0');
            ++i;
            ++digits;
        }
        if (digits == 0 || channel > 255)
            return false;
        channels[k] = channel;
        while (i < s.size() && s[i] == L' ')
            ++i;
        if (k < 2) {
            if (i >= s.size() || s[i] != L',')
                return false;
            ++i;
        }
    }
    // Anything after the third number and its spaces refuses the text, so "1,2,3,4" is no colour.
    if (i != s.size())
        return false;
    value = (channels[0] << 16) | (channels[1] << 8) | channels[2];
    return true;
}

unsigned clampChannel(int value) { return static_cast<unsigned>(std::clamp(value, 0, 255)); }

} // namespace

Colour::Colour(const wchar_t* text, const Colour& fallback) : m_value(fallback.m_value)
{
    std::wstring s = trimmed(text);
    if (s == L"none") {
        m_value = kEmpty;
        return;
    }
    const bool blink = endsWith(s, L"blink");
    std::uint32_t rgb = 0;
    // The blink flag joins only a colour that was read; with an unreadable text the fallback keeps
    // its own flag. "#FF8000 blink" gives 0x40FF8000.
    if (parseHex(s, rgb) || parseTriple(s, rgb))
        m_value = rgb | (blink ? kBlink : 0);
}

std::wstring Colour::print() const
{
    if (isEmpty())
        return L"none";
    std::wstring text = platform::formatWide(L"#%02X%02X%02X", rValue(), gValue(), bValue());
    if (isBlink())
        text += L" blink";
    return text;
}

Colour Colour::operator*(int factor) const
{
    // 200 times 128 gives 100; 200 times 512 would give 400 and is held at 255. A negative factor
    // gives 0.
    auto channel = [&](unsigned c) { return clampChannel(static_cast<int>(c) * factor / 256); };
    Colour result(static_cast<unsigned char>(channel(rValue())), static_cast<unsigned char>(channel(gValue())),
                  static_cast<unsigned char>(channel(bValue())));
    return result.setBlink(isBlink());
}

Colour Colour::swapHighlight() const
{
    if (!isBlink())
        return *this;
    Colour result(*this);
    // Only the channel bits flip, so the blink flag survives and a second call restores the
    // colour: #FF8000 becomes #007FFF and back.
    result.m_value ^= kRgbMask;
    return result;
}

} // namespace velm
