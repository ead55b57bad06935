#include "timetable/scheduler_queue.h"

#include <chrono>

namespace scheduler {

SchedulerQueue::SchedulerQueue(QObject* receiver, const SchedulerClock& clock, Qt::ConnectionType connection)
    : m_receiver(receiver), m_clock(clock), m_connection(connection)
{
    // The owner text and the user data cross to the receiver's thread in queued connections.
    qRegisterMetaType<std::wstring>("std::wstring");
    qRegisterMetaType<ASchedulerTaskUserData*>("scheduler::ASchedulerTaskUserData*");
}

SchedulerQueue::~SchedulerQueue() = default;

void SchedulerQueue::schedule(SchedulerTask& schedulerTask)
{
    std::lock_guard<std::mutex> locker(m_tasksMutex);
    auto task = std::make_unique<ScheduledTask>(&schedulerTask, m_clock);
    if (m_receiver)
        QObject::connect(task.get(), SIGNAL(taskScheduled(scheduler::ASchedulerTaskUserData*, const std::wstring)),
                         m_receiver, SLOT(emitTaskScheduled(scheduler::ASchedulerTaskUserData*, const std::wstring)),
                         m_connection);
    m_tasks.push_back(std::move(task));
    m_waitCondition.notify_all();
}

bool SchedulerQueue::unschedule(const SchedulerTask& schedulerTask)
{
    std::lock_guard<std::mutex> locker(m_tasksMutex);
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (*(*it)->schedulerTask() == schedulerTask) {
            m_tasks.erase(it);
            return true;
        }
    }
    return false;
}

bool SchedulerQueue::unschedule(const std::wstring& owner)
{
    std::lock_guard<std::mutex> locker(m_tasksMutex);
    const auto removed = std::erase_if(m_tasks, [&owner](const std::unique_ptr<ScheduledTask>& task) {
        const std::unique_ptr<ASchedulerTaskUserData> data = task->schedulerTask()->userDataCopy();
        return data && data->owner() == owner;
    });
    m_waitCondition.notify_all();
    return removed > 0;
}

int SchedulerQueue::findNearestTask()
{
    std::lock_guard<std::mutex> locker(m_tasksMutex);
    return findNearestTaskLocked();
}

int SchedulerQueue::findNearestTaskLocked()
{
    m_nearestTask = -1;
    int nearest = ScheduledTask::kNever;
    for (std::size_t i = 0; i < m_tasks.size(); ++i) {
        // Only a strictly nearer run wins: among equals the earliest scheduled task fires first.
        const int seconds = m_tasks[i]->secondsToNextRun();
        if (seconds < nearest) {
            nearest = seconds;
            m_nearestTask = static_cast<int>(i);
        }
    }
    return nearest;
}

unsigned SchedulerQueue::waitMilliseconds(int seconds)
{
    if (seconds <= 0)
        return 1;
    if (seconds >= static_cast<int>(kLongestWait / 1000))
        return kLongestWait;
    return static_cast<unsigned>(seconds) * 1000;
}

void SchedulerQueue::run(const std::function<bool()>& shouldStop)
{
    std::unique_lock<std::mutex> locker(m_tasksMutex);
    while (!shouldStop()) {
        const int seconds = findNearestTaskLocked();
        // The lock is given up only inside the wait, so nothing scheduled after the search can
        // slip in before the sleep begins.
        m_waitCondition.wait_for(locker, std::chrono::milliseconds(waitMilliseconds(seconds)));
        if (shouldStop())
            break;
        // The wake-up may have been early or the list changed: search again before firing.
        if (findNearestTaskLocked() <= 0)
            m_tasks[static_cast<std::size_t>(m_nearestTask)]->fire();
    }
}

void SchedulerQueue::wake()
{
    std::lock_guard<std::mutex> locker(m_tasksMutex);
    m_waitCondition.notify_all();
}

} // namespace scheduler
