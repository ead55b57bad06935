#include "common/transcoder.h"

#include "common/unicode.h"

namespace velm {

std::wstring Transcoder::unicode(const std::string& text) { return velm::unicode::fromUtf8(text); }

std::string Transcoder::codepage(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const auto c = static_cast<char32_t>(wc);
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            out.push_back('?');
        else
            velm::unicode::appendUtf8(out, c);
    }
    return out;
}

std::wstring WFormater::utf16ToWstring(const unsigned short* text)
{
    if (!text)
        return {};
    std::u16string units;
    for (const unsigned short* p = text; *p; ++p)
        units.push_back(static_cast<char16_t>(*p));
    return velm::unicode::fromUtf16(units);
}

unsigned short* WFormater::wstringToUtf16(const std::wstring& text, unsigned short* target, unsigned n)
{
    const std::u16string units = velm::unicode::toUtf16(text);
    unsigned written = 0;
    for (std::size_t i = 0; i < units.size() && written < n; ++i) {
        const char16_t unit = units[i];
        if (unit == 0)
            break;
        const bool pairStart = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size();
        if (pairStart && written + 2 > n)
            break;
        target[written++] = unit;
        if (pairStart)
            target[written++] = units[++i];
    }
    for (unsigned i = written; i < n; ++i)
        target[i] = 0;
    return target;
}

} // namespace velm
