#pragma once

// The tracker's own journey reporter, which needs no plug-in file: the journeys of the selected
// vehicles written into one plain text file in one of three layouts (a ';' table, a journey list
// with pauses and summaries, and a list of stretches of equal address in fixed columns), in the
// system locale's encoding with CR LF line ends. It always comes last among the reporters.

#include "reporting/a_reporter.h"

#include <QObject>

namespace tracker {

class DefaultReporter : public QObject, public reporter::AReporter {
    Q_OBJECT

public:
    DefaultReporter(const velm::UnitConvertor& units, reporter::AddressCallback addressCallback,
                    reporter::VehicleDataCallback vehicleDataCallback, void* context);
    ~DefaultReporter() override;

    std::vector<std::wstring> reports() const override;
    QString reportId() const override;
    void doReport(unsigned reportIndex, std::vector<reporter::ReportedVehicle> vehicles,
                  const vehicles::JourneySeparator& separator, const ReportSettings& settings) override;
};

} // namespace tracker
