#pragma once

// Debugger output: on Linux the text goes to standard error as UTF-8.

#include "common/basis_export.h"

namespace velm::platform {

BASIS_EXPORT void debugOutput(const wchar_t* text);
// Drops every later text (true) or writes them again (false); for fuzzers, whose inputs are
// refused by the thousand.
BASIS_EXPORT void setDebugOutputQuiet(bool quiet);

} // namespace velm::platform
