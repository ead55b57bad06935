/*
 * Reads the operating system's local time and measures real spans between local moments.
 */
#include "timetable/scheduler_clock.h"

namespace scheduler {

velm::DateTime SchedulerClock::now() const
{
    return velm::DateTime::currentLocalDateTime();
}

const SchedulerClock& SchedulerClock::system()
{
    static const SchedulerClock clock;
    return clock;
}

long long elapsedSeconds(const velm::DateTime& from, const velm::DateTime& to)
{
    // Where clocks jump from 02:00 to 03:00, 01:30 to 03:30 gives 3600, not 7200.
    return to.toUtc().serialSeconds() - from.toUtc().serialSeconds();
}

} // namespace scheduler
