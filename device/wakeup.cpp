/*
 * Turns an eventfd counter into a wake-up that poll can watch beside another descriptor. raise
 * adds to the counter and wait takes it back to zero, so a raise made before the wait is not lost.
 */
#include "device/wakeup.h"

#include "common/thread.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace device {

Wakeup::Wakeup() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Wakeup::~Wakeup()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void Wakeup::raise()
{
    if (m_fd >= 0)
        ::eventfd_write(m_fd, 1);
}

Wakeup::Woken Wakeup::wait(unsigned milliseconds, int descriptor)
{
    // Without an event descriptor (the system had none to give) the wait is a plain pause.
    if (m_fd < 0 && descriptor < 0) {
        synchronisation::sleep(milliseconds);
        return Woken::TimedOut;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    // poll ignores an entry with a negative descriptor.
    pollfd watch[2] = {{m_fd, POLLIN, 0}, {descriptor, POLLIN | POLLRDHUP, 0}};
    for (;;) {
        // A wait of 0 still polls once, so it picks up a raise or input already there.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int ready = ::poll(watch, 2, static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
        if (ready < 0 && errno == EINTR && left > 0)
            continue;
        if (ready <= 0)
            return Woken::TimedOut;
        // A raise goes before input. Input ready at the same time stays unread, and the next wait
        // reports it.
        if (watch[0].revents != 0) {
            // Reading resets the whole counter: three raises end one wait, not three.
            eventfd_t count = 0;
            ::eventfd_read(m_fd, &count);
            return Woken::Raised;
        }
        return Woken::Input;
    }
}

} // namespace device
