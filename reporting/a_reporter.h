#pragma once

// The interface of report plug-ins. The tracker loads every library of the program folder whose
// name begins with "rpt", resolves its two exports (C linkage) and keeps one reporter per library
// for the rest of the run: it lists the reporter's reports in its menu and asks it for report N
// of the selected vehicles. A reporter keeps what the host gave at creation (the unit converter,
// two callbacks and their context) and is otherwise stateless.
//
// The callbacks are plain function pointers called in the GUI thread:
// - AddressCallback appends exactly one address per position, in the order of the positions (an
//   empty text where it knows none);
// - VehicleDataCallback fills the vehicle's current record and answers true, or false when there
//   is none or it lacks a valid coordinate, date or time; it may take long (it may locate first).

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

using AddressCallback = void (*)(const std::vector<vhl::VhlData>& positions, std::vector<std::wstring>& addresses,
                                 void* context);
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
    virtual ~AReporter() = default;
    AReporter(const AReporter&) = delete;
    AReporter& operator=(const AReporter&) = delete;

    // The names of the reports, in menu order; doReport takes an index into this list.
    virtual std::vector<std::wstring> reports() const = 0;
    // A short identifier of the reporter ("VELM" for the journey reports).
    virtual const QString reportId() const = 0;
    // Makes the report, modally, in the calling (GUI) thread.
    virtual void doReport(unsigned reportIndex, std::vector<ReportedVehicle> vehicles,
                          const vehicles::JourneySeparator& separator, const ReportSettings& settings) = 0;

    // One address per position, in order; empty when the host gave no callback.
    std::vector<std::wstring> addresses(const std::vector<vhl::VhlData>& positions) const
    {
        std::vector<std::wstring> result;
        if (m_addressCallback)
            m_addressCallback(positions, result, m_context);
        return result;
    }
    // The vehicle's current record; false when the host gave no callback or knows none.
    bool vehicleData(vehicles::Vehicle& vehicle, vhl::VhlData& data) const
    {
        return m_vehicleDataCallback && m_vehicleDataCallback(vehicle, data, m_context);
    }
    const velm::UnitConvertor& units() const { return *m_units; }

protected:
    const velm::UnitConvertor* m_units;
    AddressCallback m_addressCallback;
    VehicleDataCallback m_vehicleDataCallback;
    void* m_context;
};

// The exports of every report plug-in, resolved by these names.
using CreateReporterFunction = AReporter* (*)(const velm::UnitConvertor& units, AddressCallback addressCallback,
                                              VehicleDataCallback vehicleDataCallback, void* context);
using DestroyReporterFunction = void (*)(AReporter* reporter);
inline constexpr const char* kCreateReporterExport = "createReporterClass";
inline constexpr const char* kDestroyReporterExport = "destroyReporterClass";

} // namespace reporter
