#include "common/filedriver/line_tokens.h"

#include "common/platform/c_locale.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace filedriver {

namespace {

// Numbers are tokens of up to 22 characters.
constexpr unsigned kNumberCapacity = 24;

bool atLineEnd(char c) { return c == '\0' || c == '\r' || c == '\n'; }

int tokenInt(const char* token)
{
    const long value = std::strtol(token, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

double tokenDouble(const char* token) { return strtod_l(token, nullptr, velm::platform::cLocale()); }

} // namespace

const char* nextToken(const char* position, char* out, unsigned capacity)
{
    if (!position || capacity < 2 || atLineEnd(*position))
        return nullptr;
    while (*position == ' ')
        ++position;
    if (*position == ',' || *position == ';' || *position == '\t')
        ++position;
    while (*position == ' ')
        ++position;
    const char* begin = position;
    const char* end;
    const char* after;
    if (*position == '"') {
        begin = position + 1;
        const char* close = std::strchr(begin, '"');
        end = close ? close : begin + std::strlen(begin);
        after = close ? close + 1 : end;
    } else {
        end = begin + std::strcspn(begin, "(),; \t\r\n");
        after = end;
    }
    if (out) {
        const std::size_t copied = std::min<std::size_t>(static_cast<std::size_t>(end - begin), capacity - 2);
        std::memcpy(out, begin, copied);
        out[copied] = '\0';
    }
    if (end == begin && atLineEnd(*after))
        return nullptr;
    return after;
}

const char* nextChar(const char* position, char* out)
{
    char token[8];
    position = nextToken(position, token, sizeof token);
    if (position && out)
        *out = token[0];
    return position;
}

const char* nextInt(const char* position, int* out)
{
    char token[kNumberCapacity];
    position = nextToken(position, token, sizeof token);
    if (position && out)
        *out = tokenInt(token);
    return position;
}

const char* nextUint(const char* position, unsigned* out)
{
    int value = 0;
    position = nextInt(position, &value);
    if (position && out)
        *out = static_cast<unsigned>(value);
    return position;
}

const char* nextDouble(const char* position, double* out)
{
    char token[kNumberCapacity];
    position = nextToken(position, token, sizeof token);
    if (position && out)
        *out = tokenDouble(token);
    return position;
}

const char* nextFloat(const char* position, float* out)
{
    double value = 0;
    position = nextDouble(position, &value);
    if (position && out)
        *out = static_cast<float>(value);
    return position;
}

} // namespace filedriver
