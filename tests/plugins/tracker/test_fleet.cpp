// A fleet of built-in units tracked through one GPRS server on the loopback interface: every unit
// is asked at once and every position sent arrives; a server that goes away leaves every vehicle
// marked as no longer tracked and every failed entry of the terminal naming its vehicle, and when
// it comes back a persistent action is resumed, one sent meanwhile is sent and every vehicle is
// tracked again; a vehicle stopped while the fleet streams leaves and the others go on; closing
// while the server has stopped reading neither waits for it nor loses what was received; tracking
// the fleet again does not turn the event loop for every vehicle; a dispatcher's window (the
// Vehicles dock and the Connection Terminal showing every message) keeps answering through
// streaming, an outage, a second Track and the close.

#include "plugins/tracker/communication_threads.h"
#include "plugins/tracker/connection_terminal_dlg.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_qt.h"
#include "plugins/tracker/vehicles_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "tests/plugins/tracker/fake_hardware.h"
#include "tests/plugins/tracker/terminal_lines.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "tests/thd_velm/frame_bytes.h"
#include "tests/tools/fake_fleet_server.h"
#include "common/platform/file.h"
#include "common/xpath_node.h"
#include "thd_velm/vtu_frame.h"
#include "vehicles/vehicle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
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
    // They are in once the terminal has taken them, at the next turn of the event loop: a server
    // gone before that had the tracks' failures written into entries that then went.
    ASSERT_TRUE(serveUntil([&] {
        for (int i = 0; i < terminal.log()->topLevelItemCount(); ++i)
            if (terminal.log()->topLevelItem(i)->text(1).endsWith(QStringLiteral(" (Track)")))
                return false;
        return true;
    }, 30000));

    fleet.server.goAway();
    const auto failedEntries = [&] {
        QStringList failed;
        for (int i = 0; i < terminal.log()->topLevelItemCount(); ++i)
            if (const QTreeWidgetItem* entry = terminal.log()->topLevelItem(i);
                entry->text(2) == QStringLiteral("Failed"))
                failed << entry->text(1);
        return failed;
    };
    // The dock shows a vehicle's end at once; the terminal its entries at the next turn of the
    // event loop, which a busy machine may take after the last vehicle is marked.
    ASSERT_TRUE(serveUntil([&] {
        return std::all_of(fleet.vehicles.begin(), fleet.vehicles.end(),
                           [&](vehicles::Vehicle* vehicle) {
                               return fleet.dockStatus(vehicle) == QStringLiteral("Tracking lost");
                           }) &&
               failedEntries().size() >= kUnits;
    }, 60000)) << fleet.dockStatus(fleet.vehicles.back()).toStdString() << ", "
               << failedEntries().join(QLatin1Char('\n')).toStdString();
    const QStringList failed = failedEntries();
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

// Counts the syncs of files to the disk, and those of the GUI thread, and the day files put in
// place (one per merge of a day), while it is installed.
class DiskSyncs : public velm::platform::FileFaults {
public:
    DiskSyncs() : m_before(velm::platform::setFileFaults(this)) {}
    ~DiskSyncs() override { velm::platform::setFileFaults(m_before); }
    int onSync(const std::string& path) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_synced.push_back(path);
        }
        ++all;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++inGuiThread;
        return 0;
    }
    int onRename(const std::string&, const std::string& to) override
    {
        if (to.size() > 4 && to.compare(to.size() - 4, 4, ".vhl") == 0)
            ++days;
        return 0;
    }
    // How many of the paths synced end with the text.
    int syncedEndingWith(const std::string& end)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(std::count_if(m_synced.begin(), m_synced.end(), [&](const std::string& path) {
            return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
        }));
    }
    std::atomic<int> all{0};
    std::atomic<int> inGuiThread{0};
    std::atomic<int> days{0};

