#pragma once

// The tracker's geofences: areas drawn on the map and attached to vehicles, which raise an alarm
// when a vehicle is inside (or outside) one. Every geofence of every vehicle is an area user
// object of the profile "geofence_area" while a map is open, so that the map draws it and the
// object browser lists it. Here the user draws a new geofence for the selected vehicles (each
// vehicle gets its own object of the same area), edits one vehicle's geofences, and edits made
// to the objects elsewhere come back to the vehicles: a deleted object removes its geofence, a
// status other than 2 disables it. It stands in the tracker circuit as
// "TRACKERSYS-VEHICLEGEOFENCES".
//
// A new geofence is named "Geofence N" with the smallest N that none of the selected vehicles
// uses, and a name typed for it that one of them already uses is refused, so that no vehicle's
// geofence is silently replaced.

#include "bss/block_state.h"
#include "common/geometry/vector_c.h"
#include "profiles/profile_templates.h"
#include "profiles/user_entity_area_profile.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace vehicles {
class Vehicle;
}

namespace tracker {

// Signal texts name these types without their namespace, as the peers do.
using std::string;

class TrackerSubsystem;

class GeofenceProfile : public UserEntityAreaProfile {
public:
    using UserEntityAreaProfile::UserEntityAreaProfile;
    ~GeofenceProfile() override;
    std::string name() const override;
};

class VehicleGeofences : public QObject {
    Q_OBJECT

public:
    using Profile = UfoProfile<GeofenceProfile, VehicleGeofences>;
    static const char* const kProfileName;

    explicit VehicleGeofences(TrackerSubsystem* subsystem);
    ~VehicleGeofences() override;

    // Makes the profile (and every vehicle's geofence objects) when a map is open and there is
    // none; deletes it when no map is open.
    void updateProfile();
    // Null while no map is open.
    Profile* profile() const { return m_pGeofenceProfile.get(); }

    // "Geofence N" (translated) with the smallest N from 1 that none of the vehicles uses.
    static QString newGeofenceName(const std::vector<vehicles::Vehicle*>& vehicles);

signals:
    void getSelectedVehicles(std::vector<vehicles::Vehicle*>& selectedVehicles);
    void createShape(QString name, QString shape);
    void vehicleGeofenceChanged(const vehicles::Vehicle* pVehicle);
    void userObjectChanged(const string& profileName, uint userObjectID, bool bAdded, bool bDeleted);
    void userObjectsChanged(UserEntityCoreProfile* pProfile);
    void setBlockState(BlockState state);

public slots:
    void geofenceManage();
    void geofenceCreateRectangle();
    void geofenceCreateEllipse();
    void geofenceCreateCircle();
    void geofenceCreateFloat();
    void shapeCreated(QString name, geometry::VectorC shape, QString type);
    void userObjectEdited(string profileName, uint userObjectID, bool bAdded, bool bDeleted);

private:
    void geofenceCreate(const QString& shape);
    std::vector<vehicles::Vehicle*> selectedVehicles();

    TrackerSubsystem* m_pTrackerSubsystem;
    std::unique_ptr<Profile> m_pGeofenceProfile;
};

} // namespace tracker
