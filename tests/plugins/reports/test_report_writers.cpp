// The report writers: the comma-separated journey report and the XML logbook, as outside readers
// take them (Python's csv module, a standard XML parser), their parameters dialogs with the values
// kept for the run, and the files they leave: none after a cancel, and the old one after a failed
// save.

#include "brennick/reporter_brennick.h"
#include "logbook_xml/reporter_spz2005.h"
#include "common/velm_math.h"
#include "tests/plugins/reports/report_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QLibrary>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>

#include <gtest/gtest.h>


using report_test::ReportEnvironment;

namespace {

// Fills the parameters dialog when it shows, then presses OK (or Cancel).
void whenDialogShows(const std::function<void(QDialog&)>& fill, bool ok = true)
{
    // doReport blocks in the dialog's own event loop, so this timer has to be set before the call
    // and fires once that loop runs. It copies fill and ok because whenDialogShows has returned by
    // then. What fill itself captures by reference must live until doReport returns.
    QTimer::singleShot(0, [fill, ok] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        fill(*dialog);
        // click() runs the dialog's handler before it returns, so the visibility test below
        // already sees whether the dialog accepted its values.
        dialog->findChild<QPushButton*>(ok ? "m_pButtonOk" : "m_pButtonCancel")->click();
        // A failed check keeps the dialog open: close it so the test goes on.
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Sets the dates alone. The times stay as the dialog offers them, so a test that depends on the
// hours sets the two time fields itself.
void setDates(QDialog& dialog, const QDate& from, const QDate& to)
{
    dialog.findChild<QDateEdit*>("m_pReportFromDateEdit")->setDate(from);
    dialog.findChild<QDateEdit*>("m_pReportToDateEdit")->setDate(to);
}

void chooseFile(QDialog& dialog, const std::filesystem::path& file)
{
    // The answer must be in place before the click, because the browse button's handler runs
    // inside click() and asks for the name there.
    ReportEnvironment::answerFileName(QString::fromStdString(file.string()));
    dialog.findChild<QAbstractButton*>("m_pBrowseReportFileNameToolButton")->click();
}

// Takes the start as a wall-clock time two hours ahead of the stored one, as Central European
// summer time is. 8:00 on the 4th is stored as 6:00. A 1200 second drive from 23:50 is stored from
// 21:50 to 22:10, so it crosses midnight on the wall clock but not in the records.
std::vector<vhl::VhlData> journeyAt(const TmPoint<int>& from, unsigned day, unsigned hour, unsigned minute,
                                    unsigned seconds, unsigned input2, unsigned input1 = 0)
{
    vhl_history::DriveStyle style;
    style.input1 = input1;
    style.input2 = input2;
    return vhl_history::timedDrive(
        from, velm::DateTime(velm::Date(2025, 6, day), velm::Time(hour, minute, 0)) + (-7200), seconds, 40, style);
}

// Addresses with commas, as map addresses are.
void streetAddresses(const std::vector<vhl::VhlData>& positions, std::vector<std::wstring>& addresses, void*)
{
    // Appends one address for each position, in the same order, chosen by the hour of its time: 6
    // gives the Rue, 7 gives the Quai. One text holds a comma and the other double quotes, so both
    // need quoting in a comma-separated field.
    for (const vhl::VhlData& position : positions)
        addresses.push_back(position.time().hour() % 2 ? L"Quai Albert 1er, 12 (Monaco)" : L"Rue \"Grimaldi\"");
}

// Two vans of one manager's group: journeys with input 2 on and off, one over midnight.
class Writers : public ::testing::Test {
protected:
    // Writes the history both vans are read from. The remembered dialog values are static and
    // outlive a writer, so without the reset a test would start from the dates and file name of
    // the one before.
    void SetUp() override
    {
        // Each test starts from the values a fresh program run has.
        reporter_brennick::ReporterBrennick::remembered() = reporter_brennick::Remembered();
        reporter_spz2005::ReporterSpz2005::remembered() = reporter_frame::RememberedValues();
        std::vector<vhl::VhlData> first;
        // The parts are joined in time order and written in one go. On the 4th they start at 8:00,
        // 9:00, 10:30 and 23:50, with the 9:00 one having input 2 off, and the last starts at 7:15
        // on the 6th. Golden files and the journey count in the XML test depend on these values.
        for (const auto& part : {journeyAt(kStart, 4, 8, 0, 1200, 1), journeyAt(kStart, 4, 9, 0, 600, 0),
                                 journeyAt(kStart, 4, 10, 30, 900, 1), journeyAt(kStart, 4, 23, 50, 1200, 1),
                                 journeyAt(kStart, 6, 7, 15, 600, 1)})
            first.insert(first.end(), part.begin(), part.end());
        // A fatal failure in SetUp makes the framework skip the test body, so no report is
        // compared against a half-written history.
        ASSERT_TRUE(m_van1.write(first));
        const auto second = journeyAt(kStart, 4, 8, 30, 1500, 1);
        ASSERT_TRUE(m_van2.write(second));
    }
    std::vector<reporter::ReportedVehicle> vans()
    {
        // The entries are built from the addresses of the fixture's members, so the list must not
        // be kept beyond the test.
        return {reporter::ReportedVehicle(&m_van1), reporter::ReportedVehicle(&m_van2)};
    }

    static constexpr TmPoint<int> kStart {26730000, 157460000};
    ReportEnvironment m_environment;
    // Declared ahead of the vans, whose initialisers take a path inside it. Members are destroyed
    // in reverse order, so the vans go before their folder does.
    orbisk::test::TempDir m_dir;
    vhl_history::HistoryVehicle m_van1 {1, L"Van 1", m_dir / "history", L"Anna Nováková", L"MC-4711",
                                        L"Fleet/North/Vans"};
    vhl_history::HistoryVehicle m_van2 {2, L"Van 2", m_dir / "history", L"Luca Rossi", L"MC-0815", L"Fleet/North/Vans"};
    velm::UnitConvertor m_units;
};

// Presses Cancel in the progress dialog as soon as one shows.
void cancelProgressWhenShown()
{
    // A repeating timer, because the parameters dialog and perhaps a question come before the
    // progress dialog. It looks again on each pass of the event loop and deletes itself after the
    // cancel. Nothing else ends it, so use it where a progress dialog is sure to show.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(widget); progress && progress->isVisible()) {
                progress->cancel();
                timer->deleteLater();
                return;
            }
    });
    timer->start(0);
}

