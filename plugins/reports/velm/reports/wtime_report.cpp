/*
 * Checks journeys against working hours and writes two kinds of tables per vehicle.
 * writeVehicleBody fetches the vehicle's journeys once for the whole period and hands them to
 * writeIntervals and, if the settings ask for it, to writeMandatoryBreaks; both narrow them down
 * with touching. writeIntervals walks the list from boundaries and flips between free and working
 * time at every entry, beginning with the answer of startsWorking, so these two methods must agree
 * on where an interval begins. The rows of both tables take their colour from nextShade.
 */
#include "velm/reports/wtime_report.h"

#include "velm/settings.h"
#include "widgets/qt_date_time.h"

#include <algorithm>

namespace reporter_velm {

namespace {

// The journeys of the list that touch the window, as the vehicle would give them for it.
std::vector<vehicles::VehicleJourney> touching(const std::vector<vehicles::VehicleJourney>& journeys,
                                               const velm::DateTime& start, const velm::DateTime& end)
{
    // Both ends are inclusive: a journey that ends at 08:00 sharp also touches a window that
    // begins at 08:00. Journeys are returned whole, so a caller that needs the part inside the
    // window has to cut them itself.
    std::vector<vehicles::VehicleJourney> found;
    for (const vehicles::VehicleJourney& journey : journeys) {
        const vhl::VhlData first = journey.start();
        const vhl::VhlData last = journey.end();
        if (!(velm::DateTime(last.date(), last.time()) < start) && !(end < velm::DateTime(first.date(), first.time())))
            found.push_back(journey);
    }
    return found;
}

// Hours and minutes of a time, as the break settings count them.
int minutesInSeconds(const QTime& time)
{
    // Seconds are dropped: 04:30:59 gives 4 * 3600 + 30 * 60 = 16200.
    return time.hour() * 3600 + time.minute() * 60;
}

} // namespace

WTimeReport::WTimeReport(ReporterVelm* reporter, const QString& fileName) : AReport(reporter, fileName) {}

WTimeReport::~WTimeReport() = default;

bool WTimeReport::generate(std::vector<reporter::ReportedVehicle> vehicles)
{
    int count = 0;
    // Called for the count alone; the journeys themselves are fetched again vehicle by vehicle.
    // The progress is set to its end at once, as the rows do not advance it.
    periodJourneys(vehicles, count);
    createProgress(count);
    setProgress(count);
    pump();
    if (!begin(false))
        return false;
    forEachVehicle(vehicles, [&](std::size_t v) { writeVehicleBody(vehicles[v]); });
    return finish();
}

bool WTimeReport::startsWorking() const
{
    const Settings& s = settings();
    const QTime t = s.m_from.time();
    // Intervals include their beginning and exclude their end. A period that begins exactly at
    // m_workFrom starts with working time, and one that begins exactly at m_workTo or m_lunchFrom
    // starts with free time.
    if (t < s.m_workFrom || t >= s.m_workTo)
        return false;
    return !(s.m_lunchBreak && t >= s.m_lunchFrom && t < s.m_lunchTo);
}

std::vector<velm::DateTime> WTimeReport::boundaries() const
{
    const Settings& s = settings();
    // These times must ascend within the day, since the list is built in this order and the
    // meaning of an interval depends only on its place in it.
    std::vector<QTime> times = {s.m_workFrom};
    if (s.m_lunchBreak) {
        times.push_back(s.m_lunchFrom);
        times.push_back(s.m_lunchTo);
    }
    times.push_back(s.m_workTo);
    const auto isBoundaryTime = [&](const QTime& t) { return std::find(times.begin(), times.end(), t) != times.end(); };

    std::vector<velm::DateTime> list;
    // A period start that is itself a boundary time is added by the loop below. Adding it here as
    // well would make an interval of zero length and swap free and working time from there on. The
    // same goes for the period's end.
    if (!isBoundaryTime(s.m_from.time()))
        list.push_back(velm::dateTimeQt2Velm(s.m_from));
    const QDate first = s.m_from.date();
    const QDate last = s.m_to.date();
    // With work from 08:00 to 16:00, lunch from 12:00 to 12:30 and a period from 06:00 to 18:00 of
    // one day, the list is 06:00, 08:00, 12:00, 12:30, 16:00, 18:00: free, working, free, working,
    // free. Midnight is no boundary, so the night between two days is one free interval.
    for (QDate day = first; day <= last && !cancelled(); day = day.addDays(1)) {
        const QTime start = day == first ? s.m_from.time() : QTime(0, 0, 0);
        const QTime end = day == last ? s.m_to.time() : QTime(23, 59, 59);
        for (const QTime& t : times)
            if (start <= t && t <= end)
                list.push_back(velm::dateTimeQt2Velm(QDateTime(day, t)));
    }
    if (!isBoundaryTime(s.m_to.time()))
        list.push_back(velm::dateTimeQt2Velm(s.m_to));
    return list;
}

void WTimeReport::writeVehicleBody(const reporter::ReportedVehicle& vehicle)
{
    const Settings& s = settings();
    const std::vector<vehicles::VehicleJourney> journeys = vehicle.journeys(
        velm::dateTimeQt2Velm(s.m_from), velm::dateTimeQt2Velm(s.m_to), s.m_separator);
    // Journeys that are all turned down by acceptJourney count as none, and the vehicle gets the
    // message instead of tables.
    const bool anyAccepted = std::any_of(journeys.begin(), journeys.end(),
                                         [this](const auto& journey) { return acceptJourney(journey, nullptr); });
    if (!anyAccepted) {
        m_stream << "<b>" << QObject::tr("There are no journeys in specified time range.") << "</b>\n";
        return;
    }
    m_stream << "<h3>" << QObject::tr("Working time delicts") << "</h3>\n"
             << tableStart() << "<tr bgcolor=\"SteelBlue\" style=\"color:#fff;\">" << headerCell(QObject::tr("From"))
             << "<th align=\"left\"></th>" << headerCell(QObject::tr("To")) << "<th align=\"left\"></th>"
             << headerCell(QObject::tr("Reason")) << numberHeaderCell(QObject::tr("Duration")) << "</tr>\n";
    // The first row of each vehicle is white; the table of mandatory breaks carries on with the
    // shade reached here.
    m_white = true;
    writeIntervals(journeys);
    m_stream << "</table>\n<p>&nbsp;</p>\n";
    if (s.m_mandatoryBreak)
        writeMandatoryBreaks(journeys);
}

void WTimeReport::writeIntervals(const std::vector<vehicles::VehicleJourney>& periodJourneys)
{
    const std::vector<velm::DateTime> list = boundaries();
    bool working = startsWorking();
    // The flip stands in the loop header so that the continue below does not skip it. An interval
    // needs two neighbouring entries, so fewer than two give no rows.
    for (std::size_t i = 0; i + 1 < list.size() && !cancelled(); ++i, working = !working) {
        const velm::DateTime a = list[i];
        const velm::DateTime b = list[i + 1];
        const std::vector<vehicles::VehicleJourney> journeys = touching(periodJourneys, a, b);
        // Nothing touches this working interval, so it is one idle stretch from end to end.
        if (working && journeys.empty()) {
            writeDelict(a, b, QObject::tr("Idling"));
            continue;
        }
        velm::DateTime previousEnd = a;
        for (const vehicles::VehicleJourney& journey : journeys) {
            if (cancelled())
                break;
            if (!acceptJourney(journey, nullptr))
                continue;
            // Only the part inside the interval counts: with work from 08:00, a journey from 07:50
            // to 08:20 is "Moving" from 07:50 to 08:00 in the free interval and fills 08:00 to
            // 08:20 of the working one.
            const velm::DateTime start = std::max(moment(journey.start()), a);
            const velm::DateTime end = std::min(moment(journey.end()), b);
            if (!working) {
                writeDelict(start, end, QObject::tr("Moving"));
                continue;
            }
            // The time between the previous journey, or the beginning of the interval, and this
            // journey is idle. Journeys that follow each other without a gap give no row.
            if (start != previousEnd)
                writeDelict(previousEnd, start, QObject::tr("Idling"));
            previousEnd = end;
        }
    }
}

void WTimeReport::writeMandatoryBreaks(const std::vector<vehicles::VehicleJourney>& periodJourneys)
{
    const Settings& s = settings();
    m_stream << "<h3>" << QObject::tr("Mandatory breaks") << "</h3>\n"
             << tableStart() << "<tr bgcolor=\"SteelBlue\" style=\"color:#fff;\">" << headerCell(QObject::tr("From"))
             << "<th align=\"left\"></th>" << headerCell(QObject::tr("To")) << "<th align=\"left\"></th>"
             << numberHeaderCell(QObject::tr("Continuous driving")) << "</tr>\n";
    const int allowed = minutesInSeconds(s.m_breakEach);
    const int shortestBreak = minutesInSeconds(s.m_breakLength);
    const QTime workFrom(s.m_workFrom.hour(), s.m_workFrom.minute());
    const QTime workTo(s.m_workTo.hour(), s.m_workTo.minute());
    for (QDateTime at = s.m_from; at <= s.m_to && !cancelled(); at = at.addDays(1)) {
        const QDate day = at.date();
        const velm::Date dayDate = velm::dateQt2Velm(day);
        const std::vector<vehicles::VehicleJourney> journeys =
            touching(periodJourneys, velm::dateTimeQt2Velm(QDateTime(day, workFrom)),
                     velm::dateTimeQt2Velm(QDateTime(day, workTo)));
        // The count of continuous driving begins anew each day; from here to the end of the day's
        // journeys, open tells that the limit has been passed and a row is due.
        int driving = 0;
        bool hasPrevious = false;
        bool open = false;
        velm::DateTime previousEnd;
        velm::DateTime stretchStart;
        for (const vehicles::VehicleJourney& journey : journeys) {
            if (cancelled())
                break;
            if (!acceptJourney(journey, nullptr) || dayDate < journey.end().date())
                continue;
            if (hasPrevious) {
                const int gap = moment(journey.start()) - previousEnd;
                // A pause longer than the break length ends the stretch, which is written if it
                // was over the limit. Any other pause counts as driving time.
                if (gap > shortestBreak) {
                    if (open)
                        writeStretch(stretchStart, previousEnd);
                    open = false;
                    driving = 0;
                    hasPrevious = false;
                } else {
                    driving += gap;
                }
            }
            driving += static_cast<int>(journey.time());
            // The row begins with the journey that passes the limit, not with the first one. With
            // 4:30 allowed (16200 s) and a break of 45 minutes, journeys of 08:00 to 10:00 and
            // 10:20 to 13:00 add up to 7200 + 1200 + 9600 = 18000, so the stretch opens at 10:20.
            // Later journeys only move its end, as open is already set.
            if (driving > allowed && !open) {
                open = true;
                stretchStart = moment(journey.start());
            }
            previousEnd = moment(journey.end());
            hasPrevious = true;
        }
        // A stretch over the limit that no long enough pause has closed is written after the day's
        // last journey.
        if (open)
            writeStretch(stretchStart, previousEnd);
    }
    m_stream << "</table>\n<p>&nbsp;</p>\n";
}

QString WTimeReport::nextShade()
{
    // Each call flips the shade for the next one, so it must be called once per row.
    const bool white = m_white;
    m_white = !m_white;
    return white ? QStringLiteral("bgcolor=\"White\"") : QStringLiteral("bgcolor=\"Gainsboro\"");
}

void WTimeReport::writeDelict(const velm::DateTime& start, velm::DateTime end, const QString& reason)
{
    // An end up to a day before the start is taken as lying on the next day, which keeps the
    // difference from being negative when it is turned into unsigned.
    if (end < start)
        end = end + 86400;
    // The end date is shown only when it differs from the start date; writeStretch shows it in
    // every row.
    const QString endDate = end.date() == start.date() ? QString() : dateText(end.date());
    m_stream << "<tr " << nextShade() << ">" << cell(dateText(start.date())) << cell(timeText(start.time()))
             << cell(endDate) << cell(timeText(end.time())) << cell(reason)
             << numberCell(durationText(static_cast<unsigned>(end - start))) << "</tr>\n";
}

void WTimeReport::writeStretch(const velm::DateTime& start, const velm::DateTime& end)
{
    // A negative difference is held at 0, since as unsigned it would show as a huge duration.
    m_stream << "<tr " << nextShade() << ">" << cell(dateText(start.date())) << cell(timeText(start.time()))
             << cell(dateText(end.date())) << cell(timeText(end.time()))
             << numberCell(durationText(static_cast<unsigned>(std::max(0, end - start)))) << "</tr>\n";
}

} // namespace reporter_velm
