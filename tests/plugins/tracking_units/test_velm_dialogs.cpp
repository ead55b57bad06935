// The built-in unit's dialogs as the tracker meets them: each control of the two settings dialogs
// against its value in the unit's settings record, both ways; the questions before a history
// download or an output activation; the settings dialog of the unit's firmware after a fetch and
// the send that follows its confirmation; and the plug-in's exports.

#include "bss/an_application.h"
#include "tests/thd_velm/velm_hardware_fixture.h"
#include "thdQtVelm/tracking_hardware_qt_velm.h"
#include "thdQtVelm/vtu_download_history_dlg.h"
#include "thdQtVelm/vtu_settings9_dlg.h"
#include "thdQtVelm/vtu_settings_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLibrary>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using thd_velm::TrackingHardwareVelmSettings;
using thdqt_velm::TrackingHardwareQtVelm;
using thdqt_velm::VtuDownloadHistoryDlg;
using thdqt_velm::VtuSettings9Dlg;
using thdqt_velm::VtuSettingsDlg;
using Settings = TrackingHardwareVelmSettings;

namespace {

// The overload follows the field's declared type, so one row table can hold fields of many types.
// A narrower integer such as std::uint16_t promotes to int and lands in the int version, with the
// same digits.
std::string text(unsigned v)
{
    return std::to_string(v);
}
std::string text(int v)
{
    return std::to_string(v);
}
// Without an overload of its own a bool would promote to int and read "1", which would never match
// the "true" and "false" of the row tables.
std::string text(bool v)
{
    return v ? "true" : "false";
}
std::string text(const std::string& v)
{
    return v;
}
// The result is UTF-8, so it compares equal to the plain literals of the tables, such as "Ωmega".
std::string text(const std::wstring& v)
{
    return QString::fromStdWString(v).toStdString();
}

// One control and its record value: what the control shows for the fixture record, what the
// test puts into it, and what the record then holds.
struct Row {
    // Object name of the widget, which control() looks up at run time; a renamed widget fails the
    // test instead of the build.
    const char* control;
    const char* loaded;
    // Handed to put(), which converts it for the kind of control.
    const char* edited;
    // Differs from the edited text where the dialog changes the input on the way: "420123456789"
    // is stored as "+420123456789", and "north" as latitude 0.
    const char* stored;
    // Reads one member and renders it with text(), so fields of different types are compared as
    // strings.
    std::function<std::string(const Settings&)> value;
};
// Has no capture and names the member at compile time; the member's type then picks the text()
// overload.
#define VALUE(member) [](const Settings& s) { return text(s.member); }

// What a control shows, as text: numbers, "true"/"false" for ticks, the item's data of a list
// ("none" when nothing is selected).
std::string shown(const QWidget* w)
{
    // Takes the number and not the displayed text, because a spin box may show words for a value:
    // speed 0 reads "off" in the firmware 9 dialog but is "0" here.
    if (const auto* spin = qobject_cast<const QSpinBox*>(w))
        return std::to_string(spin->value());
    // Covers check boxes and radio buttons alike, as both derive from QAbstractButton.
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return text(button->isChecked());
    // A checkable group box is not a QAbstractButton, so it needs a branch of its own.
    if (const auto* group = qobject_cast<const QGroupBox*>(w))
        return text(group->isChecked());
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text().toStdString();
    // The item's data is compared rather than its caption, so a deep sleep of true shows as "1". A
    // record value that no item carries leaves nothing selected and gives "none".
    if (const auto* list = qobject_cast<const QComboBox*>(w))
        return list->currentIndex() < 0 ? "none" : list->currentData().toString().toStdString();
    // No row expects this text, so a control of an unhandled type fails checkLoaded().
    return "?";
}

// The counterpart of shown(): takes the same text forms and sets the control from code, which also
// works while the control is disabled.
void put(QWidget* w, const QString& value)
{
    // Text that is not a number converts to 0, so "none" asks a list for the item whose data is 0.
    // QSpinBox::setValue limits the number to the control's range, so the value that arrives can
    // differ from the one in the row.
    if (auto* spin = qobject_cast<QSpinBox*>(w))
        spin->setValue(value.toInt());
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setChecked(value == "true");
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setChecked(value == "true");
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(value);
    else if (auto* list = qobject_cast<QComboBox*>(w))
        list->setCurrentIndex(list->findData(value.toUInt()));
}

// Every value of a record that the dialogs show, and the changed flags.
std::string snapshot(const Settings& s, const std::vector<Row>& rows)
{
    // The semicolon keeps neighbouring values apart, so 1 and 12 cannot read like 11 and 2. Only
    // the fields named in the rows take part; a change to another field goes unnoticed here.
    std::string out;
    for (const Row& row : rows)
        out += row.value(s) + ";";
    // Thirteen digits in this fixed order, for the flags of both dialogs. A flag set by the wrong
    // dialog therefore also makes two snapshots differ.
    for (bool flag : {s.m_storingHistoryEdited, s.m_globalGeofenceEdited, s.m_localGeofenceEdited, s.m_alarmsEdited,
                      s.m_gprsServerEdited, s.m_gprsPacketsEdited, s.m_sleepEdited, s.m_dataCallsFilterEdited,
                      s.m_sensorFilterEdited, s.m_vtu9PacketsEdited, s.m_vtu9AlarmsEdited, s.m_vtu9SleepEdited,
                      s.m_vtu9AccessPointEdited})
        out += flag ? "1" : "0";
    return out;
}

// A record as a unit with firmware below 9 might report it: every value distinct.
Settings olderUnit()
{
    // These values are repeated as text in the loaded column of olderRows(), so a change here
    // needs the same change there.
    Settings s;
    s.m_storeMinTime = 11;
    s.m_storeMinDistance = 12;
    s.m_storeMinSpeed = 13;
    s.m_globalGeofenceActive = true;
    s.m_globalGeofenceAlarmOnEnter = false;
    // Negative, to check that the sign survives the way into the line edit.
    s.m_globalGeofenceLatitude = -180000;
    s.m_globalGeofenceLongitude = 51000000;
    s.m_globalGeofenceRadius = 750;
    s.m_globalGeofenceSmsNumber = "+420601234567";
    s.m_globalGeofenceText = L"Zóna opuštěna";
    s.m_localGeofenceActive = false;
    s.m_localGeofenceOffWhenInput1On = true;
    s.m_localGeofenceRadius = 250;
    s.m_localGeofenceSmsNumber = "+420607654321";
    s.m_localGeofenceText = L"Local alarm";
    s.m_alarmOnPowerOff = true;
    s.m_alarmOnGpsDisconnect = false;
    s.m_input1AlarmMode = 2;
    s.m_input2AlarmMode = 3; // "on change" has no button here: shown as never
    s.m_speedAlarmOn = true;
    s.m_alarmSpeed = 90;
    s.m_gprsActive = true;
    s.m_roaming = false;
    s.m_sendHistoryToServer = true;
    s.m_accessPoint = L"internet.fleet";
    s.m_gprsUserName = L"dispatch";
    s.m_gprsPassword = L"s3cret";
    s.m_hostServerIp = "192.168.1.10";
    s.m_hostServerPort = 5555;
    s.m_sendMinTime = 21;
    s.m_sendMinDistance = 22;
    s.m_sendMinAngle = 23;
    s.m_sendMinSpeed = 24;
    s.m_sendMaxInterval = 25;
    // Off while the time below is set: the dialog still has to show 26 beside the unticked box.
    s.m_validGpsWaitOn = false;
    s.m_validGpsWaitTime = 26;
    s.m_sendInvalidPositions = true;
    s.m_fallAsleepAfter = 31;
    s.m_fallAsleepSensitivity = 32;
    s.m_stayAwakeSpeed = 33;
    s.m_wakeUpSensitivity = 34;
    s.m_filterIncomingCalls = true;
    s.m_allowedNumber1 = "+420111111111";
    // An empty number appears in its line edit as a lone "+".
    s.m_allowedNumber2 = "";
    s.m_allowedNumber3 = "+420333333333";
    s.m_answerAllCalls = false;
    s.m_modemAnswerTimeout = 41;
    s.m_sensorThreshold1 = 51;
    s.m_sensorThreshold1Time = 52;
    s.m_sensorThreshold2 = 53;
    s.m_sensorThreshold2Time = 54;
    s.m_sensorPeriod = 55;
    s.m_sensorActivityLevel = 56;
    return s;
}

const std::vector<Row>& olderRows()
{
    // Built once and shared by reference. Radio button rows only put "true", since a checked
    // button of an exclusive group cannot be unticked directly; the stored column then holds the
    // mode that button stands for, such as 2 for input 1. The radius row uses 4294967295, the
    // largest 32-bit unsigned value. Switches like the geofence's active box are edited to false
    // while the fields beside them must still be stored.
    static const std::vector<Row> rows = {
        {"m_pStoringPositionsMinTimeSpinBox", "11", "65535", "65535", VALUE(m_storeMinTime)},
        {"m_pStoringPositionsMinDistanceSpinBox", "12", "0", "0", VALUE(m_storeMinDistance)},
        {"m_pStoringPositionsMinSpeedSpinBox", "13", "255", "255", VALUE(m_storeMinSpeed)},
        {"m_pGeofenceActiveCheckBox", "true", "false", "false", VALUE(m_globalGeofenceActive)},
        {"m_pGeofenceLatitudeLineEdit", "-180000", "north", "0", VALUE(m_globalGeofenceLatitude)},
        {"m_pGeofenceLongitudeLineEdit", "51000000", "-7", "-7", VALUE(m_globalGeofenceLongitude)},
        {"m_pGeofenceRadiusLineEdit", "750", "4294967295", "4294967295", VALUE(m_globalGeofenceRadius)},
        {"m_pAlarmEnteringAreaRadioButton", "false", "true", "true", VALUE(m_globalGeofenceAlarmOnEnter)},
        {"m_pGeofenceSMSNumberLineEdit", "+420601234567", "420123456789", "+420123456789",
         VALUE(m_globalGeofenceSmsNumber)},
        {"m_pGeofenceTextLineEdit", "Zóna opuštěna", "Ωmega", "Ωmega", VALUE(m_globalGeofenceText)},
        {"m_pAlarmGeofenceActiveCheckBox", "false", "true", "true", VALUE(m_localGeofenceActive)},
        {"m_pAlarmGeofenceRadiusLineEdit", "250", "1000", "1000", VALUE(m_localGeofenceRadius)},
        {"m_pAlarmGeofenceSMSNumberLineEdit", "+420607654321", "42", "+42", VALUE(m_localGeofenceSmsNumber)},
        {"m_pAlarmGeofenceTextLineEdit", "Local alarm", "Gate", "Gate", VALUE(m_localGeofenceText)},
        {"m_pAlarmGeofenceOffWhenInput1OnCheckBox", "true", "false", "false", VALUE(m_localGeofenceOffWhenInput1On)},
        {"m_pAlarmOnPowerOffCheckBox", "true", "false", "false", VALUE(m_alarmOnPowerOff)},
        {"m_pAlarmOnGpsDisconnectCheckBox", "false", "true", "true", VALUE(m_alarmOnGpsDisconnect)},
        {"m_pAlarmOnInput1OffRadioButton", "true", "true", "2", VALUE(m_input1AlarmMode)},
        {"m_pAlarmOnInput2NeverRadioButton", "true", "true", "0", VALUE(m_input2AlarmMode)},
        {"m_pAlarmOnSpeedAboveCheckBox", "true", "false", "false", VALUE(m_speedAlarmOn)},
        {"m_pAlarmMinSpeedSpinBox", "90", "130", "130", VALUE(m_alarmSpeed)},
        {"m_pGprsActiveCheckBox", "true", "false", "false", VALUE(m_gprsActive)},
        {"m_pRoamingCheckBox", "false", "true", "true", VALUE(m_roaming)},
        {"m_pSendHistoryToGprsServerCheckBox", "true", "false", "false", VALUE(m_sendHistoryToServer)},
        {"m_pAccessPointLineEdit", "internet.fleet", "apn.example", "apn.example", VALUE(m_accessPoint)},
        {"m_pUserNameLineEdit", "dispatch", "night", "night", VALUE(m_gprsUserName)},
        {"m_pPasswordNameLineEdit", "s3cret", "n3w", "n3w", VALUE(m_gprsPassword)},
        {"m_pHostServerIpLineEdit", "192.168.1.10", "10.0.0.7", "10.0.0.7", VALUE(m_hostServerIp)},
        {"m_pHostServerPortLineEdit", "5555", "6000", "6000", VALUE(m_hostServerPort)},
        {"m_pMinTimeToSendPacketsSpinBox", "21", "61", "61", VALUE(m_sendMinTime)},
        {"m_pMinDistanceToSendPacketsSpinBox", "22", "62", "62", VALUE(m_sendMinDistance)},
        {"m_pMinAngleToSendPacketsSpinBox", "23", "63", "63", VALUE(m_sendMinAngle)},
        {"m_pMinSpeedToSendPacketsSpinBox", "24", "64", "64", VALUE(m_sendMinSpeed)},
        {"m_pMinOverallTimeToSendPacketsSpinBox", "25", "65", "65", VALUE(m_sendMaxInterval)},
        {"m_pTimeToWaitForValidGpsDataCheckBox", "false", "true", "true", VALUE(m_validGpsWaitOn)},
        {"m_pTimeToWaitForValidGpsDataSpinBox", "26", "66", "66", VALUE(m_validGpsWaitTime)},
        {"m_pSendInvalidGpsPositionsCheckBox", "true", "false", "false", VALUE(m_sendInvalidPositions)},
        {"m_pFallAsleepAfterMinutesSpinBox", "31", "71", "71", VALUE(m_fallAsleepAfter)},
        {"m_pFallAsleepSensitivityLevelSpinBox", "32", "72", "72", VALUE(m_fallAsleepSensitivity)},
        {"m_pStayAwakeSpeedSpinBox", "33", "73", "73", VALUE(m_stayAwakeSpeed)},
        {"m_pWakeUpSensitivityLevelSpinBox", "34", "74", "74", VALUE(m_wakeUpSensitivity)},
        {"m_pFilterIncommingCallsGroupBox", "true", "false", "false", VALUE(m_filterIncomingCalls)},
        {"m_pFilterPhoneNumber1LineEdit", "+420111111111", "", "", VALUE(m_allowedNumber1)},
        {"m_pFilterPhoneNumber2LineEdit", "+", "420222222222", "+420222222222", VALUE(m_allowedNumber2)},
        {"m_pFilterPhoneNumber3LineEdit", "+420333333333", "+420333333333", "+420333333333", VALUE(m_allowedNumber3)},
        {"m_pAnswerAllCallsCheckBox", "false", "true", "true", VALUE(m_answerAllCalls)},
        {"m_pModemAnswerTimeoutSpinBox", "41", "81", "81", VALUE(m_modemAnswerTimeout)},
        {"m_pSensorThreshold1SpinBox", "51", "91", "91", VALUE(m_sensorThreshold1)},
        {"m_pSensorThreshold1TimeSpinBox", "52", "92", "92", VALUE(m_sensorThreshold1Time)},
        {"m_pSensorThreshold2SpinBox", "53", "93", "93", VALUE(m_sensorThreshold2)},
        {"m_pSensorThreshold2TimeSpinBox", "54", "94", "94", VALUE(m_sensorThreshold2Time)},
        {"m_pSensorPeriodSpinBox", "55", "95", "95", VALUE(m_sensorPeriod)},
        {"m_pSensorActivityLevelSpinBox", "56", "96", "96", VALUE(m_sensorActivityLevel)},
    };
    return rows;
}

// The nine boxes whose tick decides whether their controls are written at all; each has one
// changed flag in the record. The group box for filtering incoming calls is left out because its
// tick is itself a stored value and so has a row.
const char* const kOlderGroups[] = {
    "m_pStoringPositionsGroupBox", "m_pGeofenceGroupBox",          "m_pAlarmGeofenceGroupBox",
    "m_pAlarmsGroupBox",           "m_pGprsServerGroupBox",        "m_pPacketsGroupBox",
    "m_pSleepSettingsGroupBox",    "m_pDataCallsSettingsGroupBox", "m_pSensorFilterSettingsGroupBox"};

// A record as a unit with firmware 9 might report it.
Settings firmware9Unit()
{
    // Repeated as text in the loaded column of firmware9Rows(). Fields without a row there keep
    // the defaults of Settings.
    Settings s;
    s.m_gprsActive = true;
    s.m_roaming = true;
    s.m_sendHistoryToServer = false;
    s.m_storeMinTime = 11;
    s.m_storeMinDistance = 12;
    s.m_sendMaxInterval = 13;
    s.m_saveMorePositionsOnTurns = false;
    s.m_input1AlarmMode = 5; // no item carries it
    s.m_input2AlarmMode = 3;
    s.m_powerAlarmMode = 2;
    // Shown by the spin box as "off", while shown() still reads the number 0.
    s.m_alarmSpeed = 0;
    // Kept without the leading plus, which the dialog must add for display: the row expects
    // "+420777123456".
    s.m_alarmSmsNumber = "420777123456";
    s.m_deepSleep = true;
    s.m_fallAsleepAfter = 0;
    s.m_wakeUpAfter = 120;
    s.m_accessPoint = L"internet.fleet";
    s.m_gprsUserName = L"dispatch";
    s.m_gprsPassword = L"s3cret";
    return s;
}

const std::vector<Row>& firmware9Rows()
{
    // Some control names match the older dialog but belong to other fields: the minimum time to
    // send packets is m_storeMinTime here and m_sendMinTime there, so rows cannot be copied
    // between the tables. Three rows store something other than what was put in: a fall-asleep
    // time of 20000 ends as 13608, a wake-up time of 0 as 1, and the input 1 list, put to "none",
    // as mode 0.
    static const std::vector<Row> rows = {
        {"m_pGprsEnabledCheckBox", "true", "false", "false", VALUE(m_gprsActive)},
        {"m_pRoamingEnabledCheckBox", "true", "false", "false", VALUE(m_roaming)},
        {"m_pSendStoredPositionsEnabledCheckBox", "false", "true", "true", VALUE(m_sendHistoryToServer)},
        {"m_pMinTimeToSendPacketsSpinBox", "11", "61", "61", VALUE(m_storeMinTime)},
        {"m_pMinDistanceToSendPacketsSpinBox", "12", "62", "62", VALUE(m_storeMinDistance)},
        {"m_pMinOverallTimeToSendPacketsSpinBox", "13", "63", "63", VALUE(m_sendMaxInterval)},
        {"m_pSendMorePositionsOnTurnsCheckBox", "false", "true", "true", VALUE(m_saveMorePositionsOnTurns)},
        {"m_pInput1AlarmComboBox", "none", "none", "0", VALUE(m_input1AlarmMode)},
        {"m_pInput2AlarmComboBox", "3", "1", "1", VALUE(m_input2AlarmMode)},
        {"m_pPowerAlarmComboBox", "2", "3", "3", VALUE(m_powerAlarmMode)},
        {"m_pSpeedAlarmSpinBox", "0", "120", "120", VALUE(m_alarmSpeed)},
        {"m_pAlarmSmsNumberLineEdit", "+420777123456", "", "", VALUE(m_alarmSmsNumber)},
        {"m_pSleepTypeComboBox", "1", "0", "false", VALUE(m_deepSleep)},
        {"m_pFallAsleepTimeSpinBox", "0", "20000", "13608", VALUE(m_fallAsleepAfter)},
        {"m_pWakeUpTimeSpinBox", "120", "0", "1", VALUE(m_wakeUpAfter)},
        {"m_pAccessPointLineEdit", "internet.fleet", "apn.example", "apn.example", VALUE(m_accessPoint)},
        {"m_pUserNameLineEdit", "dispatch", "night", "night", VALUE(m_gprsUserName)},
        {"m_pPasswordNameLineEdit", "s3cret", "n3w", "n3w", VALUE(m_gprsPassword)},
    };
    return rows;
}

// Searches the whole widget tree below the dialog. It reports a missing control with EXPECT,
// because ASSERT cannot be used in a function that returns a value, and returns null so that
// callers skip that row and go on with the rest.
QWidget* control(QDialog& dialog, const char* name)
{
    auto* w = dialog.findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
}

void checkLoaded(QDialog& dialog, const std::vector<Row>& rows)
{
    for (const Row& row : rows)
        if (QWidget* w = control(dialog, row.control))
            EXPECT_EQ(shown(w), row.loaded) << row.control;
}

// Edits in table order and decodes UTF-8, which the accented and Greek texts need. Disabled
// controls take the values too, so the test can fill groups that are not ticked.
void editAll(QDialog& dialog, const std::vector<Row>& rows)
{
    for (const Row& row : rows)
        if (QWidget* w = control(dialog, row.control))
            put(w, QString::fromUtf8(row.edited));
}

// Looks at the record alone, so it belongs after the dialog was accepted.
void checkStored(const Settings& s, const std::vector<Row>& rows)
{
    for (const Row& row : rows)
        EXPECT_EQ(row.value(s), row.stored) << row.control;
}

// Leaves the widget visible afterwards. The directory macro has to be a string literal, since it
// is joined with "/" at compile time.
void savePicture(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(ORBISK_DIALOG_PICTURES_DIR));
    widget.show();
    // Lets the pending show and layout events run, so that the grab sees the finished dialog.
    QApplication::processEvents();
    widget.grab().save(QStringLiteral(ORBISK_DIALOG_PICTURES_DIR "/") + name);
}

