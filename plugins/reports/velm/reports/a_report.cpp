/*
 * Writes one HTML report page with its pictures in a folder beside it, and later moves the result
 * to wherever the user saves it. A report is produced by begin(), then the section writers, then
 * finish(), all writing through one text stream over the page file, while cancellation is checked
 * between vehicles and days. Entry 0 of m_files is the page and the later entries are its
 * pictures; saveTo() and removeFiles() work from that list together with m_imagesFolder and
 * m_saved. The section writers read the request's settings through the reporter, whereas saving
 * and removing do not need them. The text helpers turn raw values into cell texts, and some keep
 * what they formatted for the next row.
 */
#include "velm/reports/a_report.h"

#include "bss/an_application.h"
#include "common/unit_convertor.h"
#include "velm/report_clock.h"
#include "velm/reporter_velm.h"
#include "velm/settings.h"
#include "widgets/qt_date_time.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSaveFile>
#include <QStringConverter>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace reporter_velm {

namespace {

// The two-bit state of input 1 or 2 in a status byte.
unsigned inputState(int input, const vhl::VhlData& record)
{
    // Any input number other than 1 reads input 2.
    return record.statusField(input == 1 ? vhl::VhlData::StatusInput1 : vhl::VhlData::StatusInput2);
}

// Copies a file through a temporary file beside the target, so that the target is either the
// old file or the whole copy.
bool copyWhole(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so each early
    // return below leaves an existing target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[65536];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer, n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

// The picture folder of an HTML file: its name without the last extension, then "_img". Two pages
// of one folder never share it, whatever their names.
QString imagesFolderOf(const QString& fileName)
{
    // Only the last extension is dropped: "trip.may.html" gives "trip.may_img".
    return QFileInfo(fileName).completeBaseName() + QStringLiteral("_img");
}

// The reference as it stands in the page, for example "./my%20trip_img/" for the folder "my
// trip_img". Percent encoding makes it plain ASCII without spaces or quotes, so it fits in an
// attribute, and copyPage() can find it again byte for byte.
QString referenceTo(const QString& imagesFolder)
{
    return QStringLiteral("./") + QString::fromLatin1(QUrl::toPercentEncoding(imagesFolder)) + QLatin1Char('/');
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    // Canonical paths see through symbolic links but exist only for existing files. A target that
    // is still to be created is therefore compared by its absolute path.
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

} // namespace

// The reporter is kept as a plain pointer and is not owned, so it has to outlive every call here
// that uses it.
AReport::AReport(ReporterVelm* reporter, const QString& fileName) : m_pReporter(reporter)
{
    setFileName(fileName);
}

// Destroying the report leaves its files on disk; they go only through removeFiles().
AReport::~AReport() = default;

// Replaces the page's entry and derives the picture folder from the new name. Picture paths
// already listed are not changed, so the name has to be settled before the first imageFilePath().
void AReport::setFileName(const QString& fileName)
{
    if (m_files.isEmpty())
        m_files.append(fileName);
    else
        m_files[0] = fileName;
    m_imagesFolder = imagesFolderOf(fileName);
}

QString AReport::imagesReference() const
{
    return referenceTo(m_imagesFolder);
}

// The reporter holds settings only while a request is being made, so this must not be called from
// an open preview; the pointer is dereferenced without a check.
Settings& AReport::settings() const
{
    return *m_pReporter->reportSettings();
}

const velm::UnitConvertor& AReport::units() const
{
    return m_pReporter->units();
}

// Creates the page, emptying an existing file of that name, and directs the stream to it. On
// failure the user has already been told when this returns false, and m_pFile is null again.
bool AReport::openFile()
{
    m_pFile = std::make_unique<QFile>(m_files.value(0));
    if (!m_pFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_pFile.reset();
        QMessageBox box(QMessageBox::Warning, QObject::tr("Report"), QObject::tr("Failed to create the file"),
                        QMessageBox::Ok, bss::AnApplication::mainWindow());
        bss::AnApplication::execMessageBox(box);
        return false;
    }
    m_stream.setDevice(m_pFile.get());
    m_stream.setEncoding(QStringConverter::Utf8);
    return true;
}

void AReport::closeFile()
{
    // The stream buffers text and points to the file, so it is flushed and detached while the file
    // still exists.
    m_stream.flush();
    m_stream.setDevice(nullptr);
    if (m_pFile)
        m_pFile->close();
    m_pFile.reset();
}

// The maximum is the number of steps the caller will report through advanceProgress() or
// setProgress().
void AReport::createProgress(int maximum)
{
    m_pProgress = new QProgressDialog(QObject::tr("Generating report"), QObject::tr("Cancel"), 0, maximum,
                                      bss::AnApplication::mainWindow());
    // While the report pumps events, nothing else of the program may start a second report or
    // delete a vehicle under it.
    m_pProgress->setWindowModality(Qt::ApplicationModal);
    m_pProgress->setValue(0);
    m_progressValue = 0;
    m_pProgress->show();
}

// May be called without a dialog. Afterwards cancelled() answers false, so a caller that needs the
// answer has to ask first.
void AReport::deleteProgress()
{
    delete m_pProgress;
    m_pProgress = nullptr;
}

bool AReport::cancelled() const
{
    // The flag changes only when the click on Cancel is processed, which is why long loops call
    // pump() between their steps.
    return m_pProgress && m_pProgress->wasCanceled();
}

void AReport::advanceProgress(int steps)
{
    if (m_pProgress)
        showProgress(m_progressValue + steps);
}

void AReport::setProgress(int value)
{
    if (m_pProgress)
        showProgress(value);
}

void AReport::showProgress(int value)
{
    // The dialog is told when its percentage changes, and at its ends: at every value it measures
    // its bar's text again, thousands of times for a year's journeys. Events still go through pump().
    const int minimum = m_pProgress->minimum();
    const int maximum = m_pProgress->maximum();
    // Computed in 64 bits because the value times 100 can exceed an int for large ranges. With a
    // range of 0 to 5000, the values 1200 and 1249 are both 24 percent and cause one update, while
    // 1250 gives 25 and causes the next.
    const auto percent = [&](qint64 v) { return maximum > minimum ? (v - minimum) * 100 / (maximum - minimum) : 0; };
    // True when the dialog already shows this percentage. The minimum and maximum are excluded so
    // that the dialog is told of both ends exactly.
    const bool shown = value > minimum && value < maximum && percent(value) == percent(m_progressValue);
    // Remembered even when the dialog is not told, since advanceProgress() adds to it and the next
    // percentage is compared with it.
    m_progressValue = value;
    if (!shown)
        m_pProgress->setValue(value);
}

void AReport::pump()
{
    QCoreApplication::processEvents();
}

// When the file cannot be created, the progress dialog is removed here, because the caller then
// stops and never reaches finish(). Nothing may be written to the stream before this returns true.
bool AReport::begin(bool plain)
{
    if (!openFile()) {
        deleteProgress();
        return false;
    }
    writeHead(plain);
    return true;
}

bool AReport::finish()
{
    // The footer and closing tags are written after a cancellation too, so the file is closed as a
    // complete page in either case. The return value tells the caller whether to use it; the files
    // are not removed here.
    writeFooter();
    m_stream << "</body>\n</html>\n";
    closeFile();
    // Read before the dialog is deleted, since without a dialog cancelled() is false.
    const bool wasCancelled = cancelled();
    deleteProgress();
    return !wasCancelled;
}

const QString& AReport::tableStart()
{
    static const QString start = QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"4\">\n");
    return start;
}

QString AReport::RowClass::next()
{
    // Returns the current class and flips it for the next row, so one RowClass object has to serve
    // all rows of a table for the stripes to alternate.
    const bool odd = m_odd;
    m_odd = !m_odd;
    return odd ? QStringLiteral("class=\"odd\"") : QStringLiteral("class=\"even\"");
}

// Writes everything up to the first section: styles, title, the reported period and the user's
// comment. A plain page gets no header colours and no row stripes, although its rows may still
// carry the "odd" and "even" classes.
void AReport::writeHead(bool plain)
{
    const Settings& s = settings();
    m_stream << "<!DOCTYPE html>\n<html>\n<head>\n"
             << "<meta name=\"qrichtext\" content=\"1\" />"
             << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n"
             << "<title>Velmora Rovenna Reports</title>\n"
             << "<style>\n"
             << "@page {size: A4; margin: 15mm;}\n"
             << "body {background-color: WhiteSmoke;}\n"
             << "div.box {margin-top: 5em; margin-bottom: 3em; font-weight: bold; color: white; "
                "background-color: DarkCyan; border: none; width: 100%; padding: 0.2em;}\n"
             << "table {font-size: 8pt;}\n"
             << "td{padding: 0.2em;}\n"
             << "td.n, th.n {white-space: nowrap;}\n";
    if (plain)
        m_stream << "th{padding: 0.2em;}\n";
    else
        m_stream << "th{padding: 0.2em;background-color: SteelBlue; color: #fff;}\n"
                 << "tr.odd{background-color: Gainsboro; color: #000;}\n"
                 << "tr.even{background-color: White; color: #000;}\n";
    m_stream << "</style>\n</head>\n<body>\n";
    m_stream << "<h1>" << html(s.m_reportName) << "</h1>\n<p>&nbsp;</p>\n";
    // A request without a valid start has no period, and the whole table is left out.
    if (s.m_from.isValid()) {
        // The duration counts calendar days with both ends included and ignores the times: from 1
        // March 22:00 to 3 March 06:00 is daysTo 2 plus 1, so 3 days.
        const QDate firstDay = s.m_from.date();
        const QDate lastDay = s.m_to.date();
        m_stream << "<h3>" << QObject::tr("Report parametres") << "</h3>\n"
                 << tableStart() << "<tr>" << headerCell(QObject::tr("Start")) << "<th></th>"
                 << headerCell(QObject::tr("End")) << "<th></th>" << numberHeaderCell(QObject::tr("Report duration"))
                 << "</tr>\n"
                 << "<tr class=\"even\">" << cell(firstDay.toString(QStringLiteral("dd.MM.yyyy")))
                 << cell(s.m_from.time().toString(QStringLiteral("hh:mm")))
                 << cell(lastDay.toString(QStringLiteral("dd.MM.yyyy")))
                 << cell(s.m_to.time().toString(QStringLiteral("hh:mm")))
                 << numberCell(QString::number(firstDay.daysTo(lastDay) + 1) + QLatin1Char(' ') +
                               QObject::tr("day(s)"))
                 << "</tr>\n</table>\n";
    }
    // Only escaped, not passed through html(), because line breaks already show inside a pre
    // element and br tags would be redundant.
    if (!s.m_description.empty())
        m_stream << "<p>" << QObject::tr("Comment:") << "</p><pre><b>" << QString::fromStdWString(s.m_description).toHtmlEscaped() << "</b></pre>\n";
    m_stream << "<p>&nbsp;</p>\n";
}

// With fromSettings the name, registration and driver come from the request's settings instead of
// the vehicle's own properties. A property the vehicle does not have leaves its cell empty.
void AReport::writeVehicle(const reporter::ReportedVehicle& vehicle, bool fromSettings)
{
    QString name, registration, driver;
    if (fromSettings) {
        name = settings().vehicleName();
        registration = settings().registration();
        driver = settings().driverName();
    } else {
        std::wstring value;
        name = QString::fromStdWString(vehicle.vehicleName());
        if (vehicle.vehicleProperty(L"__CRN", nullptr, &value))
            registration = QString::fromStdWString(value);
        value.clear();
        if (vehicle.vehicleProperty(L"__DRIVER", nullptr, &value))
            driver = QString::fromStdWString(value);
    }
    m_stream << "<h3>" << QObject::tr("Reported vehicle") << "</h3>\n"
             << tableStart() << "<tr>" << headerCell(QObject::tr("Vehicle"))
             << headerCell(QObject::tr("Registration")) << headerCell(QObject::tr("Driver")) << "</tr>\n"
             << "<tr class=\"even\">" << cell(html(name)) << cell(html(registration)) << cell(html(driver))
             << "</tr>\n</table>\n<p>&nbsp;</p>\n";
}

void AReport::writeVehicles(const std::vector<reporter::ReportedVehicle>& vehicles)
{
    m_stream << "<h3>" << QObject::tr("Reported vehicles") << "</h3>\n"
             << tableStart() << "<tr>" << headerCell(QObject::tr("Vehicle"))
             << headerCell(QObject::tr("Registration")) << headerCell(QObject::tr("Driver")) << "</tr>\n";
    RowClass rows;
    for (const reporter::ReportedVehicle& vehicle : vehicles) {
        // Declared inside the loop so that a vehicle without a property cannot show the value of
        // the vehicle before it.
        std::wstring registration, driver;
        vehicle.vehicleProperty(L"__CRN", nullptr, &registration);
        vehicle.vehicleProperty(L"__DRIVER", nullptr, &driver);
        m_stream << "<tr " << rows.next() << ">" << cell(html(vehicle.vehicleName())) << cell(html(registration))
                 << cell(html(driver)) << "</tr>\n";
    }
    m_stream << "</table>\n";
}

void AReport::writeFooter()
{
    m_stream << "<p>&nbsp;</p><hr/>\n<p><b>" << QObject::tr("This report was generated") << ' '
             << reportNow().toString(QStringLiteral("dd.MM.yyyy, hh:mm")) << ' ' << QObject::tr("by Velmora Orbisk")
             << "</b></p>\n";
}

// Decides whether a journey belongs in the report. The order of the tests matters: a private
// journey already dropped as too short is not added to hiddenPrivateLength. That sum is only added
// to, so the caller sets it to zero first, or passes null when it is not wanted.
bool AReport::acceptJourney(const vehicles::VehicleJourney& journey, unsigned* hiddenPrivateLength) const
{
    const Settings& s = settings();
    const unsigned length = journey.length();
    // A journey of length 0 is dropped even when the minimum is 0, and a negative minimum counts
    // as 0. With a minimum of 500, a length of 499 is dropped and 500 is kept.
    if (s.m_ignoreShortJourneys && (length == 0 || length < static_cast<unsigned>(std::max(0, s.m_minJourneyLength))))
        return false;
    if (journey.isPrivate() && s.m_reportSettings.hidePrivateJourneys) {
        if (hiddenPrivateLength)
            *hiddenPrivateLength += length;
        return false;
    }
    if (s.m_inputDependent) {
        // Only the state at the journey's first position decides; a change of the input on the way
        // has no effect on the filter.
        const vhl::VhlData first = journey.start();
        const bool on = inputState(s.m_filterInput1 ? 1 : 2, first) == vhl::VhlData::StatusOn;
        if (on != s.m_filterStateOn)
            return false;
    }
    return true;
}

void AReport::filterJourneys(std::vector<vehicles::VehicleJourney>& journeys) const
{
    // Passes null, so the length of hidden private journeys is not collected on this way. The
    // order of the remaining journeys is kept.
    std::erase_if(journeys, [this](const vehicles::VehicleJourney& journey) { return !acceptJourney(journey, nullptr); });
}

// Gives the state at the start and at the end, joined only when they differ: "open" and "closed"
// become "open/closed", twice "open" stays "open", and an empty text leaves the other one alone.
// The result is already escaped.
QString AReport::inputStateText(int input, const vehicles::VehicleJourney& journey) const
{
    const Settings& s = settings();
    const QString start = s.inputText(input, inputState(input, journey.start()) != 0);
    const QString end = s.inputText(input, inputState(input, journey.end()) != 0);
    if (start.isEmpty())
        return html(end);
    if (end.isEmpty() || start == end)
        return html(start);
    return html(start + QLatin1Char('/') + end);
}

QString AReport::durationText(unsigned seconds)
{
    // Hours are not wrapped into days: 3725 seconds give 1:02:05 and 90000 seconds give 25:00:00.
    return QString::asprintf("%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

QString AReport::html(const QString& text)
{
    // Escaping comes first, or the br tags inserted below would be escaped as well. The pair of
    // carriage return and line feed is replaced before the single characters so that it makes one
    // break and not two.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    escaped.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    return escaped;
}

// Fills the gaps with plain text that is not escaped, so a caller writing these addresses to the
// page still has to escape them.
void AReport::fillUnknownAddresses(std::vector<std::wstring>& addresses) const
{
    const std::wstring unknown = QObject::tr("unknown").toStdWString();
    for (std::wstring& address : addresses)
        if (address.empty())
            address = unknown;
}

std::vector<std::wstring> AReport::addressesOf(const std::vector<vhl::VhlData>& positions) const
{
    // Without a reporter the list is empty, which addressAt() turns into "unknown" for every
    // index.
    return m_pReporter ? m_pReporter->addresses(positions) : std::vector<std::wstring>();
}

QString AReport::addressAt(const std::vector<std::wstring>& addresses, std::size_t index)
{
    // The list may be shorter than the positions asked for; a missing and an empty address read
    // the same.
    if (index < addresses.size() && !addresses[index].empty())
        return html(addresses[index]);
    return QObject::tr("unknown");
}

// Keeps the last address with its escaped text, so that consecutive rows at one place escape it
// only once. The returned reference is overwritten by the next call with another address, so it
// must be used or copied before that.
const QString& AReport::repeatedAddressAt(const std::vector<std::wstring>& addresses, std::size_t index)
{
    static const std::wstring none;
    const std::wstring& address = index < addresses.size() ? addresses[index] : none;
    // The null test covers the first call: an empty first address equals the initially empty
    // m_lastAddress, and without the test a blank would be returned instead of "unknown".
    if (m_lastAddressHtml.isNull() || address != m_lastAddress) {
        m_lastAddress = address;
        m_lastAddressHtml = addressAt(addresses, index);
    }
    return m_lastAddressHtml;
}

// Each call uses up a number, so a name has to be kept by the caller if it is needed twice. For a
// page "trip.html" the names are "trip_" followed by the counter.
QString AReport::nextImageName()
{
    return QFileInfo(m_files.value(0)).completeBaseName() + QLatin1Char('_') + QString::number(m_imageCount++);
}

// Creates the picture folder when needed and enters the path in m_files, so it is to be called
// once per picture. The picture must then really be written: copyImages() fails on an entry whose
// file cannot be read.
QString AReport::imageFilePath(const QString& name)
{
    const QDir folder(QFileInfo(m_files.value(0)).absolutePath());
    folder.mkpath(m_imagesFolder);
    const QString path = folder.absoluteFilePath(m_imagesFolder) + QLatin1Char('/') + name + QStringLiteral(".png");
    m_files.append(path);
    return path;
}

// A saved report keeps its page and pictures; only the request's private folder is then removed.
// The folders go after their files, innermost first, because rmdir() removes only empty folders
// and so leaves any that hold something else.
void AReport::removeFiles()
{
    if (!m_saved) {
        for (const QString& file : std::as_const(m_files))
            QFile::remove(file);
        QDir(QFileInfo(m_files.value(0)).absolutePath()).rmdir(m_imagesFolder);
    }
    if (!m_ownFolder.isEmpty())
        QDir().rmdir(m_ownFolder);
}

// Returns true only when the report was saved. A cancelled file dialog returns false silently, a
// failed save after a message.
bool AReport::saveAs()
{
    QWidget* parent = bss::AnApplication::mainWindow();
    const QString target = bss::AnApplication::saveFileName(parent, QObject::tr("Save as..."), m_files.value(0),
                                                            QObject::tr("HTML-Files (*.htm *.html);;All Files (*)"));
    if (target.isEmpty())
        return false;
    // The pictures' folder is named after the file chosen: said once that name is known.
    if (m_files.size() > 1) {
        QMessageBox box(QMessageBox::Information, QObject::tr("Report preview"),
                        QObject::tr("The generated report contains additional images which will be saved in") +
                            QStringLiteral(" \"") + imagesFolderOf(target) + QStringLiteral("\" ") +
                            QObject::tr("directory"),
                        QMessageBox::Ok, parent);
        bss::AnApplication::execMessageBox(box);
    }
    if (saveTo(target))
        return true;
    QMessageBox box(QMessageBox::Warning, QObject::tr("Report preview"),
                    QObject::tr("The report could not be saved as %1.").arg(QDir::toNativeSeparators(target)),
                    QMessageBox::Ok, parent);
    bss::AnApplication::execMessageBox(box);
    return false;
}

// Adds each finished copy to the list in the order of m_files, so copies[i - 1] belongs to
// m_files[i]; saveTo() relies on this. On failure the list holds the copies made so far, and the
// caller deletes them.
bool AReport::copyImages(const QString& targetFolder, const QString& imagesFolder, QStringList& copies) const
{
    if (m_files.size() < 2)
        return true;
    if (!QDir(targetFolder).mkpath(imagesFolder))
        return false;
    for (qsizetype i = 1; i < m_files.size(); ++i) {
        const QString destination =
            targetFolder + QLatin1Char('/') + imagesFolder + QLatin1Char('/') + QFileInfo(m_files[i]).fileName();
        if (!copyWhole(m_files[i], destination))
            return false;
        copies.append(destination);
    }
    return true;
}

bool AReport::copyPage(const QString& target, const QString& imagesFolder) const
{
    // With no pictures or an unchanged folder name the references in the page stay right, and its
    // bytes are copied as they are.
    if (m_files.size() < 2 || imagesFolder == m_imagesFolder)
        return copyWhole(m_files.value(0), target);
    QFile in(m_files.value(0));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray page = in.readAll();
    // The opening quote in the search text limits the replacement to the start of attribute
    // values. Text passed through html() cannot match, since its quotes are written as entities.
    page.replace("\"" + referenceTo(m_imagesFolder).toLatin1(), "\"" + referenceTo(imagesFolder).toLatin1());
    QSaveFile out(target);
    // A short write, for example on a full disk, is discarded before it can replace an existing
    // target.
    if (!out.open(QIODevice::WriteOnly) || out.write(page) != page.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

// Moves the report by copying everything first and deleting the originals last, so a failure
// leaves the report usable at its old place. It can be repeated, as the paths and the folder name
// are updated to the new place at the end.
bool AReport::saveTo(const QString& target)
{
    // Saving onto the page itself must not go on to the copying, because the step that removes the
    // original would delete the only page. It is enough to mark the report as saved.
    if (sameFile(target, m_files.value(0))) {
        m_saved = true;
        return true;
    }
    const QString oldFolder = QFileInfo(m_files.value(0)).absolutePath();
    const QString targetFolder = QFileInfo(target).absolutePath();
    // The pictures go into a folder named after the saved page, so that a second report saved
    // beside it never replaces them.
    const QString imagesFolder = imagesFolderOf(target);
    // True, for example, when "trip.html" is saved as "trip.htm" in the same folder, since both
    // use "trip_img". The pictures are then neither copied nor deleted, as source and destination
    // would be the same files.
    const bool picturesStay = sameFile(targetFolder, oldFolder) && imagesFolder == m_imagesFolder;
    QStringList copies;
    // The pictures are copied before the page, so a new page never appears without them. If the
    // page fails, the picture copies are removed again.
    if ((!picturesStay && !copyImages(targetFolder, imagesFolder, copies)) || !copyPage(target, imagesFolder)) {
        for (const QString& copy : std::as_const(copies))
            QFile::remove(copy);
        return false;
    }
    // Every copy is whole: only now do the originals go.
    QFile::remove(m_files.value(0));
    m_files[0] = QFileInfo(target).absoluteFilePath();
    if (!picturesStay) {
        for (qsizetype i = 1; i < m_files.size(); ++i) {
            QFile::remove(m_files[i]);
            m_files[i] = copies[i - 1];
        }
        // Uses the old m_imagesFolder, so it has to come before the assignment below.
        QDir(oldFolder).rmdir(m_imagesFolder);
    }
    m_imagesFolder = imagesFolder;
    m_saved = true;
    return true;
}

// The distance is passed in separately and need not be the journey's own length. The pause time is
// not touched here and is added by the caller.
void AReport::JourneyTotals::add(const vehicles::VehicleJourney& journey, unsigned metres)
{
    length += metres;
    drivingTime += journey.time();
    maximalSpeed = std::max(maximalSpeed, journey.speedMaximal());
    averageSpeedSum += journey.speedAverage();
    ++journeys;
}

unsigned AReport::JourneyTotals::averageSpeed() const
{
    // The mean of the journeys' average speeds, not weighted by distance or time, and rounded half
    // up: 50 and 61 give (111 + 1) / 2 = 56. Without journeys it is 0 rather than a division by
    // zero.
    return journeys ? (averageSpeedSum + journeys / 2) / journeys : 0;
}

// The two row arguments are the opening tags of the header and value rows and are written
// unescaped. Both rows are built under matching conditions in the same order; a column added to
// one needs its counterpart in the other. The consumption setting is per 100 km and the length is
// in metres, hence the divisor: 8.0 over 250000 metres gives 20.0 l.
void AReport::writeJourneySummary(const JourneyTotals& totals, const char* headerRow, const char* valueRow)
{
    const Settings& s = settings();
    m_stream << "<h3>" << QObject::tr("Report summary") << "</h3>\n" << tableStart() << headerRow;
    if (s.m_distanceSource == 2)
        m_stream << numberHeaderCell(QObject::tr("GPS distance ")) << numberHeaderCell(QObject::tr("tachometer distance"));
    else
        m_stream << numberHeaderCell(QObject::tr("Distance travelled"));
    m_stream << numberHeaderCell(QObject::tr("Total driving time"));
    if (s.m_showPauses)
        m_stream << numberHeaderCell(QObject::tr("Total pause time"));
    m_stream << numberHeaderCell(QObject::tr("Maximum speed")) << numberHeaderCell(QObject::tr("Average speed"));
    if (s.m_includeConsumption)
        m_stream << numberHeaderCell(QObject::tr("Consumption"));
    m_stream << "</tr>\n" << valueRow;
    if (gpsDistanceShown(s.m_distanceSource))
        m_stream << numberCell(distanceText(totals.length));
    if (tachometerShown(s.m_distanceSource))
        m_stream << numberCell(distanceText(double(s.m_tachometerEnd) - s.m_tachometerStart));
    m_stream << numberCell(durationText(totals.drivingTime));
    if (s.m_showPauses)
        m_stream << numberCell(durationText(totals.pauseTime));
    m_stream << numberCell(speedText(totals.maximalSpeed)) << numberCell(speedText(totals.averageSpeed()));
    // Litres over the GPS distance, whatever the distance shown.
    if (s.m_includeConsumption)
        m_stream << numberCell(QString::asprintf("%.1f l", s.m_consumption * totals.length / 100000.0));
    m_stream << "</tr>\n</table>\n";
}

// Calls the section with the vehicle's index, after its heading table. A single vehicle is headed
// with the texts from the settings, several with their own. Cancelling takes effect before the
// next vehicle, once pump() has let the click through.
void AReport::forEachVehicle(const std::vector<reporter::ReportedVehicle>& vehicles,
                             const std::function<void(std::size_t)>& section)
{
    for (std::size_t i = 0; i < vehicles.size() && !cancelled(); ++i) {
        writeVehicle(vehicles[i], vehicles.size() == 1);
        section(i);
        pump();
        if (vehicles.size() > 1)
            m_stream << "<p>&nbsp;</p>\n";
    }
}

// The result runs parallel to the vehicles: one without journeys keeps an empty entry, so the
// index given by forEachVehicle() fits here too. The count covers all journeys of the period,
// before acceptJourney() drops any.
std::vector<std::vector<vehicles::VehicleJourney>>
AReport::periodJourneys(const std::vector<reporter::ReportedVehicle>& vehicles, int& count) const
{
    const Settings& s = settings();
    const velm::DateTime from = velm::dateTimeQt2Velm(s.m_from);
    const velm::DateTime to = velm::dateTimeQt2Velm(s.m_to);
    std::vector<std::vector<vehicles::VehicleJourney>> journeys;
    count = 0;
    for (const reporter::ReportedVehicle& vehicle : vehicles) {
        journeys.push_back(vehicle.journeys(from, to, s.m_separator));
        count += static_cast<int>(journeys.back().size());
    }
    return journeys;
}

// Calls the section for each day with the part of it that lies in the period. From 1 March 14:00
// to 3 March 09:30 the parts are 14:00 to 23:59:59, 00:00 to 23:59:59 and 00:00 to 09:30; a period
// within one day gets both its own times. Progress advances once per day, which the dialog's
// maximum has to allow for.
void AReport::forEachDay(const std::function<void(const QDate&, const QTime&, const QTime&)>& section)
{
    const Settings& s = settings();
    const QDate first = s.m_from.date();
    const QDate last = s.m_to.date();
    for (QDate day = first; day <= last && !cancelled(); day = day.addDays(1)) {
        section(day, day == first ? s.m_from.time() : QTime(0, 0, 0), day == last ? s.m_to.time() : QTime(23, 59, 59));
        advanceProgress();
        pump();
    }
}

void AReport::writeDayBox(const QDate& day)
{
    m_stream << "<div class=\"box\"><p>" << QLocale().toString(day, QStringLiteral("dddd d.M.yyyy"))
             << "</p></div>\n<p>&nbsp;</p>\n";
}

QString AReport::distanceText(double metres) const
{
    std::wstring text;
    units().format(metres, velm::UnitConvertor::Distance, text, 1, velm::UnitConvertor::Decimals);
    return QString::fromStdWString(text).trimmed();
}

// Appends the cell straight to the row and reuses m_cellText as its buffer, which saves temporary
// strings in long tables. The shared buffer means that one report must not format on two threads
// at once.
void AReport::addDistanceCell(QString& row, double metres) const
{
    std::wstring& text = m_cellText;
    text.clear();
    units().format(metres, velm::UnitConvertor::Distance, text, 1, velm::UnitConvertor::Decimals);
    // As distanceText: unit texts are padded with spaces only, and their characters are all of
    // the basic plane.
    const std::size_t first = std::min(text.find_first_not_of(L' '), text.size());
    const std::size_t last = text.find_last_not_of(L' ');
    row.append(u"<td class=\"n\" align=\"right\">");
    if (last != std::wstring::npos && first <= last) {
        // Appended at once: the row grows once rather than at every character.
        char16_t units[64];
        // For "  12.5 km" first is 2 and last is 8, so 7 characters are taken. The count is capped
        // at the array's 64 places, and a longer text would be cut there.
        const std::size_t count = std::min(last - first + 1, std::size(units));
        for (std::size_t i = 0; i < count; ++i)
            units[i] = static_cast<char16_t>(text[first + i]);
        row.append(QStringView(units, static_cast<qsizetype>(count)));
    }
    row.append(u"</td>");
}

QString AReport::speedText(double kmh, int decimals) const
{
    std::wstring text;
    units().format(kmh, velm::UnitConvertor::Speed, text, decimals, velm::UnitConvertor::Decimals);
    return QString::fromStdWString(text).trimmed();
}

QString AReport::positionSpeedText(const vhl::VhlData& position) const
{
    // Has to come before the table lookup: the table has kNoSpeed entries, so only speeds below
    // that value may be used as an index.
    if (!position.speedValid())
        return QStringLiteral("-");
    if (m_speedTexts.empty())
        m_speedTexts.resize(gps::GpsData::kNoSpeed);
    QString& text = m_speedTexts[position.speed()];
    // A null text marks a speed not formatted yet. The text is then kept for the life of the
    // report, in the units that applied when it was first made.
    if (text.isNull())
        text = speedText(position.speed(), 0);
    return text;
}

// Made on first use and then kept, so the locale's format strings are looked up once and not for
// every row.
const AReport::Formats& AReport::formats() const
{
    if (!m_pFormats) {
        m_pFormats = std::make_unique<Formats>();
        Formats& f = *m_pFormats;
        f.date = f.locale.dateFormat(QLocale::ShortFormat);
        f.time = f.locale.timeFormat(QLocale::ShortFormat);
        // The locale's long time format without its time zone.
        f.preciseTime = f.locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
        // Built from the precise format, so it has to follow the line that sets it.
        f.preciseTimes = TimeOfDayText(f.locale, f.preciseTime);
        f.dateTime = f.locale.dateTimeFormat(QLocale::ShortFormat);
    }
    return *m_pFormats;
}

QString AReport::dateText(const velm::Date& date) const
{
    return formats().locale.toString(velm::dateVelm2Qt(date), formats().date);
}

QString AReport::timeText(const velm::Time& time) const
{
    return formats().locale.toString(velm::timeVelm2Qt(time), formats().time);
}

QString AReport::preciseTimeText(const velm::Time& time) const
{
    // A time outside the day would index past the table below, so it is left to Qt's own
    // formatting.
    if (time.hour() >= 24 || time.minute() >= 60 || time.second() >= 60)
        return formats().locale.toString(velm::timeVelm2Qt(time), formats().preciseTime);
    if (m_preciseTimeTexts.empty())
        m_preciseTimeTexts.resize(kSecondsOfDay);
    // One entry per second of the day: 07:05:09 uses index 25200 + 300 + 9 = 25509, and 23:59:59
    // uses 86399. Each is formatted at its first use.
    QString& text = m_preciseTimeTexts[time.hour() * 3600 + time.minute() * 60 + time.second()];
    if (text.isNull())
        text = formats().preciseTimes.text(static_cast<int>(time.hour()), static_cast<int>(time.minute()),
                                           static_cast<int>(time.second()));
    return text;
}

QString AReport::dateTimeText(const velm::DateTime& moment) const
{
    return formats().locale.toString(velm::dateTimeVelm2Qt(moment), formats().dateTime);
}

} // namespace reporter_velm
