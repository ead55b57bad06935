#pragma once

// Pseudo-terminals for the serial tests. SocatPair starts "socat" with two linked
// pseudo-terminals, so that what one end writes the other reads, as over a null-modem cable;
// PtyPeer is the test's own end of a line (raw, read with a time limit).

#include "tests/support/test_support.h"

#include <sys/types.h>

#include <string>

class SocatPair {
public:
    SocatPair();
    ~SocatPair();
    SocatPair(const SocatPair&) = delete;
    SocatPair& operator=(const SocatPair&) = delete;

    // False when socat is missing or its terminals did not appear.
    bool ready() const { return m_ready; }
    std::string first() const { return (m_dir / "first").string(); }
    std::string second() const { return (m_dir / "second").string(); }
    // Ends socat: both terminals go away under their users.
    void stop();

private:
    orbisk::test::TempDir m_dir;
    pid_t m_pid = -1;
    bool m_ready = false;
};

class PtyPeer {
public:
    // Opens the terminal at the path in raw mode.
    explicit PtyPeer(const std::string& path);
    // Takes an open descriptor (the master side of a pseudo-terminal).
    explicit PtyPeer(int fd) : m_fd(fd) {}
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool ready() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    void send(const std::string& bytes);
    // Reads until count bytes have come or timeout ms have passed.
    std::string receive(std::size_t count, unsigned timeout);

private:
    int m_fd = -1;
};
