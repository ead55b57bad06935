// The vehicles dock's alarms: a vehicle is in alarm where its geofences forbid it to be, while an
// input is in the state marked as alarming, or above its speed limit. The vehicle's item and its
// groups show a warning icon and the alarm texts; a vehicle entering alarm plays a sound once.

#include "plugins/tracker/vehicles_dlg.h"

#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_alarms_dlg.h"

#include "bss/an_application.h"
#include "sound/a_sounds_player.h"
#include "vehicles/vehicle.h"

#include <QMessageBox>
#include <QTreeWidgetItem>

namespace tracker {

namespace {

bool inputAlarm(vehicles::Vehicle::AlarmType mode, unsigned state)
{
    return (mode == vehicles::Vehicle::AlarmWhenOn && state == 1) ||
           (mode == vehicles::Vehicle::AlarmWhenOff && state == 0);
}

} // namespace

bool VehiclesDlg::itemAlarm(const QTreeWidgetItem* item)
{
    return item && item->data(0, kAlarmRole).toBool();
}

void VehiclesDlg::setItemAlarm(QTreeWidgetItem* item, bool alarm, const QString& text)
{
    // Nothing changes: the item is left alone (a fleet's positions would redraw the tree each time).
    if (itemAlarm(item) == alarm && item->data(0, kAlarmRole).isValid() && item->toolTip(0) == (alarm ? text : QString()))
        return;
    const vehicles::AVehiclesBase* object = objectOfItem(item);
    const bool vehicle = object && object->type() == vehicles::Vehicle::m_type;
    if (alarm) {
        item->setIcon(0, vehicle ? m_vehicleWarningPixmap : m_groupWarningPixmap);
        if (vehicle && !itemAlarm(item))
            if (sound::ASoundsPlayer* player = m_pSubsystem->soundsPlayer())
                player->play("vt", m_soundsPath + L"geofence.wav", sound::SoundPlayNormal);
        item->setData(0, kAlarmRole, true);
        item->setToolTip(0, text);
    } else {
        item->setIcon(0, vehicle ? m_vehiclePixmap : m_groupPixmap);
        item->setData(0, kAlarmRole, false);
        item->setToolTip(0, QString());
    }
}

void VehiclesDlg::checkVehicleAlarms(vehicles::Vehicle& vehicle)
{
    const vhl::VhlData last = vehicle.vhlDataLast(false);
    const unsigned status = last.status();
    QStringList alarms;
    // Without a coordinate the vehicle is nowhere, so it breaks no geofence.
    if (last.coordinateValid() && !vehicle.positionWithinGeofences(last.coordinate()))
        alarms.append(tr("Geofence alarm"));
    if (inputAlarm(vehicle.input1Alarm(), (status >> 2) & 0x03))
        alarms.append(tr("Input 1 alarm"));
    if (inputAlarm(vehicle.input2Alarm(), (status >> 4) & 0x03))
        alarms.append(tr("Input 2 alarm"));
    const unsigned limit = vehicle.speedAlarm();
    if (limit > 0 && last.speedValid() && last.speed() > limit)
        alarms.append(tr("Speed alarm"));
    QTreeWidgetItem* item = itemOfObject(&vehicle);
    if (!item)
        return;
    const QString text = alarms.join(QLatin1Char(','));
    setItemAlarm(item, !alarms.isEmpty(), text);
    // Each group is in alarm while any of its own children is.
    for (QTreeWidgetItem* group = item->parent(); group; group = group->parent()) {
        bool any = false;
        for (int i = 0; i < group->childCount() && !any; ++i)
            any = itemAlarm(group->child(i));
        setItemAlarm(group, any, text);
    }
}

void VehiclesDlg::editVehiclesAlarms()
{
    std::vector<vehicles::Vehicle*> vehicles = selectedVehicles(true);
    if (vehicles.empty()) {
        bss::AnApplication::messageInformation(tr("Tracking"), tr("No vehicle selected."), QMessageBox::Ok);
        return;
    }
    VehicleAlarmsDlg dialog(vehicles, nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (vehicles::Vehicle* vehicle : vehicles)
        checkVehicleAlarms(*vehicle);
}

} // namespace tracker