// Returns one line per record with the fields joined by a bar, so a comma that splits a field by
// mistake shows as an extra bar. Python's error output is appended, which makes a failed read
// differ from the golden text and puts the reason in the test's message.
std::string pythonRows(const std::filesystem::path& csv)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    for row in csv.reader(f):\n"
                                 "        print('|'.join(row))\n"),
                  QString::fromStdString(csv.string())});
    python.waitForFinished(30000);
    return python.readAllStandardOutput().toStdString() + python.readAllStandardError().toStdString();
}

} // namespace

TEST(ReportWriterTexts, ManagersAndQuotedFields)
{
    using reporter_brennick::ReporterBrennick;
    // The manager is the level above the last one, and a group of a single level is its own
    // manager. By the same rule the fixture's Fleet/North/Vans belongs to North. Empty levels give
    // an empty text.
    const std::pair<const char*, const char*> managers[] = {
        {"A/B/C", "B"}, {"A/B", "A"}, {"A", "A"}, {"/", ""}, {"", ""}};
    for (const auto& [group, manager] : managers)
        EXPECT_EQ(ReporterBrennick::managerText(group), manager) << group;
    // A comma, a double quote or a line break puts the field in quotes, and quotes inside it are
    // doubled. A leading formula sign gets an apostrophe in front. The last pair needs both: the
    // apostrophe becomes part of the text, so it stands inside the quotes.
    const std::pair<const char*, const char*> fields[] = {{"plain", "plain"},
                                                          {"Quai 1, Monaco", "\"Quai 1, Monaco\""},
                                                          {"Rue \"Grimaldi\"", "\"Rue \"\"Grimaldi\"\"\""},
                                                          {"two\r\nlines", "\"two\r\nlines\""},
                                                          // texts a spreadsheet would run as formulas
                                                          {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
                                                          {"+33 1", "'+33 1"},
                                                          {"-x", "'-x"},
                                                          {"@SUM(A1), B", "\"'@SUM(A1), B\""}};
    for (const auto& [text, field] : fields)
        EXPECT_EQ(ReporterBrennick::csvField(text), field) << text;
}

TEST(ReportWriterPlugins, LoadByFileName)
{
    for (const auto& [file, id, name] : {std::tuple{"rptBrennick.so", "Brennick", L"Brennick report"},
                                         std::tuple{"rptLogbookXml.so", "Spz2005", L"SPZ 2005"}}) {
        // The plug-ins are looked up beside the test program, so the build has to put them in that
        // folder.
        QLibrary library(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(file));
        ASSERT_TRUE(library.load()) << library.errorString().toStdString();
        // The functions are found by their plain names, so the plug-in must export them with C
        // linkage. The cast is not checked by the compiler: a changed signature has to be changed
        // on both sides.
        const auto create = reinterpret_cast<reporter::CreateReporterFunction>(library.resolve("createReporterClass"));
        const auto destroy =
            reinterpret_cast<reporter::DestroyReporterFunction>(library.resolve("destroyReporterClass"));
        ASSERT_TRUE(create && destroy);
        const velm::UnitConvertor units;
        // units is declared before the reporter is made and outlives it, so the reporter may go on
        // using it until it is destroyed.
        reporter::AReporter* reporter = create(units, nullptr, nullptr, nullptr);
        EXPECT_EQ(reporter->reportId(), id);
        EXPECT_EQ(reporter->reports(), std::vector<std::wstring>{name});
        // Null must be accepted as a request to do nothing. The real reporter goes back to the
        // library that created it instead of being deleted here.
        destroy(nullptr);
        destroy(reporter);
    }
}

TEST_F(Writers, TheCommaSeparatedReportReadsBackThroughPythonsCsvModule)
{
    reporter_brennick::ReporterBrennick writer(m_units, streetAddresses, nullptr, nullptr);
    const std::filesystem::path file = m_dir / "journeys.txt";
    // The dialog's lambda may capture by reference, because it runs inside the doReport call below
    // while these locals still exist.
    whenDialogShows([&](QDialog& dialog) {
        setDates(dialog, QDate(2025, 6, 4), QDate(2025, 6, 6));
        dialog.findChild<QTimeEdit*>("m_pReportFromTimeEdit")->setTime(QTime(7, 0));
        dialog.findChild<QTimeEdit*>("m_pReportToTimeEdit")->setTime(QTime(0, 0));
        dialog.findChild<QLineEdit*>("m_pReportHeadingLineEdit")->setText("Vans, north");
        // Set explicitly, so that the long version is written whatever the dialog offers at first.
        dialog.findChild<QCheckBox*>("m_pShortReportCheckBox")->setChecked(false);
        chooseFile(dialog, file);
    });
    writer.doReport(0, vans(), vehicles::JourneySeparator(300), reporter::AReporter::ReportSettings());
    const std::string bytes = orbisk::test::readFile(file);
    EXPECT_EQ(report_test::compareWithGolden(bytes, "brennick_long.txt"), "");
    // The second line's LF must have a CR right before it. For "ab CR LF cd CR LF" the second LF
    // is at 7, less 1 is 6, and the search for CR LF from position 4 also gives 6. A bare LF there
    // would make the two differ.
    EXPECT_EQ(bytes.find("\n", bytes.find("\n") + 1) - 1, bytes.find("\r\n", bytes.find("\n") + 1))
        << "every line ends in CR LF";
    const std::string rows = pythonRows(file);
    // The bytes were compared above. This compares what a reader gets back from them, so quoting
    // that looks plausible but splits a field wrongly is caught.
    EXPECT_EQ(report_test::compareWithGolden(rows, "brennick_long.rows"), "");

    // The next dialog shows the values of the first; the short version has seven fields.
    whenDialogShows([&](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QDateEdit*>("m_pReportFromDateEdit")->date(), QDate(2025, 6, 4));
        EXPECT_EQ(dialog.findChild<QTimeEdit*>("m_pReportFromTimeEdit")->time(), QTime(7, 0));
        EXPECT_EQ(dialog.findChild<QLineEdit*>("m_pReportHeadingLineEdit")->text(), "Vans, north");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("m_pReportFileNameLineEdit")->text(),
                  QString::fromStdString(file.string()));
        dialog.findChild<QLineEdit*>("m_pReportHeadingLineEdit")->clear();
        dialog.findChild<QCheckBox*>("m_pShortReportCheckBox")->setChecked(true);
    });
    // The file name is kept from the first dialog and that file now exists, so the overwrite
    // question comes up inside doReport. Its answer has to be set beforehand.
    ReportEnvironment::pressButton(QStringLiteral("&Yes"));
    writer.doReport(0, vans(), vehicles::JourneySeparator(300), reporter::AReporter::ReportSettings());
    EXPECT_EQ(ReportEnvironment::boxTexts().back(), "The file already exists. Overwrite?");
    EXPECT_EQ(report_test::compareWithGolden(orbisk::test::readFile(file), "brennick_short.txt"), "");
}

