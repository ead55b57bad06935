// A day of history made from real GPS traces: every point becomes one second of a vehicle's day,
// merged in the order downloads might bring them, written as day files and read back.

#include "tests/vhl/vhl_day.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using vhl::VhlData;
using vhl::VhlFile;

struct TracePoint {
    int track = 0;
    double latitude = 0;
    double longitude = 0;
};

// The first line is read and dropped as the header. A file that cannot be opened yields no points,
// which the caller's size check then catches.
std::vector<TracePoint> readTrace(const std::filesystem::path& csv)
{
    std::vector<TracePoint> points;
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string track, latitude, longitude;
        std::getline(fields, track, ',');
        std::getline(fields, latitude, ',');
        std::getline(fields, longitude, ',');
        TracePoint point;
        // from_chars ignores the locale, so the decimal point is read the same everywhere; a field
        // that does not parse leaves its member at 0.
        std::from_chars(track.data(), track.data() + track.size(), point.track);
        std::from_chars(latitude.data(), latitude.data() + latitude.size(), point.latitude);
        std::from_chars(longitude.data(), longitude.data() + longitude.size(), point.longitude);
        points.push_back(point);
    }
    return points;
}

// Second k of the day; tracks alternate input 1, every record is marked valid.
VhlData historyRecord(const TracePoint& point, unsigned second, const velm::Date& day)
{
    VhlData data;
    // Degrees become thousandths of an arc second, 3600000 to the degree: 13.5 gives 48600000.
    // Longitude goes first, then latitude.
    data.setCoordinate(TmPoint<int>(static_cast<int>(std::lround(point.longitude * 3600000)),
                                    static_cast<int>(std::lround(point.latitude * 3600000))));
    data.setDate(day);
    data.setTime(velm::Time(second / 3600, second / 60 % 60, second % 60));
    data.setSatellites(9);
    data.setFixState(gps::GpsData::FixValid);
    data.setStatus(0);
    data.setStatusField(VhlData::StatusValidity, VhlData::StatusOn);
    data.setStatusField(VhlData::StatusInput1, point.track % 2 ? VhlData::StatusOn : VhlData::StatusOff);
    return data;
}

using RealTrace = VhlDay;

TEST_F(RealTrace, ADayOfRealPositionsIsWrittenAndReadBack)
{
    ORBISK_REQUIRE_SHARED_DATA(csv, "gps-traces/berlin_gps_traces.csv");
    const std::vector<TracePoint> points = readTrace(csv);
    ASSERT_GT(points.size(), 1000u);
    // Each point takes one second, so more than 86400 would not fit in a day.
    ASSERT_LE(points.size(), 86400u);
    std::vector<VhlData> day;
    for (unsigned k = 0; k < points.size(); ++k)
        day.push_back(historyRecord(points[k], k, kDay));

    // Downloads arrive in runs of any order, some twice.
    std::vector<std::pair<unsigned, unsigned>> runs;
    // 12000 records would give runs of 5000, 5000 and 2000, the last cut to what remains.
    for (unsigned first = 0; first < day.size(); first += 5000)
        runs.emplace_back(first, std::min<unsigned>(5000, static_cast<unsigned>(day.size()) - first));
    std::shuffle(runs.begin(), runs.end(), std::mt19937(7));
    // Merged again at the end: the count below must still equal the day, so a repeated record may
    // not be added a second time.
    runs.push_back(runs.front());
    VhlFile file;
    ASSERT_TRUE(file.open(folder(), kDay, false, true, false));
    for (const auto& [first, count] : runs)
        ASSERT_TRUE(file.merge(day.data() + first, count));
    ASSERT_EQ(file.vhlDataCount(), day.size());
    EXPECT_EQ(std::filesystem::file_size(dayPath()), 79u + 25u * day.size());

    // The buffer is shared by all VhlFile objects and still holds the merged records; emptying it
    // makes the reader take them from the disk.
    VhlFile::vhlDataBufferFree();
    VhlFile reader;
    ASSERT_TRUE(reader.open(folder(), kDay, true, false, false));
    // Guards the comparison below, which reads day.size() records from the buffer.
    ASSERT_EQ(VhlFile::vhlDataBufferUsed(), day.size());
    const VhlData* const* records = VhlFile::vhlDataBufferGetAccess();
    const bool same = std::equal(day.begin(), day.end(), *records);
    VhlFile::vhlDataBufferReleaseAccess();
    EXPECT_TRUE(same);

    VhlData found;
    unsigned index = 0;
    for (const unsigned k : {0u, 1u, 4999u, 36000u, static_cast<unsigned>(day.size()) - 1}) {
        ASSERT_TRUE(reader.vhlDataAtTime(day[k].time(), found, index));
        // One record per second from midnight, kept in time order, puts second k at index k; 4999
        // is the last record of a run.
        EXPECT_EQ(index, k);
        EXPECT_EQ(found, day[k]);
    }
    ASSERT_TRUE(reader.vhlDataLast(found, true));
    EXPECT_EQ(found, day.back());
}

} // namespace
