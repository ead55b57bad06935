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

#include "atlas/atlas_tree.h"
#include "beacon/doc.h"
#include "bench/bench_support.h"
#include "bench/tracker_bench_support.h"
#include "bss/an_application.h"
#include "device/tcp_ip_device.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_qt.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "ratio_reporter.h"
#include "tests/thd_velm/frame_bytes.h"
#include "tests/tools/fake_vtu_peer.h"
#include "thd_velm/tracking_hardware_velm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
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
    bool allRequested()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.size() == kVehicles;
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
void feed(FakeGprsServer& server, Fleet& fleet, int rate, std::vector<Clock::time_point>& sent)
{
    const Clock::time_point start = Clock::now();
    std::vector<std::uint32_t> requests(kVehicles);
    for (int v = 0; v < kVehicles; ++v)
        requests[v] = fleet.request(v + 1);
    for (int s = 0; s < kSeconds; ++s) {
        for (int v = 0; v < kVehicles; ++v) {
            const int n = s * kVehicles + v;
            if (rate > 0)
                std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * n / rate));
            sent[static_cast<std::size_t>(n)] = Clock::now();
            server.send(frame(thd_velm::commandLivePosition | 0x80, position(static_cast<unsigned>(s)), requests[v]));
        }
    }
}

std::string vehiclesFile()
{
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<vehicles>\n<max_vehicle_id>" +
                       std::to_string(kVehicles) + "</max_vehicle_id>\n";
    for (int v = 1; v <= kVehicles; ++v)
        body += "<vehicle><id>" + std::to_string(v) + "</id><name>/Vehicle " + std::to_string(v) +
                "</name><hardware>VTU</hardware><property><id>__UNIT_ID</id><value>1-2-" + std::to_string(v) +
                "-U</value></property></vehicle>\n";
    return body + "</vehicles>\n";
}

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
        orbisk::bench::TempFolder folder;
        const std::filesystem::path& dir = folder.path;
        std::filesystem::create_directories(dir / "plugins");
        std::filesystem::create_directories(dir / "user");
        std::filesystem::copy_file(std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
                                       "benchBuiltInUnit.so",
                                   dir / "plugins" / "thdVtu.so");
        orbisk::bench::writeTextFile(dir / "default_settings.veh", vehiclesFile());
        orbisk::bench::writeTextFile(dir / "atlas.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<atlas_description><atlas><sheet>"
                                     "<id>earth</id></sheet></atlas><app><vhl_root_path>" +
                                         (dir / "user").string() + "/</vhl_root_path><veh_settings>" +
                                         (dir / "settings.veh").string() + "</veh_settings></app></atlas_description>\n");
        Fleet fleet;
        FakeGprsServer server(fleet.handler());
        orbisk::bench::writeTextFile(dir / "sfs.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<sfs_settings><TRACKER><server_ip_name>"
                                   "127.0.0.1</server_ip_name><server_port>" +
                                       std::to_string(server.port()) +
                                       "</server_port><disconnect_time>30</disconnect_time></TRACKER></sfs_settings>\n");
        beacon::Doc settings;
        settings.init((dir / "sfs.xml").wstring().c_str());
        AtlasTree atlas(filedriver::FilePath((dir / "atlas.xml").wstring()));
        BenchApplication application;
        application.setDocuments(&settings);
        application.setAtlas(&atlas);
        tracker::TrackerSubsystem::setPluginFolder(QString::fromStdString((dir / "plugins").string()));
        auto* subsystem = static_cast<tracker::TrackerSubsystem*>(createSys("TRACKERSYS", &application));
        subsystem->init();

        std::vector<Clock::time_point> sent(kVehicles * kSeconds);
        std::vector<double> delays;
        delays.reserve(sent.size());
        QObject::connect(subsystem, &tracker::TrackerSubsystem::newVhlDataReceived,
                         [&](vehicles::Vehicle* vehicle, vhl::VhlData data, uint, bool) {
                             const auto n = static_cast<std::size_t>(data.time().second() * kVehicles +
                                                                     vehicle->id() - 1);
                             delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent[n]).count());
                         });
        std::vector<vehicles::Vehicle*> vehicles;
        for (int v = 1; v <= kVehicles; ++v) {
            vehicles::Vehicle* vehicle = subsystem->vehiclesManager()->findVehicle(static_cast<unsigned>(v));
            vehicle->unlockDeletion();
            vehicles.push_back(vehicle);
        }
        tracker::VehicleQt::vehiclesActionExecuteById(subsystem, vehicles, "track", false, device::DeviceTypeTcpIp,
                                                      false, 0, 0);
        // The GUI thread sleeps until an event comes (the timer wakes it to look at the clock): a
        // loop polling for events would take the core from the threads it waits for.
        QTimer tick;
        tick.start(5);
        const Clock::time_point asked = Clock::now();
        while (!fleet.allRequested() && Clock::now() - asked < std::chrono::seconds(10))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!fleet.allRequested()) {
            // Left as it is: freeing the subsystem waits for the tracking actions still running.
            stuck = true;
            state.ResumeTiming();
            state.SkipWithError("the tracker did not ask every unit for its data within 10 s");
            break;
        }
        const double before = residentMegabytes();

        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        std::thread feeder([&] { feed(server, fleet, rate, sent); });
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
        subsystem->free();
        destroySys(subsystem);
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
