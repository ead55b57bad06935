#pragma once

// The system writes paths with backslashes or slashes; the operating system wants '/' and UTF-8.

#include "common/basis_export.h"

#include <string>
#include <string_view>

namespace velm::platform {

BASIS_EXPORT std::string nativePath(std::wstring_view path);

} // namespace velm::platform
