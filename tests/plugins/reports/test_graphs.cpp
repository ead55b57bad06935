// Report graphs and the graph report: the layout of a picture, the levels of the time and speed
// axes, the pieces a period is cut into, pictures of the fleet's days (written for a person to
// look at) and of a period of no length, and the page that shows them.

#include "tests/plugins/reports/report_test_support.h"
#include "velm/graphs/idling_graph.h"
#include "velm/graphs/speed_axis.h"
#include "velm/graphs/speed_graph.h"
#include "velm/graphs/time_axis.h"
#include "velm/reports/graph_report.h"
#include "widgets/qt_date_time.h"

#include <QImage>

#include <gtest/gtest.h>

using report_test::ReportEnvironment;
using report_test::TestReporter;
using reporter_velm::Settings;

namespace {

// The levels of the ticks a walk along the time axis makes, by the highest level of each place.
std::vector<std::pair<QString, int>> ticks(reporter_velm::TimeAxis& axis)
{
    std::vector<std::pair<QString, int>> found;
    const int first = axis.firstLevel();
    for (axis.reset(); !axis.atEnd(); axis.advance(first))
        for (int level = axis.levelCount() - 1; level >= first; --level)
            if (axis.isOnLevel(level)) {
                found.emplace_back(axis.label(level), level);
                break;
            }
    return found;
}

// Runs the check inside a request, where a report sees the request's settings.
void withGraphReport(const QString& file, const std::function<void(Settings&, reporter_velm::GraphReport&)>& check,
                     reporter::AddressCallback addresses = nullptr, void* context = nullptr)
{
    TestReporter test(addresses, context);
    test.request(reporter_velm::SimpleReportType, {}, [&](Settings& settings) {
        reporter_velm::GraphReport report(&test.reporter(), file);
        check(settings, report);
        settings.m_reportType = 42;
    });
}

int pixelsOf(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixel(x, y)))
                ++n;
    return n;
}

} // namespace

TEST(ReportGraphs, LayoutOfAPicture)
{
    using reporter_velm::AGraph;
    EXPECT_EQ(AGraph::margin(1280), 25);
    EXPECT_EQ(AGraph::headerRect(1280, 480), QRect(QPoint(25, 25), QPoint(1254, 67)));
    EXPECT_EQ(AGraph::plotRect(1280, 480), QRect(QPoint(25, 67), QPoint(1254, 453)));
    EXPECT_EQ(AGraph::footerRect(1280, 480), QRect(QPoint(50, 455), QPoint(1229, 503)));
}

TEST(ReportGraphs, TimeAxisLevels)
{
    ReportEnvironment environment;
    const QDate monday(2025, 6, 9);
    // A day on 1100 pixels: ten minutes are 7 pixels, half an hour 22, so ticks go every 30 minutes.
    reporter_velm::TimeAxis day(1100, 10, QDateTime(QDate(2025, 6, 4), QTime(0, 0)),
                                QDateTime(QDate(2025, 6, 4), QTime(23, 59, 59)));
    EXPECT_EQ(day.stepPixels(3), 7);
    EXPECT_EQ(day.stepPixels(4), 22);
    EXPECT_EQ(day.firstLevel(), 4);
    const auto dayTicks = ticks(day);
    ASSERT_EQ(dayTicks.size(), 48u);
    EXPECT_EQ(dayTicks[0], (std::pair<QString, int>("Wed 4.6.", 9))) << "the starting midnight carries the day";
    EXPECT_EQ(dayTicks[1].second, 4) << "half hours";
    EXPECT_EQ(dayTicks[2], (std::pair<QString, int>("01:00", 5)));
    EXPECT_EQ(dayTicks[16], (std::pair<QString, int>("08:00", 8)));
    EXPECT_EQ(day.tickLength(9) - day.tickLength(4), 2);

    reporter_velm::TimeAxis mondayAxis(1100, 10, QDateTime(monday, QTime(0, 0)), QDateTime(monday, QTime(23, 59, 59)));
    EXPECT_EQ(ticks(mondayAxis).front(), (std::pair<QString, int>("Mon 9.6.", 10)));

    // Starting at 08:13 the cursor never meets a boundary of 30 minutes or more.
    reporter_velm::TimeAxis odd(1100, 10, QDateTime(QDate(2025, 6, 4), QTime(8, 13)),
                                QDateTime(QDate(2025, 6, 5), QTime(8, 12, 59)));
    EXPECT_TRUE(ticks(odd).empty());

    // A minute on 1100 pixels: a tick every second.
    reporter_velm::TimeAxis minute(1100, 10, QDateTime(monday, QTime(8, 0)), QDateTime(monday, QTime(8, 1)));
    EXPECT_EQ(minute.firstLevel(), 0);
    EXPECT_EQ(ticks(minute).size(), 61u);

    // No length: no ticks, every moment at the origin.
    reporter_velm::TimeAxis none(1100, 10, QDateTime(monday, QTime(8, 0)), QDateTime(monday, QTime(8, 0)));
    EXPECT_TRUE(ticks(none).empty());
    EXPECT_EQ(none.position(QDateTime(monday, QTime(9, 0))), 0);
}

