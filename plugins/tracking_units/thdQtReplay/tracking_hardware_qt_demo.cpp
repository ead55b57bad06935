/*
 * Plays NMEA files as vehicle positions, with each action passing through three calls in order.
 * actionPreExecute opens the file and stores a Replay in m_replays under the action's address;
 * actionExecute picks locate or track by the action's name, and both draw fixes through
 * Replay::next and hand them to report; actionPostExecute takes the entry out, which closes the
 * file. The mutex guards the map alone: a Replay is used unlocked between the first call and the
 * last.
 */
#include "thdQtReplay/tracking_hardware_qt_demo.h"

#include "common/exception.h"
#include "common/thread.h"
#include "device/file_device.h"
#include "protocol/protocol_nmea.h"
#include "tracking_hardware/vehicle_property.h"
#include "vehicles/vehicle.h"

#include <QElapsedTimer>

namespace thdqt_demo {

namespace {

constexpr std::uint8_t kNoInputStates = 255;

// Asked by locate alone; track reports fixes without this test. A lone GGA sentence carries a time
// and a position but no date, so it does not pass unless merged with one that has a date.
bool complete(const gps::GpsData& fix)
{
    return fix.date().valid(false) && fix.timeValid() && fix.coordinateValid();
}

// Milliseconds from one fix to the next by their times; 0 when they do not tell (a fix without a
// time, or dates on one side only), so a file of sentences without times replays at once.
long long pauseMilliseconds(const gps::GpsData& from, const gps::GpsData& to)
{
    if (!from.timeValid() || !to.timeValid())
        return 0;
    // With both dates known a step over midnight counts right: 23:59:58 to 00:00:03 of the next
    // day is 5 s, so 5000.
    if (from.date().valid(false) && to.date().valid(false))
        return static_cast<long long>(velm::DateTime(to.date(), to.time()) - velm::DateTime(from.date(), from.time())) *
               1000;
    return static_cast<long long>(to.time() - from.time()) * 1000;
}

} // namespace

TrackingHardwareQtDemo::Replay::~Replay()
{
    // The reader works on the raw file pointer, so it goes before the file is disconnected.
    reader.reset();
    if (file)
        file->disconnect();
}

TrackingHardwareQtDemo::TrackingHardwareQtDemo()
{
    const velm::Version unbounded;
    // The ids must match those actionExecute compares with; the labels are translated once, at
    // construction.
    m_actionsDefinitions.emplace_back("locate", tr("Locate").toStdWString(), false, true, true, true, false, unbounded,
                                      unbounded);
    m_actionsDefinitions.emplace_back("track", tr("Track").toStdWString(), false, true, true, false, false, unbounded,
                                      unbounded);
}

TrackingHardwareQtDemo::~TrackingHardwareQtDemo() = default;

std::wstring TrackingHardwareQtDemo::name() const
{
    return L"Demo";
}

bool TrackingHardwareQtDemo::isVirtualHardware() const
{
    return true;
}

std::list<vehicles::VehiclePropertyDefinition> TrackingHardwareQtDemo::hardwareVehiclePropertiesDefinitions() const
{
    return {vehicles::VehiclePropertyDefinition(kNmeaFileProperty, tr("NMEA file").toStdWString(), name(), true,
                                                "__FILE", L"")};
}

// True only when the file is open. After a failed open the Replay is stored all the same, without
// a reader, and replay() answers null for it. An exception is reported and goes no further.
bool TrackingHardwareQtDemo::actionPreExecute(thd::VehicleAction& action, device::ADevice&)
{
    try {
        auto replay = std::make_unique<Replay>();
        replay->file = std::make_unique<device::FileDevice>();
        device::FileIoParams params;
        params.fileName = action.vehicle().propertyValue(kNmeaFileProperty);
        const bool opened = !params.fileName.empty() && replay->file->connect(&params);
        if (opened)
            replay->reader = std::make_unique<protocol::ProtocolNmea>(replay->file.get(), true);
        // Locked only after the file has been opened, so slow disk access holds up no other
        // action.
        const std::lock_guard lock(m_replaysMutex);
        m_replays[&action] = std::move(replay);
        return opened;
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    return false;
}

void TrackingHardwareQtDemo::actionPostExecute(thd::VehicleAction& action, device::ADevice&)
{
    // Declared outside the locked block, so the file is closed after the mutex is free again.
    std::unique_ptr<Replay> replay;
    {
        const std::lock_guard lock(m_replaysMutex);
        const auto found = m_replays.find(&action);
        if (found == m_replays.end())
            return;
        replay = std::move(found->second);
        m_replays.erase(found);
    }
}

// The pointer stays good after the unlock, because the map holds the Replay by pointer and adding
// or erasing other actions does not move it. It ends with this action's actionPostExecute.
TrackingHardwareQtDemo::Replay* TrackingHardwareQtDemo::replay(const thd::VehicleAction& action)
{
    const std::lock_guard lock(m_replaysMutex);
    const auto found = m_replays.find(&action);
    return found == m_replays.end() || !found->second || !found->second->reader ? nullptr : found->second.get();
}

bool TrackingHardwareQtDemo::Replay::next(gps::GpsData& fix, bool mostRecent)
{
    // A stretch of sentences without fixes is not the end of the file: read on while it moves.
    for (;;) {
        // Bytes read less bytes still buffered are what the reader has consumed: 4096 read with
        // 1000 waiting gives 3096. The same number after a failed read means that no progress was
        // made, and the file counts as ended.
        const unsigned before = file->filePosition() - file->bufferUsedBytesCount();
        if (reader->readGPSPosition(fix, nullptr, nullptr, mostRecent))
            return true;
        if (file->filePosition() - file->bufferUsedBytesCount() == before)
            return false;
    }
}

void TrackingHardwareQtDemo::actionExecute(thd::VehicleAction& action, device::ADevice& device)
{
    const std::string& id = action.name();
    if (id == "locate") {
        locate(action, device);
    } else if (id == "track") {
        track(action, device);
    } else {
        connectionTerminalError(action, tr("Unknown action").toStdWString() + L" \"" +
                                            QString::fromStdString(id).toStdWString() + L"\"");
    }
}

// count is 0 for locate, and for track the index of the fix, starting at 0.
void TrackingHardwareQtDemo::report(thd::VehicleAction& action, const gps::GpsData& fix, unsigned count)
{
    const vhl::VhlData position(fix, kNoInputStates);
    // Stored before it is announced: a receiver that merges the downloads at once finds it there.
    action.vehicle().newVhlData(position);
    newVhlData(action.vehicle(), position, count, action.scheduled());
}

// Reads to the end of the file and remembers the latest complete fix, so an incomplete tail does
// not hide it. With no such fix it returns without a report.
void TrackingHardwareQtDemo::locate(thd::VehicleAction& action, device::ADevice&)
{
    Replay* file = replay(action);
    if (!file)
        return;
    gps::GpsData fix;
    gps::GpsData last;
    bool found = false;
    while (file->next(fix, true)) {
        if (complete(fix)) {
            last = fix;
            found = true;
        }
    }
    if (found)
        report(action, last, 0);
}

// Reports the first fix at once. Each following one is read before the wait, since the pause comes
// from both times: 12:00:00 to 12:00:10 gives 10000 ms.
void TrackingHardwareQtDemo::track(thd::VehicleAction& action, device::ADevice& device)
{
    Replay* file = replay(action);
    gps::GpsData current;
    if (!file || !file->next(current, false))
        return;
    for (unsigned count = 0;; ++count) {
        report(action, current, count);
        // A new object every round, so nothing of the previous fix stays in it.
        gps::GpsData next;
        if (!file->next(next, false))
            return;
        const long long pause = pauseMilliseconds(current, next);
        current = next;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < pause && device.connected())
            synchronisation::sleep(static_cast<unsigned>(std::min<long long>(kSliceMilliseconds, pause - clock.elapsed())));
        // Also reached when there was no pause, so a file without times can be stopped too. The
        // fix just read is then dropped.
        if (!device.connected())
            return;
    }
}

} // namespace thdqt_demo

extern "C" {

// The caller owns the object and gives it back through destroyTHDClass, so that new and delete run
// in the same module.
__attribute__((visibility("default"))) thd::ATrackingHardware* createTHDClass()
{
    return new thdqt_demo::TrackingHardwareQtDemo();
}

__attribute__((visibility("default"))) void destroyTHDClass(thd::ATrackingHardware* hardware)
{
    delete hardware;
}
}
