// The scheduler subsystem as the program meets it: created through its library's exports, wired
// by signatures as a circuit wires it, reporting due tasks in the GUI thread.

#include "bss/a_subsystem.h"
#include "scheduler/scheduler_task.h"
#include "tests/bss/bss_test_support.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using orbisk::test::TestApplication;
using scheduler::ASchedulerTaskUserData;
using scheduler::SchedulerTask;

struct Destroy {
    void operator()(bss::ASubsystem* subsystem) const { destroySys(subsystem); }
};
using Subsystem = std::unique_ptr<bss::ASubsystem, Destroy>;

// An owner of tasks and the receiver of their reports, as the main program and the vehicle
// tracker are.
class Owner : public QObject {
    Q_OBJECT

public:
    std::vector<std::wstring> owners;
    std::vector<QThread*> threads;

signals:
    void schedule(scheduler::SchedulerTask& schedulerTask);
    void unschedule(std::wstring owner);

public slots:
    void taskScheduled(scheduler::ASchedulerTaskUserData* pTaskUserData, std::wstring owner)
    {
        const std::unique_ptr<ASchedulerTaskUserData> data(pTaskUserData);
        owners.push_back(data && data->owner() == owner ? owner : L"<mismatch>");
        threads.push_back(QThread::currentThread());
    }
};

TEST(Timetable, IsCreatedOnlyUnderItsExactIdentifier)
{
    TestApplication application;
    for (const char* id : {"schedulersys", "SCHEDULERSYS ", "GPSSYS", ""})
        EXPECT_EQ(createSys(id, &application), nullptr) << id;
    const Subsystem made(createSys("SCHEDULERSYS", &application));
    EXPECT_NE(made, nullptr);
    destroySys(nullptr);
}

TEST(Timetable, DueTasksArriveInTheGuiThreadAndTheSleepingThreadStopsAtOnce)
{
    TestApplication application;
    Owner owner;
    SchedulerTask digger(true, true, SchedulerTask::RunNow, 0, 0, SchedulerTask::kAllDays, SchedulerTask::kAllHours,
                         new ASchedulerTaskUserData(L"__digger__"));
    {
        const Subsystem scheduler(createSys("SCHEDULERSYS", &application));
        ASSERT_NE(scheduler, nullptr);
        ASSERT_TRUE(QObject::connect(&owner, SIGNAL(schedule(scheduler::SchedulerTask&)), scheduler.get(),
                                     SLOT(schedule(scheduler::SchedulerTask&))));
        ASSERT_TRUE(QObject::connect(&owner, SIGNAL(unschedule(std::wstring)), scheduler.get(),
                                     SLOT(unschedule(std::wstring))));
        ASSERT_TRUE(QObject::connect(scheduler.get(),
                                     SIGNAL(taskScheduled(scheduler::ASchedulerTaskUserData*, std::wstring)), &owner,
                                     SLOT(taskScheduled(scheduler::ASchedulerTaskUserData*, std::wstring))));
        emit owner.schedule(digger);
        while (owner.owners.empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_EQ(owner.owners, std::vector<std::wstring>{L"__digger__"});
        EXPECT_EQ(owner.threads, std::vector<QThread*>{QThread::currentThread()});
        emit owner.unschedule(L"__digger__");
        // The thread now sleeps on an empty list; destruction wakes it and waits for it.
    }
    EXPECT_EQ(digger.runs(), 1u);
}

} // namespace

#include "test_timetable.moc"
