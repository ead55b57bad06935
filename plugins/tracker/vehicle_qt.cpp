/*
 * Turns a user's request for one or more vehicles into hardware actions and hands them to the
 * communication threads. The usual path filters the vehicles by what their hardware offers, builds
 * one action per vehicle, lets each hardware prepare its share, and then queues the actions one by
 * one, waiting for each if asked. The threads object is fetched from the subsystem at each use and
 * may be null, in which case nothing is queued or cancelled. Geofence drawing likewise depends on
 * a profile that may be absent. The wait time-out is shared by all vehicles.
 */
#include "plugins/tracker/vehicle_qt.h"

#include "plugins/tracker/communication_threads.h"
#include "plugins/tracker/tracker_circuit.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_geofences.h"

#include "bss/an_application.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "thd_velm/tracking_hardware_velm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>

namespace tracker {

namespace {

// In milliseconds. Atomic, and read anew at every poll, so a change also affects a wait that is
// already running.
std::atomic<unsigned> g_waitTimeout{60000};

// How often a waiting start looks whether its action has left the queues, and how long it waits
// for a cancelled one to go.
constexpr int kWaitPoll = 100;
constexpr unsigned kCancelGrace = 5000;

void inform(const QString& text)
{
    bss::AnApplication::messageInformation(VehicleQt::tr("Tracking"), text, QMessageBox::Ok);
}

// True means the caller must stop, and the user has already been told why. It refuses only if all
// three hold: the definition is for administrators, a password is set, and it has not been given.
// Without a password set, such actions are open to everyone.
bool administratorRefuses(const TrackerSubsystem& subsystem, const thd::TrackingHardwareActionDefinition& definition)
{
    if (!definition.administratorOnly() || !subsystem.hasAdministratorPassword() ||
        subsystem.administratorPasswordOk())
        return false;
    inform(VehicleQt::tr("You do not have permition to execute the action."));
    return true;
}

// A virtual hardware (one that needs no line) runs its actions on the no-device thread.
device::DeviceType deviceTypeFor(const vehicles::Vehicle& vehicle, device::DeviceType chosen)
{
    const thd::ATrackingHardware* hardware = vehicle.hardware();
    if (hardware && !hardware->supportsCOMConnection() && !hardware->supportsModemConnection() &&
        !hardware->supportsTcpIpConnection())
        return device::DeviceTypeNone;
    // A vehicle without hardware also ends here and keeps the chosen device.
    return chosen;
}

} // namespace

// The QObject base gets no parent, so Qt's object tree does not delete the vehicle; whoever
// creates it has to.
VehicleQt::VehicleQt(TrackerSubsystem& subsystem, vehicles::VehiclesGroup* group, const std::wstring& name,
                     const std::wstring& groupName, beacon::Doc* doc, const std::wstring& vhlFilesRootPath,
                     const std::list<vehicles::VehiclePropertyDefinition>& definitions, std::uint32_t id)
    : QObject(nullptr), vehicles::Vehicle(group, name, groupName, doc, vhlFilesRootPath, definitions, id),
      m_subsystem(subsystem)
{
    registerInTrackerCircuit(subsystem.app(), QStringLiteral("TRACKERSYS-VEHICLEQT"), this);
}

VehicleQt::~VehicleQt()
{
    // Done in this destructor's body because the vehicles::Vehicle base is still whole here, so
    // the threads can be given a usable reference to it.
    if (CommunicationThreads* threads = m_subsystem.communicationThreads())
        threads->cancelVehicleAction(thd::actionCancelled, *this);
}

// Returns the id of the map object drawn, or 0 if there is no geofence profile to draw in.
// destroyGeofence() later erases by that id. A vehicle "Van" with a geofence "Depot" gives an
// object named "Van - Depot".
unsigned VehicleQt::createGeofence(const Geofence& geofence)
{
    VehicleGeofences* geofences = m_subsystem.vehicleGeofences();
    VehicleGeofences::Profile* profile = geofences ? geofences->profile() : nullptr;
    if (!profile)
        return 0;
    const std::wstring name = this->name() + L" - " + geofence.name;
    // The constructor below receives the address of this vector, so it has to be a named local
    // that lives through that call.
    const std::vector<TmPoint<int>> points(geofence.area.points(), geofence.area.points() + geofence.area.count());
    const unsigned colour = color().value();
    // Solid keeps the vehicle inside, cross keeps it out.
    const wchar_t* pattern = geofence.warningOff ? L"solid" : L"cross";
    // The arguments run in triples of attribute name, type tag and value, closed by a null name.
    // Each value has to have the type its tag announces, hence the unsigned 80u beside atUint; an
    // incomplete triple would shift all that follow. Fill and frame share the vehicle's colour,
    // and status is 2 for an enabled geofence, 0 for a disabled one.
    const kanagom::usrObject made(profile, "name", kanagom::atWstring, name.c_str(), "coordinates",
                                  kanagom::atCoordArray, &points, "fill_color", kanagom::atUint, colour, "opacity",
                                  kanagom::atUint, 80u, "frame_color", kanagom::atUint, colour, "style_pattern",
                                  kanagom::atWstring, pattern, "status", kanagom::atInt, geofence.enabled ? 2 : 0,
                                  static_cast<const char*>(nullptr));
    return user_entity::read(&made, "_id", 0u);
}

// An id of 0 means that nothing was drawn, so there is nothing to erase; the same goes for a
// missing profile.
void VehicleQt::destroyGeofence(const Geofence& geofence)
{
    VehicleGeofences* geofences = m_subsystem.vehicleGeofences();
    if (!geofences || !geofences->profile() || geofence.id == 0)
        return;
    // Only the geofence's own object: the profile is part of the pattern.
    kanagom::usrObjectLoose filter;
    // Both attributes go into the filter before erase() is called: it picks objects by pattern,
    // and without the id the pattern would name the profile alone.
    filter.attr("_profile") = VehicleGeofences::kProfileName;
    *filter.attp("_id") = geofence.id;
    m_subsystem.app().tube()->erase(filter);
}

void VehicleQt::setWaitTimeout(unsigned milliseconds)
{
    g_waitTimeout.store(milliseconds);
}

// All checks and preparations come before the first action is queued, so a refusal on the way
// leaves the queues untouched. The vehicle list is taken by value because it is thinned out here.
void VehicleQt::vehiclesActionExecute(TrackerSubsystem* subsystem, std::vector<vehicles::Vehicle*> vehicles,
                                      const thd::TrackingHardwareActionDefinition* definition, bool bScheduled,
                                      device::DeviceType deviceType, bool bWait, uint userData32,
                                      unsigned long long userData64)
{
    // Silent for a null definition; a refusal for lack of the password has already shown its
    // message.
    if (!definition || administratorRefuses(*subsystem, *definition))
        return;
    // Only vehicles whose hardware offers the action can run it.
    std::erase_if(vehicles, [&](const vehicles::Vehicle* vehicle) {
        return !vehicle->hardware() || !vehicle->hardware()->actionDefinition(definition->name());
    });
    if (vehicles.empty()) {
        inform(tr("No vehicle selected."));
        return;
    }
    // This one is carried out here and never reaches a communication thread: it removes the
    // scheduled test. The vehicle is taken out of the schedule before its task is deleted and put
    // back afterwards, so the schedule is rebuilt from the remaining tasks.
    if (definition->name() == "cancel_output_activated_test") {
        for (vehicles::Vehicle* vehicle : vehicles) {
            subsystem->vehicleUnschedule(*vehicle);
            vehicle->schedulerTaskDelete(std::string("output_activated_test"));
            subsystem->vehicleSchedule(*vehicle, false);
            if (auto* vehicleQt = dynamic_cast<VehicleQt*>(vehicle))
                emit vehicleQt->vehicleStatus(vehicle, tr("canceled"));
        }
        return;
    }
    // Several vehicles at once are accepted only while the default device is TCP/IP. With a modem
    // as default, two vehicles end here and neither gets an action.
    if (vehicles.size() > 1 && subsystem->defaultCommunicationDeviceType() != device::DeviceTypeTcpIp) {
        inform(tr("Select but one vehicle."));
        return;
    }
    // Replaces whatever userData32 the caller passed.
    if (definition->name() == "download_history" && subsystem->clearHistoryAfterDownload())
        userData32 = 1;
    // DeviceTypeUnknown stands for the default device. deviceTypeFor() can still override the
    // result for each vehicle.
    const device::DeviceType chosen =
        deviceType == device::DeviceTypeUnknown ? subsystem->defaultCommunicationDeviceType() : deviceType;

    // The first container owns the actions, the second only points at them, grouped by hardware.
    // The pointers stay valid while the vector grows, since the actions themselves do not move.
    std::vector<std::unique_ptr<thd::VehicleAction>> actions;
    std::map<thd::ATrackingHardware*, std::vector<thd::VehicleAction*>> byHardware;
    for (vehicles::Vehicle* vehicle : vehicles) {
        // Each vehicle's action gets an id of its own, by which it can be awaited or cancelled
        // separately.
        const thd::TrackingHardwareAction run(*definition, thd::TrackingHardwareAction::uniqueId(), userData64,
                                              userData32, "");
        actions.push_back(
            std::make_unique<thd::VehicleAction>(run, *vehicle, deviceTypeFor(*vehicle, chosen), bScheduled));
        byHardware[vehicle->hardware()].push_back(actions.back().get());
    }
    // Each hardware prepares its own vehicles' actions (it may ask the user); a refusal cancels
    // the whole batch.
    for (auto& [hardware, prepared] : byHardware)
        if (!hardware->actionsPrepare(prepared))
            return;
    CommunicationThreads* threads = subsystem->communicationThreads();
    // The events waiting are handled now and then, not after every vehicle: while a fleet is
    // tracked, each turn of the event loop shows the positions that came meanwhile and redraws
    // the map with every vehicle's trail, and a turn per vehicle took a minute for 500.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (std::unique_ptr<thd::VehicleAction>& action : actions) {
        // Read before the action is handed over: afterwards it belongs to the threads, which may
        // already have finished and deleted it.
        const std::uint32_t id = action->id();
        // True means the threads have taken ownership, so the unique_ptr must let go or the action
        // would be deleted twice. If it is not taken, the action stays in the vector and is
        // destroyed with it.
        if (threads && threads->executeAction(action.get())) {
            action.release();
            // The wait sits inside the loop, so with bWait the next vehicle's action is queued
            // only once this one has left the queues or been given up.
            if (bWait)
                waitForAction(*subsystem, id);
        }
        if (sinceEvents.elapsed() >= kEventsPeriodMs) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
    }
}

