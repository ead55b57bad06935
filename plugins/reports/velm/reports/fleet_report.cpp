/*
 * Compares vehicles by the journeys they made on each day. After a list of the vehicles,
 * forEachDay calls writeDay with the day's window; it writes one row per vehicle that has a
 * journey there and adds the sums from dayTotals to m_totals. The entries of m_totals stand in the
 * order of the vehicles, so they must be made before the first day, and the closing summary can be
 * written only after the last.
 */
#include "velm/reports/fleet_report.h"

#include "velm/settings.h"
#include "widgets/qt_date_time.h"

namespace reporter_velm {

FleetReport::FleetReport(ReporterVelm* reporter, const QString& fileName) : AReport(reporter, fileName) {}

FleetReport::~FleetReport() = default;

bool FleetReport::generate(std::vector<reporter::ReportedVehicle> vehicles)
{
    const Settings& s = settings();
    const QDate first = s.m_from.date();
    const QDate last = s.m_to.date();
    // One step per day, both ends included: from the 1st to the 3rd daysTo gives 2, so the maximum
    // is 3.
    createProgress(static_cast<int>(first.daysTo(last) + 1));
    pump();
    m_totals.assign(vehicles.size(), Totals());
    if (!begin(false))
        return false;
    writeVehicles(vehicles);
    forEachDay([&](const QDate& day, const QTime& from, const QTime& to) { writeDay(vehicles, day, from, to); });
    m_stream << "<p>&nbsp;</p>\n<h3>" << QObject::tr("Report summary") << "</h3>\n"
             << tableStart() << "<tr bgcolor=\"SteelBlue\" style=\"color:#fff;\">" << headerCell(QObject::tr("Vehicle"))
             << numberHeaderCell(QObject::tr("Distance travelled")) << numberHeaderCell(QObject::tr("Total driving time"))
             << numberHeaderCell(QObject::tr("Total pause time")) << "</tr>\n";
    RowClass rows;
    for (std::size_t i = 0; i < vehicles.size(); ++i)
        m_stream << "<tr " << rows.next() << ">" << cell(html(vehicles[i].vehicleName()))
                 << numberCell(distanceText(m_totals[i].distance)) << numberCell(durationText(m_totals[i].drivingTime))
                 << numberCell(durationText(m_totals[i].pauseTime)) << "</tr>\n";
    m_stream << "</table>\n";
    return finish();
}

void FleetReport::writeDay(const std::vector<reporter::ReportedVehicle>& vehicles, const QDate& day, const QTime& from,
                           const QTime& to)
{
    const Settings& s = settings();
    const velm::DateTime start = velm::dateTimeQt2Velm(QDateTime(day, from));
    const velm::DateTime end = velm::dateTimeQt2Velm(QDateTime(day, to));
    // All vehicles are read before anything is written, because a day on which nobody drove gets
    // neither box nor table. Vehicles without journeys keep an empty entry, so the index still
    // fits vehicles and m_totals.
    std::vector<std::vector<vehicles::VehicleJourney>> journeys;
    bool anyone = false;
    for (const reporter::ReportedVehicle& vehicle : vehicles) {
        journeys.push_back(vehicle.journeys(start, end, s.m_separator));
        anyone = anyone || !journeys.back().empty();
    }
    if (!anyone)
        return;
    writeDayBox(day);
    m_stream << tableStart() << "<tr bgcolor=\"SteelBlue\" style=\"color:#fff;\">" << headerCell(QObject::tr("Vehicle"))
             << headerCell(QObject::tr("Driver")) << headerCell(QObject::tr("Actual start time"))
             << headerCell(QObject::tr("Actual finish time")) << numberHeaderCell(QObject::tr("Distance"))
             << numberHeaderCell(QObject::tr("Driving time")) << numberHeaderCell(QObject::tr("Pause")) << "</tr>\n";
    RowClass rows;
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
        const std::vector<vehicles::VehicleJourney>& list = journeys[i];
        if (list.empty())
            continue;
        std::wstring driver;
        vehicles[i].vehicleProperty(L"__DRIVER", nullptr, &driver);
        const Totals totals = dayTotals(list, velm::dateQt2Velm(day));
        m_totals[i].distance += totals.distance;
        m_totals[i].drivingTime += totals.drivingTime;
        m_totals[i].pauseTime += totals.pauseTime;
        // Start and finish come from the whole list, the sums only from the journeys dayTotals
        // counted. A journey from 23:40 to 0:20 therefore shows 23:40 as the start in the second
        // day's row too.
        m_stream << "<tr " << rows.next() << ">" << cell(html(vehicles[i].vehicleName())) << cell(html(driver))
                 << cell(timeText(list.front().start().time())) << cell(timeText(list.back().end().time()))
                 << numberCell(distanceText(totals.distance)) << numberCell(durationText(totals.drivingTime))
                 << numberCell(durationText(totals.pauseTime)) << "</tr>\n";
    }
    m_stream << "</table>\n";
}

FleetReport::Totals FleetReport::dayTotals(const std::vector<vehicles::VehicleJourney>& journeys,
                                           const velm::Date& day) const
{
    Totals totals;
    for (std::size_t j = 0; j < journeys.size(); ++j) {
        const vehicles::VehicleJourney& journey = journeys[j];
        // A journey from the day before belongs to that day's sums.
        if (!acceptJourney(journey, nullptr) || journey.start().date() != day)
            continue;
        totals.distance += journey.length();
        totals.drivingTime += journey.time();
        // The previous journey is taken from the whole list, counted or not. After one over
        // midnight that ended at 0:20, a start at 7:00 gives a pause of 6:40:00 on the new day.
        // The first journey has no predecessor here, so a night spent standing adds nothing.
        if (j > 0)
            totals.pauseTime += static_cast<unsigned>(std::max(0, moment(journey.start()) - moment(journeys[j - 1].end())));
    }
    return totals;
}

} // namespace reporter_velm
