#include "common/platform/wformat.h"

#include "common/platform/c_locale.h"
#include "common/unicode.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string_view>

namespace velm::platform {

namespace {

enum class Size { None, Char, Short, Long, LongLong, SizeT, IntMax, PtrDiff, LongDouble, Wide };

struct Spec {
    std::string flags;
    int width = -1;          // -1: none
    int precision = -1;      // -1: none
    bool leftJustify = false;
    Size size = Size::None;
    char conversion = 0;
};

// The format's characters, read as code points, whichever its width.
template <typename Char>
struct Reader {
    const Char* p;
    char32_t peek() const { return static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(*p)); }
    bool atEnd() const { return *p == 0; }
    void next() { ++p; }
};

template <typename Char>
bool parseSpec(Reader<Char>& r, Spec& spec, va_list& args)
{
    for (;; r.next()) {
        const char32_t c = r.peek();
        if (c == '-' || c == '+' || c == ' ' || c == '#' || c == '0') {
            if (c == '-')
                spec.leftJustify = true;
            else
                spec.flags.push_back(static_cast<char>(c));
        } else {
            break;
        }
    }
    if (r.peek() == '*') {
        spec.width = va_arg(args, int);
        if (spec.width < 0) {
            spec.leftJustify = true;
            spec.width = -spec.width;
        }
        r.next();
    } else if (r.peek() >= '0' && r.peek() <= '9') {
        spec.width = 0;
        while (r.peek() >= '0' && r.peek() <= '9') {
            spec.width = spec.width * 10 + static_cast<int>(r.peek() - '0');
            r.next();
        }
    }
    if (r.peek() == '.') {
        r.next();
        spec.precision = 0;
        if (r.peek() == '*') {
            spec.precision = va_arg(args, int);
            if (spec.precision < 0)
                spec.precision = -1;
            r.next();
        } else {
            while (r.peek() >= '0' && r.peek() <= '9') {
                spec.precision = spec.precision * 10 + static_cast<int>(r.peek() - '0');
                r.next();
            }
        }
    }
    switch (r.peek()) {
    case 'h':
        r.next();
        spec.size = Size::Short;
        if (r.peek() == 'h') {
            spec.size = Size::Char;
            r.next();
        }
        break;
    case 'l':
        r.next();
        spec.size = Size::Long;
        if (r.peek() == 'l') {
            spec.size = Size::LongLong;
            r.next();
        }
        break;
    case 'w': r.next(); spec.size = Size::Wide; break;
    case 'L': r.next(); spec.size = Size::LongDouble; break;
    case 'z': r.next(); spec.size = Size::SizeT; break;
    case 'j': r.next(); spec.size = Size::IntMax; break;
    case 't': r.next(); spec.size = Size::PtrDiff; break;
    case 'I':
        r.next();
        if (r.peek() == '6') {
            r.next();
            if (r.peek() != '4')
                return false;
            r.next();
            spec.size = Size::LongLong;
        } else if (r.peek() == '3') {
            r.next();
            if (r.peek() != '2')
                return false;
            r.next();
            spec.size = Size::None;
        } else {
            spec.size = Size::SizeT;
        }
        break;
    default: break;
    }
    if (r.atEnd() || r.peek() > 0x7F)
        return false;
    spec.conversion = static_cast<char>(r.peek());
    r.next();
    return true;
}

void pad(std::wstring& out, const Spec& spec, std::wstring_view body)
{
    const auto length = static_cast<int>(body.size());
    const int fill = spec.width > length ? spec.width - length : 0;
    const wchar_t padChar = (!spec.leftJustify && spec.flags.find('0') != std::string::npos) ? L'0' : L' ';
    if (!spec.leftJustify)
        out.append(static_cast<std::size_t>(fill), padChar);
    out.append(body);
    if (spec.leftJustify)
        out.append(static_cast<std::size_t>(fill), L' ');
}

// Integers and floating-point values go through snprintf in the C locale with a rebuilt spec.
void appendNumber(std::wstring& out, const Spec& spec, va_list& args)
{
    std::string narrowSpec = "%";
    if (spec.leftJustify)
        narrowSpec += '-';
    narrowSpec += spec.flags;
    if (spec.width >= 0)
        narrowSpec += std::to_string(spec.width);
    if (spec.precision >= 0) {
        narrowSpec += '.';
        narrowSpec += std::to_string(spec.precision);
    }

    char buffer[512];
    std::string big;
    const char* text = buffer;
    auto print = [&](auto value, const char* length) {
        const std::string f = narrowSpec + length + spec.conversion;
        int n = std::snprintf(buffer, sizeof buffer, f.c_str(), value);
        if (n >= static_cast<int>(sizeof buffer)) {
            big.resize(static_cast<std::size_t>(n) + 1);
            std::snprintf(big.data(), big.size(), f.c_str(), value);
            text = big.c_str();
        } else if (n < 0) {
            buffer[0] = 0;
        }
    };

    CLocaleScope cLocale;
    const char c = spec.conversion;
    if (c == 'd' || c == 'i') {
        switch (spec.size) {
        case Size::Char: print(static_cast<signed char>(va_arg(args, int)), "hh"); break;
        case Size::Short: print(static_cast<short>(va_arg(args, int)), "h"); break;
        case Size::Long: print(va_arg(args, long), "l"); break;
        case Size::LongLong: print(va_arg(args, long long), "ll"); break;
        case Size::SizeT: print(va_arg(args, std::ptrdiff_t), "t"); break;
        case Size::IntMax: print(va_arg(args, std::intmax_t), "j"); break;
        case Size::PtrDiff: print(va_arg(args, std::ptrdiff_t), "t"); break;
        default: print(va_arg(args, int), ""); break;
        }
    } else if (c == 'u' || c == 'x' || c == 'X' || c == 'o') {
        switch (spec.size) {
        case Size::Char: print(static_cast<unsigned char>(va_arg(args, unsigned)), "hh"); break;
        case Size::Short: print(static_cast<unsigned short>(va_arg(args, unsigned)), "h"); break;
        case Size::Long: print(va_arg(args, unsigned long), "l"); break;
        case Size::LongLong: print(va_arg(args, unsigned long long), "ll"); break;
        case Size::SizeT: print(va_arg(args, std::size_t), "z"); break;
        case Size::IntMax: print(va_arg(args, std::uintmax_t), "j"); break;
        case Size::PtrDiff: print(va_arg(args, std::size_t), "z"); break;
        default: print(va_arg(args, unsigned), ""); break;
        }
    } else if (c == 'p') {
        print(va_arg(args, void*), "");
    } else if (spec.size == Size::LongDouble) {
        print(va_arg(args, long double), "L");
    } else {
        print(va_arg(args, double), "");
    }
    for (const char* p = text; *p; ++p)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
}

void appendString(std::wstring& out, const Spec& spec, bool wideArgument, va_list& args)
{
    std::wstring text;
    if (wideArgument) {
        const wchar_t* s = va_arg(args, const wchar_t*);
        if (!s)
            s = L"(null)";
        text = spec.precision >= 0 ? std::wstring(s, wcsnlen(s, static_cast<std::size_t>(spec.precision)))
                                   : std::wstring(s);
    } else {
        const char* s = va_arg(args, const char*);
        text = unicode::fromUtf8(s ? s : "(null)");
        if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
            text.resize(static_cast<std::size_t>(spec.precision));
    }
    pad(out, spec, text);
}

void appendChar(std::wstring& out, const Spec& spec, bool wideArgument, va_list& args)
{
    const int value = va_arg(args, int);
    wchar_t c;
    if (wideArgument) {
        c = static_cast<wchar_t>(value);
    } else {
        const auto byte = static_cast<unsigned char>(value);
        c = byte < 0x80 ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(0xFFFD);
    }
    pad(out, spec, std::wstring_view(&c, 1));
}

template <typename Char>
std::wstring format(const Char* format, va_list argsIn, bool wideFormat)
{
    std::wstring out;
    if (!format)
        return out;
    va_list args;
    va_copy(args, argsIn);
    Reader<Char> r{format};
    while (!r.atEnd()) {
        const Char* start = r.p;
        if (r.peek() != '%') {
            out.push_back(static_cast<wchar_t>(r.peek()));
            r.next();
            continue;
        }
        r.next();
        if (r.peek() == '%') {
            out.push_back(L'%');
            r.next();
            continue;
        }
        Spec spec;
        if (!parseSpec(r, spec, args)) {
            for (const Char* p = start; p != r.p; ++p)
                out.push_back(static_cast<wchar_t>(static_cast<std::make_unsigned_t<Char>>(*p)));
            continue;
        }
        const bool shortSize = spec.size == Size::Short;
        const bool longSize = spec.size == Size::Long || spec.size == Size::Wide;
        switch (spec.conversion) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'p':
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            appendNumber(out, spec, args);
            break;
        case 's':
            appendString(out, spec, longSize || (wideFormat && !shortSize), args);
            break;
        case 'S':
            appendString(out, spec, longSize || (!wideFormat && !shortSize), args);
            break;
        case 'c':
            appendChar(out, spec, longSize || (wideFormat && !shortSize), args);
            break;
        case 'C':
            appendChar(out, spec, longSize || (!wideFormat && !shortSize), args);
            break;
        case 'n':
            (void)va_arg(args, void*);
            break;
        default:
            for (const Char* p = start; p != r.p; ++p)
                out.push_back(static_cast<wchar_t>(static_cast<std::make_unsigned_t<Char>>(*p)));
            break;
        }
    }
    va_end(args);
    return out;
}

} // namespace

std::wstring vformatWide(const wchar_t* fmt, va_list args)
{
    return format(fmt, args, true);
}

std::wstring formatWide(const wchar_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::wstring text = vformatWide(fmt, args);
    va_end(args);
    return text;
}

std::string vformatNarrow(const char* fmt, va_list args)
{
    // The narrow format is UTF-8: decode it so that multi-byte characters pass through whole.
    const std::wstring wideFormat = fmt ? unicode::fromUtf8(fmt) : std::wstring();
    return unicode::toUtf8(format(wideFormat.c_str(), args, false));
}

std::string formatNarrow(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = vformatNarrow(fmt, args);
    va_end(args);
    return text;
}

} // namespace velm::platform
