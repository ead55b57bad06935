// The built-in journey reports. One text file per run, in the system's encoding (UTF-8 here) with
// CR LF line ends, written journey by journey (and in the detailed report position by position)
// while a progress dialog keeps the GUI responsive and offers Cancel:
//   "CSV report": per vehicle an optional header line and column titles, then one ';' row per
//     journey (a private journey, when private journeys are hidden, keeps only its kilometres);
//   "Default report - text": per vehicle the journeys with their ends, summary and pauses, and
//     the business and private totals;
//   "Detailed report - text": per journey the stretches of equal address in fixed columns (20, 40,
//     60, 80 characters), then the journey's last position.
// Texts that come from outside (names, addresses) cannot break a CSV row nor become a formula: they
// are quoted where they hold ';', a quotation mark or a line break, and neutralised where they
// start like a formula. Numbers go in as they are.

#include "plugins/tracker/default_reporter.h"

#include "plugins/tracker/default_reporter_parameters_dlg.h"

#include "bss/an_application.h"
#include "common/csv_text.h"
#include "common/unit_convertor.h"
#include "common/velm_math.h"
#include "widgets/qt_date_time.h"

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStringEncoder>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tracker {

namespace {

// The locale is created at first use and handed out by reference, so setLocale() can replace it
// for all later dates and times.
QLocale& reportLocale()
{
    static QLocale locale = QLocale::system();
    return locale;
}

// Date and time are stored apart in the position; joining them into one QDateTime lets the callers
// take either part for the report.
QDateTime qtTime(const vhl::VhlData& data)
{
    return velm::dateTimeVelm2Qt(velm::DateTime(data.date(), data.time()));
}

// Seconds from a to b; a damaged history where b lies before a counts as none.
unsigned secondsBetween(const vhl::VhlData& a, const vhl::VhlData& b)
{
    // The difference is taken as a signed number first: -60 turned straight into unsigned would
    // read as a pause of more than 136 years.
    const int seconds = velm::DateTime(b.date(), b.time()) - velm::DateTime(a.date(), a.time());
    return seconds > 0 ? static_cast<unsigned>(seconds) : 0u;
}

// The separator passed here must be the ';' that reportCsv() joins its columns with, because the
// quoting depends on it.
QString csvField(const QString& text)
{
    return QString::fromStdWString(velm::csv::textField(text.toStdWString(), L';'));
}

} // namespace

// What one run writes to: the file, the progress and the error state.
struct DefaultReporter::Output {
    // Both are references to locals of doReport(), so an Output must not outlive that call.
    QFile& file;
    QProgressDialog& progress;
    // One encoder serves the whole run, since it carries its state from one write to the next.
    QStringEncoder encoder{QStringConverter::System};
    // Once set it stays set: the run goes on after a failed write, and doReport() tells the user
    // once at the end.
    bool failed = false;

    void write(const QString& text)
    {
        // The size compared is that of the encoded bytes, not of the text, as one character may
        // take several bytes. A short write and the -1 of an error both count as failure.
        const QByteArray bytes = encoder.encode(text);
        if (file.write(bytes) != bytes.size())
            failed = true;
    }
    // The flag changes when the click on Cancel is processed, so the loops that ask for it must
    // also call processEvents().
    bool cancelled() const { return progress.wasCanceled(); }
};

DefaultReporter::DefaultReporter(const velm::UnitConvertor& units, reporter::AddressCallback addressCallback,
                                 reporter::VehicleDataCallback vehicleDataCallback, void* context)
    : QObject(nullptr), reporter::AReporter(units, addressCallback, vehicleDataCallback, context)
{
}

DefaultReporter::~DefaultReporter() = default;

// Changes the dates and times of every reporter in the process. Durations and the kilometres of
// the CSV rows do not depend on it.
void DefaultReporter::setLocale(const QLocale& locale)
{
    reportLocale() = locale;
}

// The position in this list is the reportIndex that doReport() receives: 0 is the table, 1 the
// journey list, and anything else the detailed list. A new or moved title needs the same change
// there.
std::vector<std::wstring> DefaultReporter::reports() const
{
    return {tr("CSV report").toStdWString(), tr("Default report - text").toStdWString(),
            tr("Detailed report - text").toStdWString()};
}

// Not translated, unlike the titles above, so the id is the same in every language.
const QString DefaultReporter::reportId() const
{
    return QStringLiteral("default");
}

QString DefaultReporter::localeDate(const QDate& date)
{
    return reportLocale().toString(date, QLocale::ShortFormat);
}

QString DefaultReporter::localeTime(const QTime& time)
{
    return reportLocale().toString(time, QLocale::ShortFormat);
}

// Asks for a list of one position. An empty result means that no address is known; the callers
// either write "N/A" for it or, in the detailed report, stay in the current stretch.
QString DefaultReporter::positionAddress(const vhl::VhlData& position) const
{
    const std::vector<std::wstring> found = addresses({position});
    return found.empty() ? QString() : QString::fromStdWString(found.front());
}

// Seconds left over are cut off, not rounded. For 90061 the day takes 86400, the rest is 3661, and
// the text is "1 days, 1:01 hr:min" when untranslated.
QString DefaultReporter::durationText(unsigned seconds)
{
    const unsigned days = seconds / 86400;
    const unsigned rest = seconds % 86400;
    const QString clock = QString::asprintf("%d:%02d", static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60)) +
                          QLatin1Char(' ') + tr("hr:min");
    if (seconds < 86400)
        return clock;
    return QString::number(days) + QLatin1Char(' ') + tr("days") + QStringLiteral(", ") + clock;
}

