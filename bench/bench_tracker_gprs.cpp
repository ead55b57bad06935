// The vehicle tracker under a fleet's load: 500 vehicles tracked through one GPRS server on the
// loopback interface, each sending a position a second, fed as fast as they come or at a rate.
// Each vehicle drives through Monaco (a smooth walk at 4 to 12 m/s, turned back at the edges of a
// strip of 1.8 km by 500 m along the coast, the same drives in every run, made before any timing
// starts).
//
// BM_Tracker/<rate>: a minute of simulated time (30,000 positions) fed as fast as the socket takes
// them (rate 0) or at 5,000 positions a second, measured from the server's socket write to the
// tracker's position signal in the GUI thread: positions handled per second, the delay (median
// and 99th percentile, ms) and the memory the run added (MB of resident set). The path measured
// is the program's own: the tracker subsystem made through its export, the built-in unit as a
// "thd" plug-in, the TCP/IP vehicle communication thread with its 500 track actions, the unit
// decoding and storing each position, and the hand-over to the GUI thread. Its peer ("Direct"):
// the same frames through the same unit and device in one thread, decoded and stored without the
// communication thread, the signals and the GUI thread. No outside tracker reads these units; the
// direct route is the floor of the same decoding and storing, stronger than any honest peer could
// be.
//
// BM_Fleet/<rate>/<burst>/<minutes>: what a dispatcher's window does. The program's own circuit
// (every wire of the tracker's feature), the Vehicles dock shown with every vehicle ticked for
// automatic zoom and the switch on, and the real map view ("MPVSYS" from its plug-in library) over
// the sample atlas of Monaco that the atlas builder makes from the shared extract, as the program
// opens a map: the program's default settings, the table database for the street names, labels
// placed as the window places them, and one map window of 1600 x 900 maximized in a workspace,
// painted by Qt (offscreen) whenever the tracker lets the map go, the vehicles' heads, labels
// and trails on it (a live trail keeps every position). Measured per minute of simulated time:
// "drawn_median_ms" and "drawn_p99_ms" (from the frame's write to the end of the first paint of
// the window that shows its position), "cpu_share" (CPU time of the process, the loopback server
// and its feeder included, over the wall time of the minute: 1 is one whole core),
// "program_cpu_share" (the same without the server's thread and the feeder's: the vehicles' side,
// which a dispatcher's machine does not run; the goal of a quarter of a core is for it), "paint_ms"
// (the median paint of the window), "menu_median_ms" / "menu_max_ms" (a menu opened every 500 ms:
// from the request, queued as a click is, to the menu shown); and "started_share" (units whose
// data were asked for within 10 s of the start of tracking) and "close_s" (the tracker's end with
// the 500 track actions running, as the program's close has it).
// BM_Fleet/500/0/60 is an hour at 500 positions a second: its first minute fed live ("first_"
// figures), then the 58 minutes between handed to the map view at once as each vehicle's
// prepared history (appended to its live trail through the map view's slot for a whole track,
// without the tracker, whose work for a position does not grow with the hour: it appends it to a
// file), then its last minute fed live again ("last_" figures) over trails of 3,540 to 3,600
// positions a vehicle. It runs once (two minutes of feeding).
// BM_Fleet/5000/1/1: one minute at 5,000 positions a second in bursts of one position per vehicle
// every 100 ms, over fresh trails. Without the shared extract the fleet runs are skipped. With
// ORBISK_BENCH_TRACKER_PICTURES naming a folder, the window's picture at the end of each measured
// minute is left there.
// Measured (one core of a machine at load 2 to 4, overlay frames written only where the vehicles
// changed them): at 500 a second (the hour, run once), first / last minute, the program 0.13 /
// 0.13 of a core (0.14 / 0.14 with the server's and the feeder's threads), p99 44 / 44 ms, paints
// of 2.1 / 2.1 ms; at 5,000 a second (median of three) a p99 of 57 ms (56 to 93; 54 to 85 over
// ten more runs), a median of 52 ms (the Vehicles dock gathers a moment's positions for 40 ms),
// paints of 3.3 ms. The p99 is the first positions of the 500 vehicles: each makes its vehicle's
// trail, label and downloads file, and the map's first picture of trails is made for them.
// Goals: every position handled and every unit started; at 500 a second a p99 under 100 ms and
// the program under 25 % of a core, the last minute of the hour as the first; at 5,000 a second a p99 under
// 100 ms; a menu within 100 ms; closed within a few seconds.

