/*
 * Parses request frames from a line on a background thread and writes back confirmation frames
 * built from data that the test has set. The thread's loop strips the framing, undoes the byte
 * stuffing, logs the request and hands the message on to be answered on the same line. One mutex
 * covers the line and the two logs, which the test's thread reads as copies. The reply data are
 * read without it, so a test fills them before it sends the request that uses them.
 */
#include "tests/plugins/tracking_units/fixbox_simulator.h"

#include "thdFixbox/fixbox_protocol.h"

#include <poll.h>
#include <unistd.h>

FixboxSimulator::FixboxSimulator(PeerEnd line) : m_line(std::move(line))
{
    position = samplePosition();
    // Started in the body, when the members declared after m_thread, such as the mutex and the
    // stop flag, already exist.
    m_thread = std::thread([this] { run(); });
}

FixboxSimulator::~FixboxSimulator()
{
    // The loop looks at the flag between polls of 20 ms, so the join is short even on an idle
    // line.
    m_stop = true;
    m_thread.join();
}

std::vector<std::uint8_t> FixboxSimulator::commands() const
{
    const std::lock_guard lock(m_mutex);
    return m_commands;
}

std::vector<std::string> FixboxSimulator::frames() const
{
    const std::lock_guard lock(m_mutex);
    return m_frames;
}

void FixboxSimulator::hangUp()
{
    const std::lock_guard lock(m_mutex);
    m_line.close();
}

std::string FixboxSimulator::confirmation(std::uint8_t command, std::uint8_t status,
                                          const std::vector<unsigned char>& payload)
{
    std::vector<unsigned char> message = {0xA0, command, 0x00, status, 0x00, 0x00, 0x00, 0x00};
    message.insert(message.end(), payload.begin(), payload.end());
    // Stuffing can double a byte: 2 * n covers the message, and 4 the start, the end and a stuffed
    // checksum. A bare 8-byte header gets 20 bytes, cut down to the length returned.
    std::string frame(2 * message.size() + 4, '\0');
    frame.resize(thd_fixbox::FixboxProtocol::constructDataToSend(
        message.data(), static_cast<unsigned>(message.size()), reinterpret_cast<unsigned char*>(frame.data())));
    return frame;
}

std::vector<unsigned char> FixboxSimulator::samplePosition(unsigned second)
{
    // Minutes as big-endian single-precision floats: 5.5 is 40 B0 00 00, 10.0 is 41 20 00 00;
    // the altitude 250.0 is 43 7A 00 00.
    return {12, 34, static_cast<unsigned char>(second), 0, 0,
            50, 0x40, 0xB0, 0x00, 0x00, 0,
            14, 0x41, 0x20, 0x00, 0x00, 0, 0,
            7, 0, 0,
            0x43, 0x7A, 0x00, 0x00, 0, 0, 0, 0, 0, 0,
            1, 0x0B, 0xB8, 0x23, 0x28, 15, 3, 26};
}

std::vector<unsigned char> FixboxSimulator::positionLogRecord(unsigned second)
{
    // 46 counts the bytes after itself: the type, six zeros and the 39 of the fix. The whole
    // record takes 47.
    std::vector<unsigned char> record = {46, 0x0E, 0, 0, 0, 0, 0, 0};
    const std::vector<unsigned char> fix = samplePosition(second);
    record.insert(record.end(), fix.begin(), fix.end());
    return record;
}

void FixboxSimulator::run()
{
    std::vector<unsigned char> message;
    std::string raw;
    bool inFrame = false;
    bool stuffed = false;
    while (!m_stop) {
        int fd = -1;
        {
            const std::lock_guard lock(m_mutex);
            fd = m_line.fd();
        }
        if (fd < 0)
            return;
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, 20) <= 0)
            continue;
        unsigned char bytes[256];
        const ssize_t count = ::read(fd, bytes, sizeof bytes);
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i) {
            const unsigned char byte = bytes[i];
            // A raw 0x05 starts a frame even inside another one, since a data byte of that value
            // arrives stuffed as 09 25.
            if (byte == 0x05) {
                inFrame = true;
                stuffed = false;
                message.clear();
                raw.assign(1, static_cast<char>(byte));
                continue;
            }
            if (!inFrame)
                continue;
            raw += static_cast<char>(byte);
            if (byte == 0x0A) {
                inFrame = false;
                if (!message.empty())
                    message.pop_back(); // the checksum
                {
                    const std::lock_guard lock(m_mutex);
                    m_frames.push_back(raw);
                }
                answer(message);
            } else if (byte == 0x09) {
                stuffed = true;
            } else {
                message.push_back(stuffed ? static_cast<unsigned char>(byte - 0x20) : byte);
                stuffed = false;
            }
        }
    }
}

void FixboxSimulator::answer(const std::vector<unsigned char>& message)
{
    if (message.size() < 4 || message[0] != 0x80)
        return;
    const std::uint8_t command = message[1];
    {
        // Logged before the silent check, so a request left unanswered still shows in commands().
        const std::lock_guard lock(m_mutex);
        m_commands.push_back(command);
    }
    if (silent)
        return;
    std::string reply;
    switch (command) {
    case 0x21: {
        // The PIN follows the four bytes 80, command, 2A and FF.
        const std::string given(message.begin() + 4, message.end());
        reply = confirmation(command, given == pin ? 0 : 3, {});
        break;
    }
    case 0x39:
        reply = confirmation(command, 0, position);
        break;
    case 0x69:
        for (const auto& batch : batches)
            reply += confirmation(command, 0, batch);
        break;
    case 0x6B:
        if (confirmClear)
            reply = confirmation(command, 0, {});
        break;
    default:
        break;
    }
    // hangUp() may have closed the line since the request was read.
    const std::lock_guard lock(m_mutex);
    if (m_line.ready() && !reply.empty())
        m_line.send(reply);
}
