// The vehicle tracker under a fleet's load: 500 vehicles tracked through one GPRS server on the
// loopback interface, each sending a position a second for a minute of simulated time (30,000
// positions), fed as fast as they come or at 5,000 positions a second. Measured from the server's
// socket write to the tracker's position signal in the GUI thread: positions handled per second,
// the delay (median and 99th percentile, ms) and the memory the run added (MB of resident set).
//
// The path measured is the program's own: the tracker subsystem made through its export, the
// built-in unit as a "thd" plug-in, the TCP/IP vehicle communication thread with its 500 track
// actions, the unit decoding and storing each position, and the hand-over to the GUI thread.
// Baseline: the same frames through the same unit and device in one thread, decoded and stored
// without the communication thread, the signals and the GUI thread ("Direct"). Goal: every position
// handled, with a 99th percentile under 100 ms while 5,000 positions a second are fed.
//
// No outside tracker reads these units; the direct route is the floor of the same decoding and
// storing, stronger than any honest peer could be.
//
// BM_Fleet/<rate>/<burst>: the program's own circuit: every wire of the tracker's feature in the
// program's circuit document, the Vehicles dock shown with every vehicle ticked for automatic zoom
// and the switch on, and the map view's slots answered by a stand-in named as the map view
// ("MPVSYS", the tests' recording map: it holds the tours and answers the view test, but draws no
// map; a full map redraw is measured by bench_view). 500 vehicles at one position a second each
// (rate 500), or 5,000 positions a second (rate 5000) sent in bursts of one position per vehicle
// every 100 ms (burst 1). Counters: "started_share" (units whose data were asked for within 10 s of
// the start of tracking), "drawn_median_ms" and "drawn_p99_ms" (from the frame's write to the
// release of the map's drawing that shows its position), "cpu_share" (CPU time of the process,
// the loopback server and its feeder included, over the wall time of the run: 1 is one whole
// core) and "menu_median_ms" / "menu_max_ms" (a menu opened every 500 ms: from the request,
// queued as a click is, to the menu shown), and "close_s" (the tracker's end with the 500 track
// actions running, as the program's close has it). Goals: every unit started, p99 under 100 ms,
// under 25 % of a core at 500 a second, a menu within 100 ms, closed within a few seconds.

#include "atlas/atlas_tree.h"
#include "beacon/doc.h"
#include "bench/bench_support.h"
#include "bench/tracker_bench_support.h"
#include "bss/an_application.h"
#include "bss/circuit.h"
#include "device/tcp_ip_device.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_qt.h"
#include "plugins/tracker/vehicles_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "ratio_reporter.h"
#include "tests/plugins/tracker/fake_map_view.h"
#include "tests/thd_velm/frame_bytes.h"
#include "tests/tools/fake_vtu_peer.h"
#include "thd_velm/tracking_hardware_velm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sys/resource.h>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kVehicles = 500;
constexpr int kSeconds = 60;

using BenchApplication = orbisk::bench::TrackerBenchApplication;
using orbisk::bench::qtApplication;

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096.0 / (1024 * 1024);
}

std::string reply(const PeerFrame& f, const std::string& payload)
{
    return frame(static_cast<std::uint8_t>(f.command | 0x80), payload, f.requestId);
}

std::string position(unsigned second)
{
    return bytes({24, 5, 31, int(second >> 16 & 0xFF), int(second >> 8 & 0xFF), int(second & 0xFF), 0x02, 0xFA, 0xF0,
                  0x80, 0x00, 0xC3, 0x50, 0x00, 40, 0x3F, 0, 0, 100});
}

// The server's side: the login and each vehicle's set-up are answered; the request of each track
// action is noted, keyed by the unit's serial number, so that the feeder can send its positions.
class Fleet {
public:
    FakeVtuPeer::Handler handler()
    {
        return [this](const PeerFrame& f) -> std::string {
            using namespace thd_velm;
            switch (f.command) {
            case commandVersion: return reply(f, "ver_0.3.0");
            case commandNews: return reply(f, bytes({0, 0, 0, 0}));
            case commandUnitVersion: return reply(f, "ver_9.5.0");
            case commandLivePosition: {
                const auto unit = static_cast<int>((static_cast<unsigned char>(f.payload[2]) << 8) |
                                                   static_cast<unsigned char>(f.payload[3]));
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests[unit] = f.requestId;
                return std::string();
            }
            case commandLogin:
            case commandAnnounceVersion:
            case commandRegisterUnit:
            case commandStopPositions: return reply(f, "J");
            default: return std::string();
            }
        };
    }
    bool allRequested() { return requested() == kVehicles; }
    int requested()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_requests.size());
    }
    std::uint32_t request(int unit)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests[unit];
    }

