/*
 * Runs socat as a child process that joins two pseudo-terminals, and gives the test a raw end to
 * talk through. The constructor returns once both terminal links exist, socat has exited or five
 * seconds have passed, so ready() has to be asked before the paths are used. The child is reaped
 * exactly once, either in the constructor or in stop(), and m_pid is -1 from then on. PtyPeer owns
 * its descriptor and limits its reads by a deadline.
 */
#include "tests/device/pty_peer.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

SocatPair::SocatPair()
{
    // socat makes a symbolic link at this path to the terminal it creates, whose own name is known
    // only at run time.
    const std::string firstLink = "pty,raw,echo=0,link=" + first();
    const std::string secondLink = "pty,raw,echo=0,link=" + second();
    const char* argv[] = {"socat", firstLink.c_str(), secondLink.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are the child's output and error streams, kept out of the test's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&m_pid, "socat", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        m_pid = -1;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        // The links are the sign that socat is up; posix_spawnp returns before the child has made
        // them.
        if (std::filesystem::exists(first()) && std::filesystem::exists(second())) {
            m_ready = true;
            return;
        }
        int status = 0;
        // WNOHANG only looks. If socat has already exited, this call reaps it, and m_pid must be
        // cleared so that stop() does not signal a process number the system may have given away.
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
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // Waiting after the signal leaves no zombie and means socat has really gone when stop()
    // returns.
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

PtyPeer::PtyPeer(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
{
    termios tio{};
    if (m_fd >= 0 && ::tcgetattr(m_fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_fd, TCSANOW, &tio);
    }
}

PtyPeer::~PtyPeer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void PtyPeer::send(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (count <= 0)
            return;
        done += static_cast<std::size_t>(count);
    }
}

std::string PtyPeer::receive(std::size_t count, unsigned timeout)
{
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    while (bytes.size() < count) {
        // The time left shrinks with each pass, so the timeout covers the whole call and not each
        // read.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd watch{m_fd, POLLIN, 0};
        if (::poll(&watch, 1, static_cast<int>(left)) <= 0)
            continue;
        // poll returns at once for a hang-up, so without the pause this loop would spin until the
        // deadline. It does not give up, since the other side may open the terminal again.
        if (!(watch.revents & POLLIN)) {
            // A terminal whose other side is closed reports a hang-up until it is opened again.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        char chunk[512];
        const ssize_t got = ::read(m_fd, chunk, std::min(sizeof(chunk), count - bytes.size()));
        if (got > 0)
            bytes.append(chunk, static_cast<std::size_t>(got));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return bytes;
}
