// The unit's settings as the binary blocks it reads and answers with: the older unit's block, the
// block of firmware 9 and the GPRS block.

#include "thd_velm/tracking_hardware_velm_settings.h"

#include "common/byte_order.h"
#include "common/transcoder.h"

#include <algorithm>
#include <array>
#include <cwctype>

namespace thd_velm {

using Settings = TrackingHardwareVelmSettings;

namespace {

void put(Settings::Block& block, std::size_t offset, std::uint32_t value, unsigned bytes)
{
    velm::byteorder::putBigEndian(block.data() + offset, value, bytes);
}

std::uint32_t get(const std::uint8_t* p, std::size_t offset, unsigned bytes)
{
    return static_cast<std::uint32_t>(velm::byteorder::getBigEndian(p + offset, bytes));
}

// At most size - 1 bytes, zero-padded; never a UTF-8 sequence cut in two.
void putText(Settings::Block& block, std::size_t offset, std::size_t size, const std::string& text)
{
    std::size_t length = std::min(text.size(), size - 1);
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    std::copy_n(text.begin(), length, block.begin() + static_cast<std::ptrdiff_t>(offset));
}

void putText(Settings::Block& block, std::size_t offset, std::size_t size, const std::wstring& text)
{
    putText(block, offset, size, velm::Transcoder::codepage(text));
}

std::wstring wideText(const std::uint8_t* p, std::size_t offset, std::size_t size)
{
    const char* start = reinterpret_cast<const char*>(p + offset);
    std::size_t length = 0;
    while (length < size && start[length] != 0)
        ++length;
    std::wstring text = velm::Transcoder::unicode(std::string(start, length));
    std::size_t end = 0;
    while (end < text.size() && std::iswprint(static_cast<wint_t>(text[end])))
        ++end;
    text.resize(end);
    return text;
}

std::string narrowText(const std::uint8_t* p, std::size_t offset, std::size_t size)
{
    return velm::Transcoder::codepage(wideText(p, offset, size));
}

// Which fields a payload of the length covers whole.
struct Reader {
    const std::uint8_t* payload;
    std::size_t length;
    bool covers(std::size_t offset, std::size_t size) const { return offset + size <= length; }
    template <class T> void number(T& member, std::size_t offset, unsigned bytes) const
    {
        if (covers(offset, bytes))
            member = static_cast<T>(get(payload, offset, bytes));
    }
    void flag(bool& member, std::size_t offset) const
    {
        if (covers(offset, 1))
            member = payload[offset] != 0;
    }
    void text(std::wstring& member, std::size_t offset, std::size_t size) const
    {
        if (covers(offset, size))
            member = wideText(payload, offset, size);
    }
    void text(std::string& member, std::size_t offset, std::size_t size) const
    {
        if (covers(offset, size))
            member = narrowText(payload, offset, size);
    }
};

// Input alarm modes in the older block: 1 (on turning on) as 11, 2 (on turning off) as 01.
unsigned inputModeBits(unsigned mode)
{
    return mode == 1 ? 3 : mode == 2 ? 1 : 0;
}
unsigned inputModeFromBits(unsigned bits)
{
    return bits == 3 ? 1 : (bits & 1) ? 2 : 0;
}

// Four numbers 0-255 separated by '.', nothing else.
std::optional<std::array<std::uint8_t, 4>> ipv4(const std::string& text)
{
    std::array<std::uint8_t, 4> parts{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0 && (pos >= text.size() || text[pos++] != '.'))
            return std::nullopt;
        const std::size_t start = pos;
        unsigned value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3)
            value = value * 10 + static_cast<unsigned>(text[pos++] - '0');
        if (pos == start || value > 255)
            return std::nullopt;
        parts[i] = static_cast<std::uint8_t>(value);
    }
    if (pos != text.size())
        return std::nullopt;
    return parts;
}

constexpr std::uint64_t kSmsHighLimit = 1ull << 24; // the high part has three bytes

// The alarm SMS number as its three parts: digits only, and small enough for the high part.
std::optional<std::uint64_t> smsNumber(const std::string& text)
{
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value >= kSmsHighLimit * 1000000000ull / 10)
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value / 1000000000ull >= kSmsHighLimit)
        return std::nullopt;
    return value;
}

