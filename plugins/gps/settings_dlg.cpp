/*
 * Copies the "/GPS" keys of the settings document into the page's widgets once, while the page is
 * built, and copies the widgets back when applyChanges runs. The combo boxes for the serial line
 * carry the stored code as item data beside the visible text, so they must be filled before the
 * stored values are looked up in them. Live replay speed, gap skipping and disconnecting have no
 * on/off key of their own: 1 for the replay speed and 0 for the other two stand for "off", and
 * reading and writing must agree on that. The small slots only enable or disable dependent fields.
 */
#include "plugins/gps/settings_dlg.h"

#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "device/com_device.h"

#include <QApplication>
#include <QMessageBox>
#include <QTime>

namespace gps_qt {

namespace {

// Selects by the stored code, not by position. For a value missing from the list findData returns
// -1, which leaves the box without a selection.
void selectByData(QComboBox* combo, unsigned value)
{
    combo->setCurrentIndex(combo->findData(value));
}

} // namespace

// The document is kept as a plain pointer and not deleted here, so it must outlive the page, which
// uses it again in applyChanges.
SettingsDlg::SettingsDlg(beacon::Doc* settings, QWidget* parent) : QWidget(parent), m_pDoc(settings)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());
    tabWidget->setCurrentIndex(0);
    fillCombos();
    readSettings();
    // The signals are connected further down, so no slot has reacted to the values just read;
    // these three calls set the enabled states once by hand.
    replayAccelerationTypeChanged();
    skipGapsTypeChanged();
    disconnectChanged();
    connect(m_pLiveSpeedReplayRadioButton, &QRadioButton::toggled, this, &SettingsDlg::replayAccelerationTypeChanged);
    // Both buttons lead to one slot that looks at the button's state itself, so a second call for
    // the same switch changes nothing.
    connect(m_pAccelerateReplayRadioButton, &QRadioButton::toggled, this,
            &SettingsDlg::replayAccelerationTypeChanged);
    connect(m_pSkipGapsCheckBox, &QCheckBox::toggled, this, &SettingsDlg::skipGapsTypeChanged);
    connect(m_pDisconnectCheckBox, &QCheckBox::toggled, this, &SettingsDlg::disconnectChanged);
}

SettingsDlg::~SettingsDlg() = default;

void SettingsDlg::fillCombos()
{
    // The ports are asked for once, while the page is built; one plugged in later does not appear
    // in this page's list.
    device::COMDevice ports;
    for (const std::wstring& name : ports.availableCOMPorts())
        m_pPortComboBox->addItem(QString::fromStdWString(name));
    // The item data is unsigned, the same type selectByData searches with.
    for (unsigned rate : {110u, 300u, 600u, 1200u, 2400u, 4800u, 9600u, 14400u, 19200u, 38400u, 56000u, 57600u,
                          115200u, 128000u, 256000u})
        m_pBaudRateComboBox->addItem(QString::number(rate), rate);
    for (unsigned size = 4; size <= 8; ++size)
        m_pByteSizeComboBox->addItem(QString::number(size) + QStringLiteral(" ") + tr("bytes"), size);
    // The entries follow their labels, so position and code differ: "No parity" comes third but
    // carries 0. Reading and writing must go through the item data, not the index.
    m_pParityComboBox->addItem(tr("Even parity"), 2u);
    m_pParityComboBox->addItem(tr("Mark parity"), 3u);
    m_pParityComboBox->addItem(tr("No parity"), 0u);
    m_pParityComboBox->addItem(tr("Odd parity"), 1u);
    m_pParityComboBox->addItem(tr("Space parity"), 4u);
    // The data is a code, not a count: 0 means one stop bit, 1 one and a half, 2 two.
    m_pStopBitsComboBox->addItem(QStringLiteral("1 ") + tr("stop bit"), 0u);
    m_pStopBitsComboBox->addItem(QStringLiteral("1.5 ") + tr("stop bits"), 1u);
    m_pStopBitsComboBox->addItem(QStringLiteral("2 ") + tr("stop bits"), 2u);
}