// Answers the next modal dialog of the class once it shows; counts every dialog answered.
int g_dialogsShown = 0;
// Call it before the code that opens the dialog: that code blocks in the dialog's own event loop,
// and the timer fires inside it. The first look comes at once, then up to 500 more at 5 ms steps,
// so it waits about 2.5 seconds before it stops without answering or counting.
template <class Dialog> void answerDialog(std::function<void(Dialog&)> answer, int tries = 500)
{
    QTimer::singleShot(tries == 500 ? 0 : 5, [answer, tries] {
        // Visibility matters because a dialog object of the same class may exist without being
        // shown.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<Dialog*>(w); dialog && dialog->isVisible()) {
                // Counted before the answer, which may close the dialog. The return below ends the
                // polling, so one call answers one dialog; a second dialog needs a second call.
                ++g_dialogsShown;
                answer(*dialog);
                return;
            }
        if (tries > 0)
            answerDialog<Dialog>(answer, tries - 1);
    });
}

// Answers message boxes with a chosen button for as long as it lives and records each question.
// Its state is static, so two living objects would share one button and one list.
class QuestionAnswers {
public:
    explicit QuestionAnswers(int button)
    {
        // Both statics are set before the answerer is installed, so no question meets the state of
        // an earlier test.
        s_button = button;
        s_asked.clear();
        // The lambda captures nothing and reads s_button at each question, so a test can switch
        // the answer halfway by assigning the static.
        bss::AnApplication::setMessageAnswerer([](QMessageBox& box) {
            // Title and text are joined with a bar, so one comparison checks both, as in
            // "Tracking|Do you really want to activate the output?".
            s_asked.append(box.windowTitle() + QLatin1Char('|') + box.text());
            return s_button;
        });
    }
    // Takes the answerer away again, so the next test does not inherit this one's answers.
    ~QuestionAnswers() { bss::AnApplication::setMessageAnswerer(nullptr); }
    static inline int s_button = 0;
    static inline QStringList s_asked;
};

} // namespace

