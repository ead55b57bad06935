#pragma once

// The system writes paths with backslashes or slashes; the operating system wants '/' and UTF-8.

#include "common/basis_export.h"

#include <dirent.h>
#include <string>
#include <string_view>

namespace velm::platform {

BASIS_EXPORT std::string nativePath(std::wstring_view path);

// Opens a native folder ("" is the current one) to read its entries, as the installed FileFaults
// allow; null (errno set) when it cannot be read.
DIR* openFolder(const std::string& folder);

} // namespace velm::platform
