#pragma once

// Locks for the parts of the system that use no Qt. Mutex is recursive, as the operating-system
// mutexes it stands for: its holder may lock it again and must unlock it as often.

#include "common/basis_export.h"

#include <mutex>

namespace synchronisation {

class BASIS_EXPORT AMutex {
public:
    virtual ~AMutex();
    virtual void lock() const = 0;
    virtual bool tryLock() const = 0;
    virtual bool locked() const = 0;
    virtual void unlock() const = 0;
};

class BASIS_EXPORT Mutex : public AMutex {
public:
    Mutex();
    ~Mutex() override;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() const override;
    // Takes the mutex only when it is free at once (or already held by the caller).
    bool tryLock() const override;
    // True when another thread holds the mutex; never disturbs the holder.
    bool locked() const override;
    void unlock() const override;

private:
    mutable std::recursive_mutex m_mutex;
};

class BASIS_EXPORT MutexLocker {
public:
    explicit MutexLocker(const AMutex& mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~MutexLocker() { m_mutex.unlock(); }
    MutexLocker(const MutexLocker&) = delete;
    MutexLocker& operator=(const MutexLocker&) = delete;

private:
    const AMutex& m_mutex;
};

} // namespace synchronisation
