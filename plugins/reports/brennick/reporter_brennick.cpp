/*
 * Writes the journeys of the chosen vehicles and days as comma-separated text. The dialog puts its
 * values into one shared set, from which write and collectJourneys read the period, the heading
 * and the file name. The journeys are collected and filtered once for the whole period; writeDay
 * then walks through them for each day and picks those that start on it. The output replaces an
 * existing file only when everything has been written and committed.
 */
#include "brennick/reporter_brennick.h"

#include "ui_reporter_brennick_parameters.h"
#include "common/csv_text.h"
#include "widgets/qt_date_time.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>

namespace reporter_brennick {

namespace {

// Hours and minutes of a number of seconds.
QString hoursMinutes(unsigned seconds)
{
    // Seconds are cut off and hours run on past a day: 7384 seconds give 2:03, 90000 give 25:00.
    return QString::asprintf("%u:%02u", seconds / 3600, seconds / 60 % 60);
}

QString localeDate(const velm::Date& date)
{
    return QLocale().toString(velm::dateVelm2Qt(date), QLocale::ShortFormat);
}

QString localeTime(const velm::Time& time)
{
    return QLocale().toString(velm::timeVelm2Qt(time), QLocale::ShortFormat);
}

velm::DateTime moment(const vhl::VhlData& record)
{
    return velm::DateTime(record.date(), record.time());
}

QString propertyValue(const reporter::ReportedVehicle& vehicle, const wchar_t* key)
{
    std::wstring value;
    vehicle.vehicleProperty(key, nullptr, &value);
    return QString::fromStdWString(value);
}

// Input 2 is active in the status byte (either of its two bits).
bool input2Active(const vhl::VhlData& record)
{
    return (record.status() & 0x30) != 0;
}

} // namespace

ReporterBrennickParametersDlg::ReporterBrennickParametersDlg(Remembered& remembered, QWidget* parent)
    : ParametersDialog(remembered, tr("Brennick report"),
                       {QStringLiteral("report.txt"), tr("Text files") + QStringLiteral("(*.txt)"), QString()}, parent),
      m_remembered(remembered), m_pUi(std::make_unique<Ui::ReporterBrennickParametersUI>())
{
    // The widgets exist only after setupUi, so the shared set-up and the remembered values have to
    // follow it.
    m_pUi->setupUi(this);
    setUpShared(m_pUi->m_pReportFromDateEdit, m_pUi->m_pReportToDateEdit, m_pUi->m_pReportFileNameLineEdit,
                m_pUi->m_pBrowseReportFileNameToolButton, m_pUi->m_pButtonOk, m_pUi->m_pButtonCancel);
    m_pUi->m_pReportFromTimeEdit->setTime(remembered.fromTime);
    m_pUi->m_pReportToTimeEdit->setTime(remembered.toTime);
    m_pUi->m_pReportHeadingLineEdit->setText(remembered.heading);
    m_pUi->m_pShortReportCheckBox->setChecked(remembered.shortVersion);
}

ReporterBrennickParametersDlg::~ReporterBrennickParametersDlg() = default;

// The times bound a part of the day, so the to-time must be the later one: 22:00 to 00:00 passes,
// 22:00 to 06:00 is refused, and so are equal times. An empty string means no objection.
QString ReporterBrennickParametersDlg::checkOwn() const
{
    const QTime from = m_pUi->m_pReportFromTimeEdit->time();
    const QTime to = m_pUi->m_pReportToTimeEdit->time();
    // A to-time of 00:00:00 stands for the end of the day.
    if ((to < from && to != QTime(0, 0)) || from == to)
        return tr("Invalid time values");
    return QString();
}

// What is stored here is read by the report that follows and fills the dialog the next time.
void ReporterBrennickParametersDlg::storeOwn()
{
    m_remembered.shortVersion = m_pUi->m_pShortReportCheckBox->isChecked();
    m_remembered.heading = m_pUi->m_pReportHeadingLineEdit->text();
    m_remembered.fromTime = m_pUi->m_pReportFromTimeEdit->time();
    m_remembered.toTime = m_pUi->m_pReportToTimeEdit->time();
}

Remembered& ReporterBrennick::remembered()
{
    // One set for the whole program, made at the first call and kept between reports; the
    // reference lets the dialog change it in place.
    static Remembered values;
    return values;
}

std::vector<std::wstring> ReporterBrennick::reports() const
{
    return {tr("Brennick report").toStdWString()};
}

const QString ReporterBrennick::reportId() const
{
    return QStringLiteral("Brennick");
}

QString ReporterBrennick::messageTitle() const
{
    return tr("Brennick report");
}

bool ReporterBrennick::askParameters()
{
    ReporterBrennickParametersDlg dialog(remembered());
    return dialog.exec() == QDialog::Accepted;
}

QString ReporterBrennick::outputFile() const
{
    return remembered().fileName;
}

// Takes the last but one part of a group path: North/Depot/Vans is cut to North/Depot and then
// gives Depot. Depot/Vans also gives Depot, and a name without a slash is returned whole.
QString ReporterBrennick::managerText(const QString& group)
{
    QString manager = group;
    if (const qsizetype slash = manager.lastIndexOf(QLatin1Char('/')); slash >= 0)
        manager.truncate(slash);
    if (const qsizetype slash = manager.lastIndexOf(QLatin1Char('/')); slash >= 0)
        manager = manager.mid(slash + 1);
    return manager;
}

QString ReporterBrennick::csvField(const QString& value)
{
    // The separator given here must be the one writeDay joins its fields with.
    return QString::fromStdWString(velm::csv::textField(value.toStdWString(), L','));
}

std::vector<ReporterBrennick::Collected>
ReporterBrennick::collectJourneys(const std::vector<reporter::ReportedVehicle>& vehicles,
                                  const vehicles::JourneySeparator& separator) const
{
    const Remembered& r = remembered();
    const velm::Time fromTime = velm::timeQt2Velm(r.fromTime);
    const velm::Time toTime = velm::timeQt2Velm(r.toTime);
    // Midnight as a to-time compares as the earliest time and would drop every journey starting
    // later, so the upper limit is switched off for it.
    const bool toEndOfDay = r.toTime == QTime(0, 0);
    std::vector<Collected> collected;
    for (const reporter::ReportedVehicle& vehicle : vehicles) {
        Collected entry {vehicle, {}};
        for (const vehicles::VehicleJourney& journey :
             vehicle.journeys(velm::dateQt2Velm(r.fromDate), velm::dateQt2Velm(r.toDate), separator)) {
            // Only the times of day are compared here, the dates being chosen by the call above. A
            // journey across a limit stays: with 08:00 to 17:00, one from 07:30 to 08:10 is kept
            // and one starting at 17:01 is dropped.
            if (journey.end().time() < fromTime || (!toEndOfDay && toTime < journey.start().time()))
                continue;
            if (journey.isPrivate() && m_reportSettings.hidePrivateJourneys)
                continue;
            // The record in the middle decides, for example index 2 of 5. With fewer than three
            // records there is no inner one to rely on, and an active input at either end is
            // enough.
            const std::vector<vhl::VhlData> positions = vehicle.journeyPositions(journey, false);
            const bool active = positions.size() >= 3 ? input2Active(positions[positions.size() / 2])
                                                      : input2Active(journey.start()) || input2Active(journey.end());
            if (active)
                entry.journeys.push_back(journey);
        }
        // A vehicle left without journeys is kept too; it simply produces no lines.
        collected.push_back(std::move(entry));
    }
    return collected;
}

ReporterBrennick::Outcome ReporterBrennick::write(const std::vector<reporter::ReportedVehicle>& vehicles,
                                                  const vehicles::JourneySeparator& separator)
{
    const Remembered& r = remembered();
    // QSaveFile writes to a temporary file until commit, so a failed or cancelled report leaves an
    // earlier file of this name as it was.
    QSaveFile file(r.fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        warning(QObject::tr("Failed to create the file"));
        return Outcome::Failed;
    }
    QStringEncoder encoder(QStringConverter::System);
    if (!r.heading.isEmpty())
        file.write(encoder.encode(csvField(r.heading) + QStringLiteral("\r\n\r\n\r\n")));
    // The titles are fields like the journeys' own: no blank after the commas, which a spreadsheet
    // would keep at the start of each title.
    QString columns = QObject::tr("Day,Date,Vehicle Number,Driver Name,Manager,Start Time,Stop Time");
    // The short version ends after the stop time; writeDay leaves out the same four fields, and
    // the two must change together.
    if (!r.shortVersion)
        columns += QLatin1Char(',') + QObject::tr("Stop Location,Total Travel Time,Total Stop Time,No. Of Stops");
    file.write(encoder.encode(columns + QStringLiteral("\r\n\r\n")));

    const QDateTime from(r.fromDate, r.fromTime);
    // A to-time of midnight means the end of the last day, which is the start of the day after it.
    const QDateTime to = r.toTime == QTime(0, 0) ? QDateTime(r.toDate.addDays(1), QTime(0, 0)) : QDateTime(r.toDate, r.toTime);
    const std::vector<Collected> collected = collectJourneys(vehicles, separator);
    // daysTo counts date changes, so a period over three dates with a to-time of 17:00 gives 2 + 1
    // = 3 steps.
    reporter_frame::Progress progress(static_cast<int>(from.daysTo(to) + 1));
    // Each day is taken at the from-time. As that lies before the to-time, the last day is still
    // included; with a to-time of midnight the day after is not, because its from-time is already
    // past the limit.
    for (QDateTime day = from; day <= to && !progress.cancelled(); day = day.addDays(1)) {
        writeDay(file, encoder, day.date(), collected, r.shortVersion, progress);
        progress.step();
    }
    if (progress.cancelled()) {
        file.cancelWriting();
        return Outcome::Cancelled;
    }
    // Errors of the earlier writes also show here, as QSaveFile remembers them and refuses the
    // commit.
    if (!file.commit()) {
        warning(QObject::tr("Failed to create the file"));
        return Outcome::Failed;
    }
    return Outcome::Written;
}

void ReporterBrennick::writeDay(QIODevice& file, QStringEncoder& encoder, const QDate& day,
                                const std::vector<Collected>& collected, bool shortVersion,
                                reporter_frame::Progress& progress)
{
    const velm::Date date = velm::dateQt2Velm(day);
    bool firstLine = true;
    for (const Collected& entry : collected) {
        // The previous texts and the totals start afresh for each vehicle on each day.
        QString previous[3];
        unsigned travel = 0;
        unsigned stops = 0;
        unsigned stopCount = 0;
        const std::vector<vehicles::VehicleJourney>& journeys = entry.journeys;
        for (std::size_t j = 0; j < journeys.size() && !progress.cancelled(); ++j) {
            const vehicles::VehicleJourney& journey = journeys[j];
            const vhl::VhlData start = journey.start();
            const vhl::VhlData end = journey.end();
            // A journey past midnight belongs to the day it starts on, so it is written once.
            if (start.date() != date)
                continue;
            QStringList fields;
            // Day and date stand only on the day's first line, whichever vehicle it belongs to;
            // the empty fields on the others keep the columns in place.
            fields << (firstLine ? csvField(QLocale().dayName(day.dayOfWeek(), QLocale::LongFormat)) : QString())
                   << (firstLine ? csvField(localeDate(date)) : QString());
            firstLine = false;
            const QString texts[3] = {propertyValue(entry.vehicle, L"__CRN"), propertyValue(entry.vehicle, L"__DRIVER"),
                                      managerText(QString::fromStdWString(entry.vehicle.vehicleGroup()))};
            // This comparison has to come before the loop below, which overwrites the previous
            // texts.
            if (texts[0] != previous[0] || texts[1] != previous[1] || texts[2] != previous[2])
                travel = stops = stopCount = 0;
            for (int i = 0; i < 3; ++i) {
                fields << (texts[i] != previous[i] ? csvField(texts[i]) : QString());
                previous[i] = texts[i];
            }
            fields << csvField(localeTime(start.time())) << csvField(localeTime(end.time()));
            if (!shortVersion) {
                fields << csvField(QString::fromStdWString(positionAddress(end)));
                // A negative difference is taken as 0, since as an unsigned number it would become
                // huge.
                travel += static_cast<unsigned>(std::max(0, moment(end) - moment(start)));
                // The travel total includes this journey, but the stops are those before it. For
                // journeys 8:00 to 8:30 and 9:00 to 9:20 the first line shows 0:30, an empty field
                // and 0, the second 0:50, 0:30 and 1.
                fields << hoursMinutes(travel) << (stops != 0 ? hoursMinutes(stops) : QString())
                       << QString::number(stopCount);
                // The stop after this journey is added only now, for the next line; after the
                // vehicle's last journey there is nothing to measure to.
                if (j + 1 < journeys.size())
                    stops += static_cast<unsigned>(std::max(0, moment(journeys[j + 1].start()) - moment(end)));
                ++stopCount;
            }
            file.write(encoder.encode(fields.join(QLatin1Char(',')) + QStringLiteral("\r\n")));
        }
        // Lets the program handle its events after each vehicle, so that a cancel can be noticed
        // during a long day.
        QCoreApplication::processEvents();
    }
}

} // namespace reporter_brennick