TEST_F(Writers, DialogChecksSayWhatIsWrongAndKeepTheDialogOpen)
{
    reporter_brennick::ReporterBrennick writer(m_units, nullptr, nullptr, nullptr);
    struct Case {
        const char* message;
        std::function<void(QDialog&)> fill;
    };
    // The checks run in the order dates, times, file name, and the first failure is the one
    // reported. Each case therefore fills in values that pass the checks ahead of its own.
    const Case cases[] = {
        {"Invalid date values", [](QDialog& d) { setDates(d, QDate(2025, 6, 5), QDate(2025, 6, 4)); }},
        {"Invalid time values",
         [](QDialog& d) {
             // Equal dates pass the date check, so that 9:00 to 8:00 fails on the times.
             setDates(d, QDate(2025, 6, 4), QDate(2025, 6, 4));
             d.findChild<QTimeEdit*>("m_pReportFromTimeEdit")->setTime(QTime(9, 0));
             d.findChild<QTimeEdit*>("m_pReportToTimeEdit")->setTime(QTime(8, 0));
         }},
        {"Filled in file name",
         [](QDialog& d) {
             setDates(d, QDate(2025, 6, 4), QDate(2025, 6, 4));
             d.findChild<QTimeEdit*>("m_pReportFromTimeEdit")->setTime(QTime(8, 0));
             // An end time of 0:00 is accepted after a start at 8:00 on the same day. With the
             // period valid and the remembered file name reset by SetUp, the missing name is what
             // is left to report.
             d.findChild<QTimeEdit*>("m_pReportToTimeEdit")->setTime(QTime(0, 0));
         }},
    };
    for (const Case& c : cases) {
        bool stayedOpen = false;
        // whenDialogShows is not used here because the visibility must be read between the click
        // and the closing. stayedOpen starts as false, so the test also fails if no dialog was
        // found.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            c.fill(*dialog);
            dialog->findChild<QPushButton*>("m_pButtonOk")->click();
            stayedOpen = dialog->isVisible();
            dialog->reject();
        });
        writer.doReport(0, vans(), vehicles::JourneySeparator(300), reporter::AReporter::ReportSettings());
        EXPECT_EQ(ReportEnvironment::boxTexts().back(), c.message);
        EXPECT_TRUE(stayedOpen) << c.message;
    }
}

