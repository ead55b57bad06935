#pragma once

// Conversions between the system's wide strings (32-bit wchar_t on Linux, one code point each),
// UTF-8 (the "ANSI code page" of file names, registry values and narrow texts) and UTF-16
// (every 16-bit string on disk and on the wire, little-endian).
//
// Invalid UTF-8 decodes to U+FFFD per bad sequence. A lone surrogate survives a UTF-16 round
// trip unchanged (data stays as it was stored) but becomes U+FFFD in UTF-8.

#include "common/basis_export.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velm::unicode {

BASIS_EXPORT std::wstring fromUtf8(std::string_view text);
BASIS_EXPORT std::string toUtf8(std::wstring_view text);
// Appends one code point as UTF-8 (U+FFFD for surrogates and values beyond U+10FFFF).
BASIS_EXPORT void appendUtf8(std::string& out, char32_t codePoint);

BASIS_EXPORT std::u16string toUtf16(std::wstring_view text);
BASIS_EXPORT std::wstring fromUtf16(std::u16string_view text);

// Little-endian byte form of UTF-16, as stored in files: no terminator is added or expected.
BASIS_EXPORT std::string toUtf16LEBytes(std::wstring_view text);
BASIS_EXPORT std::wstring fromUtf16LEBytes(const void* bytes, std::size_t units);

} // namespace velm::unicode
