// The vehicle's own data: defaults, properties, hardware and its settings, geofences, the
// history folder and assignment.

#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "common/filedriver/file_path.h"
#include "tests/support/test_support.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tracking_hardware/a_tracking_hardware.h"

#include <gtest/gtest.h>

using vehicle_fixture::TestVehicle;
using vehicles::Vehicle;
using vehicles::VehiclePropertyDefinition;

namespace {

// The list is built on the first call and shared by all later ones. In each entry the first text
// is the id, the second the name, and the last the value a new vehicle starts with, such as "yes"
// for __JOURNEY_TIME.
const std::list<VehiclePropertyDefinition>& definitions()
{
    static const std::list<VehiclePropertyDefinition> list = {
        {L"__DRIVER", L"Driver", L"__all_vehicles", true, "", L""},
        {L"__JOURNEY_TIME", L"Journey by time", L"__all_vehicles", true, "__BOOL", L"yes"},
        {L"__JOURNEY_INPUT", L"Journey by input", L"__all_vehicles", true, "__BOOL", L"no"},
    };
    return list;
}

// Gives the four corners in order round the square without repeating the first: square(500, 500,
// 100) is (500,500), (600,500), (600,600), (500,600).
geometry::Vector square(int x0, int y0, int side)
{
    geometry::Vector area;
    for (const TmPoint<int>& p : {TmPoint<int>(x0, y0), TmPoint<int>(x0 + side, y0), TmPoint<int>(x0 + side, y0 + side),
                                  TmPoint<int>(x0, y0 + side)})
        area.addPoint(p);
    return area;
}

// Counts the map shapes made and removed for geofences, and hands out ids as the map would.
class MapVehicle : public TestVehicle {
public:
    using TestVehicle::TestVehicle;
    unsigned created = 0;
    unsigned destroyed = 0;

protected:
    // The counter goes up before it is added, so the ids run 101, 102, 103 and are never given
    // twice. The tests below rely on these numbers to tell a new shape from an old one.
    unsigned createGeofence(const Geofence&) override { return 100 + ++created; }
    void destroyGeofence(const Geofence&) override { ++destroyed; }
};

} // namespace

TEST(Vehicle, ANewVehicleHasTheDefaults)
{
    const TestVehicle vehicle(12, L"", definitions());
    EXPECT_EQ(vehicle.id(), 12u);
    EXPECT_EQ(vehicle.type(), 1u);
    // Each of the three parts starts at the largest 32-bit unsigned value, not at 0.
    EXPECT_EQ(vehicle.firmwareVersion(), velm::Version(4294967295u, 4294967295u, 4294967295u));
    EXPECT_TRUE(vehicle.lastPositionVisible());
    EXPECT_FALSE(vehicle.autoZoom());
    EXPECT_EQ(vehicle.color().value(), velm::Colour(0, 192, 192).value());
    EXPECT_EQ(vehicle.input1Alarm(), Vehicle::NoAlarm);
    EXPECT_EQ(vehicle.input2Alarm(), Vehicle::NoAlarm);
    EXPECT_EQ(vehicle.speedAlarm(), 0u);
    EXPECT_TRUE(const_cast<TestVehicle&>(vehicle).schedulerTasks().enabled());
    EXPECT_FALSE(vehicle.hasUnmergedVhlData());
    EXPECT_EQ(vehicle.hardware(), nullptr);
    std::vector<vehicles::VehicleProperty> properties;
    vehicle.properties(properties);
    ASSERT_EQ(properties.size(), 3u);
    // The vehicle was given no values, so these come from the definitions.
    EXPECT_EQ(vehicle.propertyValue(L"__JOURNEY_TIME"), L"yes");
    EXPECT_EQ(vehicle.propertyValue(L"__JOURNEY_INPUT"), L"no");
    EXPECT_EQ(vehicle.propertyName(L"__DRIVER"), L"Driver");
}

