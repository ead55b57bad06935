#pragma once

// What the report tests share: the Monaco fleet's history written once per test program (with the
// sample atlas of Monaco for street addresses, both built from the shared extract and skipped
// without it), a reporter over them with a pinned clock and locale, the boxes and file dialogs
// answered in place of a person, golden files, an HTML check by a standard parser and pictures of
// rendered reports.

#include "common/unit_convertor.h"
#include "tests/support/test_support.h"
#include "tests/tools/report_fleet.h"
#include "velm/reporter_velm.h"
#include "velm/settings.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMessageBox;

namespace report_test {

// The moment the reports believe is now: 6 June 2025, 18:00 local time.
QDateTime pinnedNow();

// Street addresses of positions over the sample atlas of Monaco: the name of the nearest street
// within 50 m, "near" and the name within 500 m, else nothing.
class MonacoAddresses {
public:
    MonacoAddresses(const std::filesystem::path& extract, const std::filesystem::path& folder);
    ~MonacoAddresses();
    std::wstring address(const TmPoint<int>& point);
    static void callback(const std::vector<vhl::VhlData>& positions, std::vector<std::wstring>& addresses,
                         void* context);

private:
    struct Map;
    std::unique_ptr<Map> m_map;
};

// The Monaco fleet with its history, and the sample atlas for its addresses; made once.
class Fleet {
public:
    // Null (the test skips) without the shared extract.
    static Fleet* instance();

    std::vector<reporter::ReportedVehicle> vehicles(std::initializer_list<std::size_t> which = {0, 1, 2}) const;
    vhl_history::HistoryVehicle& vehicle(std::size_t index) { return *m_vehicles[index]; }
    MonacoAddresses& addresses() { return *m_addresses; }
    // The vehicle-data callback over the history: the newest record (UTC), false without one.
    static bool lastRecord(vehicles::Vehicle& vehicle, vhl::VhlData& data, void* context);
    const vhl_history::RoadNetwork& roads() const { return *m_roads; }

private:
    Fleet(const std::filesystem::path& extract);
    orbisk::test::TempDir m_dir;
    std::unique_ptr<vhl_history::RoadNetwork> m_roads;
    std::vector<std::unique_ptr<vhl_history::HistoryVehicle>> m_vehicles;
    std::unique_ptr<MonacoAddresses> m_addresses;
};

// Pins what reports depend on for the length of a test: the clock, the locale (English, United
// Kingdom), the answers to message boxes (the last box's text is kept) and file dialogs.
class ReportEnvironment {
public:
    ReportEnvironment();
    ~ReportEnvironment();
    ReportEnvironment(const ReportEnvironment&) = delete;
    ReportEnvironment& operator=(const ReportEnvironment&) = delete;

    // Answers boxes by the text of the button to press (an empty text presses the default); keeps
    // every box's text.
    static void pressButton(const QString& text);
    static QStringList boxTexts();
    // Answers file dialogs with this name (empty: the dialog is cancelled); keeps their titles.
    static void answerFileName(const QString& name);
    static QStringList fileDialogTitles();
};

// A request's settings for vehicles, as doReport makes them: the period of 4 and 5 June 2025.
std::unique_ptr<reporter_velm::Settings> fleetSettings(const std::vector<reporter::ReportedVehicle>* vehicles,
                                                       int reportType);

// A reporter whose requests run without the wizard (the settings are prepared by a hook), keep
// their reports instead of previewing them, and collect the files they wrote.
class TestReporter {
public:
    explicit TestReporter(reporter::AddressCallback addresses = nullptr, void* context = nullptr,
                          reporter::VehicleDataCallback vehicleData = nullptr);
    ~TestReporter();

    reporter_velm::ReporterVelm& reporter() { return *m_reporter; }
    // Runs a request; prepare adjusts the request's settings in place of the wizard.
    void request(int reportType, std::vector<reporter::ReportedVehicle> vehicles,
                 const std::function<void(reporter_velm::Settings&)>& prepare = {});
    // Adjusts the next requests' settings in place of the wizard (after the period of 4 and 5 June).
    void prepare(const std::function<void(reporter_velm::Settings&)>& prepare);
    // The reports shown, in order (their previews are kept open until the reporter goes).
    std::vector<reporter_velm::AReport*> shownReports() const;
    QStringList generatedFiles() const { return m_generated; }

private:
    static bool runWizard(reporter_velm::ReporterVelm& reporter);
    static QWidget* makePreview(reporter_velm::ReporterVelm&, reporter_velm::AReport* report, const QString& title);

    velm::UnitConvertor m_units;
    std::unique_ptr<reporter_velm::ReporterVelm> m_reporter;
    QStringList m_generated;
};

// The text of a file, or of a golden file under tests/plugins/reports/golden; with
// ORBISK_UPDATE_GOLDEN=1 the golden file is written from the actual text first. Returns an empty
// text when they are equal, else a description (and writes the actual text beside the build).
std::string compareWithGolden(const std::string& actual, const std::string& goldenName);

// Problems a strict HTML5 parser reports on the page (empty when none); nullopt when no parser
// is installed (python3-html5lib).
std::optional<std::string> htmlProblems(const std::filesystem::path& file);

// The report rendered as Qt's rich text shows it, on pages of A4 width at 96 dpi; the picture is
// written to the build folder for a person to look at. pageCount receives the A4 pages it takes.
QImage renderReport(const std::filesystem::path& file, const std::string& pictureName, int* pageCount = nullptr);

// The report's HTML file as written.
std::string readReport(const reporter_velm::AReport& report);

} // namespace report_test
