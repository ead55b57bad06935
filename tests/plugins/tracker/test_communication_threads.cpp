// Vehicle actions through the communication threads as the tracker runs them: the terminal rows
// of starting an action on each device, the serial port opened per action, a GPRS connection
// that drops under a persistent and an ordinary action, persistent actions kept across runs,
// cancels, and shutdown with actions still running.

#include "plugins/tracker/communication_threads.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_qt.h"
#include "plugins/tracker/vehicles_communication_thread.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "tests/device/loopback.h"
#include "tests/device/socat_pair.h"
#include "tests/device/wait_until.h"
#include "tests/plugins/tracker/fake_hardware.h"
#include "tests/plugins/tracker/terminal_lines.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "vehicles/vehicle.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

using tracker::TrackerSubsystem;
using tracker::VehicleQt;
using tracker_test::FakeHardware;
using tracker_test::serveUntil;
using tracker_test::TerminalLines;
using tracker_test::TrackerFixture;

// A tracker with the fake hardware and vehicles of it.
class Actions : public ::testing::Test {
protected:
    void start(const std::string& settings = "")
    {
        m_fixture.reset();
        m_fixture = std::make_unique<TrackerFixture>(settings);
        m_fixture->installPlugin("fakeTrackingUnit", "thdFake.so");
        TrackerSubsystem& subsystem = m_fixture->start();
        m_hardware = static_cast<FakeHardware*>(subsystem.trackingHardwares().front());
        m_terminal.listen(&subsystem);
        m_terminal.listen(subsystem.communicationThreads());
    }
    vehicles::Vehicle& vehicle(const std::wstring& name, const std::wstring& phone = L"")
    {
        vehicles::Vehicle* made = subsystem().vehiclesManager()->vehicleAdd(name, L"", nullptr);
        made->setHardware(m_hardware);
        made->propertySetValue(L"__PHONE_NUMBER", phone);
        return *made;
    }
    TrackerSubsystem& subsystem() { return *m_fixture->subsystem(); }
    tracker::CommunicationThreads& threads() { return *subsystem().communicationThreads(); }
    void run(vehicles::Vehicle& vehicle, const char* action, device::DeviceType device, uint userData32 = 0)
    {
        VehicleQt::vehiclesActionExecuteById(&subsystem(), {&vehicle}, action, false, device, false, userData32, 0);
    }
    bool idle(vehicles::Vehicle& vehicle)
    {
        // A bound against a hang only: a dropped connection ends its actions in a second or two,
        // far longer on a machine that runs many test programs at once.
        return serveUntil([&] { return !threads().isVehicleBusy(&vehicle); }, 60000);
    }

    std::unique_ptr<TrackerFixture> m_fixture;
    FakeHardware* m_hardware = nullptr;
    TerminalLines m_terminal;
};

std::string settingsWithServer(std::uint16_t port, const std::string& more = "")
{
    return "<server_ip_name>127.0.0.1</server_ip_name><server_port>" + std::to_string(port) +
           "</server_port><disconnect_time>30</disconnect_time>" + more;
}

} // namespace

TEST_F(Actions, StartingAnActionReportsEachStepOrWhyItCannot)
{
    start("<modem>NoSuchModem</modem><disconnect_time>30</disconnect_time><reconnect_attempts>2"
          "</reconnect_attempts>");
    vehicles::Vehicle& van = vehicle(L"Van", L"");
    vehicles::Vehicle& truck = vehicle(L"Truck", L"+420123");

    // No serial port configured.
    run(van, "locate", device::DeviceTypeCom);
    EXPECT_EQ(m_terminal.lines, (QStringList{"Locate|Waiting|-|0|0", "Locate|Failed to connect|No COM port selected|1|1"}));
    // A modem, but the vehicle has no number to dial.
    m_terminal.lines.clear();
    run(van, "locate", device::DeviceTypeModem);
    EXPECT_EQ(m_terminal.lines, (QStringList{"Locate|Waiting|-|0|0", "Locate|Failed to connect|No phone number filled in|1|1"}));
    // A line that never answers: two attempts, each followed by its pause, then the failure.
    m_terminal.lines.clear();
    QElapsedTimer clock;
    clock.start();
    run(truck, "locate", device::DeviceTypeModem);
    EXPECT_GE(clock.elapsed(), 2 * tracker::CommunicationThreads::kRetryPause);
    EXPECT_EQ(m_terminal.lines, (QStringList{"Locate|Waiting|-|0|0", "Locate|-|Connecting to NoSuchModem...|0|0",
                                            "Locate|-|Dialing +420123...|0|0", "Locate|Connecting|-|0|0",
                                            "Locate|Failed to connect|Failed|1|1"}));
    EXPECT_FALSE(threads().isVehicleBusy(&truck));
}

