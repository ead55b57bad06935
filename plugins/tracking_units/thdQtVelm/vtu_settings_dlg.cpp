/*
 * Edits a unit's settings in groups, each of which the user can include or leave out. load() fills
 * the widgets from the caller's settings object; accept() first has serverSettingsFit() check the
 * server address and port, then copies back only the groups whose box is checked and sets the
 * edited mark of each. A group left unchecked keeps both its old values and its old mark. Small
 * helpers turn widgets into numbers, alarm modes and narrow strings, and they settle what odd
 * input becomes.
 */
#include "thdQtVelm/vtu_settings_dlg.h"

#include "bss/an_application.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>

namespace thdqt_velm {

namespace {

// Input alarm modes: 1 on turning on, 2 on turning off, anything else never (written as 0).
void showInputMode(unsigned mode, QRadioButton* on, QRadioButton* off, QRadioButton* never)
{
    (mode == 1 ? on : mode == 2 ? off : never)->setChecked(true);
}

// With neither button checked the mode is 0. A stored mode 5 is therefore shown as never and
// becomes 0 once its group is written.
unsigned inputMode(const QRadioButton* on, const QRadioButton* off)
{
    return on->isChecked() ? 1 : off->isChecked() ? 2 : 0;
}

// Text that is no number gives 0.
std::int32_t signedNumber(const QLineEdit* edit)
{
    // A decimal point or a value beyond 32 bits also makes the text no number: "12.5" gives 0, not
    // 12.
    return edit->text().trimmed().toInt();
}

// A minus sign makes the text no number here, so "-5" gives 0.
unsigned unsignedNumber(const QLineEdit* edit)
{
    return edit->text().trimmed().toUInt();
}

// A masked edit holding nothing but the mask's own characters (a "+" alone) is empty, so that an
// empty phone number stays empty.
std::string ascii(const QLineEdit* edit)
{
    // With a mask, "+" alone becomes an empty string while "+123" stays "+123", its plus included.
    // Without a mask the text is returned as it stands.
    const QString text = edit->text();
    if (!edit->inputMask().isEmpty() &&
        std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        return {};
    return text.toLatin1().toStdString();
}

// The length is passed along, so a zero byte inside the string does not cut the text short.
QString fromAscii(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// The dialog only borrows the settings, which must outlive it. setupUi comes before load(),
// because it creates the widgets that load() fills.
VtuSettingsDlg::VtuSettingsDlg(thd_velm::TrackingHardwareVelmSettings* settings, QWidget* parent)
    : QDialog(parent), m_pSettings(settings)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());
    load();
    connect(m_pOkPushButton, &QPushButton::clicked, this, &VtuSettingsDlg::accept);
    connect(m_pCancelPushButton, &QPushButton::clicked, this, &VtuSettingsDlg::reject);
}

// Fills the widgets of every group, whether or not the group will be written. The boxes that
// decide about writing are not touched here and keep the state the form gives them.
void VtuSettingsDlg::load()
{
    const thd_velm::TrackingHardwareVelmSettings& s = *m_pSettings;
    // A spin box clamps what it is given to its own range, so a stored value outside it is shown
    // changed, and is saved changed if the group is written.
    m_pStoringPositionsMinTimeSpinBox->setValue(static_cast<int>(s.m_storeMinTime));
    m_pStoringPositionsMinDistanceSpinBox->setValue(static_cast<int>(s.m_storeMinDistance));
    m_pStoringPositionsMinSpeedSpinBox->setValue(static_cast<int>(s.m_storeMinSpeed));

    m_pGeofenceActiveCheckBox->setChecked(s.m_globalGeofenceActive);
    // Coordinates are shown as the whole numbers stored, with no conversion to degrees, and
    // signedNumber() reads them back in the same form.
    m_pGeofenceLatitudeLineEdit->setText(QString::number(s.m_globalGeofenceLatitude));
    m_pGeofenceLongitudeLineEdit->setText(QString::number(s.m_globalGeofenceLongitude));
    m_pGeofenceRadiusLineEdit->setText(QString::number(s.m_globalGeofenceRadius));
    (s.m_globalGeofenceAlarmOnEnter ? m_pAlarmEnteringAreaRadioButton : m_pAlarmLeavingAreaRadioButton)
        ->setChecked(true);
    m_pGeofenceSMSNumberLineEdit->setText(fromAscii(s.m_globalGeofenceSmsNumber));
    m_pGeofenceTextLineEdit->setText(QString::fromStdWString(s.m_globalGeofenceText));

    m_pAlarmGeofenceActiveCheckBox->setChecked(s.m_localGeofenceActive);
    m_pAlarmGeofenceRadiusLineEdit->setText(QString::number(s.m_localGeofenceRadius));
    m_pAlarmGeofenceSMSNumberLineEdit->setText(fromAscii(s.m_localGeofenceSmsNumber));
    m_pAlarmGeofenceTextLineEdit->setText(QString::fromStdWString(s.m_localGeofenceText));
    m_pAlarmGeofenceOffWhenInput1OnCheckBox->setChecked(s.m_localGeofenceOffWhenInput1On);

    m_pAlarmOnPowerOffCheckBox->setChecked(s.m_alarmOnPowerOff);
    m_pAlarmOnGpsDisconnectCheckBox->setChecked(s.m_alarmOnGpsDisconnect);
    showInputMode(s.m_input1AlarmMode, m_pAlarmOnInput1OnRadioButton, m_pAlarmOnInput1OffRadioButton,
                  m_pAlarmOnInput1NeverRadioButton);
    showInputMode(s.m_input2AlarmMode, m_pAlarmOnInput2OnRadioButton, m_pAlarmOnInput2OffRadioButton,
                  m_pAlarmOnInput2NeverRadioButton);
    // Whether the alarm is on and its speed are two settings here, so the speed survives while the
    // alarm is off. The dialog for firmware 9 has no such switch and shows speed 0 as off.
    m_pAlarmOnSpeedAboveCheckBox->setChecked(s.m_speedAlarmOn);
    m_pAlarmMinSpeedSpinBox->setValue(static_cast<int>(s.m_alarmSpeed));

    m_pGprsActiveCheckBox->setChecked(s.m_gprsActive);
    m_pRoamingCheckBox->setChecked(s.m_roaming);
    m_pSendHistoryToGprsServerCheckBox->setChecked(s.m_sendHistoryToServer);
    m_pAccessPointLineEdit->setText(QString::fromStdWString(s.m_accessPoint));
    m_pUserNameLineEdit->setText(QString::fromStdWString(s.m_gprsUserName));
    m_pPasswordNameLineEdit->setText(QString::fromStdWString(s.m_gprsPassword));
    m_pHostServerIpLineEdit->setText(fromAscii(s.m_hostServerIp));
    m_pHostServerPortLineEdit->setText(QString::number(s.m_hostServerPort));

    m_pMinTimeToSendPacketsSpinBox->setValue(static_cast<int>(s.m_sendMinTime));
    m_pMinDistanceToSendPacketsSpinBox->setValue(s.m_sendMinDistance);
    m_pMinAngleToSendPacketsSpinBox->setValue(static_cast<int>(s.m_sendMinAngle));
    m_pMinSpeedToSendPacketsSpinBox->setValue(static_cast<int>(s.m_sendMinSpeed));
    m_pMinOverallTimeToSendPacketsSpinBox->setValue(s.m_sendMaxInterval);
    m_pTimeToWaitForValidGpsDataCheckBox->setChecked(s.m_validGpsWaitOn);
    m_pTimeToWaitForValidGpsDataSpinBox->setValue(s.m_validGpsWaitTime);
    m_pSendInvalidGpsPositionsCheckBox->setChecked(s.m_sendInvalidPositions);

    m_pFallAsleepAfterMinutesSpinBox->setValue(static_cast<int>(s.m_fallAsleepAfter));
    m_pFallAsleepSensitivityLevelSpinBox->setValue(static_cast<int>(s.m_fallAsleepSensitivity));
    m_pStayAwakeSpeedSpinBox->setValue(static_cast<int>(s.m_stayAwakeSpeed));
    m_pWakeUpSensitivityLevelSpinBox->setValue(static_cast<int>(s.m_wakeUpSensitivity));

    // This box is a setting in itself, unlike the group boxes around it, which only choose what
    // accept() writes.
    m_pFilterIncommingCallsGroupBox->setChecked(s.m_filterIncomingCalls);
    m_pFilterPhoneNumber1LineEdit->setText(fromAscii(s.m_allowedNumber1));
    m_pFilterPhoneNumber2LineEdit->setText(fromAscii(s.m_allowedNumber2));
    m_pFilterPhoneNumber3LineEdit->setText(fromAscii(s.m_allowedNumber3));
    m_pAnswerAllCallsCheckBox->setChecked(s.m_answerAllCalls);
    m_pModemAnswerTimeoutSpinBox->setValue(static_cast<int>(s.m_modemAnswerTimeout));

    m_pSensorThreshold1SpinBox->setValue(static_cast<int>(s.m_sensorThreshold1));
    m_pSensorThreshold1TimeSpinBox->setValue(static_cast<int>(s.m_sensorThreshold1Time));
    m_pSensorThreshold2SpinBox->setValue(static_cast<int>(s.m_sensorThreshold2));
    m_pSensorThreshold2TimeSpinBox->setValue(static_cast<int>(s.m_sensorThreshold2Time));
    m_pSensorPeriodSpinBox->setValue(s.m_sensorPeriod);
    m_pSensorActivityLevelSpinBox->setValue(static_cast<int>(s.m_sensorActivityLevel));
}

// True when accept() may go on. When the server group is not to be written its fields are not
// looked at, so a bad address there does not block the other groups. Otherwise the first problem
// found is shown, the address before the port, and the dialog stays open.
bool VtuSettingsDlg::serverSettingsFit()
{
    if (!m_pGprsServerGroupBox->isChecked())
        return true;
    QString problem;
    const QStringList parts = m_pHostServerIpLineEdit->text().split(QLatin1Char('.'));
    bool addressFits = parts.size() == 4;
    for (const QString& part : parts) {
        bool ok = false;
        // Text that is no number converts to 0, which would pass the limit, so ok is tested as
        // well. It is tested last, because toUInt sets it first. Once one part fails, the later
        // ones are not converted.
        addressFits = addressFits && part.toUInt(&ok) <= 255 && ok;
    }
    if (!addressFits)
        problem = tr("The host server IP must be four numbers from 0 to 255.");
    else if (unsignedNumber(m_pHostServerPortLineEdit) > 65535)
        problem = tr("The host server port must lie between 0 and 65535.");
    if (problem.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Warning, windowTitle(), problem, QMessageBox::Ok, this);
    bss::AnApplication::execMessageBox(box);
    // The page is brought to the front before the focus is set, so the edit is visible when it
    // gets the cursor. addressFits tells which of the two edits is at fault.
    m_pVtuSettingsWidget->setCurrentWidget(TabPage);
    (addressFits ? m_pHostServerPortLineEdit : m_pHostServerIpLineEdit)->setFocus();
    return false;
}

// The check runs before the first write, so a refused address or port leaves the settings
// untouched, including the groups that have nothing to do with the server.
void VtuSettingsDlg::accept()
{
    if (!serverSettingsFit())
        return;
    thd_velm::TrackingHardwareVelmSettings& s = *m_pSettings;
    if (m_pStoringPositionsGroupBox->isChecked()) {
        // The pattern of every group below: the mark is set together with the values and is not
        // cleared here, so a mark already set when the dialog opened stays.
        s.m_storingHistoryEdited = true;
        s.m_storeMinTime = static_cast<unsigned>(m_pStoringPositionsMinTimeSpinBox->value());
        s.m_storeMinDistance = static_cast<unsigned>(m_pStoringPositionsMinDistanceSpinBox->value());
        s.m_storeMinSpeed = static_cast<unsigned>(m_pStoringPositionsMinSpeedSpinBox->value());
    }
    if (m_pGeofenceGroupBox->isChecked()) {
        s.m_globalGeofenceEdited = true;
        // The fence's own switch is a value inside the group. To turn a fence off, the group must
        // be checked and this box unchecked; leaving the group unchecked changes nothing.
        s.m_globalGeofenceActive = m_pGeofenceActiveCheckBox->isChecked();
        s.m_globalGeofenceLatitude = signedNumber(m_pGeofenceLatitudeLineEdit);
        s.m_globalGeofenceLongitude = signedNumber(m_pGeofenceLongitudeLineEdit);
        s.m_globalGeofenceRadius = unsignedNumber(m_pGeofenceRadiusLineEdit);
        // Only the entering button is read, so false stands for an alarm on leaving.
        s.m_globalGeofenceAlarmOnEnter = m_pAlarmEnteringAreaRadioButton->isChecked();
        s.m_globalGeofenceSmsNumber = ascii(m_pGeofenceSMSNumberLineEdit);
        s.m_globalGeofenceText = m_pGeofenceTextLineEdit->text().toStdWString();
    }
    if (m_pAlarmGeofenceGroupBox->isChecked()) {
        // This fence has its own mark and its own number and text, so it can be written without
        // the one above, and the other way round.
        s.m_localGeofenceEdited = true;
        s.m_localGeofenceActive = m_pAlarmGeofenceActiveCheckBox->isChecked();
        s.m_localGeofenceRadius = unsignedNumber(m_pAlarmGeofenceRadiusLineEdit);
        s.m_localGeofenceSmsNumber = ascii(m_pAlarmGeofenceSMSNumberLineEdit);
        s.m_localGeofenceText = m_pAlarmGeofenceTextLineEdit->text().toStdWString();
        s.m_localGeofenceOffWhenInput1On = m_pAlarmGeofenceOffWhenInput1OnCheckBox->isChecked();
    }
    if (m_pAlarmsGroupBox->isChecked()) {
        s.m_alarmsEdited = true;
        s.m_alarmOnPowerOff = m_pAlarmOnPowerOffCheckBox->isChecked();
        s.m_alarmOnGpsDisconnect = m_pAlarmOnGpsDisconnectCheckBox->isChecked();
        // The never button need not be read: it is what remains when the other two are off.
        s.m_input1AlarmMode = inputMode(m_pAlarmOnInput1OnRadioButton, m_pAlarmOnInput1OffRadioButton);
        s.m_input2AlarmMode = inputMode(m_pAlarmOnInput2OnRadioButton, m_pAlarmOnInput2OffRadioButton);
        s.m_speedAlarmOn = m_pAlarmOnSpeedAboveCheckBox->isChecked();
        s.m_alarmSpeed = static_cast<unsigned>(m_pAlarmMinSpeedSpinBox->value());
    }
    // The same box that serverSettingsFit() tested, so an address written here has four parts from
    // 0 to 255 and the port is at most 65535.
    if (m_pGprsServerGroupBox->isChecked()) {
        s.m_gprsServerEdited = true;
        s.m_gprsActive = m_pGprsActiveCheckBox->isChecked();
        s.m_roaming = m_pRoamingCheckBox->isChecked();
        s.m_sendHistoryToServer = m_pSendHistoryToGprsServerCheckBox->isChecked();
        s.m_accessPoint = m_pAccessPointLineEdit->text().toStdWString();
        s.m_gprsUserName = m_pUserNameLineEdit->text().toStdWString();
        s.m_gprsPassword = m_pPasswordNameLineEdit->text().toStdWString();
        s.m_hostServerIp = ascii(m_pHostServerIpLineEdit);
        // An empty port field is stored as 0.
        s.m_hostServerPort = unsignedNumber(m_pHostServerPortLineEdit);
    }
    if (m_pPacketsGroupBox->isChecked()) {
        s.m_gprsPacketsEdited = true;
        s.m_sendMinTime = static_cast<unsigned>(m_pMinTimeToSendPacketsSpinBox->value());
        s.m_sendMinDistance = m_pMinDistanceToSendPacketsSpinBox->value();
        s.m_sendMinAngle = static_cast<unsigned>(m_pMinAngleToSendPacketsSpinBox->value());
        s.m_sendMinSpeed = static_cast<unsigned>(m_pMinSpeedToSendPacketsSpinBox->value());
        s.m_sendMaxInterval = m_pMinOverallTimeToSendPacketsSpinBox->value();
        // The wait time is stored even when the wait is switched off, so it is still there when
        // the wait is switched on again.
        s.m_validGpsWaitOn = m_pTimeToWaitForValidGpsDataCheckBox->isChecked();
        s.m_validGpsWaitTime = m_pTimeToWaitForValidGpsDataSpinBox->value();
        s.m_sendInvalidPositions = m_pSendInvalidGpsPositionsCheckBox->isChecked();
    }
    if (m_pSleepSettingsGroupBox->isChecked()) {
        // The dialog for firmware 9 writes m_fallAsleepAfter too but marks it with
        // m_vtu9SleepEdited, so the two marks must not be mixed up.
        s.m_sleepEdited = true;
        s.m_fallAsleepAfter = static_cast<unsigned>(m_pFallAsleepAfterMinutesSpinBox->value());
        s.m_fallAsleepSensitivity = static_cast<unsigned>(m_pFallAsleepSensitivityLevelSpinBox->value());
        s.m_stayAwakeSpeed = static_cast<unsigned>(m_pStayAwakeSpeedSpinBox->value());
        s.m_wakeUpSensitivity = static_cast<unsigned>(m_pWakeUpSensitivityLevelSpinBox->value());
    }
    if (m_pDataCallsSettingsGroupBox->isChecked()) {
        s.m_dataCallsFilterEdited = true;
        // The inner box supplies the filter switch, while the outer one decides about writing. The
        // three numbers are stored even with the filter off.
        s.m_filterIncomingCalls = m_pFilterIncommingCallsGroupBox->isChecked();
        s.m_allowedNumber1 = ascii(m_pFilterPhoneNumber1LineEdit);
        s.m_allowedNumber2 = ascii(m_pFilterPhoneNumber2LineEdit);
        s.m_allowedNumber3 = ascii(m_pFilterPhoneNumber3LineEdit);
        s.m_answerAllCalls = m_pAnswerAllCallsCheckBox->isChecked();
        s.m_modemAnswerTimeout = static_cast<unsigned>(m_pModemAnswerTimeoutSpinBox->value());
    }
    if (m_pSensorFilterSettingsGroupBox->isChecked()) {
        // One mark covers both thresholds with their times, the period and the activity level, so
        // they are written together or not at all.
        s.m_sensorFilterEdited = true;
        s.m_sensorThreshold1 = static_cast<unsigned>(m_pSensorThreshold1SpinBox->value());
        s.m_sensorThreshold1Time = static_cast<unsigned>(m_pSensorThreshold1TimeSpinBox->value());
        s.m_sensorThreshold2 = static_cast<unsigned>(m_pSensorThreshold2SpinBox->value());
        s.m_sensorThreshold2Time = static_cast<unsigned>(m_pSensorThreshold2TimeSpinBox->value());
        s.m_sensorPeriod = m_pSensorPeriodSpinBox->value();
        s.m_sensorActivityLevel = static_cast<unsigned>(m_pSensorActivityLevelSpinBox->value());
    }
    // Closes the dialog as accepted even when no group was checked; the settings are then
    // unchanged, but the caller still goes on as after any confirmation.
    QDialog::accept();
}

} // namespace thdqt_velm
