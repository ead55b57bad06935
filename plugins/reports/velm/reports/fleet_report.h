#pragma once

// Report 2, "Group report": compares vehicles day by day. For every day of the period on which a
// vehicle drove, a table with a row per vehicle that drove (driver, first start, last finish,
// distance, driving time, pause time), and at the end each vehicle's totals. A journey over
// midnight shows in the rows of both days but counts only on the day it started.

#include "velm/reports/a_report.h"

namespace reporter_velm {

class FleetReport : public AReport {
public:
    FleetReport(ReporterVelm* reporter, const QString& fileName);
    ~FleetReport() override;

    bool generate(std::vector<reporter::ReportedVehicle> vehicles) override;

private:
    struct Totals {
        unsigned drivingTime = 0;
        unsigned pauseTime = 0;
        unsigned distance = 0;
    };

    void writeDay(const std::vector<reporter::ReportedVehicle>& vehicles, const QDate& day, const QTime& from,
                  const QTime& to);
    Totals dayTotals(const std::vector<vehicles::VehicleJourney>& journeys, const velm::Date& day) const;

    std::vector<Totals> m_totals;
};

} // namespace reporter_velm
