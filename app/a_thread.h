#pragma once

// Base of the worker threads that run on Qt threads. The body is split into three steps that a
// derived class overrides: threadStarting (may refuse to run), threadExecution (the work, which
// polls shouldDie) and threadDying (always runs last). Stopping is cooperative: die() raises a
// flag that the body polls; the owner then waits for the thread before deleting it.

#include "bss/rovenna_export.h"

#include <QMutex>
#include <QString>
#include <QThread>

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
};

} // namespace qex
