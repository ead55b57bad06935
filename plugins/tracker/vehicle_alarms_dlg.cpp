/*
 * Fills a form with the alarm settings a group of vehicles has in common and writes the result
 * back to each of them on OK. The constructor reduces the vehicles' values to one per field,
 * marking disagreement with kDifferent for a mode and m_speedsDiffer for the limit. accept() uses
 * the same marks to tell which fields to skip, so the rules for loading and storing must change
 * together. Cancel goes to reject(), which writes nothing.
 */
#include "plugins/tracker/vehicle_alarms_dlg.h"

#include "vehicles/vehicle.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

namespace tracker {

VehicleAlarmsDlg::VehicleAlarmsDlg(std::vector<vehicles::Vehicle*> vehicles, QWidget* parent)
    : QDialog(parent), m_vehicles(std::move(vehicles))
{
    setObjectName(QStringLiteral("VehicleAlarmsDlg"));
    setWindowTitle(tr("Vehicle alarms"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_pInput1AlarmComboBox = new QComboBox(this);
    m_pInput1AlarmComboBox->setObjectName(QStringLiteral("m_pInput1AlarmComboBox"));
    m_pInput2AlarmComboBox = new QComboBox(this);
    m_pInput2AlarmComboBox->setObjectName(QStringLiteral("m_pInput2AlarmComboBox"));
    m_pSpeedAlarmSpinBox = new QSpinBox(this);
    m_pSpeedAlarmSpinBox->setObjectName(QStringLiteral("m_pSpeedAlarmSpinBox"));
    // The range must be set before setValue() below, since a QSpinBox stops at 99 by default and
    // would cut a higher limit. The minimum, 0, is what shows as "off".
    m_pSpeedAlarmSpinBox->setRange(0, INT_MAX);
    m_pSpeedAlarmSpinBox->setSpecialValueText(tr("off"));
    m_pSpeedUnitsLabel = new QLabel(tr("km/h"), this);
    m_pSpeedUnitsLabel->setObjectName(QStringLiteral("m_pSpeedUnitsLabel"));
    auto* speedRow = new QHBoxLayout();
    speedRow->addWidget(m_pSpeedAlarmSpinBox, 1);
    speedRow->addWidget(m_pSpeedUnitsLabel);
    form->addRow(tr("Input 1 alarm"), m_pInput1AlarmComboBox);
    form->addRow(tr("Input 2 alarm"), m_pInput2AlarmComboBox);
    form->addRow(tr("Speed alarm"), speedRow);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_pOkPushButton = new QPushButton(tr("Ok"), this);
    m_pOkPushButton->setObjectName(QStringLiteral("m_pOkPushButton"));
    m_pOkPushButton->setDefault(true);
    m_pCancelPushButton = new QPushButton(tr("Cancel"), this);
    m_pCancelPushButton->setObjectName(QStringLiteral("m_pCancelPushButton"));
    buttons->addWidget(m_pOkPushButton);
    buttons->addWidget(m_pCancelPushButton);
    layout->addLayout(buttons);

    // The first vehicle gives the values to compare with, so the list must not be empty. A mode
    // that has become kDifferent stays so: with modes 1, 2, 1 the second vehicle turns 1 into 4,
    // and the third, 1 against 4, sets 4 again.
    int input1 = m_vehicles.front()->input1Alarm();
    int input2 = m_vehicles.front()->input2Alarm();
    const unsigned speed = m_vehicles.front()->speedAlarm();
    for (const vehicles::Vehicle* vehicle : m_vehicles) {
        if (static_cast<int>(vehicle->input1Alarm()) != input1)
            input1 = kDifferent;
        if (static_cast<int>(vehicle->input2Alarm()) != input2)
            input2 = kDifferent;
        m_speedsDiffer = m_speedsDiffer || vehicle->speedAlarm() != speed;
    }
    fillModes(m_pInput1AlarmComboBox, input1);
    fillModes(m_pInput2AlarmComboBox, input2);
    m_pSpeedAlarmSpinBox->setValue(m_speedsDiffer ? 0 : static_cast<int>(std::min<unsigned>(speed, INT_MAX)));
    // Connected only after setValue(), so that loading the limit does not count as an edit by the
    // user.
    connect(m_pSpeedAlarmSpinBox, qOverload<int>(&QSpinBox::valueChanged), this, [this] { m_speedEdited = true; });
    connect(m_pOkPushButton, SIGNAL(clicked()), this, SLOT(accept()));
    connect(m_pCancelPushButton, SIGNAL(clicked()), this, SLOT(reject()));
}

void VehicleAlarmsDlg::fillModes(QComboBox* box, int value)
{
    box->addItem(tr("off"), 0);
    box->addItem(tr("on turn on"), 1);
    box->addItem(tr("on turn off"), 2);
    // The extra entry exists only where the modes differ, so it cannot be picked for vehicles that
    // agree.
    if (value == kDifferent)
        box->addItem(tr("different for each vehicle"), kDifferent);
    box->setCurrentIndex(box->findData(value));
}

void VehicleAlarmsDlg::accept()
{
    const int input1 = m_pInput1AlarmComboBox->currentData().toInt();
    const int input2 = m_pInput2AlarmComboBox->currentData().toInt();
    for (vehicles::Vehicle* vehicle : m_vehicles) {
        if (input1 != kDifferent)
            vehicle->setInput1Alarm(static_cast<vehicles::Vehicle::AlarmType>(input1));
        if (input2 != kDifferent)
            vehicle->setInput2Alarm(static_cast<vehicles::Vehicle::AlarmType>(input2));
        // Differing limits are shown as 0, and without this test OK would write that 0 to every
        // vehicle. Once the user changes the box, its value goes to all of them.
        if (!m_speedsDiffer || m_speedEdited)
            vehicle->setSpeedAlarm(static_cast<unsigned>(m_pSpeedAlarmSpinBox->value()));
    }
    QDialog::accept();
}

} // namespace tracker
