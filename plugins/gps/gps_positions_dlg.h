#pragma once

// The output panel "GPS Positions": the latest fixes, newest at the top and one row per second
// (the sentences of one second fill one row), and the buttons of the tracking state: start a
// receiver or a replay when idle; stop and "save to file" while tracking a receiver; a position
// slider, stop and pause while replaying. Every action calls back into the GPS subsystem.

#include "plugins/gps/gps_export.h"
#include "plugins/gps/gps_types.h"

#include "ui_gps_positions_dlg.h"

#include <QWidget>

namespace gps_qt {

class GpsSubsystem;

class GPS_EXPORT GpsPositionsDlg : public QWidget, public Ui_GpsPositionsUI {
    Q_OBJECT

public:
    enum Column { ColSignal, ColDate, ColTime, ColLatitude, ColLongitude, ColAltitude, ColSpeed, ColCourse,
                  ColSatellites, ColLatitudeValue, ColLongitudeValue, ColumnCount };

    GpsPositionsDlg(GpsSubsystem* subsystem, QWidget* parent = nullptr);
    ~GpsPositionsDlg() override;

    // 0 idle, 3 or 5 a receiver, 2 a replay; any other kind leaves the page.
    void showButtonsPage(int deviceType);
    void clearPositions();
    // Follows the replay without jumping in it.
    void setReplayPosition(int percent);
    void addGpsData(const gps::GpsData& gpsData);
    void setMaxPositions(int count) { m_maxPositions = count; }
    int maxPositions() const { return m_maxPositions; }
    bool saveToFileChecked() const;
    void setSaveToFileChecked(bool checked);

    // A coordinate in milliseconds of arc as "+050°30'0.000\"".
    static QString coordinateText(int value);

public slots:
    void hide();
    void startTracking();
    void stopTracking();
    void startReplay();
    void pauseContinueReplay();
    void saveToFileStatusChanged();
    void moveReplayFilePointer(int percent);

private:
    GpsSubsystem* m_pSubsystem;
    gps::GpsData m_lastGpsData;
    int m_maxPositions = 100;
};

} // namespace gps_qt
