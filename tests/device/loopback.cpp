#include "tests/device/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopbackAddress(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

std::uint16_t boundPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

} // namespace

LoopbackListener::LoopbackListener(int backlog) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    // Port 0 lets the kernel pick a free port, so tests running side by side do not collide.
    const sockaddr_in address = loopbackAddress(0);
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_fd, backlog) != 0) {
        close();
        return;
    }
    m_port = boundPort(m_fd);
}

LoopbackListener::~LoopbackListener() { close(); }

PeerEnd LoopbackListener::accept(unsigned timeout)
{
    // accept4 alone could block for good; poll puts the time limit on it.
    pollfd watch{m_fd, POLLIN, 0};
    if (m_fd < 0 || ::poll(&watch, 1, static_cast<int>(timeout)) <= 0)
        return PeerEnd();
    return PeerEnd(::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
}

void LoopbackListener::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

PeerEnd connectLoopback(std::uint16_t port)
{
    PeerEnd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = loopbackAddress(port);
    if (client.ready() && ::connect(client.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        client.close();
    return client;
}

std::uint16_t unusedLoopbackPort()
{
    // The port number is read before the probe's destructor closes the socket and frees the port.
    LoopbackListener probe;
    return probe.port();
}
