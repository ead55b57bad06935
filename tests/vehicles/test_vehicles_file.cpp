// The vehicles file: the tree, properties, tasks and geofences it loads, a save that writes back
// all it read and only what changed, and the cases in which the user's file must survive: a
// file without "max_vehicle_id", a file that does not parse, an error state, a killed save.

#include "beacon/rwb_operator.h"
#include "common/exception.h"
#include "tests/common/log_capture.h"
#include "tests/vehicles/vehicles_file_fixture.h"
#include "tests/vhl/vhl_fixtures.h"
#include "vehicles/vehicle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cwctype>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vehicles::Vehicle;
using vehicles::VehiclesGroup;
using vehicles_file_fixture::Files;

namespace {

// The elements inside the root, with the awkward cases built in: a property without an id between
// two good ones, a coordinate pair that is no pair, a vehicle with id 0 and a group without
// members. With a maximum id of 5, the vehicle with id 0 has to become 6.
const char* const kUserBody = R"(<max_vehicle_id>5</max_vehicle_id>
<vehicle>
<id>3</id>
<name>/Trucks/North/T12</name>
<hardware></hardware>
<icon_path>truck.png</icon_path>
<last_position_visible>1</last_position_visible>
<auto_zoom>0</auto_zoom>
<color>255</color>
<scheduling_enabled>1</scheduling_enabled>
<alarm_input1>1</alarm_input1>
<alarm_input2>0</alarm_input2>
<alarm_speed>90</alarm_speed>
<property><id>__DRIVER</id><value>Ann</value></property>
<property><value>a property without its id</value></property>
<property><id>__CRN</id><value>AB-123</value></property>
<geofence><name>Depot</name><coordinates>1000,2000;1500,2000;bad;1500,2600</coordinates><enabled>1</enabled><warning_off>0</warning_off></geofence>
</vehicle>
<vehicle>
<id>0</id>
<name>/Van</name>
</vehicle>
<empty_group><name>/Spare/</name></empty_group>
<property_definition><id>FLEET</id><name>Fleet</name><type>__all_vehicles</type><value_mask></value_mask><default_value>main</default_value></property_definition>
)";

// Finding a vehicle locks it against deletion, so the lock is given back at once. The plain
// pointer is good only while the manager lives and the vehicle is not deleted; an unknown id gives
// null.
Vehicle* named(vehicles::VehiclesManager& manager, unsigned id)
{
    Vehicle* vehicle = manager.findVehicle(id);
    if (vehicle)
        vehicle->unlockDeletion();
    return vehicle;
}

// Splits without the line ends, so that two saves can be compared line by line. A newline at the
// very end adds no empty line.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        out.push_back(line);
    return out;
}

// The facts of the fixture, as loaded from the file or from a saved copy of it.
void expectFixtureTree(vehicles::VehiclesManager& manager)
{
    // A failed ASSERT leaves only this helper, not the test that called it; the test is marked as
    // failed and goes on.
    Vehicle* truck = named(manager, 3);
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(truck->name(), L"T12");
    EXPECT_EQ(truck->groupName(), L"/Trucks/North/");
    ASSERT_NE(truck->parentGroup(), nullptr);
    EXPECT_EQ(truck->parentGroup()->name(), L"North");
    EXPECT_EQ(truck->parentGroup()->parentGroup()->name(), L"Trucks");
    EXPECT_EQ(truck->iconPath(), L"truck.png");
    EXPECT_EQ(truck->color().value(), 255u);
    EXPECT_EQ(truck->input1Alarm(), Vehicle::AlarmWhenOn);
    EXPECT_EQ(truck->speedAlarm(), 90u);
    EXPECT_EQ(truck->propertyValue(L"__DRIVER"), L"Ann");
    EXPECT_EQ(truck->propertyValue(L"__CRN"), L"AB-123") << "read past the malformed property";
    // The vehicle carries no FLEET property of its own; the value is the default from the file's
    // property definition.
    EXPECT_EQ(truck->propertyValue(L"FLEET"), L"main");
    const auto geofences = truck->geofences();
    ASSERT_EQ(geofences.size(), 1u) << "read past the malformed property";
    EXPECT_EQ(geofences[0].name, L"Depot");
    // Of the four coordinates "bad" is dropped, and the other three still make an area.
    EXPECT_EQ(geofences[0].area.count(), 3u);
    EXPECT_TRUE(geofences[0].enabled);
    EXPECT_FALSE(geofences[0].warningOff);

    Vehicle* van = named(manager, 6);
    ASSERT_NE(van, nullptr) << "id 0 asks for the next free id";
    EXPECT_EQ(van->name(), L"Van");
    // A vehicle at the top of the tree has the manager itself as its parent group.
    EXPECT_EQ(van->parentGroup(), &manager);
    EXPECT_TRUE(manager.vehiclesGroupExists(L"Spare"));
    EXPECT_EQ(manager.vehiclesCount(), 2u);
    EXPECT_TRUE(manager.propertyDefinitionExists(L"FLEET"));
}