TEST_F(Actions, ModemsAndVehiclesWithoutANumberProperty)
{
    start();
    vehicles::Vehicle& van = vehicle(L"Van", L"+420123");
    run(van, "locate", device::DeviceTypeModem);
    EXPECT_EQ(m_terminal.lines, (QStringList{"Locate|Waiting|-|0|0", "Locate|Failed to connect|No modem selected|1|1"}));

    // A vehicle made without the built-in properties cannot be called.
    m_fixture->stop();
    start("<modem>Office</modem>");
    vehicles::Vehicle loose(nullptr, L"Loose", L"", nullptr, m_fixture->folder().wstring() + L"/", {}, 77);
    loose.setHardware(m_hardware);
    m_terminal.lines.clear();
    run(loose, "locate", device::DeviceTypeModem);
    EXPECT_EQ(m_terminal.lines,
              (QStringList{"Locate|Waiting|-|0|0", "Locate|Failed to connect|Vehicle hardware does not support modem connection|1|1"}));
}

TEST_F(Actions, AnEqualActionOfTheSameVehicleIsRefusedWhileTheFirstIsQueued)
{
    // Nothing listens: with no disconnect time the action stays queued while the thread retries.
    start("<server_ip_name>127.0.0.1</server_ip_name><server_port>" + std::to_string(unusedLoopbackPort()) +
          "</server_port>");
    vehicles::Vehicle& van = vehicle(L"Van");
    run(van, "track", device::DeviceTypeTcpIp);
    EXPECT_EQ(m_terminal.lines, (QStringList{"Track|Waiting|-|0|0", "Track|-|Connecting to 127.0.0.1...|0|0",
                                            "Track|Connecting|-|0|0", "Track|Connected|-|0|0"}));
    m_terminal.lines.clear();
    run(van, "track", device::DeviceTypeTcpIp);
    EXPECT_EQ(m_terminal.lines.last(),
              "Track|Action is already being executed|The action is already being executed or waiting for execution|0|1");
    // Another vehicle's track is not the same action.
    m_terminal.lines.clear();
    vehicles::Vehicle& truck = vehicle(L"Truck");
    run(truck, "track", device::DeviceTypeTcpIp);
    EXPECT_EQ(m_terminal.lines.last(), "Track|Connected|-|0|0");
    // The user's disconnect of the device ends both waiting actions.
    subsystem().communicationDeviceDisconnect();
    EXPECT_TRUE(idle(van));
    EXPECT_TRUE(idle(truck));
    EXPECT_TRUE(m_terminal.has("Track|-|User disconnect|1|0"));
}

// The serial thread, resting in its idle action loop, still answers a connect asked of it.
TEST_F(Actions, TwoSerialActionsOpenThePortForEachInTurn)
{
    SocatPair pair;
    if (!pair.ready())
        GTEST_SKIP() << "socat is not available";
    // The far end only has to be open for the port to work.
    PeerEnd far = PeerEnd::terminal(pair.second());
    start("<com>" + pair.first() + "</com><disconnect_time>30</disconnect_time>");
    vehicles::Vehicle& van = vehicle(L"Van");
    subsystem().communicationDeviceCOMSelected();
    run(van, "locate", device::DeviceTypeCom);
    run(van, "download_history", device::DeviceTypeCom, 3);
    ASSERT_TRUE(idle(van));
    std::vector<std::string> journal = m_hardware->journal();
    std::erase_if(journal, [](const std::string& line) { return line.rfind("prepare", 0) == 0; });
    ASSERT_EQ(journal.size(), 6u);
    EXPECT_EQ(journal[0], "open");
    EXPECT_EQ(journal[1].substr(0, 11), "run locate ");
    EXPECT_EQ(journal[2], "end locate 64");
    EXPECT_EQ(journal[3], "open");
    EXPECT_EQ(journal[4].substr(0, 21), "run download_history ");
    EXPECT_EQ(journal[5], "end download_history 64");
    // With nothing queued the thread does not open the port, yet a connect asked of it is
    // answered rather than left waiting. The vehicle is released as its action ends, a moment
    // before the thread closes the port: asked in that moment, connect rightly answers yes.
    auto& com = threads().thread(device::DeviceTypeCom).communication();
    ASSERT_TRUE(serveUntil([&] { return !com.connected(); }));
    EXPECT_FALSE(com.connect(30));
    // The downloaded positions were merged when the action ended.
    EXPECT_TRUE(serveUntil([&] { return m_terminal.has("Download history|-|Data merged|0|0"); }));
    EXPECT_FALSE(van.hasUnmergedVhlData());
    EXPECT_EQ(van.vhlDataCount(velm::Date(2024, 3, 1)), 3u);
}

