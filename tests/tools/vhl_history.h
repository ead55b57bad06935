#pragma once

// Vehicle histories for tests and benchmarks, written through the tracking core exactly as
// downloaded positions are: drives along paths (real GPS tracks of the shared data, or roads of
// an OpenStreetMap extract, see road_network.h) timed by a simple driving model, stops between
// them, and the vehicle's ".vhl" day files made by merging the records into its history.
//
// The driving model: a path is driven at the speed of each of its segments, slowed at corners
// (to 30 km/h past 35 degrees, to 15 km/h past 70), and a record is taken every few seconds
// (speed, course, inputs) with the vehicle standing still at both ends. Times are UTC, as the
// history keeps them.

#include "common/date_time.h"
#include "common/tm_point.h"
#include "vehicles/vehicle.h"
#include "vhl/vhl_data.h"

#include <filesystem>
#include <list>
#include <string>
#include <vector>

namespace vhl_history {

// A path to drive: map points (thousandths of an arc second) and the speed of each segment in
// km/h (one fewer than the points; a missing speed is the last one given, or 40 km/h).
struct Path {
    std::vector<TmPoint<int>> points;
    std::vector<unsigned> kmh;
    double metres() const;
};

struct DriveStyle {
    // Seconds between records while moving.
    unsigned recordSeconds = 10;
    // Digital inputs during the drive and while it stands at its ends (state 0 off, 1 on).
    unsigned input1 = 1;
    unsigned input2 = 0;
    // Every n-th moving record reports no measured speed (0: never).
    unsigned unmeasuredSpeedEvery = 0;
};

// The records of one drive that leaves at startUtc; the last record's time is its arrival.
std::vector<vhl::VhlData> drive(const Path& path, const velm::DateTime& startUtc, const DriveStyle& style = {});

// A drive of exactly the given seconds at a steady speed towards the east, leaving at startUtc:
// records every recordSeconds and one at the arrival, standing at both ends.
std::vector<vhl::VhlData> timedDrive(const TmPoint<int>& from, const velm::DateTime& startUtc, unsigned seconds,
                                     unsigned kmh, const DriveStyle& style = {});

// A record of a vehicle standing at a point (speed 0).
vhl::VhlData standing(const TmPoint<int>& point, const velm::DateTime& utc, unsigned input1 = 0, unsigned input2 = 0);

// The moment of a record.
velm::DateTime moment(const vhl::VhlData& record);

// Real GPS tracks from a trace table ("TrackID,Latitude,Longitude,..." with a header line), each
// track as a path at the given cruising speed; tracks of fewer than two points are dropped.
std::vector<Path> readTraceTracks(const std::filesystem::path& csv, unsigned cruiseKmh = 40);

// Days of generated driving (UTC): each day a few drives chosen from the paths, the first leaving
// between 06:30 and 08:00 and each pause lasting 10 to 90 minutes, until the evening. The same
// seed gives the same history.
std::vector<vhl::VhlData> generatedDays(const std::vector<Path>& paths, const velm::Date& firstDay, unsigned days,
                                        unsigned seed = 1);

// The property definitions that fleet vehicles carry: driver ("__DRIVER") and registration ("__CRN").
const std::list<vehicles::VehiclePropertyDefinition>& fleetProperties();

// A vehicle of a test fleet with its history folder below root ("VEH%05d").
class HistoryVehicle : public vehicles::Vehicle {
public:
    HistoryVehicle(std::uint32_t id, const std::wstring& name, const std::filesystem::path& root,
                   const std::wstring& driver = L"", const std::wstring& registration = L"",
                   const std::wstring& group = L"/");
    // Merges the records into the day files (as downloaded positions are); false when any is
    // refused or a day cannot be written.
    bool write(const std::vector<vhl::VhlData>& records);
};

} // namespace vhl_history
