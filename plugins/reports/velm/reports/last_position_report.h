#pragma once

// Report 7, "Last position report": where and when each vehicle was last seen: a row per vehicle
// with its name, driver, the time since its last position, that position's date and time and its
// address, coloured by the age of the position through the settings' age colours. The positions
// come from the host's vehicle-data callback (history records, in UTC, shown in local time); a
// vehicle without one gets a row without a time.

#include "velm/reports/a_report.h"

#include <QColor>

namespace reporter_velm {

class LastPositionReport : public AReport {
public:
    LastPositionReport(ReporterVelm* reporter, const QString& fileName);
    ~LastPositionReport() override;

    bool generate(std::vector<reporter::ReportedVehicle> vehicles) override;

    // "%1 day(s) %2 hour(s) %3 minute(s)" and its shorter forms, from seconds.
    static QString ageText(int seconds);
    // The colour of the entry with the greatest age (hours) not above the position's age; white
    // when there is none.
    static QColor ageColour(int seconds, const std::vector<std::pair<int, QColor>>& ageColours);

private:
    struct Entry {
        QString location;
        // Local time; invalid when the vehicle has no position.
        velm::DateTime lastSeen;
        QString driver;
        QString vehicle;
    };

    void sortEntries(std::vector<Entry>& entries) const;
    // The first three columns in the order of the sort: its key first.
    QString sortedColumns(const QString& since, const QString& vehicle, const QString& driver) const;
    void writeEntry(const Entry& entry, const velm::DateTime& now);
};

} // namespace reporter_velm
