#pragma once

// Carries one remote command line directly to a vehicle's remote device: connects by TCP/IP,
// writes the line, waits for the reply line (ended by LF, normally CR LF) and reports the
// command's start, progress and end to the remote communication dock through three signals. One
// thread exists per vehicle and command; the communication threads object makes, starts, stops
// and deletes it. There is no reply time-out of its own: a device that stays connected and never
// answers keeps it waiting until the connection drops ("Disconnected") or a stop ("Canceled").
//
// Times are packed UTC date-times: the date word in the upper, the time word in the lower 32 bits.

#include "communication/tcp_ip_communication_thread.h"
#include "common/date_time.h"
#include "common/mutex.h"
#include "device/a_tcp_ip_device.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace vehicles {
class Vehicle;
}

namespace tracker {

class TrackerSubsystem;

using Ubig = std::uint64_t;

// The Qt face of the command (its signals, its place in the circuit); the thread that carries it
// is a TCP/IP communication thread of its own.
class RemoteDeviceCommunicationThread : public QObject {
    Q_OBJECT

public:
    // The port of the remote device's command service.
    static constexpr unsigned short kPort = 4242;
    static constexpr unsigned kWriteTimeout = 5000;
    static constexpr unsigned kIdleMilliseconds = 500;

    static Ubig packTime(const velm::DateTime& utc);
    static velm::DateTime unpackTime(Ubig packed);

    // Emits newRemoteCommand (after registering in the tracker circuit, so that its wires carry it).
    RemoteDeviceCommunicationThread(TrackerSubsystem* subsystem, const device::TcpIpIoParams& params,
                                    const QString& command, vehicles::Vehicle* vehicle);
    // Emits remoteCommandResponse; the thread has ended before.
    ~RemoteDeviceCommunicationThread() override;

    // Starts the thread; with connectNow it returns once the connection attempt has ended,
    // false when it failed.
    bool startAndConnect(bool connectNow, unsigned disconnectTimeout);

    std::uint32_t commandId() const;
    vehicles::Vehicle* vehicle() const;
    // Asks the thread to stop (the wait for the reply ends within one idle period), and waits.
    void die();
    bool wait(unsigned milliseconds);
    bool isFinished() const;
    // Valid once the thread has ended.
    QString result() const { return m_result; }
    QString reply() const { return m_reply; }
    bool success() const { return m_success; }

signals:
    // The thread has ended (emitted from it).
    void finished();
    void newRemoteCommand(uint id, QString vehicleName, uint vehicleId, QString command, Ubig startTime);
    void remoteCommandResponse(uint id, QString response, Ubig responseTime, QString result, bool bSuccess);
    void remoteCommandStatus(uint id, QString status);

private:
    class Worker;
    friend class Worker;
    // The run of the thread: connect, write, wait for the reply.
    void carry(Worker& worker);

    TrackerSubsystem* m_pSubsystem;
    device::TcpIpIoParams m_params;
    mutable synchronisation::Mutex m_mutex;
    vehicles::Vehicle* m_pVehicle;
    std::uint32_t m_commandId;
    QString m_command;
    QString m_reply;
    QString m_result;
    bool m_success = false;
    Worker* m_pWorker;
};

} // namespace tracker