// A unit whose settings are one element of the vehicle, written back in capitals.
class UnitSettings : public thd::ATrackingHardwareSettings {
public:
    bool read(beacon::ROperator& reader) override
    {
        // An empty default and std::nothrow let the read go on without the element, and success is
        // reported whatever was found.
        m_unit = reader.read(L"unit", std::wstring(), std::nothrow);
        return true;
    }
    bool write(beacon::RWBOperator& writer) const override
    {
        // The changed case shows in the saved file that the settings were written by this method
        // and not merely left over from the element as read.
        std::wstring upper = m_unit;
        for (wchar_t& c : upper)
            c = static_cast<wchar_t>(std::towupper(c));
        return writer.write(L"unit", upper);
    }

private:
    std::wstring m_unit;
};

// The name has to equal the text of the vehicle's hardware element, as it is what ties the two
// together. The definition adds a property with the default "0000".
class Unit : public thd::ATrackingHardware {
public:
    std::wstring name() const override { return L"UNIT"; }
    thd::ATrackingHardwareSettings* createHardwareSettings() const override { return new UnitSettings; }
    std::list<vehicles::VehiclePropertyDefinition> hardwareVehiclePropertiesDefinitions() const override
    {
        return {{L"__UNIT_PIN", L"Unit PIN", L"UNIT", true, "", L"0000"}};
    }
    void actionExecute(thd::VehicleAction&, device::ADevice&) override {}
};

} // namespace

TEST(VehiclesFile, TheHardwareAndItsSettingsComeFromTheVehicleAndGoBackIntoIt)
{
    Files files;
    std::string body = kUserBody;
    // 21 is the length of the empty hardware element, 10 characters for the opening and 11 for the
    // closing tag. The settings element goes beside it, directly in the vehicle.
    body.replace(body.find("<hardware></hardware>"), 21, "<hardware>UNIT</hardware><unit>abc</unit>");
    files.writeUser(body);
    // Declared outside the block because the manager and its vehicle keep pointing to it until the
    // block ends.
    Unit unit;
    {
        // Nothing in the block asks for a save: the file is written when the manager goes out of
        // scope, which is why it is read only after the closing brace.
        Files::Manager manager = files.open({&unit});
        Vehicle* truck = named(*manager, 3);
        ASSERT_NE(truck, nullptr);
        EXPECT_EQ(truck->hardware(), &unit);
        EXPECT_EQ(truck->propertyValue(L"__UNIT_PIN"), L"0000");
    }
    const std::string saved = files.user();
    EXPECT_NE(saved.find("<hardware>UNIT</hardware>"), std::string::npos);
    EXPECT_NE(saved.find("<unit>ABC</unit>"), std::string::npos);
    EXPECT_EQ(saved.find("Unit PIN"), std::string::npos) << "a hardware's definitions are not saved";
}

TEST(VehiclesFile, LoadsTheTreeSkippingOnlyAMalformedChild)
{
    Files files;
    files.writeUser(kUserBody);
    LogCapture log;
    Files::Manager manager = files.open();
    expectFixtureTree(*manager);
}

