/*
 * Takes one device through three phases on the worker thread: threadStarting opens it and builds
 * the reader on it, threadExecution polls live fixes or paces a replay, and threadDying takes both
 * down. Calls from other threads meet the loops only in small pieces of state under mutexes, and
 * those that should cut a wait short call wake() so that pausableWait looks again. A jump and a
 * continue share one flag, m_filePointerMoved: pausableWait sees it and ends early, and replayLoop
 * clears it after the next read.
 */
#include "plugins/gps/device_thread.h"

#include "bss/an_application.h"
#include "bss/circuit.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "device/com_device.h"
#include "device/file_device.h"
#include "device/tcp_ip_device.h"
#include "protocol/protocol_nmea.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace gps_qt {

void registerGpsDataType()
{
    // A queued signal copies its argument through Qt's meta-type system, so the type must be
    // registered before the first fix crosses threads.
    qRegisterMetaType<gps::GpsData>("gps::GpsData");
}

namespace {

template <class Params>
std::unique_ptr<device::ADevice::DeviceIoParams> copyOf(const device::ADevice::DeviceIoParams& params)
{
    // Parameters of another kind than Params are not an error here: the cast gives null and the
    // copy keeps its default values.
    auto copy = std::make_unique<Params>();
    if (const auto* given = dynamic_cast<const Params*>(&params))
        *copy = *given;
    copy->result = 0;
    return copy;
}

// Milliseconds between two fixes by their time stamps; 0 when one of them lacks what is needed.
long long gapMilliseconds(const gps::GpsData& from, const gps::GpsData& to)
{
    if (from.date().valid(false)) {
        if (!from.timeValid())
            return 0;
        if (to.date().valid(false) && to.timeValid())
            return static_cast<long long>(velm::DateTime(to.date(), to.time()) -
                                          velm::DateTime(from.date(), from.time())) *
                   1000;
    }
    // Without a usable date on both sides only the times of day count. From 23:59:50 to 00:00:10
    // the result is negative, which pausableWait treats as no wait.
    if (!from.timeValid() || !to.timeValid())
        return 0;
    return static_cast<long long>(to.time() - from.time()) * 1000;
}

} // namespace

DeviceThread::DeviceThread(bss::AnApplication& application, device::DeviceType deviceType,
                           const device::ADevice::DeviceIoParams& params)
    : m_deviceType(deviceType)
{
    registerGpsDataType();
    switch (deviceType) {
    case device::DeviceTypeFile:
        m_pConnectionParams = copyOf<device::FileIoParams>(params);
        break;
    case device::DeviceTypeCom:
        m_pConnectionParams = copyOf<device::ComIoParams>(params);
        break;
    case device::DeviceTypeTcpIp:
        m_pConnectionParams = copyOf<device::TcpIpIoParams>(params);
        break;
    default:
        break;
    }
    // Without the circuit the thread still runs, but nobody hears its fixes.
    if (app::Circuit* circuit = application.wires().value(QStringLiteral("GPS-CIR")))
        circuit->connectExternalObject(QStringLiteral("GPSSYS-DEVICETHREAD"), this);
    else
        g_log.warning(false, L"%ls", L"DeviceThread: no circuit GPS-CIR, the GPS device thread is not wired");
}

DeviceThread::~DeviceThread()
{
    // The circuit forgets the thread through its destroyed() signal. What a stopped thread left
    // behind goes here, the reader before the device it reads.
    m_pProtocol.reset();
    m_pDevice.reset();
}

bool DeviceThread::startAndConnect()
{
    start();
    QMutexLocker locker(&m_connectedMutex);
    // The loop covers both a report that came before this wait and a spurious wakeup. The reported
    // flag is not reset, in keeping with one connection per object.
    while (!m_connectedReported)
        m_connectedCondition.wait(&m_connectedMutex);
    return m_connected;
}

device::DeviceType DeviceThread::deviceType() const
{
    // threadStarting holds this mutex while the device connects, so a call made meanwhile blocks
    // until the attempt ends.
    QMutexLocker locker(&m_deviceMutex);
    return m_pDevice ? m_pDevice->type() : device::DeviceTypeUnknown;
}

gps::GpsData DeviceThread::latestGpsData() const
{
    QMutexLocker locker(&m_protocolMutex);
    return m_pProtocol ? m_pProtocol->latestGpsData() : gps::GpsData();
}

