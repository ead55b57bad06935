// The NMEA replay unit: locate takes the file's last complete fix, track replays the file at the
// pace of its times until the host disconnects the action's device.

#include "thdQtReplay/tracking_hardware_qt_demo.h"

#include "device/no_device.h"
#include "protocol/nmea_encoder.h"
#include "tests/device/wait_until.h"
#include "tests/support/test_support.h"
#include "tests/vehicles/vehicle_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <mutex>
#include <thread>

namespace replay_unit_tests {

using Clock = std::chrono::steady_clock;
using thdqt_demo::TrackingHardwareQtDemo;

// finishCommand completes the text in place after the asterisk. The journeys below join the
// results without adding a separator.
std::string sentence(const std::string& body)
{
    std::string text = "$" + body + "*";
    protocol::NmeaEncoder::finishCommand(text);
    return text;
}

// A fix at 12:00 and the given second, on 15 March 2026. The second is padded to two digits, so 0
// to 59 give a valid time: 7 becomes 120007.0.
std::string rmc(int second, const std::string& status = "A")
{
    char time[16];
    std::snprintf(time, sizeof time, "1200%02d.0", second);
    return sentence(std::string("GPRMC,") + time + "," + status + ",4344.0000,N,00725.0000,E,10.00,90.00,150326,,");
}

class Replay : public ::testing::Test {
protected:
    Replay() : definitions(hardware.hardwareVehiclePropertiesDefinitions()), vehicle(1, (dir.path() / "").wstring(), definitions)
    {
        hardware.setNewVhlDataFn(
            [](vehicles::Vehicle&, const vhl::VhlData& position, unsigned count, bool, void* c) {
                auto* self = static_cast<Replay*>(c);
                // In the track test a second thread calls count() while the action reports from
                // this callback, so the vectors change only under the lock.
                const std::lock_guard lock(self->mutex);
                self->positions.push_back(position);
                self->counts.push_back(count);
                self->times.push_back(Clock::now());
            },
            this);
        hardware.setConnectionTerminalErrorFn(
            [](const thd::VehicleAction&, const std::wstring& t, void* c) { static_cast<Replay*>(c)->errors.push_back(t); },
            this);
    }
    // Writes the journey to one fixed file name and points the vehicle's property at it. A second
    // call in the same test replaces the file and sets the property again.
    std::unique_ptr<thd::VehicleAction> action(const std::string& id, const std::string& journey)
    {
        const auto path = dir / "journey.nmea";
        orbisk::test::writeFile(path, journey);
        vehicle.propertySetValue(TrackingHardwareQtDemo::kNmeaFileProperty, path.wstring());
        const thd::TrackingHardwareActionDefinition* def = hardware.actionDefinition(id);
        thd::TrackingHardwareActionDefinition unknown(id, L"", false, true, false, false, false, {}, {});
        thd::TrackingHardwareAction run(def ? *def : unknown, thd::TrackingHardwareAction::uniqueId(), 0, 0, "");
        return std::make_unique<thd::VehicleAction>(run, vehicle, device::DeviceTypeNone, false);
    }
    // The only access to the positions while an action may be running. The tests read the vectors
    // directly only after actionExecute has returned.
    std::size_t count()
    {
        const std::lock_guard lock(mutex);
        return positions.size();
    }

