// What the tracker does when actions end and when vehicles are asked for: the terminal lines of
// each final status, merging downloaded history, follow-up actions, the nearest vehicle,
// scheduled actions, and the built-in unit run end to end over a loopback GPRS server and over a
// serial line.

#include "plugins/tracker/communication_threads.h"
#include "plugins/tracker/history_merger.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_qt.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "tests/common/log_capture.h"
#include "tests/device/socat_pair.h"
#include "tests/device/wait_until.h"
#include "tests/plugins/tracker/fake_hardware.h"
#include "tests/plugins/tracker/terminal_lines.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "tests/thd_velm/velm_hardware_fixture.h"
#include "tests/tools/fake_vtu_peer.h"
#include "thd_velm/vtu_frame.h"
#include "vehicles/vehicle_scheduler_task_user_data.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace {

using tracker::TrackerSubsystem;
using tracker::VehicleQt;
using tracker_test::FakeHardware;
using tracker_test::serveUntil;
using tracker_test::TerminalLines;
using tracker_test::TrackerFixture;

class Completion : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fixture.installPlugin("fakeTrackingUnit", "thdFake.so");
        TrackerSubsystem& subsystem = m_fixture.start();
        m_hardware = static_cast<FakeHardware*>(subsystem.trackingHardwares().front());
        m_lines.listen(&subsystem);
        m_lines.listen(subsystem.communicationThreads());
    }
    TrackerSubsystem& subsystem() { return *m_fixture.subsystem(); }
    vehicles::Vehicle& vehicle(const std::wstring& name)
    {
        vehicles::Vehicle* made = subsystem().vehiclesManager()->vehicleAdd(name, L"", nullptr);
        made->setHardware(m_hardware);
        return *made;
    }
    // A finished action of the vehicle, as a thread hands it over.
    thd::VehicleAction* finished(vehicles::Vehicle& vehicle, const char* name, unsigned status, uint userData32 = 0)
    {
        const thd::TrackingHardwareAction run(*m_hardware->actionDefinition(name),
                                              thd::TrackingHardwareAction::uniqueId(), 0, userData32, "");
        auto* action = new thd::VehicleAction(run, vehicle, device::DeviceTypeTcpIp, false);
        action->setStatus(static_cast<thd::VehicleActionStatus>(status));
        return action;
    }

    TrackerFixture m_fixture;
    FakeHardware* m_hardware = nullptr;
    TerminalLines m_lines;
};

} // namespace

TEST_F(Completion, EachFinalStatusGivesItsResultAndClosingLines)
{
    const struct {
        unsigned status;
        QStringList lines;
    } rows[] = {
        {64, {"Locate|-|Success|0|0", "-|Finished|-|0|1"}},
        {128, {"Locate|-|Timeout|1|0", "-|Failed|-|1|1"}},
        {129, {"Locate|-|User disconnect|1|0", "-|Failed|-|1|1"}},
        {130, {"Locate|-|Connection broken|1|0", "-|Failed|-|1|1"}},
        {131, {"Locate|-|Remote device error|1|0", "-|Failed|-|1|1"}},
        {132, {"Locate|-|Failed|1|0", "-|Failed|-|1|1"}},
        {133, {"-|Failed|-|1|1"}},
        {4, {}},
    };
    vehicles::Vehicle& van = vehicle(L"Van");
    for (const auto& row : rows) {
        m_lines.lines.clear();
        subsystem().actionExecutionFinished(finished(van, "locate", row.status));
        EXPECT_EQ(m_lines.lines, row.lines) << row.status;
    }
    // Every action was deleted, so the vehicle is free again.
    EXPECT_FALSE(van.deletionLocked());
}