// Blocks the caller in a nested event loop while a timer looks every 100 ms whether the action is
// still queued. It returns when the action is gone, when the threads are gone, or when a cancelled
// action has outlasted its grace. The caller is not told which, and since events run meanwhile,
// other slots may be entered before it returns.
void VehicleQt::waitForAction(TrackerSubsystem& subsystem, std::uint32_t actionId)
{
    // The GUI keeps running meanwhile: the action's hardware may ask the user a question.
    QElapsedTimer clock;
    clock.start();
    // Makes sure the cancel request is sent once and not again at every later tick.
    bool cancelled = false;
    QEventLoop loop;
    QTimer poll;
    // The lambda uses the locals by reference; that holds because exec() below does not return
    // until the loop has quit, and the timer dies with this function.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        CommunicationThreads* threads = subsystem.communicationThreads();
        if (!threads || !threads->isActionQueued(actionId)) {
            loop.quit();
            return;
        }
        // Both limits count from the start of the wait. With the default of 60000 ms the cancel
        // goes out at the first tick from 60 s on, and the grace ends at 65 s.
        if (!cancelled && clock.elapsed() >= g_waitTimeout.load()) {
            threads->cancelAction(thd::actionCancelled, actionId);
            cancelled = true;
        } else if (cancelled && clock.elapsed() >= g_waitTimeout.load() + kCancelGrace) {
            // Gives up waiting although the action is still queued, so a cancel that takes no
            // effect cannot hold the caller for ever.
            loop.quit();
        }
    });
    poll.start(kWaitPoll);
    loop.exec();
}

