// Cutting a vehicle's history into journeys: the pause, input and private rules, the figures of
// a journey, joining journeys across midnight, and the facts about one stored position.

#include "common/velm_math.h"
#include "tests/support/test_support.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "vehicles/vehicle_journey.h"

#include <gtest/gtest.h>

using vehicle_fixture::record;
using vehicle_fixture::TestVehicle;
using vehicles::JourneySeparator;
using vehicles::VehicleJourney;
using vehicles::VehiclePropertyDefinition;
using vhl::VhlData;

namespace {

// Three consecutive dates, so that a journey can run from the first into the second. No test here
// stores a record on the third, which serves as a day without a file.
const velm::Date kDay1(2024, 3, 9);
const velm::Date kDay2(2024, 3, 10);
const velm::Date kDay3(2024, 3, 11);

// The last value of a definition is its default: a new vehicle starts with the pause rule on and
// the input rule off. Tests switch them through propertySetValue.
std::list<VehiclePropertyDefinition> journeyDefinitions()
{
    return {{L"__JOURNEY_TIME", L"Journeys identified by time", L"__all_vehicles", true, "__BOOL", L"yes"},
            {L"__JOURNEY_INPUT", L"Journeys identified by input", L"__all_vehicles", true, "__BOOL", L"no"}};
}

// A record at the second of the day; longitude in map units moves it east.
VhlData at(const velm::Date& day, int second, int longitude = 48000000, unsigned input1 = 1, unsigned input2 = 0)
{
    // The division holds for seconds below 86400: 86390 becomes 23:59:50, from 86390 / 3600 = 23,
    // 1439 % 60 = 59 and 86390 % 60 = 50.
    VhlData r = record(day, velm::Time(second / 3600, second / 60 % 60, second % 60), longitude);
    r.setStatusField(VhlData::StatusInput1, input1);
    r.setStatusField(VhlData::StatusInput2, input2);
    return r;
}

class Journeys : public ::testing::Test {
protected:
    // Appending an empty path leaves a trailing separator on the folder name.
    std::wstring root() const { return (m_dir.path() / "").wstring(); }
    // Builds the vehicle from m_definitions as they are at the call, so a test that wants other
    // definitions changes them first. An empty vector gives a vehicle with nothing stored.
    TestVehicle& vehicle(const std::vector<VhlData>& records)
    {
        m_vehicle = std::make_unique<TestVehicle>(7, root(), m_definitions);
        if (!records.empty()) {
            EXPECT_TRUE(m_vehicle->newVhlData(records));
            EXPECT_TRUE(m_vehicle->mergeNewVhlData());
        }
        // Comes after the merge, so that the day files the merge has written can be listed.
        m_vehicle->createVhlFilesList();
        return *m_vehicle;
    }
    // (start index, end index) of each journey of the day.
    std::vector<std::pair<unsigned, unsigned>> cut(const velm::Date& day, const JourneySeparator& separator)
    {
        std::vector<std::pair<unsigned, unsigned>> spans;
        // Reads m_vehicle directly, so vehicle() must have run before.
        for (const VehicleJourney& journey : m_vehicle->dayJourneys(day, separator))
            spans.emplace_back(journey.startFilePosition(), journey.endFilePosition());
        return spans;
    }

    // Declared before m_vehicle and therefore destroyed after it: the folder outlives the vehicle
    // that keeps its files there.
    orbisk::test::TempDir m_dir;
    std::list<VehiclePropertyDefinition> m_definitions = journeyDefinitions();
    std::unique_ptr<TestVehicle> m_vehicle;
};

using Spans = std::vector<std::pair<unsigned, unsigned>>;

} // namespace

// The pauses are 299, 300 and 3401 seconds. With a limit of 300 the first is too short to cut and
// the second just long enough, which fixes the comparison as "at least".
TEST_F(Journeys, PausesSeparateFromTheirLengthOnUnlessTheVehicleOptsOut)
{
    TestVehicle& v = vehicle({at(kDay1, 1000), at(kDay1, 1299), at(kDay1, 1599), at(kDay1, 5000)});
    EXPECT_EQ(cut(kDay1, JourneySeparator(300)), (Spans{{0, 1}, {2, 2}, {3, 3}}));
    // A limit of 0 switches the pause rule off; it does not cut at every pause.
    EXPECT_EQ(cut(kDay1, JourneySeparator(0)), (Spans{{0, 3}}));
    ASSERT_TRUE(v.propertySetValue(L"__JOURNEY_TIME", L"no"));
    EXPECT_EQ(cut(kDay1, JourneySeparator(300)), (Spans{{0, 3}}));
}

