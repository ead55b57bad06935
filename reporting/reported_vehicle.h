#pragma once

// A read-only view of one vehicle for report writers: name, group, properties, and the journeys
// between two local dates or moments with their positions in local time. The history stays in
// UTC in the day files; this view turns it into local time and joins journeys that cross
// midnight in either time zone. Copies are cheap (the vehicle is not owned); a view is valid as
// long as its vehicle exists.
//
// A view is made for one request, whose reports ask for overlapping ranges (the whole period, then
// each week or day of it): each day's journeys are cut from the day file once and kept with the
// view and its copies, so later ranges read none of those days again and see the history as it
// was when the day was first read.

#include "common/rovenna_export.h"
#include "common/date_time.h"
#include "vehicles/vehicle_journey.h"

#include <memory>
#include <string>
#include <vector>

namespace vehicles {
class Vehicle;
}

namespace reporter {

class ROVENNA_EXPORT ReportedVehicle {
public:
    explicit ReportedVehicle(vehicles::Vehicle* vehicle);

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
    // The day's journeys, their ends in local time, from the days read or the day file.
    std::vector<vehicles::VehicleJourney> dayJourneys(const velm::Date& day,
                                                      const vehicles::JourneySeparator& separator) const;

    struct ReadDays;
    vehicles::Vehicle* m_pVehicle;
    std::shared_ptr<ReadDays> m_pReadDays;
};

} // namespace reporter