TEST(Vehicle, PropertiesAreFoundByExactIdOnly)
{
    TestVehicle vehicle(1, L"", definitions());
    EXPECT_TRUE(vehicle.propertySetValue(L"__DRIVER", L"Ann"));
    EXPECT_EQ(vehicle.propertyValue(L"__DRIVER"), L"Ann");
    // The id differs only in case. The call must fail without adding a property, which the next
    // line confirms.
    EXPECT_FALSE(vehicle.propertySetValue(L"__driver", L"Bob"));
    EXPECT_FALSE(vehicle.propertyExists(L"__driver"));
    // An unknown id gives an empty text, just as a property with an empty value does. Only
    // propertyExists() tells the two apart.
    EXPECT_EQ(vehicle.propertyValue(L"__PHONE"), L"");
    EXPECT_EQ(vehicle.propertyName(L"__PHONE"), L"");
    // Removing the definition also takes away the vehicle's property, with the value "Ann" set
    // above, and leaves the other two of the three.
    vehicle.vehiclePropertyDefinitionRemoved(L"__DRIVER");
    EXPECT_FALSE(vehicle.propertyExists(L"__DRIVER"));
    std::vector<vehicles::VehicleProperty> properties;
    vehicle.properties(properties);
    EXPECT_EQ(properties.size(), 2u);
}

namespace {

// Each live object adds one to a counter that belongs to the hardware, so the test can see when
// settings are made and deleted. The destructor writes through the pointer, so the hardware must
// outlive its settings.
class CountingSettings : public thd::ATrackingHardwareSettings {
public:
    explicit CountingSettings(int* alive) : m_alive(alive) { ++*m_alive; }
    ~CountingSettings() override { --*m_alive; }
    bool read(beacon::ROperator& reader) override
    {
        unitName = reader.read(L"unit", std::wstring(), std::nothrow);
        return true;
    }
    bool write(beacon::RWBOperator&) const override { return true; }
    std::wstring unitName;

private:
    int* m_alive;
};

class SettingsHardware : public thd::ATrackingHardware {
public:
    // Mutable because createHardwareSettings() is const but hands out the address for the settings
    // to change.
    mutable int alive = 0;
    std::wstring name() const override { return L"TEST"; }
    // The caller receives a new object and has to delete it. Here that is the vehicle, as the
    // counter shows at the end of the test.
    thd::ATrackingHardwareSettings* createHardwareSettings() const override { return new CountingSettings(&alive); }
    void actionExecute(thd::VehicleAction&, device::ADevice&) override {}
};

class DocVehicle : public TestVehicle {
public:
    // The document is passed in while the vehicle is being made, so it is in place before
    // setHardware() needs it to fill the settings.
    DocVehicle(std::uint32_t id, beacon::Doc* doc) : TestVehicle(id) { setVehiclesXmlDoc(doc); }
};

} // namespace

TEST(Vehicle, HardwareMakesItsSettingsFromTheVehiclesElement)
{
    orbisk::test::TempDir dir;
    // Vehicle 8 comes first on purpose: reading the first vehicle element instead of the one with
    // the vehicle's own id would give "other" in place of "mine".
    orbisk::test::writeFile(dir / "settings.veh", "<?xml version=\"1.0\"?>\n<vehicles>"
                                                  "<vehicle><id>8</id><unit>other</unit></vehicle>"
                                                  "<vehicle><id>9</id><unit>mine</unit></vehicle></vehicles>\n");
    beacon::Doc doc;
    doc.init((dir / "settings.veh").wstring().c_str());
    SettingsHardware hardware;
    {
        // The vehicle lives in an inner block so that it ends before the hardware and its counter,
        // which is read after the block.
        DocVehicle withDoc(9, &doc);
        Vehicle* vehicle = &withDoc;
        vehicle->setHardware(&hardware);
        auto* settings = dynamic_cast<CountingSettings*>(vehicle->hardwareSettings());
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->unitName, L"mine");
        vehicle->setHardware(&hardware);
        EXPECT_EQ(vehicle->hardwareSettings(), settings) << "the same hardware keeps its settings";
        // Null takes the hardware away and deletes the settings at once, without waiting for the
        // vehicle's end.
        vehicle->setHardware(nullptr);
        EXPECT_EQ(vehicle->hardwareSettings(), nullptr);
        EXPECT_EQ(hardware.alive, 0);
        // New settings are made so that the vehicle has something to delete when the block ends.
        // Without this line the counter would already be 0 and the last check would prove nothing.
        vehicle->setHardware(&hardware);
        EXPECT_EQ(hardware.alive, 1);
    }
    EXPECT_EQ(hardware.alive, 0) << "the vehicle deletes the settings it owns";
}

