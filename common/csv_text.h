#pragma once

// Text cells of the comma-separated files the system writes. A spreadsheet that opens such a
// file runs a cell beginning with '=', '+', '-' or '@' (or a tab or carriage return before one)
// as a formula, whether the field was quoted or not: a text cell that begins so gets a leading
// apostrophe, which the spreadsheet shows and keeps as text. Fields are quoted as RFC 4180 says,
// with the writer's own separator, so a separator, quotation mark or line break inside a value
// stays inside it. Numbers are written as they are and never pass through here.

#include "common/basis_export.h"

#include <string>
#include <string_view>

namespace velm::csv {

// Whether a spreadsheet would take the text as a formula.
BASIS_EXPORT bool startsLikeFormula(std::wstring_view text);

// The text made safe to open as a cell: an apostrophe before a text that starts like a formula.
// A text whose leading apostrophes already stand before such a character gets one more, so that
// restoreText gives every text back as it was.
BASIS_EXPORT std::wstring neutralised(std::wstring_view text);
// The text that neutralised was given.
BASIS_EXPORT std::wstring restoreText(std::wstring_view cell);

// One text field: neutralised, then in quotation marks (doubled inside) when it holds the
// separator, a quotation mark or a line break, or always when asked.
BASIS_EXPORT std::wstring textField(std::wstring_view text, wchar_t separator, bool alwaysQuoted = false);

} // namespace velm::csv
