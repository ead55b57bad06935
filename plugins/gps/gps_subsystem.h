#pragma once

// The GPS receiver subsystem ("GPSSYS"): the operator's own position from a receiver on a serial
// port, a TCP/IP source or a replayed journey file, one device thread per tracking run. Every fix
// moves tour 1 of the map view with a label and a head turned along the course; the map may be
// kept centred on the position and turned along the travel direction. The subsystem also feeds
// the positions panel, offers the settings page "GPS", saves the fixes of a run as a journey file,
// asks once per run when a live receiver goes silent, and tells routing the last known fix and
// whether tracking is on. Everything here runs in the GUI thread.
//
// The slots that answer through reference arguments (tracking, lastKnownGpsData) need direct
// connections; the device thread's signals arrive queued.

#include "plugins/gps/gps_export.h"
#include "plugins/gps/gps_types.h"

#include "bss/a_subsystem.h"
#include "bss/block_state.h"
#include "bss/map_signal_types.h"
#include "common/geometry/border.h"
#include "device/a_com_device.h"
#include "device/a_tcp_ip_device.h"
#include "ptolemaios/tour.h"

#include <QString>

#include <memory>

namespace convertor {
class Coordinator;
}
namespace filedriver {
class FileDriver;
}

namespace gps_qt {

class DeviceThread;
class GpsPositionsDlg;
class SettingsDlg;

class GPS_EXPORT GpsSubsystem : public bss::ASubsystem {
    Q_OBJECT

public:
    // The tour of the operator's position on the map view.
    static constexpr uint kTourId = 1;
    static constexpr int kUnset = 2147483647;

    explicit GpsSubsystem(bss::AnApplication& application);
    ~GpsSubsystem() override;

    void free() override;
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged) override;

    // For the positions panel.
    device::DeviceType trackingDeviceType() const;
    bool isReplayPaused() const;
    void pauseReplay();
    void continueReplay();
    void setSaveToFile(bool on);
    DeviceThread* deviceThread() const { return m_pDeviceThread; }

    GpsPositionsDlg* positionsDlg() const { return m_pGpsPositionsDlg; }
    SettingsDlg* settingsDlg() const { return m_pSettingsDlg; }
    bool savingJourney() const { return m_pJourneyFile != nullptr; }
    bool centerGpsPosition() const { return m_centerGpsPosition; }
    bool rotateMap() const { return m_rotateMap; }
    int disconnectTime() const { return m_disconnectTime; }
    bool watchdogRunning() const { return m_watchdogTimerId != 0; }

    // The label text of the fix, merged into what earlier fixes told.
    QString gpsPositionLabel(const gps::GpsData& gpsData);

signals:
    void setBlockState(BlockState);
    void gpsPositionsTabVisible(bool bVisible);
    void openSettingsDlg(QString name);
    void centerGPSPositionChanged(bool bCenter);
    void cbkViewTest(Point32bit position, int& visible);
    void mapRotatingChanged(bool);
    void cbkViewParam(Point32bit* pCenter, int* pZoom, int* pRotation);
    void adaptView(Point32bit center, int zoom, int rotation);
    void tourCreate(uint spriteId);
    void tourDelete(uint spriteId);
    void tourMovePosition(uint spriteId, ptolemaios::Position position);
    void tourSetParam(uint spriteId, QString parName, QString parValue);
    void adaptView(Point32bit position, int percent, bool bCentered, bool bFixed);
    void gpsTracking(bool bTracking);
    void gpsTrackingCom(bool bTracking);
    void gpsTrackingTcpIp(bool bTracking);
    void gpsTrackingFile(bool bTracking);

public slots:
    void showGpsPositionsTab(bool bShow);
    void getSettingsWidgets() override;

protected slots:
    void widgetClosed(QObject* pObject);

public slots:
    void setCenterGPSPosition(bool bCenter);
    void setCenterGPSPosition();
    void centerMapToGPSPosition(const gps::GpsData* pGpsData);
    void centerMapToGPSPosition();
    void enableAutomaticCenterTurnOff();
    void disableAutomaticCenterTurnOff();
    void viewTouched(const int* params);
    void setRotateMap(bool bRotate);
    void setRotateMapOn();
    void setRotateMapOff();
    void newGpsData(gps::GpsData gpsData);
    void allGpsDataReplayed();
    bool start(device::DeviceType deviceType);
    bool startCom(bool bStart);
    bool startCom();
    bool startTcpIp(bool bStart);
    bool startTcpIp();
    bool startFile(bool bStart);
    bool startFile();
    void stop();
    void tracking(bool& bTracking);
    void lastKnownGpsData(gps::GpsData& gpsData);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void trackingStarted();
    void trackingStopped();
    void startWatchdog();
    void killWatchdog();
    void setHead(int index, int angle);
    // The active view's rotation in degrees; 0 when no view answers.
    int viewRotation();
    void closeJourneyFile();
    void writeJourney(const gps::GpsData& gpsData);
    void untickSaveBox();
    bool fromCurrentThread() const;

    GpsPositionsDlg* m_pGpsPositionsDlg = nullptr;
    SettingsDlg* m_pSettingsDlg = nullptr;
    device::ComIoParams m_comParams;
    device::TcpIpIoParams m_tcpIpParams;
    bool m_centerGpsPosition = true;
    bool m_automaticCenterTurnOff = true;
    bool m_rotateMap = true;
    int m_savedRotation = kUnset;
    std::unique_ptr<convertor::Coordinator> m_pCoordinator;
    bool m_showCoordinates = false;
    bool m_showAltitude = false;
    bool m_showTime = false;
    bool m_showDate = false;
    bool m_showSpeed = false;
    bool m_showCourse = false;
    bool m_showSatellitesCount = false;
    int m_trail = 100;
    geometry::Border m_mapBoundary;
    bool m_insideBoundary = true;
    DeviceThread* m_pDeviceThread = nullptr;
    int m_disconnectTime = 15;
    bool m_disconnectAutomatically = false;
    bool m_watchdogDone = false;
    int m_watchdogTimerId = 0;
    std::unique_ptr<filedriver::FileDriver> m_pJourneyFile;
    gps::GpsData m_labelGpsData;
    unsigned m_invalidPositionCount = 0;
    // Set while stop() ends a thread: what that thread queued before it ended is dropped.
    bool m_stopping = false;
};

} // namespace gps_qt
