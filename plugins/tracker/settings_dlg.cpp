/*
 * Builds the tracker's settings form in code, fills it from the settings document and writes it
 * back on applyChanges. The constructor runs the whole set-up in a fixed order: widgets, list
 * entries, stored values, connections. The widgets are the only copy of the values while the form
 * is open, and load and applyChanges mirror each other key by key, so a change to one stored
 * format has to be made in both. Several settings fold a check box and a number into one stored
 * value, where 0 (or 1 for the replay acceleration) means that the box is not ticked. The update
 * methods only enable or disable the fields that depend on a check box.
 */
#include "plugins/tracker/settings_dlg.h"

#include "plugins/tracker/tracker_settings_values.h"
#include "plugins/tracker/tracker_subsystem.h"

#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "device/com_device.h"
#include "device/modem_device.h"
#include "profiles/user_entity_core_profile.h"
#include "widgets/qex_units_editor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QIntValidator>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace tracker {

namespace {

// The form's own captions are translated in the context the form was made in.
QString formText(const char* text)
{
    // The context name is fixed text, so the captions stay translated only as long as it matches
    // the one in the translation files. The other texts of this class go through tr and its own
    // context.
    return QCoreApplication::translate("TrackerSettingsDlg", text);
}

// Chooses by the stored value, not by position, so entries can be reordered freely. A value that
// is not in the list makes findData return -1, which leaves the box with no choice.
void select(QComboBox* box, long value)
{
    box->setCurrentIndex(box->findData(QVariant::fromValue(value)));
}

// The counterpart of select: the value of the chosen entry, or 0 when nothing is chosen.
long chosen(const QComboBox* box)
{
    return box->currentIndex() < 0 ? 0 : box->currentData().toLongLong();
}

// The box has no parent yet; the layout it is added to gives it one. Its range also limits
// setValue, which load relies on: a stored 0 put into a box that starts at 1 shows as 1.
QSpinBox* spinBox(int minimum, int maximum, const QString& suffix = QString())
{
    auto* box = new QSpinBox;
    box->setRange(minimum, maximum);
    box->setSuffix(suffix);
    return box;
}

// Puts widgets side by side in a holder, which becomes their parent through the layout. The
// stretch at the end keeps them together at the left.
QWidget* row(std::initializer_list<QWidget*> widgets)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    layout->addStretch();
    return holder;
}

} // namespace

// The lists must have their entries before load can choose among them. The connections come last,
// because setText emits textChanged: made earlier, they would run the check for permitted
// characters, and perhaps its warning, on the stored user name and password while the form opens.
SettingsDlg::SettingsDlg(TrackerSubsystem* subsystem) : QWidget(nullptr), m_pSubsystem(subsystem)
{
    buildForm();
    fillLists();
    load();
    makeConnections();
}

SettingsDlg::~SettingsDlg() = default;

