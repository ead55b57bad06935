/*
 * Reads numbers from texts in three ways and writes them back. Integers up to long go through
 * strtol and its wide and unsigned relatives, then are narrowed by a cast. Unsigned ints and
 * floating-point values go through sscanf under a CLocaleScope, wide texts being turned into UTF-8
 * first. The 64-bit values use a digit loop of their own. Text after the number is ignored on
 * every path except toBool, and no overflow is reported.
 */
#include "common/number.h"

#include "common/platform/c_locale.h"
#include "common/platform/wformat.h"
#include "common/unicode.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace velm {

namespace {

// Skips leading white space, stops at the first character that is no digit and clamps to the range
// of long. The casts in the callers then keep only the low bits: toShort of "70000" gives 70000 -
// 65536 = 4464.
long wideToLong(const std::wstring& text) { return std::wcstol(text.c_str(), nullptr, 10); }
unsigned long wideToUnsignedLong(const std::wstring& text) { return std::wcstoul(text.c_str(), nullptr, 10); }

// The base value is the answer when the text holds no number: 0 for decimal, 1 for hexadecimal.
unsigned scanUnsigned(const std::string& text, int base)
{
    // The base is the enum value, 0 or 1, not a radix. With %x both "1f" and "0x1F" give 31; "zz"
    // matches nothing and gives 1.
    unsigned value = 0;
    // Restores the thread's locale on both returns.
    platform::CLocaleScope cLocale;
    if (std::sscanf(text.c_str(), base == 1 ? "%x" : "%u", &value) != 1)
        return static_cast<unsigned>(base);
    return value;
}

// Blanks and tabs, one sign (a minus only when allowed), decimal digits up to the first other
// character, wrapping modulo 2^64.
std::uint64_t scanBig(const std::string& text, bool allowMinus, bool& negative)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    negative = false;
    // A minus that is not allowed stays in place and ends the digit loop at once, so toUbig of
    // "-5" is 0.
    if (i < text.size() && (text[i] == '+' || (allowMinus && text[i] == '-'))) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t value = 0;
    // "42" runs 0, 4, 42. One past the largest value, "18446744073709551616", wraps to 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    return value;
}

double scanDouble(const std::string& text)
{
    double value = 0;
    // In the C locale a comma ends the number, so "3,5" reads as 3 and "3.5" as 3.5.
    platform::CLocaleScope cLocale;
    if (std::sscanf(text.c_str(), "%lf", &value) != 1)
        return 0;
    return value;
}

} // namespace

int WNumber::toInt(const std::wstring& text) { return static_cast<int>(wideToLong(text)); }
long WNumber::toLong(const std::wstring& text) { return wideToLong(text); }
short WNumber::toShort(const std::wstring& text) { return static_cast<short>(wideToLong(text)); }
char WNumber::toChar(const std::wstring& text) { return static_cast<char>(wideToLong(text)); }
unsigned long WNumber::toUnsignedLong(const std::wstring& text) { return wideToUnsignedLong(text); }
unsigned short WNumber::toUnsignedShort(const std::wstring& text)
{
    return static_cast<unsigned short>(wideToUnsignedLong(text));
}
// A minus sign is accepted by wcstoul and wraps: "-1" becomes the largest unsigned long, whose low
// byte is 255.
unsigned char WNumber::toUnsignedChar(const std::wstring& text)
{
    return static_cast<unsigned char>(wideToUnsignedLong(text));
}

unsigned WNumber::toUnsignedInt(const std::wstring& text, WNumberBase base)
{
    return scanUnsigned(unicode::toUtf8(text), base);
}

std::int64_t WNumber::toSbig(const std::wstring& text)
{
    bool negative = false;
    const std::uint64_t value = scanBig(unicode::toUtf8(text), true, negative);
    // Negated while unsigned, where wrapping is defined. "-5" becomes 2^64 - 5 and the cast yields
    // -5; the smallest value, -2^63, works as well, though its magnitude does not fit a signed
    // 64-bit number.
    return static_cast<std::int64_t>(negative ? 0 - value : value);
}