int DeviceThread::replayPercent() const
{
    QMutexLocker locker(&m_deviceMutex);
    auto* file = dynamic_cast<device::FileDevice*>(m_pDevice.get());
    if (!file)
        return 0;
    const unsigned length = file->fileLength();
    if (length == 0)
        return 0;
    const unsigned position = std::min(file->filePosition(), length);
    // Bytes read ahead but not yet decoded do not count as replayed: at position 5000 of 8000 with
    // 1000 held, the result is 50. The two min calls keep the unsigned subtraction from wrapping.
    const unsigned held = std::min(file->bufferUsedBytesCount(), position);
    return static_cast<int>(static_cast<double>(position - held) * 100.0 / length);
}

void DeviceThread::moveReplayFilePointer(int percent)
{
    {
        QMutexLocker locker(&m_deviceMutex);
        auto* file = dynamic_cast<device::FileDevice*>(m_pDevice.get());
        if (!file)
            return;
        // Multiplied in 64 bits, since the length times 100 can exceed 32 bits for a file of some
        // 43 MB.
        const long long target = static_cast<long long>(file->fileLength()) * std::clamp(percent, 0, 100) / 100;
        file->setFilePosition(static_cast<int>(target));
        // Bytes buffered from the old place would otherwise be decoded before those at the new
        // one.
        file->bufferClear();
    }
    setFilePointerMoved();
    wake();
}

void DeviceThread::setReplayPaused(bool paused)
{
    {
        QMutexLocker locker(&m_pausedMutex);
        if (m_paused && !paused) {
            // Only a real change from paused to running raises the flag. It is raised while the
            // pause mutex is still held, so a wait that sees the replay running again also finds
            // the flag set.
            QMutexLocker moved(&m_filePointerMovedMutex);
            m_filePointerMoved = true;
        }
        m_paused = paused;
    }
    wake();
}

bool DeviceThread::replayPaused() const
{
    QMutexLocker locker(&m_pausedMutex);
    return m_paused;
}

void DeviceThread::setReplayAcceleration(double factor)
{
    QMutexLocker locker(&m_replayParamsMutex);
    // A factor from hand-edited settings must never divide by zero or run backwards.
    m_acceleration = std::isfinite(factor) && factor > 0 ? factor : 1.0;
}

void DeviceThread::setSkipGapsSeconds(unsigned seconds)
{
    QMutexLocker locker(&m_replayParamsMutex);
    m_skipGapsSeconds = seconds;
}

void DeviceThread::die()
{
    // The stop is recorded before the wakeup; the other way round, a woken wait could find no stop
    // and sleep for another slice.
    qex::AThread::die();
    wake();
}

void DeviceThread::wake()
{
    m_sleepCondition.wakeAll();
}

void DeviceThread::reportConnected(bool connected)
{
    QMutexLocker locker(&m_connectedMutex);
    m_connected = connected;
    m_connectedReported = true;
    m_connectedCondition.wakeAll();
}

void DeviceThread::setFilePointerMoved()
{
    QMutexLocker locker(&m_filePointerMovedMutex);
    m_filePointerMoved = true;
}

bool DeviceThread::takeFilePointerMoved()
{
    QMutexLocker locker(&m_filePointerMovedMutex);
    const bool moved = m_filePointerMoved;
    m_filePointerMoved = false;
    return moved;
}

bool DeviceThread::filePointerMoved() const
{
    QMutexLocker locker(&m_filePointerMovedMutex);
    return m_filePointerMoved;
}

bool DeviceThread::threadStarting()
{
    bool connected = false;
    try {
        // Held through the connect as well, so no other thread sees a device that is still being
        // opened. A kind not listed leaves both pointers null and reports false.
        QMutexLocker deviceLocker(&m_deviceMutex);
        switch (m_deviceType) {
        case device::DeviceTypeFile:
            m_pDevice = std::make_unique<device::FileDevice>();
            break;
        case device::DeviceTypeCom:
            m_pDevice = std::make_unique<device::COMDevice>();
            break;
        case device::DeviceTypeTcpIp:
            m_pDevice = std::make_unique<device::TcpIpDevice>();
            break;
        default:
            break;
        }
        if (m_pDevice) {
            {
                QMutexLocker protocolLocker(&m_protocolMutex);
                m_pProtocol = std::make_unique<protocol::ProtocolNmea>(m_pDevice.get(), true);
            }
            connected = m_pDevice->connect(m_pConnectionParams.get());
        }
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
        connected = false;
    } catch (...) {
        VELM_REPORT_UNHANDLED();
        connected = false;
    }
    // Reached after success, failure and exceptions alike, because startAndConnect waits without a
    // timeout.
    reportConnected(connected);
    return connected;
}

