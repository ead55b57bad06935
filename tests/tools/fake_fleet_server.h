#pragma once

// A GPRS server on the loopback interface for a fleet of built-in units, misbehaving the way real
// servers do when asked to: it answers the program's set-up and each unit's registration, notes
// the units asked for live positions, and sends them positions when told. It can stop reading (a
// server process stopped: its socket fills and nothing is answered), go away (its connection
// dropped and new ones refused) and come back on the same port. One thread serves it; a new
// connection replaces the one served before.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class FakeFleetServer {
public:
    // Listens on the port (0: one the system chooses).
    explicit FakeFleetServer(std::uint16_t port = 0);
    ~FakeFleetServer();
    FakeFleetServer(const FakeFleetServer&) = delete;
    FakeFleetServer& operator=(const FakeFleetServer&) = delete;

    std::uint16_t port() const { return m_port; }
    bool listening() const;

    // The units asked for live positions on the connection served now, keyed by their number (the
    // last two bytes of the unit's address, as "1-2-<n>-U" gives it), with their request ids.
    std::map<int, std::uint32_t> tracked() const;
    // Connections accepted so far.
    std::size_t connections() const;
    // How many frames of the command the program has sent so far.
    std::size_t framesOf(std::uint8_t command) const;

    // Sends each unit tracked one live position built by record(unit); returns how many went.
    std::size_t sendPositions(const std::function<std::string(int unit)>& record);

    // The server stops taking bytes off its socket, as a stopped process does; resumeReading
    // goes on.
    void stopReading();
    void resumeReading();
    // Drops the connection and refuses new ones, keeping the port from other programs; comeBack
    // listens again on the same port.
    void goAway();
    void comeBack();

private:
    void run();
    void listen();
    std::string answer(std::uint8_t command, const std::string& payload, std::uint32_t requestId);

    mutable std::mutex m_mutex;
    std::condition_variable m_readingChanged;
    std::uint16_t m_port = 0;
    int m_listener = -1;
    // Holds the port while the server is away.
    int m_reserved = -1;
    int m_client = -1;
    bool m_reading = true;
    std::map<int, std::uint32_t> m_tracked;
    std::map<std::uint8_t, std::size_t> m_frames;
    std::size_t m_connections = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread; // last: it starts once the members it uses are made
};
