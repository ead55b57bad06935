#pragma once

// A worker that sleeps until work is announced (workAdded) and then runs one step (doWork).
// Announcements are counted under the same lock as the wait, so one made while the worker is
// busy or about to wait is never lost: the worker runs doWork again before it sleeps.

#include "app/a_thread.h"

#include <condition_variable>
#include <mutex>

namespace qex {

class ROVENNA_EXPORT AWorkThread : public AThread {
public:
    AWorkThread();
    ~AWorkThread() override;

    void workAdded();
    // Raises the stop flag and wakes the worker.
    void die() override;

protected:
    void threadExecution() override;
    virtual void doWork() = 0;

private:
    std::mutex m_workMutex;
    std::condition_variable m_workCondition;
    unsigned m_pendingWork = 0;
};

} // namespace qex
