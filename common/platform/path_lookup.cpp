#include "common/platform/path_lookup.h"

#include "common/platform/native_path.h"
#include "common/text_case.h"

#include <dirent.h>
#include <sys/stat.h>

namespace velm::platform {

namespace {

bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The entry of folder whose name equals name without regard to case; empty when there is none.
std::string findIgnoringCase(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    const std::string wanted = Case::toUpper(name);
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string candidate = entry->d_name;
        if (candidate == "." || candidate == "..")
            continue;
        if ((best.empty() || candidate < best) && Case::toUpper(candidate) == wanted)
            best = candidate;
    }
    ::closedir(dir);
    return best;
}

} // namespace

std::string lookupPath(std::wstring_view path)
{
    const std::string native = nativePath(path);
    if (native.empty() || exists(native))
        return native;
    std::string found;
    std::size_t start = 0;
    while (start <= native.size()) {
        std::size_t end = native.find('/', start);
        if (end == std::string::npos)
            end = native.size();
        const std::string component = native.substr(start, end - start);
        if (!component.empty() && component != "." && component != ".." && !exists(found + component)) {
            const std::string match = findIgnoringCase(found, component);
            if (match.empty())
                return found + native.substr(start);
            found += match;
        } else {
            found += component;
        }
        if (end == native.size())
            break;
        found += '/';
        start = end + 1;
    }
    return found;
}

} // namespace velm::platform