#include "atlas/atlas_tree.h"
#include "beacon/doc.h"
#include "bench/bench_support.h"
#include "bench/tracker_bench_support.h"
#include "bss/a_map.h"
#include "bss/an_application.h"
#include "bss/circuit.h"
#include "device/tcp_ip_device.h"
#include "plugins/mapview/mpv_sys.h"
#include "plugins/mapview/view_core_qt.h"
#include "plugins/mapview/view_list.h"
#include "plugins/mapview/widget_view.h"
#include "plugins/tracker/map_tracks.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_qt.h"
#include "plugins/tracker/vehicles_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "ratio_reporter.h"
#include "tests/thd_velm/frame_bytes.h"
#include "tests/tools/fake_vtu_peer.h"
#include "thd_velm/tracking_hardware_velm.h"
#include "tie_deps/dbs_config.h"
#include "tools/atlas_builder/atlas_builder.h"
#include "vhl/vhl_data.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <sys/resource.h>
#include <unistd.h>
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

// The simulated clock starts at 8:00 on 31 May 2024; the positions of a minute of it, second by
// second, are a phase of a run.
constexpr unsigned kDayStart = 8 * 3600;
constexpr int kHour = 3600;

struct Phase {
    int from = 0;
    int seconds = kSeconds;
    std::size_t positions() const { return static_cast<std::size_t>(seconds) * kVehicles; }
    // The position's place in the phase, from its time and vehicle; the phase's size when it is
    // none of the phase's.
    std::size_t index(const vhl::VhlData& data, std::uint32_t vehicle) const
    {
        const int second = static_cast<int>(data.time().hour() * 3600 + data.time().minute() * 60 +
                                            data.time().second() - kDayStart) - from;
        if (second < 0 || second >= seconds || vehicle < 1 || vehicle > kVehicles)
            return positions();
        return static_cast<std::size_t>(second) * kVehicles + vehicle - 1;
    }
};

// Every vehicle's place at every second of the hour, in milliseconds of arc: a walk at a speed of
// its own between 4 and 12 m/s whose heading turns by up to 12 degrees a second, turned back at
// the edges of a strip of 1.8 km by 500 m along the coast of Monaco, from Fontvieille to
// Larvotto. Made once, the same in every run.
class Drives {
public:
    Drives() : m_points(static_cast<std::size_t>(kVehicles) * kHour)
    {
        std::mt19937 random(2024);
        const auto uniform = [&random](double low, double high) {
            return low + (high - low) * static_cast<double>(random()) / std::mt19937::max();
        };
        for (int v = 0; v < kVehicles; ++v) {
            // Metres along the strip (north-east) and across it (north-west) from its middle.
            double along = uniform(-kAlong, kAlong), across = uniform(-kAcross, kAcross);
            double heading = uniform(0, 2 * kPi);
            const double speed = uniform(4, 12);
            for (int s = 0; s < kHour; ++s) {
                m_points[static_cast<std::size_t>(v) * kHour + s] = earth(along, across);
                heading += uniform(-12, 12) * kPi / 180;
                along += speed * std::cos(heading);
                across += speed * std::sin(heading);
                if (std::abs(along) > kAlong) {
                    along = std::copysign(2 * kAlong, along) - along;
                    heading = kPi - heading;
                }
                if (std::abs(across) > kAcross) {
                    across = std::copysign(2 * kAcross, across) - across;
                    heading = -heading;
                }
            }
        }
    }
    // Vehicle 0 .. kVehicles - 1 at second 0 .. kHour - 1.
    const TmPoint<int>& at(int vehicle, int second) const
    {
        return m_points[static_cast<std::size_t>(vehicle) * kHour + second];
    }
    // The earth rectangle around the strip.
    static TmRect<int> area()
    {
        TmRect<int> box(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                        std::numeric_limits<int>::min(), std::numeric_limits<int>::min());
        for (const double along : {-kAlong, kAlong})
            for (const double across : {-kAcross, kAcross}) {
                const TmPoint<int> corner = earth(along, across);
                box = TmRect<int>(std::min(box.x0, corner.x), std::min(box.y0, corner.y), std::max(box.x1, corner.x),
                                  std::max(box.y1, corner.y));
            }
        return box;
    }

private:
    static constexpr double kPi = 3.14159265358979323846;
    static constexpr double kAlong = 900, kAcross = 250;
    // The strip's middle (La Condamine) and its bearing, 40 degrees east of north.
    static constexpr double kMiddleX = 7.4218 * 3600000, kMiddleY = 43.7378 * 3600000, kBearing = 40 * kPi / 180;

