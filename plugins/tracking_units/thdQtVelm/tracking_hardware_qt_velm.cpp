/*
 * Puts questions to the user before and after a unit's actions. actionsPrepare asks once for a
 * whole batch and either cancels it or passes it on to the base class; actionFinalize looks at a
 * single action and may name a follow-up for the same vehicle. The settings dialogs edit the
 * object held by the vehicle, so a confirmed edit is already in it when the follow-up is returned.
 */
#include "thdQtVelm/tracking_hardware_qt_velm.h"

#include "bss/an_application.h"
#include "common/date_time.h"
#include "common/version.h"
#include "vehicles/vehicle.h"
#include "thdQtVelm/vtu_download_history_dlg.h"
#include "thdQtVelm/vtu_settings9_dlg.h"
#include "thdQtVelm/vtu_settings_dlg.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

namespace thdqt_velm {

namespace {

// The false goes straight back as the result of actionsPrepare, so a declined batch is not queued.
bool cancelAll(const std::vector<thd::VehicleAction*>& actions)
{
    for (thd::VehicleAction* action : actions)
        action->setStatus(thd::actionCancelled);
    return false;
}

} // namespace

TrackingHardwareQtVelm::TrackingHardwareQtVelm() = default;

TrackingHardwareQtVelm::~TrackingHardwareQtVelm() = default;

std::uint64_t TrackingHardwareQtVelm::packHistoryStart(const velm::DateTime& start)
{
    // The date is widened before the shift, which would otherwise push it out of its word: date 2
    // and time 3 give 2 * 4294967296 + 3 = 8589934595.
    return static_cast<std::uint64_t>(start.date().value()) << 32 | start.time().value();
}

bool TrackingHardwareQtVelm::actionsPrepare(std::vector<thd::VehicleAction*> actions)
{
    if (actions.empty())
        return false;
    // The batch holds one action for every selected vehicle: the first speaks for all.
    const std::string id = actions.front()->name();
    if (id == actionIdDownloadHistoryFrom()) {
        VtuDownloadHistoryDlg dialog(nullptr);
        if (dialog.exec() != QDialog::Accepted)
            return cancelAll(actions);
        const std::uint64_t start = packHistoryStart(dialog.m_historyStart);
        for (thd::VehicleAction* action : actions)
            action->setUserDataUbig(start);
    } else if (id == actionIdActivateOutput()) {
        const int answer = bss::AnApplication::messageQuestion(
            tr("Tracking"), tr("Do you really want to activate the output?"), QMessageBox::Yes, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return cancelAll(actions);
    }
    return thd::ATrackingHardware::actionsPrepare(std::move(actions));
}

// Null means no follow-up: for any other action, a fetch that did not finish, settings of another
// type, or a cancelled dialog.
const thd::TrackingHardwareActionDefinition* TrackingHardwareQtVelm::actionFinalize(thd::VehicleAction& action)
{
    if (action.name() != actionIdUnitSettingsFetch() || action.status() != thd::actionFinished)
        return nullptr;
    vehicles::Vehicle& vehicle = action.vehicle();
    auto* settings = dynamic_cast<thd_velm::TrackingHardwareVelmSettings*>(vehicle.hardwareSettings());
    if (!settings)
        return nullptr;
    const velm::Version firmware = vehicle.firmwareVersion();
    const velm::Version nine(9, 0, 0);
    std::unique_ptr<QDialog> dialog;
    // 9.0.0 itself counts as new, while 8.9.9 gets the older dialog. Only the new one is told
    // whether the unit is on a COM port.
    if (firmware == nine || firmware > nine)
        dialog = std::make_unique<VtuSettings9Dlg>(settings, action.deviceType() == device::DeviceTypeCom,
                                                   QApplication::activeWindow());
    else
        dialog = std::make_unique<VtuSettingsDlg>(settings, QApplication::activeWindow());
    const bool accepted = dialog->exec() == QDialog::Accepted;
    dialog.reset();
    if (!accepted || !vehicle.hardware())
        return nullptr;
    return vehicle.hardware()->actionDefinition(actionIdUnitSettingsSend());
}

} // namespace thdqt_velm
