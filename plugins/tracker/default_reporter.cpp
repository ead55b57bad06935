#include "plugins/tracker/default_reporter.h"

namespace tracker {

DefaultReporter::DefaultReporter(const velm::UnitConvertor& units, reporter::AddressCallback addressCallback,
                                 reporter::VehicleDataCallback vehicleDataCallback, void* context)
    : QObject(nullptr), reporter::AReporter(units, addressCallback, vehicleDataCallback, context)
{
}

DefaultReporter::~DefaultReporter() = default;

std::vector<std::wstring> DefaultReporter::reports() const
{
    return {tr("CSV report").toStdWString(), tr("Default report - text").toStdWString(),
            tr("Detailed report - text").toStdWString()};
}

QString DefaultReporter::reportId() const
{
    return QStringLiteral("default");
}

void DefaultReporter::doReport(unsigned, std::vector<reporter::ReportedVehicle>, const vehicles::JourneySeparator&,
                               const ReportSettings&)
{
}

} // namespace tracker