void DeviceThread::threadExecution()
{
    if (deviceType() == device::DeviceTypeFile)
        replayLoop();
    else
        liveLoop();
}

void DeviceThread::threadDying()
{
    QMutexLocker deviceLocker(&m_deviceMutex);
    try {
        {
            QMutexLocker protocolLocker(&m_protocolMutex);
            // The reader holds a raw pointer to the device, so it goes first. A throwing
            // disconnect is caught, and the device is still released below.
            m_pProtocol.reset();
        }
        if (m_pDevice)
            m_pDevice->disconnect();
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    m_pDevice.reset();
}

bool DeviceThread::readGpsData(gps::GpsData& fix, bool replay)
{
    QMutexLocker protocolLocker(&m_protocolMutex);
    if (!m_pProtocol)
        return false;
    QMutexLocker deviceLocker(&m_deviceMutex);
    return m_pProtocol->readGPSPosition(fix, nullptr, nullptr, !replay);
}

bool DeviceThread::readReplayFix(gps::GpsData& fix)
{
    // A stretch of the file without the sentences the reader decodes (satellites in view, a
    // receiver's own sentences) is not the end of the journey: read on while the file moves.
    for (;;) {
        unsigned before = 0;
        {
            QMutexLocker locker(&m_deviceMutex);
            auto* file = dynamic_cast<device::FileDevice*>(m_pDevice.get());
            if (!file)
                return false;
            // The place decoding has reached, not the place read up to. If it is the same after a
            // read without a fix, the file has nothing more to give.
            before = file->filePosition() - file->bufferUsedBytesCount();
        }
        if (readGpsData(fix, true))
            return true;
        if (shouldDie())
            return false;
        QMutexLocker locker(&m_deviceMutex);
        auto* file = dynamic_cast<device::FileDevice*>(m_pDevice.get());
        if (!file || file->filePosition() - file->bufferUsedBytesCount() == before)
            return false;
    }
}

void DeviceThread::liveLoop()
{
    while (!shouldDie()) {
        gps::GpsData fix;
        if (readGpsData(fix, false))
            emit newGpsData(fix);
        pausableWait(150);
    }
}

void DeviceThread::replayLoop()
{
    gps::GpsData current;
    gps::GpsData accumulated;
    // A wait of zero returns at once unless the replay is already paused; then it holds back the
    // first read.
    pausableWait(0);
    if (readReplayFix(current) && !shouldDie()) {
        for (;;) {
            accumulated.mergeValid(current);
            emit newGpsData(accumulated);
            if (!readReplayFix(current))
                break;
            // The fix read before a jump has already been sent; this one comes from the new place.
            // Restarting from it makes the gap below zero, so it follows at once instead of after
            // the time between the two places.
            if (takeFilePointerMoved())
                accumulated = current;
            double factor = 1.0;
            unsigned cap = 0;
            {
                QMutexLocker locker(&m_replayParamsMutex);
                factor = m_acceleration;
                cap = m_skipGapsSeconds;
            }
            // A gap of 10 seconds at factor 2 waits 5000 ms. With a cap of 60, a gap of 10 minutes
            // at factor 1 waits 60000 ms instead of 600000.
            double delay = static_cast<double>(gapMilliseconds(accumulated, current)) / factor;
            if (cap > 0)
                delay = std::min(delay, cap * 1000.0);
            pausableWait(static_cast<long long>(delay));
            if (shouldDie())
                break;
        }
    }
    // Sent on each way out of the loop: the end of the file, a file without fixes, and a stop.
    emit allGpsDataReplayed();
}

void DeviceThread::pausableWait(long long milliseconds)
{
    // A monotonic 64-bit clock: deadlines hold however long the program has run.
    QElapsedTimer clock;
    clock.start();
    const long long length = std::max(milliseconds, 0LL);
    for (;;) {
        const bool paused = replayPaused();
        // The clock runs on during a pause, so the deadline may pass while the replay is held; the
        // pause alone then keeps the loop going.
        const long long left = length - clock.elapsed();
        if (left <= 0 && !paused)
            return;
        if (shouldDie())
            return;
        if (!paused && filePointerMoved())
            return;
        // Wakeups are not tied to the mutexes of the state they announce, so one can fall between
        // the checks and the sleep. Slices of at most a second bound the delay that causes.
        const unsigned slice = left > 0 ? static_cast<unsigned>(std::min(left, 1000LL)) : 1000u;
        qex::AThread::waitForCondition(m_sleepCondition, slice);
    }
}

} // namespace gps_qt
