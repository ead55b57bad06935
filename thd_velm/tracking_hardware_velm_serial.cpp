// The links over a serial port or a modem: the greeting, positions, history and the unit's settings.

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
