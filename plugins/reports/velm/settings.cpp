/*
 * Builds the starting values of a report request and moves them to and from a binary configuration
 * file. save and load obtain a file name, open the file and hand it to writeTo or readFrom. Both
 * of those walk rpcEntries, one with Writer and one with Reader, so the order of entries is stated
 * once; the age colours follow as a counted list. readFrom fills a copy that replaces the live
 * values only after valuesAllowed accepts it, and the journey separator's limit travels beside
 * that copy as a number of seconds.
 */
#include "velm/settings.h"

#include "bss/an_application.h"
#include "velm/report_clock.h"

#include <QDataStream>
#include <QFile>
#include <QMessageBox>

#include <algorithm>

namespace reporter_velm {

namespace {

// The stream of the configuration files: Qt 4.8's, whatever this Qt writes by default.
constexpr QDataStream::Version kRpcVersion = QDataStream::Qt_4_8;
// A pair of the age colours in the file: the age and a colour.
constexpr qint64 kAgeColourBytes = 4 + 1 + 5 * 2;

std::wstring propertyValue(const reporter::ReportedVehicle& vehicle, const wchar_t* key)
{
    // Starts empty, so a property that the call does not write comes back as empty text.
    std::wstring value;
    vehicle.vehicleProperty(key, nullptr, &value);
    return value;
}

// Visits the entries of a configuration file in their order, with the stream for writing or
// reading: the same list serves both directions. The separator's seconds are entry 22.
template <class Values, class Visitor> void rpcEntries(Values& v, qint32& separationSeconds, Visitor&& entry)
{
    // The order of these lines is the file format: moving, adding or removing one shifts all that
    // follows and breaks existing files. A field's C++ type picks the Writer or Reader overload,
    // so changing the type can change the bytes too.
    entry(v.m_reportType);
    entry(v.m_reportName);
    entry(v.m_description);
    entry(v.m_driverName);
    entry(v.m_showPauses);
    entry(v.m_ignoreShortJourneys);
    entry(v.m_minJourneyLength);
    entry(v.m_tachometerStart);
    entry(v.m_tachometerEnd);
    entry(v.m_distanceSource);
    entry(v.m_showInputs);
    for (auto& text : v.m_inputTexts)
        entry(text);
    entry(v.m_inputDependent);
    entry(v.m_filterInput1);
    entry(v.m_filterStateOn);
    entry(v.m_searchDistance);
    entry(v.m_searchTimeFrom);
    entry(v.m_searchTimeTo);
    entry(separationSeconds);
    entry(v.m_workFrom);
    entry(v.m_workTo);
    entry(v.m_lunchFrom);
    entry(v.m_lunchTo);
    entry(v.m_breakEach);
    entry(v.m_breakLength);
    entry(v.m_inputsMode);
    entry(v.m_lunchBreak);
    entry(v.m_mandatoryBreak);
    entry(v.m_includeConsumption);
    entry(v.m_consumption);
    entry(v.m_graphType);
    entry(v.m_graphResolution);
    entry(v.m_graphDayFrom);
    entry(v.m_graphDayTo);
    entry(v.m_markSpeed);
    entry(v.m_markColour);
    entry(v.m_graphInput);
    entry(v.m_graphWidth);
    entry(v.m_graphHeight);
    entry(v.m_lastPositionSort);
}

struct Writer {
    QDataStream& out;
    void operator()(const int& value) { out << qint32(value); }
    void operator()(const bool& value) { out << qint32(value ? 1 : 0); }
    void operator()(const std::wstring& text) { out << QString::fromStdWString(text); }
    void operator()(const QString& text) { out << text; }
    void operator()(const QTime& time) { out << time; }
    void operator()(const double& value) { out << value; }
    void operator()(const QColor& colour) { out << colour; }
};

// Reads while the stream is sound; once it is not, every later entry is left alone.
struct Reader {
    QDataStream& in;
    bool ok() const { return in.status() == QDataStream::Ok; }
    template <class T> void plain(T& value)
    {
        // Reads into a temporary because a failed read may still overwrite its target. The stream
        // keeps its error status, so after one failure ok() stays false for the entries that
        // follow.
        T read {};
        in >> read;
        if (ok())
            value = read;
    }
    void operator()(int& value)
    {
        qint32 read = 0;
        plain(read);
        if (ok())
            value = read;
    }
    void operator()(bool& value)
    {
        // Any non-zero number counts as true: a 7 in the file loads as true and would be saved
        // again as 1.
        qint32 read = 0;
        plain(read);
        if (ok())
            value = read != 0;
    }
    void operator()(std::wstring& text)
    {
        QString read;
        plain(read);
        if (ok())
            text = read.toStdWString();
    }
    void operator()(QString& text) { plain(text); }
    void operator()(QTime& time) { plain(time); }
    void operator()(double& value) { plain(value); }
    void operator()(QColor& colour) { plain(colour); }
};

bool inRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

bool graphSizeAllowed(int width, int height)
{
    // The side limit alone would allow 16384 x 16384 = 268435456 pixels, four times the pixel
    // limit. 16384 x 4096 is exactly 67108864 and passes; one more row fails.
    return inRange(width, 1, Settings::kMaxGraphSide) && inRange(height, 1, Settings::kMaxGraphSide) &&
           qint64(width) * height <= Settings::kMaxGraphPixels;
}

bool valuesAllowed(const SettingsValues& v, qint32 separationSeconds)
{
    // Choices stored as numbers must name an existing option, and lengths and seconds must not be
    // negative. The two comparisons of a value with itself reject NaN, which is the only double
    // unequal to itself.
    return Settings::knownReportType(v.m_reportType) && inRange(v.m_distanceSource, 0, 2) &&
           inRange(v.m_inputsMode, 0, 3) && inRange(v.m_graphType, 0, 1) && inRange(v.m_graphResolution, 0, 3) &&
           inRange(v.m_graphInput, 0, 2) && inRange(v.m_lastPositionSort, 0, 2) && v.m_minJourneyLength >= 0 &&
           v.m_searchDistance >= 0 && separationSeconds >= 0 && graphSizeAllowed(v.m_graphWidth, v.m_graphHeight) &&
           v.m_consumption == v.m_consumption && v.m_markSpeed == v.m_markSpeed;
}

QString dialogTitle()
{
    return Settings::tr("Report configuration") + QStringLiteral("(*.rpc)");
}

// The spec of the file dialogs: a name without ".rpc" anywhere (a case-sensitive test) gets it.
QString withExtension(QString name)
{
    if (!name.contains(QStringLiteral(".rpc")))
        name += QStringLiteral(".rpc");
    return name;
}

void warn(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, Settings::tr("Report"), text, QMessageBox::Ok, parent);
    bss::AnApplication::execMessageBox(box);
}

} // namespace