TEST(VehiclesFile, ASaveWritesBackAllItReadAndOnlyWhatChanged)
{
    Files files;
    files.writeUser(kUserBody);
    {
        Files::Manager manager = files.open();
        ASSERT_TRUE(manager->vehiclesSettingsSave());
    }
    const std::string first = files.user();
    EXPECT_EQ(first.find("<id>0</id>"), std::string::npos) << "the element with id 0 went as orphaned";
    // The maximum rises from 5 to 6 because the vehicle with id 0 took the next free id.
    EXPECT_NE(first.find("<max_vehicle_id>6</max_vehicle_id>"), std::string::npos);
    EXPECT_NE(first.find("/Spare/"), std::string::npos);
    EXPECT_NE(first.find("<!DOCTYPE"), std::string::npos);
    EXPECT_TRUE(fs::exists(files.userFile().parent_path() / "veh.dtd"));

    // Loads what the first manager saved, so the same expectations now test the writing as well as
    // the reading.
    Files::Manager manager = files.open();
    expectFixtureTree(*manager);
    ASSERT_TRUE(manager->vehiclesSettingsSave());
    // Compares the whole text, so a changed order, a repeated element or different spacing would
    // also show.
    EXPECT_EQ(files.user(), first) << "a second load and save changes nothing";

    named(*manager, 3)->setColor(velm::Colour(0x123456u));
    ASSERT_TRUE(manager->vehiclesSettingsSave());
    const auto before = lines(first);
    const auto after = lines(files.user());
    // The lines are compared in pairs, which has a meaning only if none was added or removed.
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::string> changed;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changed.push_back(after[i]);
    ASSERT_EQ(changed.size(), 1u);
    // Colours are stored as decimal numbers, so 0x123456 is looked for as 1193046.
    EXPECT_NE(changed[0].find(std::to_string(0x123456)), std::string::npos);
    // The copy beside the file holds what was there before the latest save, that is, the text
    // without the new colour.
    EXPECT_EQ(orbisk::test::readFile(fs::path(files.userFile().string() + ".bak")), first);
}

TEST(VehiclesFile, AGroupOrVehicleAddedLaterIsWrittenAndComesBack)
{
    Files files;
    {
        // No user file has been written yet, so the manager begins without vehicles of the user.
        // The additions are saved as the block ends.
        Files::Manager manager = files.open();
        ASSERT_NE(manager->vehiclesGroupAdd(L"Spare", L"", nullptr), nullptr);
        ASSERT_NE(manager->vehiclesGroupAdd(L"Trucks", L"", nullptr), nullptr);
        ASSERT_NE(manager->vehicleAdd(L"T1", L"Trucks", nullptr), nullptr);
    }
    ASSERT_TRUE(fs::exists(files.userFile())) << "the first save makes the user's file and folder";
    Files::Manager manager = files.open();
    EXPECT_TRUE(manager->vehiclesGroupExists(L"Spare"));
    EXPECT_TRUE(manager->vehicleExists(L"T1"));
    // An empty group is saved under a name with a closing slash. Trucks is implied by the path of
    // T1, so an element of that form must be absent.
    EXPECT_EQ(files.user().find("<name>/Trucks/</name>"), std::string::npos)
        << "a group with members is no empty group";
}

TEST(VehiclesFile, AFileWithoutTheMaximumIdIsNeverSavedOver)
{
    Files files;
    std::string body = kUserBody;
    // Cuts the first line including its newline, which is the one with the maximum id; the rest of
    // the file stays well formed.
    body.erase(0, body.find('\n') + 1);
    files.writeUser(body);
    const std::string original = files.user();
    LogCapture log;
    {
        Files::Manager manager = files.open();
        // Nothing was taken from the file, so a save at this point would replace the user's two
        // vehicles with an empty tree.
        EXPECT_EQ(manager->vehiclesCount(), 0u);
        EXPECT_FALSE(manager->vehiclesSettingsSave()) << "not saved, and not reported as saved";
    }
    // Read after the manager is gone, so it covers the save at its end as well as the explicit
    // one.
    EXPECT_EQ(files.user(), original);
    EXPECT_NE(log.text().find("max_vehicle_id"), std::string::npos);
}