std::string smsText(std::uint32_t high, std::uint32_t middle, std::uint32_t low)
{
    std::string text = high ? std::to_string(high) : std::string();
    const std::string m = std::to_string(middle);
    const std::string l = std::to_string(low);
    text += std::string(m.size() < 7 ? 7 - m.size() : 0, '0') + m;
    text += std::string(l.size() < 2 ? 2 - l.size() : 0, '0') + l;
    return text;
}

} // namespace
std::size_t TrackingHardwareVelmSettings::unitSettingsBlockSize(device::DeviceType type, const velm::Version& firmware)
{
    if (type == device::DeviceTypeTcpIp)
        return kOlderBlockSize;
    const auto older = [&firmware](std::uint32_t patch) { return firmware < velm::Version(3, 5, patch); };
    if (older(9))
        return 216;
    if (older(10))
        return 219;
    if (older(12))
        return 220;
    if (older(15))
        return 230;
    return kOlderBlockSize;
}

std::optional<std::uint8_t> TrackingHardwareVelmSettings::intervalCode(unsigned value)
{
    if (value > kMaxInterval)
        return std::nullopt;
    unsigned mantissa = value;
    unsigned exponent = 0;
    if (value >= 64) {
        exponent = value <= 378 ? 1 : value <= 2268 ? 2 : 3;
        mantissa = value / (exponent == 1 ? 6 : exponent == 2 ? 36 : 216);
    }
    return static_cast<std::uint8_t>(mantissa << 2 | exponent);
}

unsigned TrackingHardwareVelmSettings::intervalValue(std::uint8_t code)
{
    unsigned value = code >> 2;
    for (unsigned e = code & 3; e > 0; --e)
        value *= 6;
    return value;
}

std::optional<Settings::Block> TrackingHardwareVelmSettings::buildUnitSettingsBlock(const Settings& s,
                                                                                    device::DeviceType type,
                                                                                    const velm::Version& firmware)
{
    Block b(kOlderBlockSize, 0);
    put(b, 0, s.m_storeMinTime, 2);
    put(b, 2, s.m_storeMinDistance, 2);
    put(b, 4, s.m_storeMinSpeed, 1);
    put(b, 6, 2, 1);
    put(b, 7, !s.m_globalGeofenceActive ? 0 : s.m_globalGeofenceAlarmOnEnter ? 3 : 1, 1);
    put(b, 8, static_cast<std::uint32_t>(s.m_globalGeofenceLatitude), 4);
    put(b, 12, static_cast<std::uint32_t>(s.m_globalGeofenceLongitude), 4);
    put(b, 16, s.m_globalGeofenceRadius, 4);
    put(b, 20, s.m_localGeofenceActive, 1);
    put(b, 29, s.m_localGeofenceRadius, 4);
    putText(b, 33, 14, s.m_globalGeofenceSmsNumber);
    putText(b, 47, 14, s.m_localGeofenceSmsNumber);
    putText(b, 61, 50, s.m_globalGeofenceText);
    putText(b, 111, 50, s.m_localGeofenceText);
    put(b, 161, s.m_localGeofenceRadius, 4);
    put(b, 165, s.m_filterIncomingCalls, 1);
    putText(b, 166, 14, s.m_allowedNumber1);
    putText(b, 180, 14, s.m_allowedNumber2);
    putText(b, 194, 14, s.m_allowedNumber3);
    put(b, 208, s.m_fallAsleepAfter * 60, 4);
    put(b, 212, s.m_fallAsleepSensitivity, 1);
    put(b, 213, s.m_wakeUpSensitivity, 1);
    put(b, 214, s.m_stayAwakeSpeed, 1);
    put(b, 215,
        unsigned(s.m_alarmOnPowerOff) | unsigned(s.m_alarmOnGpsDisconnect) << 1 |
            inputModeBits(s.m_input1AlarmMode) << 2 | inputModeBits(s.m_input2AlarmMode) << 4 |
            unsigned(s.m_speedAlarmOn) << 6,
        1);
    put(b, 216, s.m_sensorActivityLevel, 1);
    put(b, 217, static_cast<std::uint32_t>(s.m_sensorPeriod), 2);
    put(b, 219, s.m_alarmSpeed, 1);
    put(b, 220, s.m_sensorThreshold1, 1);
    put(b, 221, s.m_sensorThreshold2, 1);
    put(b, 222, s.m_sensorThreshold1Time, 4);
    put(b, 226, s.m_sensorThreshold2Time, 4);
    put(b, 230, s.m_gprsActive, 1);
    put(b, 231, s.m_localGeofenceOffWhenInput1On, 1);
    put(b, 232, s.m_answerAllCalls, 1);
    put(b, 233, s.m_modemAnswerTimeout, 1);
    b.resize(unitSettingsBlockSize(type, firmware));
    return b;
}

