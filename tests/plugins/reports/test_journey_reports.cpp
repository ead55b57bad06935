// The detailed, group, inputs, working-time, idling, last position and location reports: each
// over the Monaco fleet with addresses from the sample atlas equals its golden page, parses as
// HTML and is rendered for a person to look at; and on small histories the worked examples:
// working hours and mandatory breaks, day windows, journeys over midnight counted once, ages and
// their colours, and the cases where the reports write what the stored data leaves open.

#include "tests/plugins/reports/report_test_support.h"
#include "velm/reports/last_position_report.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using report_test::ReportEnvironment;
using report_test::TestReporter;
using reporter_velm::Settings;

namespace {

// A missing report counts as a failed expectation but doesn't stop the test: the caller gets an
// empty page, and its own checks then fail with it. With several reports shown, the newest is
// read.
std::string lastPage(TestReporter& test)
{
    EXPECT_FALSE(test.shownReports().empty());
    return test.shownReports().empty() ? std::string() : report_test::readReport(*test.shownReports().back());
}

// The search resumes one character after each hit, so overlapping occurrences count too: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The page without its tags and with one blank between texts, for reading rows as a person does.
std::string text(const std::string& page)
{
    QString plain = QString::fromStdString(page);
    // Each tag becomes a blank instead of vanishing; otherwise the texts of neighbouring cells
    // would run together, "08:00" and "16:00" into "08:0016:00". simplified() then reduces each
    // run of blanks and line breaks to one blank and trims the ends, so expected rows can be
    // written with single blanks. Entities other than &nbsp; stay as they are in the markup.
    plain.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
    plain.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return plain.simplified().toStdString();
}

} // namespace

TEST(JourneyReports, EveryReportOfTheFleetMatchesItsGoldenPage)
{
    // A null fleet means that the map sample is absent; the test is then skipped, not failed.
    report_test::Fleet* fleet = report_test::Fleet::instance();
    if (!fleet)
        GTEST_SKIP() << "sample data not found: osm/monaco.osm.pbf";
    ReportEnvironment environment;
    TestReporter test(report_test::MonacoAddresses::callback, &fleet->addresses(), report_test::Fleet::lastRecord);
    const TmPoint<int> papalins = fleet->roads().streetPoint("Avenue des Papalins");

    // One golden page: which report to make, the indexes of its vehicles in the fleet, and changes
    // to the settings. The arrays behind the vehicles lists live as long as the cases array only
    // because Case is an aggregate initialised in braces; with a constructor taking the list, they
    // would be gone after the initialisation.
    struct Case {
        const char* golden;
        int type;
        std::initializer_list<std::size_t> vehicles;
        std::function<void(Settings&)> prepare;
    };
    const Case cases[] = {
        {"detailed_van", reporter_velm::DetailedReportType, {0},
         [](Settings& s) {
             s.setPeriodTo(QDateTime(QDate(2025, 6, 4), QTime(23, 59, 59)));
             s.m_showInputs = true;
         }},
        {"detailed_truck", reporter_velm::DetailedReportType, {1},
         [](Settings& s) {
             s.m_distanceSource = 2;
             s.m_tachometerStart = 84000000;
             s.m_tachometerEnd = 84013000;
             s.m_includeConsumption = true;
         }},
        {"group", reporter_velm::FleetReportType, {0, 1, 2}, {}},
        {"inputs_combined", reporter_velm::InputsReportType, {0, 1}, {}},
        {"inputs_each", reporter_velm::InputsReportType, {0},
         [](Settings& s) {
             s.m_inputsMode = 3;
             s.setInputText(2, true, QStringLiteral("loaded"));
             s.setInputText(2, false, QStringLiteral("empty"));
         }},
        {"wtime", reporter_velm::WTimeReportType, {0, 1},
         [](Settings& s) {
             s.m_workFrom = QTime(7, 0);
             s.m_workTo = QTime(16, 0);
             s.m_lunchBreak = true;
             s.m_lunchFrom = QTime(12, 0);
             s.m_lunchTo = QTime(13, 0);
             s.m_mandatoryBreak = true;
             // Both values are lengths written as times of day: five minutes and forty minutes.
             s.m_breakEach = QTime(0, 5);
             s.m_breakLength = QTime(0, 40);
         }},
        {"idling", reporter_velm::IdlingReportType, {0, 1},
         [](Settings& s) { s.m_separator.setSecondsToSeparateJourneys(1800); }},
        {"last_position", reporter_velm::LastPositionReportType, {0, 1, 2},
         [](Settings& s) {
             // The first number is an age in hours from which the colour applies, and the highest
             // limit reached wins: a position 30 hours old has passed 0 and 12 but not 48, so it
             // takes the second colour.
             s.addAgeColour(0, QColor(0xcc, 0xff, 0xcc));
             s.addAgeColour(12, QColor(0xff, 0xff, 0x99));
             s.addAgeColour(48, QColor(0xff, 0x99, 0x99));
         }},
        {"location", reporter_velm::NearestReportType, {0, 1, 2},
         [](Settings& s) {
             s.m_searchDistance = 400;
             s.setPeriodTo(QDateTime(QDate(2025, 6, 6), QTime(23, 59, 59)));
         }},
    };
    for (const Case& c : cases) {
        // Puts the golden page's name into each failure message of this round, as the expectations
        // below are the same for all cases.
        SCOPED_TRACE(c.golden);
        // The location report needs a point to search around, which request() has no parameter
        // for. So its settings are put in place by prepare() first, and reportNearest() is then
        // called directly with the street point.
        if (c.type == reporter_velm::NearestReportType) {
            test.prepare(c.prepare);
            test.reporter().reportNearest(fleet->vehicles(c.vehicles), vehicles::JourneySeparator(300),
                                          reporter::AReporter::ReportSettings(), papalins);
        } else {
            test.request(c.type, fleet->vehicles(c.vehicles), c.prepare);
        }
        const std::string page = lastPage(test);
        const std::filesystem::path file = test.shownReports().back()->fileName().toStdString();
        // An empty result means that the page equals its golden page; otherwise the returned text
        // shows up in the failure message.
        EXPECT_EQ(report_test::compareWithGolden(page, std::string(c.golden) + ".html"), "");
        // The check runs only if htmlProblems() gives a result at all; a result with an empty text
        // passes.
        if (const auto problems = report_test::htmlProblems(file))
            EXPECT_EQ(*problems, "");
        EXPECT_FALSE(report_test::renderReport(file, c.golden).isNull());
    }
}