TEST_F(Completion, DownloadedHistoryIsMergedBeforeTheResult)
{
    vehicles::Vehicle& van = vehicle(L"Van");
    ASSERT_TRUE(van.newVhlData(FakeHardware::record(0)));
    ASSERT_TRUE(van.newVhlData(FakeHardware::record(1)));
    QSignalSpy changed(&subsystem(), &TrackerSubsystem::vhlDataChanged);
    subsystem().actionExecutionFinished(finished(van, "download_history", 64));
    // The merge runs off the GUI thread; the action's end waits for it.
    EXPECT_TRUE(serveUntil([&] { return m_lines.has("-|Finished|-|0|1"); })) << m_lines.lines.join('\n').toStdString();
    EXPECT_EQ(m_lines.lines, (QStringList{"Download history|-|Merging new data...|0|0", "Download history|-|Data merged|0|0",
                                          "Download history|-|Success|0|0", "-|Finished|-|0|1"}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(van.hasUnmergedVhlData());
    EXPECT_EQ(van.vhlDataCount(velm::Date(2024, 3, 1)), 2u);
}

// A fleet's actions that end at once (its server went) end a share per turn of the event loop, in
// the order they came, so that the window is redrawn and answers between the shares.
TEST_F(Completion, AFleetsActionsEndingAtOnceEndASharePerTurnOfTheEventLoop)
{
    constexpr int kShare = int(TrackerSubsystem::kFinishedPerTurn);
    constexpr int kActions = 3 * kShare + 5;
    QCoreApplication::sendPostedEvents(); // a turn of its own
    for (int v = 0; v < kActions; ++v)
        subsystem().actionExecutionFinished(finished(vehicle(L"Van " + std::to_wstring(v)), "locate", 64));
    const auto ended = [&] { return int(m_lines.lines.count(QStringLiteral("-|Finished|-|0|1"))); };
    EXPECT_EQ(ended(), kShare);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ended(), 2 * kShare);
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ended(), kActions);
}

// A fleet's downloads are merged off the GUI thread; the merges' continuations come back a few per
// turn of the event loop, so that the window is redrawn and answers between them.
TEST_F(Completion, AFleetsMergesComeBackAFewPerTurnOfTheEventLoop)
{
    constexpr int kVehicles = 100;
    tracker::HistoryMerger merger;
    std::vector<vehicles::Vehicle*> fleet;
    int merged = 0;
    for (int v = 0; v < kVehicles; ++v) {
        vehicles::Vehicle& van = vehicle(L"Van " + std::to_wstring(v));
        ASSERT_TRUE(van.newVhlData(FakeHardware::record(0)));
        merger.merge(van, [&merged] { ++merged; });
        fleet.push_back(&van);
    }
    // Merged meanwhile, with no turn of the event loop.
    ASSERT_TRUE(waitUntil([&] {
        return std::none_of(fleet.begin(), fleet.end(), [](vehicles::Vehicle* v) { return v->hasUnmergedVhlData(); });
    }, kGenerousLimit));
    // A vehicle's data is merged a moment before the worker hands its merge over, so the last
    // merges may come back in a later turn than the others: turns that deliver nothing wait.
    constexpr int kPerTurn = int(tracker::HistoryMerger::kDeliveredPerTurn);
    int turns = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const int before = merged;
            QCoreApplication::sendPostedEvents();
            EXPECT_LE(merged - before, kPerTurn);
            turns += merged > before ? 1 : 0;
            return merged >= kVehicles;
        },
        kGenerousLimit))
        << merged;
    EXPECT_EQ(merged, kVehicles);
    EXPECT_GE(turns, (kVehicles + kPerTurn - 1) / kPerTurn);
}

TEST_F(Completion, AHardwareCanAskForAFollowUpAction)
{
    vehicles::Vehicle& van = vehicle(L"Van");
    subsystem().communicationDeviceTcpIpSelected();
    subsystem().actionExecutionFinished(finished(van, "locate", 64, 7));
    // The track it asked for is queued on the same device.
    EXPECT_TRUE(m_lines.lines.contains("Track|Waiting|-|0|0"));
    EXPECT_TRUE(subsystem().communicationThreads()->isVehicleBusy(&van));
    subsystem().communicationDeviceDisconnect();
    EXPECT_TRUE(serveUntil([&] { return !subsystem().communicationThreads()->isVehicleBusy(&van); }));
}