TEST_F(Journeys, AVehicleWithoutTheTimePropertyIsSeparatedByPauses)
{
    // Must precede vehicle(), which hands the definitions to the constructor. Without the property
    // the pause rule counts as on, and the pause of exactly 300 seconds cuts.
    m_definitions.clear();
    vehicle({at(kDay1, 1000), at(kDay1, 1300)});
    EXPECT_EQ(cut(kDay1, JourneySeparator(300)), (Spans{{0, 0}, {1, 1}}));
}

TEST_F(Journeys, AStandingInputCutsItsRecordOffWhenTheVehicleAsks)
{
    TestVehicle& v = vehicle({at(kDay1, 10, 48000000, 1), at(kDay1, 12, 48000000, 1), at(kDay1, 14, 48000000, 0),
                              at(kDay1, 16, 48000000, 1)});
    // The records lie 2 seconds apart, far below the limit, so each cut seen below comes from the
    // input rule.
    JourneySeparator separator(300);
    separator.setJourneyIndicatorInputNumber(1);
    EXPECT_EQ(cut(kDay1, separator), (Spans{{0, 3}})) << "the input rule is off until the vehicle asks";
    ASSERT_TRUE(v.propertySetValue(L"__JOURNEY_INPUT", L"yes"));
    // Record 2 has the input off and becomes a journey of its own, which also parts record 3 from
    // records 0 and 1.
    EXPECT_EQ(cut(kDay1, separator), (Spans{{0, 1}, {2, 2}, {3, 3}}));
    // Turns the meaning round: input 1 being on now marks a standing vehicle. Records 0, 1 and 3
    // are each cut off alone, and record 2 is left by itself between them.
    separator.setInputOnWhenJourney(false);
    EXPECT_EQ(cut(kDay1, separator), (Spans{{0, 0}, {1, 1}, {2, 2}, {3, 3}})) << "every driving record stands apart";
    // With input 3 as the indicator no cut is made, although the vehicle's property still says
    // yes.
    separator.setJourneyIndicatorInputNumber(3);
    EXPECT_EQ(cut(kDay1, separator), (Spans{{0, 3}}));
}

TEST_F(Journeys, AChangeOfThePrivateInputSeparatesAndMarksThePrivateJourney)
{
    // Input 2 runs 0, 1, 1 while input 1 stays on, so the single change lies between records 0 and
    // 1.
    vehicle({at(kDay1, 10, 48000000, 1, 0), at(kDay1, 11, 48000000, 1, 1), at(kDay1, 12, 48000000, 1, 1)});
    JourneySeparator separator(300);
    separator.setPrivateJourneyIndicatorInputNumber(2);
    const auto journeys = m_vehicle->dayJourneys(kDay1, separator);
    ASSERT_EQ(journeys.size(), 2u);
    EXPECT_FALSE(journeys[0].isPrivate());
    EXPECT_TRUE(journeys[1].isPrivate());
    EXPECT_EQ(journeys[1].positions(), 2u);
    // The separator judges a record by its present settings. The first record has input 2 off,
    // which was not private before and is private once the sense is reversed.
    separator.setInputOnWhenPrivateJourney(false);
    EXPECT_TRUE(separator.isJourneyPrivate(journeys[0].start()));
}

TEST_F(Journeys, FiguresCountKnownSpeedsAndTheDistanceBetweenMovingPositions)
{
    // Distances come from the library itself, whatever the map unit.
    std::vector<VhlData> records = {at(kDay1, 100, 0), at(kDay1, 110, 100000), at(kDay1, 120, 200000),
                                    at(kDay1, 130, 300000)};
    // The speeds cover the three cases: a known zero, known moving speeds and an unknown one.
    records[0].setSpeed(0);
    records[1].setSpeed(40);
    records[2].setSpeed(VhlData::kNoSpeed);
    records[3].setSpeed(60);
    vehicle(records);
    const auto journeys = m_vehicle->dayJourneys(kDay1, JourneySeparator(300));
    ASSERT_EQ(journeys.size(), 1u);
    const VehicleJourney& j = journeys[0];
    EXPECT_EQ(j.positions(), 4u);
    EXPECT_EQ(j.speedMaximal(), 60u);
    // The known zero counts in the average and the unknown speed does not: 100 / 3 is 33 in whole
    // numbers, where dividing by all four records would give 25.
    EXPECT_EQ(j.speedAverage(), 33u) << "(0 + 40 + 60) / 3, the unknown speed left out";
    // The leg away from record 0, which stands at speed 0, adds nothing. The length runs from
    // record 1 to record 3, with the fraction of a metre cut off.
    EXPECT_EQ(j.length(), static_cast<unsigned>(velm::orthodrome(records[1].coordinate(), records[3].coordinate())));
    EXPECT_EQ(j.time(), 30u);
    EXPECT_EQ(j.start(), records[0]);
    EXPECT_EQ(j.end(), records[3]);
}