// Goes through the four ways the dialog can end: confirmed with no group ticked, ticked but
// unedited, ticked and edited, and cancelled. Each block starts from a fresh record, so no result
// leaks into the next.
TEST(VtuSettingsDialog, ShowsEveryValueAndWritesOnlyTickedGroups)
{
    const std::vector<Row>& rows = olderRows();
    {
        // Unticked groups write nothing: confirming leaves the record as the fetch left it.
        Settings s = olderUnit();
        // The dialog keeps working on this record through the pointer, so the record is declared
        // first and outlives it.
        VtuSettingsDlg dialog(&s, nullptr);
        checkLoaded(dialog, rows);
        for (const char* group : kOlderGroups) {
            auto* box = dialog.findChild<QGroupBox*>(QString::fromLatin1(group));
            // Stops the test here, because the next line dereferences the box.
            ASSERT_TRUE(box) << group;
            EXPECT_FALSE(box->isChecked()) << group;
        }
        auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("m_pPasswordNameLineEdit"));
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        // A checkable group box disables its children while it is unticked, so one control of the
        // first group is enough to see this.
        EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("m_pStoringPositionsMinTimeSpinBox"))->isEnabled());
        savePicture(dialog, QStringLiteral("vtu_settings.png"));
        // The settings are spread over tabs; each is brought to the front before its picture is
        // taken.
        dialog.m_pVtuSettingsWidget->setCurrentIndex(1);
        savePicture(dialog, QStringLiteral("vtu_settings_gprs.png"));
        dialog.m_pVtuSettingsWidget->setCurrentIndex(2);
        savePicture(dialog, QStringLiteral("vtu_settings_advanced.png"));
        // The controls now hold new values although their groups are unticked. The unchanged
        // snapshot below thus proves that the tick is checked on confirming, not merely that the
        // user could not type.
        editAll(dialog, rows);
        dialog.m_pOkPushButton->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(snapshot(s, rows), snapshot(olderUnit(), rows));
    }
    {
        // Ticked without an edit: the same values again, the groups marked changed.
        Settings s = olderUnit();
        VtuSettingsDlg dialog(&s, nullptr);
        for (const char* group : kOlderGroups)
            dialog.findChild<QGroupBox*>(QString::fromLatin1(group))->setChecked(true);
        dialog.accept();
        Settings expected = olderUnit();
        // The one value that changes without an edit: mode 3 has no button, was shown as never,
        // and is written back as 0.
        expected.m_input2AlarmMode = 0;
        // Nine flags for the nine ticked groups. The four vtu9 flags stay false in the expected
        // record, so the snapshot also catches this dialog setting one of them.
        expected.m_storingHistoryEdited = expected.m_globalGeofenceEdited = expected.m_localGeofenceEdited = true;
        expected.m_alarmsEdited = expected.m_gprsServerEdited = expected.m_gprsPacketsEdited = true;
        expected.m_sleepEdited = expected.m_dataCallsFilterEdited = expected.m_sensorFilterEdited = true;
        EXPECT_EQ(snapshot(s, rows), snapshot(expected, rows));
    }
    {
        // Ticked and edited: every control reaches its value.
        Settings s = olderUnit();
        VtuSettingsDlg dialog(&s, nullptr);
        for (const char* group : kOlderGroups)
            dialog.findChild<QGroupBox*>(QString::fromLatin1(group))->setChecked(true);
        editAll(dialog, rows);
        dialog.accept();
        checkStored(s, rows);
        // checkStored() looks only at values, so a sample of the flags is checked here. The vtu9
        // flags belong to the firmware 9 dialog and must stay clear.
        EXPECT_TRUE(s.m_sensorFilterEdited && s.m_dataCallsFilterEdited && s.m_storingHistoryEdited);
        EXPECT_FALSE(s.m_vtu9PacketsEdited);
    }
    {
        // Cancel writes nothing.
        Settings s = olderUnit();
        VtuSettingsDlg dialog(&s, nullptr);
        // The group is ticked and a value changed, so that confirming would have written 33; only
        // the cancel keeps the record as it was.
        dialog.m_pAlarmsGroupBox->setChecked(true);
        dialog.m_pAlarmMinSpeedSpinBox->setValue(33);
        dialog.m_pCancelPushButton->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(snapshot(s, rows), snapshot(olderUnit(), rows));
    }
}

