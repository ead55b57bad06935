#pragma once

// Value and text tables with which configuration readers turn the texts of documents into
// enumerated values and back. Row 0 holds the table's name and its default value; the rows after
// it pair a text with a value; a row with a null text ends the table.

#include "common/basis_export.h"

#include <string>

namespace velm {

struct StrParseTuple {
    const wchar_t* text;
    unsigned value;
};

class BASIS_EXPORT Tuple {
public:
    // The value of the first row whose text equals the given one exactly (letter case counts);
    // the table's default when none does.
    static unsigned parseValue(const StrParseTuple* table, const std::wstring& text);
    // The text of the last row with the value; "" and a warning in the log when no row has it.
    static std::wstring printValue(const StrParseTuple* table, unsigned value);
};

} // namespace velm
