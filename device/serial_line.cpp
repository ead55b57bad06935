/*
 * Turns each port operation into a job for the one thread that owns the QSerialPort, and blocks
 * the caller until it has run. inPortThread queues the job and signals an event descriptor; the
 * thread's event loop wakes, runJobs runs the job, and the condition variable releases the caller.
 * The same condition variable tells a waiting read of new bytes, a break or a close. One mutex
 * guards the job list, the arrival count and the two state flags, and it is free while a job runs.
 * The thread starts with the first open and ends in the destructor.
 */
#include "device/serial_line.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace device {

namespace {

// What the port keeps of received bytes before it leaves the rest to the driver.
constexpr qint64 kReadBufferSize = 1024;

} // namespace

// Lives on the stack of inPortThread, which does not return before done is set, so the queue can
// hold bare pointers. done is guarded by the line's mutex.
struct SerialLine::Job {
    const std::function<void()>* function;
    bool done = false;
};

// Runs the event loop that serves the port, and the jobs the line hands it.
class SerialLine::PortThread : public QThread {
public:
    explicit PortThread(SerialLine& line) : m_line(line) { setObjectName(QStringLiteral("serial line")); }

protected:
    void run() override
    {
        // Made here and not in the constructor, so that it belongs to this thread and its signal
        // is served by this loop.
        QSocketNotifier wake(m_line.m_wakeFd, QSocketNotifier::Read);
        QObject::connect(&wake, &QSocketNotifier::activated, [this] {
            // Reading sets the descriptor's count back to 0; otherwise it would stay readable and
            // the notifier would fire again and again. Several signals can merge into one wake-up,
            // which is why runJobs empties the whole list.
            eventfd_t count = 0;
            ::eventfd_read(m_line.m_wakeFd, &count);
            m_line.runJobs();
        });
        exec();
    }

private:
    SerialLine& m_line;
};

SerialLine::SerialLine() = default;

// Must not run in the port thread, which would wait for itself. The descriptor is closed last, as
// the notifier watches it until the thread has ended.
SerialLine::~SerialLine()
{
    if (m_thread) {
        // The last job: the port goes, and the loop ends.
        inPortThread([this] {
            delete m_port;
            m_port = nullptr;
            // The loop ends only when control is back in it, so runJobs still marks this job done
            // and frees the caller.
            QThread::currentThread()->exit();
        });
        m_thread->wait();
        m_thread.reset();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool SerialLine::startPortThread()
{
    if (m_thread)
        return true;
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        return false;
    m_thread = std::make_unique<PortThread>(*this);
    // A job queued before the loop runs is not lost: the descriptor keeps its count until the
    // notifier looks.
    m_thread->start();
    return true;
}

// Needs a started thread, and must not be called from the port thread: the job could never run
// while that thread waits for it. Functions may capture the caller's locals by reference, since
// the caller stays until they have run.
void SerialLine::inPortThread(const std::function<void()>& function)
{
    Job job{&function};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(&job);
    }
    ::eventfd_write(m_wakeFd, 1);
    std::unique_lock<std::mutex> lock(m_mutex);
    // The job may be done before this wait begins; the condition is checked first, so no wake-up
    // is missed.
    m_condition.wait(lock, [&job] { return job.done; });
}

void SerialLine::runJobs()
{
    for (;;) {
        Job* job = nullptr;
        {
            // The lock covers only the taking of the job. Held during the function, it would block
            // the port thread in arrived or broke, which take the same mutex.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_jobs.empty())
                return;
            job = m_jobs.front();
            m_jobs.erase(m_jobs.begin());
        }
        (*job->function)();
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set and announced under the lock: once it is released the caller may return, and the job
        // is gone with its stack.
        job->done = true;
        m_condition.notify_all();
    }
}

void SerialLine::arrived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A count and not a flag, so each waiting read can compare it with the value it saw itself.
    ++m_arrivals;
    m_condition.notify_all();
}

// The queued close carries the number of the session that broke: if session 3 broke and the port
// is now in session 4, it does nothing.
void SerialLine::broke()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_broken = true;
        m_condition.notify_all();
    }
    // A port whose device is gone keeps signalling; it is closed as soon as the port has left
    // the call that reported the error (this runs in the port thread).
    QMetaObject::invokeMethod(
        m_port,
        [this, session = m_portSession] {
            // Unless the port was opened again meanwhile.
            if (m_port && session == m_portSession)
                m_port->close();
        },
        Qt::QueuedConnection);
}

bool SerialLine::open(const QString& location, const SerialLineSettings& settings)
{
    close();
    if (!startPortThread())
        return false;
    bool opened = false;
    inPortThread([&] {
        // Made once and kept for later openings. It is made inside the job because a QObject
        // belongs to the thread that creates it.
        if (!m_port) {
            m_port = new QSerialPort;
            QObject::connect(m_port, &QSerialPort::readyRead, m_port, [this] { arrived(); });
            QObject::connect(m_port, &QSerialPort::errorOccurred, m_port,
                             [this](QSerialPort::SerialPortError error) {
                                 // Reads fail for good once the device is gone.
                                 if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError)
                                     broke();
                             });
        }
        m_port->setPortName(location);
        m_port->setBaudRate(settings.baudRate);
        m_port->setDataBits(settings.dataBits);
        m_port->setParity(settings.parity);
        m_port->setStopBits(settings.stopBits);
        m_port->setFlowControl(settings.flowControl);
        m_port->setReadBufferSize(kReadBufferSize);
        // Counted before the opening, so that a close still queued from an earlier break no longer
        // matches.
        ++m_portSession;
        opened = m_port->open(QIODevice::ReadWrite);
    });
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = opened;
    m_broken = false;
    return opened;
}