private:
    std::mutex m_mutex;
    std::map<int, std::uint32_t> m_requests;
};

// Sends every vehicle's positions, second by second of the simulated minute, at the rate (0: as
// fast as the socket takes them), noting when each was written.
// In bursts, the positions of one second of all the vehicles go out at once, each burst at the
// time the rate gives its first.
void feed(FakeGprsServer& server, Fleet& fleet, int rate, std::vector<Clock::time_point>& sent, bool bursts = false)
{
    const Clock::time_point start = Clock::now();
    std::vector<std::uint32_t> requests(kVehicles);
    for (int v = 0; v < kVehicles; ++v)
        requests[v] = fleet.request(v + 1);
    for (int s = 0; s < kSeconds; ++s) {
        for (int v = 0; v < kVehicles; ++v) {
            const int n = s * kVehicles + v;
            if (rate > 0 && (!bursts || v == 0))
                std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * n / rate));
            sent[static_cast<std::size_t>(n)] = Clock::now();
            server.send(frame(thd_velm::commandLivePosition | 0x80, position(static_cast<unsigned>(s)), requests[v]));
        }
    }
}

std::string vehiclesFile(bool autoZoom = false)
{
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<vehicles>\n<max_vehicle_id>" +
                       std::to_string(kVehicles) + "</max_vehicle_id>\n";
    for (int v = 1; v <= kVehicles; ++v)
        body += "<vehicle><id>" + std::to_string(v) + "</id><name>/Vehicle " + std::to_string(v) +
                "</name><hardware>VTU</hardware>" + (autoZoom ? "<auto_zoom>1</auto_zoom>" : "") +
                "<property><id>__UNIT_ID</id><value>1-2-" + std::to_string(v) + "-U</value></property></vehicle>\n";
    return body + "</vehicles>\n";
}

// The wires from the communication threads to the subsystem, as the program's circuit document
// has them: the threads hand their started and finished actions over through them (without them
// the actions, and their vehicles' deletion locks, are never let go). The docks' wires are left
// out: what the Vehicles dock does with a position comes after the measured signal.
std::string trackerWires(bool all = false)
{
    std::ifstream in(ORBISK_PROGRAM_CIRCUITS);
    std::stringstream text;
    text << in.rdbuf();
    const std::string document = text.str();
    std::string wires;
    // All: every wire of the tracker's feature (its subsystem element left out: the bench makes it).
    const std::size_t from = document.find("<feature><id>TRACKER-CIR</id>");
    const std::string feature = all ? document.substr(from, document.find("</feature>", from) - from) : document;
    const std::regex connection(all ? "<connection>.*?</connection>"
                                    : "<connection><sender>TRACKERSYS-COMMUNICATIONTHREAD</sender>.*?<receiver>"
                                      "TRACKERSYS</receiver>.*?</connection>");
    for (auto it = std::sregex_iterator(feature.begin(), feature.end(), connection); it != std::sregex_iterator(); ++it)
        wires += it->str() + "\n";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tavila><feature><id>TRACKER-CIR</id>\n" + wires +
           "</feature></tavila>\n";
}

