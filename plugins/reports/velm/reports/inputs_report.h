#pragma once

// Report 3, "Inputs report": when the two digital inputs changed during the journeys of the
// period, per vehicle either a table per input with a row for each interval in which it was on,
// or one table with a row for each position at which either input changed. The tables start and
// end at the first and last journey that the filter accepts, and an input still on when the period
// ends gets a row without an end. Each vehicle's tables
// are walked twice: once to collect the positions whose addresses the rows show (one question to
// the host per vehicle), once to write the rows.

#include "velm/reports/a_report.h"

namespace reporter_velm {

class InputsReport : public AReport {
public:
    InputsReport(ReporterVelm* reporter, const QString& fileName);
    ~InputsReport() override;

    bool generate(std::vector<reporter::ReportedVehicle> vehicles) override;

private:
    // A vehicle's journeys of the period with the positions of the accepted ones inside the period.
    struct Journeys {
        std::vector<vehicles::VehicleJourney> all;
        std::vector<std::vector<vhl::VhlData>> counted;
        // The first and last journeys the filter accepts; kNone when it accepts none.
        static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        std::size_t firstAccepted = kNone;
        std::size_t lastAccepted = kNone;
    };

    void body(const Journeys& journeys, bool writing);
    void inputTable(int input, const Journeys& journeys, bool writing);
    void combinedTable(const Journeys& journeys, bool writing);
    // In the collecting pass appends the position; in the writing pass returns its address.
    QString place(const vhl::VhlData& position, bool writing);
    QString yellowRow(unsigned state1, unsigned state2, const vhl::VhlData& position, bool writing);
    void journeyDone(bool writing);

    std::vector<vhl::VhlData> m_positions;
    std::vector<std::wstring> m_addresses;
    std::size_t m_addressIndex = 0;
};

} // namespace reporter_velm
