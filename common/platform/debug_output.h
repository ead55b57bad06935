#pragma once

// Debugger output: on Linux the text goes to standard error as UTF-8.

#include "common/basis_export.h"

namespace velm::platform {

BASIS_EXPORT void debugOutput(const wchar_t* text);

} // namespace velm::platform
