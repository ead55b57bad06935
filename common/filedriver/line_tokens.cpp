/*
 * Cuts tokens out of a line and converts them to characters and numbers. All skipping and all
 * bounds are handled in nextToken; the typed helpers go through nextValue, which gives it a small
 * local buffer and applies a conversion to the text. A null position is passed on as null, so
 * calls can be chained and only the last result checked.
 */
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
    // Text without leading digits gives 0. Where long has 64 bits, 3000000000 is clamped to
    // 2147483647.
    const long value = std::strtol(token, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The fixed locale keeps the dot as decimal separator whatever the user's settings are.
double tokenDouble(const char* token) { return strtod_l(token, nullptr, velm::platform::cLocale()); }

// Reads a token of at most capacity - 2 characters and stores what value makes of it.
template <unsigned Capacity, class Value, class Convert>
const char* nextValue(const char* position, Value* out, Convert value)
{
    char token[Capacity];
    position = nextToken(position, token, Capacity);
    // At the line end the caller's variable keeps its value, so a default set beforehand survives.
    if (position && out)
        *out = value(token);
    return position;
}

} // namespace

const char* nextToken(const char* position, char* out, unsigned capacity)
{
    // Below 2, the unsigned capacity - 2 further down would wrap.
    if (!position || capacity < 2 || atLineEnd(*position))
        return nullptr;
    while (*position == ' ')
        ++position;
    // Only one separator is taken, so "a,,b" gives "a", an empty token and "b".
    if (*position == ',' || *position == ';' || *position == '\t')
        ++position;
    while (*position == ' ')
        ++position;
    const char* begin = position;
    const char* end;
    const char* after;
    if (*position == '"') {
        begin = position + 1;
        // Without a closing mark the token runs to the end of the text.
        const char* close = std::strchr(begin, '"');
        end = close ? close : begin + std::strlen(begin);
        after = close ? close + 1 : end;
    } else {
        // A parenthesis ends a token but is not skipped by the next call; the caller has to step
        // over it.
        end = begin + std::strcspn(begin, "(),; \t\r\n");
        after = end;
    }
    if (out) {
        // A long token is cut in the copy only; the returned position is still behind the whole
        // token.
        const std::size_t copied = std::min<std::size_t>(static_cast<std::size_t>(end - begin), capacity - 2);
        std::memcpy(out, begin, copied);
        out[copied] = '\0';
    }
    // Empty quotation marks at the very end of the line count as the line end too.
    if (end == begin && atLineEnd(*after))
        return nullptr;
    return after;
}

const char* nextChar(const char* position, char* out)
{
    return nextValue<8>(position, out, [](const char* token) { return token[0]; });
}

const char* nextInt(const char* position, int* out) { return nextValue<kNumberCapacity>(position, out, tokenInt); }

const char* nextUint(const char* position, unsigned* out)
{
    // The value passes through int, so "-1" gives 4294967295 where unsigned has 32 bits.
    return nextValue<kNumberCapacity>(position, out,
                                      [](const char* token) { return static_cast<unsigned>(tokenInt(token)); });
}

const char* nextDouble(const char* position, double* out)
{
    return nextValue<kNumberCapacity>(position, out, tokenDouble);
}

const char* nextFloat(const char* position, float* out)
{
    return nextValue<kNumberCapacity>(position, out,
                                      [](const char* token) { return static_cast<float>(tokenDouble(token)); });
}

} // namespace filedriver
