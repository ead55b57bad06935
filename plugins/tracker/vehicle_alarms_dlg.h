#pragma once

// The alarm settings of the selected vehicles: the input 1 and input 2 alarm modes and the speed
// limit. Where the vehicles differ, a mode shows "different for each vehicle" and a limit "off";
// what the user leaves so keeps each vehicle's own value.

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace vehicles {
class Vehicle;
}

namespace tracker {

class VehicleAlarmsDlg : public QDialog {
    Q_OBJECT

public:
    // The value of a mode that differs between the vehicles.
    static constexpr int kDifferent = 4;

    VehicleAlarmsDlg(std::vector<vehicles::Vehicle*> vehicles, QWidget* parent);

    QComboBox* input1() const { return m_pInput1AlarmComboBox; }
    QComboBox* input2() const { return m_pInput2AlarmComboBox; }
    QSpinBox* speed() const { return m_pSpeedAlarmSpinBox; }

protected slots:
    void accept() override;

private:
    void fillModes(QComboBox* box, int value);

    std::vector<vehicles::Vehicle*> m_vehicles;
    QComboBox* m_pInput1AlarmComboBox;
    QComboBox* m_pInput2AlarmComboBox;
    QSpinBox* m_pSpeedAlarmSpinBox;
    QLabel* m_pSpeedUnitsLabel;
    QPushButton* m_pOkPushButton;
    QPushButton* m_pCancelPushButton;
    // The limits differed when the dialog opened; untouched, they stay each vehicle's own.
    bool m_speedsDiffer = false;
    bool m_speedEdited = false;
};

} // namespace tracker