TEST_F(Journeys, ADayOfOneRecordWithoutSpeedIsOneEmptyJourney)
{
    VhlData only = at(kDay1, 100);
    // Leaves the average without a single known speed to divide by; the journey then has to report
    // 0.
    only.setSpeed(VhlData::kNoSpeed);
    vehicle({only});
    const auto journeys = m_vehicle->dayJourneys(kDay1, JourneySeparator(300));
    ASSERT_EQ(journeys.size(), 1u);
    EXPECT_EQ(journeys[0].positions(), 1u);
    EXPECT_EQ(journeys[0].startFilePosition(), 0u);
    EXPECT_EQ(journeys[0].endFilePosition(), 0u);
    // The three figures are unsigned and cannot cancel each other out with opposite signs, so one
    // sum checks them together.
    EXPECT_EQ(journeys[0].length() + journeys[0].speedMaximal() + journeys[0].speedAverage(), 0u);
    EXPECT_TRUE(m_vehicle->dayJourneys(kDay2, JourneySeparator(300)).empty()) << "a day without a file";
}

TEST_F(Journeys, JoinTakesOnlyAnAdjacentJourneyAndWeightsTheAverageSpeed)
{
    // No records are stored: the journeys to be joined are built by hand, but join still takes a
    // vehicle.
    vehicle({});
    const JourneySeparator separator(300);
    // After the two ends with their file indices come the number of positions, length, maximal
    // speed, average speed and the private flag.
    VehicleJourney first(at(kDay1, 100), 0, at(kDay1, 200), 9, 10, 1000, 80, 20, false);
    // Index 5 lies inside the first journey's 0 to 9, so the two overlap and the refusal must
    // leave the first unchanged.
    const VehicleJourney inside(at(kDay1, 150), 5, at(kDay1, 200), 9, 5, 10, 90, 90, false);
    EXPECT_FALSE(first.join(m_vehicle.get(), inside, separator));
    EXPECT_EQ(first.positions(), 10u);
    // Index 10 does follow index 9, but the pause of 400 seconds reaches the limit of 300.
    const VehicleJourney far(at(kDay1, 600), 10, at(kDay1, 700), 11, 2, 10, 90, 90, false);
    EXPECT_FALSE(first.join(m_vehicle.get(), far, separator));

    // Follows both by index, 10 after 9, and in time, 10 seconds later. Positions and lengths then
    // add up, and the larger maximal speed stays.
    const VehicleJourney next(at(kDay1, 210), 10, at(kDay1, 400), 39, 30, 500, 70, 60, false);
    ASSERT_TRUE(first.join(m_vehicle.get(), next, separator));
    EXPECT_EQ(first.positions(), 40u);
    EXPECT_EQ(first.length(), 1500u);
    EXPECT_EQ(first.speedMaximal(), 80u);
    EXPECT_EQ(first.speedAverage(), 50u) << "(10 * 20 + 30 * 60) / 40";
    EXPECT_EQ(first.endFilePosition(), 39u);

    // Joins in the other direction and over midnight: the argument is the earlier journey, so the
    // start moves and the end stays. The pause is 11 seconds, from 23:59:59 to 00:00:10, and
    // indices begin again at 0 in the new day.
    VehicleJourney later(at(kDay2, 10), 0, at(kDay2, 20), 1, 2, 0, 0, 0, false);
    const VehicleJourney evening(at(kDay1, 86390), 5, at(kDay1, 86399), 6, 2, 0, 0, 0, false);
    ASSERT_TRUE(later.join(m_vehicle.get(), evening, separator));
    EXPECT_EQ(later.start(), at(kDay1, 86390));
    EXPECT_EQ(later.startFilePosition(), 5u);
}