    static TmPoint<int> earth(double along, double across)
    {
        // Metres to milliseconds of arc at Monaco's latitude.
        const double north = 3600000.0 / 111195.0, east = north / std::cos(43.7378 * kPi / 180);
        const double dx = along * std::sin(kBearing) - across * std::cos(kBearing);
        const double dy = along * std::cos(kBearing) + across * std::sin(kBearing);
        return TmPoint<int>(static_cast<int>(std::lround(kMiddleX + dx * east)),
                            static_cast<int>(std::lround(kMiddleY + dy * north)));
    }

    std::vector<TmPoint<int>> m_points;
};

// Made at the first call: each run calls it before its timing starts, as the vehicles' drives are
// the vehicles' side, not the program's (made in the feeder it took the core in the first
// measured second).
const Drives& drives()
{
    static const Drives made;
    return made;
}

// The unit's position record of the vehicle at the second of the simulated clock.
std::string position(int vehicle, int second)
{
    const TmPoint<int>& at = drives().at(vehicle, second);
    const unsigned clock = kDayStart + static_cast<unsigned>(second);
    const auto x = static_cast<std::uint32_t>(at.x), y = static_cast<std::uint32_t>(at.y);
    return bytes({24, 5, 31, int(clock >> 16 & 0xFF), int(clock >> 8 & 0xFF), int(clock & 0xFF), int(y >> 24),
                  int(y >> 16 & 0xFF), int(y >> 8 & 0xFF), int(y & 0xFF), int(x >> 24), int(x >> 16 & 0xFF),
                  int(x >> 8 & 0xFF), int(x & 0xFF), 40, 0x3F, 0, 0, 100});
}