// Keeps the pointer to the vehicles, not a copy of them, so the vector must outlive every use of
// m_pVehicles.
Settings::Settings(const std::vector<reporter::ReportedVehicle>* vehicles, const vehicles::JourneySeparator& separator,
                   const reporter::AReporter::ReportSettings& reportSettings, unsigned reportNumber)
    : m_pVehicles(vehicles), m_reportSettings(reportSettings), m_separator(separator)
{
    m_reportType = static_cast<int>(reportNumber);
    m_reportName = defaultReportName(m_reportType).toStdWString();
    // The names come from the first vehicle only; with a null or empty list they stay empty.
    if (vehicles && !vehicles->empty()) {
        const reporter::ReportedVehicle& first = vehicles->front();
        m_driverName = propertyValue(first, L"__DRIVER");
        m_vehicleName = first.vehicleName();
        m_registration = propertyValue(first, L"__CRN");
    }
    m_inputTexts[0] = m_inputTexts[2] = tr("on");
    m_inputTexts[1] = m_inputTexts[3] = tr("off");
    // The clock is read once, so the search times and the period's date cannot fall on different
    // sides of midnight. The search times drop the milliseconds, and the period becomes the whole
    // current day.
    const QDateTime now = reportNow();
    m_searchTimeFrom = m_searchTimeTo = QTime(now.time().hour(), now.time().minute(), now.time().second());
    m_from = QDateTime(now.date(), QTime(0, 0, 0));
    m_to = QDateTime(now.date(), QTime(23, 59, 59));
}

QString Settings::defaultReportName(int reportNumber)
{
    switch (reportNumber) {
    case SimpleReportType:
        return tr("Simple journey report");
    case DetailedReportType:
        return tr("Detailed journey report");
    case FleetReportType:
        return tr("Group report");
    case InputsReportType:
        return tr("Inputs report");
    case WTimeReportType:
        return tr("Working time directive");
    case IdlingReportType:
        return tr("Idling report");
    case GraphReportType:
        return tr("Graph report");
    case LastPositionReportType:
        return tr("Last position report");
    case NearestReportType:
        return tr("Location report");
    default:
        return QString();
    }
}

bool Settings::knownReportType(int reportType)
{
    return inRange(reportType, SimpleReportType, LastPositionReportType) || reportType == NearestReportType;
}

void Settings::setDriverName(const QString& name)
{
    if (!name.isEmpty())
        m_driverName = name.toStdWString();
}