TEST(ReportGraphs, SpeedAxisLevelsAndMaximum)
{
    const velm::UnitConvertor units;
    reporter_velm::SpeedAxis axis(300, 10, 111, &units);
    EXPECT_EQ(axis.stepPixels(0), 2);
    EXPECT_EQ(axis.stepPixels(1), 13);
    EXPECT_EQ(axis.firstLevel(), 1);
    EXPECT_EQ(axis.position(111), 300);
    EXPECT_EQ(axis.title(), "speed\n[km/h]");
    reporter_velm::SpeedAxis crowded(300, 10, 2000, &units);
    EXPECT_EQ(crowded.firstLevel(), 3);

    const std::pair<unsigned, unsigned> maxima[] = {{0, 10}, {50, 50}, {95, 101}, {101, 111}};
    for (const auto& [speed, maximum] : maxima)
        EXPECT_EQ(reporter_velm::GraphReport::speedAxisMaximum(speed), maximum) << speed;
}

TEST(ReportGraphs, PiecesOfThePeriod)
{
    ReportEnvironment environment;
    using Piece = std::pair<QDateTime, QDateTime>;
    const auto at = [](int month, int day, int hour, int minute, int second = 0) {
        return QDateTime(QDate(2025, month, day), QTime(hour, minute, second));
    };
    struct Case {
        const char* what;
        int resolution;
        QDateTime from, to;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"days", 1, at(3, 1, 8, 0), at(3, 3, 17, 0),
         {{at(3, 1, 8, 0), at(3, 1, 23, 59, 59)}, {at(3, 2, 0, 0), at(3, 2, 23, 59, 59)}, {at(3, 3, 0, 0), at(3, 3, 17, 0)}}},
        {"a daily window", 2, at(3, 1, 19, 0), at(3, 3, 12, 0),
         {{at(3, 2, 6, 0), at(3, 2, 18, 0)}, {at(3, 3, 6, 0), at(3, 3, 12, 0)}}},
        {"weeks", 3, at(6, 4, 7, 30), at(6, 17, 18, 0),
         {{at(6, 4, 7, 30), at(6, 8, 23, 59, 59)}, {at(6, 9, 0, 0), at(6, 15, 23, 59, 59)}, {at(6, 16, 0, 0), at(6, 17, 18, 0)}}},
        {"a week's middle", 3, at(6, 3, 0, 0), at(6, 5, 23, 0), {{at(6, 3, 0, 0), at(6, 5, 23, 0)}}},
    };
    for (const Case& c : cases)
        withGraphReport("/tmp/pieces.html", [&](Settings& s, reporter_velm::GraphReport& report) {
            s.m_graphResolution = c.resolution;
            s.m_graphDayFrom = QTime(6, 0);
            s.m_graphDayTo = QTime(18, 0);
            s.setPeriodFrom(c.from);
            s.setPeriodTo(c.to);
            EXPECT_EQ(report.pieces(), c.pieces) << c.what;
        });
}

