#include "communication/a_communication_thread.h"

#include "common/exception.h"
#include "common/thread.h"
#include "communication/new_data_event.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

namespace communication {

using synchronisation::MutexLocker;

namespace {

// The rest of a pass that moved nothing when no idle time is set: a quiet line costs no CPU,
// and new bytes to send wake the loop at once.
constexpr unsigned kQuietRest = 10;
// How often a waiting connect() looks whether the thread still runs.
constexpr auto kConnectCheck = std::chrono::milliseconds(100);
// How often the ending thread looks whether the device is still in use.
constexpr unsigned kDeviceUseCheck = 100;

} // namespace

ACommunicationThread::DeviceUse::DeviceUse(const ACommunicationThread& thread) : m_thread(thread)
{
    MutexLocker locker(m_thread.m_deviceMutex);
    m_device = m_thread.m_pDevice;
    ++m_thread.m_deviceUsers;
}

ACommunicationThread::DeviceUse::~DeviceUse()
{
    MutexLocker locker(m_thread.m_deviceMutex);
    --m_thread.m_deviceUsers;
}

ACommunicationThread::ACommunicationThread(device::ADevice::DeviceIoParams* params) : m_pParams(params) {}

ACommunicationThread::~ACommunicationThread() = default;

void ACommunicationThread::setConnectionParams(device::ADevice::DeviceIoParams* params)
{
    std::lock_guard<std::mutex> lock(m_paramsMutex);
    m_pParams = params;
}

device::ADevice::DeviceIoParams* ACommunicationThread::connectionParams() const
{
    std::lock_guard<std::mutex> lock(m_paramsMutex);
    return m_pParams;
}

void ACommunicationThread::setIdleTime(unsigned milliseconds)
{
    std::lock_guard<std::mutex> lock(m_idleMutex);
    m_idleTime = milliseconds;
}

unsigned ACommunicationThread::idleTime() const
{
    std::lock_guard<std::mutex> lock(m_idleMutex);
    return m_idleTime;
}

bool ACommunicationThread::start(bool connectNow, unsigned disconnectTimeout)
{
    if (!isRunning())
        AThread::start(QThread::LowPriority);
    return connectNow ? connect(disconnectTimeout) : true;
}

bool ACommunicationThread::connect(unsigned disconnectTimeout)
{
    if (connected())
        return true;
    if (QThread::currentThread() == this) {
        // Asked by the thread's own loop, which cannot wait for itself: it attempts at once.
        setConnectRequired(disconnectTimeout);
        return connectIfRequired(false, nullptr);
    }
    {
        std::unique_lock<std::mutex> lock(m_connectMutex);
        m_connectRequired = true;
        m_disconnectTimeout = disconnectTimeout;
        const std::uint64_t request = ++m_connectRequests;
        // The answer is state under this lock, so one given before the wait begins is not lost;
        // a thread that ends without answering releases the caller too.
        while (m_connectAnswered < request && isRunning())
            m_connectCondition.wait_for(lock, kConnectCheck);
    }
    return connected();
}

bool ACommunicationThread::connected() const
{
    DeviceUse use(*this);
    return use.device() && use.device()->connected();
}

void ACommunicationThread::disconnect(device::ADevice::DeviceDisconnectReason reason) const
{
    DeviceUse use(*this);
    if (use.device())
        use.device()->disconnect(reason);
}

bool ACommunicationThread::stalled(unsigned since, unsigned limit) const
{
    DeviceUse use(*this);
    return use.device() && use.device()->stalled(since, limit);
}

device::ADevice::DeviceDisconnectReason ACommunicationThread::disconnectReason() const
{
    DeviceUse use(*this);
    return use.device() ? use.device()->disconnectReason() : device::ADevice::DisconnectOrdinary;
}

device::DeviceType ACommunicationThread::deviceType() const
{
    DeviceUse use(*this);
    return use.device() ? use.device()->type() : device::DeviceTypeUnknown;
}

void ACommunicationThread::write(const char* data, unsigned length)
{
    if (length == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        m_writeQueue.append(data, length);
    }
    wakeLoop();
}

void ACommunicationThread::addNewDataReceiver(QObject* receiver)
{
    std::lock_guard<std::mutex> lock(m_receiversMutex);
    if (receiver && std::find(m_receivers.begin(), m_receivers.end(), receiver) == m_receivers.end())
        m_receivers.push_back(receiver);
}

void ACommunicationThread::removeNewDataReceiver(QObject* receiver)
{
    std::lock_guard<std::mutex> lock(m_receiversMutex);
    m_receivers.erase(std::remove(m_receivers.begin(), m_receivers.end(), receiver), m_receivers.end());
}

void ACommunicationThread::die()
{
    AThread::die();
    wakeLoop();
}

void ACommunicationThread::setConnectRequired(unsigned disconnectTimeout)
{
    std::lock_guard<std::mutex> lock(m_connectMutex);
    m_connectRequired = true;
    m_disconnectTimeout = disconnectTimeout;
}

bool ACommunicationThread::isConnectRequired() const
{
    std::lock_guard<std::mutex> lock(m_connectMutex);
    return m_connectRequired;
}

bool ACommunicationThread::connectIfRequired(bool force, bool* wasConnected)
{
    std::uint64_t requests = 0;
    bool required = false;
    unsigned disconnectTimeout = 0;
    {
        std::lock_guard<std::mutex> lock(m_connectMutex);
        requests = m_connectRequests;
        required = m_connectRequired;
        disconnectTimeout = m_disconnectTimeout;
    }
    if (connected()) {
        if (wasConnected)
            *wasConnected = true;
        answerConnectRequests(requests);
        return true;
    }
    if (wasConnected)
        *wasConnected = false;
    bool result = false;
    if (required || force) {
        try {
            {
                MutexLocker locker(m_deviceMutex);
                if (!m_pDevice)
                    m_pDevice = deviceCreate();
            }
            DeviceUse use(*this);
            if (use.device()) {
                result = use.device()->connect(connectionParams());
                use.device()->setDisconnectTimeout(disconnectTimeout);
            }
        } catch (velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
            result = false;
        } catch (...) {
            VELM_REPORT_UNHANDLED();
            result = false;
        }
    }
    answerConnectRequests(requests);
    return result;
}

std::uint64_t ACommunicationThread::connectRequestCount() const
{
    std::lock_guard<std::mutex> lock(m_connectMutex);
    return m_connectRequests;
}

void ACommunicationThread::answerConnectRequests(std::uint64_t upTo)
{
    std::lock_guard<std::mutex> lock(m_connectMutex);
    m_connectAnswered = std::max(m_connectAnswered, upTo);
    m_connectCondition.notify_all();
}

unsigned ACommunicationThread::writeData()
{
    std::string pending;
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        if (m_writeQueue.empty())
            return 0;
        pending = m_writeQueue;
    }
    DeviceUse use(*this);
    if (!use.device())
        return 0;
    // Sent without the queue's lock, so that writers never wait for the device; only this step
    // takes bytes from the front of the queue.
    unsigned sent = 0;
    try {
        const auto length = static_cast<unsigned>(pending.size());
        sent = std::min(use.device()->write(pending.data(), length, nullptr), length);
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    std::lock_guard<std::mutex> lock(m_writeMutex);
    m_writeQueue.erase(0, sent);
    return sent;
}

unsigned ACommunicationThread::readData() const
{
    DeviceUse use(*this);
    if (!use.device())
        return 0;
    char buffer[kReadChunk];
    unsigned count = 0;
    try {
        count = std::min(use.device()->read(buffer, kReadChunk, nullptr), kReadChunk);
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    // No receiver can do anything with no bytes; a quiet line posts nothing.
    if (count == 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_receiversMutex);
    for (QObject* receiver : m_receivers)
        QCoreApplication::postEvent(receiver, new NewDataEvent(buffer, count));
    return count;
}

void ACommunicationThread::threadExecution()
{
    while (!shouldDie()) {
        connectIfRequired(false, nullptr);
        const unsigned moved = writeData() + readData();
        const unsigned idle = idleTime();
        rest(idle == 0 && moved == 0 ? kQuietRest : idle);
    }
}

void ACommunicationThread::rest(unsigned milliseconds)
{
    if (milliseconds == 0)
        return;
    std::unique_lock<std::mutex> lock(m_loopMutex);
    m_loopCondition.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_loopWoken; });
    m_loopWoken = false;
}

void ACommunicationThread::wakeLoop()
{
    std::lock_guard<std::mutex> lock(m_loopMutex);
    m_loopWoken = true;
    m_loopCondition.notify_all();
}

void ACommunicationThread::threadDying()
{
    {
        DeviceUse use(*this);
        if (use.device()) {
            try {
                use.device()->disconnect();
            } catch (velm::exception& ex) {
                VELM_REPORT_CAUGHT("velm::exception& ex", ex);
            } catch (...) {
                VELM_REPORT_UNHANDLED();
            }
        }
    }
    for (;;) {
        {
            MutexLocker locker(m_deviceMutex);
            if (m_deviceUsers == 0) {
                delete m_pDevice;
                m_pDevice = nullptr;
                break;
            }
        }
        synchronisation::sleep(kDeviceUseCheck);
    }
    // Callers of connect() waiting for this thread get their answer now.
    std::lock_guard<std::mutex> lock(m_connectMutex);
    m_connectAnswered = m_connectRequests;
    m_connectCondition.notify_all();
}

} // namespace communication
