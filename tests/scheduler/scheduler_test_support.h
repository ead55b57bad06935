/*
 * Lets scheduler tests control time and observe which tasks fired. FakeClock stands still until a
 * test sets or advances it, and can be read from another thread meanwhile. Tasks built by task()
 * carry their owner's name as user data; Sink receives that data through its slot, records the
 * owner and the calling thread, and wakes any test blocked in one of its wait methods. Both
 * classes guard their state with a mutex.
 */
#pragma once

// A clock the tests set and move on, and a receiver that collects what fired.

#include "timetable/scheduled_task.h"

#include <QObject>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace scheduler_test {

inline velm::DateTime at(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute = 0,
                         unsigned second = 0)
{
    velm::DateTime moment;
    moment.init(year, month, day, hour, minute, second);
    return moment;
}

class FakeClock : public scheduler::SchedulerClock {
public:
    explicit FakeClock(const velm::DateTime& now) : m_now(now) {}
    velm::DateTime now() const override
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_now;
    }
    void set(const velm::DateTime& now)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_now = now;
    }
    // Reads and writes under one lock, so a set() from another thread cannot be lost in between.
    void advance(int seconds)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_now = m_now + seconds;
    }

private:
    mutable std::mutex m_mutex;
    velm::DateTime m_now;
};

class Sink : public QObject {
    Q_OBJECT

public:
    std::vector<std::wstring> owners() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_owners;
    }
    // The threads the reports arrived in, in order.
    std::vector<QThread*> threads() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_threads;
    }
    // Blocks until so many reports came in.
    std::vector<std::wstring> waitForCount(std::size_t count) const
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_arrived.wait(locker, [&] { return m_owners.size() >= count; });
        return m_owners;
    }
    void waitForOwner(const std::wstring& owner) const
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_arrived.wait(locker, [&] { return std::find(m_owners.begin(), m_owners.end(), owner) != m_owners.end(); });
    }

public slots:
    // Takes ownership of the user data and deletes it on return, so a report must not reach a
    // second receiver that does the same. Null data or a differing owner is recorded as
    // "<mismatch>" and still counts as a report.
    void emitTaskScheduled(scheduler::ASchedulerTaskUserData* pTaskUserData, std::wstring owner)
    {
        const std::unique_ptr<scheduler::ASchedulerTaskUserData> data(pTaskUserData);
        std::lock_guard<std::mutex> locker(m_mutex);
        m_owners.push_back(data && data->owner() == owner ? owner : L"<mismatch>");
        // Added under the same lock as the owner, so equal positions in both lists belong to one
        // report.
        m_threads.push_back(QThread::currentThread());
        m_arrived.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<std::wstring> m_owners;
    std::vector<QThread*> m_threads;
};

// A null owner makes a task without user data.
inline scheduler::SchedulerTask task(scheduler::SchedulerTask::Type type, std::uint32_t time1, std::uint32_t time2,
                                     const wchar_t* owner, unsigned days = scheduler::SchedulerTask::kAllDays,
                                     unsigned hours = scheduler::SchedulerTask::kAllHours)
{
    return scheduler::SchedulerTask(true, true, type, time1, time2, days, hours,
                                    owner ? new scheduler::ASchedulerTaskUserData(owner) : nullptr);
}

} // namespace scheduler_test