// The tracker as the program makes it: its subsystem through its export over the settings, the
// vehicles file and the circuit given, the built-in unit as a plug-in, talking to the loopback
// server; objects of the bench's own join the circuit under their names.
class TrackerProgram {
public:
    TrackerProgram(const std::string& wires, bool autoZoom, const std::map<QString, QObject*>& objects = {})
        : m_server(m_fleet.handler())
    {
        const std::filesystem::path& dir = m_folder.path;
        std::filesystem::create_directories(dir / "plugins");
        std::filesystem::create_directories(dir / "user");
        std::filesystem::copy_file(std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
                                       "benchBuiltInUnit.so",
                                   dir / "plugins" / "thdVtu.so");
        orbisk::bench::writeTextFile(dir / "default_settings.veh", vehiclesFile(autoZoom));
        orbisk::bench::writeTextFile(dir / "atlas.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<atlas_description><atlas><sheet>"
                                     "<id>earth</id></sheet></atlas><app><vhl_root_path>" +
                                         (dir / "user").string() + "/</vhl_root_path><veh_settings>" +
                                         (dir / "settings.veh").string() + "</veh_settings></app></atlas_description>\n");
        orbisk::bench::writeTextFile(dir / "sfs.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<sfs_settings><TRACKER><server_ip_name>"
                                   "127.0.0.1</server_ip_name><server_port>" +
                                       std::to_string(m_server.port()) + "</server_port><disconnect_time>30</disconnect_time>" +
                                       (autoZoom ? "<vehicles_auto_zoom>1</vehicles_auto_zoom>" : "") +
                                       "</TRACKER></sfs_settings>\n");
        orbisk::bench::writeTextFile(dir / "tracker.cir", wires);
        m_settings.init((dir / "sfs.xml").wstring().c_str());
        m_circuits.init((dir / "tracker.cir").wstring().c_str());
        m_atlas = std::make_unique<AtlasTree>(filedriver::FilePath((dir / "atlas.xml").wstring()));
        m_application.setDocuments(&m_settings, &m_circuits);
        m_application.setAtlas(m_atlas.get());
        auto* circuit = new app::Circuit(m_application, &m_circuits, QStringLiteral("TRACKER-CIR"), nullptr, QString());
        m_application.wires().insert(QStringLiteral("TRACKER-CIR"), circuit);
        for (const auto& [name, object] : objects)
            circuit->connectExternalObject(name, object);
        tracker::TrackerSubsystem::setPluginFolder(QString::fromStdString((dir / "plugins").string()));
        subsystem = static_cast<tracker::TrackerSubsystem*>(createSys("TRACKERSYS", &m_application));
        subsystem->setObjectName(QStringLiteral("TRACKERSYS"));
        circuit->connectExternalObject(QStringLiteral("TRACKERSYS"), subsystem);
        subsystem->init();
        for (int v = 1; v <= kVehicles; ++v) {
            vehicles::Vehicle* vehicle = subsystem->vehiclesManager()->findVehicle(static_cast<unsigned>(v));
            vehicle->unlockDeletion();
            vehicles.push_back(vehicle);
        }
    }
    ~TrackerProgram()
    {
        subsystem->free();
        destroySys(subsystem);
    }
    // Asks every unit for its positions; the GUI thread sleeps until an event comes (the timer
    // wakes it to look at the clock): a loop polling for events would take the core from the
    // threads it waits for. False when not every unit was asked within 10 s.
    bool startTracking()
    {
        tracker::VehicleQt::vehiclesActionExecuteById(subsystem, vehicles, "track", false, device::DeviceTypeTcpIp,
                                                      false, 0, 0);
        QTimer tick;
        tick.start(5);
        const Clock::time_point asked = Clock::now();
        while (!m_fleet.allRequested() && Clock::now() - asked < std::chrono::seconds(10))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        started = m_fleet.requested();
        return m_fleet.allRequested();
    }
    void feed(int rate, std::vector<Clock::time_point>& sent, bool bursts = false)
    {
        ::feed(m_server, m_fleet, rate, sent, bursts);
    }

    tracker::TrackerSubsystem* subsystem = nullptr;
    std::vector<vehicles::Vehicle*> vehicles;
    int started = 0;

private:
    orbisk::bench::TempFolder m_folder;
    Fleet m_fleet;
    FakeGprsServer m_server;
    beacon::Doc m_settings;
    beacon::Doc m_circuits;
    std::unique_ptr<AtlasTree> m_atlas;
    BenchApplication m_application;
};

