#include "app/a_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QWaitCondition>

#include <climits>

namespace qex {

AThread::AThread() : QThread(nullptr) {}

AThread::~AThread() = default;

void AThread::start(Priority priority)
{
    {
        QMutexLocker locker(&m_mutex);
        if (isRunning())
            return;
        m_shouldDie = false;
        m_clearedByStart = true;
    }
    QThread::start(priority);
}

void AThread::die()
{
    QMutexLocker locker(&m_mutex);
    m_shouldDie = true;
}

bool AThread::wait(QDeadlineTimer deadline)
{
    if (!QThread::wait(deadline))
        return false;
    std::lock_guard<std::mutex> ended(m_bodyEnd);
    return true;
}

bool AThread::wait(unsigned long milliseconds)
{
    return wait(milliseconds == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever)
                                          : QDeadlineTimer(static_cast<qint64>(milliseconds)));
}

bool AThread::shouldDie() const
{
    QMutexLocker locker(&m_mutex);
    return m_shouldDie;
}

QString AThread::tr(const char* text) { return QCoreApplication::translate("QObject", text); }

void AThread::waitForCondition(QWaitCondition& condition, unsigned milliseconds)
{
    QMutex mutex;
    QMutexLocker locker(&mutex);
    const QDeadlineTimer deadline = milliseconds == kForever ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                             : QDeadlineTimer(qint64(milliseconds));
    condition.wait(&mutex, deadline);
}

bool AThread::threadStarting() { return true; }

void AThread::threadDying() {}

void AThread::run()
{
    {
        QMutexLocker locker(&m_mutex);
        // A thread started through QThread::start directly still begins with a clear flag.
        if (!m_clearedByStart)
            m_shouldDie = false;
        m_clearedByStart = false;
    }
    if (threadStarting())
        threadExecution();
    threadDying();
    std::lock_guard<std::mutex> ended(m_bodyEnd);
}

} // namespace qex
