#pragma once

// Base of the worker threads that run on Qt threads. The body is split into three steps that a
// derived class overrides: threadStarting (may refuse to run), threadExecution (the work, which
// polls shouldDie) and threadDying (always runs last). Stopping is cooperative: die() raises a
// flag that the body polls; the owner then waits for the thread before deleting it.

#include "common/rovenna_export.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QThread>

#include <mutex>

class QWaitCondition;

namespace qex {

class ROVENNA_EXPORT AThread : public QThread {
public:
    AThread();
    // Neither stops nor waits: the owner calls die() and wait() first.
    ~AThread() override;

    // Starts the thread unless it is running. The stop flag is cleared here, on the owner's
    // side, so a die() that comes before the body runs is kept; a die() before start() is not.
    void start(Priority priority = InheritPriority);

    // Asks the body to stop; returns at once.
    virtual void die();

    // As QThread::wait. The end of the body is handed over through a lock of ours as well, so
    // that race checkers, which cannot see into Qt's own join, see it too.
    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool wait(unsigned long milliseconds);

    // Waits on the condition for at most the given time (kForever: no limit) with a mutex of
    // its own. A wake given while nobody waits is not kept: callers poll after every wait.
    static constexpr unsigned kForever = 4294967295u;
    static void waitForCondition(QWaitCondition& condition, unsigned milliseconds);

protected:
    bool shouldDie() const;
    // Translation in the context "QObject".
    static QString tr(const char* text);

    virtual bool threadStarting();
    virtual void threadExecution() = 0;
    virtual void threadDying();

private:
    void run() final;

    mutable QMutex m_mutex;
    bool m_shouldDie = false;
    // Set by start(), so that run() does not clear a stop asked in between.
    bool m_clearedByStart = false;
    std::mutex m_bodyEnd;
};

} // namespace qex
