/*
 * Builds exception texts in a fixed buffer inside the object and reports throws and catches to the
 * debugger output and g_log. The functions are noexcept: where formatting or conversion may throw,
 * a fallback text that needs no allocation goes out instead. reportCaught also passes its text to
 * the callback in g_exceptionHandler when one is set.
 */
#include "common/exception.h"

#include "common/log_file.h"
#include "common/platform/debug_output.h"
#include "common/platform/wformat.h"
#include "common/unicode.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace velm {

exception_handler g_exceptionHandler;

namespace {

constexpr char kPrefix[] = "Velmora exception: ";

// Copies at most maxBytes of UTF-8 text without splitting a character.
std::size_t utf8Prefix(const char* text, std::size_t length, std::size_t maxBytes)
{
    if (length <= maxBytes)
        return length;
    // text[cut] is the first byte left out; while it is a continuation byte (10xxxxxx) the cut
    // falls inside a character. With a limit of 1023 and a three-byte character at 1022 to 1024,
    // the cut moves back to 1022.
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

exception::exception() noexcept { setMessage("Velmora generic exception"); }

exception::exception(const char* format, ...) noexcept
{
    try {
        va_list args;
        va_start(args, format);
        std::string text = kPrefix;
        text += platform::vformatNarrow(format, args);
        va_end(args);
        setMessage(text.c_str());
    } catch (...) {
        // setMessage only copies into the member array, so it cannot throw again here.
        setMessage(kPrefix);
    }
}

exception::exception(RawMessage, const char* message) noexcept { setMessage(message); }

exception::exception(const exception& other) noexcept : std::exception() { setMessage(other.what()); }

exception& exception::operator=(const exception& other) noexcept
{
    // memcpy must not be given overlapping ranges, which self-assignment would produce.
    if (this != &other)
        setMessage(other.what());
    return *this;
}

exception::~exception() = default;

const char* exception::what() const noexcept { return m_message; }

void exception::setMessage(const char* text) noexcept
{
    const std::size_t length = utf8Prefix(text, std::strlen(text), kMessageSize - 1);
    std::memcpy(m_message, text, length);
    m_message[length] = '\0';
}

void logThrowSite(const char* sourceFile, int line) noexcept
{
    try {
        const std::wstring text = L"Exception thrown: " + unicode::fromUtf8(sourceFile) + L"(" +
                                  std::to_wstring(line) + L")\n";
        platform::debugOutput(text.c_str());
        g_log.error(false, L"%ls", text.c_str());
    } catch (...) {
        // Goes out with its placeholders unfilled, since filling them is what failed.
        constexpr const wchar_t* raw = L"Exception thrown: %ls(%d)\n";
        platform::debugOutput(raw);
        g_log.error(false, L"%ls", raw);
    }
}

void reportCaught(const wchar_t* declaration, const char* sourceFile, int line, const char* message) noexcept
{
    const wchar_t* text = nullptr;
    std::wstring line_;
    try {
        line_ = std::wstring(L"Exception ") + declaration + L" caught: " + unicode::fromUtf8(sourceFile) + L"(" +
                std::to_wstring(line) + L") message:'" + unicode::fromUtf8(message ? message : "") + L"'\n";
        text = line_.c_str();
    } catch (...) {
        text = L"Exception %ls caught: %hs(%d) message:'%hs'\n";
    }
    platform::debugOutput(text);
    // The text is passed as an argument, not as the format, so percent signs in a message stay
    // literal.
    g_log.error(false, L"%ls", text);
    // The text may live in line_, which ends with this call, so a callback that keeps it must copy
    // it.
    if (ExceptionCallback callback = g_exceptionHandler.m_callback)
        callback(text, 0);
}

} // namespace velm
