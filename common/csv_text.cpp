/*
 * Guards text cells with a leading apostrophe and quotes them when needed; neutralised() and
 * restoreText() must share one test for apostrophes before a formula, or a text would not come
 * back as given.
 */
#include "common/csv_text.h"

namespace velm::csv {

namespace {

bool formulaStart(wchar_t c)
{
    return c == L'=' || c == L'+' || c == L'-' || c == L'@' || c == L'\t' || c == L'\r';
}

// Whether apostrophes lead the text and a formula character follows them.
bool apostrophesBeforeFormula(std::wstring_view text)
{
    const std::size_t first = text.find_first_not_of(L'\'');
    // npos means the text is empty or all apostrophes; 0 means no apostrophe leads it.
    return first != 0 && first != std::wstring_view::npos && formulaStart(text[first]);
}

} // namespace

bool startsLikeFormula(std::wstring_view text)
{
    return !text.empty() && formulaStart(text.front());
}

std::wstring neutralised(std::wstring_view text)
{
    if (startsLikeFormula(text) || apostrophesBeforeFormula(text))
        return L'\'' + std::wstring(text);
    return std::wstring(text);
}

std::wstring restoreText(std::wstring_view cell)
{
    // '=1 loses one apostrophe, while 'abc keeps its own because neutralised() adds none to it.
    if (apostrophesBeforeFormula(cell))
        cell.remove_prefix(1);
    return std::wstring(cell);
}

std::wstring textField(std::wstring_view text, wchar_t separator, bool alwaysQuoted)
{
    // The apostrophe goes in before quoting, so it stands inside the marks: -a"b becomes "'-a""b".
    const std::wstring cell = neutralised(text);
    const wchar_t special[] = {separator, L'"', L'\r', L'\n', 0};
    if (!alwaysQuoted && cell.find_first_of(special) == std::wstring::npos)
        return cell;
    std::wstring quoted = L"\"";
    for (const wchar_t c : cell) {
        if (c == L'"')
            quoted += L'"';
        quoted += c;
    }
    return quoted + L'"';
}

} // namespace velm::csv
