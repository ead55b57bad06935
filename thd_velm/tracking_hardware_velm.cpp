#include "thd_velm/tracking_hardware_velm.h"

#include "common/thread.h"
#include "device/a_tcp_ip_device.h"
#include "device/device_buffer_locker.h"
#include "thd_velm/tracking_hardware_velm_settings.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_property.h"
#include "vhl/vhl_data.h"

#include <cstring>
#include <optional>
#include <vector>

#ifndef ORBISK_VERSION_MAJOR
#define ORBISK_VERSION_MAJOR 4294967295u
#define ORBISK_VERSION_MINOR 4294967295u
#define ORBISK_VERSION_PATCH 4294967295u
#endif

namespace thd_velm {

const std::string TrackingHardwareVelm::m_actionIdLocate = "locate";
const std::string TrackingHardwareVelm::m_actionIdTrack = "track";
const std::string TrackingHardwareVelm::m_actionIdDownloadHistory = "download_history";
const std::string TrackingHardwareVelm::m_actionIdDownloadHistoryFrom = "download_history_from";
const std::string TrackingHardwareVelm::m_actionIdActivateOutput = "activate_output";
const std::string TrackingHardwareVelm::m_actionIdDeactivateOutput = "deactivate_output";
const std::string TrackingHardwareVelm::m_actionIdUnitSettingsFetch = "unit_settings_fetch";
const std::string TrackingHardwareVelm::m_actionIdUnitSettingsSend = "unit_settings_send";
const std::string TrackingHardwareVelm::m_actionIdRemoteCommand = "remote_command";

namespace {

using thd::VehicleAction;

const wchar_t* const kUnitIdProperty = L"__UNIT_ID";
const velm::Version kFirmware8(8, 0, 0);
const velm::Version kFirmware9(9, 0, 0);
const velm::Version kOldestServer(0, 3, 0);
constexpr std::size_t kReplyCapacity = 1024;
constexpr std::size_t kGprsFrameCapacity = 65535;

std::wstring versionText(const velm::Version& v)
{
    auto part = [](std::uint32_t n) { return std::to_wstring(static_cast<int>(n)); };
    return L" " + part(v.majorNumber()) + L"." + part(v.minorNumber()) + L"." + part(v.patchNumber());
}

std::wstring quoted(const std::string& id)
{
    return L"Unknown action \"" + std::wstring(id.begin(), id.end()) + L"\"";
}

bool isHistory(const std::string& id)
{
    return id == TrackingHardwareVelm::actionIdDownloadHistory() ||
           id == TrackingHardwareVelm::actionIdDownloadHistoryFrom();
}

bool isSettings(const std::string& id)
{
    return id == TrackingHardwareVelm::actionIdUnitSettingsFetch() ||
           id == TrackingHardwareVelm::actionIdUnitSettingsSend();
}

bool isPositions(const std::string& id)
{
    return id == TrackingHardwareVelm::actionIdLocate() || id == TrackingHardwareVelm::actionIdTrack();
}

// The stop command that belongs to an action over the GPRS server; 0: the action has none.
std::uint8_t stopCommand(const std::string& id)
{
    if (isPositions(id))
        return commandStopPositions;
    if (isHistory(id))
        return commandStopHistory;
    if (isSettings(id))
        return 0;
    return commandStopRemote;
}

TrackingHardwareVelmSettings* velmSettings(const VehicleAction& action)
{
    return dynamic_cast<TrackingHardwareVelmSettings*>(action.vehicle().hardwareSettings());
}

// Year - 2000, month, day, hour, minute of where a history download starts: the moment the
// action asks for, else just after the newest downloaded record, else the start of 2000.
std::vector<std::uint8_t> historyStart(const VehicleAction& action)
{
    const std::uint64_t asked = action.userDataUbig();
    velm::Date date(static_cast<std::uint32_t>(asked >> 32));
    velm::Time time(static_cast<std::uint32_t>(asked));
    if (!date.valid(false) || !time.valid()) {
        const vhl::VhlData last = action.vehicle().vhlDataLast(true);
        if (last.statusField(0) == 1 && last.date().valid(false) && last.timeValid()) {
            date = last.date();
            time = last.time();
        } else {
            date = velm::Date(2000, 1, 1);
            time = velm::Time(0, 0, 0);
        }
    }
    return {static_cast<std::uint8_t>(date.year() - 2000), static_cast<std::uint8_t>(date.month()),
            static_cast<std::uint8_t>(date.day()), static_cast<std::uint8_t>(time.hour()),
            static_cast<std::uint8_t>(time.minute())};
}

std::optional<TrackingHardwareVelmSettings::Block>
unitSettingsBlock(const TrackingHardwareVelmSettings& settings, device::DeviceType type, const velm::Version& firmware)
{
    if (!(firmware < kFirmware9))
        return TrackingHardwareVelmSettings::buildVtu9SettingsBlock(settings, type);
    return TrackingHardwareVelmSettings::buildUnitSettingsBlock(settings, type, firmware);
}

bool parseUnitSettings(const std::uint8_t* payload, std::size_t length, const velm::Version& firmware,
                       TrackingHardwareVelmSettings& settings)
{
    if (!(firmware < kFirmware9))
        return TrackingHardwareVelmSettings::parseVtu9SettingsBlock(payload, length, settings);
    return TrackingHardwareVelmSettings::parseUnitSettingsBlock(payload, length, settings);
}

bool firmware8(const velm::Version& firmware)
{
    return !(firmware < kFirmware8) && firmware < kFirmware9;
}

} // namespace

TrackingHardwareVelm::TrackingHardwareVelm(const VtuTimings& timings)
    : m_softwareVersion(ORBISK_VERSION_MAJOR, ORBISK_VERSION_MINOR, ORBISK_VERSION_PATCH), m_timings(timings),
      m_vtuProtocol(timings), m_gprsProtocol(timings)
{
    using thd::TrackingHardwareActionDefinition;
    const velm::Version unset;
    const velm::Version outputs(9, 4, 0);
    auto add = [this](const std::string& id, const wchar_t* userName, bool admin, bool pub, bool history,
                      bool schedulable, bool persistent, const velm::Version& from) {
        m_actionsDefinitions.emplace_back(id, userName, admin, pub, history, schedulable, persistent, from,
                                          velm::Version());
    };
    add(m_actionIdLocate, L"Locate", false, true, true, true, false, unset);
    add(m_actionIdTrack, L"Track", false, true, true, false, false, unset);
    add(m_actionIdDownloadHistory, L"Download history", false, true, true, true, false, unset);
    add(m_actionIdDownloadHistoryFrom, L"Download history from", false, true, true, false, false, unset);
    add(m_actionIdActivateOutput, L"Activate output", true, true, false, false, true, outputs);
    add(m_actionIdDeactivateOutput, L"Deactivate output", true, true, false, false, true, outputs);
    m_actionsDefinitions.emplace_back();
    add(m_actionIdUnitSettingsFetch, L"Unit settings", false, true, false, false, false, unset);
    add(m_actionIdUnitSettingsSend, L"Send unit settings", true, false, false, false, false, unset);
    m_actionsDefinitions.emplace_back();
    add(m_actionIdRemoteCommand, L"Remote command", false, false, false, false, true, unset);
}

TrackingHardwareVelm::TrackingHardwareVelm(const TrackingHardwareVelm& other)
    : ATrackingHardware(other), m_timings(other.m_timings), m_vtuProtocol(other.m_timings),
      m_gprsProtocol(other.m_timings)
{
    synchronisation::MutexLocker locker(other.m_mutex);
    m_softwareVersion = other.m_softwareVersion;
    m_serverVersion = other.m_serverVersion;
    m_lastNewsId = other.m_lastNewsId;
}

TrackingHardwareVelm::~TrackingHardwareVelm() = default;

std::wstring TrackingHardwareVelm::name() const
{
    return L"VTU";
}

thd::ATrackingHardwareSettings* TrackingHardwareVelm::createHardwareSettings() const
{
    return new TrackingHardwareVelmSettings();
}

bool TrackingHardwareVelm::isVirtualHardware() const
{
    return false;
}

bool TrackingHardwareVelm::supportsCOMConnection() const
{
    return true;
}

bool TrackingHardwareVelm::supportsModemConnection() const
{
    return true;
}

bool TrackingHardwareVelm::supportsTcpIpConnection() const
{
    return true;
}

std::list<vehicles::VehiclePropertyDefinition> TrackingHardwareVelm::hardwareVehiclePropertiesDefinitions() const
{
    return {vehicles::VehiclePropertyDefinition(kUnitIdProperty, L"Unit serial number", name(), true,
                                                "00-000-00000-nnnn", L"")};
}

velm::Version TrackingHardwareVelm::softwareVersion() const
{
    synchronisation::MutexLocker locker(m_mutex);
    return m_softwareVersion;
}

void TrackingHardwareVelm::setSoftwareVersion(const velm::Version& version)
{
    synchronisation::MutexLocker locker(m_mutex);
    m_softwareVersion = version;
}

velm::Version TrackingHardwareVelm::serverVersion() const
{
    synchronisation::MutexLocker locker(m_mutex);
    return m_serverVersion;
}

unsigned TrackingHardwareVelm::lastNewsId() const
{
    synchronisation::MutexLocker locker(m_mutex);
    return m_lastNewsId;
}

void TrackingHardwareVelm::setLastNewsId(unsigned id)
{
    synchronisation::MutexLocker locker(m_mutex);
    m_lastNewsId = id;
}

bool TrackingHardwareVelm::handleCommunicationResult(CommunicationStatus status, const std::wstring& failure,
                                                     VehicleAction* action)
{
    std::wstring text;
    thd::VehicleActionStatus final = thd::actionFailed;
    switch (status) {
    case communicationOk:
        return true;
    case communicationTimeout:
        text = L"Operation timeout";
        final = thd::actionTimeout;
        break;
    case communicationDisconnected:
        text = L"Communication device disconnected";
        final = thd::actionCancelled;
        break;
    default:
        text = failure;
        break;
    }
    if (action)
        action->setStatus(final);
    if (!text.empty()) {
        if (action)
            connectionTerminalError(*action, text);
        else
            message(text, true);
    }
    return false;
}

bool TrackingHardwareVelm::devicePostConnect(device::ADevice& device, device::ADevice::DeviceIoParams* params)
{
    if (device.type() == device::DeviceTypeTcpIp)
        return gprsPostConnect(device, params);
    return serialPostConnect(device);
}

bool TrackingHardwareVelm::gprsPostConnect(device::ADevice& device, device::ADevice::DeviceIoParams* params)
{
    velm::Version server;
    const CommunicationStatus asked = m_gprsProtocol.requestVersion(device, server);
    {
        synchronisation::MutexLocker locker(m_mutex);
        m_serverVersion = server;
    }
    if (!handleCommunicationResult(asked, L"Failed to initialize GPRS server connection", nullptr))
        return false;
    // A server that gave no version text is not one we know to speak our frames.
    if (!server.valid() || server < kOldestServer)
        return handleCommunicationResult(communicationFailed, L"Unsupported GPRS server version", nullptr);

    // The server expects the name, a line feed and the password in its stored, scrambled form; the
    // bytes go nowhere else.
    const auto* tcp = dynamic_cast<const device::TcpIpIoParams*>(params);
    std::vector<std::uint8_t> login;
    if (tcp) {
        login.assign(tcp->userName.begin(), tcp->userName.end());
        login.push_back(0x0A);
        login.insert(login.end(), tcp->password.begin(), tcp->password.end());
    } else {
        login.push_back(0x0A);
    }
    CommunicationStatus status =
        m_gprsProtocol.sendFrame(device, commandLogin, login.data(), login.size(), kSetupRequestId, false);
    std::uint8_t reply[256];
    std::size_t length = sizeof reply;
    if (status == communicationOk)
        status = m_gprsProtocol.waitForReply(device, reply, length, kSetupRequestId);
    std::fill(login.begin(), login.end(), 0);
    if (status == communicationOk && (length == 0 || reply[0] != kAccepted))
        status = communicationFailed;
    if (!handleCommunicationResult(status, L"Invalid user name or password", nullptr))
        return false;

    const velm::Version software = softwareVersion();
    const std::uint8_t announce[3] = {static_cast<std::uint8_t>(software.majorNumber()),
                                      static_cast<std::uint8_t>(software.minorNumber()),
                                      static_cast<std::uint8_t>(software.patchNumber())};
    if (m_gprsProtocol.sendFrame(device, commandAnnounceVersion, announce, 3, kSetupRequestId, false) ==
        communicationOk) {
        length = 3;
        m_gprsProtocol.waitForReply(device, reply, length, kSetupRequestId);
    }

    const unsigned newsId = lastNewsId();
    std::vector<std::uint8_t> newsRequest = {static_cast<std::uint8_t>(newsId >> 24),
                                             static_cast<std::uint8_t>(newsId >> 16),
                                             static_cast<std::uint8_t>(newsId >> 8), static_cast<std::uint8_t>(newsId)};
    const std::string lang = language();
    newsRequest.insert(newsRequest.end(), lang.begin(), lang.end());
    if (m_gprsProtocol.sendFrame(device, commandNews, newsRequest.data(), newsRequest.size(), kSetupRequestId, false) ==
        communicationOk) {
        std::vector<std::uint8_t> news(4096);
        length = news.size();
        if (m_gprsProtocol.waitForReply(device, news.data(), length, kSetupRequestId) == communicationOk) {
            const std::optional<News> item = decodeNewsReply(news.data(), length);
            if (item && !item->text.empty()) {
                setLastNewsId(item->id);
                // Plain text from the server: the host shows it without markup.
                message(item->text, false);
            }
        }
    }
    return true;
}

bool TrackingHardwareVelm::serialPostConnect(device::ADevice& device)
{
    for (unsigned attempt = 0; attempt < 20; ++attempt) {
        bool found = false;
        if (device.read(nullptr) > 0 || device.bufferUsedBytesCount() > 2) {
            device::DeviceBufferLocker locker(device);
            const std::size_t used = device.bufferUsedBytesCount();
            const char* start = device.bufferLock();
            device.bufferUnlock();
            if (used > 2) {
                const std::string held(start, used);
                const std::size_t ver = held.find("ver");
                found = ver != std::string::npos && held.find('\r', ver + 3) != std::string::npos;
            }
        }
        if (found)
            break;
        synchronisation::sleep(m_timings.greetingPollMs);
    }
    synchronisation::sleep(m_timings.greetingSettleMs);
    return true;
}

void TrackingHardwareVelm::deviceStayOnline(device::ADevice& device)
{
    if (device.type() == device::DeviceTypeTcpIp)
        m_gprsProtocol.sendFrame(device, commandKeepAlive, nullptr, 0, kKeepAliveRequestId, false);
}

CommunicationStatus TrackingHardwareVelm::gprsSend(device::ADevice& device, const VehicleAction& action,
                                                   std::uint8_t command, const std::uint8_t* data, std::size_t length)
{
    const std::optional<UnitAddress> address = unitAddress(action.vehicle().propertyValue(kUnitIdProperty));
    if (!address)
        return communicationFailed;
    std::vector<std::uint8_t> payload(address->begin(), address->end());
    if (length > 0)
        payload.insert(payload.end(), data, data + length);
    return m_gprsProtocol.sendFrame(device, command, payload.data(), payload.size(), action.id(), false);
}

bool TrackingHardwareVelm::actionPreExecute(VehicleAction& action, device::ADevice& device)
{
    if (device.type() == device::DeviceTypeTcpIp) {
        connectionTerminalMessage(action, L"Server version" + versionText(serverVersion()), false);
        if (!unitAddress(action.vehicle().propertyValue(kUnitIdProperty))) {
            connectionTerminalError(action, std::wstring(L"Invalid unit serial number"));
            action.setStatus(thd::actionFailed);
            return false;
        }
        if (!handleCommunicationResult(gprsSend(device, action, commandRegisterUnit),
                                       L"Failed to register the vehicle serial number", &action))
            return false;
        action.setStatus(thd::actionRegistered);
        return true;
    }

    {
        device::DeviceBufferLocker locker(device);
        device.bufferClear();
    }
    velm::Version firmware;
    const CommunicationStatus status = m_vtuProtocol.requestVersion(device, firmware);
    if (status != communicationOk) {
        handleCommunicationResult(status, L"Failed to retrieve VTU firmware version", nullptr);
        action.setStatus(status == communicationTimeout        ? thd::actionTimeout
                         : status == communicationDisconnected ? thd::actionCancelled
                                                               : thd::actionFailed);
        return false;
    }
    if (!firmware.valid()) {
        connectionTerminalError(action, std::wstring(L"Failed to retrieve VTU firmware version"));
        action.setStatus(thd::actionFailed);
        return false;
    }
    action.vehicle().setFirmwareVersion(firmware);
    connectionTerminalMessage(action, L"VTU firmware version" + versionText(firmware), false);
    return true;
}

bool TrackingHardwareVelm::readAndProcessData(device::ADevice& device, const thd::VehicleActions& executing)
{
    gprsStopRequests(device, executing);

    bool took = false;
    if (device.type() == device::DeviceTypeTcpIp) {
        std::vector<std::uint8_t> payload(kGprsFrameCapacity);
        std::size_t length = payload.size();
        std::uint8_t command = 0;
        std::uint32_t requestId = 0;
        if (m_gprsProtocol.receiveFrame(device, command, payload.data(), length, requestId) == communicationOk) {
            took = true;
            if (VehicleAction* action = executing.find(requestId))
                gprsFrame(device, *action, command, payload.data(), length);
        }
    }

    if (!took && !device.connected()) {
        for (unsigned i = 0; i < executing.size(); ++i) {
            VehicleAction* action = executing.action(i);
            if (action->status() < thd::actionFinished)
                action->setStatus(thd::actionBroken);
        }
    }
    return took;
}

void TrackingHardwareVelm::gprsStopRequests(device::ADevice& device, const thd::VehicleActions& executing)
{
    for (unsigned i = 0; i < executing.size(); ++i) {
        VehicleAction& action = *executing.action(i);
        if (action.status() != thd::actionStopRequested)
            continue;
        if (device.type() != device::DeviceTypeTcpIp) {
            device.disconnect();
            handleCommunicationResult(communicationFailed, L"", &action);
            continue;
        }
        const std::uint8_t stop = stopCommand(action.name());
        if (stop == 0) {
            // The server has nothing to stop for the settings actions: they end here.
            action.setStatus(thd::actionCancelled);
            continue;
        }
        action.setStatus(thd::actionStopSent);
        handleCommunicationResult(gprsSend(device, action, stop), L"", &action);
    }
}

void TrackingHardwareVelm::gprsFrame(device::ADevice& device, VehicleAction& action, std::uint8_t command,
                                     const std::uint8_t* payload, std::size_t length)
{
    const std::string id = action.name();
    switch (action.status()) {
    case thd::actionRegistered:
        if (length == 1 && payload[0] == kAccepted) {
            if (handleCommunicationResult(
                    gprsSend(device, action, commandUnitVersion),
                    action.vehicle().name() + L" - " + L"The VTU unit has not connected with the server yet.", &action))
                action.setStatus(thd::actionUnitConnected);
        } else {
            connectionTerminalError(action, std::wstring(L"Failed to register the vehicle serial number"));
            action.setStatus(thd::actionFailed);
        }
        break;
    case thd::actionUnitConnected: {
        const velm::Version firmware = parseVersionText(payload, length);
        if (length >= 9 && firmware.valid()) {
            action.vehicle().setFirmwareVersion(firmware);
            connectionTerminalMessage(action, L"VTU firmware version" + versionText(firmware), false);
            gprsSendRequest(device, action);
        } else {
            connectionTerminalError(action, action.vehicle().name() + L" - " +
                                                L"The VTU unit has not connected with the server yet.");
            action.setStatus(thd::actionFailed);
        }
        break;
    }
    case thd::actionExecuting:
        if (!gprsHandleReply(device, action, command, payload, length))
            handleCommunicationResult(communicationFailed, L"", &action);
        break;
    case thd::actionStopSent: {
        const std::uint8_t stop = stopCommand(id);
        if (command != stop)
            break;
        if (stop == commandStopRemote) {
            action.setStatus(thd::actionCancelled);
        } else if (!action.finished()) {
            action.setStatus(length == 1 && payload[0] == kAccepted ? thd::actionFinished : thd::actionFailed);
        }
        break;
    }
    default:
        break;
    }
}

void TrackingHardwareVelm::gprsSendRequest(device::ADevice& device, VehicleAction& action)
{
    const std::string id = action.name();
    CommunicationStatus status = communicationOk;
    if (action.persistentResumed()) {
        status = gprsSend(device, action, commandResume);
    } else if (id == m_actionIdLocate) {
        action.setUserDataUint(0);
        status = gprsSend(device, action, action.userDataUbig() != 0 ? commandLastPosition : commandLivePosition);
        if (status == communicationOk)
            connectionTerminalMessage(action, L"Locating vehicle...", false);
    } else if (id == m_actionIdTrack) {
        action.setUserDataUint(0);
        status = gprsSend(device, action, commandLivePosition);
        if (status == communicationOk)
            connectionTerminalMessage(action, L"Tracking vehicle...", false);
    } else if (isHistory(id)) {
        if (id == m_actionIdDownloadHistory)
            action.setUserDataUbig(~std::uint64_t(0));
        action.setUserDataUint(0);
        const std::vector<std::uint8_t> start = historyStart(action);
        status = gprsSend(device, action, commandHistory, start.data(), start.size());
    } else if (id == m_actionIdUnitSettingsFetch) {
        status = gprsSend(device, action, commandUnitSettings);
    } else if (id == m_actionIdUnitSettingsSend) {
        const TrackingHardwareVelmSettings* settings = velmSettings(action);
        std::optional<TrackingHardwareVelmSettings::Block> block;
        if (settings)
            block = unitSettingsBlock(*settings, device::DeviceTypeTcpIp, action.vehicle().firmwareVersion());
        if (!block) {
            connectionTerminalError(action, std::wstring(L"Invalid VTU settings."));
            action.setStatus(thd::actionFailed);
            return;
        }
        status = gprsSend(device, action, commandUnitSettings, block->data(), block->size());
    } else if (id == m_actionIdActivateOutput || id == m_actionIdDeactivateOutput) {
        const std::uint8_t on = id == m_actionIdActivateOutput ? 1 : 0;
        status = gprsSend(device, action, commandOutput, &on, 1);
    } else if (id == m_actionIdRemoteCommand) {
        const std::string line = action.userDataString();
        status = gprsSend(device, action, commandRemoteCommand, reinterpret_cast<const std::uint8_t*>(line.data()),
                          line.size());
    } else {
        connectionTerminalError(action, quoted(id));
        action.setStatus(thd::actionFailed);
        return;
    }
    if (handleCommunicationResult(status, L"", &action))
        action.setStatus(thd::actionExecuting);
}

bool TrackingHardwareVelm::gprsHandleReply(device::ADevice& device, VehicleAction& action, std::uint8_t command,
                                           const std::uint8_t* payload, std::size_t length)
{
    const std::string id = action.name();
    vehicles::Vehicle& vehicle = action.vehicle();
    if (isPositions(id)) {
        const bool locate = id == m_actionIdLocate;
        if (length == 0) {
            connectionTerminalError(action, std::wstring(L"No data from the unit yet"));
            action.setStatus(thd::actionStopRequested);
            return true;
        }
        vhl::VhlData position;
        if (!decodePositionRecord(payload, length, position))
            return false;
        position.setStatus(static_cast<std::uint8_t>(position.status() & ~0x03));
        if (vehicle.newVhlData(position)) {
            newVhlData(vehicle, position, action.userDataUint(), action.scheduled());
            action.setUserDataUint(action.userDataUint() + 1);
            if (locate)
                action.setStatus(thd::actionStopRequested);
        } else if (locate && action.userDataUbig() != 0) {
            connectionTerminalError(action, std::wstring(L"Last position not valid"));
            action.setStatus(thd::actionStopRequested);
        }
        return true;
    }
    if (isHistory(id)) {
        const unsigned before = action.userDataUint();
        if (length == 0) {
            if (before == 0)
                connectionTerminalMessage(action, L"No history data", false);
            else
                connectionTerminalMessage(action, std::to_wstring(before), true);
            action.setStatus(thd::actionFinished);
            return true;
        }
        const std::optional<std::vector<vhl::VhlData>> records = decodeHistoryReply(payload, length);
        if (!records) {
            connectionTerminalError(action, std::wstring(L"Invalid history data"));
            return false;
        }
        if (records->empty())
            return true;
        const unsigned total = before + static_cast<unsigned>(records->size());
        action.setUserDataUint(total);
        connectionTerminalMessage(action, std::to_wstring(total), before != 0);
        vehicle.newVhlData(*records);
        return true;
    }
    if (isSettings(id)) {
        TrackingHardwareVelmSettings* settings = velmSettings(action);
        const velm::Version firmware = vehicle.firmwareVersion();
        if (!settings || (command != commandUnitSettings && command != commandGprsSettings))
            return false;
        const bool fetch = id == m_actionIdUnitSettingsFetch;
        if (command == commandGprsSettings) {
            if (fetch ? !TrackingHardwareVelmSettings::parseGprsSettingsBlock(payload, length, *settings)
                      : !(length == 1 && payload[0] == kAccepted))
                return false;
            action.setStatus(thd::actionFinished);
            return true;
        }
        if (fetch) {
            if (length == 0) {
                connectionTerminalError(action,
                                        std::wstring(L"The VTU unit has not send settings to the GPRS server yet."));
                return false;
            }
            if (!parseUnitSettings(payload, length, firmware, *settings)) {
                connectionTerminalError(action, std::wstring(L"Invalid VTU settings."));
                return false;
            }
        } else if (!(length == 1 && payload[0] == kAccepted)) {
            return false;
        }
        if (!firmware8(firmware)) {
            action.setStatus(thd::actionFinished);
            return true;
        }
        std::optional<TrackingHardwareVelmSettings::Block> gprs;
        if (!fetch) {
            gprs = TrackingHardwareVelmSettings::buildGprsSettingsBlock(*settings);
            if (!gprs) {
                connectionTerminalError(action, std::wstring(L"Invalid VTU settings."));
                return false;
            }
        }
        handleCommunicationResult(gprs ? gprsSend(device, action, commandGprsSettings, gprs->data(), gprs->size())
                                       : gprsSend(device, action, commandGprsSettings),
                                  L"", &action);
        return true;
    }
    if (id == m_actionIdActivateOutput || id == m_actionIdDeactivateOutput) {
        const std::uint8_t on = id == m_actionIdActivateOutput ? 1 : 0;
        if (length != 2 || payload[0] != kAccepted || payload[1] != on)
            return false;
        action.setStatus(thd::actionFinished);
        return true;
    }
    if (id == m_actionIdRemoteCommand) {
        if (length == 0)
            return false;
        const RemoteCommandReply reply = decodeRemoteCommandReply(payload, length);
        if (reply.kind == RemoteCommandReply::unacceptable)
            return false;
        action.setStatusAdditionalInfo(payload[0]);
        if (reply.kind == RemoteCommandReply::progress) {
            actionStatusAdditionalInfoChanged(action);
            return true;
        }
        if (reply.kind == RemoteCommandReply::answer) {
            action.setOutputDataUbig(std::uint64_t(reply.time.date().value()) << 32 | reply.time.time().value());
            action.setOutputDataString(reply.text);
        }
        action.setStatus(action.statusAdditionalInfo() == 3 ? thd::actionFinished : thd::actionRemoteError);
        return true;
    }
    return false;
}

void TrackingHardwareVelm::actionExecute(VehicleAction& action, device::ADevice& device)
{
    if (device.type() == device::DeviceTypeTcpIp)
        return;
    const std::string id = action.name();
    CommunicationStatus result = communicationOk;
    if (id == m_actionIdLocate || id == m_actionIdTrack) {
        result = serialPositions(action, device, id == m_actionIdLocate ? 1 : 0);
    } else if (isHistory(id)) {
        if (id == m_actionIdDownloadHistory)
            action.setUserDataUbig(~std::uint64_t(0));
        result = serialHistory(action, device);
    } else if (id == m_actionIdActivateOutput || id == m_actionIdDeactivateOutput) {
        const std::uint8_t on = id == m_actionIdActivateOutput ? 1 : 0;
        result =
            m_vtuProtocol.sendCommand(device, commandSerialOutput, &on, 1, true, m_timings.confirmationLimitSeconds);
    } else if (id == m_actionIdUnitSettingsFetch) {
        result = serialSettingsFetch(action, device);
    } else if (id == m_actionIdUnitSettingsSend) {
        result = serialSettingsSend(action, device);
    } else if (id == m_actionIdRemoteCommand) {
        connectionTerminalError(action, std::wstring(device.type() == device::DeviceTypeCom
                                                         ? L"Not available when connected using COM"
                                                         : L"Not available when connected using modem"));
        result = communicationFailed;
    } else {
        connectionTerminalError(action, quoted(id));
        result = communicationFailed;
    }
    handleCommunicationResult(result, L"", &action);
    if (action.status() < thd::actionFinished)
        action.setStatus(thd::actionFinished);
}

CommunicationStatus TrackingHardwareVelm::serialPositions(VehicleAction& action, device::ADevice& device,
                                                          unsigned limit)
{
    if (device.type() == device::DeviceTypeCom) {
        connectionTerminalError(action, std::wstring(L"Not available when connected using COM"));
        return communicationFailed;
    }
    CommunicationStatus result =
        m_vtuProtocol.sendCommand(device, commandLivePosition, nullptr, 0, true, m_timings.confirmationLimitSeconds);
    if (result != communicationOk)
        return result;
    connectionTerminalMessage(action, limit == 1 ? L"Locating vehicle..." : L"Tracking vehicle...", false);
    vehicles::Vehicle& vehicle = action.vehicle();
    unsigned valid = 0;
    unsigned invalid = 0;
    while (device.connected()) {
        if (action.status() == thd::actionStopRequested)
            break;
        std::uint8_t reply[kReplyCapacity];
        std::size_t length = sizeof reply;
        result = m_vtuProtocol.waitForReply(device, commandLivePosition, reply, length);
        if (result != communicationOk)
            break;
        vhl::VhlData position;
        if (!decodePositionRecord(reply, length, position)) {
            result = communicationFailed;
            break;
        }
        position.setStatus(static_cast<std::uint8_t>(position.status() & ~0x03));
        if (vehicle.newVhlData(position)) {
            ++valid;
            newVhlData(vehicle, position, valid, action.scheduled());
        } else if (++invalid == 5) {
            std::wstring question = L"Vehicle " + vehicle.name() + L":\n" +
                                    L"Positions from the unit are not valid (GPS is probably out of signal).\n";
            if (position.date().valid(false) && position.timeValid())
                question += L"The invalid position time is " + velm::DateTime(position.date(), position.time()).text() +
                            L" GMT\n";
            question += L"Disconnect?";
            if (questionUser(question, true)) {
                m_vtuProtocol.sendCommand(device, commandStopPositions, nullptr, 0, false,
                                          m_timings.confirmationLimitSeconds);
                return communicationFailed;
            }
        }
        if (limit != 0 && valid >= limit) {
            m_vtuProtocol.sendCommand(device, commandStopPositions, nullptr, 0, false,
                                      m_timings.confirmationLimitSeconds);
            return communicationOk;
        }
        synchronisation::sleep(m_timings.positionsPauseMs);
    }
    return action.status() == thd::actionStopRequested ? communicationDisconnected : result;
}

CommunicationStatus TrackingHardwareVelm::serialHistory(VehicleAction& action, device::ADevice& device)
{
    const std::vector<std::uint8_t> start = historyStart(action);
    CommunicationStatus result = m_vtuProtocol.sendCommand(device, commandHistory, start.data(), start.size(), true,
                                                           m_timings.confirmationLimitSeconds);
    if (result != communicationOk)
        return result;
    unsigned count = 0;
    bool shown = false;
    while (action.status() != thd::actionStopRequested) {
        std::uint8_t reply[kReplyCapacity];
        std::size_t length = sizeof reply;
        result = m_vtuProtocol.waitForReply(device, commandHistory, reply, length);
        if (result != communicationOk)
            break;
        if (length == 0) {
            if (count == 0) {
                connectionTerminalMessage(action, L"No history data", false);
                return communicationOk;
            }
            connectionTerminalMessage(action, std::to_wstring(count), shown);
            if (action.userDataUint() != 0)
                return m_vtuProtocol.sendCommand(device, commandClearHistory, nullptr, 0, false,
                                                 m_timings.confirmationLimitSeconds);
            return communicationOk;
        }
        vhl::VhlData record;
        if (!decodePositionRecord(reply, length, record)) {
            result = communicationFailed;
            break;
        }
        record.setStatus(static_cast<std::uint8_t>((record.status() & ~0x03) | 0x01));
        ++count;
        if (count % 25 == 0) {
            connectionTerminalMessage(action, std::to_wstring(count), shown);
            shown = true;
            synchronisation::sleep(m_timings.historyPauseMs);
        }
        action.vehicle().newVhlData(record);
        if (action.status() == thd::actionStopRequested)
            break;
    }
    connectionTerminalMessage(action, std::to_wstring(count), shown);
    return action.status() == thd::actionStopRequested ? communicationDisconnected : result;
}

CommunicationStatus TrackingHardwareVelm::serialSettingsFetch(VehicleAction& action, device::ADevice& device)
{
    TrackingHardwareVelmSettings* settings = velmSettings(action);
    if (!settings)
        return communicationFailed;
    const velm::Version firmware = action.vehicle().firmwareVersion();
    CommunicationStatus result =
        m_vtuProtocol.sendCommand(device, commandUnitSettings, nullptr, 0, true, m_timings.confirmationLimitSeconds);
    std::uint8_t reply[kReplyCapacity];
    for (;;) {
        if (result != communicationOk)
            return result;
        std::size_t length = sizeof reply;
        result = m_vtuProtocol.waitForReply(device, commandUnitSettings, reply, length);
        if (result == communicationOk && parseUnitSettings(reply, length, firmware, *settings))
            break;
    }
    if (!firmware8(firmware))
        return communicationOk;
    result =
        m_vtuProtocol.sendCommand(device, commandGprsSettings, nullptr, 0, true, m_timings.confirmationLimitSeconds);
    std::size_t length = sizeof reply;
    if (result == communicationOk)
        result = m_vtuProtocol.waitForReply(device, commandGprsSettings, reply, length);
    if (result != communicationOk)
        return result;
    return TrackingHardwareVelmSettings::parseGprsSettingsBlock(reply, length, *settings) ? communicationOk
                                                                                          : communicationFailed;
}

CommunicationStatus TrackingHardwareVelm::serialSettingsSend(VehicleAction& action, device::ADevice& device)
{
    const TrackingHardwareVelmSettings* settings = velmSettings(action);
    if (!settings)
        return communicationFailed;
    const velm::Version firmware = action.vehicle().firmwareVersion();
    const std::optional<TrackingHardwareVelmSettings::Block> block =
        unitSettingsBlock(*settings, device.type(), firmware);
    std::optional<TrackingHardwareVelmSettings::Block> gprs;
    if (firmware8(firmware))
        gprs = TrackingHardwareVelmSettings::buildGprsSettingsBlock(*settings);
    if (!block || (firmware8(firmware) && !gprs)) {
        connectionTerminalError(action, std::wstring(L"Invalid VTU settings."));
        return communicationFailed;
    }
    CommunicationStatus result = m_vtuProtocol.sendCommand(device, commandUnitSettings, block->data(), block->size(),
                                                           true, m_timings.confirmationLimitSeconds);
    if (result != communicationOk || !gprs)
        return result;
    return m_vtuProtocol.sendCommand(device, commandGprsSettings, gprs->data(), gprs->size(), true,
                                     m_timings.confirmationLimitSeconds);
}

} // namespace thd_velm
