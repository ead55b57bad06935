#pragma once

// A version of three unsigned parts: major, minor, patch. A part of 4294967295 is unset, and a
// version with an unset part is not valid (a unit that never told its firmware version). Text
// form: "major.minor.patch" in decimal, unset parts written as 4294967295.

#include "common/basis_export.h"

#include <cstdint>
#include <string>

namespace velm {

class BASIS_EXPORT Version {
public:
    static constexpr std::uint32_t kUnset = 0xFFFFFFFF;

    Version() = default;
    Version(std::uint32_t major, std::uint32_t minor, std::uint32_t patch) { init(major, minor, patch); }

    void init(std::uint32_t major, std::uint32_t minor, std::uint32_t patch)
    {
        m_major = major;
        m_minor = minor;
        m_patch = patch;
    }
    std::uint32_t majorNumber() const { return m_major; }
    std::uint32_t minorNumber() const { return m_minor; }
    std::uint32_t patchNumber() const { return m_patch; }
    bool valid() const { return m_major != kUnset && m_minor != kUnset && m_patch != kUnset; }

    bool operator==(const Version&) const = default;
    bool operator<(const Version& other) const { return key() < other.key(); }
    bool operator>(const Version& other) const { return other.key() < key(); }

    static std::string toString(const Version& version);
    // Three decimal numbers separated by '.'; anything else gives the unset version.
    static Version fromString(const std::string& text);

private:
    struct Key {
        std::uint32_t a, b, c;
        auto operator<=>(const Key&) const = default;
    };
    Key key() const { return {m_major, m_minor, m_patch}; }

    std::uint32_t m_major = kUnset;
    std::uint32_t m_minor = kUnset;
    std::uint32_t m_patch = kUnset;
};

} // namespace velm
