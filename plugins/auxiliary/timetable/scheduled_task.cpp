#include "timetable/scheduled_task.h"

#include <algorithm>

namespace scheduler {

ScheduledTask::ScheduledTask(SchedulerTask* schedulerTask, const SchedulerClock& clock)
    : m_pSchedulerTask(schedulerTask), m_clock(clock)
{
    computeNextRun();
}

bool ScheduledTask::oneShotDone() const
{
    const SchedulerTask::Type type = m_pSchedulerTask->type();
    return (type == SchedulerTask::RunNow || type == SchedulerTask::Once || type == SchedulerTask::OnceAfterDelay) &&
           m_pSchedulerTask->runs() > 0;
}

void ScheduledTask::computeNextRun()
{
    const SchedulerTask& task = *m_pSchedulerTask;
    switch (task.type()) {
    case SchedulerTask::RunNow:
        m_nextRun = m_clock.now();
        break;
    case SchedulerTask::Once:
        m_nextRun =
            task.runs() > 0 ? velm::DateTime() : velm::DateTime(velm::Date(task.time2()), velm::Time(task.time1()));
        break;
    case SchedulerTask::Daily: {
        const velm::DateTime now = m_clock.now();
        const velm::Time at(task.time1());
        m_nextRun = velm::DateTime(now.date(), at);
        // Before today's moment it stands; past it, it is due at once unless the task already ran
        // today. The next day's run keeps the local time of day, across daylight-saving changes too.
        if (now.time().secondsOfDay() >= at.secondsOfDay() && task.lastRun().date() == now.date())
            m_nextRun = velm::DateTime(now.date() + 1, at);
        break;
    }
    case SchedulerTask::OnceAfterDelay:
        if (task.runs() > 0)
            break;
        [[fallthrough]];
    case SchedulerTask::Periodic: {
        // Counted from the last run as it really happened, so a late run shifts the later ones. A
        // task that never ran and has no start counts from the moment it is scheduled.
        const velm::DateTime last = task.lastRun();
        const velm::DateTime from = last.date().valid(false) && last.time().valid() ? last : m_clock.now();
        m_nextRun = velm::DateTime::fromSerialSeconds(from.serialSeconds() + task.time1());
        break;
    }
    default:
        break;
    }
}

int ScheduledTask::secondsToNextRun() const
{
    if (!m_nextRun.date().valid(false) || !m_nextRun.time().valid() || oneShotDone())
        return kNever;
    const long long seconds = elapsedSeconds(m_clock.now(), m_nextRun);
    return static_cast<int>(std::clamp<long long>(seconds, INT_MIN, kNever - 1));
}

bool ScheduledTask::fire()
{
    const velm::DateTime now = m_clock.now();
    // Monday is bit 0, Sunday bit 6.
    const int weekDay = (static_cast<int>(now.weekDay()) + 6) % 7;
    const unsigned hour = now.time().hour();
    if ((m_pSchedulerTask->dayMask() >> weekDay & 1U) != 0 && hour < 24 &&
        (m_pSchedulerTask->hourMask() >> hour & 1U) != 0) {
        if (std::unique_ptr<ASchedulerTaskUserData> copy = m_pSchedulerTask->userDataCopy()) {
            const std::wstring owner = copy->owner();
            emit taskScheduled(copy.release(), owner);
        }
    }
    // A run outside the allowed days or hours is used up all the same.
    m_pSchedulerTask->setRun(now, m_pSchedulerTask->runs() + 1);
    computeNextRun();
    return secondsToNextRun() < kNever;
}

} // namespace scheduler