// A user who only chooses the file gets a report of today: the period each dialog offers is one
// it accepts.
TEST_F(Writers, ThePeriodEachDialogOffersIsAccepted)
{
    reporter_brennick::ReporterBrennick commaSeparated(m_units, nullptr, nullptr, nullptr);
    reporter_spz2005::ReporterSpz2005 logbook(m_units, nullptr, nullptr, nullptr);
    for (reporter::AReporter* writer : std::initializer_list<reporter::AReporter*>{&commaSeparated, &logbook}) {
        // Both names end in .xml, because the logbook adds that ending to a name without it and
        // the file looked for must be the one written.
        const std::filesystem::path file = m_dir / (writer->reportId().toStdString() + ".xml");
        // Box texts pile up over the test, so the count from before the report is kept. An equal
        // count afterwards means that neither a warning nor a question came up.
        const qsizetype boxes = ReportEnvironment::boxTexts().size();
        whenDialogShows([&](QDialog& dialog) {
            EXPECT_EQ(dialog.findChild<QDateEdit*>("m_pReportFromDateEdit")->date(), QDate::currentDate());
            chooseFile(dialog, file);
        });
        writer->doReport(0, vans(), vehicles::JourneySeparator(300), reporter::AReporter::ReportSettings());
        EXPECT_EQ(ReportEnvironment::boxTexts().size(), boxes)
            << writer->reportId().toStdString() << ": " << ReportEnvironment::boxTexts().join('|').toStdString();
        EXPECT_TRUE(std::filesystem::exists(file)) << writer->reportId().toStdString();
    }
}

