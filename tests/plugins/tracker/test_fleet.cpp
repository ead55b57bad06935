// A fleet of built-in units tracked through one GPRS server on the loopback interface: every unit
// is asked at once and every position sent arrives; a server that goes away leaves every vehicle
// marked as no longer tracked and every failed entry of the terminal naming its vehicle, and when
// it comes back a persistent action is resumed, one sent meanwhile is sent and every vehicle is
// tracked again; closing while the server has stopped reading
// neither waits for it nor loses what was received; tracking the fleet again does not turn the
// event loop for every vehicle.

#include "plugins/tracker/connection_terminal_dlg.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_qt.h"
#include "plugins/tracker/vehicles_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "tests/plugins/tracker/terminal_lines.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "tests/thd_velm/frame_bytes.h"
#include "tests/tools/fake_fleet_server.h"
#include "thd_velm/vtu_frame.h"
#include "vehicles/vehicle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using tracker::TrackerSubsystem;
using tracker::VehicleQt;
using tracker_test::serveUntil;
using tracker_test::TrackerFixture;

// A position of the unit at a second of 31 May 2024, somewhere else for each unit and second.
std::string position(int unit, unsigned second)
{
    const unsigned latitude = 0x02FAF080u + static_cast<unsigned>(unit) * 100 + second;
    return bytes({24, 5, 31, int(second >> 16 & 0xFF), int(second >> 8 & 0xFF), int(second & 0xFF),
                  int(latitude >> 24), int(latitude >> 16 & 0xFF), int(latitude >> 8 & 0xFF), int(latitude & 0xFF),
                  0x00, 0xC3, 0x50, 0x00, 40, 0x3F, 0, 0, 100});
}

// The terminal's entry of that title with its lines, for a failure's message.
std::string entryText(tracker::ConnectionTerminalDlg& terminal, const QString& title)
{
    QStringList lines;
    for (int i = 0; i < terminal.log()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* entry = terminal.log()->topLevelItem(i);
        if (entry->text(1) != title)
            continue;
        lines << entry->text(2);
        for (int line = 0; line < entry->childCount(); ++line)
            lines << entry->child(line)->text(1);
    }
    return lines.join(QStringLiteral(" / ")).toStdString();
}

// The tracker over a fleet server, with the fleet's vehicles made and tracked.
class Fleet {
public:
    explicit Fleet(int units, const std::string& settings = "")
        : m_fixture("<server_ip_name>127.0.0.1</server_ip_name><server_port>" + std::to_string(server.port()) +
                    "</server_port><disconnect_time>30</disconnect_time>" + settings)
    {
        m_fixture.installPlugin("fakeBuiltInUnit", "thdVtu.so");
        TrackerSubsystem& tracker = m_fixture.start();
        for (int v = 1; v <= units; ++v) {
            vehicles::Vehicle* vehicle =
                tracker.vehiclesManager()->vehicleAdd(L"Van " + std::to_wstring(v), L"", nullptr);
            vehicle->setHardware(tracker.trackingHardwares().front());
            vehicle->propertySetValue(L"__UNIT_ID", L"1-2-" + std::to_wstring(v) + L"-U");
            vehicles.push_back(vehicle);
        }
        tracker.vehiclesDlg()->fillVehiclesHierarchy(nullptr, nullptr);
    }

    TrackerSubsystem& tracker() { return *m_fixture.subsystem(); }
    TrackerFixture& fixture() { return m_fixture; }

    bool track()
    {
        VehicleQt::vehiclesActionExecuteById(&tracker(), vehicles, "track", false, device::DeviceTypeTcpIp, false, 0,
                                             0);
        return serveUntil([&] { return server.tracked().size() == vehicles.size(); }, 120000);
    }

    // The reads of the unit that found nothing, so far.
    std::size_t emptyReads() const
    {
        const std::string library = (m_fixture.folder() / "plugins" / "thdVtu.so").string();
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            return 0;
        const auto count = reinterpret_cast<std::size_t (*)()>(::dlsym(handle, "fakeBuiltInUnitEmptyReads"));
        const std::size_t reads = count ? count() : 0;
        ::dlclose(handle);
        return reads;
    }

    // What the Vehicles dock shows beside the vehicle.
    QString dockStatus(vehicles::Vehicle* vehicle)
    {
        QTreeWidgetItem* item = tracker().vehiclesDlg()->itemOfObject(vehicle);
        return item ? item->text(1) : QStringLiteral("(no row)");
    }

    FakeFleetServer server;
    std::vector<vehicles::Vehicle*> vehicles;

private:
    TrackerFixture m_fixture;
};

