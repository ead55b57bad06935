#pragma once

// Thread bases for the parts of the system that use no Qt. AThread is the body: the derived
// class loops in run() until shouldDie(); Thread runs a body on its own operating-system thread.
// Threads end cooperatively: die() asks, kill() asks and waits. A stop asked after start() but
// before the body runs is kept.

#include "common/basis_export.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace synchronisation {

class BASIS_EXPORT AThread {
public:
    enum ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

    virtual ~AThread();

    // Hooks around the work; a false start skips run().
    virtual bool threadStarting();
    virtual void run() = 0;
    virtual void threadDying();

    bool shouldDie() const { return m_shouldDie.load(); }
    // Asks the body to end; exitCode is kept for the owner.
    void die(unsigned exitCode = 0);
    unsigned exitCode() const { return m_exitCode.load(); }

protected:
    void clearDeath() { m_shouldDie.store(false); }

private:
    std::atomic<bool> m_shouldDie{false};
    std::atomic<unsigned> m_exitCode{0};
};

class BASIS_EXPORT Thread : public AThread {
public:
    Thread();
    // Asks the body to end and waits for it.
    ~Thread() override;

    bool start(ThreadPriority priority = Normal);
    // Asks the body to end and waits for it; the thread is never cut off in the middle of work.
    void kill();
    bool isRunning() const { return m_running.load(); }
    // Thread priorities are the scheduler's business on this platform; the request is kept only.
    void setPriority(ThreadPriority priority) const;

private:
    void body();

    std::thread m_thread;
    std::mutex m_startStop;
    std::atomic<bool> m_running{false};
    mutable std::atomic<int> m_priority{Normal};
};

BASIS_EXPORT void sleep(unsigned milliseconds);

} // namespace synchronisation
