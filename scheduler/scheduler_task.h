#pragma once

// Scheduled tasks as every deliverable that schedules them compiles them in: a task says when it
// is due (type, time words, week-day and hour masks) and carries user data that says what to run
// and who made it (the owner text). The task scheduler decides from these fields when a task is
// due and reports it back by its user data and owner.

#include "common/date_time.h"
#include "common/mutex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scheduler {

class ASchedulerTaskUserData {
public:
    explicit ASchedulerTaskUserData(const std::wstring& owner) : m_owner(owner) {}
    virtual ~ASchedulerTaskUserData() = default;

    // The two stand for the same task purpose; by default their owners are equal.
    virtual bool isEqual(const ASchedulerTaskUserData* other) const { return other && other->m_owner == m_owner; }
    bool isDifferent(const ASchedulerTaskUserData* other) const { return !isEqual(other); }
    virtual ASchedulerTaskUserData* clone() const { return new ASchedulerTaskUserData(m_owner); }

    const std::wstring& owner() const { return m_owner; }
    void setOwner(const std::wstring& owner) { m_owner = owner; }

protected:
    ASchedulerTaskUserData(const ASchedulerTaskUserData&) = default;
    ASchedulerTaskUserData& operator=(const ASchedulerTaskUserData&) = default;

private:
    std::wstring m_owner;
};

class SchedulerTask {
public:
    enum Type : unsigned { RunNow = 0, Once = 1, Daily = 2, OnceAfterDelay = 3, Periodic = 4 };
    static constexpr std::uint32_t kNoTime = 0xFFFFFFFF;
    static constexpr unsigned kAllDays = 0x7F;
    static constexpr unsigned kAllHours = 0xFFFFFF;

    SchedulerTask() = default;
    // Takes the user data over.
    SchedulerTask(bool enabled, bool visible, Type type, std::uint32_t time1, std::uint32_t time2, unsigned dayMask,
                  unsigned hourMask, ASchedulerTaskUserData* userData)
        : m_enabled(enabled), m_visible(visible), m_type(type), m_time1(time1), m_time2(time2),
          m_dayMask(dayMask & kAllDays), m_hourMask(hourMask & kAllHours), m_userData(userData)
    {
    }
    SchedulerTask(const SchedulerTask& other) { assignFrom(other); }
    SchedulerTask& operator=(const SchedulerTask& other)
    {
        if (this != &other)
            assignFrom(other);
        return *this;
    }
    // Moving hands the user data over without cloning it.
    SchedulerTask(SchedulerTask&& other) noexcept { moveFrom(other); }
    SchedulerTask& operator=(SchedulerTask&& other) noexcept
    {
        if (this != &other)
            moveFrom(other);
        return *this;
    }

    // The same type, first time word (type 1: both words; type 0: none), masks, and user data
    // that are one object or stand for the same purpose.
    bool operator==(const SchedulerTask& other) const
    {
        const Fields a = fields();
        const Fields b = other.fields();
        if (a.type != b.type || a.dayMask != b.dayMask || a.hourMask != b.hourMask)
            return false;
        if (a.type != RunNow && (a.time1 != b.time1 || (a.type == Once && a.time2 != b.time2)))
            return false;
        const ASchedulerTaskUserData* mine = userData();
        const ASchedulerTaskUserData* theirs = other.userData();
        return mine == theirs || (mine && mine->isEqual(theirs));
    }

    bool enabled() const { return fields().enabled; }
    void setEnabled(bool enabled)
    {
        synchronisation::MutexLocker locker(m_mutex);
        m_enabled = enabled;
    }
    bool visible() const { return fields().visible; }
    Type type() const { return fields().type; }
    std::uint32_t time1() const { return fields().time1; }
    std::uint32_t time2() const { return fields().time2; }
    unsigned dayMask() const { return fields().dayMask; }
    unsigned hourMask() const { return fields().hourMask; }
    velm::DateTime lastRun() const { return fields().lastRun; }
    unsigned runs() const { return fields().runs; }
    void setRun(const velm::DateTime& lastRun, unsigned runs)
    {
        synchronisation::MutexLocker locker(m_mutex);
        m_lastRun = lastRun;
        m_runs = runs;
    }

