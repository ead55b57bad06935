#pragma once

// The exception of the query and storage engines, and the one way they report a failure:
//
//   TIE_THROW(kUnit, tie::tieError("query::init cannot set 0 as base pointer"));
//
// first writes "Exception thrown: <unit>(<line>)" and a line feed to the debugger output and, as
// an error shown to nobody, to g_log; then throws. kUnit names the raising source unit the way
// the engine's log lines always have, e.g. "..\\..\\tie_base\\src\\query", whatever the build's
// own paths are, so that the lines of every build read alike.

#include "common/rovenna_export.h"
#include "common/exception.h"

#include <cstddef>

namespace tie {

class ROVENNA_EXPORT tieError : public velm::exception {
public:
    static constexpr std::size_t kMessageSize = 2000;

    // An empty message.
    tieError() noexcept;
    // printf-style with the system's narrow conventions (%s narrow, %ls wide, UTF-8 text); the
    // text is cut to at most 1999 bytes.
    explicit tieError(const char* format, ...) noexcept;
    tieError(const tieError& other) noexcept;
    tieError& operator=(const tieError& other) noexcept;
    ~tieError() override;

    const char* what() const noexcept override;

private:
    void store(const char* text) noexcept;

    char m_message[kMessageSize];
};

} // namespace tie

#define TIE_THROW(unit, error)                      \
    do {                                            \
        ::velm::logThrowSite((unit), __LINE__);     \
        throw error;                                \
    } while (false)