// A name typed into the File field, as a person types it, is the file written; the logbook's gets
// its ending as a chosen one does.
TEST_F(Writers, AFileNameTypedIntoTheFieldIsTheFileWritten)
{
    reporter_brennick::ReporterBrennick commaSeparated(m_units, nullptr, nullptr, nullptr);
    reporter_spz2005::ReporterSpz2005 logbook(m_units, nullptr, nullptr, nullptr);
    // typed and written differ for the logbook alone: "typed" has no ending and becomes
    // "typed.xml", while the comma-separated writer keeps its name as it is.
    const struct {
        reporter::AReporter* writer;
        std::filesystem::path typed;
        std::filesystem::path written;
    } cases[] = {{&commaSeparated, m_dir / "typed.txt", m_dir / "typed.txt"},
                 {&logbook, m_dir / "typed", m_dir / "typed.xml"}};
    for (const auto& c : cases) {
        const qsizetype boxes = ReportEnvironment::boxTexts().size();
        whenDialogShows([&](QDialog& dialog) {
            auto* field = dialog.findChild<QLineEdit*>("m_pReportFileNameLineEdit");
            // Real key events make the line edit emit textEdited, which setText does not. The keys
            // add to what the field holds, so this relies on SetUp having emptied the remembered
            // name.
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClicks(field, QString::fromStdString(c.typed.string()));
        });
        c.writer->doReport(0, vans(), vehicles::JourneySeparator(300), reporter::AReporter::ReportSettings());
        EXPECT_EQ(ReportEnvironment::boxTexts().size(), boxes)
            << c.writer->reportId().toStdString() << ": " << ReportEnvironment::boxTexts().join('|').toStdString();
        EXPECT_TRUE(std::filesystem::exists(c.written)) << c.written;
    }
}

TEST_F(Writers, TheXmlLogbookParsesWithAStandardParser)
{
    // A private journey of exactly 12,345 m lasting 1:02:03: a record a minute along a straight road.
    const velm::DateTime start = velm::DateTime(velm::Date(2025, 6, 5), velm::Time(7, 0, 0)) + (-7200);
    // Builds the journey with its end far coordinate units east of the start. The distance covered
    // is in proportion to the time.
    const auto trip = [&](int far) {
        std::vector<vhl::VhlData> records;
        // The step is cut at the end: after 3720 comes min(3780, 3723) = 3723, which is 1 hour, 2
        // minutes and 3 seconds. That makes 64 records, the last one 3 seconds after its
        // neighbour.
        for (unsigned second = 0;; second = std::min(second + 60, 3723u)) {
            const int x = kStart.x + static_cast<int>(std::lround(double(far) * second / 3723));
            records.push_back(vhl_history::standing(TmPoint<int>(x, kStart.y), start + static_cast<int>(second), 1));
            records.back().setSpeed(50);
            if (second == 3723)
                return records;
        }
    };
    // Adds up the stretches as doubles and drops the fraction once at the end, so a sum of 12345.9
    // counts as 12345. Rounding each stretch would lose up to a metre per record.
    const auto length = [](const std::vector<vhl::VhlData>& records) {
        double metres = 0;
        for (std::size_t i = 1; i < records.size(); ++i)
            metres += velm::orthodrome(records[i - 1].coordinate(), records[i].coordinate());
        return static_cast<unsigned>(metres);
    };
    // Guesses far by proportion from a trial trip: were that 6500 m long, far would start at
    // 189923. The loops then move it a unit at a time, first up to at least 12345 m and then down
    // to at most that. The assertion below confirms that they met on the exact value.
    int far = static_cast<int>(12345.0 * 100000 / length(trip(100000)));
    while (length(trip(far)) < 12345)
        ++far;
    while (length(trip(far)) > 12345)
        --far;
    ASSERT_EQ(length(trip(far)), 12345u);
    orbisk::test::TempDir dir;
    // The angle brackets in the name have to be escaped in the XML, and the parser at the end must
    // give them back unchanged.
    vhl_history::HistoryVehicle privateCar(3, L"Car <3>", dir.path(), L"Anna Nováková");
    ASSERT_TRUE(privateCar.write(trip(far)));
    vehicles::JourneySeparator separator(300);
    // Input 1 marks a private journey. The vans' drives leave input1 at its default of 0.
    separator.setPrivateJourneyIndicatorInputNumber(1);

    reporter_spz2005::ReporterSpz2005 writer(m_units, streetAddresses, nullptr, nullptr);
    const std::filesystem::path chosen = m_dir / "logbook";
    // The name is chosen without an ending, and the field must show the added .xml at once, before
    // OK is pressed.
    whenDialogShows([&](QDialog& dialog) {
        setDates(dialog, QDate(2025, 6, 4), QDate(2025, 6, 5));
        chooseFile(dialog, chosen);
        EXPECT_EQ(dialog.findChild<QLineEdit*>("m_pReportFileNameLineEdit")->text().toStdString(),
                  chosen.string() + ".xml");
    });
    std::vector<reporter::ReportedVehicle> vehicles = vans();
    vehicles.emplace_back(&privateCar);
    writer.doReport(0, vehicles, separator, reporter::AReporter::ReportSettings());
    const std::filesystem::path file = m_dir / "logbook.xml";
    const std::string xml = orbisk::test::readFile(file);
    EXPECT_EQ(report_test::compareWithGolden(xml, "logbook.xml"), "");
    EXPECT_NE(xml.find("<KmSoukrome>12.345</KmSoukrome>"), std::string::npos);
    EXPECT_NE(xml.find("<DobaJizdy>1:02:03</DobaJizdy>"), std::string::npos);

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, xml.etree.ElementTree as E\n"
                                 "root = E.parse(sys.argv[1]).getroot()\n"
                                 "print(root.tag, len(root.findall('jizda')), root.findall('jizda')[-1].findtext('IdAuto'))\n"),
                  QString::fromStdString(file.string())});
    python.waitForFinished(30000);
    // Six journeys: four of van 1 on the 4th, one of van 2 and the private one. Van 1's journey on
    // the 6th lies outside the period, and the one over midnight counts once. The car was added
    // last, so its journey is the last element.
    EXPECT_EQ(python.readAllStandardOutput().toStdString(), "spzgpsdata 6 Car <3>\n")
        << python.readAllStandardError().toStdString();
}

