#include "plugins/tracker/vehicle_history_dlg.h"

namespace tracker {

VehicleHistoryDlg::VehicleHistoryDlg(TrackerSubsystem&, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VehicleHistoryDlg"));
}

VehicleHistoryDlg::~VehicleHistoryDlg() = default;

void VehicleHistoryDlg::xmlDocumentsChanged(bool, bool, bool) {}

} // namespace tracker
