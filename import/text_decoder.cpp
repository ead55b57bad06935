/*
 * Turns the bytes of text fields into wide strings according to a code page named by a language
 * driver number or by free text. setCodePage reduces that name to one iconv knows and opens the
 * handles, and decode then picks between strict conversion, UTF-8 and a CP1252 fallback. The
 * decoder owns its iconv handles and closes them in free, which also runs before a new code page
 * is set. Separate helpers check a name's form, build a byte table for a code page and supply
 * captions for display.
 */
#include "import/text_decoder.h"

#include "common/filedriver/utf8_char.h"
#include "common/transcoder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace meatparser_private {

namespace {

// iconv_open reports failure with -1 rather than null, so the same value marks a handle that is
// not open.
const iconv_t kNoHandle = reinterpret_cast<iconv_t>(-1);

// The dBASE language driver bytes and the code pages they name.
struct LanguageDriver {
    int id;
    const char* codePage;
};
constexpr LanguageDriver kDrivers[] = {
    {0x01, "CP437"},  {0x02, "CP850"},  {0x03, "CP1252"}, {0x04, "MACINTOSH"}, {0x08, "CP865"},
    {0x09, "CP437"},  {0x0A, "CP850"},  {0x0B, "CP437"},  {0x0D, "CP437"},  {0x0E, "CP850"},
    {0x0F, "CP437"},  {0x10, "CP850"},  {0x11, "CP437"},  {0x12, "CP850"},  {0x13, "CP932"},
    {0x14, "CP850"},  {0x15, "CP437"},  {0x16, "CP850"},  {0x17, "CP865"},  {0x18, "CP437"},
    {0x19, "CP437"},  {0x1A, "CP850"},  {0x1B, "CP437"},  {0x1C, "CP863"},  {0x1D, "CP850"},
    {0x1F, "CP852"},  {0x22, "CP852"},  {0x23, "CP852"},  {0x24, "CP860"},  {0x25, "CP850"},
    {0x26, "CP866"},  {0x37, "CP850"},  {0x40, "CP852"},  {0x4D, "CP936"},  {0x4E, "CP949"},
    {0x4F, "CP950"},  {0x50, "CP874"},  {0x57, "CP1252"}, {0x58, "CP1252"}, {0x59, "CP1252"},
    {0x64, "CP852"},  {0x65, "CP866"},  {0x66, "CP865"},  {0x67, "CP861"},  {0x6A, "CP737"},
    {0x6B, "CP857"},  {0x6C, "CP863"},  {0x78, "CP950"},  {0x79, "CP949"},  {0x7A, "CP936"},
    {0x7B, "CP932"},  {0x7C, "CP874"},  {0x7D, "CP1255"}, {0x7E, "CP1256"}, {0x86, "CP737"},
    {0x87, "CP852"},  {0x88, "CP857"},  {0x96, "MAC-CYRILLIC"}, {0x97, "MACCENTRALEUROPE"},
    {0x98, "MACGREEK"}, {0xC8, "CP1250"}, {0xC9, "CP1251"}, {0xCA, "CP1254"}, {0xCB, "CP1253"},
    {0xCC, "CP1257"},
};

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The unsigned char parameter matters: isdigit is undefined for the negative values a plain char
// can hold. An empty text counts as not digits.
bool allDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The iconv name of the text of a ".cpg" file: "UTF-8", "ANSI 1250", "1252", "CP1251",
// "8859-5", "88591", "GBK" ...
std::string cpgCodePage(const std::string& text)
{
    // "ANSI 1250" loses its prefix and ends as "CP1250". A name that matches no rule, such as
    // "GBK", is returned trimmed and in upper case for iconv to judge.
    std::string name = upper(trimmed(text));
    if (name.rfind("ANSI ", 0) == 0 || name.rfind("OEM ", 0) == 0)
        name = trimmed(name.substr(name.find(' ')));
    if (name == "UTF8")
        return "UTF-8";
    // Has to come before the test for plain digits, or "88591" would turn into "CP88591". Here the
    // rest after "8859" is "1", giving "ISO-8859-1"; "8859-5" first loses its hyphen and gives
    // "ISO-8859-5".
    if (name.rfind("8859", 0) == 0) {
        std::string part = name.substr(4);
        if (!part.empty() && (part[0] == '-' || part[0] == '_'))
            part.erase(0, 1);
        if (allDigits(part))
            return "ISO-8859-" + part;
    }
    if (name.rfind("ISO88591", 0) == 0 || name.rfind("ISO8859", 0) == 0) {
        std::string part = name.substr(7);
        if (!part.empty() && (part[0] == '-' || part[0] == '_'))
            part.erase(0, 1);
        if (allDigits(part))
            return "ISO-8859-" + part;
    }
    if (allDigits(name))
        return "CP" + name;
    return name;
}

bool validUtf8(const std::string& bytes)
{
    return filedriver::isValidUtf8(bytes.data(), bytes.size());
}

bool run(iconv_t handle, const std::string& bytes, std::wstring& text)
{
    text.clear();
    // Puts the handle back in its initial state, since it is reused and an earlier text may have
    // failed halfway.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    std::u32string out(bytes.size() * 2 + 4, U'\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* outPtr = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = out.size() * sizeof(char32_t);
    if (iconv(handle, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return false;
    // Writes out what a stateful encoding may still hold back after the last input byte.
    if (iconv(handle, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return false;
    // outLeft counts bytes, so it is divided down to characters. Three bytes of input reserve 10
    // characters or 40 bytes; if three are written, 28 bytes remain, and 10 - 7 = 3.
    out.resize(out.size() - outLeft / sizeof(char32_t));
    text.assign(out.begin(), out.end());
    return true;
}

} // namespace

TextDecoder::~TextDecoder()
{
    free();
}

// The handles return to kNoHandle, so a second call closes nothing twice.
void TextDecoder::free()
{
    if (m_handle != kNoHandle)
        iconv_close(m_handle);
    if (m_fallback != kNoHandle)
        iconv_close(m_fallback);
    m_handle = m_fallback = kNoHandle;
    m_name.clear();
}

// Can be called again on the same decoder. On failure reason is filled and no handle is left open,
// so decode then accepts valid UTF-8 alone.
bool TextDecoder::setCodePage(const std::string& shapelibName, std::string& reason)
{
    free();
    std::string name;
    if (shapelibName.rfind("LDID/", 0) == 0) {
        // "LDID/87" skips five characters and gives 87, which is 0x57 in the table and so CP1252.
        // Zero, also what atoi gives for a text without a number, leaves the name empty, as if no
        // code page were given.
        const int id = std::atoi(shapelibName.c_str() + 5);
        for (const LanguageDriver& driver : kDrivers)
            if (driver.id == id)
                name = driver.codePage;
        // A code page this table does not know is read only where its bytes are plain UTF-8.
        if (name.empty() && id != 0)
            name = "UTF-8";
    } else if (!trimmed(shapelibName).empty()) {
        name = cpgCodePage(shapelibName);
    }
    // Both cases open the fallback, but m_name keeps them apart: decode uses it for an empty name
    // and refuses invalid bytes under "UTF-8".
    if (name.empty() || name == "UTF-8") {
        m_name = name;
        m_fallback = iconv_open("UTF-32LE", "CP1252");
        return true;
    }
    // Naming the byte order keeps iconv from putting a byte order mark in front of the text.
    m_handle = iconv_open("UTF-32LE", name.c_str());
    if (m_handle == kNoHandle) {
        reason = "the code page '" + shapelibName + "' is not supported";
        return false;
    }
    m_name = name;
    return true;
}

// With a handle open, its code page alone decides. Without one, UTF-8 is tried first: the bytes C3
// A9 give é that way, while a lone E9 is not valid UTF-8 and gives é through CP1252 if no code
// page was named. Though const, this changes the state inside the iconv handle, so threads must
// not share a decoder.
bool TextDecoder::decode(const std::string& bytes, std::wstring& text) const
{
    if (m_handle != kNoHandle)
        return run(m_handle, bytes, text);
    if (validUtf8(bytes)) {
        text = velm::Transcoder::unicode(bytes);
        return true;
    }
    if (m_name == "UTF-8" || m_fallback == kNoHandle)
        return false;
    return run(m_fallback, bytes, text);
}

// Checks form alone, not whether iconv knows the name. An empty or blank name passes, and the
// slash is allowed for names like "LDID/87".
bool namesCodePage(const std::string& shapelibName)
{
    const std::string name = trimmed(shapelibName);
    return name.size() <= 32 && std::all_of(name.begin(), name.end(), [](unsigned char c) {
               return std::isalnum(c) || c == ' ' || c == '.' || c == '-' || c == '_' || c == '/';
           });
}

// The result is true when the bytes below 0x80 map to themselves. The table has 256 entries either
// way, with '?' where a byte does not convert to exactly one character, such as a lone lead byte
// of a multibyte code page.
bool singleByteTable(const std::string& codePage, std::wstring& table)
{
    table.assign(256, L'?');
    const iconv_t handle = iconv_open("UTF-32LE", codePage.c_str());
    if (handle == kNoHandle)
        return false;
    bool ascii = true;
    for (int b = 0; b < 256; ++b) {
        std::wstring one;
        if (run(handle, std::string(1, static_cast<char>(b)), one) && one.size() == 1)
            table[b] = one[0];
        if (b < 0x80 && table[b] != static_cast<wchar_t>(b))
            ascii = false;
    }
    iconv_close(handle);
    return ascii;
}

const TextCodePage kTextCodePages[] = {
    {"CP1252", "Windows-1252 (Western European)"}, {"CP1250", "Windows-1250 (Central European)"},
    {"CP1251", "Windows-1251 (Cyrillic)"},          {"CP1253", "Windows-1253 (Greek)"},
    {"CP1254", "Windows-1254 (Turkish)"},           {"CP1257", "Windows-1257 (Baltic)"},
    {"ISO-8859-1", "ISO-8859-1 (Latin-1)"},         {"ISO-8859-2", "ISO-8859-2 (Latin-2)"},
    {"ISO-8859-15", "ISO-8859-15 (Latin-9)"},       {"KOI8-R", "KOI8-R (Russian)"},
    {"CP437", "DOS 437 (United States)"},           {"CP850", "DOS 850 (Western European)"},
    {"CP852", "DOS 852 (Central European)"},        {"CP866", "DOS 866 (Cyrillic)"},
};
const int kTextCodePageCount = static_cast<int>(sizeof kTextCodePages / sizeof kTextCodePages[0]);

// The name must match exactly, including case; one that is not listed serves as its own caption.
std::string codePageCaption(const std::string& name)
{
    if (name == "UTF-8")
        return name;
    if (name == "UTF-16LE" || name == "UTF-16BE")
        return "UTF-16 (" + std::string(name == "UTF-16LE" ? "little" : "big") + "-endian)";
    for (const TextCodePage& page : kTextCodePages)
        if (name == page.name)
            return page.caption;
    return name;
}

} // namespace meatparser_private
