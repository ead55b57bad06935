// The built-in journey reports, byte for byte against golden files (tests/plugins/tracker/golden/,
// rewritten with ORBISK_UPDATE_GOLDEN=1): two days of a vehicle's history with an ordinary
// journey, a private one that the report hides, and one after a day's pause, in the three layouts;
// the parameters dialog that comes first; and the text cells of every comma-separated writer, which a
// spreadsheet reads back as the same texts, never as formulas.

#include "brennick/reporter_brennick.h"
#include "magma/mpv_entities.h"
#include "plugins/tracker/default_reporter.h"
#include "bss/an_application.h"
#include "plugins/tracker/default_reporter_parameters_dlg.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "tests/support/spreadsheet_rows.h"
#include "vehicles/vehicle.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using tracker::DefaultReporter;
using tracker::DefaultReporterParametersDlg;
using tracker_test::acceptParametersSoon;
using tracker_test::TrackerFixture;

// Three journeys of 2024: 1 March 08:00-08:24 heading east, a private one at 10:00-10:20 (input 1
// on), and 2 March 10:20-10:40, a day after the second ended. A position a minute.
void drive(vehicles::Vehicle& vehicle)
{
    const auto leg = [&](unsigned day, unsigned hour, unsigned minute, unsigned minutes, int x0, std::uint8_t status) {
        for (unsigned m = 0; m <= minutes; ++m) {
            vhl::VhlData record;
            record.setCoordinate(TmPoint<int>(x0 + static_cast<int>(m) * 1800, 180000000));
            record.setDate(velm::Date(2024, 3, day));
            const unsigned t = hour * 60 + minute + m;
            record.setTime(velm::Time(t / 60, t % 60, 0));
            record.setSpeed(static_cast<std::uint16_t>(40 + m));
            record.setStatus(status);
            ASSERT_TRUE(vehicle.newVhlData(record));
        }
    };
    leg(1, 8, 0, 24, 30000000, 0x00);
    leg(1, 10, 0, 20, 30100000, 0x04);
    leg(2, 10, 20, 20, 30200000, 0x00);
    ASSERT_TRUE(vehicle.mergeNewVhlData());
}

// Addresses by longitude: a street for the first stretch of each journey, nothing in the middle
// of the first, a square further on.
void addresses(const std::vector<vhl::VhlData>& positions, std::vector<std::wstring>& out, void*)
{
    for (const vhl::VhlData& p : positions) {
        const int step = (p.longitude() % 100000) / 1800;
        out.push_back(step < 8 ? L"Main Street 12" : step < 12 ? L"" : L"Harbour Square");
    }
}

// Every position at the one address the context names.
void addressOf(const std::vector<vhl::VhlData>& positions, std::vector<std::wstring>& out, void* context)
{
    out.assign(positions.size(), *static_cast<const std::wstring*>(context));
}

class Reports : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_shift = velm::DateTime::m_timeLocal2UtcSeconds;
        velm::DateTime::m_timeLocal2UtcSeconds = 0;
        DefaultReporter::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        TrackerSubsystem& subsystem = m_fixture.start();
        m_vehicle = subsystem.vehiclesManager()->vehicleAdd(L"Van 7", L"", nullptr);
        m_vehicle->propertySetValue(L"__CRN", L"AB-123");
        drive(*m_vehicle);
        m_separator.setPrivateJourneyIndicatorInputNumber(1);
        m_separator.setMinJourneyMeters(500);
        m_separator.setMinJourneySeconds(60);
        DefaultReporterParametersDlg::m_dateFrom = QDate(2024, 3, 1);
        DefaultReporterParametersDlg::m_dateTo = QDate(2024, 3, 2);
        DefaultReporterParametersDlg::m_reportHeader = true;
    }
    void TearDown() override
    {
        velm::DateTime::m_timeLocal2UtcSeconds = m_shift;
        DefaultReporter::setLocale(QLocale::system());
        DefaultReporterParametersDlg::m_fileName.clear();
    }
    using TrackerSubsystem = tracker::TrackerSubsystem;

    // The report of that index for the vehicle (twice in the list when twice), as its file holds it.
    std::string report(unsigned index, bool twice = false)
    {
        const std::filesystem::path file = m_fixture.folder() / ("report" + std::to_string(index) + ".txt");
        std::filesystem::remove(file);
        DefaultReporterParametersDlg::m_fileName = QString::fromStdString(file.string());
        DefaultReporter reporter(*m_fixture.application().unitsConvertor(), &addresses, nullptr, nullptr);
        std::vector<reporter::ReportedVehicle> vehicles{reporter::ReportedVehicle(m_vehicle)};
        if (twice)
            vehicles.push_back(vehicles.front());
        reporter::AReporter::ReportSettings settings;
        settings.hidePrivateJourneys = true;
        acceptParametersSoon();
        reporter.doReport(index, vehicles, m_separator, settings);
        return orbisk::test::readFile(file);
    }
    static void expectGolden(const std::string& actual, const std::string& name)
    {
        const std::filesystem::path golden = std::filesystem::path(ORBISK_GOLDEN_DIR) / name;
        if (qEnvironmentVariableIntValue("ORBISK_UPDATE_GOLDEN") == 1)
            orbisk::test::writeFile(golden, actual);
        const std::string expected = std::filesystem::exists(golden) ? orbisk::test::readFile(golden) : std::string();
        if (actual != expected) {
            std::filesystem::create_directories(ORBISK_GOLDEN_FAILURES_DIR);
            orbisk::test::writeFile(std::filesystem::path(ORBISK_GOLDEN_FAILURES_DIR) / name, actual);
        }
        EXPECT_EQ(actual, expected) << name;
    }

    std::int32_t m_shift = 0;
    TrackerFixture m_fixture;
    vehicles::Vehicle* m_vehicle = nullptr;
    vehicles::JourneySeparator m_separator{300};
};

} // namespace