// The convertor gets metres and chooses the text. Blanks around it are removed because the callers
// put commas, tabs or line ends directly beside it.
QString DefaultReporter::distance(double metres) const
{
    std::wstring text;
    m_units->format(metres, velm::UnitConvertor::Distance, text, 1, velm::UnitConvertor::Decimals);
    return QString::fromStdWString(text).trimmed();
}

QString DefaultReporter::speed(double kmh) const
{
    std::wstring text;
    m_units->format(kmh, velm::UnitConvertor::Speed, text, 0, velm::UnitConvertor::Decimals);
    return QString::fromStdWString(text).trimmed();
}

// Asks for the parameters, confirms an overwrite, opens the file and lets the chosen writer add
// one vehicle after another. Every return before the file is opened leaves an existing file as it
// was; after that its old content is gone.
void DefaultReporter::doReport(unsigned reportIndex, std::vector<reporter::ReportedVehicle> vehicles,
                               const vehicles::JourneySeparator& separator, const ReportSettings& settings)
{
    QWidget* window = bss::AnApplication::mainWindow();
    {
        // The dialog lives only in this block, so it is destroyed before the progress dialog
        // appears. Its results outlast it in static members, which are read below.
        DefaultReporterParametersDlg parameters(window, reportIndex == 0);
        if (parameters.exec() != QDialog::Accepted)
            return;
    }
    QFile file(DefaultReporterParametersDlg::m_fileName);
    // The question has to come before open(), because Truncate empties the file at once.
    if (file.exists() && bss::AnApplication::messageQuestion(tr("Report"), tr("The file already exists. Overwrite?"),
                                                             QMessageBox::Yes | QMessageBox::Default,
                                                             QMessageBox::No) != QMessageBox::Yes)
        return;
    // Opened without the Text flag, so the CR LF written by the reports reaches the file
    // unchanged; with the flag, Windows would turn it into CR CR LF.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        bss::AnApplication::messageWarning(tr("Report"), tr("Failed to create the file"), QMessageBox::Ok);
        return;
    }
    // The period and the header choice are copied once, so they stay the same for all vehicles
    // while events are processed during the run.
    const QDate from = DefaultReporterParametersDlg::m_dateFrom;
    const QDate to = DefaultReporterParametersDlg::m_dateTo;
    // Each vehicle has a share of 100 in the range, which Steps divides among its journeys: three
    // vehicles give a range up to 300.
    QProgressDialog progress(tr("Generating report"), tr("Cancel"), 0, 100 * static_cast<int>(vehicles.size()),
                             window);
    progress.show();
    Output out{file, progress};
    const bool header = DefaultReporterParametersDlg::m_reportHeader;
    // The CSV and text writers leave their last line open, so the first CR LF here ends it. For
    // the table the next vehicle follows directly; the journey list gets four blank lines between
    // vehicles.
    const QString between = reportIndex == 0 ? QStringLiteral("\r\n") : QStringLiteral("\r\n\r\n\r\n\r\n\r\n");
    for (std::size_t i = 0; i < vehicles.size() && !out.cancelled(); ++i) {
        const std::vector<vehicles::VehicleJourney> journeys = vehicles[i].journeys(
            velm::Date(from.year(), from.month(), from.day()), velm::Date(to.year(), to.month(), to.day()), separator);
        if (reportIndex == 0)
            reportCsv(header, out, vehicles[i], journeys, settings);
        else if (reportIndex == 1)
            reportText(header, out, vehicles[i], journeys, settings);
        else
            reportDetailed(header, out, vehicles[i], journeys, settings);
        if (i + 1 < vehicles.size())
            out.write(between);
        // A vehicle without journeys makes no step, so without this call a click on Cancel could
        // go unnoticed over many such vehicles.
        QCoreApplication::processEvents();
    }
    // QFile buffers what is written, so a full disk may show up only here. The flush must come
    // before close() for its result to count.
    if (!file.flush())
        out.failed = true;
    file.close();
    // A cancelled run removes its half-written file and ends without a message, even if a write
    // had failed as well.
    if (out.cancelled()) {
        file.remove();
        return;
    }
    // The error of the file is asked for after close(), so that a failure while closing is
    // reported too.
    if (out.failed || file.error() != QFileDevice::NoError)
        bss::AnApplication::messageWarning(tr("Report"), tr("Failed to write the file"), QMessageBox::Ok);
}

