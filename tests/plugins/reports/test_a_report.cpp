// The HTML writer that every report shares: durations, the journey filter and input texts, the
// picture names and folder, and saving a report with its pictures, which never loses a file.

#include "tests/plugins/reports/report_test_support.h"
#include "velm/reports/a_report.h"
#include "velm/reports/time_of_day_text.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

using report_test::ReportEnvironment;
using report_test::TestReporter;
using reporter_velm::AReport;
using reporter_velm::Settings;

namespace {

class PlainReport : public AReport {
public:
    using AReport::AReport;
    bool generate(std::vector<reporter::ReportedVehicle>) override { return true; }
};

vhl::VhlData withStatus(std::uint8_t status)
{
    vhl::VhlData data = vhl_history::standing(TmPoint<int>(26730000, 157460000),
                                              velm::DateTime(velm::Date(2025, 6, 4), velm::Time(8, 0, 0)));
    data.setStatus(status);
    return data;
}

vehicles::VehicleJourney journey(unsigned length, bool isPrivate = false, std::uint8_t startStatus = 0,
                                 std::uint8_t endStatus = 0)
{
    return vehicles::VehicleJourney(withStatus(startStatus), 0, withStatus(endStatus), 1, 2, length, 50, 30, isPrivate);
}

// Runs the check inside a request, where a report sees the request's settings.
void withReport(const std::function<void(Settings&, PlainReport&)>& check, const QString& file = "/tmp/r.html")
{
    TestReporter test;
    test.request(reporter_velm::SimpleReportType, {}, [&](Settings& settings) {
        PlainReport report(&test.reporter(), file);
        check(settings, report);
        settings.m_reportType = 42;
    });
}

// Times of day written digit by digit read as the locale writes them: the long time formats of
// locales of every kind (12 and 24 hours, other separators, other digits) and formats the direct
// way leaves to the locale (quoted text, milliseconds, other letters).
TEST(ReportTexts, TimesOfDayReadAsTheLocaleWritesThem)
{
    std::vector<std::pair<QLocale, QString>> cases;
    for (const char* name : {"C", "en_US", "en_GB", "de_DE", "fi_FI", "fr_CA", "ko_KR", "zh_CN", "ja_JP", "ar_EG",
                             "fa_IR", "hi_IN", "bg_BG", "sq_AL"}) {
        const QLocale locale(QString::fromLatin1(name));
        cases.emplace_back(locale, locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed());
    }
    for (const char* format : {"h:mm:ss AP", "hh.mm.ss ap", "H:m:s", "HHH:mmm:sss", "A h", "h 'h' mm", "hh:mm:ss.zzz",
                               "hh:mm dd"})
        cases.emplace_back(QLocale(QStringLiteral("en_US")), QString::fromLatin1(format));
    for (const auto& [locale, format] : cases) {
        const reporter_velm::TimeOfDayText texts(locale, format);
        for (int second = 0; second < 24 * 3600; second += 47) {
            const QTime time = QTime(0, 0).addSecs(second);
            ASSERT_EQ(texts.text(time.hour(), time.minute(), time.second()), locale.toString(time, format))
                << locale.name().toStdString() << " \"" << format.toStdString() << "\" " << second;
        }
    }
}

} // namespace

TEST(ReportWriter, DurationTexts)
{
    const std::pair<unsigned, const char*> cases[] = {{0, "0:00:00"}, {59, "0:00:59"}, {3661, "1:01:01"},
                                                      {97200, "27:00:00"}, {360000, "100:00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(AReport::durationText(seconds), text) << seconds;
}

TEST(ReportWriter, TheJourneyFilter)
{
    ReportEnvironment environment;
    withReport([](Settings& settings, PlainReport& report) {
        settings.m_ignoreShortJourneys = true;
        settings.m_minJourneyLength = 500;
        EXPECT_FALSE(report.acceptJourney(journey(0), nullptr));
        EXPECT_FALSE(report.acceptJourney(journey(499), nullptr));
        EXPECT_TRUE(report.acceptJourney(journey(500), nullptr));
        settings.m_ignoreShortJourneys = false;
        EXPECT_TRUE(report.acceptJourney(journey(0), nullptr));

        // Hidden private journeys are counted only when they pass the length test.
        settings.m_ignoreShortJourneys = true;
        settings.m_reportSettings.hidePrivateJourneys = true;
        unsigned hidden = 0;
        EXPECT_FALSE(report.acceptJourney(journey(400, true), &hidden));
        EXPECT_FALSE(report.acceptJourney(journey(800, true), &hidden));
        EXPECT_EQ(hidden, 800u);
        settings.m_reportSettings.hidePrivateJourneys = false;
        EXPECT_TRUE(report.acceptJourney(journey(800, true), &hidden));

        // The input filter wants the state exactly on (01); the input texts count any state but 0.
        settings.m_inputDependent = true;
        settings.m_filterInput1 = true;
        settings.m_filterStateOn = true;
        EXPECT_TRUE(report.acceptJourney(journey(800, false, 0x04), nullptr));
        EXPECT_FALSE(report.acceptJourney(journey(800, false, 0x0C), nullptr));
        EXPECT_FALSE(report.acceptJourney(journey(800, false, 0x10), nullptr));
        settings.m_filterInput1 = false;
        EXPECT_TRUE(report.acceptJourney(journey(800, false, 0x10), nullptr));
        settings.m_filterStateOn = false;
        EXPECT_TRUE(report.acceptJourney(journey(800, false, 0x04), nullptr));

        std::vector<vehicles::VehicleJourney> list = {journey(800, false, 0x00), journey(800, false, 0x10),
                                                      journey(900, false, 0x00)};
        report.filterJourneys(list);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].length(), 900u);
    });
}