void BM_Tracker(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    qtApplication();
    // Once the tracker has failed to start tracking, the later runs fail at once.
    static bool stuck = false;
    for (auto _ : state) {
        if (stuck) {
            state.SkipWithError("the tracker did not ask every unit for its data within 10 s");
            break;
        }
        state.PauseTiming();
        auto program = std::make_unique<TrackerProgram>(trackerWires(), false);
        std::vector<Clock::time_point> sent(kVehicles * kSeconds);
        std::vector<double> delays;
        delays.reserve(sent.size());
        QObject::connect(program->subsystem, &tracker::TrackerSubsystem::newVhlDataReceived,
                         [&](vehicles::Vehicle* vehicle, vhl::VhlData data, uint, bool) {
                             const auto n = static_cast<std::size_t>(data.time().second() * kVehicles +
                                                                     vehicle->id() - 1);
                             delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent[n]).count());
                         });
        if (!program->startTracking()) {
            // Left as it is: freeing the subsystem waits for the tracking actions still running.
            (void)program.release();
            stuck = true;
            state.ResumeTiming();
            state.SkipWithError("the tracker did not ask every unit for its data within 10 s");
            break;
        }
        const double before = residentMegabytes();

        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        std::thread feeder([&] { program->feed(rate, sent); });
        QTimer tick;
        tick.start(5);
        while (delays.size() < sent.size() && Clock::now() - start < std::chrono::seconds(120))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        feeder.join();
        state.PauseTiming();

        std::sort(delays.begin(), delays.end());
        state.counters["handled"] = static_cast<double>(delays.size());
        state.counters["positions_per_s"] = delays.size() / seconds;
        state.counters["median_ms"] = delays.empty() ? 0 : delays[delays.size() / 2];
        state.counters["p99_ms"] = delays.empty() ? 0 : delays[delays.size() * 99 / 100];
        state.counters["added_MB"] = residentMegabytes() - before;
        program.reset();
        state.ResumeTiming();
    }
}
// CPU time is the process's: the communication thread works beside the GUI thread.
BENCHMARK(BM_Tracker)
    ->Arg(5000)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> values, int percent)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * static_cast<std::size_t>(percent) / 100)];
}

