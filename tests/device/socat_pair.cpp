/*
 * Starts socat with two linked pseudo-terminals and holds on to its process until stop() or the
 * destructor ends it. Construction waits up to five seconds for both links to appear; m_ready is
 * set only then.
 */
#include "tests/device/socat_pair.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

SocatPair::SocatPair()
{
    const std::string firstLink = "pty,raw,echo=0,link=" + first();
    const std::string secondLink = "pty,raw,echo=0,link=" + second();
    const char* argv[] = {"socat", firstLink.c_str(), secondLink.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&m_pid, "socat", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number instead of setting errno; m_pid is then not a process
    // to signal.
    if (failed != 0) {
        m_pid = -1;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(first()) && std::filesystem::exists(second())) {
            m_ready = true;
            return;
        }
        int status = 0;
        // An early exit ends the wait at once. The child is reaped here, so stop() must find -1
        // and do nothing.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

SocatPair::~SocatPair() { stop(); }

void SocatPair::stop()
{
    // Makes a second call harmless, such as the destructor's after a test has stopped the pair
    // itself.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}