TEST_F(Writers, ACancelLeavesNoFileAndAFailedSaveKeepsTheOldOne)
{
    reporter_spz2005::ReporterSpz2005 writer(m_units, nullptr, nullptr, nullptr);
    const std::filesystem::path file = m_dir / "old.xml";
    orbisk::test::writeFile(file, "<spzgpsdata/>");

    // Confirmed for overwriting, then cancelled while it is written.
    whenDialogShows([&](QDialog& dialog) {
        setDates(dialog, QDate(2025, 6, 4), QDate(2025, 6, 5));
        chooseFile(dialog, file);
    });
    // Set up together with the other answers, because doReport goes through the dialog, the
    // question and the writing in one call. The polling passes over the first two, which are not
    // progress dialogs.
    cancelProgressWhenShown();
    ReportEnvironment::pressButton(QStringLiteral("&Yes"));
    writer.doReport(0, vans(), vehicles::JourneySeparator(300), reporter::AReporter::ReportSettings());
    // The user had agreed to overwrite the file, so after the cancel not even the old one remains.
    EXPECT_FALSE(std::filesystem::exists(file));

    // A save that cannot be made (into a missing folder, over a folder): a warning, and nothing
    // is left behind.
    for (const std::filesystem::path& target : {m_dir / "missing" / "logbook.xml", m_dir / "folder.xml"}) {
        if (target.filename() == "folder.xml")
            std::filesystem::create_directories(target / "inside");
        const qsizetype boxes = ReportEnvironment::boxTexts().size();
        whenDialogShows([&](QDialog& dialog) { chooseFile(dialog, target); });
        writer.doReport(0, vans(), vehicles::JourneySeparator(300), reporter::AReporter::ReportSettings());
        // More than one new box is allowed here, but the last one must be the warning.
        ASSERT_GT(ReportEnvironment::boxTexts().size(), boxes) << target;
        EXPECT_TRUE(ReportEnvironment::boxTexts().back().startsWith("The report could not be saved")) << target;
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));
    // The folder holds another one, so it cannot be replaced by a file or removed as an empty
    // folder. Both must still be there after the failed save.
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "folder.xml" / "inside"));
    std::size_t files = 0;
    // Counts files directly in the folder and does not go down into others, so the vans' records
    // under history do not matter. old.xml went with the cancel, which leaves zero as the right
    // count.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 0u) << "no partial file beside the target";
}
