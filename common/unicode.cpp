/*
 * Converts between wide strings and UTF-8, UTF-16 or little-endian UTF-16 bytes, treating each
 * wchar_t as a whole code point. Nothing here reports an error: the UTF-8 side puts U+FFFD in
 * place of what it cannot represent, while the UTF-16 side lets unpaired surrogates through
 * unchanged.
 */
#include "common/unicode.h"

namespace velm::unicode {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Decodes one UTF-8 sequence at text[i], advancing i past it (or past the maximal bad prefix).
char32_t decodeOne(std::string_view text, std::size_t& i)
{
    // Going through unsigned char keeps bytes from 0x80 up from turning negative where char is
    // signed.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i++);
    if (lead < 0x80)
        return lead;

    int length = 0;
    char32_t value = 0;
    // The least value that needs this sequence length; anything below it was encoded with too many
    // bytes.
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 1; value = lead & 0x1F; minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 2; value = lead & 0x0F; minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 3; value = lead & 0x07; minimum = 0x10000;
    } else {
        // A stray continuation byte or an impossible lead costs one byte and gives one
        // replacement.
        return kReplacement;
    }
    for (int k = 0; k < length; ++k) {
        // The offending byte is not consumed, so it is decoded next as a lead: E2 82 41 gives
        // U+FFFD and then 'A'.
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80)
            return kReplacement;
        value = (value << 6) | (byte(i) & 0x3F);
        ++i;
    }
    // E0 80 80 decodes to 0, below the minimum 0x800, and ED A0 80 to the surrogate U+D800; both
    // are replaced.
    if (value < minimum || value > 0x10FFFF || isSurrogate(value))
        return kReplacement;
    return value;
}

} // namespace

std::wstring fromUtf8(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    // decodeOne moves i on by at least one byte even for bad input, so the loop ends and the
    // reserved size is enough.
    for (std::size_t i = 0; i < text.size();)
        out.push_back(static_cast<wchar_t>(decodeOne(text, i)));
    return out;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (isSurrogate(c) || c > 0x10FFFF)
        c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC: the top four bits go in the lead byte, then six bits in each of
        // the two that follow.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string toUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        appendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::u16string toUtf16(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<char32_t>(wc);
        if (c > 0x10FFFF) {
            out.push_back(static_cast<char16_t>(kReplacement));
        } else if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits
            // 0x200 give DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::wstring fromUtf16(std::u16string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        // The length is checked before the next unit is read, so a high surrogate at the very end
        // is kept as a single character.
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

std::string toUtf16LEBytes(std::wstring_view text)
{
    const std::u16string units = toUtf16(text);
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

std::wstring fromUtf16LEBytes(const void* bytes, std::size_t units)
{
    // Reading byte by byte makes the result independent of the buffer's alignment and the host's
    // byte order. The caller must supply 2 * units bytes; zero units do not end the text.
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    return fromUtf16(text);
}

} // namespace velm::unicode