// Small histories of one vehicle, made for each case; times are local (UTC+2 in June).
class ReportCases : public ::testing::Test {
protected:
    // Appends one drive to the history, with its start given in local time. Calls must follow the
    // order of time, since records are only added at the end.
    void driveAt(unsigned day, unsigned hour, unsigned minute, unsigned minutes, vhl_history::DriveStyle style = {},
                 unsigned kmh = 40)
    {
        const velm::DateTime local(velm::Date(2025, 6, day), velm::Time(hour, minute, 0));
        // Two hours are taken off because the records hold UTC: a drive at 08:00 local time is
        // stored from 06:00.
        const auto records = vhl_history::timedDrive(m_position, local + (-7200), minutes * 60, kmh, style);
        m_records.insert(m_records.end(), records.begin(), records.end());
        // The next drive starts where this one ended, so the vehicle doesn't jump during the
        // pause. Clearing m_records leaves this position alone.
        m_position = records.back().coordinate();
    }
    // Writes the records collected so far to a fresh vehicle, makes the report and returns its
    // page with the tags. The records stay, so a test can ask for several reports of the same
    // history with different settings.
    std::string report(int type, const std::function<void(Settings&)>& prepare)
    {
        // Each report reads a history of its own.
        m_vehicle = std::make_unique<vhl_history::HistoryVehicle>(1, L"Van", m_dir / std::to_string(++m_runs), L"Ann");
        EXPECT_TRUE(m_vehicle->write(m_records));
        m_test = std::make_unique<TestReporter>(nullptr, nullptr, report_test::Fleet::lastRecord);
        m_test->request(type, {reporter::ReportedVehicle(m_vehicle.get())}, [&](Settings& settings) {
            // The default period is the whole of 4 June. It is set before the test's own changes,
            // so that prepare can replace either end.
            settings.setPeriodFrom(QDateTime(QDate(2025, 6, 4), QTime(0, 0, 0)));
            settings.setPeriodTo(QDateTime(QDate(2025, 6, 4), QTime(23, 59, 59)));
            if (prepare)
                prepare(settings);
        });
        // No report shown is not a failure here, unlike in lastPage(): the empty page lets a test
        // check that something is absent.
        return m_test->shownReports().empty() ? std::string() : lastPage(*m_test);
    }

