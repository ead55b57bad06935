#pragma once

// A report plug-in's reporter for the tracker's tests: two reports, and a journal of the
// requests it was given.

#include "reporting/a_reporter.h"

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
        requests.push_back({reportIndex, vehicles.size(), settings.hidePrivateJourneys});
    }

    struct Request {
        unsigned index;
        std::size_t vehicles;
        bool hidePrivate;
    };
    std::vector<Request> requests;
};

} // namespace tracker_test