TEST_F(Completion, TheNearestVehicleIsTheFirstOfTheTreeAmongEquallyNearOnes)
{
    vehicles::Vehicle& far = vehicle(L"Far");
    vehicles::Vehicle& first = vehicle(L"First");
    vehicles::Vehicle& second = vehicle(L"Second");
    vehicle(L"Nowhere");
    vhl::VhlData at = FakeHardware::record(0);
    for (vehicles::Vehicle* v : {&first, &second}) {
        ASSERT_TRUE(v->newVhlData(at));
    }
    at.setCoordinate(TmPoint<int>(at.longitude() + 360000, at.latitude()));
    ASSERT_TRUE(far.newVhlData(at));
    subsystem().setAllowedName(true, QStringLiteral("TRACKER_NEAREST"),
                               QStringLiteral("vehicleFindNearest(const QString&, const Point32bit&)"));
    tracker_test::shownMessages().clear();
    subsystem().vehicleFindNearest(QStringLiteral("NOT_ALLOWED"), FakeHardware::record(0).coordinate());
    EXPECT_TRUE(tracker_test::shownMessages().isEmpty());
    subsystem().vehicleFindNearest(QStringLiteral("TRACKER_NEAREST"), FakeHardware::record(0).coordinate());
    ASSERT_EQ(tracker_test::shownMessages().size(), 1);
    EXPECT_TRUE(tracker_test::shownMessages()[0].startsWith("Tracking|Nearest vehicle is: First (")) 
        << tracker_test::shownMessages()[0].toStdString();
    EXPECT_FALSE(first.deletionLocked());
}

TEST_F(Completion, WithoutAnyKnownPositionThereIsNoNearestVehicle)
{
    vehicle(L"Nowhere");
    subsystem().setAllowedName(true, QStringLiteral("TRACKER_NEAREST"),
                               QStringLiteral("vehicleFindNearest(const QString&, const Point32bit&)"));
    tracker_test::shownMessages().clear();
    subsystem().vehicleFindNearest(QStringLiteral("TRACKER_NEAREST"), Point32bit(0, 0));
    EXPECT_EQ(tracker_test::shownMessages(), QStringList{"Tracking|There is no vehicle with known position."});
}

TEST_F(Completion, ScheduledTasksGoToTheSchedulerAndRunWhenTheyFire)
{
    vehicles::Vehicle& van = vehicle(L"Van");
    const auto task = [&](scheduler::SchedulerTask::Type type, bool enabled, const char* action) {
        return scheduler::SchedulerTask(enabled, true, type, 0, 0, scheduler::SchedulerTask::kAllDays,
                                        scheduler::SchedulerTask::kAllHours,
                                        new vehicles::VehicleSchedulerTaskUserData(
                                            van.id(), *m_hardware->actionDefinition(action), device::DeviceTypeNone));
    };
    van.schedulerTaskAdd(task(scheduler::SchedulerTask::RunNow, true, "locate"));
    van.schedulerTaskAdd(task(scheduler::SchedulerTask::Daily, true, "track"));
    van.schedulerTaskAdd(task(scheduler::SchedulerTask::Periodic, false, "download_history"));
    QSignalSpy scheduled(&subsystem(), qOverload<scheduler::SchedulerTask&>(&TrackerSubsystem::schedule));
    QSignalSpy unscheduled(&subsystem(), qOverload<std::wstring>(&TrackerSubsystem::unschedule));
    subsystem().vehicleSchedule(van, false);
    EXPECT_EQ(scheduled.count(), 1);
    subsystem().vehicleSchedule(van, true);
    EXPECT_EQ(scheduled.count(), 3);
    ASSERT_EQ(unscheduled.count(), 2);
    EXPECT_EQ(unscheduled.at(0).at(0).value<std::wstring>(), L"__vehicle_" + std::to_wstring(van.id()));

    // A fired task of another owner is left to its owner.
    auto* foreign = new scheduler::ASchedulerTaskUserData(L"__digger__");
    subsystem().vehicleScheduled(foreign, L"__digger__");
    EXPECT_EQ(foreign->owner(), L"__digger__");
    delete foreign;
    // The vehicle's own runs its action as a scheduled one.
    m_hardware->m_lines = false;
    auto* mine = new vehicles::VehicleSchedulerTaskUserData(van.id(), *m_hardware->actionDefinition("locate"),
                                                            device::DeviceTypeNone);
    subsystem().vehicleScheduled(mine, mine->owner());
    EXPECT_TRUE(serveUntil([&] { return m_lines.lines.contains("-|Finished|-|0|1"); }));
}