TEST(Fleet, EveryUnitIsAskedAtOnceAndEveryPositionSentArrives)
{
    constexpr int kUnits = 120;
    Fleet fleet(kUnits);
    QSignalSpy received(&fleet.tracker(), &TrackerSubsystem::newVhlDataReceived);
    ASSERT_TRUE(fleet.track()) << fleet.server.tracked().size() << " of " << kUnits << " units asked";
    // A pass reads on while frames come and gives up at the first empty read: asking a fleet costs
    // about one empty read per action started, not one per running action in every pass.
    EXPECT_LT(fleet.emptyReads(), std::size_t(3 * kUnits));

    constexpr unsigned kSeconds = 3;
    for (unsigned second = 1; second <= kSeconds; ++second)
        fleet.server.sendPositions([&](int unit) { return position(unit, 43200 + second); });
    ASSERT_TRUE(serveUntil([&] { return received.count() >= kUnits * int(kSeconds); }, 60000)) << received.count();
    std::map<vehicles::Vehicle*, int> perVehicle;
    for (const QList<QVariant>& signal : received)
        ++perVehicle[signal.at(0).value<vehicles::Vehicle*>()];
    EXPECT_EQ(perVehicle.size(), std::size_t(kUnits));
    for (const auto& [vehicle, count] : perVehicle)
        EXPECT_EQ(count, int(kSeconds)) << vehicle->id();
}

TEST(Fleet, AServerThatGoesAwayLeavesEveryVehicleMarkedAndAPersistentActionGoesOnWhenItComesBack)
{
    constexpr int kUnits = 40;
    Fleet fleet(kUnits);
    ASSERT_TRUE(fleet.track());
    for (vehicles::Vehicle* vehicle : fleet.vehicles)
        EXPECT_EQ(fleet.dockStatus(vehicle), QString()) << vehicle->id();
    // A remote command waits for the unit's answer: persistent, it outlives the connection.
    VehicleQt::sendRemoteCommand(&fleet.tracker(), {fleet.vehicles.front()}, "$maximize\r\n", true);
    ASSERT_TRUE(serveUntil([&] { return fleet.server.framesOf(thd_velm::commandRemoteCommand) == 1; }, 30000));
    // The terminal keeps its newest entries only: the tracks' own have gone by the time they end.
    tracker::ConnectionTerminalDlg& terminal = *fleet.tracker().connectionTerminalDlg();
    for (uint other = 1; other <= tracker::ConnectionTerminalDlg::kMostEntries + 1; ++other)
        terminal.newMessage(1, 4000000000u + other, QStringLiteral("Locate"), QStringLiteral("Van 1"),
                            QStringLiteral("Success"), QString(), false, false, true);

    fleet.server.goAway();
    ASSERT_TRUE(serveUntil([&] {
        return std::all_of(fleet.vehicles.begin(), fleet.vehicles.end(), [&](vehicles::Vehicle* vehicle) {
            return fleet.dockStatus(vehicle) == QStringLiteral("Tracking lost");
        });
    }, 60000)) << fleet.dockStatus(fleet.vehicles.back()).toStdString();
    QStringList failed;
    for (int i = 0; i < terminal.log()->topLevelItemCount(); ++i)
        if (const QTreeWidgetItem* entry = terminal.log()->topLevelItem(i); entry->text(2) == QStringLiteral("Failed"))
            failed << entry->text(1);
    EXPECT_EQ(failed.size(), kUnits) << failed.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < terminal.log()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* entry = terminal.log()->topLevelItem(i);
        if (entry->text(2) != QStringLiteral("Failed"))
            continue;
        QStringList lines;
        for (int line = 0; line < entry->childCount(); ++line)
            lines << entry->child(line)->text(1);
        EXPECT_TRUE(entry->text(1).startsWith(QStringLiteral("Van ")) && entry->text(1).endsWith(QStringLiteral(" (Track)")))
            << entry->text(1).toStdString() << ": " << lines.join(QStringLiteral(" / ")).toStdString();
    }

    // A remote command sent while the server is away is taken and waits for it.
    VehicleQt::sendRemoteCommand(&fleet.tracker(), {fleet.vehicles.back()}, "$minimize\r\n", true);
    const QTreeWidgetItem* newest = terminal.log()->topLevelItem(0);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->text(1), QStringLiteral("Van %1 (Remote command)").arg(kUnits));
    EXPECT_EQ(newest->text(2), QStringLiteral("Waiting for the server"));

    // The line is dialled again while the commands wait; once the server is back the first goes
    // on, the second is sent, and every vehicle is tracked again without being asked.
    fleet.server.comeBack();
    EXPECT_TRUE(serveUntil([&] { return fleet.server.framesOf(thd_velm::commandResume) == 1; }, 30000))
        << fleet.server.framesOf(thd_velm::commandResume) << " resumes, " << fleet.server.connections()
        << " connections; " << entryText(terminal, QStringLiteral("Van 1 (Remote command)"));
    EXPECT_TRUE(serveUntil([&] { return fleet.server.framesOf(thd_velm::commandRemoteCommand) == 2; }, 30000));
    EXPECT_TRUE(serveUntil([&] { return fleet.server.tracked().size() == fleet.vehicles.size(); }, 120000))
        << fleet.server.tracked().size() << " of " << kUnits << " units tracked again";
    EXPECT_TRUE(serveUntil([&] {
        return std::all_of(fleet.vehicles.begin(), fleet.vehicles.end(),
                           [&](vehicles::Vehicle* vehicle) { return fleet.dockStatus(vehicle).isEmpty(); });
    }, 30000)) << fleet.dockStatus(fleet.vehicles.back()).toStdString();
}