TEST(VehiclesFile, AFileThatDoesNotParseIsKeptAndTheDefaultUsed)
{
    // The argument is the body of the default file, the one used when the user's file cannot be
    // read.
    Files files("<max_vehicle_id>0</max_vehicle_id>\n<vehicle><id>1</id><name>/Default</name></vehicle>\n");
    // The file is written directly here, so that its text can be broken, and the folder has to
    // exist first.
    std::filesystem::create_directories(files.userFile().parent_path());
    orbisk::test::writeFile(files.userFile(), "<vehicles><vehicle>cut off");
    LogCapture log;
    {
        Files::Manager manager = files.open();
        EXPECT_TRUE(manager->vehicleExists(L"Default"));
        // Succeeds because it goes to another file: the text ends up beside the user's file with
        // ".recovered" added, and the broken file keeps its bytes.
        EXPECT_TRUE(manager->vehiclesSettingsSave());
    }
    // The two spaces are part of the logged message, and the search needs them exactly.
    EXPECT_NE(log.text().find("Failed to read  " + files.userFile().string()), std::string::npos);
    EXPECT_EQ(files.user(), "<vehicles><vehicle>cut off");
    EXPECT_NE(orbisk::test::readFile(fs::path(files.userFile().string() + ".recovered")).find("/Default"),
              std::string::npos);
}

TEST(VehiclesFile, InTheErrorStateTheFileIsNotWritten)
{
    Files files;
    files.writeUser(kUserBody);
    const std::string original = files.user();
    Files::Manager manager = files.open();
    // Leaves a real change waiting, so an unchanged file proves that the save was held back.
    named(*manager, 3)->setColor(velm::Colour(1u));
    velm::g_exceptionHandler.setException(true);
    // Held back, yet reported as true, unlike the save after a missing maximum id, which returns
    // false.
    EXPECT_TRUE(manager->vehiclesSettingsSave());
    // The handler is global and would otherwise stay in the error state for later tests. The file
    // is compared before the manager goes out of scope, since the new colour is still waiting to
    // be saved then.
    velm::g_exceptionHandler.setException(false);
    EXPECT_EQ(files.user(), original);
}

TEST(VehiclesFile, AProcessKilledWhileSavingLeavesAWholeFile)
{
    Files files;
    files.writeUser(kUserBody);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never leaves its loop, so it cannot run on into the checks below, which belong to
    // the parent.
    if (child == 0) {
        Files::Manager manager = files.open();
        // A new colour on each pass gives every save something different to write, so the kill can
        // fall at any stage of a real save.
        for (unsigned colour = 0;; ++colour) {
            named(*manager, 3)->setColor(velm::Colour(colour));
            manager->vehiclesSettingsSave();
        }
    }
    // Kill it once it has saved at least once (the copy of the old file is made before a save).
    const fs::path backup = files.userFile().string() + ".bak";
    while (!fs::exists(backup))
        usleep(1000);
    // SIGKILL cannot be caught: no destructor runs in the child and no closing save repairs what
    // was cut short.
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone before the file is opened, so that no save runs beside
    // the load.
    waitpid(child, &status, 0);
    Files::Manager manager = files.open();
    // Both vehicles must load. A file cut off in the middle would not parse, and the manager would
    // fall back to the default.
    EXPECT_EQ(manager->vehiclesCount(), 2u);
    EXPECT_NE(named(*manager, 3), nullptr);
}

