#include "common/platform/native_path.h"

#include "common/unicode.h"

namespace velm::platform {

std::string nativePath(std::wstring_view path)
{
    std::string native = unicode::toUtf8(path);
    for (char& c : native) {
        if (c == '\\')
            c = '/';
    }
    return native;
}

} // namespace velm::platform
