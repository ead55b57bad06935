// Vehicle profiles: the defaults per vehicle type, and the profiles file written, read, renamed
// and removed.

#include "routing/vehicles_profile.h"

#include "common/xpath_node.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace routing;

namespace {

// Profiles are written to and read from one file inside m_dir, which put() fills with hand-made
// entries.
class VehiclesProfileTest : public ::testing::Test {
protected:
    filedriver::FilePath path() const { return (m_dir / "profiles.xml").wstring(); }
    // Replaces the whole file. The stream is a temporary, so it is flushed and closed at the end
    // of the statement, before a test reads the file.
    void put(const std::string& sets)
    {
        std::ofstream(m_dir / "profiles.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?><truck_restrictions>" << sets << "</truck_restrictions>";
    }

    orbisk::test::TempDir m_dir;
};

using Classes = RoutingFlags::FunctionalRoadClass;

} // namespace

TEST(VehiclesProfileDefaults, SpeedsAndRanges)
{
    EXPECT_EQ(VehiclesProfile(ARouting::vtCar).maxSpeed(), 130u);
    EXPECT_EQ(VehiclesProfile(ARouting::vtPedestrian).maxSpeed(), 5u);
    EXPECT_EQ(VehiclesProfile().maxSpeed(), 0u);
    const VehiclesProfile truck(ARouting::vtTruck);
    // The arguments are the speed outside towns, the speed in towns, whether speed restrictions
    // apply, and the preference.
    EXPECT_EQ(truck.roadClassParameters(RoutingFlags::frcLocalRoad), RoadClassParameters(60, 40, true, -1));
    EXPECT_EQ(truck.fuel(), ftDiesel);
    EXPECT_EQ(VehiclesProfile(ARouting::vtPedestrian).optimization(), ARouting::omShortestTransit);

    VehiclesProfile car(ARouting::vtCar);
    // The results 100 and 10 sit on the bounds of the range, while 80, 40 and 20 lie inside it.
    car.adjustSpeedToRange(10, 100);
    EXPECT_EQ(car.roadClassParameters(RoutingFlags::frcMotorway), RoadClassParameters(100, 80, true, 50));
    EXPECT_EQ(car.roadClassParameters(RoutingFlags::frcBoatFerry), RoadClassParameters(40, 10, true, 50));
    EXPECT_EQ(car.roadClassParameters(RoutingFlags::frcTrainFerry), RoadClassParameters(20, 10, true, 50));
    // A class the profile does not hold answers the default parameters.
    EXPECT_EQ(VehiclesProfile().roadClassParameters(RoutingFlags::frcMotorway), RoadClassParameters());
}

// Checks the written XML by position, so the order of the elements counts as well as their text:
// 12 single values, then 11 road classes, then 3 closed flags. The file is then read back into a
// second profile.
TEST_F(VehiclesProfileTest, DefaultTruckIsWrittenAsTheFileExpects)
{
    VehiclesProfile truck(ARouting::vtTruck);
    truck.setName(L"Lorry");
    ASSERT_TRUE(truck.write(path(), true));

    const beacon::XPathNode document(path().c_str(), beacon::XPathNode::FromFile);
    const auto sets = document.evaluate(L"/truck_restrictions/set");
    ASSERT_EQ(sets.size(), 1u);
    std::vector<std::pair<std::wstring, std::wstring>> children;
    // A road class keeps its data in child elements, which are checked separately below, so its
    // own text is left out of the comparison.
    for (const auto& child : sets[0].evaluate(L"*"))
        children.emplace_back(child.name(),
                              child.name() == std::wstring(L"road_class_parameters") ? L"" : child.value());
    const std::vector<std::pair<std::wstring, std::wstring>> head{{L"name", L"Lorry"},
                                                                  {L"vehicle_type", L"truck"},
                                                                  {L"speed_limit", L"4294967295"},
                                                                  {L"optimization", L"undefined"},
                                                                  {L"fuel", L"3"},
                                                                  {L"consumption_extra_urban", L"0.00000"},
                                                                  {L"consumption_urban", L"0.00000"},
                                                                  {L"gross_weight", L"3.50000"},
                                                                  {L"weight_per_axle", L"3.50000"},
                                                                  {L"width", L"2.50000"},
                                                                  {L"height", L"4.00000"},
                                                                  {L"total_length", L"12.00000"}};
    // Must be an ASSERT: the iterators at offsets 12 and 23 below would run past the end of a
    // shorter list.
    ASSERT_EQ(children.size(), head.size() + 11 + 3);
    EXPECT_EQ(std::vector(children.begin(), children.begin() + 12), head);
    for (std::size_t k = 12; k < 23; ++k)
        EXPECT_EQ(children[k].first, L"road_class_parameters");
    EXPECT_EQ(std::vector(children.begin() + 23, children.end()),
              (std::vector<std::pair<std::wstring, std::wstring>>{
                  {L"toll_closed", L"no"}, {L"charge_closed", L"no"}, {L"congestion_charge_closed", L"no"}}));
    // Only the first of the 11 classes is spelled out, id 0, which is the motorway; the others are
    // covered by the comparison after reading back.
    std::vector<std::wstring> first;
    for (const auto& child : sets[0].evaluate(L"road_class_parameters")[0].evaluate(L"*"))
        first.push_back(std::wstring(child.name()) + L"=" + child.value());
    EXPECT_EQ(first, (std::vector<std::wstring>{L"id=0", L"speed_extra_urban=80", L"speed_urban=80",
                                                L"speed_restrictions=yes", L"preference=50"}));

    // The speed limit 4294967295 in the file is 0xFFFFFFFF and has to survive the trip through
    // text. The road classes are compared with the object after write, which with clamping on may
    // itself have changed.
    const VehiclesProfile back(path(), L"Lorry");
    EXPECT_EQ(back.speedLimit(), 0xFFFFFFFFu);
    EXPECT_EQ(back.roadClassParameters(), truck.roadClassParameters());
    EXPECT_DOUBLE_EQ(back.truckHeight(), 4.0);
}

// With clamping, write lowers the motorway speed from 180 to 150 and the gross weight from 50 to
// 44; without it both stay as set.
TEST_F(VehiclesProfileTest, ClampingChangesTheProfileAndTheFile)
{
    for (const bool clamp : {true, false}) {
        VehiclesProfile truck(ARouting::vtTruck);
        truck.setName(L"Heavy");
        truck.setTruckGrossWeight(50);
        truck.setRoadClassParameters(RoutingFlags::frcMotorway, RoadClassParameters(180, 80, true, 50));
        ASSERT_TRUE(truck.write(path(), clamp));
        // The object is checked before the file, since write with clamping alters the profile it
        // is called on and not just the text it puts out.
        EXPECT_EQ(truck.roadClassParameters(RoutingFlags::frcMotorway).speedExtraUrban(), clamp ? 150u : 180u);
        const beacon::XPathNode document(path().c_str(), beacon::XPathNode::FromFile);
        // Index 0 is the right entry in the second round too, because writing "Heavy" again
        // replaces the entry of the first round.
        EXPECT_EQ(document.evaluate(L"/truck_restrictions/set/gross_weight")[0].value(),
                  clamp ? L"44.00000" : L"50.00000");
        EXPECT_EQ(VehiclesProfile(path(), L"Heavy").roadClassParameters(RoutingFlags::frcMotorway).speedExtraUrban(),
                  clamp ? 150u : 180u);
    }
}

// Entry T gives nothing but a name and a type, so its fuel and road classes must come from the
// truck defaults. Entry C has no type and lists classes 0, 11 and -1, of which only 0 may be kept.
TEST_F(VehiclesProfileTest, EntriesReadWithTheirDefaultsAndOnlyValidClasses)
{
    put("<set><name>T</name><vehicle_type>truck</vehicle_type></set>"
        "<set><name>C</name><road_class_parameters><id>0</id><speed_extra_urban>99</speed_extra_urban>"
        "<speed_urban>44</speed_urban><speed_restrictions>no</speed_restrictions><preference>70</preference>"
        "</road_class_parameters><road_class_parameters><id>11</id></road_class_parameters>"
        "<road_class_parameters><id>-1</id></road_class_parameters><toll_closed>yes</toll_closed></set>");
    const VehiclesProfile truck(path(), L"T");
    EXPECT_EQ(truck.fuel(), ftDiesel);
    EXPECT_EQ(truck.roadClassParameters(), VehiclesProfile(ARouting::vtTruck).roadClassParameters());
    const VehiclesProfile car(path(), L"C");
    ASSERT_EQ(car.roadClassParameters().size(), 1u); // ids beyond 0-10 are refused
    EXPECT_EQ(car.roadClassParameters(RoutingFlags::frcMotorway), RoadClassParameters(99, 44, false, 70));
    EXPECT_TRUE(car.tollClosed());
    // Compares the whole flag value, so the closed flags absent from the entry must not add bits
    // of their own.
    EXPECT_EQ(car.prohibitedFlags().value(), RoutingFlags::bitToll);

    // A failed read, whether the name or the file is missing, must leave the type as it was.
    VehiclesProfile unchanged(ARouting::vtPedestrian);
    EXPECT_FALSE(unchanged.read(path(), L"missing"));
    EXPECT_FALSE(unchanged.read((m_dir / "none.xml").wstring(), L"T"));
    EXPECT_EQ(unchanged.type(), ARouting::vtPedestrian);
}

// Names need not be unique in the file, and the operations treat duplicates differently: write
// drops every entry of the name, while remove takes out just one.
TEST_F(VehiclesProfileTest, NamesRenameRemoveAndReplace)
{
    put("<set><name>A</name></set><set><name>B</name></set><set><name>A</name></set>");
    VehiclesProfile a(ARouting::vtCar);
    a.setName(L"A");
    ASSERT_TRUE(a.write(path(), false)); // every entry "A" goes; the new one is last
    EXPECT_EQ(VehiclesProfile::profilesNames(path()), (std::vector<std::wstring>{L"B", L"A"}));
    // Renaming onto a name already in use is allowed and leaves two entries "A". The next rename
    // fails because no "B" is left.
    EXPECT_TRUE(VehiclesProfile::rename(path(), L"B", L"A"));
    EXPECT_EQ(VehiclesProfile::profilesNames(path()), (std::vector<std::wstring>{L"A", L"A"}));
    EXPECT_FALSE(VehiclesProfile::rename(path(), L"B", L"C"));
    EXPECT_TRUE(VehiclesProfile::remove(path(), L"A"));
    // One of the two "A" entries survives the single remove.
    EXPECT_EQ(VehiclesProfile::profilesNames(path()), (std::vector<std::wstring>{L"A"}));
    EXPECT_TRUE(VehiclesProfile::profileExists(path(), L"A"));
    // Names are compared with case, so "a" does not match "A".
    EXPECT_FALSE(VehiclesProfile::profileExists(path(), L"a"));
    EXPECT_FALSE(VehiclesProfile::remove(path(), L"Z"));
    EXPECT_TRUE(VehiclesProfile::profilesNames((m_dir / "none.xml").wstring()).empty());
}
