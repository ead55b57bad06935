/*
 * Finds the moments at which vehicles cross a circle around m_point and writes them as HTML
 * tables. generate writes the list of vehicles and then has forEachDay call writeDay with the part
 * of each day that belongs to the period. writeDay collects a VehicleDay per vehicle from
 * zoneEvents, then merges these lists into one table by time of day. Events carry a time without a
 * date, which is enough because a window never spans more than one day.
 */
#include "velm/reports/nearest_report.h"

#include "common/velm_math.h"
#include "velm/settings.h"
#include "widgets/qt_date_time.h"

namespace reporter_velm {

NearestReport::NearestReport(ReporterVelm* reporter, const QString& fileName, int x, int y)
    : AReport(reporter, fileName), m_point(x, y)
{
}

NearestReport::~NearestReport() = default;

bool NearestReport::generate(std::vector<reporter::ReportedVehicle> vehicles)
{
    const Settings& s = settings();
    const QDate first = s.m_from.date();
    const QDate last = s.m_to.date();
    // Both end days count, so a period within one day gives 0 + 1 = 1 step.
    createProgress(static_cast<int>(first.daysTo(last) + 1));
    if (!begin(false))
        return false;
    writeVehicles(vehicles);
    forEachDay([&](const QDate& day, const QTime& from, const QTime& to) { writeDay(vehicles, day, from, to); });
    return finish();
}

NearestReport::VehicleDay NearestReport::zoneEvents(const reporter::ReportedVehicle& vehicle,
                                                    const velm::DateTime& start, const velm::DateTime& end)
{
    const Settings& s = settings();
    VehicleDay day;
    day.name = QString::fromStdWString(vehicle.vehicleName());
    std::vector<vhl::VhlData> places;
    for (const vehicles::VehicleJourney& journey : vehicle.journeys(start, end, s.m_separator)) {
        if (!acceptJourney(journey, nullptr))
            continue;
        // The state starts afresh with each journey. A journey whose first counted position is
        // already in the circle therefore gives an entry there, and one that ends inside gives no
        // leaving event.
        bool inside = false;
        for (const vhl::VhlData& position : vehicle.journeyPositions(journey, true)) {
            const velm::DateTime at = moment(position);
            if (at < start || end < at)
                continue;
            const bool near = velm::orthodrome(position.coordinate(), m_point) <= s.m_searchDistance;
            // Only a change of side makes an event: positions that are out, in, in, out give an
            // entry at the second and a leaving at the fourth.
            if (near == inside)
                continue;
            inside = near;
            day.events.push_back({QString(), position.time(), near});
            places.push_back(position);
        }
    }
    // The addresses are asked for in one call per vehicle and day. events and places grow
    // together, so index i means the same moment in both.
    if (!places.empty()) {
        const std::vector<std::wstring> addresses = addressesOf(places);
        for (std::size_t i = 0; i < day.events.size(); ++i)
            day.events[i].location = addressAt(addresses, i);
    }
    return day;
}

void NearestReport::writeDay(const std::vector<reporter::ReportedVehicle>& vehicles, const QDate& day,
                             const QTime& from, const QTime& to)
{
    const velm::DateTime start = velm::dateTimeQt2Velm(QDateTime(day, from));
    const velm::DateTime end = velm::dateTimeQt2Velm(QDateTime(day, to));
    std::vector<VehicleDay> days;
    bool anyEvent = false;
    for (const reporter::ReportedVehicle& vehicle : vehicles) {
        days.push_back(zoneEvents(vehicle, start, end));
        anyEvent = anyEvent || !days.back().events.empty();
    }
    // A day without a crossing leaves neither a day box nor an empty table.
    if (!anyEvent)
        return;
    writeDayBox(day);
    m_stream << tableStart() << "<tr bgcolor=\"SteelBlue\" style=\"color:#fff;\">" << headerCell(QObject::tr("Vehicle"))
             << headerCell(QObject::tr("Entered zone")) << headerCell(QObject::tr("Left zone"))
             << headerCell(QObject::tr("Location")) << "</tr>\n";
    // Merge the vehicles' events by time; at equal times the vehicles keep their list order.
    std::vector<std::size_t> next(days.size(), 0);
    RowClass rows;
    for (;;) {
        bool left = false;
        velm::Time earliest;
        // First pass of a round: find the earliest among the vehicles' next unwritten events. left
        // also tells whether earliest holds a value yet, so it is not compared before it is set.
        for (std::size_t v = 0; v < days.size(); ++v)
            if (next[v] < days[v].events.size() && (!left || days[v].events[next[v]].time < earliest)) {
                earliest = days[v].events[next[v]].time;
                left = true;
            }
        if (!left)
            break;
        // Second pass: write one event of each vehicle whose next event has that time. With A at
        // 8:00 and 9:00 and B at 8:00 the rows are A 8:00, B 8:00, A 9:00. At least one index
        // advances per round, so the loop ends.
        for (std::size_t v = 0; v < days.size(); ++v) {
            if (next[v] >= days[v].events.size() || days[v].events[next[v]].time != earliest)
                continue;
            const ZoneEvent& event = days[v].events[next[v]++];
            const QString time = preciseTimeText(event.time);
            m_stream << "<tr " << rows.next() << ">" << cell(html(days[v].name))
                     << cell(event.entered ? time : QString()) << cell(event.entered ? QString() : time)
                     << cell(event.location) << "</tr>\n";
        }
    }
    m_stream << "</table>\n";
}

} // namespace reporter_velm
