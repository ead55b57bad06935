#pragma once

// The "Connection Terminal" output dock: the lines of every connection and action.

#include <QWidget>

namespace tracker {

class TrackerSubsystem;

class ConnectionTerminalDlg : public QWidget {
    Q_OBJECT

public:
    explicit ConnectionTerminalDlg(TrackerSubsystem& subsystem, QWidget* parent = nullptr);
    ~ConnectionTerminalDlg() override;

public slots:
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged);
};

} // namespace tracker