TEST(Fleet, ClosingWhileTheServerNoLongerReadsEndsAtOnceAndKeepsWhatCame)
{
    constexpr int kUnits = 300;
    Fleet fleet(kUnits);
    QSignalSpy received(&fleet.tracker(), &TrackerSubsystem::newVhlDataReceived);
    ASSERT_TRUE(fleet.track());
    fleet.server.sendPositions([&](int unit) { return position(unit, 43201); });
    ASSERT_TRUE(serveUntil([&] { return received.count() == kUnits; }, 60000)) << received.count();

    // The server process is stopped: nothing it is sent is read any more, and no new connection
    // is taken.
    fleet.server.stopReading();
    QElapsedTimer clock;
    clock.start();
    fleet.fixture().stop();
    // A bound against a hang only: writing and syncing each vehicle's history file while closing
    // took over a minute for a large fleet; a loaded machine needs more than an idle one.
    EXPECT_LT(clock.elapsed(), 40000);
    const std::string kept = orbisk::test::readFile(fleet.fixture().folder() / "user" / "settings.veh");
    EXPECT_NE(kept.find("Van " + std::to_string(kUnits) + "<"), std::string::npos);
    // Every position received is in its vehicle's history once the next start has merged them.
    const std::wstring root = (fleet.fixture().folder() / "user" / "vhl").wstring() + L"/";
    for (int v = 1; v <= kUnits; ++v) {
        vehicles::Vehicle stored(nullptr, L"Van", L"", nullptr, root, {}, static_cast<std::uint32_t>(v));
        stored.mergeNewVhlData();
        EXPECT_EQ(stored.vhlDataCount(velm::Date(2024, 5, 31)), 1u) << v;
    }
}

// Counts the turns of the GUI thread's event loop: each turn delivers the one event waiting, which
// posts the next.
class EventLoopTurns : public QObject {
public:
    EventLoopTurns() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
    int turns = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++turns;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }
};

TEST(Fleet, TrackingAFleetAgainTurnsTheEventLoopNowAndThenNotForEveryVehicle)
{
    constexpr int kUnits = 120;
    Fleet fleet(kUnits);
    QSignalSpy received(&fleet.tracker(), &TrackerSubsystem::newVhlDataReceived);
    ASSERT_TRUE(fleet.track());
    fleet.server.sendPositions([&](int unit) { return position(unit, 43201); });
    ASSERT_TRUE(serveUntil([&] { return received.count() == kUnits; }, 60000)) << received.count();

    // Each turn shows the positions that came meanwhile and redraws the map with every trail:
    // a turn per vehicle made the second start of a tracked fleet take a minute.
    fleet.server.sendPositions([&](int unit) { return position(unit, 43202); });
    EventLoopTurns loop;
    VehicleQt::vehiclesActionExecuteById(&fleet.tracker(), fleet.vehicles, "track", false, device::DeviceTypeTcpIp,
                                         false, 0, 0);
    EXPECT_LT(loop.turns, kUnits / 4);
    // Every vehicle is tracked already: none is asked twice, and the positions go on.
    EXPECT_TRUE(serveUntil([&] { return received.count() == 2 * kUnits; }, 60000)) << received.count();
    EXPECT_EQ(fleet.server.framesOf(thd_velm::commandLivePosition), std::size_t(kUnits));
}

} // namespace