TEST(ReportWriter, InputTexts)
{
    ReportEnvironment environment;
    withReport([](Settings& settings, PlainReport& report) {
        EXPECT_EQ(report.inputStateText(1, journey(1, false, 0x00, 0x00)), "off");
        EXPECT_EQ(report.inputStateText(1, journey(1, false, 0x0C, 0x04)), "on");
        EXPECT_EQ(report.inputStateText(1, journey(1, false, 0x00, 0x04)), "off/on");
        EXPECT_EQ(report.inputStateText(2, journey(1, false, 0x10, 0x00)), "on/off");
        settings.setInputText(2, true, QStringLiteral("<open>"));
        settings.setInputText(2, false, QString());
        EXPECT_EQ(report.inputStateText(2, journey(1, false, 0x10, 0x00)), "&lt;open&gt;");
        EXPECT_EQ(report.inputStateText(2, journey(1, false, 0x00, 0x10)), "&lt;open&gt;");
    });
}

TEST(ReportWriter, PictureNamesAndFolder)
{
    ReportEnvironment environment;
    orbisk::test::TempDir dir;
    const QString file = QString::fromStdString((dir / "my.report.html").string());
    withReport(
        [&](Settings&, PlainReport& report) {
            // Named after the whole name but its extension: "my.other.html" keeps pictures of its own.
            EXPECT_EQ(report.imagesFolder(), "my.report_img");
            EXPECT_EQ(report.imagesReference(), "./my.report_img/");
            EXPECT_EQ(report.nextImageName(), "my.report_0");
            EXPECT_EQ(report.nextImageName(), "my.report_1");
            const QString path = report.imageFilePath(QStringLiteral("my.report_0"));
            EXPECT_EQ(path, QString::fromStdString((dir / "my.report_img" / "my.report_0.png").string()));
            EXPECT_TRUE(QFileInfo(path).dir().exists());
            EXPECT_EQ(report.files(), (QStringList {file, path}));
        },
        file);
}

TEST(ReportWriter, SavingMovesTheReportAndItsPicturesWhole)
{
    ReportEnvironment environment;
    orbisk::test::TempDir dir;
    std::filesystem::create_directories(dir / "temp");
    std::filesystem::create_directories(dir / "saved");
    const QString file = QString::fromStdString((dir / "temp" / "060625_0930.html").string());
    withReport(
        [&](Settings&, PlainReport& report) {
            orbisk::test::writeFile(file.toStdString(), "<html>report</html>");
            const QString picture = report.imageFilePath(report.nextImageName());
            orbisk::test::writeFile(picture.toStdString(), "picture");

            // A folder that cannot be written: nothing moves.
            std::filesystem::create_directories(dir / "locked");
            ::chmod((dir / "locked").c_str(), 0500);
            if (::access((dir / "locked").c_str(), W_OK) != 0) {
                EXPECT_FALSE(report.saveTo(QString::fromStdString((dir / "locked" / "r.html").string())));
                EXPECT_TRUE(QFileInfo::exists(file));
                EXPECT_TRUE(QFileInfo::exists(picture));
                EXPECT_FALSE(report.saved());
            }
            ::chmod((dir / "locked").c_str(), 0700);

            // An older file of the same name is replaced only by a whole copy.
            const std::filesystem::path target = dir / "saved" / "monday.html";
            orbisk::test::writeFile(target, "older");
            ASSERT_TRUE(report.saveTo(QString::fromStdString(target.string())));
            EXPECT_EQ(orbisk::test::readFile(target), "<html>report</html>");
            EXPECT_EQ(orbisk::test::readFile(dir / "saved" / "monday_img" / "060625_0930_0.png"), "picture")
                << "the pictures go into the folder named after the saved page";
            EXPECT_FALSE(QFileInfo::exists(file));
            EXPECT_FALSE(std::filesystem::exists(dir / "temp" / "060625_0930_img"));
            EXPECT_TRUE(report.saved());

            report.removeFiles();
            EXPECT_TRUE(std::filesystem::exists(target)) << "a saved report is not removed";

            // Saving onto its own file only marks it saved.
            EXPECT_TRUE(report.saveTo(QString::fromStdString(target.string())));
            EXPECT_EQ(orbisk::test::readFile(target), "<html>report</html>");
        },
        file);
}

