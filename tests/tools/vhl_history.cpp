/*
 * Turns paths into timed vehicle records and merges them into a vehicle's history. A path, built
 * by hand or read from a trace table, is first cut into legs with a length, speed and course; the
 * drive then walks these legs against a clock in seconds and interpolates a position for each
 * record. Generated days chain such drives, starting each one from the last record's moment plus a
 * pause. All records come from one helper, so they share the same altitude, satellite count and
 * fix state.
 */
#include "tests/tools/vhl_history.h"

#include "common/velm_math.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <sstream>

namespace vhl_history {

namespace {

// 60 minutes x 60 seconds x 1000: the points count thousandths of an arc second.
constexpr double kUnitsPerDegree = 3600000.0;

// Bearing from a to b in degrees, 0 north, clockwise.
double bearing(const TmPoint<int>& a, const TmPoint<int>& b)
{
    // Meridians draw together away from the equator, so the east part is scaled by the cosine of
    // the mean latitude. At 60 degrees, 1000 units east and 500 north count as 500 and 500, a
    // bearing of 45.
    const double latitude = (a.y + b.y) / 2.0 / kUnitsPerDegree * std::numbers::pi / 180;
    const double east = (b.x - a.x) * std::cos(latitude);
    const double north = b.y - a.y;
    double degrees = std::atan2(east, north) * 180 / std::numbers::pi;
    // atan2 gives -180 to 180; due west comes out as -90 and becomes 270.
    if (degrees < 0)
        degrees += 360;
    return degrees;
}

// The result is an upper limit that the caller combines with min, so 1000 means no slowing. The
// limits are strict: a turn of exactly 70 degrees still gives 30.
unsigned cornerKmh(double turnDegrees)
{
    if (turnDegrees > 70)
        return 15;
    if (turnDegrees > 35)
        return 30;
    return 1000;
}

// One segment as driven: its ends, length, speed and heading.
struct Leg {
    TmPoint<int> from;
    TmPoint<int> to;
    double metres;
    double kmh;
    double course;
};

std::vector<Leg> legs(const Path& path)
{
    std::vector<Leg> result;
    unsigned lastKmh = 40;
    for (std::size_t i = 0; i + 1 < path.points.size(); ++i) {
        // A missing speed keeps the last one, so a single entry covers the whole path. The floor
        // of 5 keeps a speed of 0 from becoming a division by zero when the leg is timed.
        if (i < path.kmh.size())
            lastKmh = std::max(5u, path.kmh[i]);
        const TmPoint<int>& a = path.points[i];
        const TmPoint<int>& b = path.points[i + 1];
        const double metres = velm::orthodrome(a, b);
        // Segments under half a metre have no useful bearing, and one of zero length would take
        // zero seconds, by which the drive divides. Their speed has already been taken over for
        // the segments that follow.
        if (metres < 0.5)
            continue;
        result.push_back({a, b, metres, double(lastKmh), bearing(a, b)});
    }
    // Slow into each corner: the segment before a sharp turn is driven at the corner's speed.
    for (std::size_t i = 0; i + 1 < result.size(); ++i) {
        // Courses wrap at 360: from 350 to 10 the difference is 340, which folds to a turn of 20.
        double turn = std::fabs(result[i + 1].course - result[i].course);
        if (turn > 180)
            turn = 360 - turn;
        result[i].kmh = std::min(result[i].kmh, double(cornerKmh(turn)));
    }
    return result;
}

vhl::VhlData record(const TmPoint<int>& point, const velm::DateTime& utc, int speed, int course, unsigned input1,
                    unsigned input2)
{
    vhl::VhlData data;
    data.setCoordinate(point);
    data.setDate(utc.date());
    data.setTime(utc.time());
    data.setSpeed(static_cast<std::uint16_t>(speed));
    // A negative course means that none is set; standing records pass -1.
    if (course >= 0)
        data.setCourse(static_cast<std::int16_t>(course));
    data.setAltitude(40);
    data.setSatellites(8);
    data.setFixState(gps::GpsData::FixValid);
    data.setStatus(0);
    data.setStatusField(vhl::VhlData::StatusValidity, vhl::VhlData::StatusOn);
    data.setStatusField(vhl::VhlData::StatusInput1, input1);
    data.setStatusField(vhl::VhlData::StatusInput2, input2);
    return data;
}

// Straight interpolation in map units: fraction 0 gives the start of the leg and 1 its end.
TmPoint<int> along(const Leg& leg, double fraction)
{
    return TmPoint<int>(static_cast<int>(std::lround(leg.from.x + (leg.to.x - leg.from.x) * fraction)),
                        static_cast<int>(std::lround(leg.from.y + (leg.to.y - leg.from.y) * fraction)));
}

} // namespace

double Path::metres() const
{
    double total = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        total += velm::orthodrome(points[i], points[i + 1]);
    return total;
}

velm::DateTime moment(const vhl::VhlData& data)
{
    return velm::DateTime(data.date(), data.time());
}

vhl::VhlData standing(const TmPoint<int>& point, const velm::DateTime& utc, unsigned input1, unsigned input2)
{
    return record(point, utc, 0, -1, input1, input2);
}

// Returns no records when the path has no segment of at least half a metre. Otherwise there are at
// least two, the departure and the arrival.
std::vector<vhl::VhlData> drive(const Path& path, const velm::DateTime& startUtc, const DriveStyle& style)
{
    std::vector<vhl::VhlData> records;
    const std::vector<Leg> driven = legs(path);
    if (driven.empty())
        return records;
    // The departure has speed 0 but already carries the course of the first leg, unlike the
    // arrival, which has none.
    records.push_back(record(driven.front().from, startUtc, 0, static_cast<int>(std::lround(driven.front().course)),
                             style.input1, style.input2));
    // Walk the legs in time; a record falls every recordSeconds.
    const double step = std::max(1u, style.recordSeconds);
    double clock = 0;
    double nextRecord = step;
    unsigned moving = 0;
    for (const Leg& leg : driven) {
        const double seconds = leg.metres / (leg.kmh / 3.6);
        // The next record time carries over from leg to leg, so spacing does not restart at
        // corners. With legs of 7 and 8 seconds and a step of 10, the only moving record falls 3
        // seconds into the second leg, at fraction 0.375.
        while (nextRecord < clock + seconds) {
            const double fraction = (nextRecord - clock) / seconds;
            vhl::VhlData data = record(along(leg, fraction), startUtc + static_cast<int>(nextRecord),
                                       static_cast<int>(std::lround(leg.kmh)),
                                       static_cast<int>(std::lround(leg.course)), style.input1, style.input2);
            // The test for 0 comes first, so the modulo never divides by zero. With 3, the third,
            // sixth and ninth moving records lose their speed.
            if (style.unmeasuredSpeedEvery && ++moving % style.unmeasuredSpeedEvery == 0)
                data.setSpeed(gps::GpsData::kNoSpeed);
            records.push_back(data);
            nextRecord += step;
        }
        clock += seconds;
    }
    // Rounds up to a whole second and stays at least one second after the last moving record, so
    // times keep rising: a drive of 20.3 seconds with a record at 20 arrives at 21.
    const int arrival = std::max(static_cast<int>(std::ceil(clock)), static_cast<int>(nextRecord - step) + 1);
    records.push_back(standing(driven.back().to, startUtc + arrival, style.input1, style.input2));
    return records;
}

std::vector<vhl::VhlData> timedDrive(const TmPoint<int>& from, const velm::DateTime& startUtc, unsigned seconds,
                                     unsigned kmh, const DriveStyle& style)
{
    // Metres to thousandths of an arc second of longitude at the point's latitude.
    const double latitude = from.y / kUnitsPerDegree * std::numbers::pi / 180;
    // 111195 is the length of a degree in metres along the equator. This gives about 32.4 units
    // per metre there and twice as many at 60 degrees, where a degree of longitude is half as
    // long.
    const double unitsPerMetre = kUnitsPerDegree / (111195.0 * std::cos(latitude));
    // Each position is computed from the start, not from the previous record, so rounding does not
    // add up.
    const auto at = [&](unsigned second) {
        return TmPoint<int>(from.x + static_cast<int>(std::lround(kmh / 3.6 * second * unitsPerMetre)), from.y);
    };
    std::vector<vhl::VhlData> records = {record(from, startUtc, 0, 90, style.input1, style.input2)};
    const unsigned step = std::max(1u, style.recordSeconds);
    unsigned moving = 0;
    // The arrival second is left out here because the standing record takes it: 30 seconds with a
    // step of 10 gives moving records at 10 and 20 and the arrival at 30.
    for (unsigned second = step; second < seconds; second += step) {
        records.push_back(record(at(second), startUtc + static_cast<int>(second), static_cast<int>(kmh), 90,
                                 style.input1, style.input2));
        if (style.unmeasuredSpeedEvery && ++moving % style.unmeasuredSpeedEvery == 0)
            records.back().setSpeed(gps::GpsData::kNoSpeed);
    }
    records.push_back(standing(at(seconds), startUtc + static_cast<int>(seconds), style.input1, style.input2));
    return records;
}

std::vector<Path> readTraceTracks(const std::filesystem::path& csv, unsigned cruiseKmh)
{
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    // Rows are grouped by track number, so a track's rows need not be adjacent. Points keep their
    // file order and the paths come out in ascending track number.
    std::map<int, Path> tracks;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, latitude, longitude;
        std::getline(fields, id, ',');
        std::getline(fields, latitude, ',');
        std::getline(fields, longitude, ',');
        int track = 0;
        double lat = 0, lon = 0;
        // A row with a field that does not start with a number is skipped and reading goes on.
        // from_chars ignores the locale, so the decimal point is a dot everywhere.
        if (std::from_chars(id.data(), id.data() + id.size(), track).ec != std::errc() ||
            std::from_chars(latitude.data(), latitude.data() + latitude.size(), lat).ec != std::errc() ||
            std::from_chars(longitude.data(), longitude.data() + longitude.size(), lon).ec != std::errc())
            continue;
        // The table gives latitude first, while a point takes longitude as x and latitude as y.
        tracks[track].points.emplace_back(static_cast<int>(std::lround(lon * kUnitsPerDegree)),
                                          static_cast<int>(std::lround(lat * kUnitsPerDegree)));
    }
    std::vector<Path> paths;
    for (auto& [id, path] : tracks) {
        if (path.points.size() < 2)
            continue;
        path.kmh = {cruiseKmh};
        paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<vhl::VhlData> generatedDays(const std::vector<Path>& paths, const velm::Date& firstDay, unsigned days,
                                        unsigned seed)
{
    std::vector<vhl::VhlData> records;
    if (paths.empty())
        return records;
    // This generator's sequence is fixed by the standard, and a plain modulo is used on it; the
    // standard distributions may give different numbers in different libraries.
    std::minstd_rand random(seed);
    auto between = [&](unsigned low, unsigned high) {
        return low + static_cast<unsigned>(random() % (high - low + 1));
    };
    for (unsigned d = 0; d < days; ++d) {
        const velm::Date day = firstDay + static_cast<int>(d);
        velm::DateTime clock = velm::DateTime(day, velm::Time(6, 30, 0)) + static_cast<int>(between(0, 90) * 60);
        const velm::DateTime evening(day, velm::Time(20, 0, 0));
        // The evening limits departures only: a drive that leaves just before 20:00 runs to its
        // end.
        while (clock < evening) {
            const std::vector<vhl::VhlData> trip = drive(paths[random() % paths.size()], clock);
            records.insert(records.end(), trip.begin(), trip.end());
            clock = moment(trip.back()) + static_cast<int>(between(10, 90) * 60);
        }
    }
    return records;
}

const std::list<vehicles::VehiclePropertyDefinition>& fleetProperties()
{
    static const std::list<vehicles::VehiclePropertyDefinition> definitions = {
        {L"__DRIVER", L"Driver", L"__all_vehicles", true, "", L""},
        {L"__CRN", L"Registration", L"__all_vehicles", true, "", L""}};
    return definitions;
}

// Joining an empty name to the root adds the trailing separator. An empty driver or registration
// leaves that property unset.
HistoryVehicle::HistoryVehicle(std::uint32_t id, const std::wstring& name, const std::filesystem::path& root,
                               const std::wstring& driver, const std::wstring& registration, const std::wstring& group)
    : Vehicle(nullptr, name, group, nullptr, (root / "").wstring(), fleetProperties(), id)
{
    if (!driver.empty())
        propertySetValue(L"__DRIVER", driver);
    if (!registration.empty())
        propertySetValue(L"__CRN", registration);
}

bool HistoryVehicle::write(const std::vector<vhl::VhlData>& records)
{
    // The merge runs only if the records were accepted. The file list is rebuilt in either case
    // and does not affect the result.
    const bool written = newVhlData(records) && mergeNewVhlData();
    createVhlFilesList();
    return written;
}

} // namespace vhl_history