    // The task's own user data (null when it has none).
    ASchedulerTaskUserData* userData() const
    {
        synchronisation::MutexLocker locker(m_mutex);
        return m_userData.get();
    }
    // A clone of the user data made under the task's lock, so that an owner replacing the task's
    // contents meanwhile cannot free it under the copy (null when there is none).
    std::unique_ptr<ASchedulerTaskUserData> userDataCopy() const
    {
        synchronisation::MutexLocker locker(m_mutex);
        return std::unique_ptr<ASchedulerTaskUserData>(m_userData ? m_userData->clone() : nullptr);
    }

private:
    struct Fields {
        bool enabled;
        bool visible;
        Type type;
        std::uint32_t time1;
        std::uint32_t time2;
        unsigned dayMask;
        unsigned hourMask;
        velm::DateTime lastRun;
        unsigned runs;
    };
    Fields fields() const
    {
        synchronisation::MutexLocker locker(m_mutex);
        return {m_enabled, m_visible, m_type, m_time1, m_time2, m_dayMask, m_hourMask, m_lastRun, m_runs};
    }
    void assignFrom(const SchedulerTask& other)
    {
        std::unique_ptr<ASchedulerTaskUserData> data;
        if (const ASchedulerTaskUserData* theirs = other.userData())
            data.reset(theirs->clone());
        take(other.fields(), std::move(data));
    }
    void moveFrom(SchedulerTask& other)
    {
        std::unique_ptr<ASchedulerTaskUserData> data;
        {
            synchronisation::MutexLocker locker(other.m_mutex);
            data = std::move(other.m_userData);
        }
        take(other.fields(), std::move(data));
    }
    void take(const Fields& copied, std::unique_ptr<ASchedulerTaskUserData> data)
    {
        synchronisation::MutexLocker locker(m_mutex);
        m_enabled = copied.enabled;
        m_visible = copied.visible;
        m_type = copied.type;
        m_time1 = copied.time1;
        m_time2 = copied.time2;
        m_dayMask = copied.dayMask;
        m_hourMask = copied.hourMask;
        m_lastRun = copied.lastRun;
        m_runs = copied.runs;
        m_userData = std::move(data);
    }

    bool m_enabled = true;
    bool m_visible = true;
    Type m_type = RunNow;
    std::uint32_t m_time1 = 0;
    std::uint32_t m_time2 = kNoTime;
    unsigned m_dayMask = kAllDays;
    unsigned m_hourMask = kAllHours;
    std::unique_ptr<ASchedulerTaskUserData> m_userData;
    velm::DateTime m_lastRun;
    unsigned m_runs = 0;
    mutable synchronisation::Mutex m_mutex;
};

// A list of tasks with its own mutex and the flag that says whether they may run at all.
class SchedulerTasks {
public:
    SchedulerTasks() { m_tasks.reserve(1000); }
    SchedulerTasks(const SchedulerTasks& other) : m_tasks(other.tasks()), m_enabled(other.enabled()) {}
    SchedulerTasks& operator=(const SchedulerTasks& other)
    {
        if (this != &other) {
            std::vector<SchedulerTask> copied = other.tasks();
            const bool enabled = other.enabled();
            synchronisation::MutexLocker locker(m_mutex);
            m_tasks = std::move(copied);
            m_enabled = enabled;
        }
        return *this;
    }

    const synchronisation::Mutex& mutex() const { return m_mutex; }
    // The vector itself: hold mutex() while using it.
    std::vector<SchedulerTask>& list() { return m_tasks; }
    // A copy of the tasks (each user data cloned).
    std::vector<SchedulerTask> tasks() const
    {
        synchronisation::MutexLocker locker(m_mutex);
        return m_tasks;
    }
    unsigned size() const
    {
        synchronisation::MutexLocker locker(m_mutex);
        return static_cast<unsigned>(m_tasks.size());
    }
    bool enabled() const
    {
        synchronisation::MutexLocker locker(m_mutex);
        return m_enabled;
    }
    void setEnabled(bool enabled)
    {
        synchronisation::MutexLocker locker(m_mutex);
        m_enabled = enabled;
    }

private:
    std::vector<SchedulerTask> m_tasks;
    bool m_enabled = true;
    mutable synchronisation::Mutex m_mutex;
};

} // namespace scheduler
