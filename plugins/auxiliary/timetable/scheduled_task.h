#pragma once

// The scheduler's wrapper of one task that an owner scheduled: it keeps the next due moment and
// fires the task, reporting a copy of its user data with its signal. The owner's task is only
// referred to; the owner keeps it alive while it is scheduled and sees the run count and the
// last run that the wrapper writes back.

#include "scheduler/scheduler_task.h"
#include "timetable/scheduler_clock.h"

#include <QObject>

#include <climits>
#include <string>

namespace scheduler {

class ScheduledTask : public QObject {
    Q_OBJECT

public:
    // Seconds to a run that never comes.
    static constexpr int kNever = INT_MAX;

    ScheduledTask(SchedulerTask* schedulerTask, const SchedulerClock& clock = SchedulerClock::system());

    SchedulerTask* schedulerTask() const { return m_pSchedulerTask; }
    const velm::DateTime& nextRun() const { return m_nextRun; }

    void computeNextRun();
    // Seconds from now to the next run; zero or less when due, kNever when it will not run again.
    int secondsToNextRun() const;
    // Runs the due task: reports it when the weekday and the hour allow, counts the run either
    // way and computes the next one. True when the task will run again.
    bool fire();

signals:
    // The receiver takes the user data over.
    void taskScheduled(scheduler::ASchedulerTaskUserData* pTaskUserData, std::wstring owner);

private:
    bool oneShotDone() const;

    SchedulerTask* m_pSchedulerTask;
    const SchedulerClock& m_clock;
    velm::DateTime m_nextRun;
};

} // namespace scheduler
