/*
 * Owns one descriptor and moves bytes through it with plain system calls, whether it is a terminal
 * or a socket. Ownership passes by move, which leaves -1 behind, so each descriptor is closed
 * once. Waiting is done in poll, which carries the time limits.
 */
#include "tests/device/peer_end.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

PeerEnd PeerEnd::terminal(const std::string& path)
{
    PeerEnd end(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios tio{};
    // Raw mode stops the terminal from echoing bytes, translating line ends or holding input back
    // until a line is complete.
    if (end.ready() && ::tcgetattr(end.fd(), &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(end.fd(), TCSANOW, &tio);
    }
    return end;
}

PeerEnd::~PeerEnd() { close(); }

PeerEnd& PeerEnd::operator=(PeerEnd&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void PeerEnd::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void PeerEnd::send(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so the loop goes on from where it stopped; an
        // error ends it silently.
        const ssize_t count = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (count <= 0)
            return;
        done += static_cast<std::size_t>(count);
    }
}

std::string PeerEnd::receive(std::size_t count, unsigned timeout)
{
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    while (bytes.size() < count) {
        // Worked out again on each pass, so bytes that trickle in do not extend the limit: 400 ms
        // into a timeout of 1000, poll gets 600.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd watch{m_fd, POLLIN, 0};
        if (::poll(&watch, 1, static_cast<int>(left)) <= 0)
            continue;
        char chunk[512];
        // Never reads past count, so later bytes stay queued for the next call: of 600 wanted, 512
        // come first, then at most 88.
        const ssize_t got = ::read(m_fd, chunk, std::min(sizeof(chunk), count - bytes.size()));
        if (got > 0)
            bytes.append(chunk, static_cast<std::size_t>(got));
        else if (got == 0)
            break;
        else
            // A terminal whose other side is closed reports a hang-up until it is opened again.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return bytes;
}

bool PeerEnd::closedByOtherSide(unsigned timeout)
{
    pollfd watch{m_fd, POLLIN, 0};
    if (::poll(&watch, 1, static_cast<int>(timeout)) <= 0)
        return false;
    // A hang-up also wakes poll. The read tells the cases apart: 0 or an error means closed, while
    // an arriving byte is consumed and gives false.
    char byte = 0;
    return ::read(m_fd, &byte, 1) <= 0;
}