private:
    velm::platform::FileFaults* m_before;
    std::mutex m_mutex;
    std::vector<std::string> m_synced;
};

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
    {
        // Merging and syncing each vehicle's history while closing took over a minute for a large
        // fleet: the positions stay in the downloads and no day is written. The downloads are
        // synced together, each with its folder, besides the settings; a sync of the whole file
        // system waited for every other program's writes, seconds on a busy machine.
        DiskSyncs syncs;
        fleet.fixture().stop();
        EXPECT_EQ(syncs.days.load(), 0);
        EXPECT_EQ(syncs.syncedEndingWith("downloads.vhd"), kUnits);
        EXPECT_LT(syncs.all.load(), 2 * kUnits + 20);
    }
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

// The worker walks its running actions for finished ones only when one came to an end or the
// queue changed: a vehicle stopped in the middle of a stream must still leave, the others go on.
TEST(Fleet, AVehicleStoppedWhileTheFleetStreamsLeavesAndTheOthersGoOn)
{
    constexpr int kUnits = 20;
    Fleet fleet(kUnits);
    QSignalSpy received(&fleet.tracker(), &TrackerSubsystem::newVhlDataReceived);
    ASSERT_TRUE(fleet.track());
    unsigned second = 43200;
    fleet.server.sendPositions([&](int unit) { return position(unit, second); });
    ASSERT_TRUE(serveUntil([&] { return received.count() == kUnits; }, 60000)) << received.count();

    tracker::CommunicationThreads& threads = *fleet.tracker().communicationThreads();
    vehicles::Vehicle* stopped = fleet.vehicles[2];
    ASSERT_TRUE(threads.isVehicleBusy(stopped));
    VehicleQt::vehicleCancelActions(stopped, nullptr);
    // The fleet keeps reporting while the stop goes out and its answer comes.
    ASSERT_TRUE(serveUntil(
        [&] {
            fleet.server.sendPositions([&](int unit) { return position(unit, second); });
            ++second;
            return !threads.isVehicleBusy(stopped);
        },
        20000))
        << fleet.server.framesOf(thd_velm::commandStopPositions) << " stops sent";
    EXPECT_EQ(fleet.server.tracked().count(3), 0u);
    for (vehicles::Vehicle* vehicle : fleet.vehicles)
        EXPECT_EQ(threads.isVehicleBusy(vehicle), vehicle != stopped) << vehicle->id();

    // The other units' next positions all arrive.
    EXPECT_EQ(fleet.server.sendPositions([&](int unit) { return position(unit, second); }), std::size_t(kUnits - 1));
    const std::uint32_t last = velm::Time(second / 3600, second % 3600 / 60, second % 60).value();
    const auto lastOnes = [&] {
        return std::count_if(received.begin(), received.end(), [&](const QList<QVariant>& signal) {
            return signal.at(1).value<vhl::VhlData>().time().value() == last;
        });
    };
    ASSERT_TRUE(serveUntil([&] { return lastOnes() == kUnits - 1; }, 20000)) << lastOnes();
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

// Counts the measurements of the cells of a view it is installed in.
class MeasuredCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++count;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable int count = 0;
};