TEST_F(Actions, ADroppedServerEndsTheOrdinaryActionAndResumesThePersistentOne)
{
    LoopbackListener server;
    ASSERT_TRUE(server.ready());
    start(settingsWithServer(server.port()));
    vehicles::Vehicle& van = vehicle(L"Van");
    vehicles::Vehicle& truck = vehicle(L"Truck");
    run(van, "remote_command", device::DeviceTypeTcpIp);
    PeerEnd first = server.accept(kGenerousLimit);
    ASSERT_TRUE(first.ready());
    run(truck, "track", device::DeviceTypeTcpIp);
    // The track must be running before the drop: one still waiting would simply run on the next
    // connection.
    ASSERT_TRUE(serveUntil([&] {
        const auto journal = m_hardware->journal();
        return std::any_of(journal.begin(), journal.end(),
                           [](const std::string& line) { return line.rfind("run track", 0) == 0; });
    }));

    first.close();
    PeerEnd second = server.accept(kGenerousLimit);
    ASSERT_TRUE(second.ready());
    const auto runs = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : m_hardware->journal())
            if (line.rfind("run ", 0) == 0 || line.rfind("end ", 0) == 0)
                lines.push_back(line);
        return lines;
    };
    ASSERT_TRUE(serveUntil([&] { return runs().size() >= 5; })) << runs().size();
    // The persistent command runs again with its first start time; the track ended broken and a
    // new one runs once the server answers again.
    const std::vector<std::string> seen = runs();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].rfind("run remote_command", 0), 0u);
    EXPECT_EQ(seen[1].rfind("run track", 0), 0u);
    EXPECT_EQ(seen[2], "end track 130");
    EXPECT_EQ(seen[3], seen[0]);
    EXPECT_EQ(seen[4].rfind("run track", 0), 0u);
    const std::vector<std::string> journal = m_hardware->journal();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "open"), 2);
    EXPECT_TRUE(serveUntil([&] { return m_terminal.has("Track|-|Connection broken|1|0"); }));
    EXPECT_TRUE(threads().isVehicleBusy(&van));
    EXPECT_TRUE(threads().isVehicleBusy(&truck));
}

// A server reached again that does not set the line up (one going away as the line is dialled,
// seen on a busy machine): the persistent command ended failed, without a word, and was lost. It
// waits for a server that does, and goes on there.
TEST_F(Actions, APersistentActionOutlivesAServerThatDoesNotSetTheLineUp)
{
    LoopbackListener server;
    ASSERT_TRUE(server.ready());
    start(settingsWithServer(server.port()));
    vehicles::Vehicle& van = vehicle(L"Van");
    run(van, "remote_command", device::DeviceTypeTcpIp);
    PeerEnd first = server.accept(kGenerousLimit);
    ASSERT_TRUE(first.ready());
    ASSERT_TRUE(serveUntil([&] {
        const auto journal = m_hardware->journal();
        return std::any_of(journal.begin(), journal.end(),
                           [](const std::string& line) { return line.rfind("run remote_command", 0) == 0; });
    }));

    m_hardware->m_acceptConnections = false;
    first.close();
    PeerEnd refused = server.accept(kGenerousLimit);
    ASSERT_TRUE(refused.ready());
    ASSERT_TRUE(serveUntil([&] {
        const auto journal = m_hardware->journal();
        return std::count(journal.begin(), journal.end(), "open") >= 2;
    }));
    m_hardware->m_acceptConnections = true;
    refused.close();
    PeerEnd again = server.accept(kGenerousLimit);
    ASSERT_TRUE(again.ready()) << "the command was dropped with the refused line";
    ASSERT_TRUE(serveUntil([&] {
        const auto journal = m_hardware->journal();
        return std::count_if(journal.begin(), journal.end(), [](const std::string& line) {
                   return line.rfind("run remote_command", 0) == 0;
               }) == 2;
    }));
    const std::vector<std::string> journal = m_hardware->journal();
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](const std::string& line) { return line.rfind("end remote_command", 0) == 0; }),
              0);
    EXPECT_TRUE(threads().isVehicleBusy(&van));
}

