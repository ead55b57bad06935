// The links over the GPRS server: registering the unit, its requests and their stop, and the replies.

#include "thd_velm/tracking_hardware_velm.h"

#include "common/thread.h"
#include "device/a_tcp_ip_device.h"
#include "device/device_buffer_locker.h"
#include "thd_velm/velm_actions.h"

#include <cstring>
#include <optional>
#include <vector>

namespace thd_velm {

using namespace actions;
using thd::VehicleAction;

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

void TrackingHardwareVelm::gprsStopRequests(device::ADevice& device, const thd::VehicleActions& executing)
{
    // Called before every frame read: a walk of a fleet's running actions each time cost more than
    // the frames. A stop asked for meanwhile is marked before its queue is let go, so the next
    // read sees it.
    if (thd::VehicleAction::pendingStopRequests() == 0)
        return;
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

} // namespace thd_velm
