#pragma once

// The settings of a unit with firmware below 9.0.0, on three tabs. Every group of settings is a
// checkable group that starts unticked; confirming writes only the ticked groups into the record
// and marks them changed, so the send that follows takes the other groups as the unit has them.

#include "thd_velm/tracking_hardware_velm_settings.h"
#include "ui_vtu_settings.h"

#include <QDialog>

namespace thdqt_velm {

class VtuSettingsDlg : public QDialog, public Ui::VtuSettingsUI {
    Q_OBJECT

public:
    VtuSettingsDlg(thd_velm::TrackingHardwareVelmSettings* settings, QWidget* parent);

public slots:
    // Keeps the dialog open, with a warning, while the ticked server settings hold a port or an
    // address part the unit cannot carry.
    void accept() override;

private:
    void load();
    bool serverSettingsFit();

    thd_velm::TrackingHardwareVelmSettings* m_pSettings;
};

} // namespace thdqt_velm
