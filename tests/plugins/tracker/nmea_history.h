#pragma once

// Vehicle history from real receiver logs: the valid fixes of an NMEA log read through the file
// device and the NMEA protocol, as history records, written into a vehicle's day files the way
// downloaded positions are (appended, then merged).

#include "vehicles/vehicle.h"
#include "vhl/vhl_data.h"

#include <filesystem>
#include <vector>

namespace tracker_test {

// The log's fixes with a date, a time and a coordinate, moved by shiftSeconds, with the inputs'
// states in their status (0 off, 1 on).
std::vector<vhl::VhlData> nmeaRecords(const std::filesystem::path& log, int shiftSeconds = 0, unsigned input1 = 1,
                                      unsigned input2 = 0);

// Appends and merges; false when the vehicle refused a record or a day could not be written.
bool writeHistory(vehicles::Vehicle& vehicle, const std::vector<vhl::VhlData>& records);

} // namespace tracker_test
