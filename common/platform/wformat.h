#pragma once

// printf-style formatting with the Windows conventions that every message text of the system
// is written in, independent of glibc's reading of the same formats:
//   wide format:   %s %c take wide arguments, %hs %hc narrow ones (UTF-8), %ls %lc %ws wide,
//                  %S %C narrow
//   narrow format: %s %c take narrow arguments, %ls %lc %S %C %ws wide
//   integers:      %d %i %u %x %X %o with h, hh, l, ll, I64, I32, I, z, j, t
//   floating:      %f %F %e %E %g %G %a %A (L for long double); always in the C locale
//   %p pointer; %n writes nothing (its argument is skipped); %% a percent sign.
// Width and precision may be '*' (a negative width left-justifies). An unknown conversion is
// copied to the output as written. Narrow arguments are UTF-8; a null string prints "(null)".

#include "common/basis_export.h"

#include <cstdarg>
#include <string>

namespace velm::platform {

BASIS_EXPORT std::wstring vformatWide(const wchar_t* format, va_list args);
BASIS_EXPORT std::wstring formatWide(const wchar_t* format, ...);

// The narrow forms return UTF-8.
BASIS_EXPORT std::string vformatNarrow(const char* format, va_list args);
BASIS_EXPORT std::string formatNarrow(const char* format, ...);

} // namespace velm::platform
