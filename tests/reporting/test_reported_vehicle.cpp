// The reported vehicle: properties as report writers ask for them, and journeys and positions
// in local time, joined across midnight and cut to the requested local range.

#include "reporting/reported_vehicle.h"
#include "tests/support/test_support.h"
#include "tests/vehicles/vehicle_fixture.h"

#include <gtest/gtest.h>

#include <ctime>

using reporter::ReportedVehicle;
using vehicle_fixture::record;
using vehicle_fixture::TestVehicle;
using vehicles::JourneySeparator;
using vhl::VhlData;

namespace {

const velm::Date kDay1(2024, 3, 9);
const velm::Date kDay2(2024, 3, 10);

// Local time is UTC + 2 hours, without daylight saving.
class LocalTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shift is static, so its earlier value is kept here and returned in TearDown. With
        // kSystemRules in its place the conversion follows the zone rules of the C library.
        m_shift = velm::DateTime::m_timeLocal2UtcSeconds;
        velm::DateTime::m_timeLocal2UtcSeconds = velm::DateTime::kSystemRules;
        // TZ was already set when the member m_tz was constructed, before SetUp; tzset makes the C
        // library take it up.
        tzset();
    }
    void TearDown() override
    {
        velm::DateTime::m_timeLocal2UtcSeconds = m_shift;
        // Ends the TZ override before tzset, so that the library rereads the restored environment.
        // Left to the fixture's destructor, this would come after tzset.
        m_tz.reset();
        tzset();
    }
    // Appending an empty path ends the folder name with a separator.
    std::wstring root() const { return (m_dir.path() / "").wstring(); }

    // POSIX counts the offset westwards, so "UTC-2" is two hours ahead of UTC: 21:56 UTC is 23:56
    // local.
    std::unique_ptr<orbisk::test::ScopedEnv> m_tz = std::make_unique<orbisk::test::ScopedEnv>("TZ", "UTC-2");
    std::int32_t m_shift = 0;
    orbisk::test::TempDir m_dir;
};

VhlData at(const velm::Date& day, unsigned hour, unsigned minute, int longitude)
{
    return record(day, velm::Time(hour, minute, 0), longitude);
}

} // namespace

TEST_F(LocalTime, JourneysAcrossMidnightComeBackWholeInLocalTime)
{
    std::list<vehicles::VehiclePropertyDefinition> definitions = {
        {L"__DRIVER", L"Driver", L"__all_vehicles", true, "", L"Ann"}};
    TestVehicle vehicle(7, root(), definitions);
    // UTC: one journey 21:56-22:04 on day 1 (local 23:56-00:04, across local midnight), one
    // 23:56 on day 1 to 00:04 on day 2 (across UTC midnight, local 01:56-02:04 on day 2).
    std::vector<VhlData> records;
    for (unsigned m = 56; m < 60; ++m)
        records.push_back(at(kDay1, 21, m, 48000000 + static_cast<int>(m) * 1000));
    // Longitudes go on from the loop above in steps of 1000 (48059000, then 48060000), so the nine
    // records form one steady drive.
    for (unsigned m = 0; m <= 4; ++m)
        records.push_back(at(kDay1, 22, m, 48060000 + static_cast<int>(m) * 1000));
    for (unsigned m = 56; m < 60; ++m)
        records.push_back(at(kDay1, 23, m, 49000000 + static_cast<int>(m) * 1000));
    for (unsigned m = 0; m <= 4; ++m)
        records.push_back(at(kDay2, 0, m, 49060000 + static_cast<int>(m) * 1000));
    ASSERT_TRUE(vehicle.newVhlData(records));
    ASSERT_TRUE(vehicle.mergeNewVhlData());
    vehicle.createVhlFilesList();

    // The view gets a pointer to the vehicle, which is declared earlier and so outlives it.
    const ReportedVehicle reported(&vehicle);
    // Records within a journey are 60 seconds apart and the journeys 112 minutes (22:04 to 23:56
    // UTC), so a limit of 300 seconds parts only the journeys.
    JourneySeparator separator(300);
    auto journeys = reported.journeys(kDay2, kDay2, separator);
    ASSERT_EQ(journeys.size(), 2u);
    // The range asked for begins at local midnight of kDay2, yet the journey keeps its start four
    // minutes earlier: one that reaches into the range is not trimmed to it.
    EXPECT_EQ(journeys[0].start().date(), kDay1);
    EXPECT_EQ(journeys[0].start().time(), velm::Time(23, 56, 0));
    EXPECT_EQ(journeys[0].end().time(), velm::Time(0, 4, 0));
    EXPECT_EQ(journeys[1].start().date(), kDay2) << "the journey of two day files is one";
    EXPECT_EQ(journeys[1].start().time(), velm::Time(1, 56, 0));
    EXPECT_EQ(journeys[1].end().time(), velm::Time(2, 4, 0));
    EXPECT_EQ(journeys[1].positions(), 9u);

    const auto positions = reported.journeyPositions(journeys[1], false);
    ASSERT_EQ(positions.size(), 9u);
    EXPECT_EQ(positions.front().time(), velm::Time(1, 56, 0));
    EXPECT_EQ(positions.back().date(), kDay2);
    EXPECT_EQ(positions.back().time(), velm::Time(2, 4, 0));

    EXPECT_EQ(reported
                  .journeys(velm::DateTime(kDay2, velm::Time(1, 0, 0)), velm::DateTime(kDay2, velm::Time(1, 55, 0)),
                            separator)
                  .size(),
              0u)
        << "a range between the journeys";
    EXPECT_TRUE(reported.journeys(velm::Date(2023, 1, 1), velm::Date(2023, 1, 2), separator).empty());

    separator.setMinJourneySeconds(481);
    EXPECT_TRUE(reported.journeys(kDay2, kDay2, separator).empty()) << "both last 480 seconds";
    separator.setMinJourneySeconds(480);
    separator.setMinJourneyMeters(1000000);
    EXPECT_TRUE(reported.journeys(kDay2, kDay2, separator).empty());

    std::wstring name;
    std::wstring value;
    EXPECT_TRUE(reported.vehicleProperty(L"__DRIVER", &name, &value));
    EXPECT_EQ(name, L"Driver");
    EXPECT_EQ(value, L"Ann");
    // Both outputs may be null when the caller only asks whether the property exists.
    EXPECT_TRUE(reported.vehicleProperty(L"__DRIVER", nullptr, nullptr));
    EXPECT_FALSE(reported.vehicleProperty(L"__CRN", &name, &value));
    EXPECT_EQ(reported.vehiclePropertiesIDs(), std::vector<std::wstring>{L"__DRIVER"});
    EXPECT_EQ(reported.vehicleName(), L"V7");
}

