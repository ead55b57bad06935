/*
 * Turns shapes drawn on the map into geofences of the selected vehicles and carries changes
 * between vehicles and map objects. Creation takes two steps: geofenceCreate() asks for a shape by
 * signal, and shapeCreated() receives it later, asks for a name and adds the geofence.
 * geofenceManage() edits a copy of one vehicle's geofences and hands it back whole.
 * userObjectEdited() goes the other way, from a changed object to the vehicle that owns it. A
 * changed vehicle is announced through vehicleGeofenceChanged.
 */
#include "plugins/tracker/vehicle_geofences.h"

#include "plugins/tracker/map_block.h"
#include "plugins/tracker/tracker_circuit.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_geofence_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"

#include "bss/a_map.h"
#include "bss/an_application.h"
#include "common/exception.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "vehicles/vehicle.h"

#include <QMessageBox>

#include <algorithm>

namespace tracker {

namespace {

void inform(const QString& text)
{
    bss::AnApplication::messageInformation(VehicleGeofences::tr("Tracking"), text, QMessageBox::Ok);
}

bool hasGeofenceId(const vehicles::Vehicle* vehicle, const void* id)
{
    return vehicle->geofenceExists(*static_cast<const unsigned*>(id));
}

} // namespace

const char* const VehicleGeofences::kProfileName = "geofence_area";

GeofenceProfile::~GeofenceProfile() = default;

std::string GeofenceProfile::name() const
{
    return VehicleGeofences::kProfileName;
}

VehicleGeofences::VehicleGeofences(TrackerSubsystem* subsystem) : QObject(nullptr), m_pTrackerSubsystem(subsystem)
{
    registerInTrackerCircuit(subsystem->app(), QStringLiteral("TRACKERSYS-VEHICLEGEOFENCES"), this);
}

VehicleGeofences::~VehicleGeofences() = default;

void VehicleGeofences::updateProfile()
{
    bss::AMap* map = m_pTrackerSubsystem->map();
    if (!map) {
        m_pGeofenceProfile.reset();
        return;
    }
    // An existing profile is kept, so repeated calls neither rebuild it nor make the vehicles'
    // objects again.
    if (m_pGeofenceProfile)
        return;
    m_pGeofenceProfile = std::make_unique<Profile>(this, m_pTrackerSubsystem->app().tube(), map->highlightsProfile());
    m_pGeofenceProfile->setUserName(tr("Geofences").toStdWString());
    if (VehiclesManagerQt* manager = m_pTrackerSubsystem->vehiclesManager())
        manager->forAllVehicles(&vehicles::Vehicle::createGeofences, nullptr);
}

QString VehicleGeofences::newGeofenceName(const std::vector<vehicles::Vehicle*>& vehicles)
{
    // The loop ends because the vehicles hold a finite number of names. If one vehicle has
    // "Geofence 1" and another "Geofence 2", the result is "Geofence 3"; with no vehicles it is
    // "Geofence 1".
    for (int n = 1;; ++n) {
        const QString name = tr("Geofence") + QLatin1Char(' ') + QString::number(n);
        const std::wstring wide = name.toStdWString();
        if (std::none_of(vehicles.begin(), vehicles.end(),
                         [&](const vehicles::Vehicle* vehicle) { return vehicle->geofenceExists(wide); }))
            return name;
    }
}

std::vector<vehicles::Vehicle*> VehicleGeofences::selectedVehicles()
{
    std::vector<vehicles::Vehicle*> selected;
    // The receiver fills the vector through the reference, so it must be connected directly: the
    // answer has to be there when emit returns. With no receiver the result is empty.
    emit getSelectedVehicles(selected);
    return selected;
}

void VehicleGeofences::geofenceCreate(const QString& shape)
{
    if (selectedVehicles().empty()) {
        inform(tr("No vehicle selected."));
        return;
    }
    // The text "Geofence" comes back in shapeCreated() and is matched there, so it must not be
    // translated or changed on one side only.
    emit createShape(QStringLiteral("Geofence"), shape);
}

void VehicleGeofences::geofenceCreateRectangle()
{
    geofenceCreate(QStringLiteral("Rectangle"));
}

void VehicleGeofences::geofenceCreateEllipse()
{
    geofenceCreate(QStringLiteral("Ellipse"));
}

void VehicleGeofences::geofenceCreateCircle()
{
    geofenceCreate(QStringLiteral("Circle"));
}

void VehicleGeofences::geofenceCreateFloat()
{
    geofenceCreate(QStringLiteral("Float"));
}

void VehicleGeofences::shapeCreated(QString name, geometry::VectorC shape, QString)
{
    // The map view answers every requester; this one asked under "Geofence".
    if (name != QLatin1String("Geofence"))
        return;
    // The selection is read again, because it can change while the user draws.
    const std::vector<vehicles::Vehicle*> vehicles = selectedVehicles();
    if (vehicles.empty()) {
        inform(tr("No vehicle selected."));
        return;
    }
    std::vector<vehicles::Vehicle::Geofence> edited;
    edited.emplace_back(newGeofenceName(vehicles).toStdWString(), geometry::Vector(shape), true, true);
    for (;;) {
        // Each round builds a new dialog on the same vector, so a refused name is shown again for
        // correction. The dialog knows only this one entry and cannot see the names the vehicles
        // hold, which is why they are checked here.
        VehicleGeofenceDlg dialog(m_pTrackerSubsystem, &edited, true, bss::AnApplication::mainWindow());
        if (dialog.exec() != QDialog::Accepted)
            return;
        const std::wstring typed = edited.front().name;
        if (std::none_of(vehicles.begin(), vehicles.end(),
                         [&](const vehicles::Vehicle* vehicle) { return vehicle->geofenceExists(typed); }))
            break;
        bss::AnApplication::messageWarning(tr("Tracking"), tr("Enter unique geofence name."), QMessageBox::Ok);
    }
    for (vehicles::Vehicle* vehicle : vehicles) {
        vehicle->addGeofence(edited.front());
        emit vehicleGeofenceChanged(vehicle);
    }
}

void VehicleGeofences::geofenceManage()
{
    const std::vector<vehicles::Vehicle*> vehicles = selectedVehicles();
    if (vehicles.size() != 1) {
        inform(tr("One vehicle must be selected"));
        return;
    }
    vehicles::Vehicle* vehicle = vehicles.front();
    // A copy, so leaving the dialog in any way but OK drops all edits and deletions.
    std::vector<vehicles::Vehicle::Geofence> edited = vehicle->geofences();
    if (edited.empty()) {
        inform(tr("No geofences to manage"));
        return;
    }
    VehicleGeofenceDlg dialog(m_pTrackerSubsystem, &edited, false, bss::AnApplication::mainWindow());
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        // The block lasts to the end of the try body. It also ends when setGeofences() or a
        // receiver of the signal throws, before the handler runs.
        const MapBlock<VehicleGeofences> block(*this);
        vehicle->setGeofences(edited);
        emit vehicleGeofenceChanged(vehicle);
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
}

void VehicleGeofences::userObjectEdited(string profileName, uint userObjectID, bool bAdded, bool bDeleted)
{
    if (!m_pGeofenceProfile || profileName != kProfileName)
        return;
    VehiclesManagerQt* manager = m_pTrackerSubsystem->vehiclesManager();
    if (!manager)
        return;
    const unsigned id = userObjectID;
    // The owner is looked up while it still has the geofence; after removeGeofence() the id would
    // no longer lead to it.
    vehicles::Vehicle* vehicle = manager->findVehicle(&hasGeofenceId, &id);
    if (!vehicle)
        return;
    if (bAdded && bDeleted) {
        // The object's attributes were edited: only its status counts.
        kanagom::usrObjectLoose filter;
        filter.attr("_profile") = kProfileName;
        *filter.attp("_id") = id;
        const std::vector<kanagom::usrObject> found = m_pTrackerSubsystem->app().tube()->fetch(filter);
        if (!found.empty()) {
            const bool enabled = user_entity::read(&found.front(), "status", 2) == 2;
            for (const vehicles::Vehicle::Geofence& geofence : vehicle->geofences()) {
                // The object is known by its id, but the vehicle switches geofences by name. The
                // loop stops right after the call, so it does not go on over a list the call may
                // have changed.
                if (geofence.id == id) {
                    vehicle->setGeofenceEnabled(geofence.name, enabled);
                    break;
                }
            }
        }
    } else if (bDeleted) {
        vehicle->removeGeofence(id);
    }
    // Each path that found a vehicle comes here, including an edit whose object was not fetched; a
    // return added in between would skip the unlock and the signal.
    vehicle->unlockDeletion();
    emit vehicleGeofenceChanged(vehicle);
}

} // namespace tracker