// The longest time the GUI thread's event loop went without turning, seen by a timer of 10 ms.
class Stalls : public QObject {
public:
    Stalls()
    {
        m_clock.start();
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }
    // The longest stall since the last call.
    qint64 longest()
    {
        tick();
        const qint64 longest = m_longest;
        m_longest = 0;
        return longest;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// A dispatcher's window over 500 units: the Vehicles dock and the Connection Terminal, showing all
// messages, are on the screen. What a person would feel is recorded (the longest stall of the event
// loop in each phase, printed); what makes it hold is asserted by structure: the cells measured grow
// with the rows that change, not with their square; no file is synced to the disk in the GUI
// thread; the terminal has no widget per row. The time bounds are guards against a hang with a
// busy machine's room (a sanitizer build on two shared cores): the faults took 56 to 172 s to
// track again, 105 s of frozen window at an outage and 110 to 147 s to close.
TEST(Fleet, ADispatchersWindowKeepsAnsweringWhileFiveHundredUnitsStreamFailAndTrackAgain)
{
    constexpr int kUnits = 500;
    // Guards against a hang and a frozen window, with a busy machine's room (a sanitizer build on
    // two shared cores): the faults took 56 to 172 s to track again, froze the window for 105 s
    // at an outage and took 110 to 147 s to close.
    constexpr qint64 kHangGuardMs = 30000;
    constexpr qint64 kStallGuardMs = 10000;
    // Cells measured per terminal message (it changes an entry and one line, of 4 columns, each
    // measured when changed and when it comes into sight) and per row of the Vehicles dock that
    // changed: a header sizing its sections to their contents measured every row at each change,
    // 2,000 cells per message here.
    constexpr int kCellsPerMessage = 16;
    constexpr int kCellsPerRow = 12;
    Fleet fleet(kUnits, "<communication_terminal_show_all>1</communication_terminal_show_all>");
    TrackerSubsystem& tracker = fleet.tracker();
    tracker::ConnectionTerminalDlg& terminal = *tracker.connectionTerminalDlg();
    QTreeWidget& log = *terminal.log();
    QTreeWidget& dock = *tracker.vehiclesDlg()->findChild<QTreeWidget*>(QStringLiteral("m_pVehiclesTreeWidget"));
    tracker.vehiclesDlg()->resize(300, 700);
    tracker.vehiclesDlg()->show();
    terminal.resize(700, 400);
    terminal.show();
    auto* dockCells = new MeasuredCells(&dock);
    dock.setItemDelegate(dockCells);
    auto* logCells = new MeasuredCells(&log);
    log.setItemDelegate(logCells);
    QSignalSpy received(&tracker, &TrackerSubsystem::newVhlDataReceived);
    QSignalSpy messages(&tracker, &TrackerSubsystem::showConnectionTerminalMessage);
    Stalls stalls;
    DiskSyncs syncs;
    QElapsedTimer clock;
    const auto phase = [&](const char* name) {
        const qint64 stall = stalls.longest();
        std::printf("%s: %lld ms, longest stall %lld ms, cells measured: dock %d, terminal %d for %d messages, "
                    "syncs %d (GUI thread %d)\n",
                    name, static_cast<long long>(clock.elapsed()), static_cast<long long>(stall), dockCells->count,
                    logCells->count, int(messages.count()), syncs.all.load(), syncs.inGuiThread.load());
        EXPECT_LT(stall, kStallGuardMs) << name;
        EXPECT_LT(logCells->count, kCellsPerMessage * std::max(int(messages.count()), kUnits)) << name;
        EXPECT_LT(dockCells->count, kCellsPerRow * kUnits) << name;
        EXPECT_EQ(syncs.inGuiThread.load(), 0) << name << ": a file synced in the GUI thread holds the window";
        // The terminal paints its "Disconnect" buttons: no widget per row.
        EXPECT_EQ(log.viewport()->findChildren<QPushButton*>().size(), 0) << name;
        dockCells->count = logCells->count = 0;
        messages.clear();
        clock.restart();
    };

    clock.start();
    ASSERT_TRUE(fleet.track());
    ASSERT_TRUE(serveUntil([&] { return log.topLevelItemCount() == kUnits; }, 60000)) << log.topLevelItemCount();
    for (unsigned second = 1; second <= 3; ++second)
        fleet.server.sendPositions([&](int unit) { return position(unit, 43200 + second); });
    ASSERT_TRUE(serveUntil([&] { return received.count() == 3 * kUnits; }, 60000)) << received.count();
    EXPECT_TRUE(log.topLevelItem(0)->data(tracker::ConnectionTerminalDlg::kButtonColumn,
                                          tracker::ConnectionTerminalDlg::kRunningRole)
                    .toBool());
    phase("track and stream");

    // The server is killed: every track fails and its positions are merged into the histories.
    fleet.server.goAway();
    ASSERT_TRUE(serveUntil([&] {
        return std::all_of(fleet.vehicles.begin(), fleet.vehicles.end(), [&](vehicles::Vehicle* vehicle) {
            return !vehicle->hasUnmergedVhlData() && fleet.dockStatus(vehicle) == QStringLiteral("Tracking lost");
        });
    }, 300000)) << fleet.dockStatus(fleet.vehicles.back()).toStdString();
    EXPECT_GE(syncs.days.load(), kUnits);
    phase("outage");

    // It comes back, and the dispatcher tracks the whole fleet again.
    fleet.server.comeBack();
    ASSERT_TRUE(fleet.track());
    EXPECT_LT(clock.elapsed(), kHangGuardMs);
    EXPECT_LE(log.topLevelItemCount(), tracker::ConnectionTerminalDlg::kMostEntries + 1);
    phase("track again");

    // The server stops reading, and the dispatcher closes.
    fleet.server.sendPositions([&](int unit) { return position(unit, 43300); });
    fleet.server.stopReading();
    serveUntil([&] { return received.count() >= 4 * kUnits; }, 30000);
    phase("stream before the close");
    const std::size_t visited = beacon::XPathNode::nodesVisited();
    fleet.fixture().stop();
    const qint64 close = clock.elapsed();
    std::printf("close: %lld ms, %zu nodes of documents visited\n", static_cast<long long>(close),
                beacon::XPathNode::nodesVisited() - visited);
    // Saving the vehicles looked each one's element up over the whole document: over three million
    // nodes visited for 500 vehicles, most of the close.
    EXPECT_LT(beacon::XPathNode::nodesVisited() - visited, std::size_t(2000 * kUnits));
    EXPECT_LT(close, kHangGuardMs);
}

TEST(Fleet, AStartWithTheDownloadsOfAFleetMergesThemOffTheGuiThread)
{
    constexpr int kUnits = 200;
    std::string vehicles = "<max_vehicle_id>" + std::to_string(kUnits) + "</max_vehicle_id>\n";
    for (int v = 1; v <= kUnits; ++v)
        vehicles += "<vehicle><id>" + std::to_string(v) + "</id><name>/Van " + std::to_string(v) + "</name></vehicle>\n";
    TrackerFixture fixture("", vehicles);
    // The last run ended (or was killed) with positions in every vehicle's downloads.
    const std::wstring root = (fixture.folder() / "user" / "vhl").wstring() + L"/";
    for (int v = 1; v <= kUnits; ++v) {
        vehicles::Vehicle left(nullptr, L"Van", L"", nullptr, root, {}, static_cast<std::uint32_t>(v));
        ASSERT_TRUE(left.newVhlData(tracker_test::FakeHardware::record(0)));
    }

    DiskSyncs syncs;
    TrackerSubsystem& tracker = fixture.start();
    // The docks come up before the merges: each syncs a day file, which held the window back for
    // half a minute on a busy machine.
    EXPECT_EQ(syncs.inGuiThread.load(), 0);
    std::vector<vehicles::Vehicle*> fleet;
    for (int v = 1; v <= kUnits; ++v) {
        vehicles::Vehicle* vehicle = tracker.vehiclesManager()->findVehicle(static_cast<unsigned>(v));
        ASSERT_NE(vehicle, nullptr) << v;
        vehicle->unlockDeletion();
        fleet.push_back(vehicle);
    }
    QSignalSpy changed(&tracker, &TrackerSubsystem::vhlDataChanged);
    ASSERT_TRUE(serveUntil([&] { return changed.count() == kUnits; }, 120000)) << changed.count();
    for (vehicles::Vehicle* vehicle : fleet) {
        EXPECT_FALSE(vehicle->hasUnmergedVhlData()) << vehicle->id();
        EXPECT_EQ(vehicle->vhlDataCount(velm::Date(2024, 3, 1)), 1u) << vehicle->id();
    }
    EXPECT_EQ(syncs.inGuiThread.load(), 0);
}

} // namespace
