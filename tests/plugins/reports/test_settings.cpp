// A report request's settings: their defaults, and the report configuration file: a file built
// byte by byte loads to the listed values, a save loads back equal, and a short, damaged or
// out-of-range file leaves the settings as they were.

#include "tests/plugins/reports/report_test_support.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

using report_test::ReportEnvironment;
using reporter_velm::Settings;

namespace {

// Each test starts from the same 300-second journey separator and default report settings. A null
// vehicle list gives settings that belong to no vehicle, and the type is passed on as an unsigned
// number.
std::unique_ptr<Settings> newSettings(int type = 0, const std::vector<reporter::ReportedVehicle>* vehicles = nullptr)
{
    return std::make_unique<Settings>(vehicles, vehicles::JourneySeparator(300),
                                      reporter::AReporter::ReportSettings(), static_cast<unsigned>(type));
}

// The file's fields, big-endian as a Qt 4 data stream writes them.
std::string be32(std::uint32_t v)
{
    // Each cast keeps the low 8 bits of the shifted value, so 750, which is 0x000002EE, becomes 00
    // 00 02 EE. The braces build the string from a list of characters, so zero bytes stay in it
    // instead of ending it.
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string be16(std::uint16_t v)
{
    return {char(v >> 8), char(v)};
}
// The length in front counts bytes, not characters: "parked" has 6 UTF-16 units, so it is written
// as the number 12 followed by 12 bytes.
std::string text(const std::u16string& s)
{
    std::string bytes = be32(static_cast<std::uint32_t>(s.size() * 2));
    for (const char16_t c : s)
        bytes += be16(c);
    return bytes;
}
// A time is stored as milliseconds since midnight: 7:30 is 450 minutes, or 27000 seconds, and is
// written as 27000000.
std::string time(int h, int m, int s = 0)
{
    return be32(static_cast<std::uint32_t>(((h * 60 + m) * 60 + s) * 1000));
}
// A double is written as its 64 IEEE bits, high half first: 7.25 gives 0x401D0000 and then
// 0x00000000. The bit cast copies the pattern unchanged, where a numeric cast would cut the value
// to 7.
std::string real(double value)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    return be32(static_cast<std::uint32_t>(bits >> 32)) + be32(static_cast<std::uint32_t>(bits));
}
// A colour takes 11 bytes: the marker of an RGB colour, then full alpha, red, green, blue and a
// zero pad as 16-bit numbers. Multiplying by 0x101 widens 8 bits to 16 by repeating the byte, so
// 128 becomes 0x8080 and 255 becomes 0xFFFF.
std::string rgb(int r, int g, int b)
{
    return std::string(1, '\x01') + be16(0xFFFF) + be16(std::uint16_t(r * 0x101)) + be16(std::uint16_t(g * 0x101)) +
           be16(std::uint16_t(b * 0x101)) + be16(0);
}
// A Qt data stream marks a null string with this length and no bytes after it, which keeps it
// apart from an empty string of length 0.
const std::string kNullText = be32(0xFFFFFFFF);

// A graph report's configuration, as another installation wrote it.
std::string handBuiltFile()
{
    // The order of the fields is the format itself, as nothing in the bytes names them. The damage
    // test finds its entries by counting back from the end, so a change after the graph input, the
    // field before width 1920, also changes the offsets there.
    return be32(6) + text(u"Fleet speeds") + text(u"Weekly <check> & review") + text(u"Anna Nováková") + be32(0) +
           be32(1) + be32(750) + be32(120000) + be32(125500) + be32(2) + be32(1) + text(u"ignition") +
           text(u"parked") + kNullText + text(u"closed") + be32(1) + be32(0) + be32(1) + be32(800) + time(7, 30) +
           time(18, 0) + be32(600) + time(8, 0) + time(16, 30) + time(12, 0) + time(12, 45) + time(4, 30) +
           time(0, 45) + be32(3) + be32(1) + be32(1) + be32(1) + real(7.25) + be32(0) + be32(2) + time(6, 0) +
           time(20, 0) + real(90.0) + rgb(0, 128, 255) + be32(2) + be32(1920) + be32(720) + be32(1) + be32(2) +
           be32(12) + rgb(255, 255, 0) + be32(48) + rgb(255, 0, 0);
}

bool readBytes(Settings& settings, const std::string& bytes)
{
    // The length is passed explicitly because the data is full of zero bytes, at which a plain C
    // string would end.
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // The buffer reads straight from the byte array, so the array is declared first and outlives
    // it.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return settings.readFrom(buffer);
}

// The result also serves as a snapshot: comparing two of them compares each field the file holds
// at once. It says nothing about the period and the vehicle's name, which are not in the file.
QByteArray written(const Settings& settings)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    settings.writeTo(buffer);
    return data;
}

} // namespace

