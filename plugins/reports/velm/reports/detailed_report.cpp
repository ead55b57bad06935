/*
 * Turns recorded positions into table rows, one table per journey. All positions of the accepted
 * journeys are read first so that their addresses are asked for in one call; only then is the page
 * opened and written vehicle by vehicle. The two passes are tied by a running index into the
 * addresses: rows must be written for exactly the positions the first pass listed, in the same
 * order. The tachometer estimate and the last date run on from journey to journey and start anew
 * with each vehicle.
 */
#include "velm/reports/detailed_report.h"

#include "common/velm_math.h"
#include "velm/settings.h"
#include "widgets/qt_date_time.h"

#include <algorithm>
#include <iterator>

namespace reporter_velm {

namespace {

} // namespace

DetailedReport::DetailedReport(ReporterVelm* reporter, const QString& fileName) : AReport(reporter, fileName) {}

DetailedReport::~DetailedReport() = default;

// Both ends belong to the period. The listing in generate and the rows in writeJourney must use
// this same test, or the addresses shift against the rows.
bool DetailedReport::inPeriod(const vhl::VhlData& position) const
{
    const velm::DateTime at = moment(position);
    return m_from <= at && at <= m_to;
}

bool DetailedReport::generate(std::vector<reporter::ReportedVehicle> vehicles)
{
    const Settings& s = settings();
    m_from = velm::dateTimeQt2Velm(s.m_from);
    m_to = velm::dateTimeQt2Velm(s.m_to);

    int count = 0;
    const auto journeys = periodJourneys(vehicles, count);
    // Reading fills the first half and writing the second: with 10 journeys the maximum is 20,
    // reading sets 10, and each written journey adds one.
    createProgress(2 * count);

    // Every listed position of the report in one question, in the order of the rows.
    std::vector<std::vector<ListedJourney>> listedJourneys(vehicles.size());
    std::size_t recorded = 0;
    for (std::size_t v = 0; v < vehicles.size(); ++v)
        for (const vehicles::VehicleJourney& journey : journeys[v])
            if (acceptJourney(journey, nullptr)) {
                listedJourneys[v].push_back({journey, {}, 0, 0});
                recorded += journey.positions();
            }
    m_listed.clear();
    m_listed.reserve(recorded);
    for (std::size_t v = 0; v < vehicles.size(); ++v)
        for (ListedJourney& item : listedJourneys[v]) {
            std::vector<vhl::VhlData> positions = vehicles[v].journeyPositions(item.journey, true);
            item.first = m_listed.size();
            std::copy_if(positions.begin(), positions.end(), std::back_inserter(m_listed),
                         [this](const vhl::VhlData& position) { return inPeriod(position); });
            item.count = m_listed.size() - item.first;
            // Of 50 positions with 42 inside the period, the run holds 42 and the journey keeps
            // its own 50. The full list is needed because Start and End stand at the journey's
            // real ends and the step into the first listed position is measured from the one
            // before it.
            if (item.count != positions.size())
                item.own = std::move(positions);
        }
    m_addresses = addressesOf(m_listed);
    m_unknownAddress = html(QObject::tr("unknown"));
    setProgress(count);
    m_addressIndex = 0;
    pump();

    if (!begin(false))
        return false;
    forEachVehicle(vehicles, [&](std::size_t v) { writeJourneys(journeys[v], listedJourneys[v]); });
    return finish();
}

std::span<const vhl::VhlData> DetailedReport::positionsOf(const ListedJourney& item) const
{
    // An empty own list means the journey lies wholly inside the period. The span refers to the
    // item or to m_listed, so neither may change while it is in use.
    if (!item.own.empty())
        return item.own;
    return std::span<const vhl::VhlData>(m_listed).subspan(item.first, item.count);
}

int DetailedReport::columnSpan() const
{
    const Settings& s = settings();
    // Mark, time, location, speed and one distance make 5; the inputs add two, and source 2 adds a
    // second distance. This must match the headings in writeJourney.
    return (s.m_showInputs ? 7 : 5) + (s.m_distanceSource == 2 ? 1 : 0);
}

void DetailedReport::writeJourneys(const std::vector<vehicles::VehicleJourney>& journeys,
                                   const std::vector<ListedJourney>& listed)
{
    const Settings& s = settings();
    // Tests the unfiltered journeys: a vehicle whose journeys were all left out still gets the
    // heading and a summary.
    if (journeys.empty()) {
        m_stream << "<b>" << QObject::tr("There are no journeys in specified time range.") << "</b>\n";
        return;
    }
    // The entered readings are spread over the GPS length. Readings 1000 and 3000 with 1600 m of
    // steps give a factor of 1.25, so a step of 80 m moves the reading by 100.
    if (tachometerShown(s.m_distanceSource)) {
        double gpsLength = 0;
        for (const ListedJourney& item : listed) {
            const std::span<const vhl::VhlData> positions = positionsOf(item);
            for (std::size_t i = 1; i < positions.size(); ++i)
                gpsLength += velm::orthodrome(positions[i - 1].coordinate(), positions[i].coordinate());
        }
        // Without GPS distance the reading stays where it started.
        m_tachometerFactor = gpsLength > 0 ? (s.m_tachometerEnd - s.m_tachometerStart) / gpsLength : 0.0;
        m_tachometerReading = s.m_tachometerStart;
    }
    m_stream << "<h3>" << QObject::tr("Vehicle journeys") << "</h3>\n";
    JourneyTotals totals;
    bool hasPrevious = false;
    velm::DateTime previousEnd;
    m_lastDate = velm::Date();
    for (const ListedJourney& item : listed) {
        if (cancelled())
            break;
        QString pauseText;
        if (hasPrevious) {
            // The pause runs from the previous listed journey, so the time of one left out between
            // them counts too. An end at 10:00 and a start at 10:20 give 1200 seconds, "0:20:00";
            // overlapping journeys give 0.
            const int pause = std::max(0, moment(item.journey.start()) - previousEnd);
            totals.pauseTime += static_cast<unsigned>(pause);
            pauseText = durationText(static_cast<unsigned>(pause));
        }
        totals.add(item.journey, writeJourney(item.journey, positionsOf(item), pauseText));
        hasPrevious = true;
        previousEnd = moment(item.journey.end());
        advanceProgress();
        pump();
    }
    writeJourneySummary(totals, "<tr bgcolor=\"SteelBlue\" style=\"color:#fff;\">", "<tr bgcolor=\"White\">");
}

unsigned DetailedReport::writeJourney(const vehicles::VehicleJourney& journey,
                                      std::span<const vhl::VhlData> positions, const QString& pauseText)
{
    const Settings& s = settings();
    if (!pauseText.isEmpty() && s.m_showPauses)
        m_stream << "<p><b>" << QObject::tr("Pause: ") << pauseText << "</b></p>\n";
    m_stream << tableStart() << "<tr bgcolor=\"SteelBlue\" style=\"color:#fff;\"><th></th>"
             << headerCell(QObject::tr("Time")) << headerCell(QObject::tr("Location"))
             << numberHeaderCell(QObject::tr("Speed"));
    if (gpsDistanceShown(s.m_distanceSource))
        m_stream << numberHeaderCell(QObject::tr("Distance"));
    if (tachometerShown(s.m_distanceSource))
        m_stream << numberHeaderCell(QObject::tr("Tachometer"));
    if (s.m_showInputs)
        m_stream << headerCell(QObject::tr("In 1")) << headerCell(QObject::tr("In 2"));
    m_stream << "</tr>\n";

    double driven = 0;
    RowClass rows;
    QString row;
    row.reserve(512);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const vhl::VhlData& position = positions[i];
        // Skipped positions take no address, but they still count in i.
        if (!inPeriod(position))
            continue;
        QString mark;
        if (i == 0) {
            mark = QStringLiteral("<b>") + QObject::tr("Start") + QStringLiteral("</b>");
        } else if (position.speedValid() && position.speed() > 0) {
            const double step = velm::orthodrome(positions[i - 1].coordinate(), position.coordinate());
            driven += step;
            m_tachometerReading += step * m_tachometerFactor;
        }
        if (i + 1 == positions.size())
            mark += QStringLiteral("<b>") + QObject::tr("End") + QStringLiteral("</b>");
        // The date lasts beyond the table: a second journey on the same day opens no new date row,
        // while one over midnight gets a row in its middle.
        if (position.date() != m_lastDate) {
            m_lastDate = position.date();
            m_stream << "<tr bgcolor=\"SkyBlue\"><td colspan=\"" << columnSpan() << "\"><b>"
                     << dateText(position.date()) << "</b></td></tr>\n";
        }
        // Each row is built in one buffer and written at once: a year has hundreds of thousands.
        row.resize(0);
        row.append(u"<tr ").append(rows.next()).append(u">\n");
        addCell(row, mark);
        addCell(row, preciseTimeText(position.time()));
        const std::size_t address = m_addressIndex++;
        // An empty entry takes the shared text and leaves the last escaped address in place for
        // the rows after it. Without a host callback the list is empty, and repeatedAddressAt
        // gives "unknown" for an index past its end.
        addCell(row, address < m_addresses.size() && m_addresses[address].empty()
                         ? m_unknownAddress
                         : repeatedAddressAt(m_addresses, address));
        addNumberCell(row, positionSpeedText(position));
        if (gpsDistanceShown(s.m_distanceSource))
            addDistanceCell(row, driven);
        if (tachometerShown(s.m_distanceSource))
            addDistanceCell(row, m_tachometerReading);
        if (s.m_showInputs) {
            addCell(row, html(s.inputText(1, position.statusField(vhl::VhlData::StatusInput1) == 1)));
            addCell(row, html(s.inputText(2, position.statusField(vhl::VhlData::StatusInput2) == 1)));
        }
        row.append(u"</tr>\n");
        m_stream << row;
    }
    // Time and average speed are the journey's own; the length is what the rows above added up.
    m_stream << "<tr bgcolor=\"NavajoWhite\">\n<td colspan=\"" << columnSpan() << "\" align=\"right\">"
             << QObject::tr("Journey time: ") << "<b>" << durationText(journey.time()) << "</b>    "
             << QObject::tr(" length: ") << "<b>" << distanceText(driven) << "</b>    " << QObject::tr(" avg. speed: ")
             << "<b>" << speedText(journey.speedAverage(), 0) << "</b></td></tr>\n</table>\n";
    return static_cast<unsigned>(driven);
}

} // namespace reporter_velm
