#pragma once

// The "Remote communication" output dock: the commands sent to navigation units and their replies.

#include <QWidget>

namespace tracker {

class TrackerSubsystem;

class RemoteCommandsHistoryDlg : public QWidget {
    Q_OBJECT

public:
    explicit RemoteCommandsHistoryDlg(TrackerSubsystem& subsystem, QWidget* parent = nullptr);
    ~RemoteCommandsHistoryDlg() override;

public slots:
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged);
};

} // namespace tracker
