#include "thd_velm/tracking_hardware_velm_settings.h"

#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "common/exception.h"
#include "common/transcoder.h"
#include "device/a_tcp_ip_device.h"

#include <algorithm>
#include <cwctype>
#include <variant>

namespace thd_velm {

using Settings = TrackingHardwareVelmSettings;

// The GPRS server the units call unless told otherwise.
const char* const TrackingHardwareVelmSettings::kDefaultHostServerIp = "127.0.0.1";

namespace {

// ---- The vehicles file: one ';' list per group ----

using Field = std::variant<bool Settings::*, unsigned Settings::*, std::int32_t Settings::*, std::string Settings::*,
                           std::wstring Settings::*>;

struct Group {
    const wchar_t* element;
    std::vector<Field> fields;
    std::size_t readCount; // the first fields that reading takes back
};

const std::vector<Group>& xmlGroups()
{
    static const std::vector<Group> groups = {
        {L"unit_settings/storing_history",
         {&Settings::m_storeMinTime, &Settings::m_storeMinDistance, &Settings::m_storeMinSpeed},
         3},
        {L"unit_settings/global_geofence",
         {&Settings::m_globalGeofenceActive, &Settings::m_globalGeofenceAlarmOnEnter,
          &Settings::m_globalGeofenceLatitude, &Settings::m_globalGeofenceLongitude, &Settings::m_globalGeofenceRadius,
          &Settings::m_globalGeofenceSmsNumber, &Settings::m_globalGeofenceText},
         7},
        {L"unit_settings/local_geofence",
         {&Settings::m_localGeofenceActive, &Settings::m_localGeofenceOffWhenInput1On, &Settings::m_localGeofenceRadius,
          &Settings::m_localGeofenceSmsNumber, &Settings::m_localGeofenceText},
         5},
        {L"unit_settings/alarms",
         {&Settings::m_alarmOnPowerOff, &Settings::m_alarmOnGpsDisconnect, &Settings::m_input1AlarmMode,
          &Settings::m_input2AlarmMode, &Settings::m_speedAlarmOn, &Settings::m_alarmSpeed},
         6},
        {L"unit_settings/gprs_server",
         {&Settings::m_gprsActive, &Settings::m_roaming, &Settings::m_sendHistoryToServer, &Settings::m_accessPoint,
          &Settings::m_gprsUserName, &Settings::m_gprsPassword, &Settings::m_hostServerIp, &Settings::m_hostServerPort},
         8},
        {L"unit_settings/gprs_packets",
         {&Settings::m_sendMinTime, &Settings::m_sendMinDistance, &Settings::m_sendMinAngle, &Settings::m_sendMinSpeed,
          &Settings::m_sendMaxInterval, &Settings::m_sendInvalidPositions, &Settings::m_validGpsWaitTime,
          &Settings::m_validGpsWaitOn},
         8},
        // The last two repeat values of "gprs_packets", which is where they are read from.
        {L"unit_settings/sleep_parameters",
         {&Settings::m_fallAsleepAfter, &Settings::m_fallAsleepSensitivity, &Settings::m_stayAwakeSpeed,
          &Settings::m_wakeUpSensitivity, &Settings::m_validGpsWaitTime, &Settings::m_validGpsWaitOn},
         4},
        {L"unit_settings/data_calls_filter",
         {&Settings::m_filterIncomingCalls, &Settings::m_allowedNumber1, &Settings::m_allowedNumber2,
          &Settings::m_allowedNumber3, &Settings::m_answerAllCalls, &Settings::m_modemAnswerTimeout},
         6},
        {L"unit_settings/sensor_filter",
         {&Settings::m_sensorThreshold1, &Settings::m_sensorThreshold1Time, &Settings::m_sensorThreshold2,
          &Settings::m_sensorThreshold2Time, &Settings::m_sensorPeriod, &Settings::m_sensorActivityLevel},
         6},
        {L"unit_settings/vtu9",
         {&Settings::m_saveMorePositionsOnTurns, &Settings::m_powerAlarmMode, &Settings::m_alarmSmsNumber,
          &Settings::m_wakeUpAfter, &Settings::m_deepSleep},
         5},
    };
    return groups;
}

// A ';' or '\' inside a text is written behind a '\', so that the list still splits where it
// should; files written before carry no escapes and read the same, since a '\' followed by
// anything else stands for itself.
std::wstring escaped(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L';' || c == L'\\')
            out.push_back(L'\\');
        out.push_back(c);
    }
    return out;
}