// A property that is missing and one that is empty both give "N/A". The text is returned raw, so
// reportCsv() passes it through csvField() itself.
QString DefaultReporter::property(const reporter::ReportedVehicle& vehicle, const wchar_t* id)
{
    std::wstring value;
    if (!vehicle.vehicleProperty(id, nullptr, &value) || value.empty())
        return tr("N/A");
    return QString::fromStdWString(value);
}

// The progress of one vehicle's writer: a step per journey from the value it started at.
class DefaultReporter::Steps {
public:
    // Starts from the value the previous vehicle left. Without journeys the step is 0, which
    // avoids a division by zero.
    Steps(QProgressDialog& progress, std::size_t journeys)
        : m_progress(progress), m_start(progress.value()), m_step(journeys ? 100.0 / journeys : 0.0)
    {
    }
    void next()
    {
        // The sum is kept as a fraction and rounded only for display. With three journeys from 100
        // the bar shows 133, 167 and 200; adding rounded steps of 33 would stop at 199.
        m_done += m_step;
        m_progress.setValue(static_cast<int>(std::floor(m_start + m_done + 0.5)));
        // Lets the dialog repaint and take a click on Cancel before the writer's loop asks
        // cancelled() again.
        QCoreApplication::processEvents();
    }

private:
    QProgressDialog& m_progress;
    int m_start;
    double m_step;
    double m_done = 0.0;
};

void DefaultReporter::reportCsv(bool header, Output& out, const reporter::ReportedVehicle& vehicle,
                                const std::vector<vehicles::VehicleJourney>& journeys, const ReportSettings& settings)
{
    if (header) {
        out.write(csvField(QString::fromStdWString(vehicle.vehicleName())) + QLatin1Char(';') +
                  csvField(property(vehicle, L"__CRN")) + QLatin1Char(';') + csvField(property(vehicle, L"__DRIVER")) +
                  QStringLiteral("\r\n\r\n"));
        QStringList titles;
        // The order of the ten titles must match the fields of both kinds of row below. They are
        // quoted too, because a translation may contain a ';'.
        for (const QString& title : {tr("Private"), tr("Start date"), tr("Start time"), tr("Start location"),
                                     tr("End date"), tr("End time"), tr("End location"), tr("Length"), tr("Time"),
                                     tr("Pause")})
            titles << csvField(title);
        out.write(titles.join(QLatin1Char(';')) + QStringLiteral("\r\n"));
    }
    Steps steps(out.progress, journeys.size());
    for (std::size_t i = 0; i < journeys.size() && !out.cancelled(); ++i) {
        const vehicles::VehicleJourney& journey = journeys[i];
        // The number has a point as decimal sign whatever the report locale is: 12340 metres
        // become "12.34".
        const QString kilometres = QString::asprintf("%.2lf", journey.length() / 1000.0);
        QString row;
        // Seven separators after the "1" put the kilometres into the eighth column, Length. Two
        // more leave Time and Pause empty, so the row has ten fields like the others.
        if (journey.isPrivate() && settings.hidePrivateJourneys) {
            row = QStringLiteral("1;;;;;;;") + kilometres + QStringLiteral(";;");
        } else {
            const vhl::VhlData start = journey.start();
            const vhl::VhlData end = journey.end();
            const auto place = [&](const vhl::VhlData& at) {
                const QString address = positionAddress(at);
                return csvField(address.isEmpty() ? tr("N/A") : address);
            };
            // Time and pause are whole minutes with the rest cut off: 230 seconds give 3. The last
            // journey has no successor, so its pause is 0.
            const unsigned pause = i + 1 < journeys.size() ? secondsBetween(end, journeys[i + 1].start()) / 60 : 0;
            row = QStringList{QStringLiteral("0"),
                              localeDate(qtTime(start).date()),
                              localeTime(qtTime(start).time()),
                              place(start),
                              localeDate(qtTime(end).date()),
                              localeTime(qtTime(end).time()),
                              place(end),
                              kilometres,
                              QString::number(secondsBetween(start, end) / 60),
                              QString::number(pause)}
                      .join(QLatin1Char(';'));
        }
        // The last row stays open; doReport() ends it if another vehicle follows.
        if (i + 1 < journeys.size())
            row += QStringLiteral("\r\n");
        out.write(row);
        steps.next();
    }
}