namespace {

std::string gprsReply(const PeerFrame& f, const std::string& payload)
{
    return frame(static_cast<std::uint8_t>(f.command | 0x80), payload, f.requestId);
}

// What a GPRS server answers the built-in unit: its set-up, a position for each request for one,
// and acceptance of the rest, stops included.
std::string serverReply(const PeerFrame& f)
{
    using namespace thd_velm;
    switch (f.command) {
    case commandVersion: return gprsReply(f, "ver_0.3.0");
    case commandNews: return gprsReply(f, bytes({0, 0, 0, 0}));
    case commandUnitVersion: return gprsReply(f, "ver_9.5.0");
    case commandLivePosition: return gprsReply(f, velm_fixture::positionRecord(true));
    case commandLogin:
    case commandAnnounceVersion:
    case commandRegisterUnit:
    case commandStopPositions: return gprsReply(f, "J");
    default: return std::string();
    }
}

} // namespace

TEST(BuiltInUnit, LocatesThroughALoopbackGprsServer)
{
    FakeGprsServer server(&serverReply);
    TrackerFixture fixture("<server_ip_name>127.0.0.1</server_ip_name><server_port>" + std::to_string(server.port()) +
                           "</server_port><server_user_name>fleet</server_user_name><disconnect_time>30"
                           "</disconnect_time>");
    fixture.installPlugin("fakeBuiltInUnit", "thdVtu.so");
    TrackerSubsystem& subsystem = fixture.start();
    TerminalLines lines;
    lines.listen(&subsystem);
    QSignalSpy positions(&subsystem, &TrackerSubsystem::newVhlDataReceived);
    vehicles::Vehicle* van = subsystem.vehiclesManager()->vehicleAdd(L"Van", L"", nullptr);
    van->setHardware(subsystem.trackingHardwares().front());
    van->propertySetValue(L"__UNIT_ID", L"12-345-67890-1234");
    VehicleQt::vehiclesActionExecuteById(&subsystem, {van}, "locate", false, device::DeviceTypeTcpIp, false, 0, 0);
    ASSERT_TRUE(serveUntil([&] { return lines.lines.contains("-|Finished|-|0|1"); }))
        << lines.lines.join('\n').toStdString();
    EXPECT_GE(positions.count(), 1);
}

// A fleet tracked through a GPRS server that answers until every unit is tracked; then, unless it
// reads on, it reads nothing more: it neither takes the stop requests off its socket nor confirms
// them, until the test lets it go. Each case closes the tracker.
class ClosingFleet {
public:
    static constexpr std::size_t kUnits = 40;
    static constexpr char kStallLine[] = "The GPRS server takes or answers nothing more";

    explicit ClosingFleet(bool serverReads)
        : m_server([this, serverReads](const PeerFrame& f) -> std::string {
              if (serverReads || f.command != thd_velm::commandStopPositions)
                  return serverReply(f);
              std::unique_lock<std::mutex> lock(m_mutex);
              m_wake.wait(lock, [&] { return m_released; });
              return std::string();
          }),
          m_fixture("<server_ip_name>127.0.0.1</server_ip_name><server_port>" + std::to_string(m_server.port()) +
                    "</server_port><disconnect_time>30</disconnect_time>")
    {
        m_fixture.installPlugin("fakeBuiltInUnit", "thdVtu.so");
        TrackerSubsystem& subsystem = m_fixture.start();
        for (std::size_t v = 1; v <= kUnits; ++v) {
            vehicles::Vehicle* vehicle =
                subsystem.vehiclesManager()->vehicleAdd(L"Van " + std::to_wstring(v), L"", nullptr);
            vehicle->setHardware(subsystem.trackingHardwares().front());
            vehicle->propertySetValue(L"__UNIT_ID", L"1-2-" + std::to_wstring(v) + L"-U");
            m_fleet.push_back(vehicle);
        }
    }
    ~ClosingFleet() { release(); }

    bool track()
    {
        VehicleQt::vehiclesActionExecuteById(m_fixture.subsystem(), m_fleet, "track", false, device::DeviceTypeTcpIp,
                                             false, 0, 0);
        return serveUntil([&] { return frames(thd_velm::commandLivePosition) == kUnits; }, 60000) &&
               serveUntil([&] {
                   return std::all_of(m_fleet.begin(), m_fleet.end(),
                                      [](vehicles::Vehicle* v) { return v->vhlDataLast(false).coordinateValid(); });
               }, 60000);
    }
    // The units the server has had a frame of that command for.
    std::size_t frames(std::uint8_t command) const
    {
        std::set<std::string> units;
        for (const PeerFrame& f : m_server.received())
            if (f.command == command)
                units.insert(f.payload.substr(0, 4));
        return units.size();
    }
    // A stopped server reads again.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
    }
    TrackerFixture& fixture() { return m_fixture; }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    FakeGprsServer m_server;
    TrackerFixture m_fixture;
    std::vector<vehicles::Vehicle*> m_fleet;
};

