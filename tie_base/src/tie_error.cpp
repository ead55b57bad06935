#include "tie_base/tie_error.h"

#include "common/platform/wformat.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace tie {

tieError::tieError() noexcept : velm::exception(RawMessage{}, "") { m_message[0] = '\0'; }

tieError::tieError(const char* format, ...) noexcept : velm::exception(RawMessage{}, "")
{
    m_message[0] = '\0';
    va_list args;
    va_start(args, format);
    try {
        store(velm::platform::vformatNarrow(format, args).c_str());
    } catch (...) {
        // Formatting ran out of memory: keep at least the operation's own words.
        store(format);
    }
    va_end(args);
}

tieError::tieError(const tieError& other) noexcept : velm::exception(other) { store(other.m_message); }

tieError& tieError::operator=(const tieError& other) noexcept
{
    if (this != &other) {
        velm::exception::operator=(other);
        store(other.m_message);
    }
    return *this;
}

tieError::~tieError() = default;

const char* tieError::what() const noexcept { return m_message; }

void tieError::store(const char* text) noexcept
{
    const std::size_t length = std::min(std::strlen(text), kMessageSize - 1);
    std::memmove(m_message, text, length);
    m_message[length] = '\0';
}

} // namespace tie
