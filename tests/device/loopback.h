#pragma once

// The test side of TCP/IP tests: a listening socket on the loopback interface and client
// connections to it. Nothing leaves the machine.

#include "tests/device/peer_end.h"

#include <cstdint>

class LoopbackListener {
public:
    explicit LoopbackListener(int backlog = 4);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool ready() const { return m_fd >= 0; }
    std::uint16_t port() const { return m_port; }
    // The next client within timeout ms; not ready when none came.
    PeerEnd accept(unsigned timeout);
    void close();

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// A client connection to the port; not ready when it failed.
PeerEnd connectLoopback(std::uint16_t port);

// A port on which nothing listens (at the moment of asking).
std::uint16_t unusedLoopbackPort();