    orbisk::test::TempDir dir;
    TrackingHardwareQtDemo hardware;
    std::list<vehicles::VehiclePropertyDefinition> definitions;
    vehicle_fixture::TestVehicle vehicle;
    device::NoDevice line;
    std::mutex mutex;
    std::vector<vhl::VhlData> positions;
    std::vector<unsigned> counts;
    std::vector<Clock::time_point> times;
    std::vector<std::wstring> errors;
};

TEST_F(Replay, LocateReportsTheLastCompleteFixOfTheFile)
{
    // Three complete fixes, then a GGA without a position and a VTG, which has none by its nature.
    // Taking simply the last sentence would give a report without a coordinate.
    auto locate = action("locate", rmc(0) + rmc(1) + rmc(2) + sentence("GPGGA,120003.0,,,,,0,00,,,M,,,,") +
                                       sentence("GPVTG,90.00,T,,M,10.00,N,,K,"));
    ASSERT_TRUE(hardware.actionPreExecute(*locate, line));
    hardware.actionExecute(*locate, line);
    hardware.actionPostExecute(*locate, line);
    ASSERT_EQ(positions.size(), 1u);
    // Sentences after the last RMC add no coordinate: the position is the last complete one.
    EXPECT_TRUE(positions.front().coordinateValid());
    EXPECT_TRUE(positions.front().date().valid(false));
    // At least 12:00:02, the last RMC. The GGA after it carries 12:00:03, so a later time is
    // accepted as well.
    EXPECT_GE(positions.front().time().secondsOfDay(), velm::Time(12, 0, 2).secondsOfDay());
    EXPECT_EQ(positions.front().status(), 255);
    EXPECT_EQ(counts, std::vector<unsigned>{0});
}

TEST_F(Replay, TrackKeepsThePaceOfTheFileAndStopsSoonAfterADisconnect)
{
    // The track runs until this device is disconnected, so it has to be connected first.
    ASSERT_TRUE(line.connect(nullptr));
    std::string journey;
    // Ten fixes one second apart, more than the three that the host waits for, so the disconnect
    // comes before the file runs out.
    for (int second = 0; second < 10; ++second)
        journey += rmc(second);
    auto track = action("track", journey);
    ASSERT_TRUE(hardware.actionPreExecute(*track, line));
    Clock::time_point disconnected;
    std::thread host([&] {
        // The wait has a limit. If the reports never come, the disconnect still follows and the
        // action is not left running.
        waitUntil([&] { return count() >= 3; }, kGenerousLimit);
        disconnected = Clock::now();
        line.disconnect();
    });
    hardware.actionExecute(*track, line);
    // Taken before the join, so the wait for the other thread does not count as time the action
    // needed to stop. disconnected is read only after the join.
    const auto ended = Clock::now();
    host.join();
    hardware.actionPostExecute(*track, line);

    ASSERT_GE(positions.size(), 3u);
    EXPECT_LT(positions.size(), 10u);
    for (std::size_t i = 1; i < positions.size(); ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count();
        // Successive RMC times differ by 1000 ms. 10 ms less is allowed for the clocks, and the
        // wide upper limit is for a busy machine.
        EXPECT_GE(gap, 990) << i;
        EXPECT_LT(gap, 2000) << i;
        EXPECT_EQ(counts[i], i);
    }
    // One slice of 250 ms at most, and the scheduling of a loaded machine.
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(ended - disconnected).count(), 250 + 150);
}

TEST_F(Replay, AMissingFileSkipsTheActionAndUnknownActionsAreSaid)
{
    auto locate = action("locate", rmc(0));
    // Has to come after action(), which sets the property to the file it has just written.
    vehicle.propertySetValue(TrackingHardwareQtDemo::kNmeaFileProperty, (dir / "missing.nmea").wstring());
    EXPECT_FALSE(hardware.actionPreExecute(*locate, line));
    // The later steps are called in spite of the refusal and must report no position.
    hardware.actionExecute(*locate, line);
    hardware.actionPostExecute(*locate, line);
    EXPECT_TRUE(positions.empty());

    // This call makes the property name an existing file again, so the pre-execute step succeeds
    // and the unknown id only shows in actionExecute.
    auto other = action("reboot", rmc(0));
    ASSERT_TRUE(hardware.actionPreExecute(*other, line));
    hardware.actionExecute(*other, line);
    hardware.actionPostExecute(*other, line);
    // The list holds both halves of the test. A single entry therefore also shows that the missing
    // file gave no terminal error.
    EXPECT_EQ(errors, std::vector<std::wstring>{L"Unknown action \"reboot\""});
}

TEST(ReplayHardware, IsTheVirtualUnitDemoWithItsFileProperty)
{
    TrackingHardwareQtDemo hardware;
    EXPECT_EQ(hardware.name(), L"Demo");
    EXPECT_TRUE(hardware.isVirtualHardware());
    EXPECT_FALSE(hardware.supportsCOMConnection());
    const auto definitions = hardware.actionsDefinitions(velm::Version());
    ASSERT_EQ(definitions.size(), 2u);
    EXPECT_EQ(definitions[0].name(), "locate");
    EXPECT_EQ(definitions[1].name(), "track");
    const auto properties = hardware.hardwareVehiclePropertiesDefinitions();
    ASSERT_EQ(properties.size(), 1u);
    EXPECT_EQ(properties.front().id, L"__NMEA_FILE");
    // The property's type is the same text as the hardware's name above.
    EXPECT_EQ(properties.front().type, L"Demo");
    EXPECT_EQ(properties.front().valueMask, "__FILE");
}

} // namespace replay_unit_tests