TEST(Vehicle, AGeofenceOfTheSameNameIsReplacedWithANewId)
{
    MapVehicle vehicle(1);
    vehicle.addGeofence(Vehicle::Geofence(L"depot", square(0, 0, 100), true, true));
    vehicle.addGeofence(Vehicle::Geofence(L"yard", square(500, 500, 100), true, false));
    // The first depot had id 101 and yard 102. The new depot gets 103 and goes to the end of the
    // list instead of taking the old place, so yard is now fences[0] and depot fences[1].
    vehicle.addGeofence(Vehicle::Geofence(L"depot", square(0, 0, 200), false, true));
    // This is a copy of the list, so the changes below do not show in it.
    const std::vector<Vehicle::Geofence> fences = vehicle.geofences();
    ASSERT_EQ(fences.size(), 2u);
    EXPECT_EQ(fences[1].name, L"depot");
    EXPECT_EQ(fences[1].id, 103u);
    EXPECT_FALSE(fences[1].enabled);
    EXPECT_TRUE(vehicle.geofenceExists(103u));
    EXPECT_FALSE(vehicle.geofenceExists(101u));
    EXPECT_TRUE(vehicle.setGeofenceEnabled(L"depot", true));
    EXPECT_FALSE(vehicle.setGeofenceEnabled(L"none", true));
    // Id 102 is yard, so the removal by name that follows finds nothing. Only depot with id 103 is
    // left.
    EXPECT_TRUE(vehicle.removeGeofence(102u));
    EXPECT_FALSE(vehicle.removeGeofence(L"yard"));
    // The count also covers the replacement above: the shape of the first depot was not destroyed
    // by addGeofence() either.
    EXPECT_EQ(vehicle.destroyed, 0u) << "removing leaves the map shape to the caller";

    vehicle.setGeofences(
        {Vehicle::Geofence(L"a", square(0, 0, 10), true, true), Vehicle::Geofence(L"b", square(0, 0, 10), true, true)});
    // Unlike the calls above, setGeofences() destroys the shapes it replaces, here the one of
    // depot. The new fences get 104 and 105 in list order.
    EXPECT_EQ(vehicle.destroyed, 1u);
    EXPECT_EQ(vehicle.geofences()[1].id, 105u);
    // Asks the map for shapes again for fences already in the list and stores the new ids, so the
    // first one goes from 104 to 106.
    Vehicle::createGeofences(&vehicle, nullptr);
    EXPECT_EQ(vehicle.geofences()[0].id, 106u);
}

TEST(Vehicle, PositionsAreCheckedAgainstEnabledGeofences)
{
    const TmPoint<int> inside(50, 50);
    const TmPoint<int> outside(500, 50);
    TestVehicle vehicle(1);
    EXPECT_TRUE(vehicle.positionWithinGeofences(outside)) << "no geofences";
    // The third argument says whether the fence is enabled. The fourth is true for an area the
    // vehicle must stay inside and false for one it must stay out of.
    vehicle.addGeofence(Vehicle::Geofence(L"keep-in", square(0, 0, 100), false, true));
    EXPECT_TRUE(vehicle.positionWithinGeofences(outside)) << "disabled geofences are not tested";
    vehicle.setGeofenceEnabled(L"keep-in", true);
    EXPECT_TRUE(vehicle.positionWithinGeofences(inside));
    EXPECT_FALSE(vehicle.positionWithinGeofences(outside));
    // The new list replaces keep-in as a whole. If keep-in stayed beside keep-out, the outside
    // position would still be refused and the last check would fail.
    vehicle.setGeofences({Vehicle::Geofence(L"keep-out", square(0, 0, 100), true, false)});
    EXPECT_FALSE(vehicle.positionWithinGeofences(inside));
    EXPECT_TRUE(vehicle.positionWithinGeofences(outside));
}

