#pragma once

// The tracker's own journey reporter, which needs no plug-in file: the journeys of the selected
// vehicles written into one plain text file in one of three layouts (a ';' table, a journey list
// with pauses and summaries, and a list of stretches of equal address in fixed columns), in the
// system locale's encoding with CR LF line ends. It always comes last among the reporters.

#include "reporting/a_reporter.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QTime>

namespace tracker {

class DefaultReporter : public QObject, public reporter::AReporter {
    Q_OBJECT

public:
    DefaultReporter(const velm::UnitConvertor& units, reporter::AddressCallback addressCallback,
                    reporter::VehicleDataCallback vehicleDataCallback, void* context);
    ~DefaultReporter() override;

    std::vector<std::wstring> reports() const override;
    const QString reportId() const override;
    void doReport(unsigned reportIndex, std::vector<reporter::ReportedVehicle> vehicles,
                  const vehicles::JourneySeparator& separator, const ReportSettings& settings) override;

    // The locale of dates and times in the reports: the system's unless a test fixes one.
    static void setLocale(const QLocale& locale);
    // Whole seconds as "h:mm hr:min", from a day on "d days, h:mm hr:min".
    static QString durationText(unsigned seconds);

private:
    struct Output;
    class Steps;

    void reportCsv(bool header, Output& out, const reporter::ReportedVehicle& vehicle,
                   const std::vector<vehicles::VehicleJourney>& journeys, const ReportSettings& settings);
    void reportText(bool header, Output& out, const reporter::ReportedVehicle& vehicle,
                    const std::vector<vehicles::VehicleJourney>& journeys, const ReportSettings& settings);
    void reportDetailed(bool header, Output& out, const reporter::ReportedVehicle& vehicle,
                        const std::vector<vehicles::VehicleJourney>& journeys, const ReportSettings& settings);
    static void writeColumns(Output& out, const QStringList& texts);
    void writePositionLine(Output& out, const QDateTime& time, unsigned metres, unsigned kmh,
                           const QString& address) const;
    QString positionAddress(const vhl::VhlData& position) const;
    QString distance(double metres) const;
    QString speed(double kmh) const;
    static QString property(const reporter::ReportedVehicle& vehicle, const wchar_t* id);
    static QString localeDate(const QDate& date);
    static QString localeTime(const QTime& time);
};

} // namespace tracker
