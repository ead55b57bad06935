// The journey reports plug-in as the tracker meets it: loaded by file name, its exports, its
// report list, and the course of a request: a file of its own per request, the large-report
// question, a cancelled generation, and the report's files removed when its preview closes.

#include "tests/plugins/reports/report_test_support.h"
#include "velm/reports/a_report.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QProgressDialog>
#include <QTimer>

#include <gtest/gtest.h>

using report_test::ReportEnvironment;
using report_test::TestReporter;

namespace {

// Takes the vehicle by reference and hands on its address, so the vehicle must outlive the
// request.
std::vector<reporter::ReportedVehicle> oneVehicle(vhl_history::HistoryVehicle& vehicle)
{
    return {reporter::ReportedVehicle(&vehicle)};
}

// A vehicle with one journey on 4 June 2025, enough for a report with rows.
class OneJourney : public ::testing::Test {
protected:
    // Writes a drive starting at 8:00 on the wall clock, stored two hours earlier as 6:00. If
    // writing fails, the test body is skipped.
    void SetUp() override
    {
        vhl_history::Path path;
        path.points = {TmPoint<int>(26730000, 157460000), TmPoint<int>(26740000, 157465000)};
        path.kmh = {40};
        ASSERT_TRUE(vehicle.write(vhl_history::drive(
            path, velm::DateTime(velm::Date(2025, 6, 4), velm::Time(8, 0, 0)) + (-7200))));
    }

    ReportEnvironment environment;
    orbisk::test::TempDir dir;
    // Reports go to the temporary folder; a private one keeps other programs' reports out of the
    // counts below when test programs run side by side.
    orbisk::test::TempDir reportsRoot;
    // Takes the path of reportsRoot and so must be declared after it. It is also destroyed first,
    // while that folder still exists.
    orbisk::test::ScopedEnv temporary {"TMPDIR", reportsRoot.path().string()};
    vhl_history::HistoryVehicle vehicle {1, L"Van 1", dir.path(), L"Marie", L"MC-1"};
};

} // namespace

TEST(ReporterPlugin, LoadsByFileNameAndOffersItsReports)
{
    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/rptVelm.so"));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    // Both functions are looked up by plain name and cast unchecked, so the plug-in's exports must
    // keep these names and signatures.
    const auto create = reinterpret_cast<reporter::CreateReporterFunction>(library.resolve("createReporterClass"));
    const auto destroy = reinterpret_cast<reporter::DestroyReporterFunction>(library.resolve("destroyReporterClass"));
    ASSERT_TRUE(create);
    ASSERT_TRUE(destroy);

    const velm::UnitConvertor units;
    reporter::AReporter* reporter = create(units, nullptr, nullptr, nullptr);
    ASSERT_TRUE(reporter);
    EXPECT_EQ(reporter->reportId(), "VELM");
    // Compares the whole list, so the order of the reports is fixed here as well as their wording.
    EXPECT_EQ(reporter->reports(),
              (std::vector<std::wstring>{L"Simple journey report", L"Detailed journey report", L"Group report",
                                         L"Inputs report", L"Working time directive", L"Idling report",
                                         L"Graph report", L"Last position report"}));
    destroy(nullptr);
    destroy(reporter);
}

TEST_F(OneJourney, TwoRequestsInOneMinuteKeepTwoFilesUntilTheirPreviewsClose)
{
    QStringList files;
    QStringList folders;
    {
        // The inner scope ends the TestReporter, and its previews with it, before the checks that
        // follow. The paths are copied out to the lists above so that they can still be looked up
        // then.
        TestReporter test;
        test.request(reporter_velm::SimpleReportType, oneVehicle(vehicle));
        test.request(reporter_velm::SimpleReportType, oneVehicle(vehicle));
        files = test.generatedFiles();
        // Fatal, because the next line reads both entries.
        ASSERT_EQ(files.size(), 2);
        EXPECT_NE(files[0], files[1]);
        for (const QString& file : files) {
            // Both files carry the same name, so the different paths seen above can come only from
            // different folders.
            EXPECT_EQ(QFileInfo(file).fileName(), "060625_1800.html") << "named after the request's minute";
            EXPECT_TRUE(QFileInfo::exists(file));
            folders.append(QFileInfo(file).absolutePath());
        }
        EXPECT_EQ(test.shownReports().size(), 2u);
        EXPECT_NE(report_test::readReport(*test.shownReports()[0]).find("Van 1"), std::string::npos);
    }
    for (const QString& file : files)
        EXPECT_FALSE(QFileInfo::exists(file)) << "closing the preview removes the report";
    for (const QString& folder : folders)
        EXPECT_FALSE(QFileInfo::exists(folder)) << "and the request's folder";
}

