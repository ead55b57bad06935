/*
 * Wraps one IPv4 TCP descriptor that its object alone owns, whether it carries a connection or
 * listens for clients. Every socket is created non-blocking, so any waiting happens in poll, under
 * a limit the caller or the code sets. connect and listen first drop the descriptor held before
 * and leave one behind only on success. A listener's accept hands each client to another
 * StreamSocket, whose receive, send and ended then serve it. Nothing here locks, so callers must
 * serialise use of one object; just the stop flag of connect is made for another thread.
 */
#include "device/stream_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>

namespace device {

namespace {

// EINTR counts as well: an interrupted call moved no bytes, so it says nothing against the
// connection.
bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// The address is already in network byte order, as parseDottedAddress and resolve leave it; the
// port comes in host order and is swapped here.
sockaddr_in socketAddress(const in_addr& address, std::uint16_t port)
{
    sockaddr_in socket{};
    socket.sin_family = AF_INET;
    socket.sin_addr = address;
    socket.sin_port = htons(port);
    return socket;
}

int newStreamSocket()
{
    return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
}

// Frames go out as they are written: they are small and each is waited for by the other side.
void sendAtOnce(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

} // namespace

StreamSocket::~StreamSocket()
{
    close();
}

StreamSocket::StreamSocket(StreamSocket&& other) noexcept : m_fd(other.m_fd)
{
    // Without this both objects would close the same number, which the system may by then have
    // given to another file.
    other.m_fd = -1;
}

StreamSocket& StreamSocket::operator=(StreamSocket&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void StreamSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second close harmless and lets the other methods recognise a closed socket.
    m_fd = -1;
}

bool StreamSocket::parseDottedAddress(const std::string& text, in_addr& address)
{
    std::uint32_t value = 0;
    const char* position = text.data();
    const char* const end = text.data() + text.size();
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (position == end || *position != '.')
                return false;
            ++position;
        }
        unsigned number = 0;
        const auto [next, error] = std::from_chars(position, end, number);
        // An empty part, a sign or a number too large for unsigned fails here, as does 256.
        if (error != std::errc() || next == position || number > 255)
            return false;
        value = (value << 8) | number;
        position = next;
    }
    if (position != end)
        return false;
    address.s_addr = htonl(value);
    return true;
}

bool StreamSocket::resolve(const std::string& host, in_addr& address)
{
    if (parseDottedAddress(host, address))
        return true;
    // An empty host is refused before the lookup.
    if (host.empty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The lookup blocks for as long as the system's resolver takes; neither the timeout nor the
    // stop flag of connect covers it.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

StreamSocket::Connected StreamSocket::connect(const in_addr& address, std::uint16_t port, unsigned timeout,
                                              const std::atomic<bool>& stop)
{
    close();
    m_fd = newStreamSocket();
    if (m_fd < 0)
        return Connected::Failed;
    sendAtOnce(m_fd);
    const sockaddr_in target = socketAddress(address, port);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0)
        return Connected::Made;
    // A non-blocking connect normally reports EINPROGRESS and goes on in the background; any other
    // error is final.
    if (errno != EINPROGRESS) {
        close();
        return Connected::Failed;
    }
    Connected ending = Connected::Stopped;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    // Looked at in short steps, so that a stop from another thread is seen at once.
    while (!stop.load()) {
        // Rounded down to whole milliseconds, so less than one left counts as timed out. A timeout
        // of 250 is waited for in steps of at most 100, 100 and 50.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            ending = Connected::TimedOut;
            break;
        }
        pollfd watch{m_fd, POLLOUT, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left, 100)));
        if (ready < 0 && errno != EINTR) {
            ending = Connected::Failed;
            break;
        }
        if (ready > 0) {
            // Writable means only that the attempt is over; SO_ERROR tells whether it succeeded
            // or, for instance, was refused.
            int error = 0;
            socklen_t length = sizeof(error);
            if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                return Connected::Made;
            ending = Connected::Failed;
            break;
        }
    }
    close();
    return ending;
}

bool StreamSocket::listen(const in_addr& address, std::uint16_t port, int backlog)
{
    close();
    m_fd = newStreamSocket();
    if (m_fd < 0)
        return false;
    // Lets a restarted listener bind its port while old connections on it linger in TIME_WAIT.
    const int reuse = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    const sockaddr_in local = socketAddress(address, port);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 || ::listen(m_fd, backlog) != 0) {
        close();
        return false;
    }
    return true;
}

StreamSocket::Accepted StreamSocket::accept(StreamSocket& client)
{
    if (m_fd < 0)
        return Accepted::Failed;
    // The flags are given again because Linux does not pass the listener's on to accepted sockets.
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
        sendAtOnce(fd);
        // The move closes whatever connection client held before.
        client = StreamSocket(fd);
        return Accepted::Client;
    }
    // A client that gave up before it was taken is no failure of the listener.
    return wouldBlock(errno) || errno == ECONNABORTED ? Accepted::NoneWaiting : Accepted::Failed;
}

bool StreamSocket::ended()
{
    if (m_fd < 0)
        return true;
    pollfd watch{m_fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&watch, 1, 0) <= 0)
        return false;
    // Bytes the peer sent before it closed are still to be read; the end shows after them.
    char byte = 0;
    // MSG_PEEK leaves the byte in place for receive. A count of 0 is the peer's orderly end.
    const ssize_t count = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return count == 0 || (count < 0 && !wouldBlock(errno));
}

bool StreamSocket::inputWaiting() const
{
    pollfd watch{m_fd, POLLIN, 0};
    return m_fd >= 0 && ::poll(&watch, 1, 0) > 0 && (watch.revents & POLLIN) != 0;
}

long StreamSocket::receive(char* buffer, std::size_t size)
{
    if (m_fd < 0)
        return -1;
    // recv would return 0 for an empty buffer too, which below would pass for the end of the
    // connection.
    if (size == 0)
        return 0;
    const ssize_t count = ::recv(m_fd, buffer, size, MSG_DONTWAIT);
    if (count > 0) {
        // Acknowledged at once: a peer that holds its next small frame until the last one is
        // acknowledged would otherwise wait for the delayed acknowledgement (40 ms on Linux).
        // The kernel falls back to delaying after a while, so it is asked again at every read.
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof(on));
        return static_cast<long>(count);
    }
    return count < 0 && wouldBlock(errno) ? 0 : -1;
}

std::size_t StreamSocket::send(const char* data, std::size_t length, unsigned wait)
{
    if (m_fd < 0 || length == 0)
        return 0;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process.
    ssize_t count = ::send(m_fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count < 0 && wouldBlock(errno)) {
        pollfd watch{m_fd, POLLOUT, 0};
        // Waits and retries once at most. The count may be less than length, and the rest is left
        // to the caller.
        if (::poll(&watch, 1, static_cast<int>(wait)) > 0)
            count = ::send(m_fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

} // namespace device