bool TrackingHardwareVelmSettings::parseUnitSettingsBlock(const std::uint8_t* payload, std::size_t length, Settings& s)
{
    const Reader r{payload, length};
    r.number(s.m_storeMinTime, 0, 2);
    r.number(s.m_storeMinDistance, 2, 2);
    r.number(s.m_storeMinSpeed, 4, 1);
    if (r.covers(7, 1)) {
        s.m_globalGeofenceActive = payload[7] != 0;
        s.m_globalGeofenceAlarmOnEnter = payload[7] == 3;
    }
    r.number(s.m_globalGeofenceLatitude, 8, 4);
    r.number(s.m_globalGeofenceLongitude, 12, 4);
    r.number(s.m_globalGeofenceRadius, 16, 4);
    r.flag(s.m_localGeofenceActive, 20);
    r.text(s.m_globalGeofenceSmsNumber, 33, 14);
    r.text(s.m_localGeofenceSmsNumber, 47, 14);
    r.text(s.m_globalGeofenceText, 61, 50);
    r.text(s.m_localGeofenceText, 111, 50);
    r.number(s.m_localGeofenceRadius, 161, 4);
    r.flag(s.m_filterIncomingCalls, 165);
    r.text(s.m_allowedNumber1, 166, 14);
    r.text(s.m_allowedNumber2, 180, 14);
    r.text(s.m_allowedNumber3, 194, 14);
    if (r.covers(208, 4))
        s.m_fallAsleepAfter = get(payload, 208, 4) / 60;
    r.number(s.m_fallAsleepSensitivity, 212, 1);
    r.number(s.m_wakeUpSensitivity, 213, 1);
    r.number(s.m_stayAwakeSpeed, 214, 1);
    if (r.covers(215, 1)) {
        const unsigned bits = payload[215];
        s.m_alarmOnPowerOff = bits & 1;
        s.m_alarmOnGpsDisconnect = bits & 2;
        s.m_input1AlarmMode = inputModeFromBits(bits >> 2 & 3);
        s.m_input2AlarmMode = inputModeFromBits(bits >> 4 & 3);
        s.m_speedAlarmOn = bits & 0x40;
    }
    r.number(s.m_sensorActivityLevel, 216, 1);
    r.number(s.m_sensorPeriod, 217, 2);
    r.number(s.m_alarmSpeed, 219, 1);
    r.number(s.m_sensorThreshold1, 220, 1);
    r.number(s.m_sensorThreshold2, 221, 1);
    r.number(s.m_sensorThreshold1Time, 222, 4);
    r.number(s.m_sensorThreshold2Time, 226, 4);
    r.flag(s.m_gprsActive, 230);
    r.flag(s.m_localGeofenceOffWhenInput1On, 231);
    r.flag(s.m_answerAllCalls, 232);
    r.number(s.m_modemAnswerTimeout, 233, 1);
    return true;
}

std::optional<Settings::Block> TrackingHardwareVelmSettings::buildVtu9SettingsBlock(const Settings& s,
                                                                                    device::DeviceType type)
{
    const auto wakeUp = intervalCode(s.m_wakeUpAfter);
    const auto fallAsleep = intervalCode(s.m_fallAsleepAfter);
    const auto sms = smsNumber(s.m_alarmSmsNumber);
    if (!wakeUp || !fallAsleep || !sms)
        return std::nullopt;
    Block b(kVtu9BlockSize, 0);
    put(b, 0, s.m_storeMinTime, 2);
    put(b, 2, s.m_storeMinDistance, 2);
    put(b, 4,
        unsigned(s.m_sendHistoryToServer) << 3 | unsigned(s.m_roaming) << 2 | unsigned(s.m_deepSleep) << 1 |
            unsigned(s.m_saveMorePositionsOnTurns),
        1);
    put(b, 5, *wakeUp, 1);
    put(b, 6, *fallAsleep, 1);
    put(b, 7, s.m_input1AlarmMode, 1);
    put(b, 8, s.m_input2AlarmMode, 1);
    put(b, 9, s.m_powerAlarmMode, 1);
    put(b, 10, s.m_alarmSpeed, 1);
    put(b, 11, static_cast<std::uint32_t>(*sms / 1000000000ull), 3);
    put(b, 14, static_cast<std::uint32_t>(*sms % 1000000000ull / 100), 3);
    put(b, 17, static_cast<std::uint32_t>(*sms % 100), 1);
    put(b, 18, static_cast<std::uint32_t>(s.m_sendMaxInterval), 2);
    put(b, 24, s.m_gprsActive, 1);
    putText(b, 25, 30, s.m_accessPoint);
    putText(b, 55, 15, s.m_gprsUserName);
    putText(b, 70, 15, s.m_gprsPassword);
    if (type == device::DeviceTypeTcpIp)
        b.resize(kVtu9TcpIpBlockSize);
    return b;
}

