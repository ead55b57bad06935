#include "common/application_mutex.h"
#include "common/mutex.h"
#include "common/platform/instance_lock.h"
#include "common/thread.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using synchronisation::Mutex;

TEST(Mutex, TryLockFailsAtOnceWhileAnotherThreadHoldsIt)
{
    Mutex mutex;
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        mutex.lock();
        held.set_value();
        release.get_future().wait();
        mutex.unlock();
    });
    held.get_future().wait();
    EXPECT_FALSE(mutex.tryLock());
    EXPECT_TRUE(mutex.locked());
    release.set_value();
    holder.join();
    EXPECT_FALSE(mutex.locked());
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
}

TEST(Mutex, IsRecursiveAndLockedIsFalseForTheHolder)
{
    Mutex mutex;
    mutex.lock();
    mutex.lock();
    EXPECT_FALSE(mutex.locked());
    mutex.unlock();
    // Still held once: another thread must not get it.
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = mutex.tryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
    mutex.unlock();
    std::thread([&] {
        otherGotIt = mutex.tryLock();
        if (otherGotIt)
            mutex.unlock();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(ApplicationMutex, SecondProcessSeesTheFirst)
{
    orbisk::test::TempDir runtime;
    orbisk::test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
    synchronisation::ApplicationMutex first(L"Orbisk");
    EXPECT_FALSE(first.alreadyRunning(false, L"", L""));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        synchronisation::ApplicationMutex second(L"Orbisk");
        ::_exit(second.alreadyRunning(false, L"", L"") ? 7 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);

    // A name with separators stays one file inside the runtime folder.
    synchronisation::ApplicationMutex odd(L"../x/y");
    EXPECT_FALSE(odd.alreadyRunning(false, L"", L""));
    EXPECT_TRUE(std::filesystem::exists(runtime.path() / ".._x_y.lock"));
}

TEST(ApplicationMutex, WithoutARuntimeFolderEachUserHasALockOfTheirOwn)
{
    orbisk::test::TempDir tmp;
    orbisk::test::TempDir home;
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    orbisk::test::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", std::nullopt);
    orbisk::test::ScopedEnv tmpEnv("TMPDIR", tmp.path().string());
    orbisk::test::ScopedEnv homeEnv("HOME", home.path().string());
    const std::string own = tmp.path().string() + "/orbisk-" + std::to_string(::getuid());
    {
        velm::platform::InstanceLock lock("Orbisk");
        ASSERT_TRUE(lock.acquired());
        EXPECT_EQ(lock.path(), own + "/Orbisk.lock");
        struct stat st {};
        ASSERT_EQ(::stat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        // Another user (run as root here, so a child can become one) gets a lock of their own
        // while this one is held.
        if (::getuid() == 0) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(2);
                ::setenv("HOME", "/nonexistent", 1);
                velm::platform::InstanceLock other("Orbisk");
                ::_exit(other.acquired() && other.path() == tmp.path().string() + "/orbisk-65534/Orbisk.lock" ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }

    // A folder of that name that others may enter is not used: the lock goes to the home folder.
    std::filesystem::permissions(own, std::filesystem::perms::all);
    {
        velm::platform::InstanceLock lock("Orbisk");
        EXPECT_TRUE(lock.acquired());
        EXPECT_EQ(lock.path(), home.path().string() + "/Orbisk.lock");
    }

    // Without a home, or with one that others may write in, there is no folder of the user's own:
    // no lock rather than one in a folder another user made, and no instance counts as running.
    // Made by another user, where the test may change its owner.
    std::filesystem::permissions(own, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    if (::getuid() == 0)
        ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    else
        std::filesystem::permissions(own, std::filesystem::perms::all);
    orbisk::test::TempDir sharedHome;
    std::filesystem::permissions(sharedHome.path(), std::filesystem::perms::all);
    const std::optional<std::string> homes[] = {std::nullopt, sharedHome.path().string()};
    for (const std::optional<std::string>& noHome : homes) {
        orbisk::test::ScopedEnv noHomeEnv("HOME", noHome);
        velm::platform::InstanceLock lock("Orbisk");
        EXPECT_FALSE(lock.acquired());
        EXPECT_FALSE(lock.heldElsewhere());
        EXPECT_TRUE(lock.noFolder());
        EXPECT_TRUE(lock.path().empty()) << lock.path();
        const synchronisation::ApplicationMutex mutex(L"Orbisk");
        EXPECT_FALSE(mutex.alreadyRunning(false, L"", L""));
        EXPECT_TRUE(mutex.path().empty());
    }
    // A runtime folder that others may write in is passed over too.
    orbisk::test::ScopedEnv sharedRuntime("XDG_RUNTIME_DIR", sharedHome.path().string());
    velm::platform::InstanceLock lock("Orbisk");
    EXPECT_EQ(lock.path(), home.path().string() + "/Orbisk.lock");
}

namespace {

class CountingThread : public synchronisation::Thread {
public:
    ~CountingThread() override { kill(); }
    void run() override
    {
        while (!shouldDie()) {
            ++turns;
            synchronisation::sleep(1);
        }
    }
    void threadDying() override { dyingCalled = true; }
    std::atomic<int> turns{0};
    std::atomic<bool> dyingCalled{false};
};

} // namespace

TEST(Thread, RunsUntilKilled)
{
    CountingThread thread;
    ASSERT_TRUE(thread.start());
    while (thread.turns.load() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(thread.isRunning());
    thread.kill();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_TRUE(thread.dyingCalled.load());
}

TEST(Thread, StopAskedRightAfterStartIsKept)
{
    for (int i = 0; i < 50; ++i) {
        CountingThread thread;
        ASSERT_TRUE(thread.start());
        thread.die();
        thread.kill();  // returns only because the body saw the stop
        EXPECT_FALSE(thread.isRunning());
    }
}

TEST(Thread, CanBeStartedAgainAfterItEnded)
{
    CountingThread thread;
    ASSERT_TRUE(thread.start());
    thread.kill();
    ASSERT_TRUE(thread.start());
    while (thread.turns.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    thread.kill();
}