// Positions received by a process killed before it merged them wait in the vehicle's downloads
// file; the next start reads the vehicle from the file and merges them into its days.
TEST(VehiclesFile, PositionsLeftByAKilledProcessAreMergedWhenTheVehicleIsRead)
{
    Files files;
    files.writeUser(kUserBody);
    const velm::Date day(2024, 3, 9);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Files::Manager manager = files.open();
        std::vector<vhl::VhlData> records;
        // Twelve records one second apart, 08:00:00 to 08:00:11, a number the merged day must give
        // back in full.
        for (int k = 0; k < 12; ++k)
            records.push_back(vhl_fixtures::record(day, velm::Time(8, 0, k), k));
        // _exit ends the child without destructors and without the test runner's own ending.
        // Status 2 means that the positions were never stored.
        if (!named(*manager, 3)->newVhlData(records))
            _exit(2);
        // Dies after storing and before merging, so the positions exist only in the downloads
        // file. No destructor gets a chance to merge them.
        kill(getpid(), SIGKILL);
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Accepts only a death by SIGKILL. An exit with 2 or 3 means that the situation to be tested
    // did not arise.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // Opening the manager is all that is done here; reading the vehicle must merge by itself.
    Files::Manager manager = files.open();
    Vehicle* vehicle = named(*manager, 3);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_FALSE(vehicle->hasUnmergedVhlData());
    std::vector<velm::Date> days;
    vehicle->vhlFilesList(days);
    EXPECT_EQ(days, std::vector<velm::Date>{day});
    EXPECT_EQ(vehicle->vhlDataCount(day), 12u);
    std::wstring folder = Vehicle::vhlFilesPath(files.root(), 3);
    // The path may come with backslashes, which are ordinary characters in a file name on this
    // platform, so they are turned into slashes before the file system is asked.
    std::replace(folder.begin(), folder.end(), L'\\', L'/');
    // The day's file is named by year, month and day. The downloads file must be gone, or the same
    // positions would wait to be merged again.
    EXPECT_TRUE(fs::exists(fs::path(folder) / "20240309.vhl"));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "downloads.vhd"));
}

// The elements of a fleet's file in another order than the tree, an id with a leading zero, an id
// that two elements carry, an element with two ids, vehicles added since the file was read: a save
// writes each vehicle into the first element with its id, as it always did, to the byte.
TEST(VehiclesFile, ASaveOfAFleetWritesEachVehicleIntoItsElementAsBefore)
{
    Files files;
    files.writeUser(R"(<max_vehicle_id>13</max_vehicle_id>
<vehicle><id>4</id><name>/Vans/V4</name><color>7</color></vehicle>
<vehicle><id>03</id><name>/Old three</name></vehicle>
<vehicle><id>3</id><name>/Trucks/T3</name><property><id>__DRIVER</id><value>Ann</value></property></vehicle>
<vehicle><id>4</id><name>/Vans/V4 again</name></vehicle>
<empty_group><name>/Spare/</name></empty_group>
<vehicle><id>12</id><ID>13</ID><name>/Twin</name></vehicle>
<vehicle><id>13</id><name>/Thirteen</name></vehicle>
<vehicle><id>9</id><name>/Trucks/T9</name><geofence><name>Depot</name><coordinates>1,2;3,4;5,6</coordinates><enabled>1</enabled><warning_off>0</warning_off></geofence></vehicle>
)");
    {
        Files::Manager manager = files.open();
        // The names do not decide the ids: after a maximum of 13 the two new vehicles get 14 and
        // 15, in the order of adding.
        ASSERT_NE(manager->vehicleAdd(L"V10", L"Vans", nullptr), nullptr);
        ASSERT_NE(manager->vehicleAdd(L"T11", L"Trucks", nullptr), nullptr);
        // The only change to a vehicle that was read; it reappears as colour 99 in the element
        // with id 9.
        named(*manager, 9)->setColor(velm::Colour(99u));
        ASSERT_TRUE(manager->vehiclesSettingsSave());
    }
    // What each vehicle writes after what its element had.
    const std::string unit = "<hardware></hardware><firmware>4294967295.4294967295.4294967295</firmware><icon_path>"
                             "</icon_path><last_position_visible>1</last_position_visible><auto_zoom>0</auto_zoom>";
    const std::string alarms = "<scheduling_enabled>1</scheduling_enabled><alarm_input1>0</alarm_input1><alarm_input2>0"
                               "</alarm_input2><alarm_speed>0</alarm_speed>";
    const auto property = [](const std::string& id, const std::string& value) {
        return "<property><id>" + id + "</id><value>" + value + "</value></property>";
    };
    // Kept apart from __CRN and __DRIVER because T3 already has a __DRIVER element. That one stays
    // in its place, and only the missing properties are appended.
    const std::string common = property("__PHONE_NUMBER", "") + property("__JOURNEY_TIME", "yes") +
                               property("__JOURNEY_INPUT", "no") + property("__REMOTE_COMMANDS", "no") +
                               property("__REMOTE_DEVICE_IP", "");
    const std::string properties = property("__CRN", "") + property("__DRIVER", "") + common;
    // A vehicle without an element gets a new one with all fields in the standard order. 49344 is
    // the colour of a vehicle for which none was set.
    const auto added = [&](const std::string& id, const std::string& name) {
        return "<vehicle><id>" + id + "</id><name>" + name + "</name>" + unit + "<color>49344</color>" + alarms +
               properties + "</vehicle>";
    };
    // Both vehicles read from an element with id 4 write into the first; the one read from "03"
    // has id 3 and writes into the element whose id is "3", as the vehicle T3 does. Vehicles 12
    // and 13 both find the element with two ids, which cannot be written; it stays as it was.
    const std::string expected =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE vehicles SYSTEM \"veh.dtd\">\n<vehicles>\n"
        "<max_vehicle_id>15</max_vehicle_id>\n"
        "<vehicle><id>4</id><name>/Vans/V4 again</name><color>49344</color>" + unit + alarms + properties +
        "</vehicle>\n"
        "<vehicle><id>03</id><name>/Old three</name></vehicle>\n"
        "<vehicle><id>3</id><name>/Trucks/T3</name>" + property("__DRIVER", "Ann") + unit + "<color>49344</color>" +
        alarms + property("__CRN", "") + common + "</vehicle>\n"
        "<vehicle><id>4</id><name>/Vans/V4 again</name></vehicle>\n"
        "\n"
        "<vehicle><id>12</id><ID>13</ID><name>/Twin</name></vehicle>\n"
        "<vehicle><id>13</id><name>/Thirteen</name></vehicle>\n"
        "<vehicle><id>9</id><name>/Trucks/T9</name>" + unit + "<color>99</color>" + alarms + properties +
        "<geofence><name>Depot</name><coordinates>1,2;3,4;5,6</coordinates><enabled>1</enabled><warning_off>0"
        "</warning_off></geofence></vehicle>\n" +
        added("14", "/Vans/V10") + added("15", "/Trucks/T11") + "<empty_group><name>/Spare/</name></empty_group></vehicles>\n";
    // The old place of the empty group remains as a blank line, because the group is taken out and
    // written again at the end, after the new vehicles. In the first element with id 4 the colour
    // 7 gives way to 49344, since the second vehicle with that id writes last.
    EXPECT_EQ(files.user(), expected);
}

