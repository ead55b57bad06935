#include "app/a_thread.h"
#include "app/a_work_thread.h"
#include "tests/device/wait_until.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

constexpr unsigned long kBound = 5000;

// Loops until asked to stop, noting which steps ran.
class LoopThread : public qex::AThread {
public:
    explicit LoopThread(bool startingResult = true) : m_startingResult(startingResult) {}

    std::atomic<bool> executed{false};
    std::atomic<bool> died{false};

protected:
    bool threadStarting() override { return m_startingResult; }
    void threadExecution() override
    {
        executed = true;
        while (!shouldDie())
            QThread::msleep(1);
    }
    void threadDying() override { died = true; }

private:
    bool m_startingResult;
};

class CountingWorker : public qex::AWorkThread {
public:
    std::atomic<int> steps{0};
    // While set, the first step blocks until released, so work can arrive while it runs.
    std::promise<void> firstStepEntered;
    std::promise<void> releaseFirstStep;
    bool holdFirstStep = false;

protected:
    void doWork() override
    {
        if (steps.fetch_add(1) == 0 && holdFirstStep) {
            firstStepEntered.set_value();
            releaseFirstStep.get_future().wait();
        }
    }
};

} // namespace

TEST(AThread, RefusedStartSkipsTheBodyButStillEnds)
{
    LoopThread thread(false);
    thread.start();
    ASSERT_TRUE(thread.wait(kBound));
    EXPECT_FALSE(thread.executed);
    EXPECT_TRUE(thread.died);
}

TEST(AThread, StopAskedBeforeStartIsForgotten)
{
    LoopThread thread;
    thread.die();
    thread.start();
    EXPECT_TRUE(waitUntil([&] { return thread.executed.load(); }, 2000));
    EXPECT_TRUE(thread.isRunning());
    thread.die();
    EXPECT_TRUE(thread.wait(kBound));
}

TEST(AThread, StopAskedRightAfterStartIsKept)
{
    // The stop usually lands before the new thread has begun its body.
    for (int round = 0; round < 50; ++round) {
        LoopThread thread;
        thread.start();
        thread.die();
        ASSERT_TRUE(thread.wait(kBound)) << "round " << round;
        EXPECT_TRUE(thread.died);
    }
}

TEST(AThread, WaitForConditionReturnsAfterItsTimeLimit)
{
    QWaitCondition condition;
    QElapsedTimer clock;
    clock.start();
    qex::AThread::waitForCondition(condition, 60);
    EXPECT_GE(clock.elapsed(), 55);
    EXPECT_LT(clock.elapsed(), kGenerousLimit);
}

TEST(AWorkThread, StopWhileWaitingEndsWithoutWork)
{
    CountingWorker worker;
    worker.start();
    QThread::msleep(20);
    worker.die();
    ASSERT_TRUE(worker.wait(kBound));
    EXPECT_EQ(worker.steps, 0);
}

TEST(AWorkThread, WorkAnnouncedWhileBusyIsDoneBeforeSleeping)
{
    CountingWorker worker;
    worker.holdFirstStep = true;
    worker.start();
    worker.workAdded();
    worker.firstStepEntered.get_future().wait();
    // The worker is inside doWork, not waiting: this notice must not be lost.
    worker.workAdded();
    worker.releaseFirstStep.set_value();
    EXPECT_TRUE(waitUntil([&] { return worker.steps == 2; }, 5000));
    worker.die();
    EXPECT_TRUE(worker.wait(kBound));
}

TEST(AWorkThread, WorkAnnouncedBeforeStartIsDone)
{
    CountingWorker worker;
    worker.workAdded();
    worker.start();
    EXPECT_TRUE(waitUntil([&] { return worker.steps == 1; }, 5000));
    worker.die();
    EXPECT_TRUE(worker.wait(kBound));
}
