#include "plugins/tracker/connection_terminal_dlg.h"

namespace tracker {

ConnectionTerminalDlg::ConnectionTerminalDlg(TrackerSubsystem&, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConnectionTerminalDlg"));
}

ConnectionTerminalDlg::~ConnectionTerminalDlg() = default;

void ConnectionTerminalDlg::xmlDocumentsChanged(bool, bool, bool) {}

} // namespace tracker