TEST(ReportSettings, DefaultsNamesAndAccessors)
{
    // Type 99 is a real report far outside the run of small numbers, while 12 has no report and so
    // gets an empty name.
    EXPECT_EQ(newSettings(99)->reportName(), "Location report");
    EXPECT_EQ(newSettings(12)->reportName(), "");
    auto settings = newSettings(0);
    EXPECT_EQ(settings->reportName(), "Simple journey report");
    EXPECT_TRUE(settings->m_showPauses);
    EXPECT_EQ(settings->m_minJourneyLength, 500);
    // Inputs are numbered from 1. Input 3 does not exist, so it reads as empty text and writing to
    // it is harmless.
    EXPECT_EQ(settings->inputText(1, true), "on");
    EXPECT_EQ(settings->inputText(2, false), "off");
    EXPECT_EQ(settings->inputText(3, true), "");
    settings->setInputText(3, true, QStringLiteral("ignored"));
    settings->setInputText(2, true, QStringLiteral("open"));
    EXPECT_EQ(settings->inputText(2, true), "open");

    settings->setDriverName(QStringLiteral("Ann"));
    settings->setDriverName(QString());
    EXPECT_EQ(settings->driverName(), "Ann") << "an empty name keeps the previous one";

    // The ages go in as 48, 12, 24 and ageColours() hands them out as 12, 24, 48. The m_ageColours
    // field itself is not sorted by a load.
    settings->addAgeColour(48, Qt::red);
    settings->addAgeColour(12, Qt::yellow);
    settings->addAgeColour(24, Qt::blue);
    const auto ages = settings->ageColours();
    ASSERT_EQ(ages.size(), 3u);
    EXPECT_EQ(ages[0].first, 12);
    EXPECT_EQ(ages[1].first, 24);
    EXPECT_EQ(ages[2].first, 48);

    // One hour, 30 minutes and 15 seconds are 3600 + 1800 + 15 = 5415 seconds. The lines after it
    // check the way back, from 300 seconds to 0:05:00.
    settings->setSeparationTime(QTime(1, 30, 15));
    EXPECT_EQ(settings->m_separator.secondsToSeparateJourneys(), 5415u);
    settings->m_separator.setSecondsToSeparateJourneys(300);
    EXPECT_EQ(settings->separationTime(), QTime(0, 5, 0));
}

TEST(ReportSettings, TakeTheFirstVehiclesNamesAndThePeriodOfToday)
{
    // Created before the settings, whose default period is expected to be 6 June 2025 on whatever
    // day the test runs.
    ReportEnvironment environment;
    orbisk::test::TempDir dir;
    vhl_history::HistoryVehicle first(1, L"Van 1", dir.path(), L"Marie", L"MC-1");
    // A second vehicle with other names shows that the settings do not take the last one's or join
    // them.
    vhl_history::HistoryVehicle second(2, L"Van 2", dir.path(), L"Paul", L"MC-2");
    const std::vector<reporter::ReportedVehicle> vehicles = {reporter::ReportedVehicle(&first),
                                                             reporter::ReportedVehicle(&second)};
    const auto settings = newSettings(0, &vehicles);
    EXPECT_EQ(settings->vehicleName(), "Van 1");
    EXPECT_EQ(settings->driverName(), "Marie");
    EXPECT_EQ(settings->registration(), "MC-1");
    EXPECT_EQ(settings->periodFrom(), QDateTime(QDate(2025, 6, 6), QTime(0, 0, 0)));
    // The period ends on the last second of the day, not on the next midnight.
    EXPECT_EQ(settings->periodTo(), QDateTime(QDate(2025, 6, 6), QTime(23, 59, 59)));
}

