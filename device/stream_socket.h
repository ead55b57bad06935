#pragma once

// Our TCP layer below the devices: one IPv4 stream socket, never blocking longer than the caller
// allows. Connecting has its own time limit and can be stopped from another thread; reads never
// wait; a write waits a little for room and reports what the system took.

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace device {

class StreamSocket {
public:
    enum class Accepted { Client, NoneWaiting, Failed };

    StreamSocket() = default;
    ~StreamSocket();
    StreamSocket(StreamSocket&& other) noexcept;
    StreamSocket& operator=(StreamSocket&& other) noexcept;
    StreamSocket(const StreamSocket&) = delete;
    StreamSocket& operator=(const StreamSocket&) = delete;

    bool valid() const { return m_fd >= 0; }
    // For a wait on it; -1 when closed.
    int descriptor() const { return m_fd; }
    void close();

    // Four decimal numbers 0-255 separated by points.
    static bool parseDottedAddress(const std::string& text, in_addr& address);
    // A dotted address as it stands, else the first IPv4 address of the name.
    static bool resolve(const std::string& host, in_addr& address);

    // How a connect ended.
    enum class Connected { Made, Failed, TimedOut, Stopped };
    // Connects within timeout ms, giving up when stop is raised.
    Connected connect(const in_addr& address, std::uint16_t port, unsigned timeout, const std::atomic<bool>& stop);
    bool listen(const in_addr& address, std::uint16_t port, int backlog);
    // Takes the next waiting client of a listening socket without waiting.
    Accepted accept(StreamSocket& client);

    // True when the peer has ended the connection and nothing is left to read, or it failed.
    bool ended();
    // Bytes (or the end of the connection) wait to be received.
    bool inputWaiting() const;
    // Bytes received now; 0 when none are waiting; -1 when the connection has ended.
    long receive(char* buffer, std::size_t size);
    // Bytes the system took, waiting up to wait ms for room; 0 on failure.
    std::size_t send(const char* data, std::size_t length, unsigned wait);

private:
    explicit StreamSocket(int fd) : m_fd(fd) {}

    int m_fd = -1;
};

} // namespace device
