/*
 * Passes tasks from their owners to the scheduler thread, which it owns, and relays each fired
 * task back as a signal.
 */
#include "timetable/scheduler_subsystem.h"

#include "timetable/scheduler_thread.h"

#include <cstring>

namespace scheduler {

SchedulerSubsystem::SchedulerSubsystem(bss::AnApplication& application) : bss::ASubsystem(application)
{
    // The scheduler runs from creation on, before init and whether or not a map is open.
    m_pThread = new SchedulerThread(this);
    m_pThread->start();
}

SchedulerSubsystem::~SchedulerSubsystem()
{
    // The order matters: die ends the loop's sleep, and wait returns only when the loop is over,
    // so the delete cannot take the queue away from a running thread.
    m_pThread->die();
    m_pThread->wait();
    delete m_pThread;
}

void SchedulerSubsystem::schedule(scheduler::SchedulerTask& schedulerTask)
{
    if (m_pThread)
        m_pThread->schedule(schedulerTask);
}

void SchedulerSubsystem::unschedule(scheduler::SchedulerTask& schedulerTask)
{
    if (m_pThread)
        m_pThread->unschedule(schedulerTask);
}

void SchedulerSubsystem::unschedule(std::wstring owner)
{
    if (m_pThread)
        m_pThread->unschedule(owner);
}

void SchedulerSubsystem::emitTaskScheduled(scheduler::ASchedulerTaskUserData* pTaskUserData, std::wstring owner)
{
    // The queue connects to this slot by its text signature. Called through the event loop, it
    // runs without the queue's lock, so receivers may schedule again.
    emit taskScheduled(pTaskUserData, owner);
}

} // namespace scheduler

extern "C" {

bss::ASubsystem* createSys(const char* id, bss::AnApplication* application)
{
    if (id && application && std::strcmp(id, "SCHEDULERSYS") == 0)
        return new scheduler::SchedulerSubsystem(*application);
    return nullptr;
}

void destroySys(bss::ASubsystem* subsystem)
{
    delete subsystem;
}
}
