#pragma once

// The "Vehicle History" output dock: the days of a vehicle's history and their journeys.

#include <QWidget>

namespace tracker {

class TrackerSubsystem;

class VehicleHistoryDlg : public QWidget {
    Q_OBJECT

public:
    explicit VehicleHistoryDlg(TrackerSubsystem& subsystem, QWidget* parent = nullptr);
    ~VehicleHistoryDlg() override;

public slots:
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged);
};

} // namespace tracker
