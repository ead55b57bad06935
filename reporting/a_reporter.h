#pragma once

// The interface of a report plug-in: one reporter object per library whose file name begins
// with "rpt", made by its export createReporterClass and deleted by the host through the virtual
// destructor (or by the library's destroyReporterClass). A reporter lists its reports by index,
// names itself with a short id, and makes report N for a list of vehicles, modally, in the
// calling thread (the GUI thread).
//
// It keeps what the host gives at creation: the unit converter for the texts of distances and
// speeds, and two callbacks with their context, through which it asks the host for the addresses
// of positions and for a vehicle's current position (which may take long: the host may locate
// the vehicle first). Header only: each report plug-in compiles it in.

#include "reporting/reported_vehicle.h"
#include "vehicles/vehicle_journey.h"
#include "vhl/vhl_data.h"

#include <QString>

#include <string>
#include <vector>

namespace velm {
class UnitConvertor;
}
namespace vehicles {
class Vehicle;
}

namespace reporter {

// Appends exactly one address per position, in their order; an unknown address is empty.
using AddressCallback = void (*)(const std::vector<vhl::VhlData>& positions, std::vector<std::wstring>& addresses,
                                 void* context);
// Fills the vehicle's current record; false when there is none, or it lacks a valid coordinate,
// date or time.
using VehicleDataCallback = bool (*)(vehicles::Vehicle& vehicle, vhl::VhlData& data, void* context);

class AReporter {
public:
    struct ReportSettings {
        // Journeys that the separator marks private are left out.
        bool hidePrivateJourneys = false;
    };

    AReporter(const velm::UnitConvertor& units, AddressCallback addressCallback,
              VehicleDataCallback vehicleDataCallback, void* context)
        : m_units(&units), m_addressCallback(addressCallback), m_vehicleDataCallback(vehicleDataCallback),
          m_context(context)
    {
    }
    AReporter(const AReporter&) = delete;
    AReporter& operator=(const AReporter&) = delete;
    virtual ~AReporter() = default;

    // The names of the reports, in index order.
    virtual std::vector<std::wstring> reports() const = 0;
    // A short id of the reporter ("default" for the tracker's built-in one).
    virtual QString reportId() const = 0;
    // Makes the report of that index for the vehicles.
    virtual void doReport(unsigned reportIndex, std::vector<ReportedVehicle> vehicles,
                          const vehicles::JourneySeparator& separator, const ReportSettings& settings) = 0;

    // One address per position through the host, or nothing without an address callback.
    std::vector<std::wstring> addresses(const std::vector<vhl::VhlData>& positions) const
    {
        std::vector<std::wstring> result;
        if (m_addressCallback)
            m_addressCallback(positions, result, m_context);
        return result;
    }
    // The vehicle's current record through the host; false without a callback.
    bool vehicleData(vehicles::Vehicle& vehicle, vhl::VhlData& data) const
    {
        return m_vehicleDataCallback && m_vehicleDataCallback(vehicle, data, m_context);
    }

    const velm::UnitConvertor* m_units;
    AddressCallback m_addressCallback;
    VehicleDataCallback m_vehicleDataCallback;
    void* m_context;
};

} // namespace reporter

// The pair that every report plug-in exports. destroyReporterClass ignores null.
extern "C" {
__attribute__((visibility("default"))) reporter::AReporter*
createReporterClass(const velm::UnitConvertor& units, reporter::AddressCallback addressCallback,
                    reporter::VehicleDataCallback vehicleDataCallback, void* context);
__attribute__((visibility("default"))) void destroyReporterClass(reporter::AReporter* reporter);
}
