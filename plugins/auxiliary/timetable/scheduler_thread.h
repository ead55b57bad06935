#pragma once

// The scheduler's worker thread: sleeps until the nearest scheduled task is due and fires it.

#include "app/a_thread.h"
#include "timetable/scheduler_queue.h"

namespace scheduler {

class SchedulerSubsystem;

class SchedulerThread : public qex::AThread {
public:
    explicit SchedulerThread(SchedulerSubsystem* subsystem);
    // The owner stops the thread and waits for it first; the owners' tasks are not touched.
    ~SchedulerThread() override;

    void schedule(SchedulerTask& schedulerTask);
    bool unschedule(const SchedulerTask& schedulerTask);
    bool unschedule(std::wstring owner);
    int findNearestTask();

    void die() override;

protected:
    void threadExecution() override;

private:
    SchedulerSubsystem* m_pSubsystem;
    SchedulerQueue m_tasks;
};

} // namespace scheduler
