#pragma once

// The scheduler's source of the current local time. Scheduling decisions and waits are taken
// from it alone, so that tests can set the time and move it on.

#include "common/date_time.h"

namespace scheduler {

class SchedulerClock {
public:
    virtual ~SchedulerClock() = default;

    // The current local time; by default the operating system's.
    virtual velm::DateTime now() const;

    static const SchedulerClock& system();
};

// Whole seconds from one local moment to another, counted on the UTC scale, so that a span
// across a daylight-saving change is the time that really passes.
long long elapsedSeconds(const velm::DateTime& from, const velm::DateTime& to);

} // namespace scheduler
