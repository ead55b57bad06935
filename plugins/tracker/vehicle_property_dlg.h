#pragma once

// The small dialog in which the user names a new vehicle property, its default value and its
// scope (all vehicles, the vehicle's hardware, or the vehicle alone). It refuses an empty name
// and one the vehicles manager already defines; the caller reads the fields after acceptance.

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vehicles {
class VehiclesManager;
}

namespace tracker {

class VehiclePropertyDlg : public QDialog {
    Q_OBJECT

public:
    // hardware: whether the vehicle has a known hardware, which a property may belong to.
    VehiclePropertyDlg(vehicles::VehiclesManager* manager, bool hardware, QWidget* parent);

    QRadioButton* m_pAllVehiclesPropertyRadioButton = nullptr;
    QRadioButton* m_pHardwarePropertyRadioButton = nullptr;
    QRadioButton* m_pCurrentVehiclePropertyRadioButton = nullptr;
    QLineEdit* m_pPropertyNameLineEdit = nullptr;
    QLineEdit* m_pPropertyDefaultValueLineEdit = nullptr;
    QPushButton* m_pOkButton = nullptr;
    QPushButton* m_pCancelButton = nullptr;

protected slots:
    void accept() override;

private:
    vehicles::VehiclesManager* m_pManager;
};

} // namespace tracker
