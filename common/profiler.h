#pragma once

// Elapsed-time profiler over the tick counter: a stack of eight start stamps.
// profilerStart pushes (the level stops at 7, a start there overwrites stamp 7);
// profilerElapsedTime pops (never below 0) and returns the milliseconds since that start.
// Timed steps log "PROFILER: <level> <name> - <seconds> secs" at the level "DMP".
// One global, g_profiler, shared without a lock, as the GUI thread alone times its steps.

#include "common/basis_export.h"

#include <cstdint>

namespace velm {

class BASIS_EXPORT Profiler {
public:
    static constexpr unsigned kDepth = 8;

    void profilerStart();
    unsigned profilerElapsedTime();
    unsigned level() const { return m_level; }

    // Ends the innermost timed step and logs it under the given narrow name.
    void logStep(const char* name);

private:
    std::uint32_t m_stamps[kDepth];
    std::uint32_t m_level;
};

} // namespace velm

// Zero-initialised, like every global without a constructor.
BASIS_EXPORT extern velm::Profiler g_profiler;
