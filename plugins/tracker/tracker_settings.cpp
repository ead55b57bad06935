// The "/TRACKER" settings as the subsystem applies them: journey rules, the administrator
// password, the default communication device and the connection parameters that the worker
// threads connect with, read as copies under the subsystem's lock.

#include "plugins/tracker/tracker_subsystem.h"

#include "plugins/tracker/communication_threads.h"
#include "plugins/tracker/connection_terminal_dlg.h"
#include "plugins/tracker/map_tracks.h"
#include "plugins/tracker/password_verifier.h"
#include "plugins/tracker/remote_commands_history_dlg.h"
#include "plugins/tracker/vehicle_geofences.h"
#include "plugins/tracker/vehicle_history_dlg.h"
#include "plugins/tracker/vehicles_dlg.h"

#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "common/number.h"
#include "common/transcoder.h"

namespace tracker {

using synchronisation::MutexLocker;

namespace {

// Settings texts split at ",", each piece one byte; empty pieces are dropped, so an empty text
// is no bytes at all (not one byte 0).
std::vector<unsigned char> decimalBytes(const QString& text)
{
    std::vector<unsigned char> bytes;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        bytes.push_back(velm::WNumber::toUnsignedChar(piece.toStdWString()));
    return bytes;
}

} // namespace

QString TrackerSubsystem::passwordScramble(const QString& text)
{
    QStringList numbers;
    for (const unsigned char byte : device::ATcpIpDevice::scramble(velm::Transcoder::codepage(text.toStdWString())))
        numbers.append(QString::number(byte));
    return numbers.join(QLatin1Char(','));
}

QString TrackerSubsystem::passwordUnscramble(const QString& text)
{
    return QString::fromStdWString(velm::Transcoder::unicode(device::ATcpIpDevice::unscramble(decimalBytes(text))));
}

void TrackerSubsystem::xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged)
{
    if (mapChanged) {
        nearestObjectModelsUpdate();
        if (m_pVehicleGeofences)
            m_pVehicleGeofences->updateProfile();
    }
    if (sfsChanged && sfsDoc()) {
        readJourneySettings();
        const beacon::ROperator settings(sfsDoc(), L"/TRACKER");
        // The scrambler's table is the installation's own when it names one; the servers hold the
        // same table.
        const std::vector<unsigned char> key =
            decimalBytes(QString::fromStdWString(settings.read(L"scramble_key", std::nothrow)));
        if (!key.empty())
            device::ATcpIpDevice::setScrambleKey(key);
        // Older settings keep the scrambled password; it is checked through a verifier made now
        // and stored as one at the next change.
        const QString stored = QString::fromStdWString(settings.read(L"private_journey_settings", std::nothrow));
        m_administratorPassword =
            PasswordVerifier::isVerifier(stored) ? stored : PasswordVerifier::make(passwordUnscramble(stored));
        const std::wstring device = settings.read(L"default_communication_device", std::nothrow);
        if (device == L"com") {
            emit setCommunicationDeviceCOMSelected(true);
            communicationDeviceCOMSelected();
        } else if (device == L"modem") {
            emit setCommunicationDeviceModemSelected(true);
            communicationDeviceModemSelected();
        } else {
            emit setCommunicationDeviceTcpIpSelected(true);
            communicationDeviceTcpIpSelected();
        }
        readConnectionSettings();
    }
    applyHardwareLanguageAndNews();
    if (m_pVehiclesDlg)
        m_pVehiclesDlg->xmlDocumentsChanged(acmChanged, sfsChanged, mapChanged);
    if (m_pVehicleHistoryDlg)
        m_pVehicleHistoryDlg->xmlDocumentsChanged(acmChanged, sfsChanged, mapChanged);
    if (m_pMapTracks)
        m_pMapTracks->xmlDocumentsChanged(acmChanged, sfsChanged, mapChanged);
    if (sfsChanged && m_pConnectionTerminalDlg)
        m_pConnectionTerminalDlg->xmlDocumentsChanged(acmChanged, sfsChanged, mapChanged);
    if (sfsChanged && m_pRemoteCommandsHistoryDlg)
        m_pRemoteCommandsHistoryDlg->xmlDocumentsChanged(acmChanged, sfsChanged, mapChanged);
}

void TrackerSubsystem::readJourneySettings()
{
    const beacon::ROperator settings(sfsDoc(), L"/TRACKER");
    m_clearHistoryAfterDownload = settings.read(L"clear_history_after_download", 0, std::nothrow) != 0;
    m_journeySeparator.setSecondsToSeparateJourneys(settings.read(L"journey_separation", 300u, std::nothrow));
    m_journeySeparator.setJourneyIndicatorInputNumber(settings.read(L"journey_input_indicator", 0u, std::nothrow));
    m_journeySeparator.setInputOnWhenJourney(settings.read(L"journey_input_status", 1, std::nothrow) != 0);
    const bool hidePrivate = settings.read(L"private_journey_hide", 0, std::nothrow) != 0;
    m_journeySeparator.setPrivateJourneyIndicatorInputNumber(
        hidePrivate ? settings.read(L"private_journey_input", 0u, std::nothrow) : 0u);
    m_journeySeparator.setInputOnWhenPrivateJourney(settings.read(L"private_journey_status", 1, std::nothrow) != 0);
    m_journeySeparator.setMinJourneyMeters(settings.read(L"journey_min_distance", 500u, std::nothrow));
    m_journeySeparator.setMinJourneySeconds(settings.read(L"journey_min_time", 60u, std::nothrow));
}

