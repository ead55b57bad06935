/*
 * Lists when and where each vehicle was last seen, coloured by age. generate works in three stages
 * that share the progress bar: it asks the reporter for each vehicle's position, looks up the
 * addresses together, then builds, sorts and writes the entries. positions holds only the vehicles
 * that have one, while found has a flag for each vehicle asked, and a running index matches the
 * two again. The sort setting decides both the row order and the order of the first three columns.
 */
#include "velm/reports/last_position_report.h"

#include "velm/report_clock.h"
#include "velm/reporter_velm.h"
#include "velm/settings.h"
#include "widgets/qt_date_time.h"

#include <QProgressDialog>

#include <algorithm>
#include <cmath>

namespace reporter_velm {

LastPositionReport::LastPositionReport(ReporterVelm* reporter, const QString& fileName) : AReport(reporter, fileName)
{
}

LastPositionReport::~LastPositionReport() = default;

// Rounds to whole minutes before splitting, so the parts carry over: 3599 s becomes 60 minutes and
// is shown as 1 hour 0 minutes. 93784 s rounds to 1563 minutes, which is 1 day, 2 hours and 3
// minutes.
QString LastPositionReport::ageText(int seconds)
{
    int minutes = static_cast<int>(std::floor(seconds / 60.0 + 0.5));
    const int days = minutes / 1440;
    minutes -= 1440 * days;
    const int hours = minutes / 60;
    minutes -= 60 * hours;
    if (days >= 1)
        return QStringLiteral("%1 %2 %3 %4 %5 %6")
            .arg(days)
            .arg(QObject::tr("day(s)"))
            .arg(hours)
            .arg(QObject::tr("hour(s)"))
            .arg(minutes)
            .arg(QObject::tr("minute(s)"));
    if (hours >= 1)
        return QStringLiteral("%1 %2 %3 %4").arg(hours).arg(QObject::tr("hour(s)")).arg(minutes).arg(QObject::tr("minute(s)"));
    return QStringLiteral("%1 %2").arg(minutes).arg(QObject::tr("minute(s)"));
}

// Searches from the back for the first threshold not above the age in rounded hours, so the list
// must be ascending for the closest one to win. With thresholds 1 and 24, 5400 s is 1.5 hours,
// rounds to 2 and takes the colour of 1. Below the lowest threshold, or with an empty list, the
// result is white.
QColor LastPositionReport::ageColour(int seconds, const std::vector<std::pair<int, QColor>>& ageColours)
{
    const int hours = static_cast<int>(std::floor(seconds / 3600.0 + 0.5));
    for (auto it = ageColours.rbegin(); it != ageColours.rend(); ++it)
        if (it->first <= hours)
            return it->second;
    return QColor(Qt::white);
}

bool LastPositionReport::generate(std::vector<reporter::ReportedVehicle> vehicles)
{
    const int count = static_cast<int>(vehicles.size());
    createProgress(3 * count);
    m_pProgress->setLabelText(QObject::tr("Getting vehicle positions..."));
    pump();
    settings().setPeriodFrom(QDateTime());
    if (!begin(true))
        return false;

    std::vector<vhl::VhlData> positions;
    std::vector<bool> found;
    for (const reporter::ReportedVehicle& vehicle : vehicles) {
        if (cancelled())
            break;
        vhl::VhlData position;
        position.invalidate();
        position.setStatus(vhl::VhlData::kNoStatus);
        const bool known = m_pReporter->vehicleData(*vehicle.vehicle(), position);
        if (known) {
            // History records are UTC; the report shows local time.
            const velm::DateTime local = moment(position).toLocal();
            position.setDate(local.date());
            position.setTime(local.time());
            positions.push_back(position);
        }
        // Pushed for unknown vehicles too, which keeps found[v] in step with vehicles[v].
        found.push_back(known);
        advanceProgress();
        pump();
    }
    // Read once, so that the rows measure their age against the same moment.
    const velm::DateTime now = velm::dateTimeQt2Velm(reportNow());

    m_pProgress->setLabelText(QObject::tr("Getting street names..."));
    pump();
    std::vector<std::wstring> addresses = addressesOf(positions);
    fillUnknownAddresses(addresses);
    setProgress(2 * count);
    m_pProgress->setLabelText(QObject::tr("Generating report..."));
    pump();

    std::vector<Entry> entries;
    std::size_t next = 0;
    // Bounded by found, which is shorter than vehicles if the first loop was cancelled. next moves
    // on only for known vehicles: with found true, false, true, the third vehicle takes position
    // 1.
    for (std::size_t v = 0; v < found.size() && !cancelled(); ++v) {
        Entry entry;
        std::wstring driver;
        vehicles[v].vehicleProperty(L"__DRIVER", nullptr, &driver);
        entry.driver = QString::fromStdWString(driver);
        entry.vehicle = QString::fromStdWString(vehicles[v].vehicleName());
        if (found[v]) {
            entry.lastSeen = moment(positions[next]);
            entry.location = addressAt(addresses, next);
            ++next;
        } else {
            entry.location = QObject::tr("unknown");
        }
        entries.push_back(entry);
    }

    sortEntries(entries);
    m_stream << tableStart() << "<tr bgcolor=\"SteelBlue\" style=\"color:#fff;\">";
    m_stream << sortedColumns(headerCell(QObject::tr("Time since last position")), headerCell(QObject::tr("Vehicle")),
                              headerCell(QObject::tr("Driver")))
             << headerCell(QObject::tr("Last seen")) << headerCell(QObject::tr("Location")) << "</tr>\n";
    for (const Entry& entry : entries) {
        if (cancelled())
            break;
        writeEntry(entry, now);
        advanceProgress();
        pump();
    }
    m_stream << "</table>\n";
    return finish();
}

// Puts the sort key first. Header and rows both pass through here, so their columns stay matched;
// the case numbers must agree with those in sortEntries.
QString LastPositionReport::sortedColumns(const QString& since, const QString& vehicle, const QString& driver) const
{
    switch (settings().m_lastPositionSort) {
    case 0:
        return driver + vehicle + since;
    case 1:
        return vehicle + driver + since;
    default:
        return since + vehicle + driver;
    }
}

// The sorts are stable, so equal keys keep the order in which the vehicles came. Names compare by
// character code, so a capital Z goes before a small a.
void LastPositionReport::sortEntries(std::vector<Entry>& entries) const
{
    switch (settings().m_lastPositionSort) {
    case 0:
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.driver < b.driver; });
        break;
    case 1:
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.vehicle < b.vehicle; });
        break;
    default:
        // Oldest first; vehicles never seen go last.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            // Validity decides alone when it differs, so an unset time is not compared with a real
            // one.
            if (a.lastSeen.valid() != b.lastSeen.valid())
                return a.lastSeen.valid();
            return a.lastSeen < b.lastSeen;
        });
        break;
    }
}

void LastPositionReport::writeEntry(const Entry& entry, const velm::DateTime& now)
{
    const bool seen = entry.lastSeen.valid();
    // The 0 is not shown: a vehicle without a position gets an empty age text and a white row.
    const int age = seen ? now - entry.lastSeen : 0;
    const QString colour = seen ? ageColour(age, settings().ageColours()).name() : QStringLiteral("#ffffff");
    m_stream << "<tr bgcolor=\"" << colour << "\">"
             << sortedColumns(headerCell(seen ? ageText(age) : QString()), headerCell(html(entry.vehicle)),
                              headerCell(html(entry.driver)))
             << headerCell(seen ? dateTimeText(entry.lastSeen) : QString()) << headerCell(entry.location) << "</tr>\n";
}

} // namespace reporter_velm
