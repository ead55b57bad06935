/*
 * Converts between wide text, UTF-8 and zero-terminated UTF-16 buffers, leaving the encoding work
 * to velm::unicode, and prepares Arabic for a plain left-to-right renderer. That preparation has
 * two passes whose order matters: letters are first shaped from their neighbours in reading order,
 * and only then are right-to-left runs reversed.
 */
#include "common/transcoder.h"

#include "common/unicode.h"

#include <algorithm>

namespace velm {

std::wstring Transcoder::unicode(const std::string& text)
{
    return velm::unicode::fromUtf8(text);
}

std::string Transcoder::codepage(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const auto c = static_cast<char32_t>(wc);
        // Tested before the call because appendUtf8 would write U+FFFD instead of '?'.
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
        // With n = 3, "ab" followed by U+1F600 stops after "ab": the pair would need four units,
        // so the third is zeroed below.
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

namespace {

// Presentation forms of U+0621..U+064A: the first form (isolated) and how many forms follow in
// the order isolated, final, initial, medial (2: joins only to the preceding letter). 0: none.
struct ArabicForms {
    wchar_t first;
    int count;
};

ArabicForms arabicForms(wchar_t ch)
{
    static const unsigned char counts[] = {1, 2, 2, 2, 2, 4, 2, 4, 2, 4, 4, 4, 4, 4, 2, 2, 2, 2, 4, 4, 4,
                                           4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 2, 2, 4};
    if (ch < 0x0621 || ch > 0x064A)
        return {ch, 0};
    // The forms lie one letter after another from U+FE80, so a letter's first form is that base
    // plus the counts of all letters before it. For U+0628 those counts add up to 15, giving
    // U+FE8F.
    wchar_t form = 0xFE80;
    for (wchar_t c = 0x0621; c < ch; ++c)
        form = static_cast<wchar_t>(form + counts[c - 0x0621]);
    return {form, counts[ch - 0x0621]};
}

bool isTransparentMark(wchar_t ch)
{
    return (ch >= 0x064B && ch <= 0x065F) || ch == 0x0670;
}

bool isRightToLeft(wchar_t ch)
{
    // The last range takes in the forms that shaping writes, so the reordering pass still
    // recognises shaped letters.
    return (ch >= 0x0590 && ch <= 0x08FF) || (ch >= 0xFB1D && ch <= 0xFDFF) || (ch >= 0xFE70 && ch <= 0xFEFF);
}

// Joins to the following letter: a dual-joining letter or the tatweel.
bool joinsForward(wchar_t ch)
{
    return ch == 0x0640 || arabicForms(ch).count == 4;
}

bool joinsBackward(wchar_t ch)
{
    return ch == 0x0640 || arabicForms(ch).count >= 2;
}

} // namespace

std::wstring Transcoder::arabize(const std::wstring& text)
{
    if (std::none_of(text.begin(), text.end(), isRightToLeft))
        return text;
    const std::size_t n = text.size();
    std::wstring shaped(text);
    for (std::size_t i = 0; i < n; ++i) {
        // Neighbours are read from text, not from shaped, because arabicForms knows no forms for
        // letters already replaced.
        const ArabicForms forms = arabicForms(text[i]);
        if (forms.count < 2)
            continue;
        // Vowel marks do not interrupt joining, so the search for a neighbour steps over them on
        // both sides.
        std::size_t p = i;
        while (p > 0 && isTransparentMark(text[p - 1]))
            --p;
        std::size_t q = i + 1;
        while (q < n && isTransparentMark(text[q]))
            ++q;
        const bool before = p > 0 && joinsForward(text[p - 1]);
        const bool after = q < n && forms.count == 4 && joinsBackward(text[q]);
        // The offset follows the table order. Three U+0628 in a row become U+FE91 (initial),
        // U+FE92 (medial) and U+FE90 (final).
        const int form = before ? (after ? 3 : 1) : (after ? 2 : 0);
        shaped[i] = static_cast<wchar_t>(forms.first + form);
    }
    // Runs of right-to-left characters, with the blanks between two of them, read right to left.
    std::size_t i = 0;
    while (i < n) {
        if (!isRightToLeft(shaped[i])) {
            ++i;
            continue;
        }
        // The end moves only past a right-to-left character, so blanks after the last one stay
        // outside the run and keep their place.
        std::size_t end = i + 1;
        for (std::size_t j = end; j < n; ++j) {
            if (isRightToLeft(shaped[j]))
                end = j + 1;
            else if (shaped[j] != L' ')
                break;
        }
        std::reverse(shaped.begin() + static_cast<std::ptrdiff_t>(i),
                     shaped.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
    return shaped;
}

} // namespace velm
