#pragma once

// Tick counter and calendar clock of the operating system.
// The tick counter counts milliseconds from an arbitrary start and wraps at 2^32, like the
// Windows tick count that callers take differences of. Tests may replace the tick source.

#include "common/basis_export.h"

#include <cstdint>
#include <ctime>

namespace velm::platform {

BASIS_EXPORT std::uint32_t tickCount();

using TickSource = std::uint32_t (*)();
// Replaces the tick source (null restores the steady clock); for tests.
BASIS_EXPORT void setTickSource(TickSource source);

// Broken-down local and UTC time of a calendar time; false when the time cannot be converted.
BASIS_EXPORT bool localTime(std::time_t time, std::tm& out);
BASIS_EXPORT bool utcTime(std::time_t time, std::tm& out);

} // namespace velm::platform
