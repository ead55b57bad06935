#include "common/platform/path_lookup.h"

#include "common/platform/native_path.h"
#include "common/text_case.h"

#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

namespace velm::platform {

namespace {

bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool isAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalAsciiIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (asciiUpper(a[k]) != asciiUpper(b[k]))
            return false;
    return true;
}

// The entry of folder whose name equals name without regard to case; empty when there is none.
// A folder of a fleet's vehicles holds hundreds of entries and is read for every new vehicle, so
// ASCII names, whose upper case is plain ASCII, are compared in place. Any other name takes the
// Unicode mapping, which also folds letters such as U+0131 onto ASCII ones.
std::string findIgnoringCase(const std::string& folder, const std::string& name)
{
    DIR* dir = openFolder(folder);
    if (!dir)
        return {};
    const bool asciiName = isAscii(name);
    std::string wanted;
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == "..")
            continue;
        if (!best.empty() && candidate >= best)
            continue;
        bool same = false;
        if (asciiName && isAscii(candidate)) {
            same = equalAsciiIgnoringCase(candidate, name);
        } else {
            if (wanted.empty())
                wanted = Case::toUpper(name);
            same = Case::toUpper(std::string(candidate)) == wanted;
        }
        if (same)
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
    // The deepest level that exists as written, found from the end: every level above it exists
    // too, so a new file deep in the tree costs two checks rather than one per level.
    std::string found;
    std::size_t start = 0;
    for (std::size_t slash = native.rfind('/'); slash != std::string::npos;
         slash = slash == 0 ? std::string::npos : native.rfind('/', slash - 1)) {
        if (slash == 0 || exists(native.substr(0, slash))) {
            found = native.substr(0, slash + 1);
            start = slash + 1;
            break;
        }
    }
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