bool TrackingHardwareVelmSettings::parseVtu9SettingsBlock(const std::uint8_t* payload, std::size_t length, Settings& s)
{
    if (length > kVtu9BlockSize)
        return false;
    const Reader r{payload, length};
    r.number(s.m_storeMinTime, 0, 2);
    r.number(s.m_storeMinDistance, 2, 2);
    if (r.covers(4, 1)) {
        s.m_sendHistoryToServer = payload[4] & 8;
        s.m_roaming = payload[4] & 4;
        s.m_deepSleep = payload[4] & 2;
        s.m_saveMorePositionsOnTurns = payload[4] & 1;
    }
    if (r.covers(5, 1))
        s.m_wakeUpAfter = intervalValue(payload[5]);
    if (r.covers(6, 1))
        s.m_fallAsleepAfter = intervalValue(payload[6]);
    r.number(s.m_input1AlarmMode, 7, 1);
    r.number(s.m_input2AlarmMode, 8, 1);
    r.number(s.m_powerAlarmMode, 9, 1);
    r.number(s.m_alarmSpeed, 10, 1);
    if (r.covers(11, 7))
        s.m_alarmSmsNumber = smsText(get(payload, 11, 3), get(payload, 14, 3), payload[17]);
    if (r.covers(18, 2))
        s.m_sendMaxInterval = static_cast<std::int32_t>(get(payload, 18, 2));
    r.flag(s.m_gprsActive, 24);
    r.text(s.m_accessPoint, 25, 30);
    r.text(s.m_gprsUserName, 55, 15);
    r.text(s.m_gprsPassword, 70, 15);
    return true;
}

std::optional<Settings::Block> TrackingHardwareVelmSettings::buildGprsSettingsBlock(const Settings& s)
{
    const auto host = ipv4(s.m_hostServerIp);
    if (!host)
        return std::nullopt;
    Block b(kGprsBlockSize, 0);
    putText(b, 0, 50, s.m_accessPoint);
    putText(b, 50, 15, s.m_gprsUserName);
    putText(b, 65, 15, s.m_gprsPassword);
    std::copy(host->begin(), host->end(), b.begin() + 80);
    put(b, 84, s.m_hostServerPort, 2);
    put(b, 88, static_cast<std::uint32_t>(s.m_sendMaxInterval), 2);
    put(b, 90, s.m_sendMinTime, 2);
    put(b, 92, static_cast<std::uint32_t>(s.m_sendMinDistance), 2);
    put(b, 94, s.m_sendMinAngle, 2);
    put(b, 96, s.m_sendMinSpeed, 1);
    put(b, 97, s.m_roaming, 1);
    put(b, 98, static_cast<std::uint32_t>(s.m_validGpsWaitTime), 2);
    put(b, 102, s.m_sendInvalidPositions, 1);
    put(b, 103, s.m_validGpsWaitOn, 1);
    put(b, 104, s.m_sendHistoryToServer, 1);
    return b;
}

bool TrackingHardwareVelmSettings::parseGprsSettingsBlock(const std::uint8_t* payload, std::size_t length, Settings& s)
{
    const Reader r{payload, length};
    r.text(s.m_accessPoint, 0, 50);
    r.text(s.m_gprsUserName, 50, 15);
    r.text(s.m_gprsPassword, 65, 15);
    if (r.covers(80, 4))
        s.m_hostServerIp = std::to_string(payload[80]) + '.' + std::to_string(payload[81]) + '.' +
                           std::to_string(payload[82]) + '.' + std::to_string(payload[83]);
    r.number(s.m_hostServerPort, 84, 2);
    r.number(s.m_sendMaxInterval, 88, 2);
    r.number(s.m_sendMinTime, 90, 2);
    r.number(s.m_sendMinDistance, 92, 2);
    r.number(s.m_sendMinAngle, 94, 2);
    r.number(s.m_sendMinSpeed, 96, 1);
    r.flag(s.m_roaming, 97);
    r.number(s.m_validGpsWaitTime, 98, 2);
    r.flag(s.m_sendInvalidPositions, 102);
    r.flag(s.m_validGpsWaitOn, 103);
    r.flag(s.m_sendHistoryToServer, 104);
    return true;
}

} // namespace thd_velm