TEST_F(OneJourney, ALargeReportAsksFirst)
{
    TestReporter test;
    // A description as long as the preview limit, one byte per letter, reaches the limit by
    // itself. The rest of the page takes the report over it, whatever the journeys add.
    const auto huge = [](reporter_velm::Settings& settings) {
        settings.setDescription(QString(int(reporter_velm::ReporterVelm::kPreviewSizeLimit), QLatin1Char('x')));
    };
    // The question comes up inside request, so its answer has to be set first. The same holds for
    // the other two buttons below.
    ReportEnvironment::pressButton(QStringLiteral("Cancel"));
    test.request(reporter_velm::SimpleReportType, oneVehicle(vehicle), huge);
    ASSERT_EQ(ReportEnvironment::boxTexts().size(), 1);
    EXPECT_TRUE(ReportEnvironment::boxTexts().back().startsWith("The generated report is larger then 10MB"));
    EXPECT_TRUE(test.shownReports().empty());
    ASSERT_EQ(test.generatedFiles().size(), 0);

    // Save as, then no name in the file dialog: nothing is shown and nothing stays behind.
    ReportEnvironment::pressButton(QStringLiteral("&Save as"));
    // An empty name is what Qt's file dialog gives when the user cancels it.
    ReportEnvironment::answerFileName(QString());
    // The names found beforehand are compared with those found afterwards, so a folder left by the
    // request shows up as an extra entry. entryList sorts by name, which makes the two lists
    // comparable.
    const QStringList before = QDir(reporter_velm::ReporterVelm::reportsRoot()).entryList({"orbisk-report-*"});
    test.request(reporter_velm::SimpleReportType, oneVehicle(vehicle), huge);
    EXPECT_EQ(ReportEnvironment::fileDialogTitles(), QStringList {"Save as..."});
    EXPECT_TRUE(test.shownReports().empty());
    EXPECT_EQ(QDir(reporter_velm::ReporterVelm::reportsRoot()).entryList({"orbisk-report-*"}), before);

    ReportEnvironment::pressButton(QStringLiteral("&Preview anyway"));
    test.request(reporter_velm::SimpleReportType, oneVehicle(vehicle), huge);
    // The two earlier requests showed nothing, so this one preview is the whole list.
    EXPECT_EQ(test.shownReports().size(), 1u);
}

TEST_F(OneJourney, ACancelledOrImpossibleRequestShowsNothingAndLeavesNothing)
{
    TestReporter test;
    const QStringList before = QDir(reporter_velm::ReporterVelm::reportsRoot()).entryList({"orbisk-report-*"});
    // The progress dialog's Cancel, pressed at the first chance.
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(widget))
                progress->cancel();
    });
    test.request(reporter_velm::SimpleReportType, oneVehicle(vehicle));
    EXPECT_TRUE(test.shownReports().empty());

    // A report type that no report answers (a loaded configuration could bring one).
    test.request(reporter_velm::SimpleReportType, oneVehicle(vehicle),
                 [](reporter_velm::Settings& settings) { settings.m_reportType = 42; });
    EXPECT_TRUE(test.shownReports().empty());
    // One comparison covers both requests: neither the cancelled one nor the one without a report
    // may leave a folder.
    EXPECT_EQ(QDir(reporter_velm::ReporterVelm::reportsRoot()).entryList({"orbisk-report-*"}), before);
}

TEST_F(OneJourney, ALocationRequestIsReportNinetyNineWithItsPoint)
{
    TestReporter test;
    // Starts at a value that is no report type, so the check below also fails if the callback was
    // not called.
    int type = -1;
    QString name;
    // The callback has to be in place before reportNearest, which hands it the settings. It copies
    // out the type and name, so nothing depends on the settings object afterwards.
    test.prepare([&](reporter_velm::Settings& settings) {
        type = settings.m_reportType;
        name = settings.reportName();
    });
    test.reporter().reportNearest(oneVehicle(vehicle), vehicles::JourneySeparator(300),
                                  reporter::AReporter::ReportSettings(), TmPoint<int>(26735000, 157462000));
    EXPECT_EQ(type, reporter_velm::NearestReportType);
    EXPECT_EQ(name, "Location report");
    // The point is read back from the reporter itself, since it is passed beside the settings and
    // not in them.
    EXPECT_EQ(test.reporter().nearestPoint(), TmPoint<int>(26735000, 157462000));
}
