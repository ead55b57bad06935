/*
 * Forwards to a std::recursive_mutex.
 */
#include "common/mutex.h"

namespace synchronisation {

AMutex::~AMutex() = default;

Mutex::Mutex() = default;
Mutex::~Mutex() = default;

void Mutex::lock() const { m_mutex.lock(); }

bool Mutex::tryLock() const { return m_mutex.try_lock(); }

bool Mutex::locked() const
{
    // Tests by taking the mutex and releasing it at once, so the holder's own thread gets false.
    if (!m_mutex.try_lock())
        return true;
    m_mutex.unlock();
    return false;
}

void Mutex::unlock() const { m_mutex.unlock(); }

} // namespace synchronisation
