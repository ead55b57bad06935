// When a scheduled task is due, whether a due run may report itself, and what a run leaves in
// the owner's task.

#include "scheduler_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace scheduler_test;
using scheduler::ScheduledTask;
using scheduler::SchedulerTask;

namespace {

// These tests drive ScheduledTask over a SchedulerTask that the test itself owns, on a clock that
// stands still until the test moves it. The wrapper works through a pointer to the owned task, so
// a test seeds the last run and the run count there, asks for the seconds to the next run or
// fires, and reads the outcome from both objects. Reports arrive through the taskScheduled signal,
// connected directly, so they can be checked as soon as fire() returns. Most tests walk a table of
// cases, and SCOPED_TRACE names the row that failed.
constexpr int kNever = ScheduledTask::kNever;

// Packs a time of day for time1 of Once and Daily tasks. OnceAfterDelay and Periodic read the same
// field as a plain number of seconds, so their rows pass 3600 and the like instead.
std::uint32_t timeOfDay(unsigned hour, unsigned minute = 0)
{
    return velm::Time(hour, minute, 0).value();
}
std::uint32_t date(unsigned year, unsigned month, unsigned day)
{
    return velm::Date(year, month, day).value();
}

// The sink is declared before the wrapper, so it is destroyed after it and the signal has a live
// receiver for as long as the wrapper exists. The task and the clock belong to the caller and must
// outlive this object.
struct Connected {
    Connected(SchedulerTask& task, const scheduler::SchedulerClock& clock) : wrapper(&task, clock)
    {
        QObject::connect(&wrapper, &ScheduledTask::taskScheduled, &sink, &Sink::emitTaskScheduled,
                         Qt::DirectConnection);
    }
    Sink sink;
    ScheduledTask wrapper;
};

// Wednesday 2026-06-10 10:00:00.
const velm::DateTime kWednesday = at(2026, 6, 10, 10);

// The meaning of time1 and time2 depends on the type. In seconds, a negative value says how long
// the run is overdue, and kNever says that no run will come.
struct NextRunCase {
    const char* name;
    SchedulerTask::Type type;
    std::uint32_t time1;
    std::uint32_t time2;
    velm::DateTime lastRun;
    unsigned runs;
    int seconds;
};

TEST(ScheduledTask, SecondsToTheFirstRunFollowTheTypeRules)
{
    // The clock reads 10:00 in every row. Daily at 08:00 that ran today is next due at 08:00
    // tomorrow, 22 hours off. Periodic counts from the last run: 05:00 plus one hour is 06:00,
    // four hours ago. With a run count of 0, OnceAfterDelay takes the last run as the start of its
    // delay: 09:30 plus 3600 s is 10:30, so 1800 s remain. Forty days are 3,456,000 s, a figure
    // that would not fit a signed 32-bit integer as milliseconds.
    const NextRunCase cases[] = {
        {"at once", SchedulerTask::RunNow, 0, 0, {}, 0, 0},
        {"at once, already ran", SchedulerTask::RunNow, 0, 0, {}, 1, kNever},
        {"once, ahead", SchedulerTask::Once, timeOfDay(12), date(2026, 6, 10), {}, 0, 7200},
        {"once, past and never ran", SchedulerTask::Once, timeOfDay(9), date(2026, 6, 10), {}, 0, -3600},
        {"once, past and ran", SchedulerTask::Once, timeOfDay(9), date(2026, 6, 10), {}, 1, kNever},
        {"once, no date", SchedulerTask::Once, timeOfDay(9), SchedulerTask::kNoTime, {}, 0, kNever},
        {"daily, later today", SchedulerTask::Daily, timeOfDay(12), 0, at(2026, 6, 9, 12), 3, 7200},
        {"daily, passed, ran yesterday", SchedulerTask::Daily, timeOfDay(8), 0, at(2026, 6, 9, 8), 3, -7200},
        {"daily, passed, never ran", SchedulerTask::Daily, timeOfDay(8), 0, {}, 0, -7200},
        {"daily, ran today", SchedulerTask::Daily, timeOfDay(8), 0, at(2026, 6, 10, 8), 4, 22 * 3600},
        {"after delay", SchedulerTask::OnceAfterDelay, 3600, 0, at(2026, 6, 10, 9, 30), 0, 1800},
        {"after delay, ran", SchedulerTask::OnceAfterDelay, 3600, 0, at(2026, 6, 10, 9, 30), 1, kNever},
        {"periodic, five hours late", SchedulerTask::Periodic, 3600, 0, at(2026, 6, 10, 5), 7, -4 * 3600},
        {"periodic, no start yet", SchedulerTask::Periodic, 3600, 0, {}, 0, 3600},
        {"periodic, 40 days", SchedulerTask::Periodic, 40 * 86400, 0, kWednesday, 1, 40 * 86400},
        {"unknown type", static_cast<SchedulerTask::Type>(7), 0, 0, {}, 0, kNever},
    };
    FakeClock clock(kWednesday);
    for (const NextRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchedulerTask owned = task(c.type, c.time1, c.time2, L"owner");
        owned.setRun(c.lastRun, c.runs);
        EXPECT_EQ(ScheduledTask(&owned, clock).secondsToNextRun(), c.seconds);
    }
}

TEST(ScheduledTask, RunsAreCountedAndOneShotsEnd)
{
    struct Case {
        const char* name;
        SchedulerTask::Type type;
        std::uint32_t time1;
        std::uint32_t time2;
        bool runsAgain;
        int secondsAfterRun;
    };
    // After a run at 10:00, the daily task skips today's 09:00 and waits 23 hours for tomorrow's,
    // while the periodic one waits a full period from the run.
    const Case cases[] = {
        {"at once", SchedulerTask::RunNow, 0, 0, false, kNever},
        {"once", SchedulerTask::Once, timeOfDay(9), date(2026, 6, 10), false, kNever},
        {"after delay", SchedulerTask::OnceAfterDelay, 60, 0, false, kNever},
        {"daily", SchedulerTask::Daily, timeOfDay(9), 0, true, 23 * 3600},
        {"periodic", SchedulerTask::Periodic, 3600, 0, true, 3600},
    };
    FakeClock clock(kWednesday);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchedulerTask owned = task(c.type, c.time1, c.time2, L"owner");
        // A last run yesterday with a count of 0 makes the delayed, daily and periodic rows
        // overdue at 10:00, yet leaves the one-shots unspent.
        owned.setRun(at(2026, 6, 9, 9), 0);
        Connected fired(owned, clock);
        // fire() returns whether the task will run again, not whether it reported anything.
        EXPECT_EQ(fired.wrapper.fire(), c.runsAgain);
        EXPECT_EQ(fired.sink.owners(), std::vector<std::wstring>{L"owner"});
        EXPECT_EQ(owned.runs(), 1u);
        // The moment recorded is when the run took place, 10:00, not the 09:00 at which the daily
        // and once rows were due.
        EXPECT_EQ(owned.lastRun(), kWednesday);
        EXPECT_EQ(fired.wrapper.secondsToNextRun(), c.secondsAfterRun);
        // Scheduled anew, a one-shot that ran stays silent.
        EXPECT_EQ(ScheduledTask(&owned, clock).secondsToNextRun(), c.runsAgain ? c.secondsAfterRun : kNever);
    }
}