// Creates the widgets and the five tabs without any stored value. The order of the tabs matters:
// applyProtection finds "Protection" as the last one and "Private journeys" as the one before it,
// so a new tab belongs ahead of these two.
void SettingsDlg::buildForm()
{
    setObjectName(QStringLiteral("TrackerSettingsDlg"));
    auto* layout = new QVBoxLayout(this);
    m_pSettingsTabWidget = new QTabWidget;
    m_pSettingsTabWidget->setObjectName(QStringLiteral("m_pSettingsTabWidget"));
    layout->addWidget(m_pSettingsTabWidget);

    // Communication
    auto* communication = new QWidget;
    communication->setObjectName(QStringLiteral("pageCommuniocation"));
    auto* communicationLayout = new QVBoxLayout(communication);
    auto* modem = new QGroupBox(formText("Modem"));
    auto* modemLayout = new QGridLayout(modem);
    m_pModemsComboBox = new QComboBox;
    // Editable, so a modem that is not found on this computer can still be entered; applyChanges
    // saves the text of the box, not an entry's data.
    m_pModemsComboBox->setEditable(true);
    m_pPulseDialingRadioButton = new QRadioButton(formText("pulse dialing"));
    m_pToneDialingRadioButton = new QRadioButton(formText("tone dialing"));
    m_pAutomaticRedialAttemptsSpinBox = spinBox(0, 255);
    m_pDisconnectAutomaticallyCheckBox = new QCheckBox(formText("Disconnect automatically after"));
    m_pDisconnectAutomaticallySpinBox = spinBox(-1, 65535);
    modemLayout->addWidget(m_pModemsComboBox, 0, 0, 1, 2);
    modemLayout->addWidget(row({m_pPulseDialingRadioButton, m_pToneDialingRadioButton}), 1, 0, 1, 2);
    modemLayout->addWidget(new QLabel(formText("Automatic redial attempts")), 2, 0);
    modemLayout->addWidget(m_pAutomaticRedialAttemptsSpinBox, 2, 1, Qt::AlignLeft);
    modemLayout->addWidget(m_pDisconnectAutomaticallyCheckBox, 3, 0);
    modemLayout->addWidget(row({m_pDisconnectAutomaticallySpinBox, new QLabel(formText("seconds"))}), 3, 1);
    communicationLayout->addWidget(modem);

    auto* server = new QGroupBox(formText("TCP/IP"));
    auto* serverLayout = new QGridLayout(server);
    m_pIpNameLineEdit = new QLineEdit;
    m_pPortLineEdit = new QLineEdit;
    // Digits up to the largest port. A validator, not an input mask: a mask's blanks put the
    // cursor of a click behind them, where no digit can be typed.
    m_pPortLineEdit->setValidator(new QIntValidator(0, 65535, m_pPortLineEdit));
    m_pUserNameLineEdit = new QLineEdit;
    m_pPasswordLineEdit = new QLineEdit;
    m_pPasswordLineEdit->setEchoMode(QLineEdit::Password);
    serverLayout->addWidget(new QLabel(formText("Server IP/Name")), 0, 0);
    serverLayout->addWidget(m_pIpNameLineEdit, 0, 1);
    serverLayout->addWidget(new QLabel(formText("Port")), 0, 2);
    serverLayout->addWidget(m_pPortLineEdit, 0, 3);
    serverLayout->addWidget(new QLabel(formText("User name")), 1, 0);
    serverLayout->addWidget(m_pUserNameLineEdit, 1, 1);
    serverLayout->addWidget(new QLabel(formText("Password")), 1, 2);
    serverLayout->addWidget(m_pPasswordLineEdit, 1, 3);
    communicationLayout->addWidget(server);

    auto* com = new QGroupBox(formText("COM"));
    auto* comLayout = new QGridLayout(com);
    m_pPortsComboBox = new QComboBox;
    // As with the modem, the text is what gets saved, so a port that is not present now can be
    // typed in.
    m_pPortsComboBox->setEditable(true);
    m_pBaudRateComboBox = new QComboBox;
    m_pByteSizeComboBox = new QComboBox;
    m_pParityComboBox = new QComboBox;
    m_pStopBitsComboBox = new QComboBox;
    // The captions are translated in the loop below, through a variable, so they have to be known
    // to the translation files by other means than a literal in a formText call.
    const std::pair<const char*, QComboBox*> comFields[] = {{"Port", m_pPortsComboBox},
                                                            {"Baud rate", m_pBaudRateComboBox},
                                                            {"Byte size", m_pByteSizeComboBox},
                                                            {"Parity", m_pParityComboBox},
                                                            {"Stop bits", m_pStopBitsComboBox}};
    int comRow = 0;
    for (const auto& [caption, box] : comFields) {
        comLayout->addWidget(new QLabel(formText(caption)), comRow, 0);
        // The row number moves on only after both the label and its box have been placed.
        comLayout->addWidget(box, comRow++, 1);
    }
    communicationLayout->addWidget(com);
    communicationLayout->addStretch();
    m_pSettingsTabWidget->addTab(communication, formText("Communication"));

    // Map
    auto* map = new QWidget;
    map->setObjectName(QStringLiteral("pageMap"));
    auto* mapLayout = new QVBoxLayout(map);
    auto* label = new QGroupBox(formText("Vehicle map label"));
    auto* labelLayout = new QVBoxLayout(label);
    m_pShowVehicleNameCheckBox = new QCheckBox(formText("Show vehicle name"));
    m_pShowDateCheckBox = new QCheckBox(formText("Show date"));
    m_pShowTimeCheckBox = new QCheckBox(formText("Show time"));
    m_pShowCoordinateCheckBox = new QCheckBox(formText("Show coordinate"));
    m_pShowSpeedCheckBox = new QCheckBox(formText("Show speed"));
    m_pShowInput1CheckBox = new QCheckBox(formText("Show input 1"));
    m_pShowInput2CheckBox = new QCheckBox(formText("Show input 2"));
    for (QCheckBox* box : {m_pShowVehicleNameCheckBox, m_pShowDateCheckBox, m_pShowTimeCheckBox,
                           m_pShowCoordinateCheckBox, m_pShowSpeedCheckBox, m_pShowInput1CheckBox, m_pShowInput2CheckBox})
        labelLayout->addWidget(box);
    m_pTransparencySpinBox = spinBox(0, 50, QStringLiteral("%"));
    labelLayout->addWidget(row({new QLabel(formText("Transparency")), m_pTransparencySpinBox}));
    mapLayout->addWidget(label);
    auto* trail = new QGroupBox(formText("Journey trail"));
    auto* trailLayout = new QHBoxLayout(trail);
    // The special text replaces the number at the minimum of the range, so -1 is shown as
    // "infinite". The minimum must stay -1 for this to hold.
    m_trailSpinBox = spinBox(-1, 100000);
    m_trailSpinBox->setSpecialValueText(formText("infinite"));
    trailLayout->addWidget(row({new QLabel(formText("Maximum trail positions:")), m_trailSpinBox}));
    mapLayout->addWidget(trail);
    mapLayout->addStretch();
    m_pSettingsTabWidget->addTab(map, formText("Map"));

    // History
    auto* history = new QWidget;
    history->setObjectName(QStringLiteral("pageHistory"));
    auto* historyLayout = new QVBoxLayout(history);
    m_pClearHistoryAfterDownloadCheckBox =
        new QCheckBox(formText("Delete tracking unit history after download (only modem and cable)"));
    historyLayout->addWidget(m_pClearHistoryAfterDownloadCheckBox);
    auto* journeys = new QGroupBox(formText("Journeys"));
    auto* journeysLayout = new QGridLayout(journeys);
    m_pNewJourneyAfterHoursSpinBox = spinBox(0, 255, QStringLiteral(" hr"));
    // Stepping up from 255 hours leads to 0 and stepping down from 0 leads to 255. The minutes do
    // not wrap and do not carry into the hours.
    m_pNewJourneyAfterHoursSpinBox->setWrapping(true);
    m_pNewJourneyAfterMinutes = spinBox(0, 59, QStringLiteral(" min"));
    m_pJourneyInputNumberComboBox = new QComboBox;
    m_pJourneyInputStateComboBox = new QComboBox;
    m_pHideJourneysByTimeCheckBox = new QCheckBox(formText("hide journeys lasting less than"));
    // Starts at 1 because "no limit" is expressed by clearing the check box, which is stored as 0.
    m_pMinJourneyTimeSpinBox = spinBox(1, 65535, QStringLiteral(" min"));
    m_pHideJourneysByDistanceCheckBox = new QCheckBox(formText("hide journeys shorter than"));
    // Only created here; load gives it the unit convertor and its value.
    m_pMinJourneyDistanceUnitsEditor = new QExUnitsEditor;
    journeysLayout->addWidget(new QLabel(formText("New journey after")), 0, 0);
    journeysLayout->addWidget(row({m_pNewJourneyAfterHoursSpinBox, new QLabel(QStringLiteral(":")),
                                   m_pNewJourneyAfterMinutes}),
                              0, 1);
    journeysLayout->addWidget(new QLabel(formText("Driving when input")), 1, 0);
    journeysLayout->addWidget(
        row({m_pJourneyInputNumberComboBox, new QLabel(formText("is")), m_pJourneyInputStateComboBox}), 1, 1);
    journeysLayout->addWidget(m_pHideJourneysByTimeCheckBox, 2, 0);
    journeysLayout->addWidget(m_pMinJourneyTimeSpinBox, 2, 1, Qt::AlignLeft);
    journeysLayout->addWidget(m_pHideJourneysByDistanceCheckBox, 3, 0);
    journeysLayout->addWidget(m_pMinJourneyDistanceUnitsEditor, 3, 1, Qt::AlignLeft);
    historyLayout->addWidget(journeys);

    auto* descriptions = new QGroupBox(formText("Position descriptions"));
    auto* descriptionsLayout = new QGridLayout(descriptions);
    m_pNearestObjectsTypesTreeWidget = new QTreeWidget;
    m_pNearestObjectsTypesTreeWidget->setMaximumHeight(110);
    m_pNearestForJourneyStartEndRadioButton = new QRadioButton(formText("journey start/end"));
    m_pNearestForEachPositionRadioButton = new QRadioButton(formText("each position"));
    m_userObjectsDistanceUnitsEditor = new QExUnitsEditor;
    descriptionsLayout->addWidget(m_pNearestObjectsTypesTreeWidget, 0, 0, 1, 2);
    descriptionsLayout->addWidget(new QLabel(formText("Find nearest road for")), 1, 0);
    descriptionsLayout->addWidget(row({m_pNearestForJourneyStartEndRadioButton, m_pNearestForEachPositionRadioButton}),
                                  1, 1);
    descriptionsLayout->addWidget(new QLabel(formText("Maximum distance from user object")), 2, 0);
    descriptionsLayout->addWidget(m_userObjectsDistanceUnitsEditor, 2, 1, Qt::AlignLeft);
    historyLayout->addWidget(descriptions);

    auto* replay = new QGroupBox(formText("History replay"));
    auto* replayLayout = new QGridLayout(replay);
    m_pSkipLagsCheckBox = new QCheckBox(formText("Skip laps larger than"));
    // One number serves both units; the radio buttons beside it decide whether it is read as
    // minutes or seconds.
    m_pLagSpinBox = spinBox(1, 65535);
    m_pLagMinutesRadioButton = new QRadioButton(formText("minutes"));
    m_pLagSecondsRadioButton = new QRadioButton(formText("seconds"));
    m_pAccelerateReplayCheckBox = new QCheckBox(formText("Accelerate history replay"));
    // Starts at 2, since a factor of 1 means no acceleration and is expressed by the check box.
    m_pHistoryReplayAccelerationSpinBox = spinBox(2, 100, QStringLiteral("x"));
    replayLayout->addWidget(m_pSkipLagsCheckBox, 0, 0);
    replayLayout->addWidget(row({m_pLagSpinBox, m_pLagMinutesRadioButton, m_pLagSecondsRadioButton}), 0, 1);
    replayLayout->addWidget(m_pAccelerateReplayCheckBox, 1, 0);
    replayLayout->addWidget(m_pHistoryReplayAccelerationSpinBox, 1, 1, Qt::AlignLeft);
    historyLayout->addWidget(replay);
    historyLayout->addStretch();
    m_pSettingsTabWidget->addTab(history, formText("History"));

    // Private journeys
    auto* privateJourneys = new QWidget;
    auto* privateLayout = new QVBoxLayout(privateJourneys);
    m_pHidePrivateJourneysCheckBox = new QCheckBox(formText("Hide private journeys"));
    m_pInputNumberComboBox = new QComboBox;
    m_pInputStateComboBox = new QComboBox;
    privateLayout->addWidget(m_pHidePrivateJourneysCheckBox);
    privateLayout->addWidget(row({new QLabel(formText("Journey is private when input")), m_pInputNumberComboBox,
                                  new QLabel(formText("is")), m_pInputStateComboBox}));
    privateLayout->addStretch();
    m_pSettingsTabWidget->addTab(privateJourneys, formText("Private journeys"));

    // Protection
    auto* protection = new QWidget;
    protection->setObjectName(QStringLiteral("pageProtection"));
    auto* protectionLayout = new QVBoxLayout(protection);
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("m_pProtectionSettingsFrame"));
    frame->setFrameShape(QFrame::StyledPanel);
    protectionLayout->addWidget(frame);
    auto* flags = new QGroupBox(formText("Password protected settings"));
    auto* flagsLayout = new QVBoxLayout(flags);
    m_pPasswordForPrivateJourneysCheckBox = new QCheckBox(formText("protect private journey settings"));
    m_pPasswordForUnitSettingsCheckBox = new QCheckBox(formText("protect changing unit settings "));
    flagsLayout->addWidget(m_pPasswordForPrivateJourneysCheckBox);
    flagsLayout->addWidget(m_pPasswordForUnitSettingsCheckBox);
    protectionLayout->addWidget(flags);
    protectionLayout->addStretch();
    m_pSettingsTabWidget->addTab(protection, formText("Protection"));

    // The radio buttons of one choice exclude each other within their own group only.
    for (const auto& [first, second] :
         {std::pair{m_pPulseDialingRadioButton, m_pToneDialingRadioButton},
          std::pair{m_pNearestForJourneyStartEndRadioButton, m_pNearestForEachPositionRadioButton},
          std::pair{m_pLagMinutesRadioButton, m_pLagSecondsRadioButton}}) {
        // The group is owned by the form and does not own its buttons, which belong to the holders
        // they were laid out in.
        auto* group = new QButtonGroup(this);
        group->addButton(first);
        group->addButton(second);
    }
}

