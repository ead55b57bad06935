/*
 * Derives repeatable dates and file numbers from SOURCE_DATE_EPOCH, which is read anew at each
 * call.
 */
#include "common/build_clock.h"

#include <cstdlib>

namespace velm {

std::optional<std::int64_t> sourceDateEpoch()
{
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    const long long seconds = std::strtoll(text, &end, 10);
    // Text after the digits refuses the whole value, so "12x" gives none. A number too large for
    // strtoll saturates and then fails the upper limit.
    if (*end != '\0' || seconds < 0 || seconds >= 253402300800LL)
        return std::nullopt;
    return seconds;
}

std::optional<std::uint32_t> fixedFileInstance(std::wstring_view path)
{
    const std::optional<std::int64_t> epoch = sourceDateEpoch();
    if (!epoch)
        return std::nullopt;
    const std::size_t slash = path.find_last_of(L"/\\");
    const std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
    // FNV-1a over the clock and the name.
    std::uint32_t hash = 2166136261u;
    const auto mix = [&hash](std::uint32_t value) {
        hash ^= value;
        hash *= 16777619u;
    };
    // The clock goes in as eight bytes, lowest first, so the result does not depend on the
    // machine's byte order; the name goes in by whole characters.
    for (int shift = 0; shift < 64; shift += 8)
        mix(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*epoch) >> shift & 0xFF));
    for (const wchar_t c : name)
        mix(static_cast<std::uint32_t>(c));
    return hash & 0x7FFF;
}

} // namespace velm
