#pragma once

// Peers of the built-in unit's links for tests: a GPRS server on the loopback interface and a
// unit at the far end of a pseudo-terminal. Each runs one thread that reads the frames the
// program sends and answers them through a handler the test gives; every read has a time limit
// and the thread ends when the peer is destroyed.

#include "tests/device/loopback.h"
#include "tests/device/peer_end.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct PeerFrame {
    bool shortFrame = false;
    std::uint8_t command = 0;
    std::uint32_t requestId = 0xFFFFFFFFu;
    std::string payload;
};

// Takes the first whole frame off the front of bytes (noise before it goes too); false while no
// whole frame is there.
bool takePeerFrame(std::string& bytes, PeerFrame& frame);

class FakeVtuPeer {
public:
    // The bytes to send back for one frame (any number of frames, or nothing).
    using Handler = std::function<std::string(const PeerFrame&)>;

    ~FakeVtuPeer();
    // The frames received so far.
    std::vector<PeerFrame> received() const;
    // Sends bytes unasked.
    void send(const std::string& bytes);
    // Shuts the link down from this side (the other side reads its end).
    void close();

protected:
    void start(Handler handler);
    // Ends the thread; each derived destructor calls it first, while open still has its object.
    void finish();
    virtual bool open() = 0;

    PeerEnd m_end;
    mutable std::mutex m_mutex;

private:
    void run();

    Handler m_handler;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::vector<PeerFrame> m_received;
};

// Accepts one client on 127.0.0.1 and answers it.
class FakeGprsServer : public FakeVtuPeer {
public:
    explicit FakeGprsServer(Handler handler);
    ~FakeGprsServer();
    std::uint16_t port() const { return m_listener.port(); }

private:
    bool open() override;
    LoopbackListener m_listener;
};

// Answers on the terminal at the path (one end of a socat pair).
class FakeSerialUnit : public FakeVtuPeer {
public:
    FakeSerialUnit(const std::string& path, Handler handler);
    ~FakeSerialUnit();

private:
    bool open() override { return m_end.ready(); }
};
