/*
 * Changes the case of UTF-8 text by widening it, mapping each character on its own and encoding
 * the result again; one character always maps to one.
 */
#include "common/text_case.h"

#include "common/unicode.h"

#include <cwctype>
#include <locale.h>

namespace velm {

namespace {

// The C library's case tables for all of Unicode, whatever locale the process runs in.
locale_t unicodeLocale()
{
    // Built on the first call and shared by all later ones, so it is never freed.
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return locale;
}

std::string mapCase(const std::string& text, bool upper)
{
    // Malformed bytes turn into U+FFFD here, so the result can be longer than the input.
    std::wstring wide = unicode::fromUtf8(text);
    const locale_t locale = unicodeLocale();
    for (wchar_t& c : wide)
        c = static_cast<wchar_t>(upper ? towupper_l(static_cast<wint_t>(c), locale)
                                       : towlower_l(static_cast<wint_t>(c), locale));
    return unicode::toUtf8(wide);
}

} // namespace

std::string Case::toUpper(const std::string& text) { return mapCase(text, true); }
std::string Case::toLower(const std::string& text) { return mapCase(text, false); }
void Case::toUpper(std::string& text) { text = mapCase(text, true); }

} // namespace velm
