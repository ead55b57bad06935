#pragma once

// Every parameter of one report request: which report, its title and comment, the period, the
// journey filters, the distance source, the input texts, and the working-time, consumption,
// graph and last-position parameters. The reporter makes one per request, the wizard pages edit
// it, the reports read it, and the user can save it to a report configuration file and load it
// again.
//
// The report configuration file (".rpc") is a data stream of Qt 4.8 (big-endian) without a
// header of its own: 45 entries in a fixed order (see rpcEntries in settings.cpp). Integers are
// 4 bytes, flags 4-byte 0 or 1, texts a byte count and UTF-16 code units (0xFFFFFFFF for a null
// text), times milliseconds since midnight (0xFFFFFFFF for a null time), doubles IEEE 754, colours
// a spec byte and five 16-bit words, and the age colours a count followed by (age, colour) pairs.
// Loading reads into a copy and checks the stream after every entry, bounds the count of age
// colours by the bytes left, and checks every choice and size against its range; the settings
// change only when the whole file read well.

#include "reporting/a_reporter.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>

#include <utility>
#include <vector>

class QIODevice;
class QWidget;

namespace reporter_velm {

// The report numbers of the reporter.
enum ReportType : int {
    SimpleReportType = 0,
    DetailedReportType = 1,
    FleetReportType = 2,
    InputsReportType = 3,
    WTimeReportType = 4,
    IdlingReportType = 5,
    GraphReportType = 6,
    LastPositionReportType = 7,
    NearestReportType = 99
};

// The values of a request that the wizard edits and the reports read (all but the vehicles and
// the journey separator), copyable so that a file is read into a copy first.
struct SettingsValues {
    int m_reportType = SimpleReportType;
    std::wstring m_reportName;
    std::wstring m_description;
    std::wstring m_driverName;
    std::wstring m_vehicleName;
    std::wstring m_registration;
    bool m_showPauses = true;
    bool m_ignoreShortJourneys = true;
    int m_minJourneyLength = 500;
    int m_tachometerStart = 0;
    int m_tachometerEnd = 0;
    // 0 GPS distance only, 1 tachometer distance only, 2 both.
    int m_distanceSource = 0;
    bool m_showInputs = false;
    // Input 1 on, input 1 off, input 2 on, input 2 off.
    QString m_inputTexts[4];
    bool m_inputDependent = false;
    bool m_filterInput1 = true;
    bool m_filterStateOn = true;
    bool m_singleVehicle = false;
    int m_searchDistance = 500;
    QTime m_searchTimeFrom;
    QTime m_searchTimeTo;
    QTime m_workFrom;
    QTime m_workTo;
    bool m_lunchBreak = false;
    QTime m_lunchFrom;
    QTime m_lunchTo;
    bool m_mandatoryBreak = false;
    QTime m_breakEach = QTime(0, 0);
    QTime m_breakLength = QTime(0, 0);
    // 0 input 1, 1 input 2, 2 both inputs in one table, 3 both in two tables.
    int m_inputsMode = 2;
    bool m_includeConsumption = false;
    // Litres per 100 km.
    double m_consumption = 6.0;
    // 0 speed graph, 1 idling graph.
    int m_graphType = 0;
    QDateTime m_from;
    QDateTime m_to;
    // 0 all data (under a day), 1 a day, 2 each day within a daily window, 3 a week.
    int m_graphResolution = 1;
    QTime m_graphDayFrom = QTime(0, 0);
    QTime m_graphDayTo = QTime(23, 59);
    // km/h; above 0 the speed is marked, otherwise minus the value last edited.
    double m_markSpeed = -1.0;
    QColor m_markColour = QColor(255, 0, 0);
    // 0 none, 1 input 1, 2 input 2.
    int m_graphInput = 1;
    int m_graphWidth = 1280;
    int m_graphHeight = 480;
    // Age in hours and the colour of positions older than it, smallest age first.
    std::vector<std::pair<int, QColor>> m_ageColours;
    // 0 by driver name, 1 by vehicle name, 2 by time.
    int m_lastPositionSort = 2;
};

class Settings : public QObject, public SettingsValues {
    Q_OBJECT

public:
    // The largest graph picture, by side and by pixels.
    static constexpr int kMaxGraphSide = 16384;
    static constexpr qint64 kMaxGraphPixels = 64LL * 1024 * 1024;

    Settings(const std::vector<reporter::ReportedVehicle>* vehicles, const vehicles::JourneySeparator& separator,
             const reporter::AReporter::ReportSettings& reportSettings, unsigned reportNumber);

    // The default title of a report number; empty for a number without a report.
    static QString defaultReportName(int reportNumber);
    static bool knownReportType(int reportType);

    QString reportName() const { return QString::fromStdWString(m_reportName); }
    void setReportName(const QString& name) { m_reportName = name.toStdWString(); }
    QString description() const { return QString::fromStdWString(m_description); }
    void setDescription(const QString& text) { m_description = text.toStdWString(); }
    QString driverName() const { return QString::fromStdWString(m_driverName); }
    // An empty name keeps the previous one.
    void setDriverName(const QString& name);
    QString vehicleName() const { return QString::fromStdWString(m_vehicleName); }
    QString registration() const { return QString::fromStdWString(m_registration); }

    QDateTime periodFrom() const { return m_from; }
    void setPeriodFrom(const QDateTime& from) { m_from = from; }
    QDateTime periodTo() const { return m_to; }
    void setPeriodTo(const QDateTime& to) { m_to = to; }

    QTime separationTime() const;
    void setSeparationTime(const QTime& time);

    // Input 1 or 2; an empty text for any other input.
    QString inputText(int input, bool on) const;
    void setInputText(int input, bool on, const QString& text);

    std::vector<std::pair<int, QColor>> ageColours() const { return m_ageColours; }
    void clearAgeColours() { m_ageColours.clear(); }
    // Keeps the list sorted by age, smallest first.
    void addAgeColour(int ageHours, const QColor& colour);

    // The configuration file through the file dialogs, with their messages.
    void save(QWidget* parent);
    void load(QWidget* parent);

    // The configuration file's entries; readFrom changes nothing and answers false when the data
    // is short, damaged or out of range.
    void writeTo(QIODevice& device) const;
    bool readFrom(QIODevice& device);

    const std::vector<reporter::ReportedVehicle>* m_pVehicles;
    reporter::AReporter::ReportSettings m_reportSettings;
    vehicles::JourneySeparator m_separator;
};

} // namespace reporter_velm
