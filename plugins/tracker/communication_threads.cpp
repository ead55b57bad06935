/*
 * Carries vehicle actions to four worker threads, one each for TCP/IP, COM port, modem and no
 * device, and runs direct remote device commands on short-lived threads of their own. An action
 * normally passes from a check of its connection settings to the thread's queue and then to a
 * connection attempt, with a terminal row emitted at each stage. Once queued it may be taken by
 * the worker at any moment, so the later steps ask the queue what became of it. A true result from
 * the executing methods means the thread has the action; false leaves it with the caller.
 * Connection settings are kept as records that outlive each change, because the threads are given
 * pointers to them.
 */
#include "plugins/tracker/communication_threads.h"

#include "plugins/tracker/remote_device_communication_thread.h"

#include "plugins/tracker/tracker_circuit.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicles_communication_thread.h"

#include "common/log_file.h"
#include "common/thread.h"
#include "common/transcoder.h"
#include "communication/com_communication_thread.h"
#include "communication/modem_communication_thread.h"
#include "communication/no_device_communication_thread.h"
#include "communication/tcp_ip_communication_thread.h"
#include "vehicles/vehicle.h"

namespace tracker {

namespace {

// The overloads compare field by field, so a field added to a parameter struct has to be added
// here too; otherwise a change in it alone would leave the old record in use.
bool sameParams(const device::ComIoParams& a, const device::ComIoParams& b)
{
    return a.portName == b.portName && a.baudRate == b.baudRate && a.byteSize == b.byteSize && a.parity == b.parity &&
           a.stopBits == b.stopBits && a.readTimeout == b.readTimeout;
}

bool sameParams(const device::ModemIoParams& a, const device::ModemIoParams& b)
{
    return a.modemName == b.modemName && a.phoneNumber == b.phoneNumber && a.toneDialing == b.toneDialing;
}

// The login counts as well: a new password for the same host and port makes a new record.
bool sameParams(const device::TcpIpIoParams& a, const device::TcpIpIoParams& b)
{
    return a.hostName == b.hostName && a.port == b.port && a.userName == b.userName && a.password == b.password;
}

// The record of those parameters for the thread: the newest one when it holds them, else a new
// one. Records already handed out are never changed.
template <class Params>
Params* record(std::deque<std::unique_ptr<Params>>& records, const Params& params)
{
    // Only the newest record is compared, so settings that go from A to B and back to A leave
    // three records, while repeating A adds none.
    if (records.empty() || !sameParams(*records.back(), params))
        records.push_back(std::make_unique<Params>(params));
    // The pointer stays valid when more records are added, since the deque holds owning pointers
    // and the parameter objects themselves never move.
    return records.back().get();
}

} // namespace

// The subsystem is kept by reference and asked for settings on each request, so it has to outlive
// this object.
CommunicationThreads::CommunicationThreads(TrackerSubsystem& subsystem) : m_subsystem(subsystem)
{
    bss::AnApplication& application = subsystem.app();
    registerInTrackerCircuit(application, QStringLiteral("TRACKERSYS-COMMUNICATIONTHREADS"), this);
    m_pTcpIpThread =
        std::make_unique<VehiclesCommunicationThread<communication::TcpIpCommunicationThread>>(&application);
    m_pComThread = std::make_unique<VehiclesCommunicationThread<communication::ComCommunicationThread>>(&application);
    m_pModemThread =
        std::make_unique<VehiclesCommunicationThread<communication::ModemCommunicationThread>>(&application);
    m_pNoDeviceThread =
        std::make_unique<VehiclesCommunicationThread<communication::NoDeviceCommunicationThread>>(&application);
}

CommunicationThreads::~CommunicationThreads()
{
    // A direct command stops within a poll, or once its connection attempt or write has timed out.
    for (const auto& remote : m_remoteThreads)
        remote->die();
    // By now every direct command has been told to die, so their stopping times overlap instead of
    // adding up one after another.
    m_remoteThreads.clear();
    stopThreads();
}

namespace {
// Shared by all instances and read when a command is sent, so a new port affects later commands
// only.
unsigned short g_remoteDevicePort = RemoteDeviceCommunicationThread::kPort;
}

void CommunicationThreads::setRemoteDevicePort(unsigned short port)
{
    // Zero restores the default port.
    g_remoteDevicePort = port ? port : RemoteDeviceCommunicationThread::kPort;
}

std::string CommunicationThreads::remoteDeviceHost(const std::wstring& typed)
{
    QString text = QString::fromStdWString(typed);
    text.remove(QLatin1Char(' '));
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return text.toStdString();
    QStringList numbers;
    for (const QString& part : parts) {
        bool ok = false;
        // Base 10 is given explicitly so that "010" yields 10. An empty part, as in "10..0.1",
        // fails the conversion, and "300" fails the range test; both return the text unnormalised.
        const uint value = part.toUInt(&ok, 10);
        if (!ok || value > 255)
            return text.toStdString();
        numbers.append(QString::number(value));
    }
    return numbers.join(QLatin1Char('.')).toStdString();
}

// Starts one thread per vehicle without waiting for the result, so a command to several vehicles
// runs side by side. The vehicle pointers must not be null.
void CommunicationThreads::sendRemoteDeviceCommand(const QString& command,
                                                   const std::vector<vehicles::Vehicle*>& vehicles)
{
    for (vehicles::Vehicle* vehicle : vehicles) {
        device::TcpIpIoParams params;
        params.hostName = remoteDeviceHost(vehicle->propertyValue(L"__REMOTE_DEVICE_IP"));
        params.port = g_remoteDevicePort;
        auto thread = std::make_unique<RemoteDeviceCommunicationThread>(&m_subsystem, params, command, vehicle);
        // The plain pointer identifies the thread in the handler below and still reaches it after
        // ownership has moved into the list.
        RemoteDeviceCommunicationThread* running = thread.get();
        // Deleted in the GUI thread once it has ended; the deletion reports its outcome.
        connect(running, &RemoteDeviceCommunicationThread::finished, this, [this, running] {
            m_remoteThreads.remove_if([running](const auto& remote) { return remote.get() == running; });
        }, Qt::QueuedConnection);
        // Stored before it starts, so that a cancel or the destructor can find it from its first
        // moment.
        m_remoteThreads.push_back(std::move(thread));
        running->startAndConnect(true, 0);
    }
}

// False means the id belongs to no direct command; TrackerSubsystem::disconnectAction then looks
// for it among the queued vehicle actions.
bool CommunicationThreads::cancelRemoteCommand(std::uint32_t commandId)
{
    for (const auto& remote : m_remoteThreads) {
        if (remote->commandId() == commandId) {
            // This only asks the thread to stop. Its entry stays in the list until the finished
            // handler removes it, so a repeated cancel in between still finds it and returns true.
            remote->die();
            return true;
        }
    }
    return false;
}

void CommunicationThreads::requestStopAll()
{
    for (AVehiclesCommunicationThread* thread :
         {m_pTcpIpThread.get(), m_pComThread.get(), m_pModemThread.get(), m_pNoDeviceThread.get()})
        thread->requestStopAll();
}

// Called repeatedly from the shutdown watch's own thread while the GUI thread may be blocked, so
// it must not come to depend on the GUI thread. The thread pointers have to stay set until that
// watch has been joined.
void CommunicationThreads::dropConnections() const
{
    for (const AVehiclesCommunicationThread* thread :
         {m_pTcpIpThread.get(), m_pComThread.get(), m_pModemThread.get(), m_pNoDeviceThread.get()})
        thread->communication().disconnect(device::ADevice::DisconnectRequested);
}

// Also runs on the shutdown watch's thread. The result tells whether at least one line was dropped
// in this pass, which the watch uses to log the event once.
bool CommunicationThreads::dropStalledConnections(unsigned since) const
{
    bool dropped = false;
    for (const AVehiclesCommunicationThread* thread :
         {m_pTcpIpThread.get(), m_pComThread.get(), m_pModemThread.get(), m_pNoDeviceThread.get()}) {
        const communication::ACommunicationThread& line = thread->communication();
        if (line.stalled(since, kRetryPause)) {
            line.disconnect(device::ADevice::DisconnectRequested);
            dropped = true;
        }
    }
    return dropped;
}

// Works in two passes: every worker is told to end before the first one is waited for, so a slow
// line does not delay the others' start of winding down.
void CommunicationThreads::stopThreads()
{
    // Plain pointers are copied here because the owners may be released below while the list is
    // still in use.
    const std::initializer_list<AVehiclesCommunicationThread*> threads = {m_pTcpIpThread.get(), m_pComThread.get(),
                                                                          m_pModemThread.get(), m_pNoDeviceThread.get()};
    for (AVehiclesCommunicationThread* thread : threads) {
        thread->communication().die();
        thread->requestStopAll();
    }
    for (AVehiclesCommunicationThread* thread : threads) {
        communication::ACommunicationThread& worker = thread->communication();
        bool ended = false;
        // Bounds the wait to kStopRounds rounds of kStopRound for each thread. The disconnect is
        // repeated in every round, which also catches a line opened again since the last one.
        for (unsigned round = 0; round < kStopRounds && !ended; ++round) {
            // A device blocked in a read or a dial gives up once disconnected.
            worker.disconnect(device::ADevice::DisconnectRequested);
            ended = worker.wait(kStopRound);
        }
        if (!ended) {
            g_log.error(false, L"A vehicle communication thread did not end; it is left running.");
            // Deleting it now would pull its queues from under it.
            (void)(thread == m_pTcpIpThread.get()   ? m_pTcpIpThread.release()
                   : thread == m_pComThread.get()   ? m_pComThread.release()
                   : thread == m_pModemThread.get() ? m_pModemThread.release()
                                                    : m_pNoDeviceThread.release());
        }
    }
    // An owner released above is already null, so its reset does nothing. After this point all
    // four pointers are null and the methods that go through the queues can no longer be called.
    m_pTcpIpThread.reset();
    m_pComThread.reset();
    m_pModemThread.reset();
    m_pNoDeviceThread.reset();
}

// A type without a case of its own gets the TCP/IP thread, whereas executeAction refuses such a
// type.
AVehiclesCommunicationThread& CommunicationThreads::thread(device::DeviceType type) const
{
    switch (type) {
    case device::DeviceTypeCom: return *m_pComThread;
    case device::DeviceTypeModem: return *m_pModemThread;
    case device::DeviceTypeNone: return *m_pNoDeviceThread;
    default: return *m_pTcpIpThread;
    }
}

// Reads the names from the action and its vehicle, so both must still exist. An empty status makes
// a detail line, and the finished flag marks the action's last row.
void CommunicationThreads::row(const thd::VehicleAction& action, const QString& status, const QString& message,
                               bool error, bool finished)
{
    vehicles::Vehicle& vehicle = action.vehicle();
    emit showConnectionTerminalMessage(vehicle.id(), action.id(), QString::fromStdWString(action.userName()),
                                       QString::fromStdWString(vehicle.name()), status, message, error, false,
                                       finished);
}

// For requests refused before they are queued: no thread knows the action yet, so its status can
// be set here and the caller keeps it.
void CommunicationThreads::failRow(thd::VehicleAction& action, const QString& message)
{
    action.setStatus(thd::actionFailed);
    row(action, tr("Failed to connect"), message, true, true);
}

// The worker receives a pointer into this object's records, not to the caller's local parameters,
// which are gone soon after the call.
void CommunicationThreads::setParams(AVehiclesCommunicationThread& thread, const device::ComIoParams& params)
{
    thread.communication().setConnectionParams(record(m_comParams, params));
}

void CommunicationThreads::setParams(AVehiclesCommunicationThread& thread, const device::ModemIoParams& params)
{
    thread.communication().setConnectionParams(record(m_modemParams, params));
}

void CommunicationThreads::setParams(AVehiclesCommunicationThread& thread, const device::TcpIpIoParams& params)
{
    thread.communication().setConnectionParams(record(m_tcpIpParams, params));
}

// True also covers an action that is still waiting for its server. On false the action is in no
// queue, and for the known device types its status has been set to failed or, for a duplicate,
// finished.
bool CommunicationThreads::executeAction(thd::VehicleAction* action)
{
    row(*action, tr("Waiting"), QString());
    const device::DeviceType type = action->deviceType();
    AVehiclesCommunicationThread* thread = nullptr;
    unsigned attempts = 1;
    switch (type) {
    case device::DeviceTypeTcpIp: {
        const device::TcpIpIoParams params = m_subsystem.tcpIpConnectionParams();
        row(*action, QString(),
            tr("Connecting to") + QLatin1Char(' ') + QString::fromStdString(params.hostName) + QStringLiteral("..."));
        thread = m_pTcpIpThread.get();
        setParams(*thread, params);
        break;
    }
    case device::DeviceTypeCom: {
        const device::ComIoParams params = m_subsystem.comConnectionParams();
        if (params.portName.empty()) {
            failRow(*action, tr("No COM port selected"));
            return false;
        }
        row(*action, QString(),
            tr("Connecting to") + QLatin1Char(' ') + QString::fromStdWString(params.portName) + QStringLiteral("..."));
        thread = m_pComThread.get();
        setParams(*thread, params);
        break;
    }
    case device::DeviceTypeModem: {
        device::ModemIoParams params = m_subsystem.modemConnectionParams();
        if (params.modemName.empty()) {
            failRow(*action, tr("No modem selected"));
            return false;
        }
        vehicles::Vehicle& vehicle = action->vehicle();
        // A missing property means the hardware has no phone number at all; an existing but empty
        // one means nobody filled it in. The two get different messages.
        if (!vehicle.propertyExists(L"__PHONE_NUMBER")) {
            failRow(*action, tr("Vehicle hardware does not support modem connection"));
            return false;
        }
        // The number comes from the vehicle, so calls to two vehicles through the same modem use
        // two different records.
        params.phoneNumber = velm::Transcoder::codepage(vehicle.propertyValue(L"__PHONE_NUMBER"));
        if (params.phoneNumber.empty()) {
            failRow(*action, tr("No phone number filled in"));
            return false;
        }
        row(*action, QString(),
            tr("Connecting to") + QLatin1Char(' ') + QString::fromStdWString(params.modemName) + QStringLiteral("..."));
        row(*action, QString(),
            tr("Dialing") + QLatin1Char(' ') + QString::fromStdString(params.phoneNumber) + QStringLiteral("..."));
        thread = m_pModemThread.get();
        setParams(*thread, params);
        // Only the modem is tried more than once. The lower limit matters: with a setting of 0
        // connectThread would make no attempt and report failure without dialling.
        attempts = std::max(1u, m_subsystem.reconnectAttempts());
        break;
    }
    case device::DeviceTypeNone:
        // Virtual hardware needs no line; its thread's device is always there.
        thread = m_pNoDeviceThread.get();
        break;
    default:
        return false;
    }
    // Has to come before addAction, or the action could be matched with itself. A duplicate counts
    // as finished rather than failed, as its work is already under way.
    if (thread->hasEqualAction(*action)) {
        action->setStatus(thd::actionFinished);
        row(*action, tr("Action is already being executed"),
            tr("The action is already being executed or waiting for execution"), false, true);
        return false;
    }
    // Queued before the connection is made, so the worker finds work as soon as the line is up.
    // From here on it may take the action at any time.
    thread->addAction(action);
    row(*action, tr("Connecting"), QString());
    if (connectThread(*thread, action->id(), attempts)) {
        row(*action, tr("Connected"), QString());
        return true;
    }
    // A persistent action is not failed when the server is out of reach; it stays queued for the
    // worker to take later.
    if (type == device::DeviceTypeTcpIp && action->persistent()) {
        waitForServer(*thread, *action);
        return true;
    }
    return connectFailed(*thread, *action);
}

// Queues a TCP/IP action without failing it when the server is away. False is returned only for a
// duplicate, before any row is written, and leaves the action with the caller.
bool CommunicationThreads::executeWhenConnected(thd::VehicleAction* action)
{
    AVehiclesCommunicationThread& thread = *m_pTcpIpThread;
    if (thread.hasEqualAction(*action))
        return false;
    row(*action, tr("Waiting"), QString());
    const device::TcpIpIoParams params = m_subsystem.tcpIpConnectionParams();
    row(*action, QString(),
        tr("Connecting to") + QLatin1Char(' ') + QString::fromStdString(params.hostName) + QStringLiteral("..."));
    setParams(thread, params);
    thread.addAction(action);
    // The result is not used: whether the action still sits in the queue decides the row written
    // next.
    thread.communication().start(false, 0);
    waitForServer(thread, *action);
    return true;
}

// Does not block; it only reports the present state, taking an action that has left the waiting
// queue as a sign of a connection.
void CommunicationThreads::waitForServer(AVehiclesCommunicationThread& thread, const thd::VehicleAction& action)
{
    // The thread may have reached the server and taken the action meanwhile.
    if (thread.hasWaitingAction(action.id()))
        row(action, tr("Waiting for the server"), QString());
    else
        row(action, tr("Connected"), QString());
}

// Blocks the calling thread through the attempts and the pauses between them. True means that the
// line is up or that the worker has already taken the action.
bool CommunicationThreads::connectThread(AVehiclesCommunicationThread& thread, std::uint32_t actionId,
                                         unsigned attempts)
{
    communication::ACommunicationThread& worker = thread.communication();
    for (unsigned attempt = 0; attempt < attempts; ++attempt) {
        if (worker.start(m_subsystem.disconnectTime() != 0, 0))
            return true;
        // A thread that has taken the action connected for it before this request came; a serial
        // port is closed again once its one action has run.
        if (!thread.hasWaitingAction(actionId))
            return true;
        // A disconnect asked for, by a settings change for example, ends the attempts, since a
        // further one would reopen the line just closed.
        if (worker.disconnectReason() == device::ADevice::DisconnectRequested)
            return false;
        synchronisation::sleep(kRetryPause);
    }
    return false;
}

bool CommunicationThreads::connectFailed(AVehiclesCommunicationThread& thread, thd::VehicleAction& action)
{
    // The thread may have connected by itself meanwhile and taken the action: it is then queued
    // and stays the thread's.
    if (!thread.removeWaitingAction(action.id())) {
        row(action, tr("Connected"), QString());
        return true;
    }
    // Set only after the action has left the queue, when the worker can no longer pick it up.
    action.setStatus(thd::actionFailed);
    row(action, tr("Failed to connect"), tr("Failed"), true, true);
    return false;
}

// Both outcomes return true: an unreachable server leaves the action queued, and the caller gives
// up ownership either way.
bool CommunicationThreads::resumePersistentAction(thd::VehicleAction* action)
{
    row(*action, tr("Waiting"), QString());
    const device::TcpIpIoParams params = m_subsystem.tcpIpConnectionParams();
    row(*action, QString(),
        tr("Connecting to") + QLatin1Char(' ') + QString::fromStdString(params.hostName) + QStringLiteral("..."));
    // Marked before it is queued, because the worker may take it immediately afterwards.
    action->setPersistentResumed(true);
    m_pTcpIpThread->addAction(action);
    setParams(*m_pTcpIpThread, params);
    row(*action, tr("Connecting"), QString());
    if (connectThread(*m_pTcpIpThread, action->id(), 1)) {
        row(*action, tr("Connected"), QString());
        return true;
    }
    waitForServer(*m_pTcpIpThread, *action);
    return true;
}

// Only the TCP/IP queue is saved, which fits restorePersistentActions, where every action is
// rebuilt for TCP/IP.
void CommunicationThreads::savePersistentActions(beacon::Doc* doc)
{
    m_pTcpIpThread->savePersistentActions(doc);
}

void CommunicationThreads::setActionPersistent(std::uint32_t actionId, bool persistent)
{
    m_pTcpIpThread->setActionPersistent(actionId, persistent);
}

// Closes the line first and then hands over the new settings, so the next connection is made with
// them. The thread without a device has no settings to change.
void CommunicationThreads::connectionParamsChanged(device::DeviceType type)
{
    switch (type) {
    case device::DeviceTypeCom:
        m_pComThread->communication().disconnect(device::ADevice::DisconnectRequested);
        setParams(*m_pComThread, m_subsystem.comConnectionParams());
        break;
    case device::DeviceTypeModem:
        m_pModemThread->communication().disconnect(device::ADevice::DisconnectRequested);
        setParams(*m_pModemThread, m_subsystem.modemConnectionParams());
        break;
    case device::DeviceTypeTcpIp:
        m_pTcpIpThread->communication().disconnect(device::ADevice::DisconnectRequested);
        setParams(*m_pTcpIpThread, m_subsystem.tcpIpConnectionParams());
        break;
    default:
        break;
    }
}

// Covers the four vehicle threads only; direct remote device commands are not counted.
bool CommunicationThreads::isActionQueued(std::uint32_t actionId) const
{
    for (const AVehiclesCommunicationThread* thread :
         {m_pTcpIpThread.get(), m_pComThread.get(), m_pModemThread.get(), m_pNoDeviceThread.get()})
        if (thread->hasAction(actionId))
            return true;
    return false;
}

// A null vehicle is never busy.
bool CommunicationThreads::isVehicleBusy(const vehicles::Vehicle* vehicle) const
{
    for (const AVehiclesCommunicationThread* thread :
         {m_pTcpIpThread.get(), m_pComThread.get(), m_pModemThread.get(), m_pNoDeviceThread.get()})
        if (vehicle && thread->hasVehicleAction(*vehicle))
            return true;
    return false;
}

// The search ends at the first thread that knows the id. False means none did, for instance
// because the action has already ended.
bool CommunicationThreads::cancelAction(thd::VehicleActionStatus status, std::uint32_t actionId)
{
    for (AVehiclesCommunicationThread* thread :
         {m_pTcpIpThread.get(), m_pComThread.get(), m_pModemThread.get(), m_pNoDeviceThread.get()})
        if (thread->cancelAction(status, actionId))
            return true;
    return false;
}

// Threads are asked in the order TCP/IP, COM, modem, no device, and the first that cancels
// something ends the call; actions of the same vehicle on a later thread are not reached by it.
bool CommunicationThreads::cancelVehicleAction(thd::VehicleActionStatus status, const vehicles::Vehicle& vehicle)
{
    for (AVehiclesCommunicationThread* thread :
         {m_pTcpIpThread.get(), m_pComThread.get(), m_pModemThread.get(), m_pNoDeviceThread.get()})
        if (thread->cancelVehicleAction(status, vehicle))
            return true;
    return false;
}

} // namespace tracker