// Missed periods are not caught up. The task was due at 06:00 and fires at 10:00, so the next run
// is 11:00. The clock then moves 3625 s to 11:00:25, and the lateness carries over: the next run
// is 12:00:25.
TEST(ScheduledTask, PeriodicCountsFromTheRunThatReallyHappened)
{
    FakeClock clock(kWednesday);
    SchedulerTask owned = task(SchedulerTask::Periodic, 3600, 0, L"owner");
    owned.setRun(at(2026, 6, 10, 5), 2);
    Connected fired(owned, clock);
    ASSERT_LE(fired.wrapper.secondsToNextRun(), 0);
    fired.wrapper.fire();
    EXPECT_EQ(fired.wrapper.nextRun(), at(2026, 6, 10, 11));
    clock.advance(3600 + 25);
    fired.wrapper.fire();
    EXPECT_EQ(fired.wrapper.nextRun(), at(2026, 6, 10, 12, 0, 25));
    EXPECT_EQ(owned.runs(), 4u);
    EXPECT_EQ(fired.sink.owners().size(), 2u);
}

TEST(ScheduledTask, WeekdaysAndHoursGateTheReportButNotTheRun)
{
    struct Case {
        const char* name;
        velm::DateTime now;
        unsigned days;
        unsigned hours;
        bool reported;
    };
    const unsigned all = SchedulerTask::kAllDays;
    const unsigned allHours = SchedulerTask::kAllHours;
    // Days count from Monday at bit 0 to Sunday at bit 6, so Wednesday is bit 2. Hours use the bit
    // of their own number: 23:30 is covered by bit 23 and 00:10 by bit 0. Both masks must allow
    // the moment for a report to go out.
    const Case cases[] = {
        {"all allowed", kWednesday, all, allHours, true},
        {"only Wednesday at ten", kWednesday, 1u << 2, 1u << 10, true},
        {"Wednesday barred", kWednesday, all & ~(1u << 2), allHours, false},
        {"ten o'clock barred", kWednesday, all, allHours & ~(1u << 10), false},
        {"Sunday is the last bit", at(2026, 6, 14, 23, 30), 1u << 6, 1u << 23, true},
        {"Monday is the first bit", at(2026, 6, 15, 0, 10), 1u << 0, 1u << 0, true},
        {"Sunday is not the first bit", at(2026, 6, 14, 12), 1u << 0, allHours, false},
        {"no day allowed", kWednesday, 0, allHours, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock(c.now);
        SchedulerTask owned = task(SchedulerTask::RunNow, 0, 0, L"owner", c.days, c.hours);
        Connected fired(owned, clock);
        // The result is false in every row because RunNow is a one-shot. Only the sink tells a
        // barred run from a reported one.
        EXPECT_FALSE(fired.wrapper.fire());
        EXPECT_EQ(fired.sink.owners().size(), c.reported ? 1u : 0u);
        // A barred run is used up all the same.
        EXPECT_EQ(owned.runs(), 1u);
        EXPECT_EQ(owned.lastRun(), c.now);
    }
}

TEST(ScheduledTask, ReportsACopyOfTheUserDataAndNothingWithoutIt)
{
    FakeClock clock(kWednesday);
    SchedulerTask owned = task(SchedulerTask::RunNow, 0, 0, L"__vehicle_7");
    ScheduledTask wrapper(&owned, clock);
    scheduler::ASchedulerTaskUserData* reported = nullptr;
    QObject::connect(
        &wrapper, &ScheduledTask::taskScheduled, &wrapper,
        [&](scheduler::ASchedulerTaskUserData* data, std::wstring owner) {
            // The signal hands over a copy that the receiver owns, so the pointer stays valid
            // after fire() returns and has to be deleted below.
            reported = data;
            EXPECT_EQ(owner, L"__vehicle_7");
        },
        Qt::DirectConnection);
    wrapper.fire();
    ASSERT_NE(reported, nullptr);
    EXPECT_NE(reported, owned.userData());
    EXPECT_EQ(reported->owner(), L"__vehicle_7");
    delete reported;

    // A null owner leaves the task without user data, so there is nothing to report, but the run
    // still counts.
    SchedulerTask anonymous = task(SchedulerTask::RunNow, 0, 0, nullptr);
    Connected fired(anonymous, clock);
    fired.wrapper.fire();
    EXPECT_TRUE(fired.sink.owners().empty());
    EXPECT_EQ(anonymous.runs(), 1u);
}

// Pins the process's time zone for one test and puts the old one back.
class PinnedZone {
public:
    // The old value is copied into a string before setenv, because the pointer from getenv may not
    // survive a change of the environment. tzset then makes the C library take up the new zone.
    explicit PinnedZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~PinnedZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at all, which differs from being set to an empty string, so the
    // destructor removes the variable in that case.
    std::optional<std::string> m_old;
};

TEST(ScheduledTask, DailyKeepsItsLocalTimeAcrossDaylightSavingChanges)
{
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Prague"))
        GTEST_SKIP() << "no Europe/Prague zone file";
    // The object needs a name: a temporary would restore the old zone at the end of this
    // statement.
    const PinnedZone zone("Europe/Prague");
    struct Case {
        const char* name;
        velm::DateTime ran;
        velm::DateTime next;
        int seconds;
    };
    // In Prague the clocks change early on 29 March and 25 October 2026, so one night between two
    // 08:00 runs is an hour shorter and the other an hour longer.
    const Case cases[] = {
        {"clocks go forward", at(2026, 3, 28, 8), at(2026, 3, 29, 8), 23 * 3600},
        {"clocks go back", at(2026, 10, 24, 8), at(2026, 10, 25, 8), 25 * 3600},
        {"no change", at(2026, 6, 10, 8), at(2026, 6, 11, 8), 24 * 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock(c.ran);
        SchedulerTask owned = task(SchedulerTask::Daily, timeOfDay(8), 0, L"owner");
        Connected fired(owned, clock);
        ASSERT_EQ(fired.wrapper.secondsToNextRun(), 0);
        EXPECT_TRUE(fired.wrapper.fire());
        EXPECT_EQ(fired.wrapper.nextRun(), c.next);
        // The wait is the time that really passes until 08:00 local on the next date.
        EXPECT_EQ(fired.wrapper.secondsToNextRun(), c.seconds);
        // Just before the run one second must remain, which shows that the wait is worked out from
        // the current clock and not kept from the last call.
        clock.set(c.next + (-1));
        EXPECT_EQ(fired.wrapper.secondsToNextRun(), 1);
    }
}

} // namespace