// Each refused case breaks one rule: a port one above the largest 16-bit value, an address part
// above 255, and an address with three parts instead of four.
TEST(VtuSettingsDialog, RefusesAServerTheUnitCannotCarry)
{
    const struct {
        const char* ip;
        const char* port;
        bool accepted;
    } cases[] = {
        {"10.0.0.7", "65535", true},
        {"10.0.0.7", "65536", false},
        {"10.0.256.7", "5555", false},
        {"10.0.7", "5555", false},
    };
    for (const auto& c : cases) {
        // Must exist before accept(), since a refusal asks through a message box that would
        // otherwise wait for a user.
        QuestionAnswers answers(QMessageBox::Ok);
        Settings s = olderUnit();
        VtuSettingsDlg dialog(&s, nullptr);
        dialog.m_pGprsServerGroupBox->setChecked(true);
        dialog.m_pHostServerIpLineEdit->setText(QString::fromLatin1(c.ip));
        dialog.m_pHostServerPortLineEdit->setText(QString::fromLatin1(c.port));
        dialog.accept();
        // A refused accept() leaves the dialog's result at its initial value, which is not
        // Accepted.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.ip << ":" << c.port;
        EXPECT_EQ(QuestionAnswers::s_asked.isEmpty(), c.accepted) << c.ip << ":" << c.port;
        // A refusal must leave the record untouched: no changed flag, and still the fixture's
        // address.
        EXPECT_EQ(s.m_gprsServerEdited, c.accepted);
        EXPECT_EQ(s.m_hostServerIp, c.accepted ? c.ip : "192.168.1.10");
    }
}

