#pragma once

// The vehicle the tracker works with: a vehicle of the tracking core that is also a Qt object,
// so that it announces its status and stands in the tracker circuit as "TRACKERSYS-VEHICLEQT",
// and that draws its geofences on the map.
// Beside the class live the operations through which the whole plug-in starts hardware actions
// for a list of vehicles, and the two visitors it cancels and drains them with.

#include "tracking_hardware/tracking_hardware_action.h"
#include "vehicles/vehicle.h"

#include <QObject>
#include <QString>

#include <string>
#include <vector>

namespace tracker {

class TrackerSubsystem;

class VehicleQt : public QObject, public vehicles::Vehicle {
    Q_OBJECT

public:
    VehicleQt(TrackerSubsystem& subsystem, vehicles::VehiclesGroup* group, const std::wstring& name,
              const std::wstring& groupName, beacon::Doc* doc, const std::wstring& vhlFilesRootPath,
              const std::list<vehicles::VehiclePropertyDefinition>& definitions, std::uint32_t id);
    // Cancels what the communication threads still hold of the vehicle.
    ~VehicleQt() override;

    // While a batch of actions is queued, the events waiting are handled this often.
    static constexpr qint64 kEventsPeriodMs = 100;

    TrackerSubsystem& subsystem() const { return m_subsystem; }

    // Queues the definition for every vehicle (device type 0: the default device). With wait the
    // caller's events keep running until the actions have left the queues, or the wait time-out
    // cancels them.
    static void vehiclesActionExecute(TrackerSubsystem* subsystem, std::vector<vehicles::Vehicle*> vehicles,
                                      const thd::TrackingHardwareActionDefinition* definition, bool bScheduled,
                                      device::DeviceType deviceType, bool bWait, uint userData32,
                                      unsigned long long userData64);
    // The same with the definition of that id of each vehicle's hardware; vehicles without it
    // are left out.
    static void vehiclesActionExecuteById(TrackerSubsystem* subsystem, std::vector<vehicles::Vehicle*> vehicles,
                                          const std::string& actionId, bool bScheduled, device::DeviceType deviceType,
                                          bool bWait, uint userData32, unsigned long long userData64);
    // A command line for the navigation units through the GPRS server (the built-in unit's
    // remote-command action).
    static void sendRemoteCommand(TrackerSubsystem* subsystem, std::vector<vehicles::Vehicle*> vehicles,
                                  const std::string& command, bool bThroughServer);

    // Visitors: whether a communication thread holds an action of the vehicle; cancel one of
    // them (the one whose id the context carries, when it carries one) as the user's disconnect.
    static bool vehicleHasActions(const vehicles::Vehicle* vehicle, const void* context);
    static void vehicleCancelActions(vehicles::Vehicle* vehicle, const void* context);

    // How long a waiting start waits before it cancels its action (60 s).
    static void setWaitTimeout(unsigned milliseconds);

signals:
    void vehicleStatus(const vehicles::Vehicle* pVehicle, QString status);

protected:
    // A geofence is an area user object of the geofence profile while a map is open (id 0: none).
    unsigned createGeofence(const Geofence& geofence) override;
    void destroyGeofence(const Geofence& geofence) override;

private:
    static void waitForAction(TrackerSubsystem& subsystem, std::uint32_t actionId);

    TrackerSubsystem& m_subsystem;
};

} // namespace tracker
