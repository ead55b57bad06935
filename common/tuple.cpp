/*
 * Translates between texts and values by scanning a table from row 1 until the row with a null
 * text.
 */
#include "common/tuple.h"

#include "common/log_file.h"

namespace velm {

unsigned Tuple::parseValue(const StrParseTuple* table, const std::wstring& text)
{
    for (const StrParseTuple* row = table + 1; row->text; ++row)
        if (text == row->text)
            return row->value;
    return table[0].value;
}

std::wstring Tuple::printValue(const StrParseTuple* table, unsigned value)
{
    const wchar_t* found = nullptr;
    // The scan goes on after a match, so with rows "on" = 1 and "yes" = 1, printing 1 gives "yes",
    // while parsing accepts both.
    for (const StrParseTuple* row = table + 1; row->text; ++row)
        if (row->value == value)
            found = row->text;
    if (found)
        return found;
    g_log.warning(false, L"Tuple::PrintValue - printing value from '%ls' weren't successful",
                  table[0].text ? table[0].text : L"");
    return std::wstring();
}

} // namespace velm
