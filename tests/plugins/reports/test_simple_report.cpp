// The simple journey report: over the Monaco fleet with street addresses from the sample atlas it
// equals its golden page, parses as HTML and fits an A4 page; on small histories, journeys over
// midnight, the summary's averages and consumption, tachometer readings without GPS distance,
// missing addresses and vehicles without listed journeys.

#include "tests/plugins/reports/report_test_support.h"
#include "velm/reports/a_report.h"

#include <gtest/gtest.h>

using report_test::ReportEnvironment;
using report_test::TestReporter;
using reporter_velm::Settings;

namespace {

// Returns the page of the report shown last, so a test with several requests must look at each
// page before making the next request. Without a report the check fails and an empty string comes
// back; an ASSERT cannot be used here because the function returns a value.
std::string generated(TestReporter& test)
{
    EXPECT_FALSE(test.shownReports().empty());
    return test.shownReports().empty() ? std::string() : report_test::readReport(*test.shownReports().back());
}

// Checks the report shown last, so at least one request must have shown a report before the call.
// The text is compared with the golden page first, then the same file is parsed and rendered.
void expectGoodPage(TestReporter& test, const std::string& golden, const std::string& picture)
{
    const std::filesystem::path file = test.shownReports().back()->fileName().toStdString();
    EXPECT_EQ(report_test::compareWithGolden(generated(test), golden), "");
    // The parse is judged only when htmlProblems() returns a result; without one this step is
    // passed over and the other checks still run.
    if (const auto problems = report_test::htmlProblems(file))
        EXPECT_EQ(*problems, "") << "the page parses as HTML";
    int pages = 0;
    const QImage image = report_test::renderReport(file, picture, &pages);
    EXPECT_FALSE(image.isNull());
    EXPECT_GE(pages, 1);
}

// The search goes on one character after each hit, so overlapping matches count as well: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(SimpleReport, TheFleetsDaysMatchTheGoldenPage)
{
    // Without the sample map there is no fleet, and the test is skipped instead of failing.
    report_test::Fleet* fleet = report_test::Fleet::instance();
    if (!fleet)
        GTEST_SKIP() << "sample data not found: osm/monaco.osm.pbf";
    ReportEnvironment environment;
    // The address book travels as the callback's user data pointer, through which the callback
    // reaches the fleet's addresses.
    TestReporter test(report_test::MonacoAddresses::callback, &fleet->addresses());

    test.request(reporter_velm::SimpleReportType, fleet->vehicles());
    expectGoodPage(test, "simple_fleet.html", "simple_fleet");
    const std::string page = generated(test);
    EXPECT_NE(page.find("Avenue des Papalins"), std::string::npos) << "addresses come from the atlas";
    EXPECT_NE(page.find("There are no journeys in specified time range."), std::string::npos)
        << "Car 3 drives on another day";

    // A second request on the same reporter, now for the first vehicle alone. The readings differ
    // by 40000 m, or 40 km, and the description carries an ampersand and angle brackets so that
    // the golden page covers their escaping.
    test.request(reporter_velm::SimpleReportType, fleet->vehicles({0}), [](Settings& settings) {
        settings.m_distanceSource = 2;
        settings.m_tachometerStart = 1250000;
        settings.m_tachometerEnd = 1290000;
        settings.m_showInputs = true;
        settings.m_includeConsumption = true;
        settings.setDescription(QStringLiteral("Deliveries <north> & port"));
    });
    expectGoodPage(test, "simple_van.html", "simple_van");
}

// Small histories of one vehicle on a straight road, made for each case.
class SimpleCases : public ::testing::Test {
protected:
    // A drive at kmh for the minutes, leaving at the local time.
    void driveAt(unsigned day, unsigned hour, unsigned minute, unsigned kmh, unsigned minutes, unsigned input1 = 1)
    {
        // Each drive starts where the previous one ended and its records are appended, so a test
        // has to call this in order of time to get one continuous history.
        vhl_history::Path path;
        // Speed in metres per second times seconds: 60 km/h for 12 minutes gives 12000 m. The next
        // line turns metres into map units at 45 to the metre, which is 540000 units along x.
        const double metres = kmh / 3.6 * minutes * 60;
        path.points = {m_position, TmPoint<int>(m_position.x + static_cast<int>(metres * 45), m_position.y)};
        path.kmh = {kmh};
        vhl_history::DriveStyle style;
        style.input1 = input1;
        // Records are kept two hours behind the local time given, so a drive asked for at 8:00 is
        // recorded from 6:00.
        const auto records =
            vhl_history::drive(path, velm::DateTime(velm::Date(2025, 6, day), velm::Time(hour, minute, 0)) + (-7200),
                               style);
        m_records.insert(m_records.end(), records.begin(), records.end());
        m_position = path.points.back();
    }
    // Writes the records collected so far as one vehicle's history, makes the report and returns
    // its page. The vehicle's name and the default driver contain characters that HTML must
    // escape. Without a callback no addresses are known.
    std::string report(const std::function<void(Settings&)>& prepare = {}, reporter::AddressCallback addresses = nullptr,
                       const std::wstring& driver = L"A & B")
    {
        vhl_history::HistoryVehicle vehicle(1, L"Van <1>", m_dir.path(), driver, L"MC-1");
        EXPECT_TRUE(vehicle.write(m_records));
        TestReporter test(addresses, nullptr);
        test.request(reporter_velm::SimpleReportType, {reporter::ReportedVehicle(&vehicle)}, prepare);
        return generated(test);
    }

