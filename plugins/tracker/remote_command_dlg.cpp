/*
 * Composes one-line text commands for a remote device and lets the user choose command, arguments
 * and channel in a dialog. A command table drives the chooser, and each entry's position in it is
 * also the index of its argument page. The constructor builds the form, registers the dialog in
 * the circuit and only then asks for the routing point sets by signal. On accept the widgets are
 * read into a line; an empty line means refusal and keeps the dialog open, otherwise line and
 * channel are kept for the caller and the channel is saved as the next default.
 */
#include "plugins/tracker/remote_command_dlg.h"

#include "plugins/tracker/tracker_circuit.h"

#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/a_subsystem.h"
#include "bss/an_application.h"
#include "kanagom/attribute.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tracker {

namespace remote_command {

// For example, "sound_volume" with "70" gives "$sound_volume=70", and "maximize" without arguments
// gives "$maximize", each followed by CR LF. The result is never empty, which lets composeLine use
// an empty string for refusal.
QString line(const QString& name, const QString& arguments)
{
    QString text = QLatin1Char('$') + name;
    if (!arguments.isEmpty())
        text += QLatin1Char('=') + arguments;
    return text + QStringLiteral("\r\n");
}

// The floating-point divisor keeps the fraction: 180000000 gives "50" and 180444442 gives
// "50.1235". QString::number ignores the user's locale, so the decimal sign is always a point and
// cannot be confused with the comma between the coordinates.
QString degrees(int mapUnits) { return QString::number(mapUnits / 3600000.0, 'g', 6); }

// One point with y 180000000 and x 36000000, the message Go and ask set give 50,10;"Go";ask. The
// quotes are written even around an empty message, so the part after the points is always present.
QString destinationArguments(const std::vector<TmPoint<int>>& points, const QString& message, bool ask,
                             bool navigate)
{
    QString text;
    for (const TmPoint<int>& point : points)
        text += degrees(point.y) + QLatin1Char(',') + degrees(point.x) + QLatin1Char(';');
    text += QLatin1Char('"') + message + QLatin1Char('"');
    if (ask)
        text += QStringLiteral(";ask");
    if (navigate)
        text += QStringLiteral(";navigate");
    return text;
}

// Accepts 0x20 to 0x7E and 0xA0 to 0xFF except the double quote; the gap between the two ranges
// holds control characters. An e with an acute accent (0xE9) passes, the euro sign (0x20AC) does
// not. An empty text passes.
bool canCarry(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF || c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0) || c == u'"')
            return false;
    return true;
}

} // namespace remote_command