TEST_F(LocalTime, AViewCutsEachDayOnceForItsRules)
{
    TestVehicle vehicle(8, root(), {});
    // Stores a four-minute drive of five records and refreshes the file list. A failed ASSERT in
    // here leaves the lambda, not the test that calls it.
    const auto drive = [&](unsigned hour, int longitude) {
        std::vector<VhlData> records;
        for (unsigned m = 0; m <= 4; ++m)
            records.push_back(at(kDay1, hour, m, longitude + static_cast<int>(m) * 1000));
        ASSERT_TRUE(vehicle.newVhlData(records));
        ASSERT_TRUE(vehicle.mergeNewVhlData());
        vehicle.createVhlFilesList();
    };
    drive(8, 48000000);
    const ReportedVehicle reported(&vehicle);
    const JourneySeparator separator(300);
    // This first call makes the view read the day; the expectations below depend on it coming
    // before the second drive is stored.
    ASSERT_EQ(reported.journeys(kDay1, kDay1, separator).size(), 1u);

    drive(10, 48100000);
    // Copied after the second drive was stored. The range below, 9:00 to 23:00 local, holds both
    // drives (10:00 and 12:00 local), so a copy that read the day afresh would find two journeys.
    const ReportedVehicle copy = reported;
    EXPECT_EQ(reported.journeys(kDay1, kDay1, separator).size(), 1u) << "the day as the view first read it";
    EXPECT_EQ(copy.journeys(velm::DateTime(kDay1, velm::Time(9, 0, 0)), velm::DateTime(kDay1, velm::Time(23, 0, 0)),
                            separator)
                  .size(),
              1u)
        << "copies share the days read";
    // A new view has no days read yet and finds both drives.
    EXPECT_EQ(ReportedVehicle(&vehicle).journeys(kDay1, kDay1, separator).size(), 2u);
    // Other rules cut the day again, from the file as it is now.
    const JourneySeparator longer(3 * 3600);
    const auto joined = reported.journeys(kDay1, kDay1, longer);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].positions(), 10u);
}

// A journey's positions in local time across the change to summer time, where the zone changes on
// the hour and where it changes in the middle of an hour of UTC.
TEST_F(LocalTime, PositionsFollowTheChangeOfTheZonesShift)
{
    // The last Sunday of March 2024, the day that M3.5.0 in both rules names.
    const velm::Date day(2024, 3, 31);
    struct Zone {
        const char* rules;
        int changeMinute; // minutes after 00:00 UTC at which the shift goes from 1 to 2 hours
    };
    // The change is given in local standard time, one hour ahead of UTC: the default 2:00 is 01:00
    // UTC (minute 60), and 2:30 is 01:30 UTC (minute 90).
    for (const Zone& zone : {Zone{"CET-1CEST,M3.5.0,M10.5.0/3", 60}, Zone{"HAL-1HAS,M3.5.0/2:30,M10.5.0/3", 90}}) {
        SCOPED_TRACE(zone.rules);
        // The old override has to end before the next begins; by assignment alone it would be
        // destroyed after the new one had set TZ, and would undo it.
        m_tz.reset();
        m_tz = std::make_unique<orbisk::test::ScopedEnv>("TZ", zone.rules);
        tzset();
        // A folder for each zone, so the second pass does not find the files of the first.
        orbisk::test::TempDir folder;
        TestVehicle vehicle(9, (folder.path() / "").wstring(), {});
        std::vector<VhlData> records;
        // Every minute from 00:40 to 01:50 UTC.
        for (unsigned m = 40; m <= 110; ++m)
            records.push_back(record(day, velm::Time(m / 60, m % 60, 0), 48000000 + static_cast<int>(m) * 1000));
        ASSERT_TRUE(vehicle.newVhlData(records));
        ASSERT_TRUE(vehicle.mergeNewVhlData());
        vehicle.createVhlFilesList();
        const ReportedVehicle reported(&vehicle);
        const auto journeys = reported.journeys(day, day, JourneySeparator(300));
        // Local time leaps from 01:59 to 03:00 in the first zone, 3660 seconds and far over the
        // limit of 300, but the records are a minute apart and must stay one journey.
        ASSERT_EQ(journeys.size(), 1u);
        const auto positions = reported.journeyPositions(journeys[0], false);
        ASSERT_EQ(positions.size(), records.size());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const int utc = 40 + static_cast<int>(i);
            // In the second zone minute 89 gives 149, or 02:29, and minute 90 gives 210, or 03:30.
            const int local = utc + (utc < zone.changeMinute ? 60 : 120);
            EXPECT_EQ(positions[i].date(), day);
            EXPECT_EQ(positions[i].time(), velm::Time(static_cast<unsigned>(local / 60), static_cast<unsigned>(local % 60), 0))
                << utc << " minutes after midnight UTC";
        }
    }
}