std::uint64_t WNumber::toUbig(const std::wstring& text)
{
    bool negative = false;
    return scanBig(unicode::toUtf8(text), false, negative);
}

float WNumber::toFloat(const std::wstring& text) { return static_cast<float>(scanDouble(unicode::toUtf8(text))); }
double WNumber::toDouble(const std::wstring& text) { return scanDouble(unicode::toUtf8(text)); }
// Accepts just the exact word that toCWstring writes for true; "Yes", "1" and an empty text are
// false.
bool WNumber::toBool(const std::wstring& text) { return text == L"yes"; }

const wchar_t* WNumber::toCWstring(bool value) { return value ? L"yes" : L"no"; }
std::wstring WNumber::toWstring(short value) { return platform::formatWide(L"%d", static_cast<int>(value)); }
std::wstring WNumber::toWstring(unsigned short value)
{
    return platform::formatWide(L"%d", static_cast<int>(value));
}
std::wstring WNumber::toWstring(int value) { return platform::formatWide(L"%d", value); }
std::wstring WNumber::toWstring(unsigned value, WNumberBase base)
{
    // Without the formatting machinery: search results write a number into every row.
    char digits[16];
    // The longest result is ten digits, 4294967295, so 16 characters suffice and the conversion
    // cannot fail. to_chars writes no terminating zero; the returned end sets the length.
    // Hexadecimal digits come out in lower case without a prefix.
    char* end = std::to_chars(digits, digits + sizeof digits, value, base == Hexadecimal ? 16 : 10).ptr;
    return std::wstring(digits, end);
}
std::wstring WNumber::toWstring(long value) { return platform::formatWide(L"%ld", value); }
std::wstring WNumber::toWstring(unsigned long value) { return platform::formatWide(L"%lu", value); }
// I64 is the Windows length mark for 64 bits, understood by formatWide, not by the standard
// wprintf.
std::wstring WNumber::toWstring(long long value) { return platform::formatWide(L"%I64d", value); }
std::wstring WNumber::toWstring(unsigned long long value) { return platform::formatWide(L"%I64u", value); }
std::wstring WNumber::toWstring(float value, int decimals)
{
    return platform::formatWide(L"%.*f", decimals, static_cast<double>(value));
}
std::wstring WNumber::toWstring(double value, int decimals) { return platform::formatWide(L"%.*lf", decimals, value); }

int Number::toInt(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }
short Number::toShort(const std::string& text) { return static_cast<short>(std::strtol(text.c_str(), nullptr, 10)); }
char Number::toChar(const std::string& text) { return static_cast<char>(std::strtol(text.c_str(), nullptr, 10)); }
unsigned Number::toUnsignedInt(const std::string& text, NumberBase base) { return scanUnsigned(text, base); }
double Number::toDouble(const std::string& text) { return scanDouble(text); }

std::uint64_t Number::toUbig(const std::string& text)
{
    bool negative = false;
    return scanBig(text, false, negative);
}

std::vector<unsigned> Number::toUnsignedIntArray(const std::vector<std::string>& texts)
{
    std::vector<unsigned> values;
    values.reserve(texts.size());
    // A text without a number still adds a 0, so values[i] belongs to texts[i].
    for (const std::string& text : texts)
        values.push_back(toUnsignedInt(text, Decimal));
    return values;
}

std::string Number::toString(unsigned char value) { return std::to_string(static_cast<int>(value)); }
std::string Number::toString(unsigned short value) { return std::to_string(static_cast<int>(value)); }
std::string Number::toString(int value) { return std::to_string(value); }
std::string Number::toString(unsigned value, NumberBase base)
{
    return platform::formatNarrow(base == Hexadecimal ? "%x" : "%u", value);
}

} // namespace velm