    ReportEnvironment m_environment;
    orbisk::test::TempDir m_dir;
    TmPoint<int> m_position {26730000, 157460000};
    std::vector<vhl::VhlData> m_records;
};

// A driver's name typed on two lines shows on two lines, escaped.
TEST_F(SimpleCases, ALineBreakInADriversNameShowsAsOne)
{
    driveAt(4, 8, 0, 50, 20);
    // Both kinds of line ending must give a single break; a carriage return treated as a break of
    // its own would give two.
    for (const wchar_t* driver : {L"Anna <N>\nNov\u00e1kov\u00e1 & co", L"Anna <N>\r\nNov\u00e1kov\u00e1 & co"}) {
        const std::string page = report({}, nullptr, driver);
        EXPECT_NE(page.find("<td>Anna &lt;N&gt;<br>Nov\u00e1kov\u00e1 &amp; co</td>"), std::string::npos) << page;
    }
}

TEST_F(SimpleCases, AJourneyOverMidnightTakesTwoRowsOfOneColour)
{
    // Forty minutes from 23:40 end at 0:20 on 5 June.
    driveAt(4, 23, 40, 30, 40);
    const std::string page = report();
    // Both rows carry the class "even". Rows coloured by their own number instead of by journey
    // would alternate, and the count would be 1.
    EXPECT_EQ(count(page, "<tr class=\"even\"><td class=\"n\"><b><font color=\"red\">"), 2u);
    EXPECT_NE(page.find("<font color=\"red\">04/06/2025</font>"), std::string::npos);
    EXPECT_NE(page.find("<font color=\"red\">05/06/2025</font>"), std::string::npos);
    EXPECT_NE(page.find("Van &lt;1&gt;"), std::string::npos) << "names are escaped";
    EXPECT_NE(page.find("A &amp; B"), std::string::npos);
    EXPECT_EQ(count(page, "<td>unknown</td>"), 2u) << "without an address callback every address is unknown";
}

TEST_F(SimpleCases, TheSummaryAveragesTheJourneysAveragesAndCountsConsumption)
{
    // The first drive ends near 8:12 and the next starts at 10:00, far more than the separator's
    // 300 seconds apart, so they count as two journeys.
    driveAt(4, 8, 0, 60, 12);
    driveAt(4, 10, 0, 80, 12);
    vhl_history::HistoryVehicle vehicle(1, L"Van", m_dir.path());
    ASSERT_TRUE(vehicle.write(m_records));
    const auto journeys = reporter::ReportedVehicle(&vehicle).journeys(velm::Date(2025, 6, 4), velm::Date(2025, 6, 4),
                                                                       vehicles::JourneySeparator(300));
    ASSERT_EQ(journeys.size(), 2u);
    // The mean of the two averages, not weighted by length, rounded half up: 61 and 80 add up to
    // 141, and 142 / 2 gives 71. The averages are taken from the recorded journeys, as they need
    // not be exactly the speeds asked for.
    const unsigned mean = (journeys[0].speedAverage() + journeys[1].speedAverage() + 1) / 2;
    const unsigned length = journeys[0].length() + journeys[1].length();
    const velm::UnitConvertor units;
    std::wstring meanText;
    units.format(mean, velm::UnitConvertor::Speed, meanText, 1, velm::UnitConvertor::Decimals);

    TestReporter test;
    test.request(reporter_velm::SimpleReportType, {reporter::ReportedVehicle(&vehicle)},
                 [](Settings& settings) { settings.m_includeConsumption = true; });
    const std::string page = generated(test);
    // Cut to the summary, so that the same number in a journey's row cannot satisfy the checks. If
    // the heading were missing, substr() would throw and the test would fail.
    const std::string summary = page.substr(page.find("Report summary"));
    EXPECT_NE(summary.find(QString::fromStdWString(meanText).trimmed().toStdString()), std::string::npos)
        << "the mean of " << journeys[0].speedAverage() << " and " << journeys[1].speedAverage();
    // Consumption is in litres per 100 km and length in metres, hence the 100000: at 6.0, a total
    // of 28000 m gives 1.68 and shows as "1.7 l".
    EXPECT_NE(summary.find(QString::asprintf("%.1f l", 6.0 * length / 100000).toStdString()), std::string::npos);
    // The pause runs from the end of the first journey to the start of the second.
    EXPECT_NE(page.find("<td class=\"n\" align=\"right\">" +
                        reporter_velm::AReport::durationText(static_cast<unsigned>(
                            vhl_history::moment(journeys[1].start()) - vhl_history::moment(journeys[0].end())))
                            .toStdString() +
                        "</td>"),
              std::string::npos)
        << "the pause between them";
}

TEST_F(SimpleCases, TachometerReadingsWithoutGpsDistanceStayAtTheStart)
{
    driveAt(4, 8, 0, 60, 12);
    const std::string page = report([](Settings& settings) {
        settings.m_distanceSource = 1;
        settings.m_tachometerStart = 1000;
        settings.m_tachometerEnd = 5000;
        // With no shortest length and short journeys not ignored, a journey without distance stays
        // in the list.
        settings.m_minJourneyLength = 0;
        settings.m_ignoreShortJourneys = false;
        // The drive has input 1 on, and asking for the off state leaves no driving time to count.
        settings.m_inputDependent = true;
        settings.m_filterStateOn = false;
    });
    EXPECT_NE(page.find("Vehicle journeys"), std::string::npos);
    // Sharing out the tachometer distance over a GPS distance of zero would print one of these
    // words.
    EXPECT_EQ(page.find("nan"), std::string::npos);
    EXPECT_EQ(page.find("inf"), std::string::npos);
    // The distance comes from the readings alone: 5000 - 1000 = 4000 m.
    EXPECT_NE(page.find("<td class=\"n\" align=\"right\">4.0 km</td>"), std::string::npos) << "the tachometer distance";
    EXPECT_NE(page.find("<td class=\"n\" align=\"right\">0:00:00</td>"), std::string::npos) << "no driving time";
}

TEST_F(SimpleCases, AnAddressCallbackThatAnswersShortGivesUnknown)
{
    driveAt(4, 8, 0, 60, 12);
    driveAt(4, 10, 0, 60, 12);
    // Adds one address however many positions it is asked for. Two journeys need four, so one is
    // named and three fall back to "unknown".
    const auto oneAddress = [](const std::vector<vhl::VhlData>&, std::vector<std::wstring>& addresses, void*) {
        addresses.push_back(L"Quai <Antoine> 1er");
    };
    const std::string page = report({}, oneAddress);
    EXPECT_EQ(count(page, "Quai &lt;Antoine&gt; 1er"), 1u);
    EXPECT_EQ(count(page, "<td>unknown</td>"), 3u);
}

TEST_F(SimpleCases, NoJourneysInTheRangeGiveTheMessageOnly)
{
    // 7 June lies outside the reported range, in which the other small histories, on 4 and 5 June,
    // fall.
    driveAt(7, 8, 0, 60, 12);
    const std::string page = report();
    EXPECT_NE(page.find("<b>There are no journeys in specified time range.</b>"), std::string::npos);
    EXPECT_EQ(page.find("Report summary"), std::string::npos);
}
