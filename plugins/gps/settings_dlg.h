#pragma once

// The page "GPS" of the settings dialog: the receiver's serial port and line, the TCP/IP source,
// the silence after which tracking stops or asks, the rows of the positions panel, the replay's
// speed and gap cap, the trail and what the position's label shows. It shows the "/GPS" keys of
// the settings document and writes them back when the dialog applies its pages.

#include "plugins/gps/gps_export.h"

#include "ui_settings_dlg.h"

#include <QWidget>

namespace beacon {
class Doc;
}

namespace gps_qt {

class GPS_EXPORT SettingsDlg : public QWidget, public Ui_SettingsUI {
    Q_OBJECT

public:
    SettingsDlg(beacon::Doc* settings, QWidget* parent = nullptr);
    ~SettingsDlg() override;

    // Why the port field cannot be stored; empty when it can (an empty field or 0: no port).
    QString serverPortProblem() const;

protected slots:
    void replayAccelerationTypeChanged();
    void skipGapsTypeChanged();
    void disconnectChanged();

public slots:
    void applyChanges();

private:
    void fillCombos();
    void readSettings();

    beacon::Doc* m_pDoc;
};

} // namespace gps_qt
