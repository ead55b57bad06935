#include "common/thread.h"

#include <chrono>

namespace synchronisation {

AThread::~AThread() = default;

bool AThread::threadStarting() { return true; }

void AThread::threadDying() {}

void AThread::die(unsigned exitCode)
{
    m_exitCode.store(exitCode);
    m_shouldDie.store(true);
}

Thread::Thread() = default;

Thread::~Thread()
{
    // The derived part is gone by now; a body still running would call into it. Owners kill()
    // in their own destructors; this only guarantees the handle never leaks.
    kill();
}

bool Thread::start(ThreadPriority priority)
{
    std::lock_guard<std::mutex> guard(m_startStop);
    if (m_running.load())
        return false;
    if (m_thread.joinable())
        m_thread.join();
    // Cleared here, on the owner's side, so a die() right after start() is never lost.
    clearDeath();
    m_priority.store(priority);
    m_running.store(true);
    try {
        m_thread = std::thread(&Thread::body, this);
    } catch (...) {
        m_running.store(false);
        return false;
    }
    return true;
}

void Thread::body()
{
    if (threadStarting())
        run();
    threadDying();
    m_running.store(false);
}

void Thread::kill()
{
    std::lock_guard<std::mutex> guard(m_startStop);
    if (!m_thread.joinable())
        return;
    die(exitCode());
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
        return;
    }
    m_thread.join();
}

void Thread::setPriority(ThreadPriority priority) const { m_priority.store(priority); }

void sleep(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

} // namespace synchronisation