TEST(VtuSettings9Dialog, WritesEveryValueAndHidesWhatOnlyACableReaches)
{
    const std::vector<Row>& rows = firmware9Rows();
    {
        Settings s = firmware9Unit();
        // The second argument says whether the unit is on the cable; true shows every control,
        // including those for the access point.
        VtuSettings9Dlg dialog(&s, true, nullptr);
        checkLoaded(dialog, rows);
        EXPECT_EQ(dialog.m_pSpeedAlarmSpinBox->text(), "off");
        EXPECT_EQ(dialog.m_pPasswordNameLineEdit->echoMode(), QLineEdit::Password);
        // The list item with data 3, the mode that has no button in the older dialog.
        EXPECT_EQ(dialog.m_pInput2AlarmComboBox->currentText(), "on change");
        savePicture(dialog, QStringLiteral("vtu_settings9.png"));
        editAll(dialog, rows);
        dialog.m_pOkPushButton->click();
        checkStored(s, rows);
        // There are no groups to tick in this dialog: one confirmation marks all four of its parts
        // changed. The older alarms flag stays clear although alarm values were written.
        EXPECT_TRUE(s.m_vtu9PacketsEdited && s.m_vtu9AlarmsEdited && s.m_vtu9SleepEdited && s.m_vtu9AccessPointEdited);
        EXPECT_FALSE(s.m_alarmsEdited);
    }
    {
        // Over the air: hidden, and written back as loaded. An empty SMS number shows the plus sign.
        Settings s = firmware9Unit();
        s.m_alarmSmsNumber.clear();
        VtuSettings9Dlg dialog(&s, false, nullptr);
        // A child of a window that was never shown counts as not visible, so without this call the
        // two checks below would pass whatever the dialog hides.
        dialog.show();
        EXPECT_FALSE(dialog.m_pGprsEnabledCheckBox->isVisible());
        EXPECT_FALSE(dialog.m_pAccessPointGroupBox->isVisible());
        EXPECT_EQ(dialog.m_pAlarmSmsNumberLineEdit->text(), "+");
        dialog.accept();
        // The hidden controls were still loaded, and confirming writes them back. Had they been
        // left empty, the unit's password and access point would be wiped.
        EXPECT_TRUE(s.m_gprsActive);
        EXPECT_EQ(s.m_gprsPassword, L"s3cret");
        EXPECT_EQ(s.m_accessPoint, L"internet.fleet");
        // The lone plus sign shown for an empty number must turn back into an empty string and not
        // be stored as "+".
        EXPECT_EQ(s.m_alarmSmsNumber, "");
        // Mode 5 matched no item, so nothing was selected, and confirming writes 0.
        EXPECT_EQ(s.m_input1AlarmMode, 0u);
    }
    {
        Settings s = firmware9Unit();
        VtuSettings9Dlg dialog(&s, true, nullptr);
        // Every control is changed first, so the equal snapshots show that reject() drops real
        // edits.
        editAll(dialog, rows);
        dialog.reject();
        EXPECT_EQ(snapshot(s, rows), snapshot(firmware9Unit(), rows));
    }
}

