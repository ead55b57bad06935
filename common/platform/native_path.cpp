/*
 * Converts wide paths to native text and opens folders, letting an installed FileFaults refuse
 * first.
 */
#include "common/platform/native_path.h"

#include "common/platform/file.h"
#include "common/unicode.h"

#include <cerrno>

namespace velm::platform {

std::string nativePath(std::wstring_view path)
{
    std::string native = unicode::toUtf8(path);
    for (char& c : native) {
        // Working on bytes is sound here: UTF-8 never uses the backslash byte inside a longer
        // character.
        if (c == '\\')
            c = '/';
    }
    return native;
}

DIR* openFolder(const std::string& folder)
{
    const std::string native = folder.empty() ? std::string(".") : folder;
    if (FileFaults* faults = fileFaults())
        if (const int error = faults->onReadFolder(native)) {
            errno = error;
            return nullptr;
        }
    return ::opendir(native.c_str());
}

} // namespace velm::platform