TEST_F(Reports, TheThreeLayoutsAsTheirGoldenFiles)
{
    expectGolden(report(0, true), "report_csv.txt");
    expectGolden(report(1), "report_text.txt");
    expectGolden(report(2), "report_detailed.txt");
}

TEST_F(Reports, DurationsFromADayOnNameTheDays)
{
    EXPECT_EQ(DefaultReporter::durationText(3725), "1:02 hr:min");
    EXPECT_EQ(DefaultReporter::durationText(86399), "23:59 hr:min");
    EXPECT_EQ(DefaultReporter::durationText(86400), "1 days, 0:00 hr:min");
    EXPECT_EQ(DefaultReporter::durationText(90061), "1 days, 1:01 hr:min");
}

TEST_F(Reports, TheParametersDialogChecksTheDatesBeforeTheFile)
{
    DefaultReporterParametersDlg::m_fileName.clear();
    tracker_test::shownMessages().clear();
    {
        DefaultReporterParametersDlg dialog(nullptr);
        dialog.show();
        dialog.grab().save(QStringLiteral("report_parameters.png"));
        QMetaObject::invokeMethod(&dialog, "accept");
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    DefaultReporterParametersDlg::m_dateFrom = QDate(2024, 3, 3);
    {
        DefaultReporterParametersDlg dialog(nullptr);
        QMetaObject::invokeMethod(&dialog, "accept");
    }
    EXPECT_EQ(tracker_test::shownMessages(),
              (QStringList{"Report|Filled in file name", "Report|Invalid date values"}));
}

// The table's file is offered as a .csv file and the text layouts' as a .txt one, also after a
// report of the other kind; a name typed into the field, as a person types it, is the file.
TEST_F(Reports, TheTableIsOfferedAsACsvFileAndANameMayBeTyped)
{
    static QStringList offered;
    offered.clear();
    bss::AnApplication::setFileNameAnswerer([](bool, const QString&, const QString& path, const QString& filter) {
        offered << path + QLatin1Char('|') + filter;
        return QString();
    });
    for (const bool csv : {true, false}) {
        DefaultReporterParametersDlg dialog(nullptr, csv);
        QTest::mouseClick(dialog.findChild<QPushButton*>("m_pBrowseReportFileNameToolButton"), Qt::LeftButton);
    }
    DefaultReporterParametersDlg::m_fileName = QStringLiteral("/tmp/trips.txt");
    {
        DefaultReporterParametersDlg dialog(nullptr, true);
        QTest::mouseClick(dialog.findChild<QPushButton*>("m_pBrowseReportFileNameToolButton"), Qt::LeftButton);
    }
    bss::AnApplication::setFileNameAnswerer(nullptr);
    EXPECT_EQ(offered, (QStringList{"report.csv|CSV files(*.csv)", "report.txt|Text files(*.txt)",
                                    "/tmp/trips.csv|CSV files(*.csv)"}));

    DefaultReporterParametersDlg::m_fileName.clear();
    const QString typed = QString::fromStdString((m_fixture.folder() / "typed.csv").string());
    DefaultReporterParametersDlg dialog(nullptr, true);
    dialog.show();
    auto* field = dialog.findChild<QLineEdit*>("m_pReportFileNameLineEdit");
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, typed);
    QMetaObject::invokeMethod(&dialog, "accept");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(DefaultReporterParametersDlg::m_fileName, typed);
}