TEST_F(Journeys, APrivateJourneyHidesItsPositionsButItsEnds)
{
    vehicle({at(kDay1, 10, 48000000, 1, 1), at(kDay1, 11, 48000100, 1, 1), at(kDay1, 12, 48000200, 1, 1)});
    JourneySeparator separator(300);
    separator.setPrivateJourneyIndicatorInputNumber(2);
    const VehicleJourney journey = m_vehicle->dayJourneys(kDay1, separator).at(0);
    // The hiding depends on the second argument too: with false, even a private journey gives all
    // its positions.
    EXPECT_EQ(m_vehicle->journeyPositions(journey, false).size(), 3u);
    const auto hidden = m_vehicle->journeyPositions(journey, true);
    ASSERT_EQ(hidden.size(), 2u);
    EXPECT_EQ(hidden[0], journey.start());
    EXPECT_EQ(hidden[1], journey.end());

    // A private journey of one record still yields two positions, its start and its end, here the
    // same record twice.
    const VehicleJourney single(journey.start(), 0, journey.start(), 0, 1, 0, 0, 0, true);
    EXPECT_EQ(m_vehicle->journeyPositions(single, true), (std::vector<VhlData>{journey.start(), journey.start()}));
}

TEST_F(Journeys, AJourneyAcrossMidnightIsCompletedAndWalkedOverBothDays)
{
    // Driving from 23:59:00 to 00:01:00, then a stop, then a morning journey on the second day.
    std::vector<VhlData> records;
    // Gives records 0 to 5 on the first day; the next loop includes its upper bound and gives
    // records 6 to 12. The longitude grows by 10000 per step without a jump at midnight.
    for (int s = 0; s < 60; s += 10)
        records.push_back(at(kDay1, 86340 + s, 48000000 + s * 1000));
    for (int s = 0; s <= 60; s += 10)
        records.push_back(at(kDay2, s, 48060000 + s * 1000));
    // Record 13 comes at 08:20:00, 29940 seconds after the one before, and so begins a new
    // journey.
    records.push_back(at(kDay2, 30000));
    TestVehicle& v = vehicle(records);
    const JourneySeparator separator(300);

    VehicleJourney evening = v.dayJourneys(kDay1, separator).at(0);
    // dayJourneys sees one day at a time, so the evening journey ends at midnight until it is
    // completed. False extends it forwards, true, as used below, backwards.
    v.completeJourney(evening, separator, false);
    EXPECT_EQ(evening.positions(), 13u);
    EXPECT_EQ(evening.end(), records[12]);
    // The index counts within the second day's file: six records of the first day and indices 0 to
    // 6 make the 13 positions.
    EXPECT_EQ(evening.endFilePosition(), 6u);
    EXPECT_EQ(v.journeyPositions(evening, false), std::vector<VhlData>(records.begin(), records.begin() + 13));

    VehicleJourney night = v.dayJourneys(kDay2, separator).at(0);
    v.completeJourney(night, separator, true);
    EXPECT_EQ(night.start(), records[0]);

    // Starts as true so that the false expected for the night's record must have been written by
    // the call.
    bool first = true;
    bool last = false;
    unsigned meters = 0;
    // Outputs that are not wanted are passed as null. Index 5 is the last record of its day, yet
    // not of its journey.
    ASSERT_TRUE(v.journeyPosition(kDay1, 5, separator, nullptr, nullptr, &last));
    EXPECT_FALSE(last) << "the next day's first record continues the journey";
    ASSERT_TRUE(v.journeyPosition(kDay2, 0, separator, &meters, &first, nullptr));
    EXPECT_FALSE(first) << "the journey began the evening before";
    double driven = 0.0;
    // Six legs lead from record 0 to record 6, the first of the second day; the last leg crosses
    // midnight.
    for (int k = 0; k < 6; ++k)
        driven += velm::orthodrome(records[k].coordinate(), records[k + 1].coordinate());
    EXPECT_NEAR(meters, driven, 1.0) << "metres since the evening's first record";
    // The morning record stands alone, so it is both first and last, and the metres begin again at
    // 0.
    ASSERT_TRUE(v.journeyPosition(kDay2, 7, separator, &meters, &first, &last));
    EXPECT_TRUE(first);
    EXPECT_TRUE(last) << "no later day";
    EXPECT_EQ(meters, 0u);
    // The second day holds indices 0 to 7, so 8 is just past its end; the third day has no records
    // at all.
    EXPECT_FALSE(v.journeyPosition(kDay2, 8, separator, nullptr, nullptr, nullptr));
    EXPECT_FALSE(v.journeyPosition(kDay3, 0, separator, nullptr, nullptr, nullptr));
}