TEST(Vehicle, HistoryFolderIsNamedByTheIdWithAtLeastFiveDigits)
{
    // The expected path goes through FilePath too, so both sides have the same form of separators
    // and ending.
    const auto folder = [](const wchar_t* path) { return filedriver::FilePath(path).completeDirectoryName(); };
    EXPECT_EQ(Vehicle::vhlFilesPath(L"/data/vhl/", 7), folder(L"/data/vhl/VEH00007"));
    // Five digits are a minimum: 7 is filled up to 00007, while 123456 keeps all its six digits.
    EXPECT_EQ(Vehicle::vhlFilesPath(L"/data/vhl/", 123456), folder(L"/data/vhl/VEH123456"));
    const TestVehicle vehicle(42, L"/root/");
    EXPECT_EQ(vehicle.vhlFilesPath(), folder(L"/root/VEH00042"));
}

TEST(Vehicle, AssignmentCopiesTheValuesAndKeepsOwnedObjects)
{
    // Declared before the vehicles so that it is destroyed after them: the settings owned by
    // target count down in it when they are deleted.
    SettingsHardware hardware;
    TestVehicle source(3, L"", definitions());
    source.setName(L"Truck");
    source.propertySetValue(L"__DRIVER", L"Ann");
    source.setFirmwareVersion(velm::Version(9, 4, 0));
    source.setColor(velm::Colour(1, 2, 3));
    source.setSpeedAlarm(90);
    source.setInput2Alarm(Vehicle::AlarmWhenOff);
    source.addGeofence(Vehicle::Geofence(L"depot", square(0, 0, 100), true, true));
    source.schedulerTaskAdd(scheduler::SchedulerTask(true, true, scheduler::SchedulerTask::Periodic, 600, 0, 0x7F,
                                                     0xFFFFFF, new scheduler::ASchedulerTaskUserData(L"x")));
    TestVehicle target(4);
    // Only target has hardware. An assignment that copied the pointer would replace it with the
    // null of source, which the check near the end would show.
    target.setHardware(&hardware);
    target = source;
    EXPECT_EQ(target.id(), 3u);
    EXPECT_EQ(target.name(), L"Truck");
    // The target was made without definitions, so the property itself must come over with the
    // assignment and not just its value.
    EXPECT_EQ(target.propertyValue(L"__DRIVER"), L"Ann");
    EXPECT_EQ(target.firmwareVersion(), velm::Version(9, 4, 0));
    EXPECT_EQ(target.color().value(), velm::Colour(1, 2, 3).value());
    EXPECT_EQ(target.speedAlarm(), 90u);
    EXPECT_EQ(target.input2Alarm(), Vehicle::AlarmWhenOff);
    EXPECT_TRUE(target.geofenceExists(L"depot"));
    const std::vector<scheduler::SchedulerTask> tasks = target.schedulerTasks().tasks();
    ASSERT_EQ(tasks.size(), 1u);
    // The tasks are equal although the next check finds different user data pointers, so the
    // comparison does not go by that address.
    EXPECT_TRUE(tasks[0] == source.schedulerTasks().tasks()[0]);
    EXPECT_NE(tasks[0].userData(), source.schedulerTasks().list()[0].userData()) << "the user data is cloned";
    EXPECT_EQ(target.hardware(), &hardware) << "the hardware and its settings stay with their vehicle";
    EXPECT_EQ(source.hardware(), nullptr);
}