TEST(BuiltInUnit, ClosingWithAFleetSendsTheStopsAndDoesNotWaitForAServerThatStoppedReading)
{
    ClosingFleet fleet(false);
    ASSERT_TRUE(fleet.track());

    QElapsedTimer clock;
    clock.start();
    {
        LogCapture log;
        fleet.fixture().stop();
        // Its line is dropped as soon as it is seen to answer nothing, not once the grace is over.
        EXPECT_NE(log.text().find(ClosingFleet::kStallLine), std::string::npos)
            << log.text();
    }
    // A bound against a hang only: waiting for confirmations that never come took half a minute.
    EXPECT_LT(clock.elapsed(), 10000);
    // The dropped line is the program's own doing: nobody is asked or told about it.
    EXPECT_TRUE(tracker_test::shownMessages().isEmpty()) << tracker_test::shownMessages().join('\n').toStdString();
    fleet.release();
    // Each unit was told to stop while the line could take it.
    EXPECT_TRUE(serveUntil([&] { return fleet.frames(thd_velm::commandStopPositions) == ClosingFleet::kUnits; }))
        << fleet.frames(thd_velm::commandStopPositions);
    // The vehicles are kept for the next start.
    const std::string kept = orbisk::test::readFile(fleet.fixture().folder() / "user" / "settings.veh");
    EXPECT_NE(kept.find("Van " + std::to_string(ClosingFleet::kUnits)), std::string::npos) << kept;
}

// The units of a server that reads are told to stop, and the close waits for its confirmations:
// its line is never taken for a stalled one.
TEST(BuiltInUnit, ClosingWithAFleetOnAServerThatReadsWaitsForEveryStop)
{
    ClosingFleet fleet(true);
    ASSERT_TRUE(fleet.track());
    LogCapture log;
    fleet.fixture().stop();
    EXPECT_EQ(fleet.frames(thd_velm::commandStopPositions), ClosingFleet::kUnits);
    EXPECT_EQ(log.text().find(ClosingFleet::kStallLine), std::string::npos) << log.text();
}

TEST(BuiltInUnit, DownloadsHistoryOverASerialLine)
{
    SocatPair pair;
    if (!pair.ready())
        GTEST_SKIP() << "socat is not available";
    using namespace thd_velm;
    const auto shortReply = [](std::uint8_t command, const std::string& payload) {
        return frame(static_cast<std::uint8_t>(command | 0x80), payload, 0, true);
    };
    FakeSerialUnit unit(pair.second(), [&](const PeerFrame& f) -> std::string {
        if (f.command == commandVersion)
            return "J" + shortReply(commandVersion, "ver_9.5.0");
        if (f.command == commandStopPositions || f.command == commandClearHistory)
            return "J1";
        std::string history;
        for (int i = 0; i < 3; ++i)
            history += shortReply(commandHistory, velm_fixture::positionRecord(true, 3600 + i));
        return "J" + history + shortReply(commandHistory, "");
    });
    TrackerFixture fixture("<com>" + pair.first() + "</com><baudrate>9600</baudrate><disconnect_time>30"
                           "</disconnect_time><default_communication_device>com</default_communication_device>");
    fixture.installPlugin("fakeBuiltInUnit", "thdVtu.so");
    TrackerSubsystem& subsystem = fixture.start();
    TerminalLines lines;
    lines.listen(&subsystem);
    vehicles::Vehicle* van = subsystem.vehiclesManager()->vehicleAdd(L"Van", L"", nullptr);
    van->setHardware(subsystem.trackingHardwares().front());
    VehicleQt::vehiclesActionExecuteById(&subsystem, {van}, "download_history", false, device::DeviceTypeCom, false, 0,
                                         0);
    ASSERT_TRUE(serveUntil([&] { return lines.lines.contains("-|Finished|-|0|1"); }))
        << lines.lines.join('\n').toStdString();
    EXPECT_TRUE(lines.lines.contains("Download history|-|Data merged|0|0"));
    EXPECT_FALSE(van->hasUnmergedVhlData());
}

