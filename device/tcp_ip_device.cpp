#include "device/tcp_ip_device.h"

#include "common/date_time.h"
#include "common/thread.h"

#include <algorithm>
#include <chrono>

namespace device {

using synchronisation::MutexLocker;

namespace {

// A write waits this long for room before it reports what the system took.
constexpr unsigned kWriteWait = 100;
// waitForClient looks for a client this often while it waits.
constexpr unsigned kAcceptStep = 50;

} // namespace

TcpIpDevice::TcpIpDevice() = default;

TcpIpDevice::~TcpIpDevice()
{
    stopListening();
    disconnect();
}

bool TcpIpDevice::connect(DeviceIoParams* params)
{
    MutexLocker locker(m_mutex);
    closeConnection();
    auto* tcpParams = dynamic_cast<TcpIpIoParams*>(params);
    if (!tcpParams) {
        if (params)
            params->result = TcpIpWrongParameters;
        return false;
    }
    in_addr address{};
    if (!StreamSocket::resolve(tcpParams->hostName, address)) {
        tcpParams->result = TcpIpHostUnknown;
        return false;
    }
    switch (m_connection.connect(address, tcpParams->port, m_connectTimeout, m_stopConnecting)) {
    case StreamSocket::Connected::Made:
        break;
    case StreamSocket::Connected::Failed:
        tcpParams->result = TcpIpFailed;
        return false;
    case StreamSocket::Connected::TimedOut:
        tcpParams->result = TcpIpTimedOut;
        return false;
    case StreamSocket::Connected::Stopped:
        tcpParams->result = TcpIpStopped;
        return false;
    }
    tcpParams->result = TcpIpConnected;
    setLastReadTime();
    return true;
}

bool TcpIpDevice::connected()
{
    MutexLocker locker(m_mutex);
    if (!m_connection.valid())
        return false;
    if (!m_connection.ended())
        return true;
    closeConnection();
    return false;
}

void TcpIpDevice::disconnect()
{
    // Raised before the device lock is taken, so that a connect holding it gives up at once.
    m_stopConnecting.store(true);
    MutexLocker locker(m_mutex);
    closeConnection();
    m_stopConnecting.store(false);
}

void TcpIpDevice::closeConnection()
{
    m_connection.close();
    m_inputAnnounced = false;
    m_writeBlocked = false;
    m_answerOwed = false;
}

unsigned TcpIpDevice::read(char* buffer, unsigned size, DeviceIoParams*)
{
    MutexLocker locker(m_mutex);
    const long count = m_connection.receive(buffer, size);
    if (count > 0) {
        m_inputAnnounced = false;
        m_answerOwed = false;
        setLastReadTime();
        return static_cast<unsigned>(count);
    }
    if (count < 0)
        closeConnection();
    else
        dropIfIdle();
    return 0;
}

void TcpIpDevice::dropIfIdle()
{
    // Only a live connection has an idle time; a dropped one keeps the reason it ended with.
    if (m_connection.valid())
        disconnectTimeouted();
}

Wakeup::Woken TcpIpDevice::waitForInput(unsigned milliseconds, Wakeup& wakeup)
{
    int descriptor = -1;
    {
        MutexLocker locker(m_mutex);
        if (!m_inputAnnounced)
            descriptor = m_connection.descriptor();
    }
    // Polled without the device lock, so that other threads write and disconnect meanwhile; a
    // connection closed during the wait leaves it to its time limit or the wake-up.
    const Wakeup::Woken woken = wakeup.wait(milliseconds, descriptor);
    if (woken == Wakeup::Woken::Input) {
        MutexLocker locker(m_mutex);
        m_inputAnnounced = m_connection.valid();
    }
    return woken;
}

unsigned TcpIpDevice::write(const char* data, unsigned length, DeviceIoParams*)
{
    MutexLocker locker(m_mutex);
    if (!connected())
        return 0;
    const std::size_t sent = m_connection.send(data, length, kWriteWait);
    wrote(sent);
    return static_cast<unsigned>(sent);
}

void TcpIpDevice::wrote(std::size_t sent)
{
    const unsigned now = velm::DateTime::clockMiliseconds();
    // Only a write that placed nothing counts as blocked: a peer that reads slowly still takes
    // some of every write.
    if (sent == 0) {
        if (!m_writeBlocked) {
            m_blockedSince = now;
            m_writeBlocked = true;
        }
        return;
    }
    m_writeBlocked = false;
    m_lastWrite = now;
    if (!m_answerOwed) {
        m_owedSince = now;
        m_answerOwed = true;
    }
}

bool TcpIpDevice::stalled(unsigned since, unsigned limit)
{
    // Unsigned differences: the tick clock wraps.
    const unsigned now = velm::DateTime::clockMiliseconds();
    if (m_writeBlocked && now - m_blockedSince.load() >= limit)
        return true;
    // Silence counts from since at the earliest, and only once something was written from then on:
    // a request that a peer may rightly leave unanswered for long (a unit that reports seldom)
    // must not make it stalled for what is written now.
    const unsigned owed = m_owedSince;
    const unsigned from = static_cast<int>(owed - since) > 0 ? owed : since;
    if (!m_answerOwed || static_cast<int>(m_lastWrite.load() - since) < 0 || now - from < limit)
        return false;
    // An answer that came but is not read yet (the reader may be busy) is an answer.
    MutexLocker locker(m_mutex);
    return m_answerOwed && m_connection.valid() && !m_connection.inputWaiting();
}

bool TcpIpDevice::startListening(unsigned port, const std::string& address)
{
    MutexLocker locker(m_mutex);
    m_listener.close();
    in_addr local{};
    if (address == "any")
        local.s_addr = htonl(INADDR_ANY);
    else if (!StreamSocket::parseDottedAddress(address, local))
        return false;
    return port <= 65535 && m_listener.listen(local, static_cast<std::uint16_t>(port), 1);
}

bool TcpIpDevice::listening() const
{
    MutexLocker locker(m_mutex);
    return m_listener.valid();
}

void TcpIpDevice::stopListening()
{
    MutexLocker locker(m_mutex);
    m_listener.close();
}

bool TcpIpDevice::waitForClient(unsigned milliseconds)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        {
            MutexLocker locker(m_mutex);
            StreamSocket client;
            switch (m_listener.accept(client)) {
            case StreamSocket::Accepted::Client:
                closeConnection();
                m_connection = std::move(client);
                setLastReadTime();
                return true;
            case StreamSocket::Accepted::Failed:
                return false;
            case StreamSocket::Accepted::NoneWaiting:
                break;
            }
        }
        // The device lock is free while waiting, so other threads can use the device meanwhile.
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (waited.count() >= milliseconds)
            return false;
        synchronisation::sleep(std::min<unsigned>(kAcceptStep, milliseconds - static_cast<unsigned>(waited.count())));
    }
}

bool TcpIpDevice::clientConnected()
{
    // The listen queue holds one client: one that has gone quiet is let go so the next is served.
    MutexLocker locker(m_mutex);
    dropIfIdle();
    return connected();
}

void TcpIpDevice::refuseWaitingClients()
{
    MutexLocker locker(m_mutex);
    StreamSocket client;
    while (m_listener.accept(client) == StreamSocket::Accepted::Client)
        client.close();
}

void TcpIpDevice::setConnectTimeout(unsigned milliseconds)
{
    MutexLocker locker(m_mutex);
    m_connectTimeout = milliseconds;
}

} // namespace device
