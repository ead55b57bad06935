#pragma once

// The fleet that the journey report tests share: three vehicles driving Monaco's streets on 4 and
// 5 June 2025 (local time, UTC+2), each drive the quickest path between two named streets of the
// sample extract. It holds what the reports must handle: pauses of every length, a short hop, a
// journey over midnight, an input switched on for some journeys, records without a measured speed,
// and a vehicle with neither driver nor registration that drives on another day only.

#include "tests/tools/road_network.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vhl_history {

struct FleetVehicle {
    std::uint32_t id;
    std::wstring name;
    std::wstring driver;
    std::wstring registration;
    std::vector<vhl::VhlData> records;
};

// Local time of the fleet's days: summer time of Central Europe.
constexpr int kFleetUtcOffsetSeconds = 7200;
// The time zone that tests set (TZ) so that local time is the fleet's.
inline constexpr const char* kFleetTimeZone = "CET-1CEST,M3.5.0,M10.5.0/3";

std::vector<FleetVehicle> monacoFleet(const RoadNetwork& roads);

} // namespace vhl_history
