#pragma once

// The base of every HTML report: one report object writes one HTML file (UTF-8) and the pictures
// some reports draw, in a folder named after the file's base name and "_img" beside it, and keeps
// the list of these files so that the preview can show, save, print or mail them and so that they
// are removed afterwards. It gives every report the same frame: the head with its style sheet,
// title, period and comment, the vehicle tables, the footer, the journey filter, the text
// formatters and the progress dialog with its Cancel.
//
// Every text that comes from data (titles, comments, vehicle and driver names, addresses, input
// texts) is escaped before it goes into the page, so a '<' or '&' in a name shows as written, and
// a line break in it (a driver's name typed on two lines) shows as a line break.
// Numbers stand right-aligned in their cells and are never broken over lines.

#include "reporting/a_reporter.h"
#include "velm/reports/time_of_day_text.h"

#include <QFile>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QProgressDialog;

namespace velm {
class UnitConvertor;
}

namespace reporter_velm {

class ReporterVelm;
class Settings;

class AReport {
public:
    AReport(ReporterVelm* reporter, const QString& fileName);
    virtual ~AReport();
    AReport(const AReport&) = delete;
    AReport& operator=(const AReport&) = delete;

    // Writes the whole report; false when the user cancelled it or the file could not be made.
    virtual bool generate(std::vector<reporter::ReportedVehicle> vehicles) = 0;

    // The HTML file becomes the first of the report's files; the picture folder is named after it
    // (its name without the last extension, then "_img").
    void setFileName(const QString& fileName);
    QString fileName() const { return m_files.value(0); }
    // A folder made for this report alone, removed with the report's files once it is empty.
    void setOwnFolder(const QString& folder) { m_ownFolder = folder; }

    Settings& settings() const;
    const velm::UnitConvertor& units() const;

    QString imagesFolder() const { return m_imagesFolder; }
    // How the page refers to a picture's folder: "./", the folder (percent-encoded), "/".
    QString imagesReference() const;
    QStringList files() const { return m_files; }
    bool saved() const { return m_saved; }

    // Deletes the report's files and its folders unless the report was saved.
    void removeFiles();
    // Lets the user save the report and its pictures elsewhere; false when nothing was saved.
    bool saveAs();
    // Saves the report and its pictures as the given HTML file, the pictures in the folder named
    // after it; false (with the files where they were) when a copy fails. The report's own file as
    // the target only marks it saved.
    bool saveTo(const QString& target);

    // "%d:%02d:%02d"; the hours are not limited to 24.
    static QString durationText(unsigned seconds);
    // Escaped for the text of an element, line breaks as <br>.
    static QString html(const QString& text);
    static QString html(const std::wstring& text) { return html(QString::fromStdWString(text)); }

    // Whether the journey goes into the report; a private journey left out for the report settings
    // adds its length to the counter when one is given.
    bool acceptJourney(const vehicles::VehicleJourney& journey, unsigned* hiddenPrivateLength) const;
    void filterJourneys(std::vector<vehicles::VehicleJourney>& journeys) const;
    // The input's state over the journey from the texts of the settings ("off/on" when it changed).
    QString inputStateText(int input, const vehicles::VehicleJourney& journey) const;
    // Every empty address becomes "unknown".
    void fillUnknownAddresses(std::vector<std::wstring>& addresses) const;

    // The HTML file's name without the last extension, "_" and the next image number.
    QString nextImageName();
    // The path of a new picture in the picture folder (made when missing); it joins the files.
    QString imageFilePath(const QString& name);

protected:
    // False (after a warning) when the file cannot be made.
    bool openFile();
    void closeFile();
    void createProgress(int maximum);
    void deleteProgress();
    bool cancelled() const;
    void advanceProgress(int steps = 1);
    void setProgress(int value);
    static void pump();

    // openFile and writeHead; false when the file could not be made (the progress is gone then).
    bool begin(bool plain);
    // The footer and the closing tags, the file closed and the progress gone; false when cancelled.
    bool finish();

    void writeHead(bool plain);
    void writeVehicle(const reporter::ReportedVehicle& vehicle, bool fromSettings);
    void writeVehicles(const std::vector<reporter::ReportedVehicle>& vehicles);
    void writeFooter();

    // Cells: data texts are escaped by the caller; numbers are right-aligned.
    static QString cell(const QString& text) { return QStringLiteral("<td>") + text + QStringLiteral("</td>"); }
    static QString numberCell(const QString& text)
    {
        return QStringLiteral("<td class=\"n\" align=\"right\">") + text + QStringLiteral("</td>");
    }
    static QString headerCell(const QString& text)
    {
        return QStringLiteral("<th align=\"left\">") + text + QStringLiteral("</th>");
    }
    static QString numberHeaderCell(const QString& text)
    {
        return QStringLiteral("<th class=\"n\" align=\"right\">") + text + QStringLiteral("</th>");
    }
    // The same cells appended to a row being built, for the reports that write a row per position.
    static void addCell(QString& row, QStringView text) { row.append(u"<td>").append(text).append(u"</td>"); }
    static void addNumberCell(QString& row, QStringView text)
    {
        row.append(u"<td class=\"n\" align=\"right\">").append(text).append(u"</td>");
    }
    // A number cell with the distance's unit text.
    void addDistanceCell(QString& row, double metres) const;
    static const QString& tableStart();
    // Alternating row attributes, starting with the first of the pair.
    class RowClass {
    public:
        QString next();

