#pragma once

// The tracker's single door to vehicle communication. It owns one vehicle communication thread
// per device kind (TCP/IP to the GPRS server, serial port, modem, and none for virtual hardware
// that needs no line), routes every new action to the thread of its device kind and connects
// that thread, reports each step to the connection terminal, resumes and saves the persistent
// GPRS actions, applies changed connection settings, and answers queries and cancels across its
// threads. Every operation runs in the GUI thread.
//
// Connection parameters: a thread reads its record while it connects, without the GUI thread's
// lock, so a record handed to a thread is never changed again: new parameters go into a new
// record (one per distinct set), and the records live as long as this object.

#include "device/a_com_device.h"
#include "device/a_modem_device.h"
#include "device/a_tcp_ip_device.h"
#include "tracking_hardware/tracking_hardware_action.h"

#include <QObject>
#include <QString>

#include <deque>
#include <list>
#include <memory>
#include <vector>

namespace beacon {
class Doc;
}
namespace vehicles {
class Vehicle;
}

namespace tracker {

class AVehiclesCommunicationThread;
class RemoteDeviceCommunicationThread;
class TrackerSubsystem;

class CommunicationThreads : public QObject {
    Q_OBJECT

public:
    // How long shutdown waits for a thread per round; a thread that has not ended after the last
    // round is left running (never terminated: it may hold a history file) and logged.
    static constexpr unsigned kStopRound = 5000;
    static constexpr unsigned kStopRounds = 6;
    // The pause after a failed connection attempt.
    static constexpr unsigned kRetryPause = 1000;

    // Makes the TCP/IP, serial, modem and no-device threads; none is started.
    explicit CommunicationThreads(TrackerSubsystem& subsystem);
    // Stops every thread; actions still queued end with 132 and are deleted.
    ~CommunicationThreads() override;

    // True: the action is queued and belongs to its thread until actionExecutionFinished. False:
    // it was not queued and stays the caller's.
    bool executeAction(thd::VehicleAction* action);
    // A persistent action over TCP/IP that finds no server is not refused: it stays queued, and
    // the thread, which tries to connect on each of its passes while an action waits, runs it once
    // the server answers.
    //
    // A persistent action restored from the settings, on the TCP/IP thread; ownership as above.
    bool resumePersistentAction(thd::VehicleAction* action);
    // Queues a TCP/IP action without a connection attempt of its own (a track that lost its line):
    // it waits until the thread reaches the server. False, and the action stays the caller's,
    // when an equal one is queued already.
    bool executeWhenConnected(thd::VehicleAction* action);
    void savePersistentActions(beacon::Doc* doc);
    void setActionPersistent(std::uint32_t actionId, bool persistent);
    // The parameters of that device kind changed in the settings: that thread hangs up and
    // connects with the new ones next time.
    void connectionParamsChanged(device::DeviceType type);

    bool isActionQueued(std::uint32_t actionId) const;
    bool isVehicleBusy(const vehicles::Vehicle* vehicle) const;
    // At most one action per call.
    bool cancelAction(thd::VehicleActionStatus status, std::uint32_t actionId);
    bool cancelVehicleAction(thd::VehicleActionStatus status, const vehicles::Vehicle& vehicle);
    // Asks every running action of every vehicle thread to stop at once (shutdown); the waiting
    // ones stay.
    void requestStopAll();
    // Hangs up every vehicle thread's line (a user's disconnect): a write or read waiting on it
    // gives up, and the actions still running on it end as broken. Safe from any thread: shutdown
    // calls it from a watch of its own while the GUI thread may wait on a thread's queue.
    void dropConnections() const;
    // Hangs up, as dropConnections, each vehicle thread's line whose peer has been seen not to take
    // or not to answer what it is sent (device::ADevice::stalled, over the retry pause); whether
    // any was. Safe from any thread.
    bool dropStalledConnections(unsigned since) const;

    AVehiclesCommunicationThread& thread(device::DeviceType type) const;

    // Sends a remote command line straight to each vehicle's remote device (the address of its
    // "__REMOTE_DEVICE_IP" property, the remote device port), one thread per vehicle; each is
    // deleted once it has ended.
    void sendRemoteDeviceCommand(const QString& command, const std::vector<vehicles::Vehicle*>& vehicles);
    // The host of a remote device address as typed through its mask ("010.000.000.001"): blanks
    // go, and each part of a dotted address is read as a decimal number, so that a leading zero
    // never makes it octal; any other text is the host name itself.
    static std::string remoteDeviceHost(const std::wstring& typed);
    // Stops the direct command of that id; false when none runs.
    bool cancelRemoteCommand(std::uint32_t commandId);
    std::size_t remoteCommandsRunning() const { return m_remoteThreads.size(); }
    // The remote device port (tests choose their own).
    static void setRemoteDevicePort(unsigned short port);

signals:
    void showConnectionTerminalMessage(uint vehicleId, uint actionId, QString actionName, QString vehicleName,
                                       QString status, QString message, bool bIsErrorMessage,
                                       bool bRewriteLastMessage, bool bActionFinished);

private:
    // A terminal row of the action (null texts for none).
    void row(const thd::VehicleAction& action, const QString& status, const QString& message, bool error = false,
             bool finished = false);
    void failRow(thd::VehicleAction& action, const QString& message);
    // Hands the thread a record of the kind's current parameters (a new one when they changed).
    void setParams(AVehiclesCommunicationThread& thread, const device::ComIoParams& params);
    void setParams(AVehiclesCommunicationThread& thread, const device::ModemIoParams& params);
    void setParams(AVehiclesCommunicationThread& thread, const device::TcpIpIoParams& params);
    // Starts the thread (connecting now when a disconnect time is set): attempts until one
    // succeeds, the user disconnects or they are used up.
    bool connectThread(AVehiclesCommunicationThread& thread, std::uint32_t actionId, unsigned attempts);
    // The action after its attempts failed: taken out again, unless the thread took it meanwhile.
    bool connectFailed(AVehiclesCommunicationThread& thread, thd::VehicleAction& action);
    // The persistent action after its attempts failed: it stays queued for the server.
    void waitForServer(AVehiclesCommunicationThread& thread, const thd::VehicleAction& action);
    void stopThreads();

    TrackerSubsystem& m_subsystem;
    std::deque<std::unique_ptr<device::ComIoParams>> m_comParams;
    std::deque<std::unique_ptr<device::ModemIoParams>> m_modemParams;
    std::deque<std::unique_ptr<device::TcpIpIoParams>> m_tcpIpParams;
    std::unique_ptr<AVehiclesCommunicationThread> m_pTcpIpThread;
    std::unique_ptr<AVehiclesCommunicationThread> m_pComThread;
    std::unique_ptr<AVehiclesCommunicationThread> m_pModemThread;
    std::unique_ptr<AVehiclesCommunicationThread> m_pNoDeviceThread;
    std::list<std::unique_ptr<RemoteDeviceCommunicationThread>> m_remoteThreads;
};

} // namespace tracker
