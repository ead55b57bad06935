#pragma once

// Report 99, "Location report": which vehicles were near a point of the map, and when. For every
// day of the period one table of the moments at which a vehicle entered or left the circle of the
// chosen radius around the point, in order of time, with the address of each moment. A day's
// window is cut by the period at both ends, also when the period lies within one day, and only
// positions inside the window count.

#include "velm/reports/a_report.h"

#include "common/tm_point.h"

namespace reporter_velm {

class NearestReport : public AReport {
public:
    NearestReport(ReporterVelm* reporter, const QString& fileName, int x, int y);
    ~NearestReport() override;

    bool generate(std::vector<reporter::ReportedVehicle> vehicles) override;

private:
    struct ZoneEvent {
        QString location;
        velm::Time time;
        bool entered;
    };
    struct VehicleDay {
        std::vector<ZoneEvent> events;
        QString name;
    };

    void writeDay(const std::vector<reporter::ReportedVehicle>& vehicles, const QDate& day, const QTime& from,
                  const QTime& to);
    VehicleDay zoneEvents(const reporter::ReportedVehicle& vehicle, const velm::DateTime& start,
                          const velm::DateTime& end);

    TmPoint<int> m_point;
};

} // namespace reporter_velm
