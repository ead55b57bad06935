#pragma once

// The fixed clock of a build that must come out the same each time it runs on the same input
// (reproducible builds set SOURCE_DATE_EPOCH): the files written under it take their dates and
// their instance numbers from it instead of from the running clock.

#include "common/basis_export.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace velm {

// The seconds since 1970 (UTC) that SOURCE_DATE_EPOCH names, up to the year 9999; none when it
// names none.
BASIS_EXPORT std::optional<std::int64_t> sourceDateEpoch();

// Under the fixed clock, the number (0 to 32767) that tells one written instance of a file from
// another, made from the clock and the file's name (its folder left out); none without it.
BASIS_EXPORT std::optional<std::uint32_t> fixedFileInstance(std::wstring_view path);

} // namespace velm