std::vector<std::wstring> splitList(const std::wstring& text)
{
    std::vector<std::wstring> pieces(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\\' && i + 1 < text.size() && (text[i + 1] == L';' || text[i + 1] == L'\\'))
            pieces.back().push_back(text[++i]);
        else if (c == L';')
            pieces.emplace_back();
        else
            pieces.back().push_back(c);
    }
    return pieces;
}

// The unit's GPRS password is kept scrambled in the file, behind a mark; a piece without the
// mark is the plain form older files hold.
const std::wstring kScrambledMark = L"{S}";

std::wstring storedPassword(const std::wstring& password)
{
    static const wchar_t* const digits = L"0123456789abcdef";
    std::wstring out = kScrambledMark;
    for (unsigned char b : device::ATcpIpDevice::scramble(velm::Transcoder::codepage(password))) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

std::wstring passwordFromFile(const std::wstring& piece)
{
    if (piece.rfind(kScrambledMark, 0) != 0 || (piece.size() - kScrambledMark.size()) % 2 != 0)
        return piece;
    std::vector<unsigned char> bytes;
    for (std::size_t i = kScrambledMark.size(); i < piece.size(); i += 2) {
        const std::wstring pair = piece.substr(i, 2);
        if (pair.find_first_not_of(L"0123456789abcdef") != std::wstring::npos)
            return piece;
        bytes.push_back(static_cast<unsigned char>(std::stoul(pair, nullptr, 16)));
    }
    return velm::Transcoder::unicode(device::ATcpIpDevice::unscramble(bytes));
}

bool isPassword(const Field& field)
{
    const auto* member = std::get_if<std::wstring Settings::*>(&field);
    return member && *member == &Settings::m_gprsPassword;
}

long long number(const std::wstring& piece)
{
    try {
        return std::stoll(piece);
    } catch (const std::exception&) {
        return 0;
    }
}

std::wstring format(const Settings& settings, const Field& field)
{
    if (isPassword(field))
        return escaped(storedPassword(settings.m_gprsPassword));
    return std::visit(
        [&settings](auto member) -> std::wstring {
            const auto& value = settings.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::wstring>)
                return escaped(value);
            else if constexpr (std::is_same_v<T, std::string>)
                return escaped(velm::Transcoder::unicode(value));
            else if constexpr (std::is_same_v<T, bool>)
                return value ? L"1" : L"0";
            else
                return std::to_wstring(value);
        },
        field);
}

void assign(Settings& settings, const Field& field, const std::wstring& piece)
{
    if (isPassword(field)) {
        settings.m_gprsPassword = passwordFromFile(piece);
        return;
    }
    std::visit(
        [&settings, &piece](auto member) {
            auto& value = settings.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::wstring>)
                value = piece;
            else if constexpr (std::is_same_v<T, std::string>)
                value = velm::Transcoder::codepage(piece);
            else if constexpr (std::is_same_v<T, bool>)
                value = piece != L"0";
            else
                value = static_cast<T>(number(piece));
        },
        field);
}

void copyFields(Settings& to, const Settings& from, std::initializer_list<Field> fields)
{
    for (const Field& field : fields)
        std::visit([&](auto member) { to.*member = from.*member; }, field);
}

} // namespace

bool TrackingHardwareVelmSettings::setGeofenceParameters(const TmPoint<int>& centre, unsigned radius)
{
    m_globalGeofenceLongitude = centre.lon();
    m_globalGeofenceLatitude = centre.lat();
    m_globalGeofenceRadius = radius;
    m_globalGeofenceActive = true;
    m_globalGeofenceEdited = true;
    return true;
}

bool TrackingHardwareVelmSettings::removeGeofenceParameters()
{
    m_globalGeofenceActive = false;
    m_globalGeofenceEdited = true;
    return true;
}

bool TrackingHardwareVelmSettings::geofenceParameters(TmPoint<int>& centre, unsigned& radius)
{
    if (!m_globalGeofenceActive)
        return false;
    centre = TmPoint<int>(m_globalGeofenceLongitude, m_globalGeofenceLatitude);
    radius = m_globalGeofenceRadius;
    return true;
}

bool TrackingHardwareVelmSettings::read(beacon::ROperator& vehicleElement)
{
    try {
        for (const Group& group : xmlGroups()) {
            const std::wstring text = vehicleElement.read(group.element, std::nothrow);
            if (text.empty())
                continue;
            const std::vector<std::wstring> pieces = splitList(text);
            if (pieces.size() < group.fields.size())
                continue;
            for (std::size_t i = 0; i < group.readCount; ++i)
                assign(*this, group.fields[i], pieces[i]);
        }
        return true;
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return false;
    }
}

