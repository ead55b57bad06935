#pragma once

// A report plug-in's reporter for the tracker's tests: two reports, and a journal of the
// requests it was given.

#include "reporting/a_reporter.h"
#include "reporting/reported_vehicle.h"
#include "vehicles/vehicle.h"

#include <vector>

namespace tracker_test {

class FakeReporter : public reporter::AReporter {
public:
    using reporter::AReporter::AReporter;

    std::vector<std::wstring> reports() const override { return {L"First fake report", L"Second fake report"}; }
    const QString reportId() const override { return QStringLiteral("fake"); }
    void doReport(unsigned reportIndex, std::vector<reporter::ReportedVehicle> vehicles,
                  const vehicles::JourneySeparator&, const ReportSettings& settings) override
    {
        std::size_t waiting = 0;
        for (const reporter::ReportedVehicle& vehicle : vehicles)
            waiting += vehicle.vehicle()->hasUnmergedVhlData() ? 1 : 0;
        requests.push_back({reportIndex, vehicles.size(), settings.hidePrivateJourneys, waiting});
    }

    struct Request {
        unsigned index;
        std::size_t vehicles;
        bool hidePrivate;
        // The vehicles handed over with positions still in their downloads, unseen by a report.
        std::size_t waiting;
    };
    std::vector<Request> requests;
};

} // namespace tracker_test
