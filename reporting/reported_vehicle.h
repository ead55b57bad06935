#pragma once

// A read-only view of one vehicle for report writers: name, group, properties, and the journeys
// between two local dates or moments with their positions in local time. The history stays in
// UTC in the day files; this view turns it into local time and joins journeys that cross
// midnight in either time zone. Copies are cheap (the vehicle is not owned); a view is valid as
// long as its vehicle exists.

#include "common/rovenna_export.h"
#include "common/date_time.h"
#include "vehicles/vehicle_journey.h"

#include <string>
#include <vector>

namespace vehicles {
class Vehicle;
}

namespace reporter {

class ROVENNA_EXPORT ReportedVehicle {
public:
    explicit ReportedVehicle(vehicles::Vehicle* vehicle) : m_pVehicle(vehicle) {}

    // The vehicle itself, for the host's callbacks that take it.
    vehicles::Vehicle* vehicle() const { return m_pVehicle; }
    std::wstring vehicleName() const;
    std::wstring vehicleGroup() const;
    std::vector<std::wstring> vehiclePropertiesIDs() const;
    // False when the vehicle has no such property; each pointer may be null.
    bool vehicleProperty(const std::wstring& id, std::wstring* name, std::wstring* value) const;

    // The journeys that touch the local range, in time order, their ends in local time; those
    // shorter than the separator's minimum duration or length are left out.
    std::vector<vehicles::VehicleJourney> journeys(const velm::DateTime& from, const velm::DateTime& to,
                                                   const vehicles::JourneySeparator& separator) const;
    // From 00:00:00 on the first date to 23:59:59 on the second, local time.
    std::vector<vehicles::VehicleJourney> journeys(const velm::Date& from, const velm::Date& to,
                                                   const vehicles::JourneySeparator& separator) const;
    // The positions of a journey that journeys() gave, in local time.
    std::vector<vhl::VhlData> journeyPositions(const vehicles::VehicleJourney& journey, bool hidePrivate) const;

private:
    std::vector<vehicles::VehicleJourney> journeysInternal(const velm::DateTime& from, const velm::DateTime& to,
                                                           const vehicles::JourneySeparator& separator) const;

    vehicles::Vehicle* m_pVehicle;
};

} // namespace reporter
