#include "plugins/tracker/remote_commands_history_dlg.h"

namespace tracker {

RemoteCommandsHistoryDlg::RemoteCommandsHistoryDlg(TrackerSubsystem&, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RemoteCommandsHistoryDlg"));
}

RemoteCommandsHistoryDlg::~RemoteCommandsHistoryDlg() = default;

void RemoteCommandsHistoryDlg::xmlDocumentsChanged(bool, bool, bool) {}

} // namespace tracker