TEST(ReportConfigurationFile, AFileBuiltByHandLoadsToItsValues)
{
    auto settings = newSettings(0);
    // The period and the vehicle's name get values of their own here so that the end of the test
    // can tell a load that leaves them alone from one that resets them.
    settings->setPeriodFrom(QDateTime(QDate(2025, 6, 1), QTime(0, 0)));
    settings->m_vehicleName = L"Kept";
    ASSERT_TRUE(readBytes(*settings, handBuiltFile()));

    const Settings& s = *settings;
    // The settings were made for type 0, so a load also switches the kind of report.
    EXPECT_EQ(s.m_reportType, 6);
    EXPECT_EQ(s.reportName(), "Fleet speeds");
    EXPECT_EQ(s.description(), "Weekly <check> & review");
    EXPECT_EQ(s.driverName(), QString::fromUtf8("Anna Nováková"));
    EXPECT_FALSE(s.m_showPauses);
    EXPECT_TRUE(s.m_ignoreShortJourneys);
    EXPECT_EQ(s.m_minJourneyLength, 750);
    EXPECT_EQ(s.m_tachometerStart, 120000);
    EXPECT_EQ(s.m_tachometerEnd, 125500);
    EXPECT_EQ(s.m_distanceSource, 2);
    EXPECT_TRUE(s.m_showInputs);
    EXPECT_EQ(s.inputText(1, true), "ignition");
    EXPECT_EQ(s.inputText(1, false), "parked");
    // Null and not merely empty: the marker length must come through the load, or the bytes
    // written back at the end would differ.
    EXPECT_TRUE(s.inputText(2, true).isNull());
    EXPECT_EQ(s.inputText(2, false), "closed");
    EXPECT_TRUE(s.m_inputDependent);
    EXPECT_FALSE(s.m_filterInput1);
    EXPECT_TRUE(s.m_filterStateOn);
    EXPECT_EQ(s.m_searchDistance, 800);
    EXPECT_EQ(s.m_searchTimeFrom, QTime(7, 30));
    EXPECT_EQ(s.m_searchTimeTo, QTime(18, 0));
    // The separator is the one duration stored as plain seconds, 600 for ten minutes, and not as
    // milliseconds since midnight.
    EXPECT_EQ(s.m_separator.secondsToSeparateJourneys(), 600u);
    EXPECT_EQ(s.m_workFrom, QTime(8, 0));
    EXPECT_EQ(s.m_workTo, QTime(16, 30));
    EXPECT_EQ(s.m_lunchFrom, QTime(12, 0));
    EXPECT_EQ(s.m_lunchTo, QTime(12, 45));
    EXPECT_EQ(s.m_breakEach, QTime(4, 30));
    EXPECT_EQ(s.m_breakLength, QTime(0, 45));
    EXPECT_EQ(s.m_inputsMode, 3);
    EXPECT_TRUE(s.m_lunchBreak);
    EXPECT_TRUE(s.m_mandatoryBreak);
    EXPECT_TRUE(s.m_includeConsumption);
    EXPECT_DOUBLE_EQ(s.m_consumption, 7.25);
    EXPECT_EQ(s.m_graphType, 0);
    EXPECT_EQ(s.m_graphResolution, 2);
    EXPECT_EQ(s.m_graphDayFrom, QTime(6, 0));
    EXPECT_EQ(s.m_graphDayTo, QTime(20, 0));
    EXPECT_DOUBLE_EQ(s.m_markSpeed, 90.0);
    EXPECT_EQ(s.m_markColour, QColor(0, 128, 255));
    EXPECT_EQ(s.m_graphInput, 2);
    EXPECT_EQ(s.m_graphWidth, 1920);
    EXPECT_EQ(s.m_graphHeight, 720);
    EXPECT_EQ(s.m_lastPositionSort, 1);
    // Pairs in file order, not sorted.
    ASSERT_EQ(s.m_ageColours.size(), 2u);
    EXPECT_EQ(s.m_ageColours[0].first, 12);
    EXPECT_EQ(s.m_ageColours[0].second, QColor(Qt::yellow));
    EXPECT_EQ(s.m_ageColours[1].first, 48);
    // Not in the file: the period and the vehicle's name.
    EXPECT_EQ(s.periodFrom(), QDateTime(QDate(2025, 6, 1), QTime(0, 0)));
    EXPECT_EQ(s.vehicleName(), "Kept");

    EXPECT_EQ(written(s).toStdString(), handBuiltFile()) << "what was loaded is written back byte for byte";
}