TEST_F(Reports, AFileThatCannotBeMadeIsSaid)
{
    DefaultReporterParametersDlg::m_fileName = QString::fromStdString((m_fixture.folder() / "no/such/report.txt").string());
    DefaultReporter reporter(*m_fixture.application().unitsConvertor(), &addresses, nullptr, nullptr);
    tracker_test::shownMessages().clear();
    acceptParametersSoon();
    reporter.doReport(0, {reporter::ReportedVehicle(m_vehicle)}, m_separator, {});
    EXPECT_EQ(tracker_test::shownMessages(), QStringList{"Report|Failed to create the file"});
}

// A text from outside (a driver, an address, a label) reaches the spreadsheet as the same text in
// one cell: a text that starts like a formula shows with a leading apostrophe, separators, quotation
// marks and line breaks stay inside the cell, and the numbers of the rows stay bare numbers.
TEST_F(Reports, EveryCommaSeparatedWriterKeepsTextsText)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"Main Street 12", L"Main Street 12"},
        {L"=1+1", L"'=1+1"},
        {L"\"=1+1\"", L"\"=1+1\""},
        {L"=HYPERLINK(\"http://x\";\"y\")", L"'=HYPERLINK(\"http://x\";\"y\")"},
        {L"+33 1 23", L"'+33 1 23"},
        {L"-3.5", L"'-3.5"},
        {L"@SUM(A1)", L"'@SUM(A1)"},
        {L"\t=1+1", L"'\t=1+1"},
        {L"\r=1+1", L"'\r=1+1"},
        {L"Quai 1; Monaco, 98000", L"Quai 1; Monaco, 98000"},
        {L"two\r\nlines", L"two\r\nlines"},
        {L"'=1+1", L"''=1+1"},
        {L"'s-Hertogenbosch", L"'s-Hertogenbosch"},
    };
    static const QRegularExpression number(QStringLiteral("^\\d+(\\.\\d+)?$"));
    orbisk::test::TempDir dir;
    for (const auto& [text, cell] : cases) {
        SCOPED_TRACE(QString::fromWCharArray(text).toStdString());
        const QString expected = QString::fromWCharArray(cell);

        // The tracker's own table: the driver in the header, the address in the rows.
        m_vehicle->propertySetValue(L"__DRIVER", text);
        std::wstring address = text;
        const std::filesystem::path file = m_fixture.folder() / "cells.csv";
        std::filesystem::remove(file);
        DefaultReporterParametersDlg::m_fileName = QString::fromStdString(file.string());
        DefaultReporter reporter(*m_fixture.application().unitsConvertor(), &addressOf, nullptr, &address);
        acceptParametersSoon();
        reporter.doReport(0, {reporter::ReportedVehicle(m_vehicle)}, m_separator, {});
        const std::vector<QStringList> rows =
            orbisk::test::spreadsheetRows(QString::fromUtf8(orbisk::test::readFile(file)), QLatin1Char(';'));
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows[0], (QStringList{"Van 7", "AB-123", expected}));
        EXPECT_EQ(rows[2].size(), 10);
        for (const QStringList& row : {rows[3], rows[5]}) {
            ASSERT_EQ(row.size(), 10) << row.join('|').toStdString();
            EXPECT_EQ(row[3], expected);
            EXPECT_EQ(row[6], expected);
            for (int column : {7, 8, 9})
                EXPECT_TRUE(number.match(row[column]).hasMatch()) << row[column].toStdString();
        }

        // The comma-separated journey report.
        EXPECT_EQ(orbisk::test::spreadsheetRows(reporter_brennick::ReporterBrennick::csvField(QString::fromWCharArray(text)),
                                  QLatin1Char(',')),
                  std::vector<QStringList>{QStringList{expected}});

        // The entity file of the atlas tools: the label is a cell, and reads back as it was.
        magma::MpvEntities labels;
        std::vector<TmPoint<int>> at{TmPoint<int>(-7, 8)};
        magma::MpvData label;
        label.ids = MpvIdsEx(MpvIds(5, 1, 2, 0), 0, 0);
        label.type = dmText;
        label.points = at.data();
        label.count = 1;
        label.text = text;
        labels.addEntity(label, true);
        const std::filesystem::path entities = dir / "labels.csv";
        ASSERT_TRUE(labels.writeToCSV(filedriver::FilePath(entities.wstring())));
        const std::vector<QStringList> lines =
            orbisk::test::spreadsheetRows(QString::fromUtf8(orbisk::test::readFile(entities)), QLatin1Char(','));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], (QStringList{"5", "1", "2", "0", QString::number(dmText), "-7", "8", "0", expected}));
        magma::MpvEntities back;
        ASSERT_TRUE(back.readFromCSV(filedriver::FilePath(entities.wstring())));
        ASSERT_EQ(back.size(), 1);
        EXPECT_STREQ(back[0].text, text);
    }
}
