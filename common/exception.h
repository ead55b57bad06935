#pragma once

// The system's one exception type and the conventions around a throw and a report:
//
//   VELM_THROW(velm::exception("can't open file '%ls'", path));
//     logs "Exception thrown: <source>(<line>)" to the debugger output and to g_log, then throws.
//
//   catch (velm::exception& ex) { VELM_REPORT_CAUGHT("velm::exception& ex", ex); ... }
//   catch (...) { VELM_REPORT_UNHANDLED(); ... }
//     logs "Exception <declaration> caught: <source>(<line>) message:'<what>'" to the debugger
//     output and to g_log, then tells the exception callback (not fatal).

#include "common/basis_export.h"

#include <atomic>
#include <exception>

namespace velm {

class BASIS_EXPORT exception : public std::exception {
public:
    static constexpr int kMessageSize = 1024;

    exception() noexcept;
    // Message: "Velmora exception: " and the formatted text (Windows-convention format, UTF-8),
    // cut so that it fits 1024 bytes with its terminating zero.
    explicit exception(const char* format, ...) noexcept;
    exception(const exception& other) noexcept;
    exception& operator=(const exception& other) noexcept;
    ~exception() override;

    const char* what() const noexcept override;

protected:
    // For derived types that build their own message text.
    struct RawMessage {};
    exception(RawMessage, const char* message) noexcept;
    void setMessage(const char* text) noexcept;

private:
    char m_message[kMessageSize];
};

using ExceptionCallback = void (*)(const wchar_t* text, int fatal);

struct BASIS_EXPORT exception_handler {
    ExceptionCallback m_callback = nullptr;

    void setException(bool value) noexcept { m_exception.store(value); }
    bool wasException() const noexcept { return m_exception.load(); }

private:
    std::atomic<bool> m_exception{false};
};

BASIS_EXPORT extern exception_handler g_exceptionHandler;

// The two halves of the conventions; use the macros, which supply the source position.
BASIS_EXPORT void logThrowSite(const char* sourceFile, int line) noexcept;
BASIS_EXPORT void reportCaught(const wchar_t* declaration, const char* sourceFile, int line,
                               const char* message) noexcept;

} // namespace velm

#define VELM_THROW(exceptionObject)                        \
    do {                                                   \
        ::velm::logThrowSite(__FILE__, __LINE__);          \
        throw exceptionObject;                             \
    } while (false)

#define VELM_REPORT_CAUGHT(declaration, caught) \
    ::velm::reportCaught(L"" declaration, __FILE__, __LINE__, (caught).what())

#define VELM_REPORT_UNHANDLED() ::velm::reportCaught(L"unhandled", __FILE__, __LINE__, "N/A")
