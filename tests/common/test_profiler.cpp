/*
 * Checks the nesting, elapsed times and log line of velm::Profiler against a tick counter set by
 * hand, so that each expected time is an exact number. The fixture installs the fake tick source
 * before a test and takes it out afterwards. A test sets g_fakeTicks, starts a step, moves the
 * counter on and then reads the time or logs the step.
 */
#include "common/platform/clock.h"
#include "common/profiler.h"
#include "log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Keeps its value from one test to the next, so a test sets it before its first start.
std::uint32_t g_fakeTicks = 0;
std::uint32_t fakeTicks() { return g_fakeTicks; }

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override { velm::platform::setTickSource(fakeTicks); }
    void TearDown() override { velm::platform::setTickSource(nullptr); }
};

} // namespace

TEST_F(ProfilerTest, NestsToSevenAndMeasuresDeeperStepsFromTheSeventhStart)
{
    velm::Profiler profiler{};
    // Start i happens at tick 100 * i (i = 1..9).
    for (std::uint32_t i = 1; i <= 9; ++i) {
        g_fakeTicks = 100 * i;
        profiler.profilerStart();
        EXPECT_LE(profiler.level(), 7u);
    }
    EXPECT_EQ(profiler.level(), 7u);

    // The counter stands still from here on, so the times differ only by the start stamp each call
    // reads.
    g_fakeTicks = 10000;
    std::vector<unsigned> elapsed;
    std::vector<unsigned> levels;
    for (int i = 0; i < 9; ++i) {
        elapsed.push_back(profiler.profilerElapsedTime());
        levels.push_back(profiler.level());
    }
    // The first call reads stamp 6 (the seventh start, at 700); stamp 7 is never read.
    EXPECT_EQ(elapsed[0], 10000u - 700u);
    // The sixth call is down to the second start, at tick 200.
    EXPECT_EQ(elapsed[5], 10000u - 200u);
    // The last three calls (at levels 1, 0, 0) all measure from the first start.
    EXPECT_EQ(elapsed[6], 10000u - 100u);
    EXPECT_EQ(elapsed[7], 10000u - 100u);
    EXPECT_EQ(elapsed[8], 10000u - 100u);
    EXPECT_EQ(levels.back(), 0u);
}

TEST_F(ProfilerTest, ElapsedTimeWrapsWithTheTickCounter)
{
    velm::Profiler profiler{};
    g_fakeTicks = 0xFFFFFFF0u;
    profiler.profilerStart();
    // 16 ticks up to the wrap and 16 after it make 0x20; the unsigned difference comes out right
    // across the overflow.
    g_fakeTicks = 0x10;
    EXPECT_EQ(profiler.profilerElapsedTime(), 0x20u);
}

TEST_F(ProfilerTest, TimedStepLogsLevelNameAndSeconds)
{
    LogCapture capture;
    velm::Profiler profiler{};
    g_fakeTicks = 1000;
    profiler.profilerStart();
    // 2250 - 1000 = 1250 ticks, logged as 1.250 seconds: a tick counts as a millisecond.
    g_fakeTicks = 2250;
    profiler.logStep("AtlasTree::init");
    EXPECT_THAT(capture.text(), ::testing::EndsWith(" PROFILER: <1> AtlasTree::init - 1.250 secs\n"));
    EXPECT_THAT(capture.text(), ::testing::StartsWith("DMP "));
}