TEST(VtuDownloadHistoryDialog, StartsTodayAtMidnightWithoutSeconds)
{
    VtuDownloadHistoryDlg dialog(nullptr);
    const QDateTime shown = dialog.m_pHistoryStartDateTimeEdit->dateTime();
    EXPECT_EQ(shown, QDateTime(QDate::currentDate(), QTime(0, 0)));
    EXPECT_FALSE(dialog.m_pHistoryStartDateTimeEdit->displayFormat().contains(QLatin1Char('s')));
    EXPECT_TRUE(dialog.m_pHistoryStartDateTimeEdit->displayFormat().contains(QStringLiteral("mm")));
    // A format without seconds must come back unchanged; in the next one only ":ss" goes, and the
    // AM/PM marker behind it stays.
    EXPECT_EQ(VtuDownloadHistoryDlg::withoutSeconds(QStringLiteral("dd.MM.yyyy HH:mm")), "dd.MM.yyyy HH:mm");
    EXPECT_EQ(VtuDownloadHistoryDlg::withoutSeconds(QStringLiteral("yyyy-MM-dd h:mm:ss AP")), "yyyy-MM-dd h:mm AP");
    // The start stays invalid until the dialog is confirmed, which lets a caller tell a cancel
    // from a chosen time; the edit field shows a time from the beginning.
    EXPECT_FALSE(dialog.m_historyStart.valid());
    savePicture(dialog, QStringLiteral("vtu_download_history.png"));
    dialog.m_pCancelPushButton->click();
    EXPECT_FALSE(dialog.m_historyStart.valid());
}