    private:
        bool m_odd = false;
    };

    // Unit texts of the user's unit system.
    QString distanceText(double metres) const;
    QString speedText(double kmh, int decimals = 1) const;
    // A position's measured speed without decimals, "-" when none was measured.
    QString positionSpeedText(const vhl::VhlData& position) const;
    // Dates and times of day in the user's locale.
    QString dateText(const velm::Date& date) const;
    QString timeText(const velm::Time& time) const;
    // With the seconds, for rows of single positions that come seconds apart.
    QString preciseTimeText(const velm::Time& time) const;
    QString dateTimeText(const velm::DateTime& moment) const;

    // One address per position through the host's callback; empty without one.
    std::vector<std::wstring> addressesOf(const std::vector<vhl::VhlData>& positions) const;
    // What the journey reports sum per vehicle: the listed journeys' lengths, driving and pause
    // times, the highest maximal speed and the mean of their average speeds.
    struct JourneyTotals {
        unsigned length = 0;
        unsigned drivingTime = 0;
        unsigned pauseTime = 0;
        unsigned maximalSpeed = 0;
        unsigned averageSpeedSum = 0;
        unsigned journeys = 0;
        // A listed journey with the metres it counts.
        void add(const vehicles::VehicleJourney& journey, unsigned metres);
        unsigned averageSpeed() const;
    };
    // The "Report summary" table of a journey report; the two row openings are the report's own.
    void writeJourneySummary(const JourneyTotals& totals, const char* headerRow, const char* valueRow);
    // The distance columns of distance source 0 (GPS), 1 (tachometer) and 2 (both).
    static bool gpsDistanceShown(int source) { return source == 0 || source == 2; }
    static bool tachometerShown(int source) { return source == 1 || source == 2; }
    static velm::DateTime moment(const vhl::VhlData& record) { return velm::DateTime(record.date(), record.time()); }

    // For each vehicle until cancelled: its "Reported vehicle" table (from the settings when it is
    // the only one), its section, pending events, and a space before the next vehicle.
    void forEachVehicle(const std::vector<reporter::ReportedVehicle>& vehicles,
                        const std::function<void(std::size_t index)>& section);

    // Each vehicle's journeys of the settings' period, and how many there are in all.
    std::vector<std::vector<vehicles::VehicleJourney>>
    periodJourneys(const std::vector<reporter::ReportedVehicle>& vehicles, int& count) const;

    // Calls the section writer for each day of the period with the day's window: from the period's
    // start on its first day, to the period's end on its last, the whole day between; the progress
    // advances after each day. Stops when cancelled.
    void forEachDay(const std::function<void(const QDate& day, const QTime& from, const QTime& to)>& section);
    // The coloured box that opens a day's section ("Wednesday 4.6.2025").
    void writeDayBox(const QDate& day);

    // The address list entry (escaped), or "unknown" when it is empty or past the list's end.
    static QString addressAt(const std::vector<std::wstring>& addresses, std::size_t index);
    // The same, escaping each address once while the next positions repeat it.
    const QString& repeatedAddressAt(const std::vector<std::wstring>& addresses, std::size_t index);

    QTextStream m_stream;
    QProgressDialog* m_pProgress = nullptr;
    int m_progressValue = 0; // the progress made, which the dialog shows to the percent
    QString m_imagesFolder;
    QStringList m_files;
    ReporterVelm* m_pReporter;
    bool m_saved = false;
    int m_imageCount = 0;

private:
    void showProgress(int value);
    bool copyImages(const QString& targetFolder, const QString& imagesFolder, QStringList& copies) const;
    // The page as a whole file at the target, its pictures referred to in the folder given.
    bool copyPage(const QString& target, const QString& imagesFolder) const;

    // The user's locale and its formats, read once per report: rows ask for them thousands of times.
    struct Formats {
        QLocale locale;
        QString date;
        QString time;
        QString preciseTime;
        QString dateTime;
        TimeOfDayText preciseTimes; // in the format preciseTime
    };
    const Formats& formats() const;
    mutable std::unique_ptr<Formats> m_pFormats;
    // The text of a distance cell, its room kept from row to row.
    mutable std::wstring m_cellText;
    // Speeds without decimals by km/h, made once each.
    mutable std::vector<QString> m_speedTexts;
    // Times of day by their second, made once each: a year's rows repeat each second of the day
    // hundreds of times, and the locale's formatting costs more than the rest of a row.
    static constexpr unsigned kSecondsOfDay = 24 * 3600;
    mutable std::vector<QString> m_preciseTimeTexts;

    // The last address given by repeatedAddressAt and its escaped text.
    std::wstring m_lastAddress;
    QString m_lastAddressHtml;

    std::unique_ptr<QFile> m_pFile;
    QString m_ownFolder;
};

} // namespace reporter_velm
