#pragma once

// The scheduled tasks and the loop that sleeps until the nearest one is due and fires it. The
// loop runs in the scheduler thread; tasks come and go from other threads. The list is searched
// and the loop sleeps under one lock, so a task scheduled at any moment wakes the sleeper.

#include "timetable/scheduled_task.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace scheduler {

class SchedulerQueue {
public:
    // Fired tasks report to the receiver's slot
    // emitTaskScheduled(scheduler::ASchedulerTaskUserData*,std::wstring).
    explicit SchedulerQueue(QObject* receiver, const SchedulerClock& clock = SchedulerClock::system(),
                            Qt::ConnectionType connection = Qt::AutoConnection);
    ~SchedulerQueue();
    SchedulerQueue(const SchedulerQueue&) = delete;
    SchedulerQueue& operator=(const SchedulerQueue&) = delete;

    void schedule(SchedulerTask& schedulerTask);
    // Removes the first listed task equal to the given one; true when there was one.
    bool unschedule(const SchedulerTask& schedulerTask);
    // Removes every task whose user data names this owner (exactly); true when any was removed.
    bool unschedule(const std::wstring& owner);
    // Seconds to the nearest run, ScheduledTask::kNever when none will come.
    int findNearestTask();

    // The thread's body: fires due tasks, one per turn and the most overdue first, until
    // shouldStop says so. shouldStop is asked under the list's lock, so that a stop request
    // followed by wake() is never missed.
    void run(const std::function<bool()>& shouldStop);
    // Ends the current sleep: after a stop request, or after the clock was set.
    void wake();

    // How long one sleep lasts for a nearest run so many seconds away. A sleep is capped and the
    // list searched again, which keeps far runs in range and follows changes of the clock.
    static unsigned waitMilliseconds(int seconds);
    static constexpr unsigned kLongestWait = 3600 * 1000;

private:
    int findNearestTaskLocked();

    QObject* m_receiver;
    const SchedulerClock& m_clock;
    Qt::ConnectionType m_connection;
    std::vector<std::unique_ptr<ScheduledTask>> m_tasks;
    int m_nearestTask = -1;
    std::mutex m_tasksMutex;
    std::condition_variable m_waitCondition;
};

} // namespace scheduler