    // Members are destroyed in reverse order, so the reporter goes before the vehicle it was given
    // by pointer, the vehicle before the folder with its files, and the environment last.
    ReportEnvironment m_environment;
    orbisk::test::TempDir m_dir;
    TmPoint<int> m_position {26730000, 157460000};
    std::vector<vhl::VhlData> m_records;
    std::unique_ptr<vhl_history::HistoryVehicle> m_vehicle;
    std::unique_ptr<TestReporter> m_test;
    // Numbers the history folders, one for each call of report().
    int m_runs = 0;
};

TEST_F(ReportCases, WorkingHoursGiveIdlingAndMovingRows)
{
    const auto workingDay = [](Settings& s) {
        s.m_workFrom = QTime(8, 0);
        s.m_workTo = QTime(16, 0);
    };
    // The drive lies wholly after working hours: the eight hours from 08:00 to 16:00 are idling,
    // and the drive gets a moving row in full.
    driveAt(4, 17, 10, 30);
    std::string page = text(report(reporter_velm::WTimeReportType, workingDay));
    EXPECT_NE(page.find("04/06/2025 08:00 16:00 Idling 8:00:00 04/06/2025 17:10 17:40 Moving 0:30:00"),
              std::string::npos)
        << page;

    m_records.clear();
    // This drive runs from 15:30 to 16:20, across the end of work. Idling stops at its start,
    // after 7:30 hours, and only the 20 minutes after 16:00 are listed as moving.
    driveAt(4, 15, 30, 50);
    page = text(report(reporter_velm::WTimeReportType, workingDay));
    EXPECT_NE(page.find("04/06/2025 08:00 15:30 Idling 7:30:00 04/06/2025 16:00 16:20 Moving 0:20:00"),
              std::string::npos)
        << page;

    // Inside the working time only the gaps before and between journeys are idling.
    m_records.clear();
    driveAt(4, 9, 0, 60);
    driveAt(4, 10, 30, 30);
    page = text(report(reporter_velm::WTimeReportType, [](Settings& s) {
        s.m_workFrom = QTime(8, 0);
        s.m_workTo = QTime(12, 0);
    }));
    EXPECT_NE(page.find("08:00 09:00 Idling 1:00:00 04/06/2025 10:00 10:30 Idling 0:30:00"), std::string::npos) << page;
    EXPECT_EQ(page.find("11:00 12:00"), std::string::npos) << "no row after the interval's last journey";
}

TEST_F(ReportCases, MandatoryBreaksCountShortPausesAsDriving)
{
    // Drives of 08:00-10:00, 10:20-12:10 and 12:30-13:00, with two pauses of 20 minutes between
    // them.
    driveAt(4, 8, 0, 120);
    driveAt(4, 10, 20, 110);
    driveAt(4, 12, 30, 30);
    const auto rules = [](const QTime& breakLength) {
        // The length is captured by value because the returned function runs after rules() has
        // ended and its argument, a temporary, is gone.
        return [breakLength](Settings& s) {
            s.m_workFrom = QTime(8, 0);
            s.m_workTo = QTime(16, 0);
            s.m_mandatoryBreak = true;
            s.m_breakEach = QTime(4, 30);
            s.m_breakLength = breakLength;
        };
    };
    // Both pauses are shorter than 45 minutes and count as driving. The 4:30 hours from 08:00 are
    // thus used up at 12:30, and the drive until 13:00 is 30 minutes over.
    std::string page = text(report(reporter_velm::WTimeReportType, rules(QTime(0, 45))));
    // Stops the test if the heading is absent, since substr() throws when given the position npos.
    ASSERT_NE(page.find("Mandatory breaks"), std::string::npos) << page;
    // Only the part from the heading on is searched, because the third drive also starts at 12:30
    // and that time may stand in the rows above.
    const std::string breaks = page.substr(page.find("Mandatory breaks"));
    EXPECT_NE(breaks.find("04/06/2025 12:30 04/06/2025 13:00 0:30:00"), std::string::npos) << breaks;

    // A pause exactly as long as the break is driving; with breaks of 20 minutes it is a break.
    page = text(report(reporter_velm::WTimeReportType, rules(QTime(0, 19))));
    // Pauses of 20 minutes are longer than 19, so each is a break and the count starts anew. The
    // stretches of 120, 110 and 30 minutes all stay below 4:30.
    EXPECT_EQ(page.substr(page.find("Mandatory breaks")).find("04/06/2025 12:30"), std::string::npos);
    // Now the pauses equal the required length, and the row of 12:30 is back: a pause must be
    // longer than the set length to count as a break.
    page = text(report(reporter_velm::WTimeReportType, rules(QTime(0, 20))));
    EXPECT_NE(page.substr(page.find("Mandatory breaks")).find("04/06/2025 12:30"), std::string::npos);
}

