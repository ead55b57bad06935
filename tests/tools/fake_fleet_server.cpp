/*
 * Plays a GPRS server for tests with one thread that polls the listener and a single client, cuts
 * the received bytes into frames with takePeerFrame and sends back what answer gives. The test's
 * calls and the thread share the sockets, the tracked units and the counters under m_mutex. Live
 * position requests are only noted by answer; sendPositions later sends the records under the
 * request ids kept then. goAway and comeBack pass the port between a listening socket and one that
 * is merely bound.
 */
#include "tests/tools/fake_fleet_server.h"

#include "tests/tools/fake_vtu_peer.h"
#include "thd_velm/vtu_frame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

std::string frameBytes(std::uint8_t command, const std::string& payload, std::uint32_t requestId)
{
    std::vector<std::uint8_t> out;
    thd_velm::buildFrame(out, command, reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(),
                         requestId, false);
    return std::string(out.begin(), out.end());
}

void sendAll(int fd, const std::string& bytes)
{
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished client
    // into an error return instead of a SIGPIPE that would end the test program.
    std::size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t count = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        done += static_cast<std::size_t>(count);
    }
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // Resetting to -1 makes a second call do nothing; the system may already have given the old
    // number to another descriptor.
    fd = -1;
}

} // namespace

FakeFleetServer::FakeFleetServer(std::uint16_t port) : m_port(port)
{
    // Runs without the lock, as no other thread exists yet. The socket is ready before the
    // constructor returns, so port() gives the real port at once.
    listen();
    m_thread = std::thread([this] { run(); });
}

FakeFleetServer::~FakeFleetServer()
{
    // run checks m_stop between polls of at most 20 ms. The sockets are closed after the join,
    // when nothing else uses them.
    m_stop = true;
    m_thread.join();
    closeFd(m_client);
    closeFd(m_listener);
    closeFd(m_reserved);
}

namespace {

// A socket of the loopback interface bound to the port (0: one the system chooses), or -1. Shared
// with the server's other sockets of the port, so that one can hold the port while another goes.
int boundSocket(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Both options must be set before bind. SO_REUSEPORT has to be on every socket sharing the
    // port, the first one included, or goAway could not bind its second socket while the listener
    // is still open.
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &reuse, sizeof(reuse));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Does not take m_mutex itself: comeBack calls it with the lock held, and std::mutex cannot be
// locked twice by one thread. On failure m_listener stays -1, which listening() reports.
void FakeFleetServer::listen()
{
    // Back where it was: the socket that held the port while away listens again.
    int fd = m_reserved >= 0 ? m_reserved : boundSocket(m_port);
    m_reserved = -1;
    if (fd < 0 || ::listen(fd, 16) != 0) {
        closeFd(fd);
        return;
    }
    // Reads back the port the system chose when m_port was 0; goAway and comeBack need the real
    // number to bind it again.
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_listener = fd;
}

bool FakeFleetServer::listening() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listener >= 0;
}

std::map<int, std::uint32_t> FakeFleetServer::tracked() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tracked;
}

std::size_t FakeFleetServer::connections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

std::size_t FakeFleetServer::framesOf(std::uint8_t command) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_frames.find(command);
    return found == m_frames.end() ? 0 : found->second;
}

std::size_t FakeFleetServer::sendPositions(const std::function<std::string(int unit)>& record)
{
    // record is called with the lock held, so it must not call the locking methods of this server.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_client < 0)
        return 0;
    std::string bytes;
    for (const auto& [unit, request] : m_tracked)
        bytes += frameBytes(0x80 | thd_velm::commandLivePosition, record(unit), request);
    sendAll(m_client, bytes);
    return m_tracked.size();
}

void FakeFleetServer::stopReading()
{
    // run looks at m_reading once a round, before it polls, so the change counts from its next
    // round.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reading = false;
}

void FakeFleetServer::resumeReading()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reading = true;
}

void FakeFleetServer::goAway()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The port stays held by a socket that does not listen: connections are refused as by a
    // server that is gone, and no other program on a busy machine takes the port meanwhile (the
    // tracker would then log in to a stranger, fail and drop the action it was resuming).
    if (m_reserved < 0)
        m_reserved = boundSocket(m_port);
    // The listener closes only after m_reserved has been bound, which leaves no moment when the
    // port is free.
    closeFd(m_client);
    closeFd(m_listener);
    m_tracked.clear();
}

void FakeFleetServer::comeBack()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_listener < 0)
        listen();
}

// Called by run with m_mutex held, as it changes m_tracked. An empty string means that nothing is
// sent back.
std::string FakeFleetServer::answer(std::uint8_t command, const std::string& payload, std::uint32_t requestId)
{
    using namespace thd_velm;
    const auto reply = [&](const std::string& text) { return frameBytes(command | 0x80, text, requestId); };
    switch (command) {
    case commandVersion: return reply("ver_0.3.0");
    case commandNews: return reply(std::string(4, '\0'));
    case commandUnitVersion: return reply("ver_9.5.0");
    case commandLivePosition:
        // Payload bytes 2 and 3 are the unit number, high byte first: 0x01 0x02 gives 258. The
        // casts keep bytes from 0x80 up from turning negative. A repeated request for a unit
        // replaces its request id.
        if (payload.size() >= 4)
            m_tracked[static_cast<unsigned char>(payload[2]) << 8 | static_cast<unsigned char>(payload[3])] = requestId;
        return std::string();
    case commandStopPositions:
        if (payload.size() >= 4)
            m_tracked.erase(static_cast<unsigned char>(payload[2]) << 8 | static_cast<unsigned char>(payload[3]));
        return reply("J");
    case commandLogin:
    case commandAnnounceVersion:
    case commandRegisterUnit:
    case commandKeepAlive: return reply("J");
    default: return std::string();
    }
}

void FakeFleetServer::run()
{
    std::string pending;
    while (!m_stop) {
        // poll skips entries whose descriptor is -1, so while reading is stopped this is just a 20
        // ms wait.
        pollfd watch[2] = {{-1, POLLIN, 0}, {-1, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A stopped server neither takes new connections nor reads: the system queues both.
            if (m_reading) {
                watch[0].fd = m_listener;
                watch[1].fd = m_client;
            }
        }
        // Polls without the lock so that the test's calls are not held up. The descriptors may be
        // closed meanwhile, which is why each is compared with its member again before use.
        if (::poll(watch, 2, 20) <= 0)
            continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (watch[0].revents & POLLIN && m_listener == watch[0].fd) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                closeFd(m_client);
                m_client = client;
                m_tracked.clear();
                // Half a frame left from the previous connection would otherwise be joined to the
                // first bytes of this one.
                pending.clear();
                ++m_connections;
            }
            continue;
        }
        // Hang-ups and errors go on to recv as well, whose result of 0 or less then drops the
        // client and its tracked units.
        if (!(watch[1].revents & (POLLIN | POLLHUP | POLLERR)) || m_client != watch[1].fd)
            continue;
        char buffer[65536];
        const ssize_t count = ::recv(m_client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count <= 0) {
            closeFd(m_client);
            m_tracked.clear();
            continue;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        PeerFrame frame;
        std::string replies;
        // One read may hold several frames or end inside one. Whole frames are answered in order
        // with a single send, and the rest waits in pending.
        while (takePeerFrame(pending, frame)) {
            ++m_frames[frame.command];
            replies += answer(frame.command, frame.payload, frame.requestId);
        }
        sendAll(m_client, replies);
    }
}