TEST(ReportConfigurationFile, ASavedFileLoadsBackEqual)
{
    auto saved = newSettings(4);
    saved->setReportName(QStringLiteral("Wochenbericht"));
    saved->setDescription(QStringLiteral("Line one\nline two"));
    // Assigned directly, since setDriverName() keeps the previous name when it is given an empty
    // one.
    saved->m_driverName = L"";
    saved->m_distanceSource = 1;
    saved->m_consumption = 6.5;
    saved->m_workFrom = QTime(8, 15);
    // An alpha of 40 makes the colour partly transparent, so a format that dropped alpha would
    // fail the comparison below.
    saved->m_markColour = QColor(10, 20, 30, 40);
    saved->setSeparationTime(QTime(0, 12, 0));
    saved->addAgeColour(24, Qt::green);
    saved->addAgeColour(2, Qt::cyan);
    saved->setInputText(1, false, QStringLiteral("aus"));

    auto loaded = newSettings(0);
    loaded->m_driverName = L"Someone";
    const QByteArray bytes = written(*saved);
    ASSERT_TRUE(readBytes(*loaded, bytes.toStdString()));
    // Equal bytes show that saving and loading agree with each other; the checks after it compare
    // single fields with fixed values, which an error made the same way in both directions could
    // not pass.
    EXPECT_EQ(written(*loaded), bytes);
    EXPECT_EQ(loaded->m_reportType, 4);
    EXPECT_EQ(loaded->driverName(), "") << "the saved driver replaces the current one, even when empty";
    EXPECT_EQ(loaded->m_separator.secondsToSeparateJourneys(), 720u);
    EXPECT_EQ(loaded->m_markColour, QColor(10, 20, 30, 40));
    EXPECT_EQ(loaded->inputText(1, false), "aus");
    EXPECT_EQ(loaded->ageColours(), saved->ageColours());
}

TEST(ReportConfigurationFile, ShortDamagedOrOutOfRangeFilesChangeNothing)
{
    const std::string good = handBuiltFile();
    auto settings = newSettings(0);
    // Taken once, before the first bad file, and compared after each one, so a change left behind
    // by any refused load shows up.
    const QByteArray before = written(*settings);
    // Every cut of the file, from nothing to one byte short.
    for (std::size_t length = 0; length < good.size(); ++length) {
        // A cut after 4 bytes already holds the complete report type 6. Settings that were
        // assigned while reading would then no longer be of type 0, so a load may apply its values
        // only once the whole file has proved good.
        ASSERT_FALSE(readBytes(*settings, good.substr(0, length))) << length;
        ASSERT_EQ(written(*settings), before) << "a file cut at " << length << " bytes";
    }
    // Entries at their byte offsets in the hand-built file.
    const std::size_t reportType = 0;
    // Counted from the end, because the texts at the front vary in length. Two age colours take 15
    // bytes each, 4 for the hours and 11 for the colour, and four 4-byte numbers precede them:
    // width, height, sort order and count. The width therefore starts 46 bytes before the end and
    // the count 34.
    const std::size_t graphWidth = good.size() - 2 * 15 - 4 * 4;
    struct Damage {
        const char* what;
        std::size_t offset;
        std::string bytes;
    };
    // Each entry has the right size but an impossible value. A picture of 16384 by 16384 has
    // 268435456 pixels, and the count 0xFFFFFFFF is -1 when read as a signed number.
    const Damage damages[] = {
        {"a report type without a report", reportType, be32(12)},
        {"a graph width of 0", graphWidth, be32(0)},
        {"a graph too large to draw", graphWidth, be32(16384) + be32(16384)},
        {"more age colours than bytes", good.size() - 2 * 15 - 4, be32(0x7FFFFFFF)},
        {"a negative count of age colours", good.size() - 2 * 15 - 4, be32(0xFFFFFFFF)},
    };
    for (const Damage& damage : damages) {
        // A fresh copy for each case keeps one damage from hiding the next, and the file keeps its
        // length, so a refusal comes from the value and not from missing bytes.
        std::string bytes = good;
        bytes.replace(damage.offset, damage.bytes.size(), damage.bytes);
        EXPECT_FALSE(readBytes(*settings, bytes)) << damage.what;
        EXPECT_EQ(written(*settings), before) << damage.what;
    }
    // The counter-check: valid numbers at the same place must load. The 8 bytes cover width and
    // height together.
    std::string sameLength = good;
    sameLength.replace(graphWidth, 8, be32(640) + be32(240));
    EXPECT_TRUE(readBytes(*settings, sameLength)) << "the offsets above are those of the entries";
    EXPECT_EQ(settings->m_graphWidth, 640);
}