// Looks the action up by its id and goes on with vehiclesActionExecute(), which does the remaining
// checks.
void VehicleQt::vehiclesActionExecuteById(TrackerSubsystem* subsystem, std::vector<vehicles::Vehicle*> vehicles,
                                          const std::string& actionId, bool bScheduled, device::DeviceType deviceType,
                                          bool bWait, uint userData32, unsigned long long userData64)
{
    const thd::TrackingHardwareActionDefinition* definition = nullptr;
    std::erase_if(vehicles, [&](const vehicles::Vehicle* vehicle) {
        const thd::ATrackingHardware* hardware = vehicle->hardware();
        const thd::TrackingHardwareActionDefinition* found = hardware ? hardware->actionDefinition(actionId) : nullptr;
        if (found)
            definition = found;
        // Vehicles without hardware, or whose hardware lacks the action, drop out here. If any
        // vehicle is left, definition has been set, so the call below never passes null.
        return !found;
    });
    if (vehicles.empty()) {
        inform(tr("No vehicle selected."));
        return;
    }
    vehiclesActionExecute(subsystem, std::move(vehicles), definition, bScheduled, deviceType, bWait, userData32,
                          userData64);
}

// Two separate routes. Directly, the command goes to vehicles that have a remote device address in
// their properties; through the server, it travels as an action of the "VTU" hardware. Either way
// unsuitable vehicles are dropped silently, and a message appears only if none is left.
void VehicleQt::sendRemoteCommand(TrackerSubsystem* subsystem, std::vector<vehicles::Vehicle*> vehicles,
                                  const std::string& command, bool bThroughServer)
{
    if (!bThroughServer) {
        std::erase_if(vehicles, [](const vehicles::Vehicle* vehicle) {
            return vehicle->propertyValue(L"__REMOTE_DEVICE_IP").empty();
        });
        if (vehicles.empty()) {
            inform(tr("Vehicle has no remote device address."));
            return;
        }
        // Latin-1 turns each byte into one character, and the explicit size keeps the length even
        // if the command contains a zero byte.
        if (CommunicationThreads* threads = subsystem->communicationThreads())
            threads->sendRemoteDeviceCommand(QString::fromLatin1(command.data(), static_cast<qsizetype>(command.size())),
                                             vehicles);
        return;
    }
    std::erase_if(vehicles, [](const vehicles::Vehicle* vehicle) {
        return !vehicle->hardware() || vehicle->hardware()->name() != L"VTU";
    });
    if (vehicles.empty()) {
        inform(tr("Vehicle unit does not support selected action."));
        return;
    }
    // The first vehicle's definition serves for all, as only vehicles with hardware of the same
    // name are left.
    const thd::TrackingHardwareActionDefinition* definition =
        vehicles.front()->hardware()->actionDefinition(thd_velm::TrackingHardwareVelm::actionIdRemoteCommand());
    if (!definition || administratorRefuses(*subsystem, *definition))
        return;
    CommunicationThreads* threads = subsystem->communicationThreads();
    for (vehicles::Vehicle* vehicle : vehicles) {
        const thd::TrackingHardwareAction run(*definition, thd::TrackingHardwareAction::uniqueId(), 0, 0, command);
        // The route fixes the device to TCP/IP, whatever the default is, and marks the action as
        // not scheduled.
        auto action = std::make_unique<thd::VehicleAction>(run, *vehicle, device::DeviceTypeTcpIp, false);
        // An action that is not taken is destroyed at the end of this turn, and the loop goes on
        // with the next vehicle.
        if (threads && threads->executeAction(action.get()))
            action.release();
    }
}

// The context is ignored; it is there so that both visitors have the same shape. A vehicle that is
// null or not a VehicleQt counts as having no actions.
bool VehicleQt::vehicleHasActions(const vehicles::Vehicle* vehicle, const void*)
{
    const auto* vehicleQt = dynamic_cast<const VehicleQt*>(vehicle);
    CommunicationThreads* threads = vehicleQt ? vehicleQt->m_subsystem.communicationThreads() : nullptr;
    return threads && threads->isVehicleBusy(vehicle);
}

// A context, if given, must point to a std::uint32_t action id that is valid during the call. The
// vehicle then serves only to find the threads, and the id alone decides what is cancelled. With a
// null context the request goes by vehicle.
void VehicleQt::vehicleCancelActions(vehicles::Vehicle* vehicle, const void* context)
{
    auto* vehicleQt = dynamic_cast<VehicleQt*>(vehicle);
    CommunicationThreads* threads = vehicleQt ? vehicleQt->m_subsystem.communicationThreads() : nullptr;
    if (!threads)
        return;
    if (context)
        threads->cancelAction(thd::actionCancelled, *static_cast<const std::uint32_t*>(context));
    else
        threads->cancelVehicleAction(thd::actionCancelled, *vehicle);
}

} // namespace tracker
