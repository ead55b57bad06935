#pragma once

// The worker thread of the GPS receiver: it opens one device (a serial port, a TCP/IP source or
// a journey file to replay), reads NMEA through the tracking core's reader and hands every fix to
// the GPS subsystem as a queued signal. A replay is paced by the fixes' own time stamps, with a
// speed factor, a cap on one wait, pause and continue, and jumps to a percentage of the file.
//
// The thread never sees the subsystem: it registers itself on the circuit "GPS-CIR" as the
// outside object "GPSSYS-DEVICETHREAD", whose wires carry newGpsData and allGpsDataReplayed.
// One thread object serves one connection; the owner calls die(), waits and deletes it.
//
// Lock order: a read takes the reader lock, then the device lock; starting and ending (in the
// worker) take the device lock, then the reader lock; the GUI thread never holds both.

#include "plugins/gps/gps_export.h"
#include "plugins/gps/gps_types.h"

#include "app/a_thread.h"
#include "device/a_device.h"

#include <QMutex>
#include <QRecursiveMutex>
#include <QWaitCondition>

#include <memory>

namespace bss {
class AnApplication;
}
namespace protocol {
class ProtocolNmea;
}

namespace gps_qt {

class GPS_EXPORT DeviceThread : public qex::AThread {
    Q_OBJECT

public:
    // The kinds served: file (a replay), serial port and TCP/IP; any other connects nothing.
    // The parameters are copied for the kind (FileIoParams, ComIoParams, TcpIpIoParams).
    DeviceThread(bss::AnApplication& application, device::DeviceType deviceType,
                 const device::ADevice::DeviceIoParams& params);
    ~DeviceThread() override;

    // Starts the thread and blocks until the device has connected or failed; the result.
    bool startAndConnect();

    // The open device's kind, 0 when there is none.
    device::DeviceType deviceType() const;
    // The reader's latest fix, a fix with nothing present when there is no reader.
    gps::GpsData latestGpsData() const;

    // How much of the replay file has been consumed, 0 to 100.
    int replayPercent() const;
    // Jumps to that percentage of the replay file; the next wait is not computed across the jump.
    void moveReplayFilePointer(int percent);
    void setReplayPaused(bool paused);
    bool replayPaused() const;
    // Both take effect at the next wait. A factor of 0 or less counts as 1; 0 seconds: no cap.
    void setReplayAcceleration(double factor);
    void setSkipGapsSeconds(unsigned seconds);

    // Also wakes a wait in progress, so the stop is seen at once.
    void die() override;

signals:
    void newGpsData(gps::GpsData gpsData);
    void allGpsDataReplayed();

protected:
    bool threadStarting() override;
    void threadExecution() override;
    void threadDying() override;

private:
    bool readGpsData(gps::GpsData& fix, bool replay);
    // One sentence of the replay file; reads on past stretches without a fix and answers false
    // only once the file yields nothing more.
    bool readReplayFix(gps::GpsData& fix);
    void liveLoop();
    void replayLoop();
    // Waits the milliseconds, held while paused; returns early on a stop, or on a jump or a
    // continue (the flag stays set for the replay loop).
    void pausableWait(long long milliseconds);
    void reportConnected(bool connected);
    void setFilePointerMoved();
    bool takeFilePointerMoved();
    bool filePointerMoved() const;
    void wake();

    const device::DeviceType m_deviceType;
    std::unique_ptr<device::ADevice::DeviceIoParams> m_pConnectionParams;

    mutable QRecursiveMutex m_deviceMutex;
    std::unique_ptr<device::ADevice> m_pDevice;

    mutable QMutex m_replayParamsMutex;
    double m_acceleration = 1.0;
    unsigned m_skipGapsSeconds = 60;

    QMutex m_connectedMutex;
    QWaitCondition m_connectedCondition;
    bool m_connected = false;
    bool m_connectedReported = false;

    mutable QMutex m_pausedMutex;
    bool m_paused = false;

    mutable QMutex m_filePointerMovedMutex;
    bool m_filePointerMoved = false;

    mutable QMutex m_protocolMutex;
    std::unique_ptr<protocol::ProtocolNmea> m_pProtocol;

    // Nobody but die, pause changes and jumps wakes it; waits poll after every wake.
    QWaitCondition m_sleepCondition;
};

} // namespace gps_qt