QTime Settings::separationTime() const
{
    // addSecs wraps at midnight, so a limit of 90000 s comes out as 01:00:00.
    return QTime(0, 0, 0).addSecs(static_cast<int>(m_separator.secondsToSeparateJourneys()));
}

void Settings::setSeparationTime(const QTime& time)
{
    m_separator.setSecondsToSeparateJourneys(
        static_cast<unsigned>(time.hour() * 3600 + time.minute() * 60 + time.second()));
}

QString Settings::inputText(int input, bool on) const
{
    if (input != 1 && input != 2)
        return QString();
    // Two slots per input, on before off: input 2 off is (2 - 1) * 2 + 1 = 3.
    return m_inputTexts[(input - 1) * 2 + (on ? 0 : 1)];
}

void Settings::setInputText(int input, bool on, const QString& text)
{
    if (input == 1 || input == 2)
        m_inputTexts[(input - 1) * 2 + (on ? 0 : 1)] = text;
}

void Settings::addAgeColour(int ageHours, const QColor& colour)
{
    // An age already in the list is not replaced. The stable sort keeps equal ages in the order
    // they were added, so a second 24 lands after the first.
    m_ageColours.emplace_back(ageHours, colour);
    std::stable_sort(m_ageColours.begin(), m_ageColours.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

void Settings::writeTo(QIODevice& device) const
{
    QDataStream out(&device);
    out.setVersion(kRpcVersion);
    // The limit lives in the separator, not in SettingsValues, so it goes through a local that
    // rpcEntries can refer to.
    qint32 seconds = static_cast<qint32>(m_separator.secondsToSeparateJourneys());
    SettingsValues values = *this;
    rpcEntries(values, seconds, Writer {out});
    out << qint32(m_ageColours.size());
    for (const auto& [age, colour] : m_ageColours)
        out << qint32(age) << colour;
}

bool Settings::readFrom(QIODevice& device)
{
    QDataStream in(&device);
    in.setVersion(kRpcVersion);
    // Starting from the current values preserves what the file does not carry: the vehicle name,
    // the registration, the single-vehicle flag and the period.
    SettingsValues values = *this;
    qint32 seconds = 0;
    Reader reader {in};
    rpcEntries(values, seconds, reader);
    qint32 count = -1;
    in >> count;
    // Each pair takes 15 bytes, so with 40 bytes left a count of 2 is accepted and 3 is refused.
    // This stops a damaged count before the loop starts to grow the list.
    if (!reader.ok() || count < 0 || count > device.bytesAvailable() / kAgeColourBytes)
        return false;
    values.m_ageColours.clear();
    for (qint32 i = 0; i < count && reader.ok(); ++i) {
        qint32 age = 0;
        QColor colour;
        in >> age >> colour;
        // A pair cut short is still appended, but only to the copy, which the check after the loop
        // then discards.
        values.m_ageColours.emplace_back(age, colour);
    }
    if (!reader.ok() || !valuesAllowed(values, seconds))
        return false;
    // Assigns the SettingsValues part alone; the vehicles pointer and the report settings stay.
    // The separator comes after the checks because its cast to unsigned needs seconds that are not
    // negative.
    static_cast<SettingsValues&>(*this) = values;
    m_separator.setSecondsToSeparateJourneys(static_cast<unsigned>(seconds));
    return true;
}

void Settings::save(QWidget* parent)
{
    QString name = bss::AnApplication::saveFileName(parent, dialogTitle(), QString(), QString());
    if (name.isEmpty())
        return;
    // The extension must be added before the existence test, so that the question concerns the
    // file that will really be written.
    name = withExtension(name);
    if (QFile::exists(name)) {
        QMessageBox box(QMessageBox::Question, tr("Report"), tr("The file already exists. Overwrite?"),
                        QMessageBox::Yes | QMessageBox::No, parent);
        box.setDefaultButton(QMessageBox::Yes);
        if (bss::AnApplication::execMessageBox(box) != QMessageBox::Yes)
            return;
    }
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        warn(parent, tr("Failed to create the file"));
        return;
    }
    writeTo(file);
    // QFile buffers its writes, so a full disk may show only at the flush; error() also catches a
    // failure during writeTo, which reports nothing itself.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        warn(parent, tr("Failed to create the file"));
}

void Settings::load(QWidget* parent)
{
    QString name = bss::AnApplication::openFileName(parent, dialogTitle(), QString(), QString());
    if (name.isEmpty())
        return;
    QFile file(withExtension(name));
    if (!file.open(QIODevice::ReadOnly)) {
        warn(parent, tr("Failed to create the file"));
        return;
    }
    if (!readFrom(file))
        warn(parent, tr("The file is not a report configuration, or it is damaged; the settings stay as they were."));
}

} // namespace reporter_velm