// Members are built in declaration order: the unit takes the hardware by reference, so m_hw must
// come first. They are destroyed in reverse, actions before the unit and the hardware.
class QtVelmHardware : public ::testing::Test {
protected:
    // Returns plain pointers while m_actions keeps ownership. They stay valid until the test ends,
    // even when a later batch makes the vector grow, because only the owning pointers move.
    std::vector<thd::VehicleAction*> batch(const std::string& id, std::size_t count = 1)
    {
        std::vector<thd::VehicleAction*> out;
        for (std::size_t i = 0; i < count; ++i) {
            // The actions go over the serial device type, which is why the firmware 9 dialog shows
            // its access point group later on.
            m_actions.push_back(m_unit.action(m_hw, id, device::DeviceTypeCom));
            out.push_back(m_actions.back().get());
        }
        return out;
    }

    QtVelmHardware() { m_unit.vehicle.setHardware(&m_hw); }

    TrackingHardwareQtVelm m_hw;
    velm_fixture::UnitVehicle m_unit{m_hw};
    std::vector<std::unique_ptr<thd::VehicleAction>> m_actions;
};

TEST_F(QtVelmHardware, AsksBeforeQueuingAndCancelsTheBatchOnNo)
{
    // The counter is global and keeps its value between tests, so each test that checks it starts
    // from zero.
    g_dialogsShown = 0;
    QuestionAnswers answers(QMessageBox::No);
    // An empty batch has nothing to queue and is refused without a question.
    EXPECT_FALSE(m_hw.actionsPrepare({}));
    EXPECT_TRUE(m_hw.actionsPrepare(batch("locate")));
    EXPECT_TRUE(m_hw.actionsPrepare(batch("deactivate_output", 2)));
    EXPECT_TRUE(QuestionAnswers::s_asked.isEmpty());

    // One download question for the whole batch; its start goes to every action.
    auto downloads = batch("download_history_from", 2);
    // Armed before actionsPrepare(), which does not return until the dialog is closed.
    answerDialog<VtuDownloadHistoryDlg>([](VtuDownloadHistoryDlg& dialog) {
        dialog.m_pHistoryStartDateTimeEdit->setDateTime(QDateTime(QDate(2010, 3, 15), QTime(8, 30)));
        dialog.m_pOkPushButton->click();
    });
    EXPECT_TRUE(m_hw.actionsPrepare(downloads));
    EXPECT_EQ(g_dialogsShown, 1);
    // The chosen start packed into hex fields: 07DA is 2010, 03 the month, 0F the 15th, 08 the
    // hour and 1E the 30 minutes. Both actions must carry it although only one dialog was shown.
    for (thd::VehicleAction* action : downloads)
        EXPECT_EQ(action->userDataUbig(), 0x07DA030F00081E00u);

    downloads = batch("download_history_from", 2);
    answerDialog<VtuDownloadHistoryDlg>([](VtuDownloadHistoryDlg& dialog) { dialog.m_pCancelPushButton->click(); });
    EXPECT_FALSE(m_hw.actionsPrepare(downloads));
    // Cancelling the one dialog cancels the whole batch, and no start time may have been left on
    // any of its actions.
    for (thd::VehicleAction* action : downloads) {
        EXPECT_EQ(action->status(), thd::actionCancelled);
        EXPECT_EQ(action->userDataUbig(), 0u);
    }

    auto outputs = batch("activate_output", 3);
    EXPECT_FALSE(m_hw.actionsPrepare(outputs));
    // The list holds exactly one entry for three actions, so the question is asked per batch. The
    // history dialogs above added nothing, as they are not message boxes.
    EXPECT_EQ(QuestionAnswers::s_asked, QStringList{"Tracking|Do you really want to activate the output?"});
    for (thd::VehicleAction* action : outputs)
        EXPECT_EQ(action->status(), thd::actionCancelled);
    // Changes the answer of the object already installed; the next question is met with Yes.
    QuestionAnswers::s_button = QMessageBox::Yes;
    outputs = batch("activate_output", 1);
    EXPECT_TRUE(m_hw.actionsPrepare(outputs));
    EXPECT_EQ(outputs.front()->status(), thd::actionExecuting);
}