TEST(ReportWriter, SaveAsAsksForANameAndSaysWhereThePicturesGo)
{
    ReportEnvironment environment;
    orbisk::test::TempDir dir;
    const QString file = QString::fromStdString((dir / "r.html").string());
    withReport(
        [&](Settings&, PlainReport& report) {
            orbisk::test::writeFile(file.toStdString(), "page");
            ReportEnvironment::answerFileName(QString());
            EXPECT_FALSE(report.saveAs());
            EXPECT_TRUE(ReportEnvironment::boxTexts().isEmpty()) << "no pictures, no word about them";
            orbisk::test::writeFile(report.imageFilePath(report.nextImageName()).toStdString(), "png");
            ReportEnvironment::answerFileName(QString::fromStdString((dir / "copy.html").string()));
            EXPECT_TRUE(report.saveAs());
            EXPECT_EQ(ReportEnvironment::boxTexts().back(),
                      "The generated report contains additional images which will be saved in \"copy_img\" directory");
            EXPECT_TRUE(std::filesystem::exists(dir / "copy.html"));
            EXPECT_TRUE(std::filesystem::exists(dir / "copy_img" / "r_0.png"));
            EXPECT_FALSE(std::filesystem::exists(dir / "r_img"));
        },
        file);
}

// Two reports made within one minute carry the same name in folders of their own; saved side by
// side, each page shows its own pictures and neither replaces the other's.
TEST(ReportWriter, ReportsSavedSideBySideKeepTheirOwnPictures)
{
    ReportEnvironment environment;
    orbisk::test::TempDir dir;
    for (const char* folder : {"first", "second", "saved"})
        std::filesystem::create_directories(dir / folder);
    const auto makeAndSave = [&](const char* folder, const char* picture, const char* target) {
        const QString file = QString::fromStdString((dir / folder / "151226_1030.html").string());
        withReport(
            [&](Settings&, PlainReport& report) {
                const QString name = report.nextImageName();
                orbisk::test::writeFile(report.imageFilePath(name).toStdString(), picture);
                orbisk::test::writeFile(file.toStdString(), "<a href=\"" + report.imagesReference().toStdString() +
                                                                name.toStdString() + ".png\"><img src=\"" +
                                                                report.imagesReference().toStdString() +
                                                                name.toStdString() + ".png\"></a>");
                ASSERT_TRUE(report.saveTo(QString::fromStdString((dir / "saved" / target).string())));
                EXPECT_EQ(report.imagesReference(), QString("./%1/").arg(QString::fromUtf8(target).section('.', 0, -2) + "_img")
                                                        .replace(' ', "%20"));
            },
            file);
    };
    makeAndSave("first", "15 Dec graph", "15 dec.html");
    makeAndSave("second", "16 Dec graph", "16 dec.html");
    for (const auto& [page, picture] : {std::pair{"15 dec.html", "15 Dec graph"}, std::pair{"16 dec.html", "16 Dec graph"}}) {
        SCOPED_TRACE(page);
        const std::string html = orbisk::test::readFile(dir / "saved" / page);
        const QRegularExpression source(QStringLiteral("src=\"\\./([^\"]+)\""));
        const QRegularExpressionMatch found = source.match(QString::fromStdString(html));
        ASSERT_TRUE(found.hasMatch()) << html;
        const QString shown = QUrl::fromPercentEncoding(found.captured(1).toUtf8());
        EXPECT_EQ(orbisk::test::readFile(dir / "saved" / shown.toStdString()), picture) << html;
        EXPECT_EQ(html.find("151226_1030_img"), std::string::npos) << "links and pictures both follow: " << html;
    }
}
