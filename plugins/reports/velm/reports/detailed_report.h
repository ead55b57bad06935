#pragma once

// Report 1, "Detailed journey report": for each vehicle one table per journey of the period with
// a row for every recorded position inside the period (Start and End marks, time of day, address,
// speed, the distance driven so far from GPS, as an estimated tachometer reading, or both, and
// optionally the inputs), a coloured row opening each new date, a closing row with the journey's
// time, length and average speed, the pause before it, and a summary of the vehicle's totals.
// Distances add the great-circle steps between positions with a measured speed above 0. The
// summary's average speed is the mean of the listed journeys' average speeds.

#include "velm/reports/a_report.h"

#include <span>

namespace reporter_velm {

class DetailedReport : public AReport {
public:
    DetailedReport(ReporterVelm* reporter, const QString& fileName);
    ~DetailedReport() override;

    bool generate(std::vector<reporter::ReportedVehicle> vehicles) override;

private:
    // A listed journey, its positions read once for the addresses and the table: a journey wholly
    // inside the period has its run of the listed positions, one that crosses the period's ends
    // keeps all of its own.
    struct ListedJourney {
        vehicles::VehicleJourney journey;
        std::vector<vhl::VhlData> own;
        std::size_t first = 0;
        std::size_t count = 0;
    };
    std::span<const vhl::VhlData> positionsOf(const ListedJourney& item) const;

    bool inPeriod(const vhl::VhlData& position) const;
    // The vehicle's journeys (none: the vehicle has none in the period) and the listed ones.
    void writeJourneys(const std::vector<vehicles::VehicleJourney>& journeys, const std::vector<ListedJourney>& listed);
    // Writes one journey's table; returns the metres driven inside the period.
    unsigned writeJourney(const vehicles::VehicleJourney& journey, std::span<const vhl::VhlData> positions,
                          const QString& pauseText);
    int columnSpan() const;

    velm::DateTime m_from;
    velm::DateTime m_to;
    // Every listed position inside the period, in the order of the rows: one copy of a year's
    // positions, as each new page costs.
    std::vector<vhl::VhlData> m_listed;
    std::vector<std::wstring> m_addresses;
    // What an address the host left empty shows, escaped as a given one: a year has hundreds of
    // thousands, and a copy of the text in each entry would cost more than the rest of its row.
    QString m_unknownAddress;
    std::size_t m_addressIndex = 0;
    double m_tachometerFactor = 0;
    double m_tachometerReading = 0;
    velm::Date m_lastDate;
};

} // namespace reporter_velm
