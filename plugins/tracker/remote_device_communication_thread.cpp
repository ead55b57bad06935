/*
 * Sends one command line to a remote device and collects its answer on a thread of its own. The
 * QObject side stays with its creator, while the nested Worker runs carry, which connects, writes,
 * polls for the reply and fills m_reply, m_result and m_success. These three are set without a
 * lock, so they may be read only once the worker has ended. The constructor announces the command,
 * startAndConnect sets the worker going, and the destructor ends the worker before it reports the
 * outcome.
 */
#include "plugins/tracker/remote_device_communication_thread.h"

#include "plugins/tracker/tracker_circuit.h"
#include "plugins/tracker/tracker_subsystem.h"

#include "device/device_buffer_locker.h"
#include "tracking_hardware/tracking_hardware_action.h"
#include "vehicles/vehicle.h"

#include <QCoreApplication>

namespace tracker {

class RemoteDeviceCommunicationThread::Worker : public communication::TcpIpCommunicationThread {
public:
    // ACommunicationThread is a virtual base, so this most derived class has to initialise it
    // itself.
    Worker(RemoteDeviceCommunicationThread& owner, device::ADevice::DeviceIoParams* params)
        : communication::ACommunicationThread(params), communication::TcpIpCommunicationThread(params),
          m_owner(owner)
    {
    }
    ~Worker() override
    {
        // The thread must be over before this part of the object goes, because threadExecution
        // still uses m_owner.
        die();
        wait();
    }
    using communication::ACommunicationThread::connectIfRequired;
    using communication::ACommunicationThread::setConnectRequired;
    using communication::ACommunicationThread::shouldDie;
    // Counts a user only when there is a device, so releaseDevice must follow once for a non-null
    // result and not at all for null.
    device::ADevice* useDevice()
    {
        synchronisation::MutexLocker locker(m_deviceMutex);
        if (m_pDevice)
            ++m_deviceUsers;
        return m_pDevice;
    }
    void releaseDevice()
    {
        synchronisation::MutexLocker locker(m_deviceMutex);
        --m_deviceUsers;
    }

protected:
    void threadExecution() override { m_owner.carry(*this); }

private:
    RemoteDeviceCommunicationThread& m_owner;
};

Ubig RemoteDeviceCommunicationThread::packTime(const velm::DateTime& utc)
{
    // The date is widened to 64 bits before the shift. Date word 2 and time word 5 give
    // 0x0000000200000005.
    return (static_cast<Ubig>(utc.date().value()) << 32) | utc.time().value();
}

velm::DateTime RemoteDeviceCommunicationThread::unpackTime(Ubig packed)
{
    return velm::DateTime(velm::Date(static_cast<std::uint32_t>(packed >> 32)),
                          velm::Time(static_cast<std::uint32_t>(packed & 0xFFFFFFFFu)));
}

RemoteDeviceCommunicationThread::RemoteDeviceCommunicationThread(TrackerSubsystem* subsystem,
                                                                 const device::TcpIpIoParams& params,
                                                                 const QString& command, vehicles::Vehicle* vehicle)
    : m_pSubsystem(subsystem), m_params(params), m_pVehicle(vehicle),
      m_commandId(thd::TrackingHardwareAction::uniqueId()), m_command(command), m_pWorker(nullptr)
{
    // Ubig is an alias, so its name is registered for signals that are queued between threads.
    qRegisterMetaType<Ubig>("Ubig");
    setObjectName(QStringLiteral("RemoteDeviceCommunicationThread"));
    // The worker keeps a pointer to m_params, the copy held here, not to the caller's object.
    m_pWorker = new Worker(*this, &m_params);
    m_pWorker->setIdleTime(kIdleMilliseconds);
    // A direct connection passes the end on from the ending thread itself, without needing an
    // event loop in the owner's thread.
    connect(m_pWorker, &QThread::finished, this, &RemoteDeviceCommunicationThread::finished, Qt::DirectConnection);
    const Ubig started = packTime(velm::DateTime::currentUtcDateTime());
    if (subsystem)
        registerInTrackerCircuit(subsystem->app(), QStringLiteral("TRACKERSYS-REMOTEDEVICECOMMUNICATIONTHREAD"), this);
    emit newRemoteCommand(m_commandId, vehicle ? QString::fromStdWString(vehicle->name()) : QString(),
                          vehicle ? vehicle->id() : 0, m_command, started);
}

RemoteDeviceCommunicationThread::~RemoteDeviceCommunicationThread()
{
    // Waits for the thread, after which the reply and result no longer change and can be reported
    // below.
    delete m_pWorker;
    emit remoteCommandResponse(m_commandId, m_reply, packTime(velm::DateTime::currentUtcDateTime()), m_result,
                               m_success);
}

bool RemoteDeviceCommunicationThread::startAndConnect(bool connectNow, unsigned disconnectTimeout)
{
    // In place before the work begins, so that its one connection attempt sees it.
    if (connectNow)
        m_pWorker->setConnectRequired(disconnectTimeout);
    const bool connected = m_pWorker->start(connectNow, disconnectTimeout);
    if (connectNow && !connected) {
        // The worker ends on its own; its result says why.
        m_pWorker->wait();
        return false;
    }
    return true;
}

std::uint32_t RemoteDeviceCommunicationThread::commandId() const
{
    synchronisation::MutexLocker locker(m_mutex);
    return m_commandId;
}

vehicles::Vehicle* RemoteDeviceCommunicationThread::vehicle() const
{
    synchronisation::MutexLocker locker(m_mutex);
    return m_pVehicle;
}

void RemoteDeviceCommunicationThread::die() { m_pWorker->die(); }

bool RemoteDeviceCommunicationThread::wait(unsigned milliseconds) { return m_pWorker->wait(milliseconds); }

bool RemoteDeviceCommunicationThread::isFinished() const { return m_pWorker->isFinished(); }

void RemoteDeviceCommunicationThread::carry(Worker& worker)
{
    const auto text = [](const char* source) {
        return QCoreApplication::translate("tracker::RemoteDeviceCommunicationThread", source);
    };
    // A failed attempt shows only in the device state, which is checked next.
    worker.connectIfRequired(true, nullptr);
    device::ADevice* device = worker.useDevice();
    if (!device || !device->connected()) {
        if (device)
            worker.releaseDevice();
        m_result = text("Failed to connect");
        return;
    }
    // The command goes out exactly as given; no line end is added here.
    const QByteArray line = m_command.toLatin1();
    if (!device->writeAll(line.constData(), static_cast<unsigned>(line.size()), kWriteTimeout, &m_params)) {
        m_result = text("Failed to send data");
        worker.releaseDevice();
        return;
    }
    // Emitted from the worker thread as soon as the write succeeds, before any reply is read.
    emit remoteCommandStatus(m_commandId, text("Received by remote device"));
    {
        const device::DeviceBufferLocker buffer(*device);
        const auto hasLineEnd = [&] {
            const char* bytes = device->bufferLock();
            const unsigned used = device->bufferUsedBytesCount();
            const bool found = QByteArrayView(bytes, used).contains("\r\n");
            device->bufferUnlock();
            return found;
        };
        // Polled in short slices, so that a stop ends the wait at once.
        constexpr unsigned kSlice = 50;
        // Counts 0, 50, ... 450 and back to 0, so a read is issued on the first pass and then on
        // every tenth, while the buffer is checked on each.
        unsigned idle = 0;
        while (!worker.shouldDie() && device->connected() && !hasLineEnd()) {
            if (idle == 0)
                device->read(&m_params);
            QThread::msleep(kSlice);
            idle = (idle + kSlice) % kIdleMilliseconds;
        }
        const char* bytes = device->bufferLock();
        // Whatever has arrived is kept, so a partial reply is reported too.
        m_reply = QString::fromLatin1(bytes, static_cast<qsizetype>(device->bufferUsedBytesCount()));
        device->bufferUnlock();
        // "OK" and a line end give "Success"; a connection dropped after a bare "OK" gives
        // "Disconnected".
        if (!worker.shouldDie() && m_reply.endsWith(QLatin1Char('\n'))) {
            m_result = text("Success");
            m_success = true;
        } else {
            m_result = device->connected() ? text("Canceled") : text("Disconnected");
        }
    }
    worker.releaseDevice();
}

} // namespace tracker
