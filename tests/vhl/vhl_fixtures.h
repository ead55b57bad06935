#pragma once

// Day files written byte by byte, independently of the writer under test: headers of each
// version, element tables of any content, and records of the older versions.

#include "tests/support/file_bytes.h"
#include "vhl/vhl_data.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vhl_fixtures {

using orbisk::test::le16;
using orbisk::test::le32;

using Entries = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

// The header of version 2.0 with the given entries; count overrides the number stated.
inline std::string header2(const Entries& entries, long long count = -1)
{
    std::string bytes = "Vehicle Tracker History Log File [Orbisk 8.0]";
    bytes += '\x02';
    bytes += '\x00';
    bytes += le32(static_cast<std::uint32_t>(count < 0 ? static_cast<long long>(entries.size()) : count));
    for (const auto& [type, size] : entries) {
        bytes += static_cast<char>(type);
        bytes += static_cast<char>(size);
    }
    return bytes;
}

inline const Entries& systemEntries()
{
    static const Entries entries = {{1, 8},   {2, 2},   {3, 2},   {4, 2},   {5, 4},   {6, 4},   {7, 1},
                                    {8, 1},   {9, 1},   {101, 2}, {102, 2}, {103, 2}, {104, 2}, {10, 0}};
    return entries;
}

// A record of versions 1.0 and 1.1: latitude, longitude, altitude in 4 bytes, speed, course,
// date, time, then the two bytes of the group.
inline std::string oldRecord(std::int32_t latitude, std::int32_t longitude, std::int32_t altitude,
                             std::uint16_t speed, std::int16_t course, const velm::Date& date,
                             const velm::Time& time, std::uint8_t group0, std::uint8_t group1)
{
    return le32(static_cast<std::uint32_t>(latitude)) + le32(static_cast<std::uint32_t>(longitude)) +
           le32(static_cast<std::uint32_t>(altitude)) + le16(speed) + le16(static_cast<std::uint16_t>(course)) +
           le32(date.value()) + le32(time.value()) + static_cast<char>(group0) + static_cast<char>(group1);
}

// A record with a position, a date and a time; the rest as a unit reports it.
inline vhl::VhlData record(const velm::Date& date, const velm::Time& time, int longitude = 48000000,
                           int latitude = 180000000)
{
    vhl::VhlData data;
    data.setCoordinate(TmPoint<int>(longitude, latitude));
    data.setDate(date);
    data.setTime(time);
    data.setSpeed(50);
    data.setCourse(90);
    data.setAltitude(120);
    data.setSatellites(7);
    data.setFixState(gps::GpsData::FixValid);
    data.setStatus(0);
    data.setStatusField(vhl::VhlData::StatusValidity, vhl::VhlData::StatusOn);
    return data;
}

} // namespace vhl_fixtures
