#pragma once

// The dialog that edits a list of vehicle geofences in place: the name, whether the alarm is
// raised inside or outside the area, and the enabled flag of each, and (managing a vehicle's
// geofences) deletes geofences. A new geofence is edited alone, without the list and Delete.
// The caller writes the list back when the dialog is accepted.
//
// OK stays disabled while the name is empty or equals another geofence's name once blanks are
// simplified; the name itself is kept as typed.

#include "vehicles/vehicle.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tracker {

class TrackerSubsystem;

class VehicleGeofenceDlg : public QDialog {
    Q_OBJECT

public:
    VehicleGeofenceDlg(TrackerSubsystem* subsystem, std::vector<vehicles::Vehicle::Geofence>* geofences,
                       bool newGeofence, QWidget* parent);

public slots:
    void accept() override;

protected slots:
    void geofenceNameChanged();
    void geofenceChoosed(int iGeofence);
    void deleteCurrentGeofence();

private:
    void buildForm();
    // Stores the edit fields into the current geofence.
    void storeCurrent();

public:
    QLabel* m_pGeofencesLabel = nullptr;
    QComboBox* m_pGeofencesComboBox = nullptr;
    QToolButton* m_pDeleteGeofenceToolButton = nullptr;
    QLineEdit* m_pGeofenceNameLineEdit = nullptr;
    QComboBox* m_pGeofenceTypeComboBox = nullptr;
    QCheckBox* m_pGeofenceEnabledCheckBox = nullptr;
    QPushButton* m_pOkPushButton = nullptr;
    QPushButton* m_pCancelPushButton = nullptr;

private:
    [[maybe_unused]] TrackerSubsystem* m_pSubsystem;
    std::vector<vehicles::Vehicle::Geofence>* m_pGeofences;
    int m_iCurrentGeofence = -1;
    bool m_choosing = false;
};

} // namespace tracker