void SettingsDlg::readSettings()
{
    const beacon::ROperator gps(m_pDoc, L"/GPS");
    const auto nothrow = std::nothrow;
    const QString port = QString::fromStdWString(gps.read(L"com", std::wstring(), nothrow));
    // Only a port of the list is selected; any other name leaves the field empty.
    m_pPortComboBox->setCurrentIndex(m_pPortComboBox->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive));
    selectByData(m_pBaudRateComboBox, gps.read(L"baudrate", 4800u, nothrow));
    selectByData(m_pByteSizeComboBox, gps.read(L"bytesize", 8u, nothrow));
    selectByData(m_pParityComboBox, gps.read(L"parity", 0u, nothrow));
    selectByData(m_pStopBitsComboBox, gps.read(L"stopbits", 0u, nothrow));

    m_pServerIpNameLineEdit->setText(QString::fromStdWString(gps.read(L"server_ip_name", std::wstring(), nothrow)));
    m_pServerPortLineEdit->setText(QString::number(gps.read(L"server_port", 0LL, nothrow)));

    // A time of 0 or less means that disconnecting is off. applyChanges writes 0 for an unticked
    // box, so the seconds chosen before are not remembered.
    const int disconnectTime = gps.read(L"disconnect_time", 15, nothrow);
    m_pDisconnectCheckBox->setChecked(disconnectTime > 0);
    m_pDisconnectSecondsSpinBox->setValue(disconnectTime);
    if (gps.read(L"disconnect_automatically", 0, nothrow) == 1)
        m_pDisconnectAutomaticallyRadioButton->setChecked(true);
    else
        m_pDisconnectAskUserRadioButton->setChecked(true);

    m_pGPSPositionsCountInListSpinBox->setValue(gps.read(L"maxpositionsinlist", 100, nothrow));

    // 1 is both the fallback and the mark for live speed; other values choose the accelerated
    // replay and go into its spin box.
    const int accelerate = gps.read(L"acceleratereplay", 1, nothrow);
    if (accelerate == 1) {
        m_pLiveSpeedReplayRadioButton->setChecked(true);
        m_pAccelerateReplaySpinBox->setValue(m_pAccelerateReplaySpinBox->minimum());
    } else {
        m_pAccelerateReplayRadioButton->setChecked(true);
        m_pAccelerateReplaySpinBox->setValue(accelerate);
    }

    const long long skip = gps.read(L"skipgaps", 0LL, nothrow);
    if (skip > 0) {
        m_pSkipGapsCheckBox->setChecked(true);
        // Seconds become a clock time: 3725 gives 1 h, 125 / 60 = 2 min and 5 s. The remainder by
        // 24 keeps the hour within what QTime accepts.
        m_pSkipGapsTimeEdit->setTime(
            QTime(static_cast<int>(skip / 3600) % 24, static_cast<int>(skip % 3600 / 60), static_cast<int>(skip % 60)));
    } else {
        m_pSkipGapsCheckBox->setChecked(false);
        // One minute is a suggestion for when the box gets ticked; applyChanges stores 0 as long
        // as it is not.
        m_pSkipGapsTimeEdit->setTime(QTime(0, 1, 0));
    }

    m_pShowCoordinatesCheckBox->setChecked(gps.read(L"showcoordinates", 1, nothrow) != 0);
    m_pShowAltitudeCheckBox->setChecked(gps.read(L"showaltitude", 0, nothrow) != 0);
    m_pShowTimeCheckBox->setChecked(gps.read(L"showtime", 1, nothrow) != 0);
    m_pShowDateCheckBox->setChecked(gps.read(L"showdate", 1, nothrow) != 0);
    m_pShowSpeedCheckBox->setChecked(gps.read(L"showspeed", 0, nothrow) != 0);
    m_pShowCourseCheckBox->setChecked(gps.read(L"showcourse", 0, nothrow) != 0);
    m_pShowSatellitesCountCheckBox->setChecked(gps.read(L"showsatellitescount", 0, nothrow) != 0);
    m_pTrailSpinBox->setValue(gps.read(L"trail", 100, nothrow));
}

void SettingsDlg::replayAccelerationTypeChanged()
{
    m_pAccelerateReplaySpinBox->setEnabled(m_pAccelerateReplayRadioButton->isChecked());
}

void SettingsDlg::skipGapsTypeChanged()
{
    m_pSkipGapsTimeEdit->setEnabled(m_pSkipGapsCheckBox->isChecked());
}

