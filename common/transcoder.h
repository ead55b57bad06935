#pragma once

// Text conversions: the "ANSI code page" of narrow texts is UTF-8 on this platform, and the
// system's 16-bit buffers hold UTF-16 (characters beyond U+FFFF as surrogate pairs).

#include "common/basis_export.h"

#include <string>

namespace velm {

class BASIS_EXPORT Transcoder {
public:
    static std::wstring unicode(const std::string& text);
    // Characters that UTF-8 cannot hold (lone surrogates) become '?'.
    static std::string codepage(const std::wstring& text);
    // The text prepared for display by a renderer that draws characters left to right, one glyph
    // each: Arabic letters take their joined presentation forms and runs of them are put in
    // visual order. Other texts come back unchanged.
    static std::wstring arabize(const std::wstring& text);
};

class BASIS_EXPORT WFormater {
public:
    // The text of a zero-terminated UTF-16 buffer.
    static std::wstring utf16ToWstring(const unsigned short* text);
    // Copies at most n units into target, stopping at a zero and filling the rest of the n units
    // with zeros; no zero is added when the text fills all n. A character that needs two units is
    // never split at the end. Returns target.
    static unsigned short* wstringToUtf16(const std::wstring& text, unsigned short* target, unsigned n);
};

} // namespace velm