void DefaultReporter::reportText(bool header, Output& out, const reporter::ReportedVehicle& vehicle,
                                 const std::vector<vehicles::VehicleJourney>& journeys, const ReportSettings& settings)
{
    if (header)
        out.write(tr("Vehicle") + QLatin1Char(' ') + QString::fromStdWString(vehicle.vehicleName()) +
                  QStringLiteral(" (") + tr("CRN") + QLatin1Char(' ') + property(vehicle, L"__CRN") +
                  QStringLiteral("), ") + tr("driver") + QLatin1Char(' ') + property(vehicle, L"__DRIVER") +
                  QStringLiteral("\r\n\r\n"));
    // Sums over the vehicle's journeys for the closing summary. A hidden private journey adds its
    // metres alone, so the private total has no duration.
    unsigned business = 0, businessTime = 0, privateMetres = 0;
    Steps steps(out.progress, journeys.size());
    for (std::size_t i = 0; i < journeys.size() && !out.cancelled(); ++i) {
        const vehicles::VehicleJourney& journey = journeys[i];
        QString text;
        if (journey.isPrivate() && settings.hidePrivateJourneys) {
            text = tr("Private journey") + QStringLiteral(":\t") + distance(journey.length());
            privateMetres += journey.length();
        } else {
            // Builds one line for either end of a journey. The date follows the report locale,
            // while the time has the fixed form "h:mm".
            const auto end = [&](const QString& title, const vhl::VhlData& at) {
                const QString address = positionAddress(at);
                return title + QStringLiteral(":\t") + localeDate(qtTime(at).date()) + QStringLiteral(", ") +
                       qtTime(at).time().toString(QStringLiteral("h:mm")) + QStringLiteral(", ") +
                       (address.isEmpty() ? tr("N/A") : address) + QStringLiteral("\r\n");
            };
            const unsigned seconds = secondsBetween(journey.start(), journey.end());
            text = end(tr("Journey start"), journey.start()) + end(tr("Journey end"), journey.end()) +
                   tr("Summary") + QStringLiteral(":\t") + distance(journey.length()) + QStringLiteral(", ") +
                   durationText(seconds);
            business += journey.length();
            businessTime += seconds;
        }
        // The pause belongs between two journeys, so none follows the last one. The blank lines
        // around it also separate the journeys.
        if (i + 1 < journeys.size())
            text += QStringLiteral("\r\n\r\n") + tr("Pause") + QStringLiteral(":\t") +
                    durationText(secondsBetween(journey.end(), journeys[i + 1].start())) + QStringLiteral("\r\n\r\n");
        out.write(text);
        steps.next();
    }
    // After a cancel the sums cover just a part of the journeys, and doReport() removes the file
    // anyway.
    if (out.cancelled())
        return;
    out.write(QStringLiteral("\r\n\r\n") + tr("Business journeys summary") + QStringLiteral(": ") + distance(business) +
              QStringLiteral(", ") + durationText(businessTime) + QStringLiteral("\r\n") +
              tr("Private journeys summary") + QStringLiteral(": ") + distance(privateMetres));
}

// Column i starts at character 20 * i. If the second text is 24 characters long, the line already
// has 44 when the third should start at 40, so one blank is added and it starts at 45; the fourth
// is back at 60 if there is room.
void DefaultReporter::writeColumns(Output& out, const QStringList& texts)
{
    QString line;
    for (int i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            const int column = 20 * i;
            line += QString(std::max(1, column - static_cast<int>(line.size())), QLatin1Char(' '));
        }
        // Line breaks, tabs and repeated blanks become single blanks, so a text from outside
        // cannot split the line or upset the column count.
        line += texts[i].simplified();
    }
    out.write(line + QStringLiteral("\r\n"));
}