void SettingsDlg::fillLists()
{
    // The number is held as a long next to its text, the same type that select looks for.
    for (unsigned rate : {110u, 300u, 600u, 1200u, 2400u, 4800u, 9600u, 14400u, 19200u, 38400u, 56000u, 57600u,
                          115200u, 128000u, 256000u})
        m_pBaudRateComboBox->addItem(QString::number(rate), QVariant::fromValue(long(rate)));
    for (long size = 4; size <= 8; ++size)
        m_pByteSizeComboBox->addItem(QString::number(size) + QLatin1Char(' ') + tr("bytes"), QVariant::fromValue(size));
    // Sorted by the English names, not by the numbers. The number beside each name is what is
    // stored, so a new order here does not alter saved settings.
    const std::pair<QString, long> parities[] = {
        {tr("Even parity"), 2}, {tr("Mark parity"), 3}, {tr("No parity"), 0}, {tr("Odd parity"), 1}, {tr("Space parity"), 4}};
    for (const auto& [name, value] : parities)
        m_pParityComboBox->addItem(name, QVariant::fromValue(value));
    // The stored number is a code and not the count of stop bits: 0 stands for 1, 1 for 1.5 and 2
    // for 2.
    m_pStopBitsComboBox->addItem(QStringLiteral("1 ") + tr("stop bit"), QVariant::fromValue(0L));
    m_pStopBitsComboBox->addItem(QStringLiteral("1.5 ") + tr("stop bits"), QVariant::fromValue(1L));
    m_pStopBitsComboBox->addItem(QStringLiteral("2 ") + tr("stop bits"), QVariant::fromValue(2L));
    // Both choices of an input, for journeys and for private journeys, offer the same entries.
    for (QComboBox* box : {m_pJourneyInputNumberComboBox, m_pInputNumberComboBox}) {
        box->addItem(QStringLiteral("1"), QVariant::fromValue(1L));
        box->addItem(QStringLiteral("2"), QVariant::fromValue(2L));
    }
    for (QComboBox* box : {m_pJourneyInputStateComboBox, m_pInputStateComboBox}) {
        box->addItem(tr("on"), QVariant::fromValue(1L));
        box->addItem(tr("off"), QVariant::fromValue(0L));
    }
}

