/*
 * Picks data folders from environment variables, trying candidates in a fixed order and returning
 * the first that fits as a wide text. Nothing is created, and the user folder is not checked for
 * existence.
 */
#include "common/platform/data_folders.h"

#include "common/unicode.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace velm::platform {

namespace {

std::string environment(const char* name)
{
    // getenv gives null for an unset variable; here unset and empty become the same.
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

} // namespace

std::wstring userDataFolder()
{
    if (const std::string data = environment("XDG_DATA_HOME"); absolute(data))
        return unicode::fromUtf8(data);
    if (const std::string home = environment("HOME"); absolute(home))
        return unicode::fromUtf8(home + "/.local/share");
    return {};
}

std::wstring commonDataFolder()
{
    if (const std::string chosen = environment("ORBISK_COMMON_DATA"); absolute(chosen))
        return unicode::fromUtf8(chosen);
    std::string list = environment("XDG_DATA_DIRS");
    if (list.empty())
        list = "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // For "/a:/b" start goes 0, 3, 6 and stops beyond the size 5. Empty entries, as in "/a::/b",
    // fail the absolute test.
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string folder = list.substr(start, end - start);
        if (absolute(folder) && ::access(folder.c_str(), W_OK) == 0)
            return unicode::fromUtf8(folder);
        start = end + 1;
    }
    return userDataFolder();
}

} // namespace velm::platform
