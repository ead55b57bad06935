#pragma once

// The task scheduler subsystem ("SCHEDULERSYS"): owners hand it their tasks, and each due task
// comes back as taskScheduled with a copy of its user data, which the receiver that recognises
// the owner text deletes. It has no settings, menus or state of its own.

#include "bss/a_subsystem.h"
#include "scheduler/scheduler_task.h"

#include <string>

namespace scheduler {

class SchedulerThread;

class SchedulerSubsystem : public bss::ASubsystem {
    Q_OBJECT

public:
    explicit SchedulerSubsystem(bss::AnApplication& application);
    ~SchedulerSubsystem() override;

public slots:
    void schedule(scheduler::SchedulerTask& schedulerTask);
    void unschedule(scheduler::SchedulerTask& schedulerTask);
    void unschedule(std::wstring owner);
    void emitTaskScheduled(scheduler::ASchedulerTaskUserData* pTaskUserData, std::wstring owner);

signals:
    void taskScheduled(scheduler::ASchedulerTaskUserData* pTaskUserData, std::wstring owner);

private:
    SchedulerThread* m_pThread = nullptr;
};

} // namespace scheduler