TEST(ReportConfigurationFile, SaveAndLoadThroughTheDialogs)
{
    ReportEnvironment environment;
    orbisk::test::TempDir dir;
    auto settings = newSettings(2);
    settings->setReportName(QStringLiteral("Group"));

    struct Name {
        std::string answered;
        std::string written;
    };
    // The suffix is added unless ".rpc" already occurs somewhere in the name, with case mattering:
    // "kept.rpc.bak" stays as it is, while "UPPER.RPC" gets a second suffix.
    const Name names[] = {{"plain", "plain.rpc"}, {"kept.rpc.bak", "kept.rpc.bak"}, {"UPPER.RPC", "UPPER.RPC.rpc"}};
    for (const Name& name : names) {
        ReportEnvironment::answerFileName(QString::fromStdString((dir / name.answered).string()));
        settings->save(nullptr);
        EXPECT_TRUE(std::filesystem::exists(dir / name.written)) << name.answered;
    }
    EXPECT_EQ(ReportEnvironment::fileDialogTitles().front(), "Report configuration(*.rpc)");

    // An existing file is overwritten only after a Yes.
    settings->setReportName(QStringLiteral("Changed"));
    // The answer stays in force for later dialogs too: the refused save and the load after it both
    // use this name, and both end up at plain.rpc.
    ReportEnvironment::answerFileName(QString::fromStdString((dir / "plain").string()));
    ReportEnvironment::pressButton(QStringLiteral("&No"));
    settings->save(nullptr);
    EXPECT_EQ(ReportEnvironment::boxTexts().back(), "The file already exists. Overwrite?");
    // Fresh settings read the file back. They get "Group" and not "Changed", which proves that the
    // No left the old contents in place.
    auto loaded = newSettings(0);
    loaded->load(nullptr);
    EXPECT_EQ(loaded->reportName(), "Group");
    EXPECT_EQ(loaded->m_reportType, 2);

    // A name whose file is missing: the warning, and nothing changes.
    ReportEnvironment::answerFileName(QString::fromStdString((dir / "missing").string()));
    loaded->load(nullptr);
    EXPECT_EQ(ReportEnvironment::boxTexts().back(), "Failed to create the file");
    EXPECT_EQ(loaded->reportName(), "Group");

    // A file of another kind: a warning that says so, and nothing changes.
    orbisk::test::writeFile(dir / "other.rpc", "<xml>not a configuration</xml>");
    ReportEnvironment::answerFileName(QString::fromStdString((dir / "other.rpc").string()));
    loaded->load(nullptr);
    EXPECT_TRUE(ReportEnvironment::boxTexts().back().contains("damaged"));
    EXPECT_EQ(loaded->reportName(), "Group");

    // A cancelled dialog does nothing.
    ReportEnvironment::answerFileName(QString());
    // The number of message boxes is taken first, so the check shows that neither cancelled dialog
    // led to a warning.
    const qsizetype boxes = ReportEnvironment::boxTexts().size();
    loaded->load(nullptr);
    settings->save(nullptr);
    EXPECT_EQ(ReportEnvironment::boxTexts().size(), boxes);
}
