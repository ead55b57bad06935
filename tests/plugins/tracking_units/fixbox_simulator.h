#pragma once

// A framed binary unit at the far end of a line (a pseudo-terminal or a loopback socket): it reads
// the host's request frames and answers them as a unit does, from a position and a position log
// that the test sets. It runs in a thread of its own until it is destroyed.

#include "tests/device/peer_end.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FixboxSimulator {
public:
    explicit FixboxSimulator(PeerEnd line);
    ~FixboxSimulator();

    // The PIN the unit takes; another one is refused with status 3.
    std::string pin = "1234";
    // The position record the unit reports (39 bytes).
    std::vector<unsigned char> position;
    // The payloads of the history batches, sent one after the other for one request.
    std::vector<std::vector<unsigned char>> batches;
    // Answers nothing from then on.
    std::atomic<bool> silent{false};
    // Answers the clear request.
    std::atomic<bool> confirmClear{true};

    // The commands received, in order.
    std::vector<std::uint8_t> commands() const;
    // The raw bytes of every request frame received, in order.
    std::vector<std::string> frames() const;
    // Closes the line.
    void hangUp();

    // A confirmation frame as the unit sends it.
    static std::string confirmation(std::uint8_t command, std::uint8_t status, const std::vector<unsigned char>& payload);
    // The position record of the degree and minute bytes that the tests use: 50° 5.5' N, 14° 10' E,
    // 55 km/h (3000 hundredths of a knot), 90° (9000), 7 satellites, 250 m, 2026-03-15 12:34:56.
    static std::vector<unsigned char> samplePosition(unsigned second = 56);
    // A log record holding a position record.
    static std::vector<unsigned char> positionLogRecord(unsigned second);

private:
    void run();
    void answer(const std::vector<unsigned char>& message);

    PeerEnd m_line;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::uint8_t> m_commands;
    std::vector<std::string> m_frames;
};
