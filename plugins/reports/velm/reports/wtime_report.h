#pragma once

// Report 4, "Working time directive": checks each vehicle's journeys against the working hours,
// the lunch break and the mandatory breaks of the settings and lists the offences: driving in the
// free time ("Moving"), standing in the working time ("Idling"), and stretches of driving longer
// than allowed without a long enough break. The period is cut at the working hours' and lunch
// break's boundaries into intervals that alternate between free and working time; the first is
// free when the period begins outside the working hours or inside the lunch break.

#include "velm/reports/a_report.h"

namespace reporter_velm {

class WTimeReport : public AReport {
public:
    WTimeReport(ReporterVelm* reporter, const QString& fileName);
    ~WTimeReport() override;

    bool generate(std::vector<reporter::ReportedVehicle> vehicles) override;

    // The boundaries of the free and working intervals of the period, and whether the first
    // interval is working time.
    std::vector<velm::DateTime> boundaries() const;
    bool startsWorking() const;

private:
    void writeVehicleBody(const reporter::ReportedVehicle& vehicle);
    // Both take the vehicle's journeys of the whole period and pick those of each interval or day.
    void writeIntervals(const std::vector<vehicles::VehicleJourney>& periodJourneys);
    void writeMandatoryBreaks(const std::vector<vehicles::VehicleJourney>& periodJourneys);
    void writeDelict(const velm::DateTime& start, velm::DateTime end, const QString& reason);
    void writeStretch(const velm::DateTime& start, const velm::DateTime& end);
    QString nextShade();

    bool m_white = true;
};

} // namespace reporter_velm