TEST_F(Actions, PersistentActionsAreSavedAtTheEndAndResumedAtTheNextStart)
{
    LoopbackListener server;
    ASSERT_TRUE(server.ready());
    start(settingsWithServer(server.port()));
    vehicles::Vehicle& van = vehicle(L"Van");
    const std::uint32_t vanId = van.id();
    VehicleQt::sendRemoteCommand(&subsystem(), {&van}, "$NAVDEST,\"Port\"\r\n", true);
    // Only the built-in unit takes remote commands through the server.
    EXPECT_TRUE(tracker_test::shownMessages().contains("Tracking|Vehicle unit does not support selected action."));
    const thd::TrackingHardwareAction run(*m_hardware->actionDefinition("remote_command"), 4711, 9, 3,
                                          "$NAVDEST,\"Port\"\r\n");
    auto action = std::make_unique<thd::VehicleAction>(run, van, device::DeviceTypeTcpIp, false);
    ASSERT_TRUE(threads().executeAction(action.get()));
    action.release();
    PeerEnd client = server.accept(kGenerousLimit);
    ASSERT_TRUE(client.ready());
    ASSERT_TRUE(serveUntil([&] { return m_hardware->journal().size() >= 2; }));
    const std::string firstRun = m_hardware->journal()[1];
    ASSERT_EQ(firstRun.rfind("run remote_command ", 0), 0u);

    // The end of the program saves it, then stops it.
    m_fixture->stop();
    m_fixture->settings()->save();
    const std::string saved = orbisk::test::readFile(m_fixture->settings()->name());
    const std::size_t from = saved.find("<persistent_action>");
    const std::size_t to = saved.find("</persistent_action>");
    ASSERT_NE(from, std::string::npos) << saved;
    const std::string element = saved.substr(from, to + 20 - from);
    EXPECT_NE(element.find("<action_id>4711</action_id>"), std::string::npos) << element;
    EXPECT_NE(element.find("<user_data_ubig>9</user_data_ubig><user_data_uint>3</user_data_uint>"), std::string::npos)
        << element;
    client.close();

    // The next start restores it; an element that lost a value is skipped, not fatal.
    const std::string broken = "<persistent_action><action_id>5</action_id><action_name>remote_command</action_name>"
                               "</persistent_action>";
    m_fixture.reset();
    m_fixture = std::make_unique<TrackerFixture>(
        settingsWithServer(server.port(), broken + element),
        "<max_vehicle_id>" + std::to_string(vanId) + "</max_vehicle_id><vehicle><id>" + std::to_string(vanId) +
            "</id><name>/Van</name><hardware>Fake</hardware></vehicle>\n");
    m_fixture->installPlugin("fakeTrackingUnit", "thdFake.so");
    TrackerSubsystem& restarted = m_fixture->start();
    auto* hardware = static_cast<FakeHardware*>(restarted.trackingHardwares().front());
    PeerEnd again = server.accept(kGenerousLimit);
    ASSERT_TRUE(again.ready());
    ASSERT_TRUE(serveUntil([&] { return hardware->journal().size() >= 2; }));
    EXPECT_EQ(hardware->journal()[1], firstRun);
    EXPECT_TRUE(restarted.communicationThreads()->isActionQueued(4711));
    EXPECT_EQ(hardware->lastCommand(), "$NAVDEST,\"Port\"\r\n");
    // The user's disconnect keeps it from coming back at the next start.
    restarted.disconnectAction(4711);
    ASSERT_TRUE(serveUntil([&] { return !restarted.communicationThreads()->isActionQueued(4711); }));
    m_fixture->stop();
    EXPECT_EQ(m_fixture->trackerValue(L"persistent_action/action_id"), L"");
}