TEST(ReportGraphs, TheFleetsDayAsSpeedAndIdlingGraphs)
{
    report_test::Fleet* fleet = report_test::Fleet::instance();
    if (!fleet)
        GTEST_SKIP() << "sample data not found: osm/monaco.osm.pbf";
    ReportEnvironment environment;
    const std::vector<reporter::ReportedVehicle> vans = fleet->vehicles({0});
    const QDateTime from(QDate(2025, 6, 4), QTime(7, 0));
    const QDateTime to(QDate(2025, 6, 4), QTime(18, 0));
    const velm::UnitConvertor units;
    withGraphReport("/tmp/graphs.html", [&](Settings& s, reporter_velm::GraphReport& report) {
        s.setPeriodFrom(from);
        s.setPeriodTo(to);
        s.m_graphInput = 2;
        std::vector<vehicles::VehicleJourney> journeys =
            vans[0].journeys(velm::dateTimeQt2Velm(from), velm::dateTimeQt2Velm(to), vehicles::JourneySeparator(300));
        ASSERT_GE(journeys.size(), 5u);
        const auto timelines = report.inputChanges(vans[0], journeys);
        ASSERT_EQ(timelines.size(), journeys.size());

        const auto speedGraph = [&] {
            return reporter_velm::SpeedGraph(&journeys, &vans[0], from, to, "Van 1", "Marie Dubois", &units,
                                             QVariant(reporter_velm::GraphReport::speedAxisMaximum(50)),
                                             {{QVariant(40), QColor(255, 0, 0), "Speed 40.0 km/h"}}, timelines);
        };
        reporter_velm::SpeedGraph speed = speedGraph();
        EXPECT_EQ(speed.title(), "Van 1 (Marie Dubois)\n04/06/2025 07:00 - 04/06/2025 18:00");
        const QImage speedPicture = speed.draw(1280, 480);
        // Given the positions that the report read for the input already, it draws the same picture.
        std::vector<std::vector<vhl::VhlData>> positions;
        for (const vehicles::VehicleJourney& journey : journeys)
            positions.push_back(vans[0].journeyPositions(journey, true));
        reporter_velm::SpeedGraph given = speedGraph();
        given.setJourneyPositions(&positions);
        EXPECT_TRUE(given.draw(1280, 480) == speedPicture);
        speedPicture.save(QStringLiteral(ORBISK_REPORTS_FAILURES_DIR "/speed_graph.png"));
        const QRect plot = reporter_velm::AGraph::plotRect(1280, 480);
        EXPECT_GT(pixelsOf(speedPicture, plot, [](QRgb c) { return qGray(c) < 100; }), 500) << "the speed curves";
        EXPECT_GT(pixelsOf(speedPicture, plot, [](QRgb c) { return qGreen(c) > 200 && qRed(c) < 60; }), 20)
            << "the input on";
        EXPECT_GT(pixelsOf(speedPicture, plot, [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 60; }), 100)
            << "the input off and the mark";

        reporter_velm::IdlingGraph idling(&journeys, &vans[0], from, to, "Van 1", "", &units, QVariant(), {}, timelines);
        EXPECT_EQ(idling.title(), "Van 1\n04/06/2025 07:00 - 04/06/2025 18:00");
        const QImage idlingPicture = idling.draw(1280, 480);
        idlingPicture.save(QStringLiteral(ORBISK_REPORTS_FAILURES_DIR "/idling_graph.png"));
        EXPECT_GT(pixelsOf(idlingPicture, plot, [](QRgb c) { return qGreen(c) > 200 && qRed(c) < 60; }), 1000);

        // A period of no length and a vehicle without journeys still give a whole picture.
        std::vector<vehicles::VehicleJourney> none;
        reporter_velm::SpeedGraph empty(&none, &vans[0], from, from, "", "", &units, QVariant(10u), {},
                                        {{true, {velm::dateTimeQt2Velm(from)}}});
        EXPECT_EQ(empty.title(), "04/06/2025 07:00 - 04/06/2025 07:00");
        const QImage emptyPicture = empty.draw(640, 240);
        EXPECT_EQ(emptyPicture.size(), QSize(640, 240));
        emptyPicture.save(QStringLiteral(ORBISK_REPORTS_FAILURES_DIR "/empty_graph.png"));
    });
}

