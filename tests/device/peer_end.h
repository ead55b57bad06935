#pragma once

// The test's own end of a line: a terminal opened raw, the master side of a pseudo-terminal or a
// socket. Reads have a time limit, so a test never waits for bytes that do not come.

#include <cstddef>
#include <string>

class PeerEnd {
public:
    // Opens the terminal at the path in raw mode.
    static PeerEnd terminal(const std::string& path);
    // Takes an open descriptor.
    explicit PeerEnd(int fd = -1) : m_fd(fd) {}
    ~PeerEnd();
    PeerEnd(PeerEnd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    PeerEnd& operator=(PeerEnd&& other) noexcept;
    PeerEnd(const PeerEnd&) = delete;
    PeerEnd& operator=(const PeerEnd&) = delete;

    bool ready() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    void close();
    void send(const std::string& bytes);
    // Reads until count bytes have come, the other side has closed, or timeout ms have passed.
    std::string receive(std::size_t count, unsigned timeout);
    // Whether the other side closed within timeout ms (nothing else arriving meanwhile).
    bool closedByOtherSide(unsigned timeout);

private:
    int m_fd = -1;
};