// Reads each setting with a fallback for a missing one and shows it. It is meant to run once, from
// the constructor: the rows of the object types are appended without clearing the tree, so a
// second run would show them twice.
void SettingsDlg::load()
{
    const beacon::ROperator settings(m_pSubsystem->sfsDoc(), nullptr);
    const auto number = settingNumber;
    const auto text = settingText;
    const auto flag = [&](const wchar_t* key, long fallback) { return number(settings, key, fallback) != 0; };

    device::COMDevice ports;
    // listPorts receives the box, the ports found and the stored name, and returns the index to
    // show.
    m_pPortsComboBox->setCurrentIndex(
        listPorts(m_pPortsComboBox, ports.availableCOMPorts(), text(settings, L"com", std::wstring())));
    select(m_pBaudRateComboBox, number(settings, L"baudrate", 38400));
    select(m_pByteSizeComboBox, number(settings, L"bytesize", 8));
    select(m_pParityComboBox, number(settings, L"parity", 0));
    select(m_pStopBitsComboBox, number(settings, L"stopbits", 0));
    const device::ModemDevice modems;
    m_pModemsComboBox->setCurrentIndex(
        listPorts(m_pModemsComboBox, modems.modems(), text(settings, L"modem", std::wstring())));
    // The dialling mode, redial attempts and disconnect time are loaded by the shared helper, but
    // applyChanges writes them itself.
    modemWidgets().load(settings);
    m_pIpNameLineEdit->setText(QString::fromStdWString(text(settings, L"server_ip_name", std::wstring())));
    m_pPortLineEdit->setText(QString::fromStdWString(text(settings, L"server_port", std::wstring())));
    m_pUserNameLineEdit->setText(QString::fromStdWString(text(settings, L"server_user_name", std::wstring())));
    // Stored scrambled; applyChanges does the reverse when it saves.
    m_pPasswordLineEdit->setText(
        TrackerSubsystem::passwordUnscramble(QString::fromStdWString(text(settings, L"server_password", std::wstring()))));

    m_pShowVehicleNameCheckBox->setChecked(flag(L"show_name", 1));
    m_pShowDateCheckBox->setChecked(flag(L"show_date", 0));
    m_pShowTimeCheckBox->setChecked(flag(L"show_time", 0));
    m_pShowCoordinateCheckBox->setChecked(flag(L"show_coordinate", 0));
    m_pShowSpeedCheckBox->setChecked(flag(L"show_speed", 0));
    m_pShowInput1CheckBox->setChecked(flag(L"show_input_1", 0));
    m_pShowInput2CheckBox->setChecked(flag(L"show_input_2", 0));
    m_trailSpinBox->setValue(int(number(settings, L"trail_length", 100)));
    m_pTransparencySpinBox->setValue(int(number(settings, L"bubble_transparency", 0)));
    m_pClearHistoryAfterDownloadCheckBox->setChecked(flag(L"clear_history_after_download", 0));

    // Stored in seconds, shown as hours and minutes. 5400 gives 5400 / 3600 = 1 hour and (5400 /
    // 60) % 60 = 30 minutes; the fallback 300 gives 0 and 5. Seconds beyond a whole minute are not
    // shown, so they are gone after the next save.
    const long separation = number(settings, L"journey_separation", 300);
    m_pNewJourneyAfterHoursSpinBox->setValue(int(separation / 3600));
    m_pNewJourneyAfterMinutes->setValue(int((separation / 60) % 60));
    velm::UnitConvertor* units = m_pSubsystem->app().unitsConvertor();
    const long minDistance = number(settings, L"journey_min_distance", 500);
    // A stored distance of 0 means that journeys are not hidden by distance.
    m_pHideJourneysByDistanceCheckBox->setChecked(minDistance != 0);
    m_pMinJourneyDistanceUnitsEditor->init(units, velm::UnitConvertor::Distance);
    m_pMinJourneyDistanceUnitsEditor->setValue(double(minDistance), 0);
    // Seconds again, with 0 for "not hidden". 180 ticks the box and shows 3 minutes; 0 clears it,
    // and the spin box then shows 1, its minimum.
    const long minTime = number(settings, L"journey_min_time", 60);
    m_pHideJourneysByTimeCheckBox->setChecked(minTime != 0);
    m_pMinJourneyTimeSpinBox->setValue(int(minTime / 60));
    select(m_pJourneyInputNumberComboBox, number(settings, L"journey_input_indicator", 1));
    select(m_pJourneyInputStateComboBox, number(settings, L"journey_input_status", 1));

    // The names are joined by semicolons. Skipping empty parts turns an empty setting into an
    // empty list instead of one empty name.
    const QStringList ticked = QString::fromStdWString(text(settings, L"nearest_objects_types", std::wstring()))
                                   .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QTreeWidget* types = m_pNearestObjectsTypesTreeWidget;
    types->setColumnCount(2);
    // The hidden column carries the profile name that is saved, while the visible one carries the
    // name for the user, so the setting does not depend on what is displayed.
    types->setColumnHidden(1, true);
    types->setSortingEnabled(false);
    types->setHeaderHidden(true);
    types->setRootIsDecorated(false);
    // One row per profile name, in the order of their categories, so that the list is the same at
    // every opening and a name stands only once.
    std::vector<std::string> names;
    std::vector<std::wstring> userNames;
    // Fills two lists that are matched by index. Where the second is shorter, the row below falls
    // back to the profile name.
    UserEntityCoreProfile::allProfiles(names, userNames);
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* item = new QTreeWidgetItem(types);
        const QString name = QString::fromStdString(names[i]);
        item->setText(0, i < userNames.size() ? QString::fromStdWString(userNames[i]) : name);
        item->setText(1, name);
        // Without the selectable flag a row can be ticked but not highlighted.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // The whole name has to match, including upper and lower case; stored names with no
        // matching profile have no row and so drop out at the next save.
        item->setCheckState(0, ticked.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
    m_userObjectsDistanceUnitsEditor->init(units, velm::UnitConvertor::Distance);
    m_userObjectsDistanceUnitsEditor->setValue(double(number(settings, L"nearest_objects_distance", 100)), 0);
    (flag(L"nearest_each_position", 0) ? m_pNearestForEachPositionRadioButton : m_pNearestForJourneyStartEndRadioButton)
        ->setChecked(true);

    // 1 or less means normal speed: the box is cleared and the spin box shows 2 as a starting
    // point. 5 ticks the box and shows 5.
    const long acceleration = number(settings, L"replay_acceleration", 1);
    m_pAccelerateReplayCheckBox->setChecked(acceleration > 1);
    m_pHistoryReplayAccelerationSpinBox->setValue(int(std::max(acceleration, 2L)));
    // Stored in seconds, with 0 for "do not skip". Whole minutes are shown as minutes, others as
    // seconds: 120 becomes 2 minutes, 90 stays 90 seconds. 0 counts as whole minutes and is raised
    // to 1 by the range of the spin box, with the check box cleared.
    const long lags = number(settings, L"replay_skip_lags", 60);
    m_pSkipLagsCheckBox->setChecked(lags != 0);
    const bool wholeMinutes = lags % 60 == 0;
    m_pLagSpinBox->setValue(int(wholeMinutes ? lags / 60 : lags));
    (wholeMinutes ? m_pLagMinutesRadioButton : m_pLagSecondsRadioButton)->setChecked(true);

    m_pHidePrivateJourneysCheckBox->setChecked(flag(L"private_journey_hide", 0));
    select(m_pInputNumberComboBox, number(settings, L"private_journey_input", 1));
    select(m_pInputStateComboBox, number(settings, L"private_journey_status", 1));
    // Two flags in one decimal number: the tens digit protects the private journey settings, the
    // units digit the unit settings. 10 ticks only the first box, 1 only the second, 11 both.
    const long privacy = number(settings, L"privacy", 0);
    m_pPasswordForPrivateJourneysCheckBox->setChecked(privacy / 10 != 0);
    m_pPasswordForUnitSettingsCheckBox->setChecked(privacy % 10 != 0);

    // setChecked does not emit clicked, so the dependent fields have to be brought into line by
    // hand here.
    updateHidingJourneysWidgets();
    updateAccelerateReplayWidgets();
    updateSkippingLagsWidgets();
    updatePrivateJourneysWidgets();
    // Uses the stored value, so the lock follows what was saved and not a box ticked since.
    applyProtection(int(privacy));
}

// clicked comes only from the user, whereas textChanged also comes from setText. That is why this
// runs after load.
void SettingsDlg::makeConnections()
{
    connect(m_pDisconnectAutomaticallyCheckBox, SIGNAL(clicked()), this, SLOT(updateDisconnectWidgets()));
    connect(m_pAccelerateReplayCheckBox, SIGNAL(clicked()), this, SLOT(updateAccelerateReplayWidgets()));
    connect(m_pHideJourneysByDistanceCheckBox, SIGNAL(clicked()), this, SLOT(updateHidingJourneysWidgets()));
    connect(m_pHideJourneysByTimeCheckBox, SIGNAL(clicked()), this, SLOT(updateHidingJourneysWidgets()));
    connect(m_pSkipLagsCheckBox, SIGNAL(clicked()), this, SLOT(updateSkippingLagsWidgets()));
    connect(m_pUserNameLineEdit, SIGNAL(textChanged(const QString&)), this, SLOT(verifyUserName()));
    connect(m_pPasswordLineEdit, SIGNAL(textChanged(const QString&)), this, SLOT(verifyPassword()));
    connect(m_pHidePrivateJourneysCheckBox, SIGNAL(clicked()), this, SLOT(updatePrivateJourneysWidgets()));
    // Both distance editors follow a change of the unit system while the form is open. Qt drops
    // these connections when an editor is destroyed.
    for (QExUnitsEditor* editor : {m_pMinJourneyDistanceUnitsEditor, m_userObjectsDistanceUnitsEditor})
        connect(&m_pSubsystem->app(), &bss::AnApplication::unitsSystemChanged, editor,
                &QExUnitsEditor::unitsSystemChanged);
}

// Locks nothing when there is no administrator password or it has already been given. Otherwise
// "Protection" is always disabled and "Private journeys" only when the tens digit is set: 10 and
// 11 lock both tabs, 0 and 1 just the last. The units digit plays no part here.
void SettingsDlg::applyProtection(int privacy)
{
    if (!m_pSubsystem->hasAdministratorPassword() || m_pSubsystem->administratorPasswordOk())
        return;
    // With five tabs this is index 4, and "Private journeys" is index 3.
    const int last = m_pSettingsTabWidget->count() - 1;
    m_pSettingsTabWidget->setTabEnabled(last, false);
    if (privacy / 10 != 0)
        m_pSettingsTabWidget->setTabEnabled(last - 1, false);
}

// Writes every setting of the form, changed or not. Disabled tabs are included, and their fields
// still hold what load put there.
void SettingsDlg::applyChanges()
{
    beacon::RWBOperator settings(m_pSubsystem->sfsDoc(), nullptr);
    // The value is handed on in its own type, so the casts and literal suffixes at the calls
    // decide the type in which it reaches the document.
    const auto write = [&](const wchar_t* key, const auto& value) {
        settings.write(settingPath(key).c_str(), value, std::nothrow);
    };
    const auto flag = [&](const wchar_t* key, bool on) { write(key, on ? 1L : 0L); };
    // Five decimals and a point as separator whatever the system language is, because
    // QString::number uses the C locale: 500 becomes "500.00000".
    const auto distance = [&](const wchar_t* key, double value) {
        write(key, QString::number(value, 'f', 5).toStdWString());
    };
    write(L"com", m_pPortsComboBox->currentText().toStdWString());
    write(L"baudrate", static_cast<unsigned long>(chosen(m_pBaudRateComboBox)));
    write(L"bytesize", static_cast<unsigned long>(chosen(m_pByteSizeComboBox)));
    write(L"parity", static_cast<unsigned long>(chosen(m_pParityComboBox)));
    write(L"stopbits", static_cast<unsigned long>(chosen(m_pStopBitsComboBox)));
    write(L"modem", m_pModemsComboBox->currentText().toStdWString());
    flag(L"dialing_tone", m_pToneDialingRadioButton->isChecked());
    write(L"server_ip_name", m_pIpNameLineEdit->text().toStdWString());
    write(L"server_port", m_pPortLineEdit->text().toStdWString());
    write(L"server_user_name", m_pUserNameLineEdit->text().toStdWString());
    // 0 stands for a cleared box, whatever number the spin box shows.
    write(L"disconnect_time",
          long(m_pDisconnectAutomaticallyCheckBox->isChecked() ? m_pDisconnectAutomaticallySpinBox->value() : 0));
    write(L"reconnect_attempts", long(m_pAutomaticRedialAttemptsSpinBox->value()));
    // An empty password is stored as empty text and does not go through the scrambling.
    const QString password = m_pPasswordLineEdit->text();
    write(L"server_password",
          (password.isEmpty() ? QString() : TrackerSubsystem::passwordScramble(password)).toStdWString());
    flag(L"show_name", m_pShowVehicleNameCheckBox->isChecked());
    flag(L"show_date", m_pShowDateCheckBox->isChecked());
    flag(L"show_time", m_pShowTimeCheckBox->isChecked());
    flag(L"show_coordinate", m_pShowCoordinateCheckBox->isChecked());
    flag(L"show_speed", m_pShowSpeedCheckBox->isChecked());
    flag(L"show_input_1", m_pShowInput1CheckBox->isChecked());
    flag(L"show_input_2", m_pShowInput2CheckBox->isChecked());
    write(L"trail_length", long(m_trailSpinBox->value()));
    write(L"bubble_transparency", long(m_pTransparencySpinBox->value()));
    flag(L"clear_history_after_download", m_pClearHistoryAfterDownloadCheckBox->isChecked());
    // The reverse of load: 1 hour and 30 minutes give 3600 + 1800 = 5400 seconds.
    write(L"journey_separation",
          long(m_pNewJourneyAfterHoursSpinBox->value()) * 3600 + long(m_pNewJourneyAfterMinutes->value()) * 60);
    write(L"journey_input_indicator", std::to_wstring(chosen(m_pJourneyInputNumberComboBox)));
    write(L"journey_input_status", std::to_wstring(chosen(m_pJourneyInputStateComboBox)));
    // A cleared box is stored as 0.0, which load shows as a cleared box again; the distance in the
    // disabled editor is not kept.
    distance(L"journey_min_distance",
             m_pHideJourneysByDistanceCheckBox->isChecked() ? m_pMinJourneyDistanceUnitsEditor->value() : 0.0);
    // Minutes to seconds, so 3 becomes 180, and 0 when journeys are not hidden by time.
    write(L"journey_min_time",
          long(m_pHideJourneysByTimeCheckBox->isChecked() ? m_pMinJourneyTimeSpinBox->value() * 60 : 0));
    // A cleared box is stored as a factor of 1, not 0.
    write(L"replay_acceleration",
          long(m_pAccelerateReplayCheckBox->isChecked() ? m_pHistoryReplayAccelerationSpinBox->value() : 1));
    // 2 minutes are stored as 120 and 45 seconds as 45. Only the seconds are kept, not the unit,
    // so 120 entered as seconds comes back as 2 minutes.
    const long lag = m_pLagSpinBox->value();
    write(L"replay_skip_lags",
          !m_pSkipLagsCheckBox->isChecked() ? 0L : m_pLagMinutesRadioButton->isChecked() ? lag * 60 : lag);
    // Collects the hidden profile names of the ticked rows in the order of the tree. With no row
    // ticked the setting becomes empty text.
    QStringList ticked;
    for (int i = 0; i < m_pNearestObjectsTypesTreeWidget->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_pNearestObjectsTypesTreeWidget->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            ticked << item->text(1);
    }
    write(L"nearest_objects_types", ticked.join(QLatin1Char(';')).toStdWString());
    distance(L"nearest_objects_distance", m_userObjectsDistanceUnitsEditor->value());
    flag(L"nearest_each_position", m_pNearestForEachPositionRadioButton->isChecked());
    flag(L"private_journey_hide", m_pHidePrivateJourneysCheckBox->isChecked());
    write(L"private_journey_input", std::to_wstring(chosen(m_pInputNumberComboBox)));
    write(L"private_journey_status", std::to_wstring(chosen(m_pInputStateComboBox)));
    // Puts the two digits together that load takes apart: both boxes ticked give 1 + 10 = 11.
    write(L"privacy", long((m_pPasswordForUnitSettingsCheckBox->isChecked() ? 1 : 0) +
                           (m_pPasswordForPrivateJourneysCheckBox->isChecked() ? 10 : 0)));
}

void SettingsDlg::updateDisconnectWidgets()
{
    modemWidgets().updateEnabled();
}

// Bundles pointers to the modem widgets for the helper code. They are matched by position, with
// tone before pulse, the other way round than on the form; swapping the two would still compile
// but exchange their meaning.
ModemWidgets SettingsDlg::modemWidgets() const
{
    return {m_pToneDialingRadioButton, m_pPulseDialingRadioButton, m_pAutomaticRedialAttemptsSpinBox,
            m_pDisconnectAutomaticallyCheckBox, m_pDisconnectAutomaticallySpinBox};
}

// Each limit can be edited only while its check box is ticked. The number stays visible in the
// disabled field, but a cleared box is saved as 0.
void SettingsDlg::updateHidingJourneysWidgets()
{
    m_pMinJourneyDistanceUnitsEditor->setEnabled(m_pHideJourneysByDistanceCheckBox->isChecked());
    m_pMinJourneyTimeSpinBox->setEnabled(m_pHideJourneysByTimeCheckBox->isChecked());
}

void SettingsDlg::updateAccelerateReplayWidgets()
{
    m_pHistoryReplayAccelerationSpinBox->setEnabled(m_pAccelerateReplayCheckBox->isChecked());
}

void SettingsDlg::updateSkippingLagsWidgets()
{
    const bool on = m_pSkipLagsCheckBox->isChecked();
    // The list type is spelled out because the widgets are of different classes, from which the
    // compiler cannot deduce a common one.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_pLagSpinBox, m_pLagMinutesRadioButton, m_pLagSecondsRadioButton})
        widget->setEnabled(on);
}

// The choice of input and state matters only while private journeys are hidden. Both are still
// saved when disabled, so they are kept for the next time.
void SettingsDlg::updatePrivateJourneysWidgets()
{
    const bool on = m_pHidePrivateJourneysCheckBox->isChecked();
    m_pInputNumberComboBox->setEnabled(on);
    m_pInputStateComboBox->setEnabled(on);
}

// Runs on each change of the text, so a forbidden character is taken out as soon as it is typed or
// pasted.
void SettingsDlg::verifyUserName()
{
    keepAlphanumeric(m_pUserNameLineEdit, tr("User name may contain only alphanumeric characters"));
}

void SettingsDlg::verifyPassword()
{
    keepAlphanumeric(m_pPasswordLineEdit, tr("Password may contain only alphanumeric characters"));
}

// Removes everything but ASCII letters and digits from the field and tells the user why. Returns
// true when something was removed. An empty field passes without a warning.
bool SettingsDlg::keepAlphanumeric(QLineEdit* field, const QString& warning)
{
    const QString typed = field->text();
    QString kept;
    // isLetterOrNumber alone would also accept letters of other alphabets, hence the limit of 128.
    // "ab-1é" becomes "ab1".
    for (QChar c : typed)
        if (c.unicode() < 128 && c.isLetterOrNumber())
            kept += c;
    if (kept == typed)
        return false;
    // One warning covers the whole change, however many characters were dropped from a pasted
    // text.
    bss::AnApplication::messageWarning(tr("Settings"), warning + QLatin1Char(' ') + QStringLiteral("(A – Z, a – z, 0 – 9)"),
                                       QMessageBox::Ok);
    // Putting the text back runs the check again, which then finds nothing to remove.
    field->setText(kept);
    return true;
}

} // namespace tracker
