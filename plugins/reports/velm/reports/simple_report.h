#pragma once

// Report 0, "Simple journey report": for each vehicle one row per journey of the period (date,
// pause before it, start and stop with their addresses, duration, GPS or tachometer distance or
// both, average speed, optionally the inputs) and a summary of the vehicle's totals. A journey
// over midnight takes two rows. The average speed of the summary is the mean of the listed
// journeys' average speeds.

#include "velm/reports/a_report.h"

namespace reporter_velm {

class SimpleReport : public AReport {
public:
    SimpleReport(ReporterVelm* reporter, const QString& fileName);
    ~SimpleReport() override;

    bool generate(std::vector<reporter::ReportedVehicle> vehicles) override;

private:
    void writeJourneys(const std::vector<vehicles::VehicleJourney>& journeys);
    void writeHeader();
    void writeJourney(const vehicles::VehicleJourney& journey, const QString& pauseText, const QString& rowClass,
                      JourneyTotals& totals);

    std::vector<std::wstring> m_addresses;
    std::size_t m_addressIndex = 0;
    double m_tachometerFactor = 0;
    double m_tachometerReading = 0;
    velm::Date m_lastDate;
};

} // namespace reporter_velm