void BM_Fleet(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const bool bursts = state.range(1) != 0;
    qtApplication();
    for (auto _ : state) {
        state.PauseTiming();
        tracker_test::FakeMapView map;
        auto program = std::make_unique<TrackerProgram>(trackerWires(true), true,
                                                        std::map<QString, QObject*>{{QStringLiteral("MPVSYS"), &map}});
        tracker::VehiclesDlg& dock = *program->subsystem->vehiclesDlg();
        dock.resize(300, 700);
        dock.show();
        std::vector<Clock::time_point> sent(kVehicles * kSeconds);
        // A position is drawn when the map's drawing, held while the dock gathers positions, is
        // let go (the map view repaints then); the positions received meanwhile wait for it.
        std::vector<std::size_t> waiting;
        std::vector<double> drawn;
        drawn.reserve(sent.size());
        std::size_t received = 0;
        QObject::connect(program->subsystem, &tracker::TrackerSubsystem::newVhlDataReceived,
                         [&](vehicles::Vehicle* vehicle, vhl::VhlData data, uint, bool) {
                             waiting.push_back(static_cast<std::size_t>(data.time().second() * kVehicles +
                                                                        vehicle->id() - 1));
                             ++received;
                         });
        int held = 0;
        QObject::connect(&dock, &tracker::VehiclesDlg::setBlockState, [&](BlockState blockState) {
            held += (blockState & 1) ? 1 : -1;
            if (held != 0)
                return;
            const Clock::time_point now = Clock::now();
            for (const std::size_t n : waiting)
                drawn.push_back(std::chrono::duration<double, std::milli>(now - sent[n]).count());
            waiting.clear();
            // The stand-in's record of calls is the bench's, not the program's, to keep.
            map.calls.clear();
        });
        const bool allStarted = program->startTracking();
        state.counters["started_share"] = static_cast<double>(program->started) / kVehicles;
        if (!allStarted) {
            (void)program.release();
            state.ResumeTiming();
            state.SkipWithError("the tracker did not ask every unit for its data within 10 s");
            break;
        }

        // A menu asked for every 500 ms, the request queued behind whatever the GUI thread has
        // to do, as a click is.
        std::vector<double> menus;
        QMenu menu;
        for (const char* entry : {"Locate", "Track", "Download history", "Remote command", "Schedule"})
            menu.addAction(QString::fromLatin1(entry));
        QTimer menuTimer;
        menuTimer.start(500);
        QObject::connect(&menuTimer, &QTimer::timeout, [&] {
            const Clock::time_point asked = Clock::now();
            QMetaObject::invokeMethod(
                &menu,
                [&, asked] {
                    menu.popup(QPoint(10, 10));
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                    menus.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
                    menu.hide();
                },
                Qt::QueuedConnection);
        });

        state.ResumeTiming();
        const double cpuBefore = cpuSeconds();
        const Clock::time_point start = Clock::now();
        std::thread feeder([&] { program->feed(rate, sent, bursts); });
        QTimer tick;
        tick.start(5);
        while (drawn.size() < sent.size() && Clock::now() - start < std::chrono::seconds(kSeconds * 3))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = cpuSeconds() - cpuBefore;
        feeder.join();
        menuTimer.stop();
        state.PauseTiming();

        state.counters["handled"] = static_cast<double>(received);
        state.counters["drawn"] = static_cast<double>(drawn.size());
        state.counters["drawn_median_ms"] = percentile(drawn, 50);
        state.counters["drawn_p99_ms"] = percentile(drawn, 99);
        state.counters["cpu_share"] = cpu / seconds;
        state.counters["menu_median_ms"] = percentile(menus, 50);
        state.counters["menu_max_ms"] = percentile(menus, 100);
        // The figures are out before the tear-down, should it hang on the server's socket.
        const auto figure = [&](const char* name, double value) {
            std::fprintf(stderr, "figure %s/%d/%d %s %.3f\n", "BM_Fleet", rate, bursts ? 1 : 0, name, value);
        };
        for (const auto& [name, counter] : state.counters)
            figure(name.c_str(), counter.value);
        const Clock::time_point closing = Clock::now();
        program.reset();
        state.counters["close_s"] = std::chrono::duration<double>(Clock::now() - closing).count();
        figure("close_s", state.counters["close_s"].value);
        state.ResumeTiming();
    }
}
// 500 vehicles at a position a second each; 5,000 positions a second in bursts.
BENCHMARK(BM_Fleet)
    ->Args({500, 0})
    ->Args({5000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The same 30,000 frames through the built-in unit and a TCP/IP device in one thread.
void BM_Direct(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        orbisk::bench::TempFolder folder;
        Fleet fleet;
        FakeGprsServer server(fleet.handler());
        thd_velm::TrackingHardwareVelm unit;
        std::list<vehicles::VehiclePropertyDefinition> definitions = unit.hardwareVehiclePropertiesDefinitions();
        std::vector<std::unique_ptr<vehicles::Vehicle>> fleetVehicles;
        thd::VehicleActions executing;
        std::vector<std::unique_ptr<thd::VehicleAction>> actions;
        device::TcpIpIoParams params;
        params.hostName = "127.0.0.1";
        params.port = server.port();
        device::TcpIpDevice device;
        device.connect(&params);
        unit.devicePostConnect(device, &params);
        std::atomic<int> handled{0};
        unit.setNewVhlDataFn([](vehicles::Vehicle&, const vhl::VhlData&, unsigned, bool, void* count) {
            ++*static_cast<std::atomic<int>*>(count);
        }, &handled);
        for (int v = 1; v <= kVehicles; ++v) {
            auto vehicle = std::make_unique<vehicles::Vehicle>(nullptr, L"Vehicle", L"", nullptr, folder.wide(),
                                                               definitions, static_cast<std::uint32_t>(v));
            vehicle->setHardware(&unit);
            vehicle->propertySetValue(L"__UNIT_ID", L"1-2-" + std::to_wstring(v) + L"-U");
            const thd::TrackingHardwareAction run(*unit.actionDefinition("track"),
                                                  thd::TrackingHardwareAction::uniqueId(), 0, 0, "");
            actions.push_back(std::make_unique<thd::VehicleAction>(run, *vehicle, device::DeviceTypeTcpIp, false));
            unit.actionPreExecute(*actions.back(), device);
            executing.push_back(actions.back().get());
            fleetVehicles.push_back(std::move(vehicle));
        }
        const Clock::time_point asked = Clock::now();
        while (!fleet.allRequested() && Clock::now() - asked < std::chrono::seconds(10)) {
            executing.lock();
            unit.readAndProcessData(device, executing);
            executing.unlock();
        }
        if (!fleet.allRequested()) {
            for (auto& action : actions)
                executing.erase(action.get());
            state.ResumeTiming();
            state.SkipWithError("the unit did not ask every vehicle for its data within 10 s");
            break;
        }
        std::vector<Clock::time_point> sent(kVehicles * kSeconds);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        std::thread feeder([&] { feed(server, fleet, 0, sent); });
        while (handled < kVehicles * kSeconds && Clock::now() - start < std::chrono::seconds(120)) {
            executing.lock();
            unit.readAndProcessData(device, executing);
            executing.unlock();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        feeder.join();
        state.PauseTiming();
        state.counters["handled"] = handled.load();
        state.counters["positions_per_s"] = handled / seconds;
        for (auto& action : actions)
            executing.erase(action.get());
        actions.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Direct)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios = orbisk::bench::addRatio("Fleet/0 vs direct", "BM_Tracker/0", "BM_Direct") &&
                                      orbisk::bench::addRatio("Fleet/5000 vs direct", "BM_Tracker/5000", "BM_Direct");