// A save finds the elements of the fleet in one walk of the document, not in one walk per
// vehicle: twice the fleet costs twice the nodes visited, where it cost four times as many.
TEST(VehiclesFile, ASaveOfTwiceTheFleetVisitsTwiceTheNodes)
{
    // Each call has its own files and manager, so the larger fleet finds nothing left by the
    // smaller one.
    const auto visited = [](int vehicles) {
        Files files;
        Files::Manager manager = files.open();
        for (int v = 1; v <= vehicles; ++v)
            manager->vehicleAdd(L"Van " + std::to_wstring(v), L"", nullptr);
        // The counter runs on across managers, so only the difference counts. It is read after the
        // vehicles are added, which keeps the cost of adding out.
        const std::size_t before = beacon::XPathNode::nodesVisited();
        // The first save adds the elements, the second finds them.
        EXPECT_TRUE(manager->vehiclesSettingsSave());
        EXPECT_TRUE(manager->vehiclesSettingsSave());
        // Worked out before the manager is destroyed, so a save at its end is not counted.
        return beacon::XPathNode::nodesVisited() - before;
    };
    const std::size_t fleet = visited(80);
    const std::size_t twice = visited(160);
    // The limit of two and a half times lies between the growth of about 2 from a single walk and
    // the growth of about 4 from one walk per vehicle, with room for fixed costs. Multiplying
    // before dividing keeps the half in whole numbers.
    EXPECT_LT(twice, fleet * 5 / 2) << fleet << " nodes for 80 vehicles, " << twice << " for 160";
}
