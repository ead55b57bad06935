#pragma once

// Report 5, "Idling report": for each vehicle the times it stood still in the period (before its
// first journey, between journeys and after the last one) with their start, end, place and
// duration. Journeys are cut by the separator, whose gap is the wizard's idle limit, and short
// journeys count too.

#include "velm/reports/a_report.h"

namespace reporter_velm {

class IdlingReport : public AReport {
public:
    IdlingReport(ReporterVelm* reporter, const QString& fileName);
    ~IdlingReport() override;

    bool generate(std::vector<reporter::ReportedVehicle> vehicles) override;

private:
    void writeStops(const reporter::ReportedVehicle& vehicle);
    void writeStop(const velm::DateTime& start, const velm::DateTime& end, const QString& arrival,
                   const QString& leaving, RowClass& rows);
    QString addressOf(const vhl::VhlData& position) const;
};

} // namespace reporter_velm
