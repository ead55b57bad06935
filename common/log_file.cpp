/*
 * Formats each message, puts a level and the local time in front, converts the line to UTF-8 and
 * appends it to one stream shared by all callers. The level methods differ only in the tag they
 * hand to write; error can also ask the user whether to end the process. No locking is done here.
 */
#include "common/log_file.h"

#include "common/platform/clock.h"
#include "common/platform/message_box.h"
#include "common/platform/native_path.h"
#include "common/platform/wformat.h"
#include "common/unicode.h"

#include <cstdlib>
#include <ctime>

velm::LogFile g_log;

namespace velm {

LogFile::LogFile() : m_file(stderr) {}

LogFile::~LogFile()
{
    // The standard error stream is borrowed, so only a file opened by initFile is closed.
    if (m_file && m_file != stderr)
        std::fclose(m_file);
    m_file = nullptr;
}

bool LogFile::initFile(const wchar_t* fileName)
{
    if (m_file && m_file != stderr)
        std::fclose(m_file);
    // Cleared before the early return, so that no closed stream stays behind in m_file.
    m_file = nullptr;
    if (!fileName)
        return false;
    // "e": the log's descriptor is not handed to child processes.
    m_file = std::fopen(platform::nativePath(fileName).c_str(), "we");
    return m_file != nullptr;
}

std::wstring LogFile::messageText(const wchar_t* format, va_list args)
{
    std::wstring text = platform::vformatWide(format, args);
    // A text of exactly 1024 characters is marked too. The longest result is 1028: 1024, three
    // dots and the line end, which a cut may have removed.
    if (text.size() >= kMaxMessage) {
        text.resize(kMaxMessage);
        text += L"...";
    }
    if (text.empty() || text.back() != L'\n')
        text += L'\n';
    return text;
}

bool LogFile::write(const wchar_t* level, const wchar_t* format, va_list args)
{
    // No exception reaches the caller; a failure to format or convert becomes false.
    try {
        const std::wstring message = messageText(format, args);
        if (!m_file)
            return false;
        std::tm now {};
        platform::localTime(std::time(nullptr), now);
        // tm_year counts from 1900 and tm_mon from 0: 124 and 2 print as 2024/03.
        std::wstring line = platform::formatWide(L"%s %04d/%02d/%02d %02d:%02d:%02d ", level, now.tm_year + 1900,
                                                 now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
        line += message;
        const std::string bytes = unicode::toUtf8(line);
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
        // The flush stands first, so it also runs after a short write.
        return std::fflush(m_file) == 0 && written;
    } catch (...) {
        return false;
    }
}

// A macro, because va_start must run in the variadic function itself; it expects a parameter named
// format.
#define VELM_LOG_FORWARD(level)                 \
    va_list args;                               \
    va_start(args, format);                     \
    const bool ok = write(level, format, args); \
    va_end(args);                               \
    return ok

bool LogFile::dump(const wchar_t* format, ...) { VELM_LOG_FORWARD(L"DMP"); }
bool LogFile::warning(bool, const wchar_t* format, ...) { VELM_LOG_FORWARD(L"WRN"); }
bool LogFile::info(bool, const wchar_t* format, ...) { VELM_LOG_FORWARD(L"INF"); }
bool LogFile::debug(bool, const wchar_t* format, ...) { VELM_LOG_FORWARD(L"DBG"); }

#undef VELM_LOG_FORWARD

bool LogFile::error(bool showBox, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // write uses up args, so the box needs its own copy, taken beforehand.
    va_copy(again, args);
    const bool ok = write(L"ERR", format, args);
    va_end(args);
    if (showBox) {
        std::wstring text;
        try {
            text = messageText(format, again);
        } catch (...) {
        }
        // A failure the user chooses to end with is not a success: the exit code says so.
        if (platform::askYesNo(L"Error", text.c_str()) == platform::MessageAnswer::Yes)
            std::_Exit(1);
    }
    va_end(again);
    return ok;
}

} // namespace velm
