/*
 * Writes a table of journeys and a summary for each vehicle. generate first collects the start and
 * end positions of the accepted journeys of all vehicles and resolves them in one go into
 * m_addresses; writeJourneys and writeJourney then consume that list through the running
 * m_addressIndex. The two passes must therefore accept the same journeys in the same order. The
 * tachometer members and m_lastDate carry state from row to row and are set up again for each
 * vehicle.
 */
#include "velm/reports/simple_report.h"

#include "velm/settings.h"
#include "widgets/qt_date_time.h"

#include <algorithm>

namespace reporter_velm {

SimpleReport::SimpleReport(ReporterVelm* reporter, const QString& fileName) : AReport(reporter, fileName) {}

SimpleReport::~SimpleReport() = default;

bool SimpleReport::generate(std::vector<reporter::ReportedVehicle> vehicles)
{
    int count = 0;
    const auto journeys = periodJourneys(vehicles, count);
    // Two halves of the progress: the address lookup accounts for the first count steps, set in
    // one jump below, and the rows advance the second half one by one.
    createProgress(2 * count);

    // Every address of the report in one question: the ends of the listed journeys, in order.
    std::vector<vhl::VhlData> positions;
    for (const auto& list : journeys)
        for (const vehicles::VehicleJourney& journey : list)
            if (acceptJourney(journey, nullptr)) {
                // Start before end, two entries per journey, as writeJourney reads them. If the
                // first vehicle has two accepted journeys, they use entries 0 to 3 and the next
                // vehicle begins at 4.
                positions.push_back(journey.start());
                positions.push_back(journey.end());
            }
    m_addresses = addressesOf(positions);
    fillUnknownAddresses(m_addresses);
    setProgress(count);
    m_addressIndex = 0;
    pump();

    if (!begin(false))
        return false;
    forEachVehicle(vehicles, [&](std::size_t i) { writeJourneys(journeys[i]); });
    return finish();
}

void SimpleReport::writeJourneys(const std::vector<vehicles::VehicleJourney>& journeys)
{
    const Settings& s = settings();
    if (journeys.empty()) {
        m_stream << "<b>" << QObject::tr("There are no journeys in specified time range.") << "</b>\n";
        return;
    }
    writeHeader();
    // The difference of the two tachometer settings is spread over the accepted journeys in
    // proportion to their GPS length, so that the last row arrives at the end reading. With
    // readings 1000 and 1110 and a GPS length of 100 the factor is 1.1, and a journey of 50 adds
    // 55.
    if (tachometerShown(s.m_distanceSource)) {
        unsigned gpsLength = 0;
        for (const vehicles::VehicleJourney& journey : journeys)
            if (acceptJourney(journey, nullptr))
                gpsLength += journey.length();
        // Without GPS distance the reading stays where it started.
        m_tachometerFactor = gpsLength ? double(s.m_tachometerEnd - s.m_tachometerStart) / gpsLength : 0.0;
        m_tachometerReading = s.m_tachometerStart;
    }
    JourneyTotals totals;
    RowClass rows;
    bool hasPrevious = false;
    velm::DateTime previousEnd;
    // Forget the date of the previous vehicle's last row, or this vehicle's first row could lose
    // its date.
    m_lastDate = velm::Date();
    for (const vehicles::VehicleJourney& journey : journeys) {
        if (cancelled())
            break;
        if (!acceptJourney(journey, nullptr))
            continue;
        QString pauseText;
        if (hasPrevious) {
            // Journeys that overlap would give a negative pause; it is held at 0, which also keeps
            // the conversion to unsigned from wrapping.
            const int pause = std::max(0, moment(journey.start()) - previousEnd);
            totals.pauseTime += static_cast<unsigned>(pause);
            pauseText = durationText(static_cast<unsigned>(pause));
        }
        hasPrevious = true;
        previousEnd = moment(journey.end());
        writeJourney(journey, pauseText, rows.next(), totals);
        advanceProgress();
        pump();
    }
    m_stream << "</table>\n<p>&nbsp;</p>\n";
    writeJourneySummary(totals, "<tr>", "<tr class=\"even\">");
}

// The conditions and the order of the columns must match those in writeJourney, which writes the
// cells under these headings.
void SimpleReport::writeHeader()
{
    const Settings& s = settings();
    m_stream << "<h3>" << QObject::tr("Vehicle journeys") << "</h3>\n" << tableStart() << "<tr>"
             << headerCell(QObject::tr("Date"));
    if (s.m_showPauses)
        m_stream << numberHeaderCell(QObject::tr("Pause"));
    m_stream << headerCell(QObject::tr("Start")) << "<th></th>" << headerCell(QObject::tr("Stop")) << "<th></th>"
             << numberHeaderCell(QObject::tr("Time"));
    if (gpsDistanceShown(s.m_distanceSource))
        m_stream << numberHeaderCell(QObject::tr("Distance"));
    if (tachometerShown(s.m_distanceSource))
        m_stream << numberHeaderCell(QObject::tr("Tachometer"));
    m_stream << numberHeaderCell(QObject::tr("Avg. speed"));
    if (s.m_showInputs)
        m_stream << headerCell(QObject::tr("In 1")) << headerCell(QObject::tr("In 2"));
    m_stream << "</tr>\n";
}

void SimpleReport::writeJourney(const vehicles::VehicleJourney& journey, const QString& pauseText,
                                const QString& rowClass, JourneyTotals& totals)
{
    const Settings& s = settings();
    const vhl::VhlData start = journey.start();
    const vhl::VhlData end = journey.end();
    const unsigned duration = journey.time();

    // The date is shown only where it differs from the date on which the previous row's journey
    // ended.
    const QString dateCell = start.date() != m_lastDate ? dateText(start.date()) : QString();
    // The end date is kept, not the start date: after a journey from 3 May to 4 May, one that
    // starts on 4 May leaves its date cell empty, since the second row already showed it.
    m_lastDate = end.date();
    const QString startAddress = addressAt(m_addresses, m_addressIndex);
    const QString endAddress = addressAt(m_addresses, m_addressIndex + 1);
    m_addressIndex += 2;

    m_stream << "<tr " << rowClass << "><td class=\"n\"><b><font color=\"red\">" << dateCell << "</font></b></td>";
    if (s.m_showPauses)
        m_stream << numberCell(pauseText);
    m_stream << cell(timeText(start.time())) << cell(startAddress);
    if (start.date() != end.date()) {
        // Over midnight: the stop goes into a second row of the same colour, under its date.
        const int fillers = 5 + (s.m_distanceSource == 2 ? 1 : 0) + (s.m_showInputs ? 2 : 0);
        // Fills the first row up to the table's width. The 5 stands for the stop, its address, the
        // duration, one distance column and the average speed; distance source 2 adds a second
        // distance column and the inputs add two. With both that makes 5 + 1 + 2 = 8 cells.
        for (int i = 0; i < fillers; ++i)
            m_stream << "<td></td>";
        // The second row skips the columns of the start, its address and, where shown, the pause.
        // The cells written below then fall under the right headings in either case.
        m_stream << "</tr>\n<tr " << rowClass << "><td class=\"n\"><b><font color=\"red\">" << dateText(end.date())
                 << "</font></b></td><td></td><td></td>";
        if (s.m_showPauses)
            m_stream << "<td></td>";
    }
    m_stream << cell(timeText(end.time())) << cell(endAddress) << numberCell(durationText(duration));
    if (gpsDistanceShown(s.m_distanceSource))
        m_stream << numberCell(distanceText(journey.length()));
    if (tachometerShown(s.m_distanceSource)) {
        // The reading is raised before it is written, so the row shows the value at the end of the
        // journey. It is kept as a double, so fractions add up over the rows.
        m_tachometerReading += m_tachometerFactor * journey.length();
        m_stream << numberCell(distanceText(m_tachometerReading));
    }
    m_stream << numberCell(speedText(journey.speedAverage()));
    if (s.m_showInputs)
        m_stream << cell(inputStateText(1, journey)) << cell(inputStateText(2, journey));
    m_stream << "</tr>\n";

    totals.add(journey, journey.length());
}

} // namespace reporter_velm