TEST(ReportGraphs, TheGraphReportShowsItsPicturesShrunkAndLinked)
{
    report_test::Fleet* fleet = report_test::Fleet::instance();
    if (!fleet)
        GTEST_SKIP() << "sample data not found: osm/monaco.osm.pbf";
    ReportEnvironment environment;
    orbisk::test::TempDir dir;
    const QString file = QString::fromStdString((dir / "report.html").string());
    withGraphReport(file, [&](Settings& s, reporter_velm::GraphReport& report) {
        s.m_graphResolution = 1;
        s.m_markSpeed = 45;
        ASSERT_TRUE(report.generate(fleet->vehicles({0, 1})));
        const std::string page = orbisk::test::readFile(dir / "report.html");
        EXPECT_NE(page.find("<a href=\"./report_img/report_1.png\"><img src=\"./report_img/report_1.png\" alt=\"Van "
                            "1\" width=640 height=240></a>"),
                  std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(dir / "report_img" / "report_3.png")) << "two days of two vehicles";
        // Pictures are saved beside the drawing of the next ones; the page keeps their order.
        std::size_t previous = 0;
        for (const char* picture : {"report_0.png\"><img", "report_1.png\"><img", "report_2.png\"><img",
                                    "report_3.png\"><img"}) {
            const std::size_t at = page.find(picture);
            ASSERT_NE(at, std::string::npos) << picture;
            EXPECT_GT(at, previous) << picture;
            previous = at;
        }
        EXPECT_EQ(QImage(QString::fromStdString((dir / "report_img" / "report_0.png").string())).size(),
                  QSize(1280, 480));
        if (const auto problems = report_test::htmlProblems(dir / "report.html"))
            EXPECT_EQ(*problems, "");
        report_test::renderReport(dir / "report.html", "graph_report");
    });
}

TEST(ReportGraphs, APictureThatCannotBeSavedIsSaidInItsPlace)
{
    report_test::Fleet* fleet = report_test::Fleet::instance();
    if (!fleet)
        GTEST_SKIP() << "sample data not found: osm/monaco.osm.pbf";
    ReportEnvironment environment;
    orbisk::test::TempDir dir;
    // A file where the picture folder would go: no picture can be saved.
    orbisk::test::writeFile(dir / "report_img", "");
    const QString file = QString::fromStdString((dir / "report.html").string());
    withGraphReport(file, [&](Settings& s, reporter_velm::GraphReport& report) {
        s.m_graphResolution = 1;
        ASSERT_TRUE(report.generate(fleet->vehicles({0, 1})));
        const std::string page = orbisk::test::readFile(dir / "report.html");
        const std::string notDrawn = "<p>&nbsp;</p><p><b>The graph could not be drawn.</b></p>\n";
        std::size_t count = 0;
        for (std::size_t at = page.find(notDrawn); at != std::string::npos; at = page.find(notDrawn, at + 1))
            ++count;
        EXPECT_EQ(count, 4u) << "two days of two vehicles";
        EXPECT_EQ(page.find("<img"), std::string::npos);
        EXPECT_NE(page.find("</html>"), std::string::npos);
    });
}
