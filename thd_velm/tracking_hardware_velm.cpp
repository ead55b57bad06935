#include "thd_velm/tracking_hardware_velm.h"

#include "common/thread.h"
#include "device/a_tcp_ip_device.h"
#include "device/device_buffer_locker.h"
#include "thd_velm/velm_actions.h"
#include "tracking_hardware/vehicle_property.h"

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

using namespace actions;
using thd::VehicleAction;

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
        // A persistent action outlives the link at any of its steps: the host resumes it once it
        // has connected again.
        if (action && action->persistent() && action->deviceType() == device::DeviceTypeTcpIp)
            return false;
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
void TrackingHardwareVelm::deviceStayOnline(device::ADevice& device)
{
    if (device.type() == device::DeviceTypeTcpIp)
        m_gprsProtocol.sendFrame(device, commandKeepAlive, nullptr, 0, kKeepAliveRequestId, false);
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

    // A persistent action outlives the link: the host resumes it once it has connected again.
    // Breaking it here made its survival depend on whether the host or this read saw the link go
    // first.
    if (!took && !device.connected()) {
        for (unsigned i = 0; i < executing.size(); ++i) {
            VehicleAction* action = executing.action(i);
            if (action->status() < thd::actionFinished && !action->persistent())
                action->setStatus(thd::actionBroken);
        }
    }
    return took;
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

} // namespace thd_velm
