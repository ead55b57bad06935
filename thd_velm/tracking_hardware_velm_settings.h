#pragma once

// The configuration that lives in a built-in tracking unit: storing and sending of positions,
// geofences and alarms, GPRS access and the host server, sleep, incoming-call filtering and the
// motion sensor. It travels to and from the vehicles file ("unit_settings", one ';' list per
// group), to and from the unit as binary blocks (an older block for firmware below 9.0.0, the
// firmware-9 block, and for firmware 8 a GPRS block), and to and from the settings dialogs, which
// edit the members directly and mark the groups they changed.
//
// No lock: the GUI thread and the communication thread use an object one after the other.

#include "common/rovenna_export.h"
#include "common/version.h"
#include "device/a_device.h"
#include "tracking_hardware/a_tracking_hardware.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace thd_velm {

class ROVENNA_EXPORT TrackingHardwareVelmSettings : public thd::ATrackingHardwareSettings {
public:
    using Block = std::vector<std::uint8_t>;

    static constexpr std::size_t kOlderBlockSize = 239;
    static constexpr std::size_t kVtu9BlockSize = 85;
    static constexpr std::size_t kVtu9TcpIpBlockSize = 24;
    static constexpr std::size_t kGprsBlockSize = 105;
    // The largest value an interval code holds: a 6-bit mantissa times 6 to the third.
    static constexpr unsigned kMaxInterval = 13823;
    static const char* const kDefaultHostServerIp;

    TrackingHardwareVelmSettings() = default;

    bool setGeofenceParameters(const TmPoint<int>& centre, unsigned radius) override;
    bool removeGeofenceParameters() override;
    bool geofenceParameters(TmPoint<int>& centre, unsigned& radius) override;
    bool read(beacon::ROperator& vehicleElement) override;
    bool write(beacon::RWBOperator& vehicleElement) const override;

    // Takes the other object's values of the groups this one's dialogs left alone, and of the
    // firmware-9 groups they marked. Edited flags stay as they are.
    void update(const TrackingHardwareVelmSettings& other);

    // Blocks for the unit. Nothing, when a value does not fit its field (a host server address
    // that is not four numbers 0-255, an interval or alarm SMS number beyond its bytes).
    static std::optional<Block> buildUnitSettingsBlock(const TrackingHardwareVelmSettings& settings,
                                                       device::DeviceType type, const velm::Version& firmware);
    static std::optional<Block> buildVtu9SettingsBlock(const TrackingHardwareVelmSettings& settings,
                                                       device::DeviceType type);
    static std::optional<Block> buildGprsSettingsBlock(const TrackingHardwareVelmSettings& settings);
    // Take the fields the payload covers; the firmware-9 parser refuses a payload over 85 bytes.
    static bool parseUnitSettingsBlock(const std::uint8_t* payload, std::size_t length,
                                       TrackingHardwareVelmSettings& settings);
    static bool parseVtu9SettingsBlock(const std::uint8_t* payload, std::size_t length,
                                       TrackingHardwareVelmSettings& settings);
    static bool parseGprsSettingsBlock(const std::uint8_t* payload, std::size_t length,
                                       TrackingHardwareVelmSettings& settings);

    // The length of the older block for a firmware over a device type.
    static std::size_t unitSettingsBlockSize(device::DeviceType type, const velm::Version& firmware);
    // Interval code m << 2 | e for m * 6^e; nothing above kMaxInterval.
    static std::optional<std::uint8_t> intervalCode(unsigned value);
    static unsigned intervalValue(std::uint8_t code);

    bool m_storingHistoryEdited = false;
    unsigned m_storeMinTime = 5;
    unsigned m_storeMinDistance = 10;
    unsigned m_storeMinSpeed = 1;
    bool m_globalGeofenceEdited = false;
    bool m_globalGeofenceActive = false;
    bool m_globalGeofenceAlarmOnEnter = false;
    std::int32_t m_globalGeofenceLongitude = 2147483647;
    std::int32_t m_globalGeofenceLatitude = 2147483647;
    unsigned m_globalGeofenceRadius = 4294967295u;
    std::string m_globalGeofenceSmsNumber;
    std::wstring m_globalGeofenceText = L"Geofence alarm";
    bool m_localGeofenceEdited = false;
    bool m_localGeofenceActive = false;
    bool m_localGeofenceOffWhenInput1On = false;
    unsigned m_localGeofenceRadius = 500;
    std::string m_localGeofenceSmsNumber;
    std::wstring m_localGeofenceText = L"Local geofence alarm";
    bool m_alarmsEdited = false;
    bool m_alarmOnPowerOff = false;
    bool m_alarmOnGpsDisconnect = false;
    unsigned m_input1AlarmMode = 0;
    unsigned m_input2AlarmMode = 0;
    bool m_speedAlarmOn = false;
    unsigned m_alarmSpeed = 0;
    bool m_gprsServerEdited = false;
    bool m_gprsActive = true;
    bool m_roaming = false;
    bool m_sendHistoryToServer = true;
    std::wstring m_accessPoint;
    std::wstring m_gprsUserName;
    std::wstring m_gprsPassword;
    std::string m_hostServerIp = kDefaultHostServerIp;
    unsigned m_hostServerPort = 5555;
    bool m_gprsPacketsEdited = false;
    unsigned m_sendMinTime = 60;
    std::int32_t m_sendMinDistance = 100;
    unsigned m_sendMinAngle = 30;
    unsigned m_sendMinSpeed = 2;
    std::int32_t m_sendMaxInterval = 300;
    bool m_sendInvalidPositions = false;
    std::int32_t m_validGpsWaitTime = 100;
    bool m_validGpsWaitOn = false;
    bool m_sleepEdited = false;
    unsigned m_fallAsleepAfter = 15;
    unsigned m_fallAsleepSensitivity = 2;
    unsigned m_stayAwakeSpeed = 10;
    unsigned m_wakeUpSensitivity = 10;
    bool m_dataCallsFilterEdited = false;
    bool m_filterIncomingCalls = false;
    std::string m_allowedNumber1;
    std::string m_allowedNumber2;
    std::string m_allowedNumber3;
    bool m_answerAllCalls = false;
    unsigned m_modemAnswerTimeout = 90;
    bool m_sensorFilterEdited = false;
    unsigned m_sensorThreshold1 = 0;
    unsigned m_sensorThreshold1Time = 5;
    unsigned m_sensorThreshold2 = 0;
    unsigned m_sensorThreshold2Time = 50;
    std::int32_t m_sensorPeriod = 20;
    unsigned m_sensorActivityLevel = 0;
    bool m_vtu9PacketsEdited = false;
    bool m_saveMorePositionsOnTurns = true;
    bool m_vtu9AlarmsEdited = false;
    unsigned m_powerAlarmMode = 0;
    std::string m_alarmSmsNumber;
    bool m_vtu9SleepEdited = false;
    unsigned m_wakeUpAfter = 60;
    bool m_deepSleep = false;
    bool m_vtu9AccessPointEdited = false;
};

} // namespace thd_velm