TEST_F(ReportCases, DayWindowsFollowThePeriod)
{
    // 3 to 5 June from 08:00 to 17:00: each day's box shows only the drives inside its window.
    for (const unsigned day : {3u, 4u, 5u}) {
        // The 08:00 limits only the first day and the 17:00 only the last. So 3 June keeps its
        // evening drive, 5 June its morning drive, and 4 June, a full day, keeps both.
        driveAt(day, 7, 0, 20);
        driveAt(day, 17, 30, 20);
    }
    const std::string page = text(report(reporter_velm::FleetReportType, [](Settings& s) {
        s.setPeriodFrom(QDateTime(QDate(2025, 6, 3), QTime(8, 0, 0)));
        s.setPeriodTo(QDateTime(QDate(2025, 6, 5), QTime(17, 0, 0)));
    }));
    // The column titles as text() leaves them; the blanks at both ends join them to the date and
    // to the first row.
    const std::string columns = " Vehicle Driver Actual start time Actual finish time Distance Driving time Pause ";
    EXPECT_NE(page.find("Tuesday 3.6.2025" + columns + "Van Ann 17:30 17:50"), std::string::npos) << page;
    EXPECT_NE(page.find("Wednesday 4.6.2025" + columns + "Van Ann 07:00 17:50"), std::string::npos) << page;
    EXPECT_NE(page.find("Thursday 5.6.2025" + columns + "Van Ann 07:00 07:20"), std::string::npos) << page;

    // Within one day the window runs from the start to the end of the period.
    const std::string morning = text(report(reporter_velm::FleetReportType, [](Settings& s) {
        s.setPeriodFrom(QDateTime(QDate(2025, 6, 4), QTime(8, 0, 0)));
        s.setPeriodTo(QDateTime(QDate(2025, 6, 4), QTime(12, 0, 0)));
    }));
    EXPECT_EQ(morning.find("Wednesday 4.6.2025"), std::string::npos) << "no drive between 08:00 and 12:00";
}

TEST_F(ReportCases, AJourneyOverMidnightCountsOnceInTheGroupReport)
{
    // The drive lasts from 23:50 to 00:20, so the period has to reach into 5 June for both days to
    // be shown.
    driveAt(4, 23, 50, 30);
    const std::string page = report(reporter_velm::FleetReportType, [](Settings& s) {
        s.setPeriodTo(QDateTime(QDate(2025, 6, 5), QTime(23, 59, 59)));
    });
    const std::string plain = text(page);
    EXPECT_NE(plain.find("Wednesday 4.6.2025"), std::string::npos);
    EXPECT_NE(plain.find("Thursday 5.6.2025"), std::string::npos) << "the row shows on both days";
    // The day boxes may hold the same driving time, so only the summary is searched. Counting the
    // journey on both days would give 1:00:00 there.
    const std::string summary = plain.substr(plain.find("Report summary"));
    EXPECT_NE(summary.find("0:30:00"), std::string::npos) << "counted on the day it started only: " << summary;
}