void SettingsDlg::disconnectChanged()
{
    // Disabled fields keep their values, and applyChanges still stores the choice between asking
    // and disconnecting automatically.
    const bool on = m_pDisconnectCheckBox->isChecked();
    m_pDisconnectSecondsSpinBox->setEnabled(on);
    m_pDisconnectAutomaticallyRadioButton->setEnabled(on);
    m_pDisconnectAskUserRadioButton->setEnabled(on);
}

QString SettingsDlg::serverPortProblem() const
{
    const QString text = m_pServerPortLineEdit->text().trimmed();
    if (text.isEmpty())
        return QString();
    bool number = false;
    const int port = text.toInt(&number);
    // The conversion flag is needed besides the range: toInt returns 0 for "abc" or for a number
    // too large for int, and 0 alone would pass as "no port".
    if (!number || port < 0 || port > 65535)
        return tr("The server port %1 is not a TCP port: it must lie between 1 and 65535.").arg(text);
    return QString();
}

void SettingsDlg::applyChanges()
{
    beacon::RWBOperator gps(m_pDoc, nullptr);
    const auto nothrow = std::nothrow;
    auto number = [&](const wchar_t* key, long long value) { gps.write(key, value, nothrow); };
    // Flags are stored as the numbers 1 and 0, which readSettings tests with == 1 or != 0.
    auto flag = [&](const wchar_t* key, bool on) { gps.write(key, on ? 1LL : 0LL, nothrow); };

    gps.write(L"/GPS/com", m_pPortComboBox->currentText().toStdWString(), nothrow);
    number(L"/GPS/baudrate", m_pBaudRateComboBox->currentData().toLongLong());
    number(L"/GPS/bytesize", m_pByteSizeComboBox->currentData().toLongLong());
    number(L"/GPS/parity", m_pParityComboBox->currentData().toLongLong());
    number(L"/GPS/stopbits", m_pStopBitsComboBox->currentData().toLongLong());
    gps.write(L"/GPS/server_ip_name", m_pServerIpNameLineEdit->text().toStdWString(), nothrow);
    // A port beyond 16 bits would be cut to another port: it is refused and the stored one kept.
    const QString portProblem = serverPortProblem();
    // An empty field converts to 0 and is stored as "no port". A refused port stops nothing else:
    // the keys below are still written.
    if (portProblem.isEmpty())
        number(L"/GPS/server_port", m_pServerPortLineEdit->text().trimmed().toLongLong());
    else
        bss::AnApplication::messageWarning(tr("GPS"), portProblem, QMessageBox::Ok);
    number(L"/GPS/disconnect_time", m_pDisconnectCheckBox->isChecked() ? m_pDisconnectSecondsSpinBox->value() : 0);
    flag(L"/GPS/disconnect_automatically", m_pDisconnectAutomaticallyRadioButton->isChecked());
    number(L"/GPS/maxpositionsinlist", m_pGPSPositionsCountInListSpinBox->value());
    number(L"/GPS/acceleratereplay",
           m_pLiveSpeedReplayRadioButton->isChecked() ? 1 : m_pAccelerateReplaySpinBox->value());
    const QTime skip = m_pSkipGapsTimeEdit->time();
    // The reverse of the split in readSettings: 1:02:05 becomes 3600 + 120 + 5 = 3725. A ticked
    // box at 0:00:00 also stores 0 and is read back as off.
    number(L"/GPS/skipgaps",
           m_pSkipGapsCheckBox->isChecked() ? skip.hour() * 3600 + skip.minute() * 60 + skip.second() : 0);
    flag(L"/GPS/showcoordinates", m_pShowCoordinatesCheckBox->isChecked());
    flag(L"/GPS/showaltitude", m_pShowAltitudeCheckBox->isChecked());
    flag(L"/GPS/showtime", m_pShowTimeCheckBox->isChecked());
    flag(L"/GPS/showdate", m_pShowDateCheckBox->isChecked());
    flag(L"/GPS/showspeed", m_pShowSpeedCheckBox->isChecked());
    flag(L"/GPS/showcourse", m_pShowCourseCheckBox->isChecked());
    flag(L"/GPS/showsatellitescount", m_pShowSatellitesCountCheckBox->isChecked());
    number(L"/GPS/trail", m_pTrailSpinBox->value());
}

} // namespace gps_qt