// The same position as the tracker hands it to the map: the record the unit's frame decodes to.
vhl::VhlData record(int vehicle, int second)
{
    vhl::VhlData data;
    data.setDate(velm::Date(2024, 5, 31));
    const unsigned clock = kDayStart + static_cast<unsigned>(second);
    data.setTime(velm::Time(clock / 3600, clock % 3600 / 60, clock % 60));
    data.setCoordinate(drives().at(vehicle, second));
    return data;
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

// Sends every vehicle's positions of the phase, second by second, at the rate (0: as fast as the
// socket takes them), noting when each was written.
// In bursts, the positions of one second of all the vehicles go out at once, each burst at the
// time the rate gives its first.
void feed(FakeGprsServer& server, Fleet& fleet, int rate, std::vector<Clock::time_point>& sent, bool bursts = false,
          const Phase& phase = Phase())
{
    const Clock::time_point start = Clock::now();
    std::vector<std::uint32_t> requests(kVehicles);
    for (int v = 0; v < kVehicles; ++v)
        requests[v] = fleet.request(v + 1);
    for (int s = 0; s < phase.seconds; ++s) {
        for (int v = 0; v < kVehicles; ++v) {
            const int n = s * kVehicles + v;
            if (rate > 0 && (!bursts || v == 0))
                std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * n / rate));
            sent[static_cast<std::size_t>(n)] = Clock::now();
            server.send(frame(thd_velm::commandLivePosition | 0x80, position(v, phase.from + s), requests[v]));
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

std::string textOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The wires from the communication threads to the subsystem, as the program's circuit document
// has them: the threads hand their started and finished actions over through them (without them
// the actions, and their vehicles' deletion locks, are never let go). The docks' wires are left
// out: what the Vehicles dock does with a position comes after the measured signal.
std::string trackerWires(bool all = false)
{
    const std::string document = textOf(ORBISK_PROGRAM_CIRCUITS);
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

// The program's settings as a fresh installation has them, with the tracker's section given.
std::string programSettings(const std::string& tracker)
{
    std::string settings = textOf(ORBISK_PROGRAM_SETTINGS);
    const std::size_t from = settings.find("<TRACKER>"), to = settings.find("</TRACKER>");
    if (from == std::string::npos || to == std::string::npos)
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings>" + tracker + "</settings>\n";
    return settings.replace(from, to + std::strlen("</TRACKER>") - from, tracker);
}

// The sample atlas of Monaco, built once by the atlas builder from the shared extract into a
// folder of the bench's own; null without the extract.
const atlasgen::AtlasReport* sampleAtlas()
{
    struct Sample {
        orbisk::bench::TempFolder folder;
        std::unique_ptr<atlasgen::AtlasReport> report;
    };
    static Sample* sample = [] {
        auto* made = new Sample;
        const std::filesystem::path source = orbisk::bench::sharedData() / "osm" / "monaco.osm.pbf";
        if (std::filesystem::exists(source))
            made->report = std::make_unique<atlasgen::AtlasReport>(atlasgen::buildAtlas(source, made->folder.path / "atlas"));
        orbisk::bench::atEnd().push_back([] { delete sample; });
        return made;
    }();
    return sample->report.get();
}

// The open map as the map view sees it: the map document of the atlas.
class OpenMap : public bss::AMap {
public:
    OpenMap(bss::AnApplication& application, beacon::Doc* mapDoc) : bss::AMap(application) { m_pMapDoc = mapDoc; }
    void cbkGetMapViewParent(QMdiArea*& workspace) override { workspace = nullptr; }
};

// The map window's size.
constexpr int kMapWidth = 1600;
constexpr int kMapHeight = 900;

// The ids of the process's threads.
std::vector<int> threadIds()
{
    std::vector<int> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.push_back(std::atoi(entry.path().filename().c_str()));
    return ids;
}

// A thread that was not among those before (0 for none).
int newThread(const std::vector<int>& before)
{
    for (const int id : threadIds())
        if (std::find(before.begin(), before.end(), id) == before.end())
            return id;
    return 0;
}

// The tracker as the program makes it: its subsystem through its export over the settings, the
// vehicles file and the circuit given, the built-in unit as a plug-in, talking to the loopback
// server. With an atlas, the map is open as the program opens it, and the map view subsystem made
// from its plug-in library joins the circuit with one map window shown in a workspace.
class TrackerProgram {
public:
    TrackerProgram(const std::string& wires, bool autoZoom, const atlasgen::AtlasReport* sample = nullptr)
        : m_server(m_fleet.handler()), m_serverThread(newThread(m_threadsBefore))
    {
        const std::filesystem::path& dir = m_folder.path;
        std::filesystem::create_directories(dir / "plugins");
        std::filesystem::create_directories(dir / "user");
        std::filesystem::copy_file(std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
                                       "benchBuiltInUnit.so",
                                   dir / "plugins" / "thdVtu.so");
        orbisk::bench::writeTextFile(dir / "default_settings.veh", vehiclesFile(autoZoom));
        const std::string trackerItems = "<vhl_root_path>" + (dir / "user").string() + "/</vhl_root_path><veh_settings>" +
                                         (dir / "settings.veh").string() + "</veh_settings>";
        const std::string tracker = "<TRACKER><server_ip_name>127.0.0.1</server_ip_name><server_port>" +
                                    std::to_string(m_server.port()) + "</server_port><disconnect_time>30</disconnect_time>" +
                                    (autoZoom ? "<vehicles_auto_zoom>1</vehicles_auto_zoom>" : "") + "</TRACKER>";
        std::filesystem::path atlas = dir / "atlas.xml";
        if (sample) {
            // The atlas's own description with the tracker's folders; beside it, as its items are
            // named relative to its folder.
            std::string description = textOf(sample->description);
            description.insert(description.rfind("</app>"), trackerItems);
            atlas = sample->description.parent_path() / "tracker_atlas.xml";
            orbisk::bench::writeTextFile(atlas, description);
            orbisk::bench::writeTextFile(dir / "sfs.xml", programSettings(tracker));
        } else {
            orbisk::bench::writeTextFile(atlas, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<atlas_description><atlas>"
                                                "<sheet><id>earth</id></sheet></atlas><app>" +
                                                    trackerItems + "</app></atlas_description>\n");
            orbisk::bench::writeTextFile(dir / "sfs.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<sfs_settings>" +
                                                              tracker + "</sfs_settings>\n");
        }
        orbisk::bench::writeTextFile(dir / "tracker.cir", wires);
        m_settings.init((dir / "sfs.xml").wstring().c_str());
        m_circuits.init((dir / "tracker.cir").wstring().c_str());
        m_atlas = std::make_unique<AtlasTree>(filedriver::FilePath(atlas.wstring()));
        m_application.setDocuments(&m_settings, &m_circuits);
        m_application.setAtlas(m_atlas.get());
        auto* circuit = new app::Circuit(m_application, &m_circuits, QStringLiteral("TRACKER-CIR"), nullptr, QString());
        m_application.wires().insert(QStringLiteral("TRACKER-CIR"), circuit);
        if (sample) {
            openMap(*sample);
            circuit->connectExternalObject(QStringLiteral("MPVSYS"), mapView);
        }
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
        if (mapView) {
            mapView->free();
            bss::ASubsystem::destroySysFromLib(mapView);
            m_application.freeTieBase();
        }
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
    void feed(int rate, std::vector<Clock::time_point>& sent, bool bursts = false, const Phase& phase = Phase())
    {
        ::feed(m_server, m_fleet, rate, sent, bursts, phase);
    }
    int serverThread() const { return m_serverThread; }

    tracker::TrackerSubsystem* subsystem = nullptr;
    std::vector<vehicles::Vehicle*> vehicles;
    int started = 0;
    // With a map: its view subsystem and the window's map widget.
    MpvSys* mapView = nullptr;
    WidgetView* window = nullptr;

private:
    // The sheet open, the table database over it, the map view subsystem on the map, and its
    // window in the workspace, as the program opens a map.
    void openMap(const atlasgen::AtlasReport& sample)
    {
        m_atlas->setInstalledSheets(L"", true);
        m_atlas->setSheetState(AtlasComposer::SheetClosed);
        m_atlas->setSheetState(velm::unicode::fromUtf8(sample.sheetId), AtlasComposer::SheetOpen);
        class Identity : public tie_deps::TranslateCbk {
        public:
            std::wstring translate(const std::wstring& text) override { return text; }
        } translate;
        m_application.dbsConfig()->init(m_atlas->item(L"dbs_config"), translate, {L"D"}, nullptr);
        m_application.initTieBase();
        m_mapDoc.init(m_atlas->item(L"mpv_map").c_str());
        m_map = std::make_unique<OpenMap>(m_application, &m_mapDoc);
        mapView = static_cast<MpvSys*>(
            bss::ASubsystem::createSysFromLib(m_application, QStringLiteral("MPVSYS"), QString(), QStringLiteral("dllChartpane")));
        mapView->setMap(m_map.get());
        mapView->init();
        QObject::connect(mapView, &MpvSys::cbkGetMapViewParent, [this](QMdiArea*& workspace) { workspace = &m_workspace; });
        m_workspace.resize(kMapWidth, kMapHeight);
        m_workspace.show();
        mapView->createView();
        ViewCoreQt* view = mapView->viewList().current();
        view->windowFrame()->showMaximized();
        window = view->widgetView();
        QCoreApplication::processEvents();
    }

    orbisk::bench::TempFolder m_folder;
    Fleet m_fleet;
    std::vector<int> m_threadsBefore = threadIds();
    FakeGprsServer m_server;
    // The server's reading thread: the vehicles' side, not the program's.
    int m_serverThread;
    beacon::Doc m_settings;
    beacon::Doc m_circuits;
    beacon::Doc m_mapDoc;
    std::unique_ptr<AtlasTree> m_atlas;
    BenchApplication m_application;
    std::unique_ptr<OpenMap> m_map;
    QMdiArea m_workspace;
};

void BM_Tracker(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    qtApplication();
    drives();
    // Once the tracker has failed to start tracking, the later runs fail at once.
    static bool stuck = false;
    for (auto _ : state) {
        if (stuck) {
            state.SkipWithError("the tracker did not ask every unit for its data within 10 s");
            break;
        }
        state.PauseTiming();
        auto program = std::make_unique<TrackerProgram>(trackerWires(), false);
        const Phase phase;
        std::vector<Clock::time_point> sent(phase.positions());
        std::vector<double> delays;
        delays.reserve(sent.size());
        QObject::connect(program->subsystem, &tracker::TrackerSubsystem::newVhlDataReceived,
                         [&](vehicles::Vehicle* vehicle, vhl::VhlData data, uint, bool) {
                             const std::size_t n = phase.index(data, vehicle->id());
                             if (n < sent.size())
                                 delays.push_back(
                                     std::chrono::duration<double, std::milli>(Clock::now() - sent[n]).count());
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

// CPU seconds of one thread of the process (0 once it is gone).
double threadCpuSeconds(int thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the name in parentheses: state is the 3rd, utime and stime the 14th and 15th.
    std::istringstream fields(text.substr(std::min(text.size(), text.rfind(')') + 1)));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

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

// What a minute of the dispatcher's window gave.
struct Minute {
    double received = 0;
    double drawn = 0;
    double drawnMedian = 0;
    double drawnP99 = 0;
    double cpuShare = 0;
    double programCpuShare = 0;
    double paintMedian = 0;
    double menuMedian = 0;
    double menuMax = 0;
};

double milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

// A dispatcher's window: the tracker with the map open in its window, the Vehicles dock shown with
// every vehicle ticked for automatic zoom and the switch on. The window's paints are watched: a
// position is drawn at the end of the first paint of the map after its arrival (the tracker holds
// the map while it gathers the positions of a moment, and the map is painted when it lets go).
class Dispatcher : public QObject {
public:
    explicit Dispatcher(const atlasgen::AtlasReport& sample)
        : program(std::make_unique<TrackerProgram>(trackerWires(true), true, &sample))
    {
        tracker::VehiclesDlg& dock = *program->subsystem->vehiclesDlg();
        dock.resize(300, 700);
        dock.show();
        QObject::connect(program->subsystem, &tracker::TrackerSubsystem::newVhlDataReceived, this,
                         [this](vehicles::Vehicle* vehicle, vhl::VhlData data, uint, bool) {
                             const std::size_t n = m_phase.index(data, vehicle->id());
                             if (n >= m_sent.size())
                                 return;
                             m_waiting.push_back(n);
                             ++m_received;
                         });
        program->window->installEventFilter(this);
        // The dispatcher looks at the fleet's part of the town.
        program->mapView->adaptView(Drives::area(), true);
        QCoreApplication::processEvents();
    }
    ~Dispatcher() override
    {
        if (program && program->window)
            program->window->removeEventFilter(this);
    }

    // Feeds the phase's positions at the rate and waits until they are drawn (three times the
    // phase's length at most); a menu is asked for every 500 ms meanwhile, the request queued
    // behind whatever the GUI thread has to do, as a click is.
    Minute run(int rate, bool bursts, const Phase& phase)
    {
        m_phase = phase;
        m_sent.assign(phase.positions(), Clock::time_point());
        m_waiting.clear();
        m_drawn.clear();
        m_drawn.reserve(m_sent.size());
        m_paints.clear();
        m_received = 0;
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
                    menus.push_back(milliseconds(Clock::now() - asked));
                    menu.hide();
                },
                Qt::QueuedConnection);
        });

        const double cpuBefore = cpuSeconds();
        const double serverBefore = threadCpuSeconds(program->serverThread());
        double feederCpu = 0;
        const Clock::time_point start = Clock::now();
        std::thread feeder([&] {
            program->feed(rate, m_sent, bursts, phase);
            timespec used{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
            feederCpu = static_cast<double>(used.tv_sec) + used.tv_nsec / 1e9;
        });
        QTimer tick;
        tick.start(5);
        while (m_drawn.size() < m_sent.size() && Clock::now() - start < std::chrono::seconds(phase.seconds * 3))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = cpuSeconds() - cpuBefore;
        const double server = threadCpuSeconds(program->serverThread()) - serverBefore;
        feeder.join();
        menuTimer.stop();
        // Menus asked for and not yet shown are the next phase's no more.
        QCoreApplication::removePostedEvents(&menu);

        Minute figures;
        figures.received = static_cast<double>(m_received);
        figures.drawn = static_cast<double>(m_drawn.size());
        figures.drawnMedian = percentile(m_drawn, 50);
        figures.drawnP99 = percentile(m_drawn, 99);
        figures.cpuShare = cpu / seconds;
        figures.programCpuShare = std::max(cpu - server - feederCpu, 0.0) / seconds;
        figures.paintMedian = percentile(m_paints, 50);
        figures.menuMedian = percentile(menus, 50);
        figures.menuMax = percentile(menus, 100);
        return figures;
    }

    // Appends the seconds [from, to) of every vehicle's drive to its live trail through the map
    // view's slot for a whole track, the map held meanwhile, and paints the map once.
    void fillTrails(int from, int to)
    {
        program->mapView->setBlockState(33);
        std::vector<ptolemaios::Position> positions;
        positions.reserve(static_cast<std::size_t>(to - from));
        for (int v = 0; v < kVehicles; ++v) {
            positions.clear();
            for (int s = from; s < to; ++s)
                positions.push_back(tracker::MapTracks::tourPosition(record(v, s)));
            program->mapView->tourMovePosition(tracker::MapTracks::liveTourId(static_cast<std::uint32_t>(v + 1)),
                                               positions);
        }
        program->mapView->setBlockState(32);
        QCoreApplication::processEvents();
    }

    // With ORBISK_BENCH_TRACKER_PICTURES naming a folder, the map window as it is now, as
    // <name>.png there.
    void savePicture(const std::string& name)
    {
        const char* folder = std::getenv("ORBISK_BENCH_TRACKER_PICTURES");
        if (!folder || !*folder)
            return;
        std::string file = name;
        std::replace(file.begin(), file.end(), '/', '_');
        program->window->window()->grab().save(
            QString::fromStdString((std::filesystem::path(folder) / (file + ".png")).string()), "PNG");
    }

    std::unique_ptr<TrackerProgram> program;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        WidgetView* window = program ? program->window : nullptr;
        if (watched != window || event->type() != QEvent::Paint || m_painting || window->isBlocked() ||
            !window->isVisible())
            return false;
        // The paint itself, here, so that its end is known (QObject's event is public).
        m_painting = true;
        std::vector<std::size_t> shown;
        shown.swap(m_waiting);
        const Clock::time_point start = Clock::now();
        static_cast<QObject*>(window)->event(event);
        const Clock::time_point end = Clock::now();
        m_painting = false;
        m_paints.push_back(milliseconds(end - start));
        for (const std::size_t n : shown)
            m_drawn.push_back(milliseconds(end - m_sent[n]));
        return true;
    }

private:
    Phase m_phase;
    std::vector<Clock::time_point> m_sent;
    std::vector<std::size_t> m_waiting;
    std::vector<double> m_drawn;
    std::vector<double> m_paints;
    std::size_t m_received = 0;
    bool m_painting = false;
};

// The figures of a fleet run, printed as soon as they are measured: the tear-down of 500 track
// actions waits on a server that no longer reads.
void printFigures(const benchmark::State& state, const std::string& run)
{
    for (const auto& [name, counter] : state.counters)
        std::fprintf(stderr, "figure %s %s %.3f\n", run.c_str(), name.c_str(), counter.value);
}

void setMinute(benchmark::State& state, const std::string& prefix, const Minute& minute)
{
    state.counters[prefix + "handled"] = minute.received;
    state.counters[prefix + "drawn"] = minute.drawn;
    state.counters[prefix + "drawn_median_ms"] = minute.drawnMedian;
    state.counters[prefix + "drawn_p99_ms"] = minute.drawnP99;
    state.counters[prefix + "cpu_share"] = minute.cpuShare;
    state.counters[prefix + "program_cpu_share"] = minute.programCpuShare;
    state.counters[prefix + "paint_ms"] = minute.paintMedian;
    state.counters[prefix + "menu_median_ms"] = minute.menuMedian;
    state.counters[prefix + "menu_max_ms"] = minute.menuMax;
}

void BM_Fleet(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const bool bursts = state.range(1) != 0;
    const int minutes = static_cast<int>(state.range(2));
    const std::string run = "BM_Fleet/" + std::to_string(rate) + "/" + std::to_string(bursts ? 1 : 0) + "/" +
                            std::to_string(minutes);
    qtApplication();
    drives();
    const atlasgen::AtlasReport* sample = sampleAtlas();
    for (auto _ : state) {
        if (!sample) {
            state.SkipWithError("sample data not found: osm/monaco.osm.pbf");
            break;
        }
        state.PauseTiming();
        auto dispatcher = std::make_unique<Dispatcher>(*sample);
        TrackerProgram& program = *dispatcher->program;
        const bool allStarted = program.startTracking();
        state.counters["started_share"] = static_cast<double>(program.started) / kVehicles;
        if (!allStarted) {
            // Left as it is: freeing the subsystem waits for the tracking actions still running.
            (void)dispatcher.release();
            state.ResumeTiming();
            state.SkipWithError("the tracker did not ask every unit for its data within 10 s");
            break;
        }
        state.ResumeTiming();
        const Minute first = dispatcher->run(rate, bursts, Phase{0, kSeconds});
        dispatcher->savePicture(run + "-first");
        if (minutes > 1) {
            state.PauseTiming();
            const int last = minutes * 60 - kSeconds;
            dispatcher->fillTrails(kSeconds, last);
            state.ResumeTiming();
            const Minute end = dispatcher->run(rate, bursts, Phase{last, kSeconds});
            dispatcher->savePicture(run + "-last");
            setMinute(state, "first_", first);
            setMinute(state, "last_", end);
        } else {
            setMinute(state, "", first);
        }
        state.PauseTiming();
        printFigures(state, run);
        const Clock::time_point closing = Clock::now();
        dispatcher.reset();
        state.counters["close_s"] = std::chrono::duration<double>(Clock::now() - closing).count();
        std::fprintf(stderr, "figure %s close_s %.3f\n", run.c_str(), state.counters["close_s"].value);
        if (minutes > 1)
            std::printf("goal at %d positions a second, first minute / last minute of an hour: p99 %.0f / %.0f ms, "
                        "program %.2f / %.2f of a core, with the vehicles' side %.2f / %.2f (goal: under 100 ms and "
                        "the program under 0.25 of a core, the last as the first)\n",
                        rate, state.counters["first_drawn_p99_ms"].value, state.counters["last_drawn_p99_ms"].value,
                        state.counters["first_program_cpu_share"].value, state.counters["last_program_cpu_share"].value,
                        state.counters["first_cpu_share"].value, state.counters["last_cpu_share"].value);
        else
            std::printf("goal at %d positions a second: p99 %.0f ms (goal: under 100 ms)\n", rate,
                        state.counters["drawn_p99_ms"].value);
        state.ResumeTiming();
    }
}
// An hour at 500 positions a second, its first and last minute fed live: run once (two minutes of
// feeding); a minute at 5,000 positions a second in bursts.
BENCHMARK(BM_Fleet)
    ->Args({500, 0, 60})
    ->Repetitions(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Fleet)
    ->Args({5000, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The same 30,000 frames through the built-in unit and a TCP/IP device in one thread.
void BM_Direct(benchmark::State& state)
{
    drives();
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
        std::vector<Clock::time_point> sent(Phase().positions());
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
