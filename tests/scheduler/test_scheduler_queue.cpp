// The task list and the scheduler's loop: nearest-task search, unscheduling, and wake-ups from
// other threads, run on a clock that the tests move.

#include "scheduler_test_support.h"
#include "timetable/scheduler_queue.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

using namespace scheduler_test;
using scheduler::ScheduledTask;
using scheduler::SchedulerQueue;
using scheduler::SchedulerTask;

namespace {

const velm::DateTime kStart = at(2026, 6, 10, 10);

std::uint32_t timeWord(const velm::DateTime& moment)
{
    return moment.time().value();
}
std::uint32_t dateWord(const velm::DateTime& moment)
{
    return moment.date().value();
}

SchedulerTask onceAt(const velm::DateTime& moment, const wchar_t* owner)
{
    return task(SchedulerTask::Once, timeWord(moment), dateWord(moment), owner);
}

// The scheduler thread's body on a thread of its own; stopped and joined on destruction.
class Loop {
public:
    explicit Loop(SchedulerQueue& queue) : m_queue(queue)
    {
        m_thread = std::thread([this] { m_queue.run([this] { return m_stop.load(); }); });
    }
    ~Loop()
    {
        m_stop = true;
        m_queue.wake();
        m_thread.join();
    }

private:
    SchedulerQueue& m_queue;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A running loop on a clock set to kStart, reporting directly to a sink, with the given tasks
// scheduled in order. Owners keep their tasks alive while they are scheduled: declare them first,
// so they outlive the loop that reads them.
struct Running {
    explicit Running(std::initializer_list<SchedulerTask*> tasks = {},
                     Qt::ConnectionType connection = Qt::DirectConnection)
        : queue(&sink, clock, connection)
    {
        for (SchedulerTask* scheduled : tasks)
            queue.schedule(*scheduled);
    }
    FakeClock clock{kStart};
    Sink sink;
    SchedulerQueue queue;
    Loop loop{queue};
};

// On the heap: a race checker forgets the locks of freed memory, but not those of a stack frame
// that the next test reuses, and would take the locks of two tests for one.
std::unique_ptr<Running> start(std::initializer_list<SchedulerTask*> tasks = {},
                               Qt::ConnectionType connection = Qt::DirectConnection)
{
    return std::make_unique<Running>(tasks, connection);
}

TEST(SchedulerQueue, OneSleepIsCappedSoFarRunsStayInRange)
{
    const std::pair<int, unsigned> cases[] = {
        {-86400, 1u},
        {0, 1u},
        {1, 1000u},
        {3599, 3599000u},
        {3600, 3600000u},
        {30 * 86400, SchedulerQueue::kLongestWait},
        {2147483, SchedulerQueue::kLongestWait},
        {ScheduledTask::kNever, SchedulerQueue::kLongestWait},
    };
    for (const auto& [seconds, milliseconds] : cases)
        EXPECT_EQ(SchedulerQueue::waitMilliseconds(seconds), milliseconds) << seconds;
}

TEST(SchedulerQueue, NearestSearchSkipsTasksThatNeverRun)
{
    FakeClock clock(kStart);
    SchedulerQueue queue(nullptr, clock);
    EXPECT_EQ(queue.findNearestTask(), ScheduledTask::kNever);
    SchedulerTask done = task(SchedulerTask::RunNow, 0, 0, L"done");
    done.setRun(kStart, 1);
    SchedulerTask later = onceAt(kStart + 600, L"later");
    SchedulerTask sooner = onceAt(kStart + 60, L"sooner");
    queue.schedule(done);
    EXPECT_EQ(queue.findNearestTask(), ScheduledTask::kNever);
    queue.schedule(later);
    queue.schedule(sooner);
    EXPECT_EQ(queue.findNearestTask(), 60);
}

TEST(SchedulerQueue, UnschedulingByOwnerTakesAllAndByTaskOnlyTheFirstEqual)
{
    FakeClock clock(kStart);
    SchedulerQueue queue(nullptr, clock);
    SchedulerTask a1 = onceAt(kStart + 60, L"a");
    SchedulerTask a2 = task(SchedulerTask::Periodic, 30, 0, L"a");
    SchedulerTask b = onceAt(kStart + 90, L"b");
    SchedulerTask twinOfB = onceAt(kStart + 90, L"b");
    SchedulerTask anonymous = onceAt(kStart + 10, nullptr);
    for (SchedulerTask* t : {&a1, &a2, &b, &twinOfB, &anonymous})
        queue.schedule(*t);

    EXPECT_FALSE(queue.unschedule(std::wstring(L"A"))); // owners match exactly
    EXPECT_FALSE(queue.unschedule(std::wstring()));     // tasks without user data have no owner
    EXPECT_TRUE(queue.unschedule(std::wstring(L"a")));
    EXPECT_FALSE(queue.unschedule(std::wstring(L"a")));
    EXPECT_EQ(queue.findNearestTask(), 10);

    // An equal task is found by its definition, not by its object; one removal per call.
    const SchedulerTask probe = onceAt(kStart + 90, L"b");
    EXPECT_TRUE(queue.unschedule(probe));
    EXPECT_TRUE(queue.unschedule(probe));
    EXPECT_FALSE(queue.unschedule(probe));
    EXPECT_TRUE(queue.unschedule(anonymous));
    EXPECT_EQ(queue.findNearestTask(), ScheduledTask::kNever);
}

TEST(SchedulerQueue, SchedulingWakesTheSleepingLoop)
{
    SchedulerTask now = task(SchedulerTask::RunNow, 0, 0, L"now");
    const auto running = start();
    // The loop sleeps on an empty list; without the wake-up this would wait an hour.
    running->queue.schedule(now);
    running->sink.waitForOwner(L"now");
    // The search waits for the run in progress, which reports before it counts itself.
    EXPECT_EQ(running->queue.findNearestTask(), ScheduledTask::kNever);
    EXPECT_EQ(now.runs(), 1u);
}

TEST(SchedulerQueue, TasksDueInOneSecondFireInTheOrderTheyWereScheduled)
{
    SchedulerTask first = onceAt(kStart + 10, L"first");
    SchedulerTask second = onceAt(kStart + 10, L"second");
    SchedulerTask overdue = onceAt(kStart + 5, L"overdue");
    const auto running = start({&first, &second, &overdue});
    running->clock.advance(10);
    running->queue.wake();
    EXPECT_EQ(running->sink.waitForCount(3), (std::vector<std::wstring>{L"overdue", L"first", L"second"}));
}

TEST(SchedulerQueue, ATaskThirtyDaysAheadFiresOnItsMoment)
{
    const velm::DateTime due = kStart + 30 * 86400;
    SchedulerTask far = onceAt(due, L"far");
    SchedulerTask probe = task(SchedulerTask::RunNow, 0, 0, L"probe");
    const auto running = start({&far});
    EXPECT_EQ(running->queue.findNearestTask(), 30 * 86400);

    // One second before: a task scheduled then fires, the far one does not.
    running->clock.set(due + (-1));
    running->queue.schedule(probe);
    running->sink.waitForOwner(L"probe");
    running->clock.set(due);
    running->queue.wake();
    EXPECT_EQ(running->sink.waitForCount(2), (std::vector<std::wstring>{L"probe", L"far"}));
    EXPECT_EQ(running->queue.findNearestTask(), ScheduledTask::kNever);
    EXPECT_EQ(far.lastRun(), due);
    EXPECT_EQ(far.runs(), 1u);
}

TEST(SchedulerQueue, UnschedulingByOwnerWakesTheLoop)
{
    SchedulerTask soon = onceAt(kStart + 3000, L"soon");
    SchedulerTask other = onceAt(kStart + 6000, L"other");
    const auto running = start({&soon, &other});
    ASSERT_EQ(running->queue.findNearestTask(), 3000);
    // The clock moves on unannounced; only the wake-up of the removal makes the loop look again,
    // which otherwise sleeps for 3000 s.
    running->clock.set(kStart + 3000);
    EXPECT_TRUE(running->queue.unschedule(std::wstring(L"other")));
    EXPECT_EQ(running->sink.waitForCount(1), std::vector<std::wstring>{L"soon"});
}

TEST(SchedulerQueue, ReportsCrossToTheReceiversThread)
{
    SchedulerTask first = task(SchedulerTask::RunNow, 0, 0, L"__digger__");
    SchedulerTask second = task(SchedulerTask::RunNow, 0, 0, L"__vehicle_3");
    const auto running = start({&first, &second}, Qt::AutoConnection);
    while (running->sink.owners().size() < 2)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(running->sink.owners(), (std::vector<std::wstring>{L"__digger__", L"__vehicle_3"}));
    EXPECT_EQ(running->sink.threads(), (std::vector<QThread*>{QThread::currentThread(), QThread::currentThread()}));
}

// A lost wake-up leaves a worker waiting for good (the loop sleeps an hour between runs), so it
// shows as a hang. One worker meets the loop's sleep after nearly every run; several workers also
// change the list while it is searched.
TEST(SchedulerQueue, ConcurrentSchedulingNeverLosesAWakeUp)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        constexpr int kRounds = 150;
        SchedulerTask far = onceAt(kStart + 365 * 86400, L"far");
        const auto running = start({&far});
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([run = running.get(), t] {
                for (int round = 0; round < kRounds; ++round) {
                    const std::wstring owner = L"w" + std::to_wstring(t) + L"-" + std::to_wstring(round);
                    SchedulerTask now = task(SchedulerTask::RunNow, 0, 0, owner.c_str());
                    run->queue.schedule(now);
                    run->sink.waitForOwner(owner);
                    // Both ways out; the second does not wake the loop.
                    if (round % 2 == 0)
                        EXPECT_TRUE(run->queue.unschedule(owner));
                    else
                        EXPECT_TRUE(run->queue.unschedule(now));
                }
            });
        }
        for (std::thread& worker : workers)
            worker.join();
        EXPECT_EQ(running->sink.owners().size(), static_cast<std::size_t>(threads * kRounds));
        EXPECT_TRUE(running->queue.unschedule(far));
        EXPECT_EQ(running->queue.findNearestTask(), ScheduledTask::kNever);
    }
}

} // namespace