TEST_F(Actions, ClosingDoesNotWaitForAServerThatTakesNothing)
{
    // The server takes the connection and never reads: once the line's buffers are full, each stop
    // request waits its whole 5 s for room, holding the thread's queue.
    LoopbackListener server;
    ASSERT_TRUE(server.ready());
    start(settingsWithServer(server.port()));
    m_hardware->m_stopBytes = std::size_t(16) << 20;
    constexpr int kVehicles = 6;
    for (int i = 0; i < kVehicles; ++i)
        run(vehicle(L"Van " + std::to_wstring(i)), "track", device::DeviceTypeTcpIp);
    PeerEnd client = server.accept(kGenerousLimit);
    ASSERT_TRUE(client.ready());
    ASSERT_TRUE(serveUntil([&] {
        const auto journal = m_hardware->journal();
        return std::count_if(journal.begin(), journal.end(), [](const std::string& line) {
                   return line.rfind("run track", 0) == 0;
               }) == kVehicles;
    }));

    QElapsedTimer clock;
    clock.start();
    m_fixture->stop();
    // Waiting out each stop takes at least 6 × 5 s whatever the machine's load; the bound leaves
    // a loaded machine room below that.
    EXPECT_LT(clock.elapsed(), 25000);
    EXPECT_TRUE(tracker_test::shownMessages().isEmpty()) << tracker_test::shownMessages().join('\n').toStdString();
    // Every track ended and was reported; none was left to the threads' end.
    const auto ended = std::count_if(m_terminal.lines.begin(), m_terminal.lines.end(), [](const QString& line) {
        return line == "Track|-|User disconnect|1|0" || line == "Track|-|Connection broken|1|0";
    });
    EXPECT_EQ(ended, kVehicles) << m_terminal.lines.join('\n').toStdString();
}

TEST_F(Actions, AHardwareThatNeedsNoLineRunsOnTheThreadWithoutDevice)
{
    start("<default_communication_device>com</default_communication_device>");
    m_hardware->m_lines = false;
    vehicles::Vehicle& van = vehicle(L"Van");
    run(van, "locate", device::DeviceTypeUnknown);
    ASSERT_TRUE(idle(van));
    EXPECT_TRUE(serveUntil([&] { return m_terminal.has("-|Finished|-|0|1"); }));
}

TEST_F(Actions, AStartedActionHasItsVehiclesFolderMadeBeforeAnyPositionComes)
{
    start("<default_communication_device>com</default_communication_device>");
    m_hardware->m_lines = false;
    vehicles::Vehicle& van = vehicle(L"Van");
    // The vehicle's paths are written with the program's separators.
    const auto native = [](std::wstring path) {
        std::replace(path.begin(), path.end(), L'\\', L'/');
        return std::filesystem::path(path);
    };
    const std::filesystem::path folder = native(van.vhlFilesPath());
    ASSERT_FALSE(std::filesystem::exists(folder));
    run(van, "locate", device::DeviceTypeUnknown);
    ASSERT_TRUE(idle(van));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Nothing is stored before a position comes.
    EXPECT_FALSE(std::filesystem::exists(native(van.downloadsFilePath())));
    EXPECT_FALSE(van.hasUnmergedVhlData());
}

TEST_F(Actions, RefusalsBeforeAnythingIsQueued)
{
    start("<default_communication_device>com</default_communication_device>");
    vehicles::Vehicle& van = vehicle(L"Van");
    vehicles::Vehicle& truck = vehicle(L"Truck");
    vehicles::Vehicle* bare = subsystem().vehiclesManager()->vehicleAdd(L"Bare", L"", nullptr);
    tracker_test::shownMessages().clear();
    VehicleQt::vehiclesActionExecuteById(&subsystem(), {&van, &truck}, "locate", false, device::DeviceTypeUnknown,
                                         false, 0, 0);
    VehicleQt::vehiclesActionExecuteById(&subsystem(), {bare}, "locate", false, device::DeviceTypeUnknown, false, 0,
                                         0);
    subsystem().setAdministratorPassword(QStringLiteral("boss"));
    VehicleQt::vehiclesActionExecuteById(&subsystem(), {&van}, "lock_unit", false, device::DeviceTypeUnknown, false,
                                         0, 0);
    EXPECT_EQ(tracker_test::shownMessages(),
              (QStringList{"Tracking|Select but one vehicle.", "Tracking|No vehicle selected.",
                           "Tracking|You do not have permition to execute the action."}));
    EXPECT_TRUE(m_terminal.lines.isEmpty());
    // The stored password is a salted hash, and a wrong one is refused with a message.
    const std::wstring stored = m_fixture->trackerValue(L"private_journey_settings");
    EXPECT_EQ(stored.find(L"boss"), std::wstring::npos);
    EXPECT_EQ(stored.rfind(L"pbkdf2-sha256:", 0), 0u);
    EXPECT_FALSE(subsystem().administratorPasswordCheck(QStringLiteral("Boss")));
    EXPECT_TRUE(tracker_test::shownMessages().contains("Settings|Invalid password"));
    EXPECT_TRUE(subsystem().administratorPasswordCheck(QStringLiteral("boss")));
    // A batch the hardware's preparation refuses is not queued either.
    m_hardware->m_acceptBatches = false;
    run(van, "locate", device::DeviceTypeCom);
    EXPECT_TRUE(m_terminal.lines.isEmpty());
}

