#pragma once

// Our serial-port layer: a QSerialPort that lives in a thread of its own, so that the devices can
// use it from any thread (the communication thread that reads and writes, the GUI thread that
// asks for the state or disconnects). Every port operation runs in the port thread; callers wait
// for it. Received bytes collect in the port's buffer as they arrive; a read waits for them up to
// its time limit in the caller's thread.
//
// A line breaks when the device goes away (a USB adapter unplugged, the far end of a
// pseudo-terminal closed): the port is closed at once and reads and writes return 0.

#include "device/serial_line_settings.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QSerialPort;

namespace device {

class SerialLine {
public:
    SerialLine();
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens the port at the path exclusively, raw, for reading and writing, with these settings.
    bool open(const QString& location, const SerialLineSettings& settings);
    void close();
    // Open and not broken.
    bool isOpen() const;
    bool settings(SerialLineSettings& settings);
    // Best effort: lines without modem signals (pseudo-terminals) ignore it.
    void setControlLines(bool dataTerminalReady, bool requestToSend);
    // The carrier-detect signal; nothing when the line has no modem signals.
    std::optional<bool> carrierDetect();
    // Drops what has arrived and not been read.
    void discardInput();

    // At most size bytes; waits up to timeout ms for the first byte when none is there.
    unsigned read(char* buffer, unsigned size, unsigned timeout);
    // Sends the bytes; what is not sent within timeout ms is dropped. The bytes sent.
    unsigned write(const char* data, unsigned length, unsigned timeout);

    // The time a write of that many bytes is given: 100 ms a byte and half a second more.
    static unsigned slowestWriteTime(unsigned length);

    // Whether the port can be opened now (it is closed again at once).
    static bool canOpen(const QString& location);

private:
    class PortThread;
    struct Job;

    bool startPortThread();
    // Runs the function in the port thread and returns when it has run. Jobs are handed over
    // under our own lock and announced through an event descriptor the port thread watches.
    void inPortThread(const std::function<void()>& function);
    void runJobs();
    void arrived();
    void broke();

    std::unique_ptr<PortThread> m_thread;
    int m_wakeFd = -1;
    // Made, used and deleted in the port thread only, as is the count of its openings.
    QSerialPort* m_port = nullptr;
    std::uint64_t m_portSession = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::vector<Job*> m_jobs;
    std::uint64_t m_arrivals = 0;
    bool m_open = false;
    bool m_broken = false;
};

} // namespace device
