/*
 * Edits a unit's settings directly in the caller's object. The constructor copies the values into
 * the widgets, and accept() copies them back group by group; cancelling leaves the object as it
 * was. Alarm modes travel as item data through select() and selected(), not as text, so the
 * translated labels do not matter.
 */
#include "thdQtVelm/vtu_settings9_dlg.h"

namespace thdqt_velm {

namespace {

// The item whose data is the value; none when no item carries it.
void select(QComboBox* list, unsigned value)
{
    // findData gives -1 for a missing value, and index -1 clears the selection: a stored mode 7
    // shows nothing, and selected() then writes it back as 0.
    list->setCurrentIndex(list->findData(value));
}

// 0 when nothing is selected.
unsigned selected(const QComboBox* list)
{
    return list->currentIndex() < 0 ? 0 : list->currentData().toUInt();
}

} // namespace

// The dialog keeps the settings pointer without owning it, so the settings must outlive the
// dialog.
VtuSettings9Dlg::VtuSettings9Dlg(thd_velm::TrackingHardwareVelmSettings* settings, bool bCableConnection,
                                 QWidget* parent)
    : QDialog(parent), m_pSettings(settings)
{
    setupUi(this);
    const thd_velm::TrackingHardwareVelmSettings& s = *m_pSettings;
    m_pGprsEnabledCheckBox->setChecked(s.m_gprsActive);
    m_pRoamingEnabledCheckBox->setChecked(s.m_roaming);
    m_pSendStoredPositionsEnabledCheckBox->setChecked(s.m_sendHistoryToServer);
    m_pSendMorePositionsOnTurnsCheckBox->setChecked(s.m_saveMorePositionsOnTurns);
    m_pMinTimeToSendPacketsSpinBox->setValue(static_cast<int>(s.m_storeMinTime));
    m_pMinDistanceToSendPacketsSpinBox->setValue(static_cast<int>(s.m_storeMinDistance));
    m_pMinOverallTimeToSendPacketsSpinBox->setValue(s.m_sendMaxInterval);

    // The data are the mode numbers kept in the settings: a label may be reworded, but its number
    // must stay.
    for (QComboBox* input : {m_pInput1AlarmComboBox, m_pInput2AlarmComboBox}) {
        input->addItem(tr("off"), 0u);
        input->addItem(tr("on turn on"), 1u);
        input->addItem(tr("on turn off"), 2u);
        input->addItem(tr("on change"), 3u);
    }
    m_pPowerAlarmComboBox->addItem(tr("off"), 0u);
    m_pPowerAlarmComboBox->addItem(tr("on power on"), 1u);
    m_pPowerAlarmComboBox->addItem(tr("on power off"), 2u);
    m_pPowerAlarmComboBox->addItem(tr("on power change"), 3u);
    // The range is set before the value, because a spin box clamps a value to the range in force.
    // At its minimum the box shows the special text, so speed 0 reads "off".
    m_pSpeedAlarmSpinBox->setRange(0, 255);
    m_pSpeedAlarmSpinBox->setSpecialValueText(tr("off"));
    // Digits are optional in this mask and the "+" is fixed. The stored number lacks the "+", so
    // one is put in front when it is shown.
    m_pAlarmSmsNumberLineEdit->setInputMask(QStringLiteral("+0000000000000000"));
    select(m_pInput1AlarmComboBox, s.m_input1AlarmMode);
    select(m_pInput2AlarmComboBox, s.m_input2AlarmMode);
    select(m_pPowerAlarmComboBox, s.m_powerAlarmMode);
    m_pSpeedAlarmSpinBox->setValue(static_cast<int>(s.m_alarmSpeed));
    m_pAlarmSmsNumberLineEdit->setText(QLatin1Char('+') + QString::fromLatin1(s.m_alarmSmsNumber));

    m_pSleepTypeComboBox->addItem(tr("standard"), 0u);
    m_pSleepTypeComboBox->addItem(tr("deep"), 1u);
    // Falling asleep may be 0, waking up is at least 1. A stored value outside the range is
    // clamped here, and accept() then writes the clamped one.
    m_pFallAsleepTimeSpinBox->setRange(0, kMaxSleepMinutes);
    m_pWakeUpTimeSpinBox->setRange(1, kMaxSleepMinutes);
    // Chosen by position, which equals the item data only because 0 was added before 1.
    m_pSleepTypeComboBox->setCurrentIndex(s.m_deepSleep ? 1 : 0);
    m_pFallAsleepTimeSpinBox->setValue(static_cast<int>(s.m_fallAsleepAfter));
    m_pWakeUpTimeSpinBox->setValue(static_cast<int>(s.m_wakeUpAfter));

    m_pAccessPointLineEdit->setText(QString::fromStdWString(s.m_accessPoint));
    m_pUserNameLineEdit->setText(QString::fromStdWString(s.m_gprsUserName));
    m_pPasswordNameLineEdit->setText(QString::fromStdWString(s.m_gprsPassword));

    // Only a cable reaches these; over the air the unit would cut its own line.
    if (!bCableConnection) {
        m_pGprsEnabledCheckBox->hide();
        m_pAccessPointGroupBox->hide();
    }
    connect(m_pOkPushButton, &QPushButton::clicked, this, &VtuSettings9Dlg::accept);
    connect(m_pCancelPushButton, &QPushButton::clicked, this, &VtuSettings9Dlg::reject);
}

void VtuSettings9Dlg::accept()
{
    thd_velm::TrackingHardwareVelmSettings& s = *m_pSettings;
    // The marks are set on every confirmation, even when the user changed nothing.
    s.m_vtu9PacketsEdited = true;
    s.m_gprsActive = m_pGprsEnabledCheckBox->isChecked();
    s.m_roaming = m_pRoamingEnabledCheckBox->isChecked();
    s.m_sendHistoryToServer = m_pSendStoredPositionsEnabledCheckBox->isChecked();
    s.m_storeMinTime = static_cast<unsigned>(m_pMinTimeToSendPacketsSpinBox->value());
    s.m_storeMinDistance = static_cast<unsigned>(m_pMinDistanceToSendPacketsSpinBox->value());
    s.m_sendMaxInterval = m_pMinOverallTimeToSendPacketsSpinBox->value();
    s.m_saveMorePositionsOnTurns = m_pSendMorePositionsOnTurnsCheckBox->isChecked();

    s.m_vtu9AlarmsEdited = true;
    s.m_input1AlarmMode = selected(m_pInput1AlarmComboBox);
    s.m_input2AlarmMode = selected(m_pInput2AlarmComboBox);
    s.m_powerAlarmMode = selected(m_pPowerAlarmComboBox);
    s.m_alarmSpeed = static_cast<unsigned>(m_pSpeedAlarmSpinBox->value());
    // Drops the mask's "+": "+123" is stored as "123", and an editor left empty, which reads "+",
    // as an empty string.
    s.m_alarmSmsNumber = m_pAlarmSmsNumberLineEdit->text().mid(1).toLatin1().toStdString();

    s.m_vtu9SleepEdited = true;
    s.m_deepSleep = selected(m_pSleepTypeComboBox) != 0;
    s.m_fallAsleepAfter = static_cast<unsigned>(m_pFallAsleepTimeSpinBox->value());
    s.m_wakeUpAfter = static_cast<unsigned>(m_pWakeUpTimeSpinBox->value());

    s.m_vtu9AccessPointEdited = true;
    s.m_accessPoint = m_pAccessPointLineEdit->text().toStdWString();
    s.m_gprsUserName = m_pUserNameLineEdit->text().toStdWString();
    s.m_gprsPassword = m_pPasswordNameLineEdit->text().toStdWString();
    // Comes last, since it ends exec() in actionFinalize, which then returns the send action.
    QDialog::accept();
}

} // namespace thdqt_velm
