/*
 * Writes the tables of input changes by running the same table code twice per vehicle. generate
 * loads the journeys, keeps the positions of the accepted ones inside the period, then calls body
 * once to collect positions in m_positions and once to write. In between, the collected positions
 * are turned into m_addresses together, and place hands these out by m_addressIndex. This works
 * only while both passes ask for places in the same order and number, so place is called outside
 * the writing checks.
 */
#include "velm/reports/inputs_report.h"

#include "velm/settings.h"
#include "widgets/qt_date_time.h"

namespace reporter_velm {

namespace {

unsigned inputState(int input, const vhl::VhlData& position)
{
    return position.statusField(input == 1 ? vhl::VhlData::StatusInput1 : vhl::VhlData::StatusInput2);
}

} // namespace

InputsReport::InputsReport(ReporterVelm* reporter, const QString& fileName) : AReport(reporter, fileName) {}

InputsReport::~InputsReport() = default;

bool InputsReport::generate(std::vector<reporter::ReportedVehicle> vehicles)
{
    const Settings& s = settings();
    const velm::DateTime from = velm::dateTimeQt2Velm(s.m_from);
    const velm::DateTime to = velm::dateTimeQt2Velm(s.m_to);
    int count = 0;
    std::vector<Journeys> journeys(vehicles.size());
    auto all = periodJourneys(vehicles, count);
    for (std::size_t v = 0; v < vehicles.size(); ++v)
        journeys[v].all = std::move(all[v]);
    // The journey count is known only after loading, so the bar is created late and at once set to
    // half; the writing pass moves it on through journeyDone.
    createProgress(2 * count);
    setProgress(count);
    pump();
    if (!begin(false))
        return false;
    forEachVehicle(vehicles, [&](std::size_t v) {
        Journeys& list = journeys[v];
        for (const vehicles::VehicleJourney& journey : list.all) {
            std::vector<vhl::VhlData> counted;
            if (acceptJourney(journey, nullptr))
                for (const vhl::VhlData& position : vehicles[v].journeyPositions(journey, true)) {
                    const velm::DateTime at = moment(position);
                    if (from <= at && at <= to)
                        counted.push_back(position);
                }
            // Rejected journeys get an empty list too, so counted[j] stays in step with all[j].
            list.counted.push_back(std::move(counted));
        }
        for (std::size_t j = 0; j < list.all.size(); ++j)
            if (acceptJourney(list.all[j], nullptr)) {
                if (list.firstAccepted == Journeys::kNone)
                    list.firstAccepted = j;
                list.lastAccepted = j;
            }
        // The order matters: collect, look up, rewind the index, write. Without the clear, the
        // previous vehicle's positions would stay in front and shift the addresses.
        m_positions.clear();
        body(list, false);
        m_addresses = addressesOf(m_positions);
        fillUnknownAddresses(m_addresses);
        m_addressIndex = 0;
        body(list, true);
    });
    return finish();
}

void InputsReport::body(const Journeys& journeys, bool writing)
{
    // The tables index the journeys with firstAccepted, so kNone has to stop here.
    if (journeys.firstAccepted == Journeys::kNone) {
        if (writing)
            m_stream << "<b>" << QObject::tr("There are no journeys in specified time range.") << "</b>\n";
        return;
    }
    switch (settings().m_inputsMode) {
    case 0:
        inputTable(1, journeys, writing);
        break;
    case 1:
        inputTable(2, journeys, writing);
        break;
    case 2:
        combinedTable(journeys, writing);
        break;
    case 3:
        inputTable(1, journeys, writing);
        inputTable(2, journeys, writing);
        break;
    default:
        break;
    }
}

// Rows are matched to addresses by call order alone. If the collecting pass stores P0, P1 and P2,
// the writing pass must ask for the same three in that order to get addresses 0, 1 and 2; one
// extra or skipped call would shift the rows after it. While collecting, the returned text is
// empty and does not reach the page.
QString InputsReport::place(const vhl::VhlData& position, bool writing)
{
    if (!writing) {
        m_positions.push_back(position);
        return QString();
    }
    return addressAt(m_addresses, m_addressIndex++);
}

// Counts only the writing pass, as the collecting pass walks the same journeys.
void InputsReport::journeyDone(bool writing)
{
    if (!writing)
        return;
    advanceProgress();
    pump();
}

// Pairs a switch-on with the change that ends it and writes one row for both. last and onPosition
// carry over from journey to journey, so an interval can span the gap between two. Off at the
// start, on at 08:10, still on at 08:12 and off at 08:30 gives the yellow row, then a single row
// from 08:10 to 08:30.
void InputsReport::inputTable(int input, const Journeys& journeys, bool writing)
{
    if (writing)
        m_stream << "<h3>" << (input == 1 ? QObject::tr("Input 1 changes") : QObject::tr("Input 2 changes"))
                 << "</h3>\n"
                 << tableStart() << "<tr bgcolor=\"SteelBlue\" style=\"color:#fff;\">" << headerCell(QObject::tr("On"))
                 << headerCell(QObject::tr("Off")) << headerCell(QObject::tr("Location")) << "</tr>\n";
    const vhl::VhlData first = journeys.all[journeys.firstAccepted].start();
    unsigned last = inputState(input, first);
    // Serves as the switch-on position when the input is already on at the start.
    vhl::VhlData onPosition = first;
    if (last == 0) {
        const QString address = place(first, writing);
        if (writing)
            m_stream << "<tr bgcolor=\"yellow\">\n<td></td>"
                     << cell(dateText(first.date()) + QStringLiteral(", ") + preciseTimeText(first.time()))
                     << cell(address + QStringLiteral(" (") + positionSpeedText(first) + QStringLiteral(")"))
                     << "</tr>\n";
    }
    RowClass rows;
    for (std::size_t j = 0; j < journeys.all.size() && !cancelled(); ++j) {
        if (!acceptJourney(journeys.all[j], nullptr))
            continue;
        for (const vhl::VhlData& position : journeys.counted[j]) {
            const unsigned state = inputState(input, position);
            if (state == last)
                continue;
            if (state == vhl::VhlData::StatusOn) {
                onPosition = position;
            } else {
                // Separate statements fix the order of the two calls; as operands of one +
                // expression they could run in either order and swap the addresses.
                const QString onAddress = place(onPosition, writing);
                const QString offAddress = place(position, writing);
                if (writing)
                    m_stream << "<tr " << rows.next() << ">\n"
                             << cell(dateText(onPosition.date()) + QStringLiteral(", ") + preciseTimeText(onPosition.time()))
                             << cell(dateText(position.date()) + QStringLiteral(", ") + preciseTimeText(position.time()))
                             << cell(onAddress + QStringLiteral(" [") + positionSpeedText(onPosition) +
                                     QStringLiteral("] -> ") + offAddress + QStringLiteral(" [") +
                                     positionSpeedText(position) + QStringLiteral("]"))
                             << "</tr>\n";
            }
            last = state;
        }
        journeyDone(writing);
    }
    // Still on when the period ends: the interval has no end yet.
    if (last == vhl::VhlData::StatusOn) {
        const QString onAddress = place(onPosition, writing);
        if (writing)
            m_stream << "<tr " << rows.next() << ">\n"
                     << cell(dateText(onPosition.date()) + QStringLiteral(", ") + preciseTimeText(onPosition.time()))
                     << cell(QString())
                     << cell(onAddress + QStringLiteral(" [") + positionSpeedText(onPosition) + QStringLiteral("]"))
                     << "</tr>\n";
    }
    if (writing)
        m_stream << "</table>\n";
}

// The row is built in both passes so that place sees the position each time; the caller writes it
// only in the writing pass.
QString InputsReport::yellowRow(unsigned state1, unsigned state2, const vhl::VhlData& position, bool writing)
{
    const Settings& s = settings();
    const QString address = place(position, writing);
    return QStringLiteral("<tr bgcolor=\"yellow\">\n") + cell(html(s.inputText(1, state1 == 1))) +
           cell(html(s.inputText(2, state2 == 1))) + cell(address) + cell(dateText(position.date())) +
           QStringLiteral("\n") + cell(preciseTimeText(position.time())) + QStringLiteral("\n") +
           numberCell(positionSpeedText(position)) + QStringLiteral("\n</tr>\n");
}

// Writes a row at each counted position where the pair of states differs from the one before,
// enclosed by two yellow rows. With input 1 on throughout and input 2 off, on, on, off, the
// changes give two rows, at the second and fourth positions.
void InputsReport::combinedTable(const Journeys& journeys, bool writing)
{
    const Settings& s = settings();
    if (writing)
        m_stream << "<h3>" << html(QObject::tr("Input 1&2 changes")) << "</h3>\n"
                 << tableStart() << "<tr bgcolor=\"SteelBlue\" style=\"color:#fff;\">"
                 << headerCell(QObject::tr("Input 1")) << headerCell(QObject::tr("Input 2"))
                 << headerCell(QObject::tr("Location")) << headerCell(QObject::tr("Date"))
                 << headerCell(QObject::tr("Time")) << numberHeaderCell(QObject::tr("Speed")) << "</tr>\n";
    const vhl::VhlData first = journeys.all[journeys.firstAccepted].start();
    unsigned last1 = inputState(1, first);
    unsigned last2 = inputState(2, first);
    const QString opening = yellowRow(last1, last2, first, writing);
    if (writing)
        m_stream << opening;
    RowClass rows;
    const QString green = QStringLiteral("<font color=\"green\">%1</font>");
    for (std::size_t j = 0; j < journeys.all.size() && !cancelled(); ++j) {
        if (!acceptJourney(journeys.all[j], nullptr))
            continue;
        for (const vhl::VhlData& position : journeys.counted[j]) {
            const unsigned state1 = inputState(1, position);
            const unsigned state2 = inputState(2, position);
            if (state1 == last1 && state2 == last2)
                continue;
            const QString address = place(position, writing);
            if (writing) {
                QString text1 = html(s.inputText(1, state1 == 1));
                QString text2 = html(s.inputText(2, state2 == 1));
                // At least one input changed to get here, so when the first did not, the second
                // did.
                if (state1 != last1)
                    text1 = green.arg(text1);
                else
                    text2 = green.arg(text2);
                m_stream << "<tr " << rows.next() << ">\n"
                         << cell(text1) << cell(text2) << cell(address) << cell(dateText(position.date())) << "\n"
                         << cell(preciseTimeText(position.time())) << "\n"
                         << numberCell(positionSpeedText(position))
                         << "\n</tr>\n";
            }
            last1 = state1;
            last2 = state2;
        }
        journeyDone(writing);
    }
    // The states are carried over from the walk, while place, time and speed come from the end of
    // the last accepted journey.
    const QString closing = yellowRow(last1, last2, journeys.all[journeys.lastAccepted].end(), writing);
    if (writing)
        m_stream << closing << "</table>\n";
}

} // namespace reporter_velm