TEST_F(QtVelmHardware, AFetchOpensTheDialogOfTheUnitsFirmwareAndItsConfirmationSends)
{
    g_dialogsShown = 0;
    // A fetch that failed, or another action, opens nothing.
    auto failed = batch("unit_settings_fetch").front();
    failed->setStatus(thd::actionTimeout);
    // A null result means that no further action follows this one.
    EXPECT_EQ(m_hw.actionFinalize(*failed), nullptr);
    auto locate = batch("locate").front();
    locate->setStatus(thd::actionFinished);
    EXPECT_EQ(m_hw.actionFinalize(*locate), nullptr);
    EXPECT_EQ(g_dialogsShown, 0);

    auto fetch = batch("unit_settings_fetch").front();
    fetch->setStatus(thd::actionFinished);
    // The lowest version that gets the firmware 9 dialog; 8.9.9 further down is just below it and
    // gets the older one.
    m_unit.vehicle.setFirmwareVersion(velm::Version(9, 0, 0));
    answerDialog<VtuSettings9Dlg>([](VtuSettings9Dlg& dialog) {
        EXPECT_TRUE(dialog.m_pAccessPointGroupBox->isVisibleTo(&dialog)); // over the serial cable
        dialog.m_pWakeUpTimeSpinBox->setValue(45);
        dialog.m_pOkPushButton->click();
    });
    // Blocks until the dialog is answered, then returns the definition of the action to run next;
    // the send itself is not carried out here.
    const thd::TrackingHardwareActionDefinition* next = m_hw.actionFinalize(*fetch);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->name(), "unit_settings_send");
    // The edit has reached the unit's own record by the time the send is named.
    EXPECT_EQ(m_unit.settings().m_wakeUpAfter, 45u);
    EXPECT_EQ(g_dialogsShown, 1);

    m_unit.vehicle.setFirmwareVersion(velm::Version(8, 9, 9));
    // A cancel must end the chain: the same finished fetch now gives no follow-up action, although
    // the dialog was shown and counted.
    answerDialog<VtuSettingsDlg>([](VtuSettingsDlg& dialog) { dialog.m_pCancelPushButton->click(); });
    EXPECT_EQ(m_hw.actionFinalize(*fetch), nullptr);
    EXPECT_EQ(g_dialogsShown, 2);
}

TEST(ThdQtVelmPlugin, ExportsTheBuiltInUnit)
{
    // Loaded from the directory of the test program, so the plug-in has to be built into the same
    // place.
    QLibrary plugin(QCoreApplication::applicationDirPath() + QStringLiteral("/thdQtVelm.so"));
    ASSERT_TRUE(plugin.load()) << plugin.errorString().toStdString();
    using Create = thd::ATrackingHardware* (*)();
    using Destroy = void (*)(thd::ATrackingHardware*);
    // Symbols are found by their plain names and cast by hand. The compiler cannot check the cast,
    // so the two aliases must match the exported signatures exactly.
    const auto create = reinterpret_cast<Create>(plugin.resolve("createTHDClass"));
    const auto destroy = reinterpret_cast<Destroy>(plugin.resolve("destroyTHDClass"));
    ASSERT_TRUE(create && destroy);
    thd::ATrackingHardware* hardware = create();
    ASSERT_NE(hardware, nullptr);
    EXPECT_EQ(hardware->name(), L"VTU");
    EXPECT_NE(dynamic_cast<thd_velm::TrackingHardwareVelm*>(hardware), nullptr);
    EXPECT_NE(hardware->actionDefinition("unit_settings_send"), nullptr);
    // The plug-in's own function frees what its create function allocated; the next call requires
    // that null be accepted too.
    destroy(hardware);
    destroy(nullptr);
}
