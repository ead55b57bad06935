/*
 * Turns each vehicle's journeys into a table of the gaps around them, one row per stop. generate
 * sets up the progress, starts the page with begin and lets forEachVehicle run writeStops, which
 * fetches the journeys and hands the gaps to writeStop for formatting. Addresses come from
 * addressOf, one lookup per position. Cancelling ends the loops early.
 */
#include "velm/reports/idling_report.h"

#include "velm/settings.h"
#include "widgets/qt_date_time.h"

namespace reporter_velm {

IdlingReport::IdlingReport(ReporterVelm* reporter, const QString& fileName) : AReport(reporter, fileName) {}

IdlingReport::~IdlingReport() = default;

bool IdlingReport::generate(std::vector<reporter::ReportedVehicle> vehicles)
{
    createProgress(2 * static_cast<int>(vehicles.size()));
    settings().m_ignoreShortJourneys = false;
    pump();
    if (!begin(false))
        return false;
    forEachVehicle(vehicles, [&](std::size_t v) { writeStops(vehicles[v]); });
    return finish();
}

QString IdlingReport::addressOf(const vhl::VhlData& position) const
{
    const std::vector<std::wstring> found = addressesOf({position});
    return found.empty() ? QString() : html(found.front());
}

void IdlingReport::writeStops(const reporter::ReportedVehicle& vehicle)
{
    const Settings& s = settings();
    const velm::DateTime from = velm::dateTimeQt2Velm(s.m_from);
    const velm::DateTime to = velm::dateTimeQt2Velm(s.m_to);
    const std::vector<vehicles::VehicleJourney> journeys = vehicle.journeys(from, to, s.m_separator);
    bool anyAccepted = false;
    for (const vehicles::VehicleJourney& journey : journeys) {
        if (cancelled())
            break;
        if (acceptJourney(journey, nullptr)) {
            anyAccepted = true;
            break;
        }
    }
    // Past this check there is at least one journey, so front() and back() below are valid.
    if (!anyAccepted || cancelled()) {
        m_stream << "<b>" << QObject::tr("There are no journeys in specified time range.") << "</b>\n";
        return;
    }
    m_stream << tableStart() << "<tr bgcolor=\"SteelBlue\" style=\"color:#fff;\">" << headerCell(QObject::tr("Start"))
             << headerCell(QObject::tr("Stop")) << headerCell(QObject::tr("Location"))
             << numberHeaderCell(QObject::tr("Duration")) << "</tr>\n";
    RowClass rows;
    const vehicles::VehicleJourney& first = journeys.front();
    // The arrival lies outside the period, so only the place of leaving is passed.
    if (from < moment(first.start()) && acceptJourney(first, nullptr))
        writeStop(from, moment(first.start()), QString(), addressOf(first.start()), rows);
    // Only the journey before a stop is tested, not the one after it. Journeys 08:00-09:00,
    // 10:00-11:00 and 13:00-14:00 give the stops 09:00-10:00 and 11:00-13:00.
    for (std::size_t j = 0; j + 1 < journeys.size() && !cancelled(); ++j) {
        if (!acceptJourney(journeys[j], nullptr))
            continue;
        const vehicles::VehicleJourney& next = journeys[j + 1];
        writeStop(moment(journeys[j].end()), moment(next.start()), addressOf(journeys[j].end()),
                  addressOf(next.start()), rows);
    }
    const vehicles::VehicleJourney& last = journeys.back();
    if (moment(last.end()) < to && acceptJourney(last, nullptr))
        writeStop(moment(last.end()), to, QString(), addressOf(last.end()), rows);
    m_stream << "</table>\n";
}

void IdlingReport::writeStop(const velm::DateTime& start, const velm::DateTime& end, const QString& arrival,
                             const QString& leaving, RowClass& rows)
{
    // Both places appear only when known and different: A and B give A/B, A and A give A.
    // Otherwise leaving alone is shown, which is why the last stop passes its address as leaving.
    const QString location = !arrival.isEmpty() && !leaving.isEmpty() && arrival != leaving
                                 ? arrival + QLatin1Char('/') + leaving
                                 : leaving;
    // Clamped before the cast, since a negative difference would wrap to a huge unsigned duration.
    m_stream << "<tr " << rows.next() << ">" << cell(dateTimeText(start)) << cell(dateTimeText(end)) << cell(location)
             << numberCell(durationText(static_cast<unsigned>(std::max(0, end - start)))) << "</tr>\n";
}

} // namespace reporter_velm