namespace {

// One entry of the command chooser. The caption is only marked for translation here and translated
// when the list is filled; the name goes into the command line untranslated and identifies the
// entry in the code.
struct Command {
    const char* caption;
    const char* name;
};

// In the order of the list; the pages of the stack follow it.
const Command kCommands[] = {
    {QT_TRANSLATE_NOOP("tracker::RemoteCommandDlg", "Send message"), "message"},
    {QT_TRANSLATE_NOOP("tracker::RemoteCommandDlg", "Send routing points"), "destination"},
    {QT_TRANSLATE_NOOP("tracker::RemoteCommandDlg", "Stop navigation"), "stop_navigation"},
    {QT_TRANSLATE_NOOP("tracker::RemoteCommandDlg", "Get last known GPS position"), "last_position"},
    {QT_TRANSLATE_NOOP("tracker::RemoteCommandDlg", "Set sound volume"), "sound_volume"},
    {QT_TRANSLATE_NOOP("tracker::RemoteCommandDlg", "Set size of map window"), "window"},
    {QT_TRANSLATE_NOOP("tracker::RemoteCommandDlg", "Maximize map window"), "maximize"},
    {QT_TRANSLATE_NOOP("tracker::RemoteCommandDlg", "Minimize map window"), "minimize"},
    {QT_TRANSLATE_NOOP("tracker::RemoteCommandDlg", "Restore minimized or maximized map window"), "restore"},
    {QT_TRANSLATE_NOOP("tracker::RemoteCommandDlg", "Set application mode"), "set_mode"},
    {QT_TRANSLATE_NOOP("tracker::RemoteCommandDlg", "Get software version"), "software_version"},
    {QT_TRANSLATE_NOOP("tracker::RemoteCommandDlg", "Get version of communication protocol"), "protocol_version"},
};

// One page per entry of kCommands, in the same order. buildForm also addresses the pages by fixed
// numbers, so inserting or moving an entry means changing both tables and those numbers together.
const char* const kPageNames[] = {"m_pMessagePage",  "m_pDestinationPage",     "m_pStopNavigationPage",
                                  "m_pLastPositionPage", "m_pSoundVolumePage", "m_pWindowPage",
                                  "m_pMaximizePage", "m_pMinimizePage",        "m_pRestorePage",
                                  "m_pModePage",     "m_pSoftwareVersionPage", "m_pProtocolVersionPage"};

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// expression.
template <class Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

RemoteCommandDlg::RemoteCommandDlg(bss::ASubsystem* subsystem, QWidget* parent)
    : QDialog(parent), m_pSubsystem(subsystem)
{
    setObjectName(QStringLiteral("RemoteCommandDlg"));
    buildForm();
    setWindowIcon(QApplication::windowIcon());
    // The circuit connects the dialog's signals, so this must come before getRtgPointsSets is
    // emitted; an unconnected signal would leave the list of sets empty.
    if (subsystem)
        registerInTrackerCircuit(subsystem->app(), QStringLiteral("TRACKERSYS-REMOTECOMMANSDLG"), this);

    // Filled before the signals are connected, because adding the first item already changes the
    // current index and would call the slot.
    for (const Command& command : kCommands)
        m_pCommandComboBox->addItem(tr(command.caption), QString::fromLatin1(command.name));
    QStringList sets;
    emit getRtgPointsSets(sets, true);
    m_pRoutingPointsSetsComboBox->addItems(sets);

    // Any value but 0 selects the GPRS server, which is also the choice when there are no settings
    // or no stored value.
    unsigned channel = 1;
    if (subsystem && subsystem->sfsDoc())
        channel = beacon::ROperator(subsystem->sfsDoc(), L"/TRACKER").read(L"remote_commands_channel", 1u, std::nothrow);
    (channel != 0 ? m_pGprsRadioButton : m_pTcpIpRadioButton)->setChecked(true);

    connect(m_pCommandComboBox, &QComboBox::currentIndexChanged, this, &RemoteCommandDlg::showCommandArguments);
    connect(m_pRoutingPointsMessageCheckBox, &QCheckBox::stateChanged, this,
            &RemoteCommandDlg::includeRoutingPointsMessageChanged);
    connect(m_pSoundValueRadioButton, &QRadioButton::toggled, this,
            &RemoteCommandDlg::soundVolumeValueRadioButtonToggled);
    connect(m_pSendCommandPushButton, &QPushButton::clicked, this, &RemoteCommandDlg::accept);
    connect(m_pCancelPushButton, &QPushButton::clicked, this, &RemoteCommandDlg::reject);
    // Called by hand because the signals report changes only, and the enabled states have to match
    // the check box and radio button from the start.
    includeRoutingPointsMessageChanged();
    soundVolumeValueRadioButtonToggled();
    m_pCommandComboBox->setCurrentIndex(m_pCommandComboBox->findData(QStringLiteral("message")));
    // "message" is the first entry and became current when the list was filled, so setting it
    // again emits nothing and the page has to be chosen explicitly.
    showCommandArguments(m_pCommandComboBox->currentIndex());
}

RemoteCommandDlg::~RemoteCommandDlg() = default;

// Creates every widget that the other methods use, so it has to run before any of them. The
// widgets belong to the dialog through their Qt parents and need no deletion here.
void RemoteCommandDlg::buildForm()
{
    setWindowTitle(tr("Remote command"));
    auto* layout = new QVBoxLayout(this);
    auto* chooser = new QFormLayout;
    m_pCommandComboBox = named(new QComboBox(this), "m_pCommandComboBox");
    chooser->addRow(tr("Choose command"), m_pCommandComboBox);
    layout->addLayout(chooser);

    m_pCommandArgumentsStackedWidget = named(new QStackedWidget(this), "m_pCommandArgumentsStackedWidget");
    std::vector<QWidget*> pages;
    for (const char* name : kPageNames) {
        // Created without a parent; the stacked widget takes ownership when the page is added. The
        // separate list lets the code below fill the pages by index.
        auto* page = named(new QWidget, name);
        pages.push_back(page);
        m_pCommandArgumentsStackedWidget->addWidget(page);
    }
    const auto noArguments = [this](QWidget* page) {
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(new QLabel(tr("No command arguments"), page));
        pageLayout->addStretch(1);
    };

    auto* message = new QFormLayout(pages[0]);
    m_pMessageTextLineEdit = named(new QLineEdit(pages[0]), "m_pMessageTextLineEdit");
    message->addRow(tr("Message text"), m_pMessageTextLineEdit);
    m_pQuestionCheckBox = named(new QCheckBox(tr("Question to be answered"), pages[0]), "m_pQuestionCheckBox");
    message->addRow(m_pQuestionCheckBox);

    auto* destination = new QFormLayout(pages[1]);
    m_pRoutingPointsSetsComboBox = named(new QComboBox(pages[1]), "m_pRoutingPointsSetsComboBox");
    destination->addRow(tr("Routing points set"), m_pRoutingPointsSetsComboBox);
    m_pRoutingPointsMessageCheckBox =
        named(new QCheckBox(tr("Show message"), pages[1]), "m_pRoutingPointsMessageCheckBox");
    m_pRoutingPointsMessageLineEdit = named(new QLineEdit(pages[1]), "m_pRoutingPointsMessageLineEdit");
    destination->addRow(m_pRoutingPointsMessageCheckBox, m_pRoutingPointsMessageLineEdit);
    m_pRoutingPointsAskCheckBox =
        named(new QCheckBox(tr("Ask to accept new routing points"), pages[1]), "m_pRoutingPointsAskCheckBox");
    destination->addRow(m_pRoutingPointsAskCheckBox);
    m_pRoutingPointsNavigateCheckBox =
        named(new QCheckBox(tr("Start navigation"), pages[1]), "m_pRoutingPointsNavigateCheckBox");
    destination->addRow(m_pRoutingPointsNavigateCheckBox);

    // The pages of the commands without arguments: stop_navigation (2), last_position (3),
    // maximize, minimize and restore (6 to 8) and the two version queries (10 and 11).
    for (int page : {2, 3, 6, 7, 8, 10, 11})
        noArguments(pages[page]);

    auto* sound = new QGridLayout(pages[4]);
    m_pSoundOnRadioButton = named(new QRadioButton(tr("On"), pages[4]), "m_pSoundOnRadioButton");
    m_pSoundOffRadioButton = named(new QRadioButton(tr("Off"), pages[4]), "m_pSoundOffRadioButton");
    m_pSoundValueRadioButton = named(new QRadioButton(pages[4]), "m_pSoundValueRadioButton");
    m_pSoundValueSpinBox = named(new QSpinBox(pages[4]), "m_pSoundValueSpinBox");
    // The range has to be set before the value: a new spin box ends at 99 and would cut 100 down
    // to that.
    m_pSoundValueSpinBox->setRange(0, 100);
    m_pSoundValueSpinBox->setSingleStep(10);
    m_pSoundValueSpinBox->setValue(100);
    // One button is checked from the start, so composeLine always finds a choice. Radio buttons
    // with the same parent exclude each other, which makes the three on this page one group.
    m_pSoundOnRadioButton->setChecked(true);
    sound->addWidget(m_pSoundOnRadioButton, 0, 0);
    sound->addWidget(m_pSoundOffRadioButton, 1, 0);
    sound->addWidget(m_pSoundValueRadioButton, 2, 0);
    sound->addWidget(m_pSoundValueSpinBox, 2, 1);
    sound->setRowStretch(3, 1);

    auto* window = new QFormLayout(pages[5]);
    // Takes the member by reference so that the new box is stored in the dialog's field. The lower
    // limit is also the starting value, and the range comes first because a new box would not
    // accept 320.
    const auto spin = [&](QSpinBox*& member, const char* name, int low, const QString& label) {
        member = named(new QSpinBox(pages[5]), name);
        member->setRange(low, 10000);
        member->setValue(low);
        window->addRow(label, member);
    };
    spin(m_pWindowLeftSpinBox, "m_pWindowLeftSpinBox", 0, tr("Left window position"));
    spin(m_pWindowTopSpinBox, "m_pWindowTopSpinBox", 0, tr("Top window position"));
    spin(m_pWindowWidthSpinBox, "m_pWindowWidthSpinBox", 320, tr("Window width"));
    spin(m_pWindowHeightSpinBox, "m_pWindowHeightSpinBox", 240, tr("Window height"));
    m_pWindowHasBorderCheckBox =
        named(new QCheckBox(tr("Window has border"), pages[5]), "m_pWindowHasBorderCheckBox");
    window->addRow(m_pWindowHasBorderCheckBox);

    auto* mode = new QVBoxLayout(pages[9]);
    m_pDayModeRadioButton = named(new QRadioButton(tr("Day mode colors"), pages[9]), "m_pDayModeRadioButton");
    m_pNightModeRadioButton = named(new QRadioButton(tr("Night mode colors"), pages[9]), "m_pNightModeRadioButton");
    m_pDayModeRadioButton->setChecked(true);
    mode->addWidget(m_pDayModeRadioButton);
    mode->addWidget(m_pNightModeRadioButton);
    mode->addStretch(1);
    layout->addWidget(m_pCommandArgumentsStackedWidget);

    // The group box as parent makes the two channel buttons an exclusive pair of their own,
    // independent of the radio buttons on the pages.
    auto* channel = new QGroupBox(this);
    auto* channelLayout = new QVBoxLayout(channel);
    m_pTcpIpRadioButton = named(new QRadioButton(tr("Direct TCP/IP connection"), channel), "m_pTcpIpRadioButton");
    m_pGprsRadioButton =
        named(new QRadioButton(tr("Send command through GPRS server"), channel), "m_pGprsRadioButton");
    channelLayout->addWidget(m_pTcpIpRadioButton);
    channelLayout->addWidget(m_pGprsRadioButton);
    layout->addWidget(channel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_pSendCommandPushButton = named(new QPushButton(tr("Send"), this), "m_pSendCommandPushButton");
    m_pSendCommandPushButton->setDefault(true);
    m_pCancelPushButton = named(new QPushButton(tr("Cancel"), this), "m_pCancelPushButton");
    buttons->addWidget(m_pSendCommandPushButton);
    buttons->addWidget(m_pCancelPushButton);
    layout->addLayout(buttons);
}

// Finds the page by the command's name, whose position in kCommands is the page index. For an
// index without an item the name is empty, nothing matches and the shown page stays.
void RemoteCommandDlg::showCommandArguments(int iCommand)
{
    const QString name = m_pCommandComboBox->itemData(iCommand).toString();
    for (int i = 0; i < static_cast<int>(std::size(kCommands)); ++i)
        if (name == QLatin1String(kCommands[i].name))
            m_pCommandArgumentsStackedWidget->setCurrentIndex(i);
}

// composeLine looks at the same check box, so text left in the disabled field is not sent.
void RemoteCommandDlg::includeRoutingPointsMessageChanged()
{
    m_pRoutingPointsMessageLineEdit->setEnabled(m_pRoutingPointsMessageCheckBox->isChecked());
}

void RemoteCommandDlg::soundVolumeValueRadioButtonToggled()
{
    m_pSoundValueSpinBox->setEnabled(m_pSoundValueRadioButton->isChecked());
}

// Builds the arguments from the page of the current command. Commands without a branch here keep
// empty arguments and are sent as the bare name.
QString RemoteCommandDlg::composeLine()
{
    const QString name = m_pCommandComboBox->currentData().toString();
    QString arguments;
    if (name == QLatin1String("message")) {
        const QString text = m_pMessageTextLineEdit->text();
        if (!remote_command::canCarry(text))
            return QString();
        arguments = QLatin1Char('"') + text + QLatin1Char('"');
        if (m_pQuestionCheckBox->isChecked())
            arguments += QStringLiteral(";ask");
    } else if (name == QLatin1String("destination")) {
        // With the box unchecked the message is empty, passes the check and is sent as an empty
        // pair of quotes.
        const QString text =
            m_pRoutingPointsMessageCheckBox->isChecked() ? m_pRoutingPointsMessageLineEdit->text() : QString();
        if (!remote_command::canCarry(text))
            return QString();
        std::vector<kanagom::usrObject> objects;
        // Asks for waypoints and destination but not for the departure. The objects are read right
        // after the emit, so the receiver has to fill them during the call.
        emit getRtgPointsSet(m_pRoutingPointsSetsComboBox->currentText(), false, true, true, objects);
        std::vector<TmPoint<int>> points;
        // Objects without the coordinate attribute are left out; the others keep their order.
        for (const kanagom::usrObject& object : objects)
            if (const kanagom::attribute* coordinate = object.attpc("unsnapped_coordinate"))
                points.push_back(coordinate->value(TmPoint<int>()));
        arguments = remote_command::destinationArguments(points, text, m_pRoutingPointsAskCheckBox->isChecked(),
                                                         m_pRoutingPointsNavigateCheckBox->isChecked());
    } else if (name == QLatin1String("sound_volume")) {
        // The box's text is a bare number because no prefix or suffix is set on it; either would
        // end up in the command.
        arguments = m_pSoundOnRadioButton->isChecked()    ? QStringLiteral("on")
                    : m_pSoundOffRadioButton->isChecked() ? QStringLiteral("off")
                                                          : m_pSoundValueSpinBox->text();
    } else if (name == QLatin1String("window")) {
        // Each number brings its own comma, the last of which separates the border word. The
        // starting values give 0,0,320,240,noborder.
        for (const QSpinBox* box : {m_pWindowLeftSpinBox, m_pWindowTopSpinBox, m_pWindowWidthSpinBox,
                                    m_pWindowHeightSpinBox})
            arguments += QString::number(box->value()) + QLatin1Char(',');
        arguments += m_pWindowHasBorderCheckBox->isChecked() ? QStringLiteral("border") : QStringLiteral("noborder");
    } else if (name == QLatin1String("set_mode")) {
        arguments = m_pDayModeRadioButton->isChecked() ? QStringLiteral("day") : QStringLiteral("night");
    }
    return remote_command::line(name, arguments);
}

void RemoteCommandDlg::accept()
{
    const QString line = composeLine();
    if (line.isEmpty()) {
        bss::AnApplication::messageWarning(
            tr("Tracking"),
            tr("The text holds a character that a remote command cannot carry (a double quote, a line break or a "
               "character outside the single-byte set)."),
            QMessageBox::Ok);
        // Leaves without calling the base class, so the dialog stays open with the typed text, and
        // the stored command and channel are unchanged.
        return;
    }
    m_command = line;
    m_throughGprsServer = m_pGprsRadioButton->isChecked();
    // Saved only for an accepted command; cancelling leaves the previous default. The constructor
    // reads the same key back.
    if (m_pSubsystem && m_pSubsystem->sfsDoc()) {
        beacon::RWBOperator writer(m_pSubsystem->sfsDoc(), L"/TRACKER");
        writer.write(L"remote_commands_channel", m_throughGprsServer ? 1 : 0, std::nothrow);
    }
    QDialog::accept();
}

} // namespace tracker
