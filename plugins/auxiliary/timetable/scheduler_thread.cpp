/*
 * Ties the task queue to a thread: calls from outside go straight to the queue, which does its own
 * locking, while the thread spends its life in the queue's loop.
 */
#include "timetable/scheduler_thread.h"

#include "timetable/scheduler_subsystem.h"

namespace scheduler {

SchedulerThread::SchedulerThread(SchedulerSubsystem* subsystem) : m_pSubsystem(subsystem), m_tasks(subsystem) {}

SchedulerThread::~SchedulerThread() = default;

void SchedulerThread::schedule(SchedulerTask& schedulerTask)
{
    m_tasks.schedule(schedulerTask);
}

bool SchedulerThread::unschedule(const SchedulerTask& schedulerTask)
{
    return m_tasks.unschedule(schedulerTask);
}

bool SchedulerThread::unschedule(std::wstring owner)
{
    return m_tasks.unschedule(owner);
}

int SchedulerThread::findNearestTask()
{
    return m_tasks.findNearestTask();
}

void SchedulerThread::die()
{
    qex::AThread::die();
    // Waking comes after the stop request; the other way round, the loop could go back to sleep
    // for up to an hour.
    m_tasks.wake();
}

void SchedulerThread::threadExecution()
{
    m_tasks.run([this] { return shouldDie(); });
}

} // namespace scheduler