void SerialLine::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_open)
            return;
        m_open = false;
    }
    // When this job is done, runJobs wakes all waiters; a read waiting for bytes then finds m_open
    // false and returns 0.
    inPortThread([this] {
        if (m_port)
            m_port->close();
    });
}

bool SerialLine::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open && !m_broken;
}

bool SerialLine::settings(SerialLineSettings& settings)
{
    if (!isOpen())
        return false;
    bool ok = false;
    inPortThread([&] {
        // Looked at again inside the job, since the line can close between isOpen and this point.
        if (!m_port || !m_port->isOpen())
            return;
        settings.baudRate = m_port->baudRate();
        settings.dataBits = m_port->dataBits();
        settings.parity = m_port->parity();
        settings.stopBits = m_port->stopBits();
        settings.flowControl = m_port->flowControl();
        ok = true;
    });
    return ok;
}

void SerialLine::setControlLines(bool dataTerminalReady, bool requestToSend)
{
    if (!isOpen())
        return;
    inPortThread([&] {
        if (!m_port || !m_port->isOpen())
            return;
        int bits = 0;
        // Asked of the driver directly: a line without modem signals is no error of the port.
        if (::ioctl(m_port->handle(), TIOCMGET, &bits) != 0)
            return;
        // Changes DTR and RTS only; the other signals are written back as they were read.
        bits = dataTerminalReady ? (bits | TIOCM_DTR) : (bits & ~TIOCM_DTR);
        bits = requestToSend ? (bits | TIOCM_RTS) : (bits & ~TIOCM_RTS);
        ::ioctl(m_port->handle(), TIOCMSET, &bits);
    });
}

std::optional<bool> SerialLine::carrierDetect()
{
    std::optional<bool> carrier;
    if (!isOpen())
        return carrier;
    inPortThread([&] {
        int bits = 0;
        // A failed query leaves the value empty, which is not the same as false: the modem's dial
        // takes it for no carrier, its callEnded for a carrier still there.
        if (m_port && m_port->isOpen() && ::ioctl(m_port->handle(), TIOCMGET, &bits) == 0)
            carrier = (bits & TIOCM_CAR) != 0;
    });
    return carrier;
}

void SerialLine::discardInput()
{
    if (!isOpen())
        return;
    inPortThread([this] {
        if (m_port && m_port->isOpen()) {
            m_port->clear(QSerialPort::Input);
            // clear empties the driver's queue; this takes what the port object had already
            // collected.
            m_port->readAll();
        }
    });
}

unsigned SerialLine::read(char* buffer, unsigned size, unsigned timeout)
{
    if (size == 0)
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_open)
                return 0;
            // Noted before the port is read: bytes that arrive between that attempt and the wait
            // change the count, and the wait ends at once.
            seen = m_arrivals;
        }
        // Bytes that came before a line broke are still handed out.
        qint64 count = 0;
        inPortThread([&] {
            if (m_port && m_port->isOpen())
                count = m_port->read(buffer, size);
        });
        if (count > 0)
            return static_cast<unsigned>(count);
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool woken = m_condition.wait_until(lock, deadline, [&] {
            return m_arrivals != seen || m_broken || !m_open;
        });
        if (!woken || m_broken || !m_open)
            return 0;
    }
}

// The whole wait runs in the port thread, so other operations on this line queue behind a slow
// write.
unsigned SerialLine::write(const char* data, unsigned length, unsigned timeout)
{
    if (length == 0 || !isOpen())
        return 0;
    qint64 sent = 0;
    inPortThread([&] {
        if (!m_port || !m_port->isOpen())
            return;
        const qint64 accepted = m_port->write(data, length);
        if (accepted <= 0)
            return;
        const QDeadlineTimer deadline(static_cast<qint64>(timeout));
        while (m_port->isOpen() && m_port->bytesToWrite() > 0 && !deadline.hasExpired()) {
            if (!m_port->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
                break;
        }
        const qint64 unsent = m_port->isOpen() ? m_port->bytesToWrite() : accepted;
        // Bytes that missed their time are not sent later: the caller counts them as unsent.
        if (unsent > 0 && m_port->isOpen())
            m_port->clear(QSerialPort::Output);
        // With 100 bytes accepted and 30 left at the deadline, the 30 are cleared and 70 returned.
        // The sum holds because no write leaves bytes behind for the next.
        sent = accepted - unsent;
    });
    return static_cast<unsigned>(sent);
}

unsigned SerialLine::slowestWriteTime(unsigned length)
{
    // Worked out in 64 bits and capped to fit an unsigned: 10 bytes give 1500 ms, while 50 million
    // would give 5,000,000,500 and are held to 4,000,000,000.
    return static_cast<unsigned>(std::min<std::uint64_t>(std::uint64_t(length) * 100 + 500, 4000000000u));
}

bool SerialLine::canOpen(const QString& location)
{
    SerialLine probe;
    SerialLineSettings settings;
    // Opening applies settings, so the probe uses those the port already has. Its destructor
    // closes the port and ends its thread.
    currentLineSettings(location, settings);
    return probe.open(location, settings);
}

} // namespace device