void TrackerSubsystem::readConnectionSettings()
{
    const beacon::ROperator settings(sfsDoc(), L"/TRACKER");
    MutexLocker locker(m_mutex);
    m_reconnectAttempts = settings.read(L"reconnect_attempts", 2u, std::nothrow);
    m_disconnectTime = settings.read(L"disconnect_time", 0u, std::nothrow);

    device::ComIoParams com;
    com.portName = settings.read(L"com", std::nothrow);
    com.baudRate = settings.read(L"baudrate", 38400u, std::nothrow);
    com.byteSize = settings.read(L"bytesize", 8u, std::nothrow);
    com.parity = settings.read(L"parity", 0u, std::nothrow);
    com.stopBits = settings.read(L"stopbits", 0u, std::nothrow);
    device::ModemIoParams modem;
    modem.modemName = settings.read(L"modem", std::nothrow);
    modem.toneDialing = settings.read(L"dialing_tone", 1, std::nothrow) != 0;
    device::TcpIpIoParams tcpIp;
    tcpIp.hostName = velm::Transcoder::codepage(settings.read(L"server_ip_name", std::nothrow));
    tcpIp.port = static_cast<std::uint16_t>(settings.read(L"server_port", 0u, std::nothrow));
    tcpIp.userName = velm::Transcoder::codepage(settings.read(L"server_user_name", std::nothrow));

    if (com.portName != m_comParams.portName || com.baudRate != m_comParams.baudRate ||
        com.byteSize != m_comParams.byteSize || com.parity != m_comParams.parity ||
        com.stopBits != m_comParams.stopBits) {
        m_comParams = com;
        connectionParamsChanged(device::DeviceTypeCom);
    }
    if (modem.modemName != m_modemParams.modemName || modem.toneDialing != m_modemParams.toneDialing) {
        m_modemParams = modem;
        connectionParamsChanged(device::DeviceTypeModem);
    }
    if (tcpIp.hostName != m_tcpIpParams.hostName || tcpIp.port != m_tcpIpParams.port ||
        tcpIp.userName != m_tcpIpParams.userName) {
        m_tcpIpParams = tcpIp;
        connectionParamsChanged(device::DeviceTypeTcpIp);
    }
    // A new password alone does not reconnect: the server reads it at the next login.
    m_tcpIpParams.password = decimalBytes(QString::fromStdWString(settings.read(L"server_password", std::nothrow)));
    m_nearestObjectsDistance = settings.read(L"nearest_objects_distance", 100u, std::nothrow);
}

void TrackerSubsystem::connectionParamsChanged(device::DeviceType type)
{
    if (m_pCommunicationThreads)
        m_pCommunicationThreads->connectionParamsChanged(type);
}

void TrackerSubsystem::selectDefaultDevice(device::DeviceType type, const wchar_t* text)
{
    MutexLocker locker(m_mutex);
    m_defaultCommunicationDevice = type;
    if (beacon::Doc* settings = sfsDoc()) {
        beacon::RWBOperator writer(settings, L"/TRACKER");
        writer.write(L"default_communication_device", std::wstring(text), std::nothrow);
    }
}

void TrackerSubsystem::communicationDeviceCOMSelected()
{
    selectDefaultDevice(device::DeviceTypeCom, L"com");
}

void TrackerSubsystem::communicationDeviceModemSelected()
{
    selectDefaultDevice(device::DeviceTypeModem, L"modem");
}

void TrackerSubsystem::communicationDeviceTcpIpSelected()
{
    selectDefaultDevice(device::DeviceTypeTcpIp, L"tcpip");
}

device::DeviceType TrackerSubsystem::defaultCommunicationDeviceType() const
{
    MutexLocker locker(m_mutex);
    return m_defaultCommunicationDevice;
}

device::ComIoParams TrackerSubsystem::comConnectionParams() const
{
    MutexLocker locker(m_mutex);
    return m_comParams;
}

device::ModemIoParams TrackerSubsystem::modemConnectionParams() const
{
    MutexLocker locker(m_mutex);
    return m_modemParams;
}

device::TcpIpIoParams TrackerSubsystem::tcpIpConnectionParams() const
{
    MutexLocker locker(m_mutex);
    return m_tcpIpParams;
}

unsigned TrackerSubsystem::reconnectAttempts() const
{
    MutexLocker locker(m_mutex);
    return m_reconnectAttempts;
}

unsigned TrackerSubsystem::disconnectTime() const
{
    MutexLocker locker(m_mutex);
    return m_disconnectTime;
}

unsigned TrackerSubsystem::nearestObjectsDistance() const
{
    MutexLocker locker(m_mutex);
    return m_nearestObjectsDistance;
}

} // namespace tracker