TEST(LastPositionAges, TextsAndColours)
{
    // White applies from 0 hours, yellow from 1 and red from 3.
    const std::vector<std::pair<int, QColor>> table = {{0, Qt::white}, {1, Qt::yellow}, {3, Qt::red}};
    struct Age {
        int seconds;
        const char* text;
        QColor colour;
    };
    // Texts round to the nearest minute: 40 seconds lift 2:40:40 to 41 minutes, 30 seconds make
    // one minute and 20 make none. Colours go by rounded hours: 2:40:40 already counts as 3 hours
    // and is red, while 30 seconds stay below the one-hour limit.
    const Age ages[] = {{2 * 3600 + 40 * 60 + 40, "2 hour(s) 41 minute(s)", Qt::red},
                        {25 * 3600 + 10 * 60, "1 day(s) 1 hour(s) 10 minute(s)", Qt::red},
                        {30, "1 minute(s)", Qt::white},
                        {20, "0 minute(s)", Qt::white},
                        {90 * 60, "1 hour(s) 30 minute(s)", Qt::yellow}};
    for (const Age& age : ages) {
        EXPECT_EQ(reporter_velm::LastPositionReport::ageText(age.seconds), age.text) << age.seconds;
        EXPECT_EQ(reporter_velm::LastPositionReport::ageColour(age.seconds, table), age.colour) << age.seconds;
    }
    // White is also the answer where no limit is reached: with an empty table, or for one hour
    // when the lowest limit is two.
    EXPECT_EQ(reporter_velm::LastPositionReport::ageColour(3600, {}), QColor(Qt::white));
    EXPECT_EQ(reporter_velm::LastPositionReport::ageColour(3600, {{2, Qt::red}}), QColor(Qt::white));
}

TEST_F(ReportCases, LastPositionsAreLocalAndAVehicleWithoutOneKeepsItsRow)
{
    driveAt(6, 15, 0, 30);
    orbisk::test::TempDir other;
    // Nothing is written for this vehicle, so it has no last position. Its folder is separate from
    // that of the van.
    vhl_history::HistoryVehicle never(2, L"Parked", other.path(), L"Bob");
    m_vehicle = std::make_unique<vhl_history::HistoryVehicle>(1, L"Van", m_dir.path(), L"Ann");
    ASSERT_TRUE(m_vehicle->write(m_records));
    // Without an address callback, the address of a known position is written as "unknown" too.
    TestReporter test(nullptr, nullptr, report_test::Fleet::lastRecord);
    test.request(reporter_velm::LastPositionReportType,
                 {reporter::ReportedVehicle(m_vehicle.get()), reporter::ReportedVehicle(&never)},
                 [](Settings& s) { s.addAgeColour(2, Qt::yellow); });
    const std::string page = lastPage(test);
    EXPECT_NE(text(page).find("2 hour(s) 30 minute(s) Van Ann 06/06/2025 15:30 unknown"), std::string::npos)
        << "the last record, 13:30 UTC, is 15:30 local time, 2 1/2 hours before 18:00: " << text(page);
    // Looks at the raw page, since text() drops the tags with the colours. The age of 2 1/2 hours
    // has passed the two-hour limit.
    EXPECT_NE(page.find("<tr bgcolor=\"#ffff00\">"), std::string::npos);
    EXPECT_NE(text(page).find("Parked Bob unknown"), std::string::npos);
}

TEST_F(ReportCases, TheLocationReportKeepsToItsWindowOnOneDay)
{
    // Two drives away from the point: in the morning, inside the period, and in the afternoon.
    const TmPoint<int> point = m_position;
    for (const unsigned hour : {10u, 13u}) {
        // Built directly and not with driveAt(), which would start the second drive at the end of
        // the first; here both have to start at the searched point.
        const auto drive = vhl_history::timedDrive(
            point, velm::DateTime(velm::Date(2025, 6, 4), velm::Time(hour, 0, 0)) + (-7200), 600, 40);
        m_records.insert(m_records.end(), drive.begin(), drive.end());
    }
    m_vehicle = std::make_unique<vhl_history::HistoryVehicle>(1, L"Van", m_dir.path(), L"Ann");
    ASSERT_TRUE(m_vehicle->write(m_records));
    TestReporter test;
    test.prepare([](Settings& s) {
        s.setPeriodFrom(QDateTime(QDate(2025, 6, 4), QTime(9, 0, 0)));
        s.setPeriodTo(QDateTime(QDate(2025, 6, 4), QTime(11, 0, 0)));
        s.m_searchDistance = 500;
    });
    test.reporter().reportNearest({reporter::ReportedVehicle(m_vehicle.get())}, vehicles::JourneySeparator(300),
                                  reporter::AReporter::ReportSettings(), point);
    const std::string page = text(lastPage(test));
    // Entered at its first position (it starts inside), left at the record after 500 m (45 s).
    EXPECT_NE(page.find("Entered zone Left zone Location Van 10:00:00 unknown Van 10:00:50 unknown"), std::string::npos)
        << page;
    // The afternoon drive starts at the point as well, so only the period's end at 11:00 keeps it
    // out.
    EXPECT_EQ(page.find("13:00"), std::string::npos) << "nothing after the period's end: " << page;
}