bool TrackingHardwareVelmSettings::write(beacon::RWBOperator& vehicleElement) const
{
    try {
        for (const Group& group : xmlGroups()) {
            std::wstring text;
            for (std::size_t i = 0; i < group.fields.size(); ++i) {
                if (i > 0)
                    text.push_back(L';');
                text += format(*this, group.fields[i]);
            }
            vehicleElement.write(group.element, text);
        }
        return true;
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return false;
    }
}

void TrackingHardwareVelmSettings::update(const TrackingHardwareVelmSettings& other)
{
    using S = Settings;
    if (!m_storingHistoryEdited)
        copyFields(*this, other, {&S::m_storeMinTime, &S::m_storeMinDistance, &S::m_storeMinSpeed});
    if (!m_globalGeofenceEdited)
        copyFields(*this, other,
                   {&S::m_globalGeofenceActive, &S::m_globalGeofenceAlarmOnEnter, &S::m_globalGeofenceLongitude,
                    &S::m_globalGeofenceLatitude, &S::m_globalGeofenceRadius, &S::m_globalGeofenceSmsNumber,
                    &S::m_globalGeofenceText});
    if (!m_localGeofenceEdited)
        copyFields(*this, other,
                   {&S::m_localGeofenceActive, &S::m_localGeofenceOffWhenInput1On, &S::m_localGeofenceRadius,
                    &S::m_localGeofenceSmsNumber, &S::m_localGeofenceText});
    if (!m_alarmsEdited)
        copyFields(*this, other,
                   {&S::m_alarmOnPowerOff, &S::m_alarmOnGpsDisconnect, &S::m_input1AlarmMode, &S::m_input2AlarmMode,
                    &S::m_speedAlarmOn, &S::m_alarmSpeed});
    if (!m_gprsServerEdited)
        copyFields(*this, other,
                   {&S::m_gprsActive, &S::m_roaming, &S::m_sendHistoryToServer, &S::m_accessPoint, &S::m_gprsUserName,
                    &S::m_gprsPassword, &S::m_hostServerIp, &S::m_hostServerPort});
    if (!m_gprsPacketsEdited)
        copyFields(*this, other,
                   {&S::m_sendMinTime, &S::m_sendMinDistance, &S::m_sendMinAngle, &S::m_sendMinSpeed,
                    &S::m_sendMaxInterval, &S::m_sendInvalidPositions, &S::m_validGpsWaitTime, &S::m_validGpsWaitOn});
    if (!m_sleepEdited)
        copyFields(*this, other,
                   {&S::m_fallAsleepAfter, &S::m_fallAsleepSensitivity, &S::m_stayAwakeSpeed, &S::m_wakeUpSensitivity});
    if (!m_dataCallsFilterEdited)
        copyFields(*this, other,
                   {&S::m_filterIncomingCalls, &S::m_allowedNumber1, &S::m_allowedNumber2, &S::m_allowedNumber3,
                    &S::m_answerAllCalls, &S::m_modemAnswerTimeout});
    if (!m_sensorFilterEdited)
        copyFields(*this, other,
                   {&S::m_sensorThreshold1, &S::m_sensorThreshold1Time, &S::m_sensorThreshold2,
                    &S::m_sensorThreshold2Time, &S::m_sensorPeriod, &S::m_sensorActivityLevel});
    if (m_vtu9PacketsEdited)
        copyFields(*this, other,
                   {&S::m_storeMinTime, &S::m_storeMinDistance, &S::m_sendMaxInterval, &S::m_saveMorePositionsOnTurns,
                    &S::m_gprsActive, &S::m_roaming, &S::m_sendHistoryToServer});
    if (m_vtu9AlarmsEdited)
        copyFields(*this, other,
                   {&S::m_input1AlarmMode, &S::m_input2AlarmMode, &S::m_alarmSpeed, &S::m_powerAlarmMode,
                    &S::m_alarmSmsNumber});
    if (m_vtu9SleepEdited)
        copyFields(*this, other, {&S::m_fallAsleepAfter, &S::m_wakeUpAfter, &S::m_deepSleep});
    if (m_vtu9AccessPointEdited)
        copyFields(*this, other, {&S::m_accessPoint, &S::m_gprsUserName, &S::m_gprsPassword});
}

} // namespace thd_velm
