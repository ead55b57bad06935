#pragma once

// The settings of a unit with firmware 9.0.0 or later: data packets, alarms, sleep and the GPRS
// access point. Confirming writes every value and marks all four groups; over a modem or the
// GPRS server the switch for GPRS and the access point are hidden and written back as loaded.

#include "thd_velm/tracking_hardware_velm_settings.h"
#include "ui_vtu_settings9.h"

#include <QDialog>

namespace thdqt_velm {

class VtuSettings9Dlg : public QDialog, public Ui::VtuSettings9UI {
    Q_OBJECT

public:
    VtuSettings9Dlg(thd_velm::TrackingHardwareVelmSettings* settings, bool bCableConnection, QWidget* parent);

    // The longest sleep time the unit's settings frame carries in its one-byte form.
    static constexpr int kMaxSleepMinutes = 13608;

public slots:
    void accept() override;

private:
    thd_velm::TrackingHardwareVelmSettings* m_pSettings;
};

} // namespace thdqt_velm