TEST_F(ReportCases, IdlingRowsAroundOneJourney)
{
    driveAt(4, 8, 0, 60);
    const std::string page = text(report(reporter_velm::IdlingReportType, {}));
    EXPECT_NE(page.find("04/06/2025 00:00 04/06/2025 08:00 8:00:00"), std::string::npos) << page;
    // The period ends at 23:59:59; the cell shows no seconds, but the duration counts them, hence
    // 14:59:59 and not 14:59:00.
    EXPECT_NE(page.find("04/06/2025 09:00 04/06/2025 23:59 14:59:59"), std::string::npos) << page;
}

TEST_F(ReportCases, InputIntervalsStartYellowAndAnOpenOneIsListed)
{
    vhl_history::DriveStyle off;
    off.input1 = 0;
    vhl_history::DriveStyle on;
    on.input1 = 1;
    // The first three drives follow each other without a pause, with input 1 on from 08:10 to
    // 08:40. The fourth switches it on again at 09:30, after a pause, and the history ends with it
    // on.
    driveAt(4, 8, 0, 10, off);
    driveAt(4, 8, 10, 30, on);
    driveAt(4, 8, 40, 10, off);
    driveAt(4, 9, 30, 10, on);
    const std::string page = report(reporter_velm::InputsReportType, [](Settings& s) { s.m_inputsMode = 0; });
    // There are two intervals but one yellow row, so the second interval's row is not yellow.
    EXPECT_EQ(count(page, "<tr bgcolor=\"yellow\">"), 1u);
    const std::string plain = text(page);
    // Where two drives meet, both have a record at the same moment, and the report gives the
    // change ten seconds later. The interval after the pause starts exactly at 09:30:00.
    EXPECT_NE(plain.find("04/06/2025, 08:10:10 04/06/2025, 08:40:10"), std::string::npos) << plain;
    EXPECT_NE(plain.find("04/06/2025, 09:30:00 unknown"), std::string::npos) << "still on when the period ends";
}

TEST_F(ReportCases, DetailedRowsShowUnmeasuredSpeedsAndTheMeanOfAverages)
{
    vhl_history::DriveStyle patchy;
    patchy.unmeasuredSpeedEvery = 3;
    driveAt(4, 8, 0, 10, patchy, 60);
    driveAt(4, 10, 0, 10, {}, 80);
    const std::string page = report(reporter_velm::DetailedReportType, {});
    // The cell is matched with its markup, as a lone dash in the plain text could come from
    // anywhere.
    EXPECT_NE(page.find("<td class=\"n\" align=\"right\">-</td>"), std::string::npos);
    // Reads the journeys back from the history that report() wrote, so the expected mean comes
    // from the stored data. The pause from 08:10 to 10:00 is far longer than 300 seconds and
    // separates the two drives.
    const auto journeys = reporter::ReportedVehicle(m_vehicle.get())
                              .journeys(velm::Date(2025, 6, 4), velm::Date(2025, 6, 4), vehicles::JourneySeparator(300));
    ASSERT_EQ(journeys.size(), 2u);
    // Adding 1 before the integer division rounds a half up: averages of 60 and 79 give 140 / 2 =
    // 70. Both journeys weigh the same, whatever their distance.
    const unsigned mean = (journeys[0].speedAverage() + journeys[1].speedAverage() + 1) / 2;
    const std::string summary = text(page.substr(page.find("Report summary")));
    EXPECT_NE(summary.find(std::to_string(mean) + ".0 km/h"), std::string::npos) << summary;
}
