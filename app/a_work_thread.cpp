#include "app/a_work_thread.h"

namespace qex {

AWorkThread::AWorkThread() = default;

AWorkThread::~AWorkThread() = default;

void AWorkThread::workAdded()
{
    std::lock_guard<std::mutex> lock(m_workMutex);
    ++m_pendingWork;
    m_workCondition.notify_all();
}

void AWorkThread::die()
{
    AThread::die();
    // Taken so that the wake cannot fall between the worker's test and its wait.
    std::lock_guard<std::mutex> lock(m_workMutex);
    m_workCondition.notify_all();
}

void AWorkThread::threadExecution()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_workMutex);
            m_workCondition.wait(lock, [this] { return m_pendingWork > 0 || shouldDie(); });
            if (shouldDie())
                return;
            m_pendingWork = 0;
        }
        doWork();
    }
}

} // namespace qex
