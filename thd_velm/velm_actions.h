#pragma once

// What the sources of the VTU tracking hardware share: the kinds of action, the unit's firmware
// generations and the history start of a download.

#include "common/version.h"
#include "device/a_device.h"
#include "thd_velm/tracking_hardware_velm.h"
#include "thd_velm/tracking_hardware_velm_settings.h"
#include "vehicles/vehicle.h"
#include "vhl/vhl_data.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace thd_velm::actions {

inline const wchar_t* const kUnitIdProperty = L"__UNIT_ID";
inline const velm::Version kFirmware8(8, 0, 0);
inline const velm::Version kFirmware9(9, 0, 0);
inline const velm::Version kOldestServer(0, 3, 0);
constexpr std::size_t kReplyCapacity = 1024;
constexpr std::size_t kGprsFrameCapacity = 65535;

inline std::wstring versionText(const velm::Version& v)
{
    auto part = [](std::uint32_t n) { return std::to_wstring(static_cast<int>(n)); };
    return L" " + part(v.majorNumber()) + L"." + part(v.minorNumber()) + L"." + part(v.patchNumber());
}

inline std::wstring quoted(const std::string& id)
{
    return L"Unknown action \"" + std::wstring(id.begin(), id.end()) + L"\"";
}

inline bool isHistory(const std::string& id)
{
    return id == TrackingHardwareVelm::actionIdDownloadHistory() ||
           id == TrackingHardwareVelm::actionIdDownloadHistoryFrom();
}

inline bool isSettings(const std::string& id)
{
    return id == TrackingHardwareVelm::actionIdUnitSettingsFetch() ||
           id == TrackingHardwareVelm::actionIdUnitSettingsSend();
}

inline bool isPositions(const std::string& id)
{
    return id == TrackingHardwareVelm::actionIdLocate() || id == TrackingHardwareVelm::actionIdTrack();
}

// The stop command that belongs to an action over the GPRS server; 0: the action has none.
inline std::uint8_t stopCommand(const std::string& id)
{
    if (isPositions(id))
        return commandStopPositions;
    if (isHistory(id))
        return commandStopHistory;
    if (isSettings(id))
        return 0;
    return commandStopRemote;
}

inline TrackingHardwareVelmSettings* velmSettings(const thd::VehicleAction& action)
{
    return dynamic_cast<TrackingHardwareVelmSettings*>(action.vehicle().hardwareSettings());
}

// Year - 2000, month, day, hour, minute of where a history download starts: the moment the
// action asks for, else just after the newest downloaded record, else the start of 2000.
inline std::vector<std::uint8_t> historyStart(const thd::VehicleAction& action)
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

inline std::optional<TrackingHardwareVelmSettings::Block>
unitSettingsBlock(const TrackingHardwareVelmSettings& settings, device::DeviceType type, const velm::Version& firmware)
{
    if (!(firmware < kFirmware9))
        return TrackingHardwareVelmSettings::buildVtu9SettingsBlock(settings, type);
    return TrackingHardwareVelmSettings::buildUnitSettingsBlock(settings, type, firmware);
}

inline bool parseUnitSettings(const std::uint8_t* payload, std::size_t length, const velm::Version& firmware,
                              TrackingHardwareVelmSettings& settings)
{
    if (!(firmware < kFirmware9))
        return TrackingHardwareVelmSettings::parseVtu9SettingsBlock(payload, length, settings);
    return TrackingHardwareVelmSettings::parseUnitSettingsBlock(payload, length, settings);
}

inline bool firmware8(const velm::Version& firmware)
{
    return !(firmware < kFirmware8) && firmware < kFirmware9;
}

} // namespace thd_velm::actions
