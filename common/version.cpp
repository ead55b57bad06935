/*
 * Writes a version as dotted decimal text and reads it back in one strict pass that gives up at
 * the first character out of place.
 */
#include "common/version.h"

#include <charconv>

namespace velm {

std::string Version::toString(const Version& version)
{
    return std::to_string(version.m_major) + '.' + std::to_string(version.m_minor) + '.' +
           std::to_string(version.m_patch);
}

Version Version::fromString(const std::string& text)
{
    std::uint32_t parts[3] = {};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (at == end || *at != '.')
                return Version();
            ++at;
        }
        // from_chars takes no leading space or plus sign and reports overflow, so 4294967296 fails
        // while 4294967295 is read as an unset part.
        const auto [next, error] = std::from_chars(at, end, parts[k]);
        if (error != std::errc() || next == at)
            return Version();
        at = next;
    }
    return at == end ? Version(parts[0], parts[1], parts[2]) : Version();
}

} // namespace velm