// The order of the fields must match the column titles written in reportDetailed().
void DefaultReporter::writePositionLine(Output& out, const QDateTime& time, unsigned metres, unsigned kmh,
                                        const QString& address) const
{
    writeColumns(out, {localeDate(time.date()), localeTime(time.time()), distance(metres), speed(kmh), address});
}

void DefaultReporter::reportDetailed(bool header, Output& out, const reporter::ReportedVehicle& vehicle,
                                     const std::vector<vehicles::VehicleJourney>& journeys,
                                     const ReportSettings& settings)
{
    if (header) {
        out.write(tr("Car") + QLatin1Char(' ') + QString::fromStdWString(vehicle.vehicleName()) + QStringLiteral(" (") +
                  tr("registration number") + QLatin1Char(' ') + property(vehicle, L"__CRN") + QStringLiteral("), ") +
                  tr("driver") + QLatin1Char(' ') + property(vehicle, L"__DRIVER") + QStringLiteral("\r\n\r\n"));
        // Adds a second blank line below the vehicle header; the column titles come later, once
        // per journey.
        out.write(QStringLiteral("\r\n"));
    }
    Steps steps(out.progress, journeys.size());
    for (std::size_t i = 0; i < journeys.size() && !out.cancelled(); ++i) {
        const vehicles::VehicleJourney& journey = journeys[i];
        const std::vector<vhl::VhlData> positions = vehicle.journeyPositions(journey, settings.hidePrivateJourneys);
        // Nothing is written for a journey without positions, but it still counts as a step. The
        // code below relies on this check when it takes the first and the last position.
        if (positions.empty()) {
            steps.next();
            continue;
        }
        if (i > 0)
            out.write(QStringLiteral("\r\n\r\n\r\n"));
        if (header)
            writeColumns(out, {tr("Date"), tr("Time"), tr("Distance"), tr("Top speed"), tr("Position")});
        // The empty texts keep the columns: the distance still starts at character 40 and the
        // words at 80, with no date, time or speed.
        if (journey.isPrivate() && settings.hidePrivateJourneys) {
            writeColumns(out, {QString(), QString(), distance(journey.length()), QString(), tr("Private journey")});
            steps.next();
            continue;
        }
        // A position without a valid speed counts as 0, so it cannot raise the top speed.
        const auto knownSpeed = [](const vhl::VhlData& at) { return at.speedValid() ? at.speed() : 0u; };
        // The time and metres are those at which the stretch begins, counted from the start of the
        // journey, not its length. The top speed grows while the stretch lasts.
        struct Stretch {
            QDateTime time;
            double metres;
            unsigned topSpeed;
            QString address;
        } stretch{qtTime(positions[0]), 0.0, knownSpeed(positions[0]), positionAddress(positions[0])};
        double metres = 0.0;
        // Cancel is checked per position, because one journey can have many and an address is
        // looked up for each.
        for (std::size_t p = 1; p < positions.size() && !out.cancelled(); ++p) {
            // The distance is summed along the great circle between neighbouring positions, not
            // taken from journey.length(). It stays a fraction until it is written, so cut-off
            // parts do not add up.
            metres += velm::orthodrome(positions[p - 1].coordinate(), positions[p].coordinate());
            const QString address = positionAddress(positions[p]);
            // An unknown address does not end a stretch. The addresses A, A, none, B, B give one
            // line for A, one for B and then the line of the last position.
            if (!address.isEmpty() && address != stretch.address) {
                // A stretch is written when the next one begins, since its top speed is not known
                // earlier.
                writePositionLine(out, stretch.time, static_cast<unsigned>(stretch.metres), stretch.topSpeed,
                                  stretch.address);
                stretch = {qtTime(positions[p]), metres, knownSpeed(positions[p]), address};
            } else if (positions[p].speedValid() && positions[p].speed() > stretch.topSpeed) {
                stretch.topSpeed = positions[p].speed();
            }
            QCoreApplication::processEvents();
        }
        // The loop writes a stretch only when another follows, so the one still open is written
        // here.
        writePositionLine(out, stretch.time, static_cast<unsigned>(stretch.metres), stretch.topSpeed, stretch.address);
        // The closing line carries the whole distance and the position's own speed. It uses the
        // address of the stretch, as the last position may have none. With a single position it
        // would just repeat the line above.
        if (positions.size() > 1)
            writePositionLine(out, qtTime(positions.back()), static_cast<unsigned>(metres),
                              knownSpeed(positions.back()), stretch.address);
        steps.next();
    }
}

} // namespace tracker
