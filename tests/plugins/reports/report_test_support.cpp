/*
 * Gives report tests a fixed world, so that the same request produces the same report each time: a
 * temporary folder, a time zone, a clock, a locale, a sample fleet and street addresses looked up
 * in an atlas built from a map extract. Fleet writes the vehicles' histories and owns the address
 * finder, while ReportEnvironment installs the clock and the answers to message boxes and file
 * dialogs. TestReporter then drives a real reporter, with hooks in place of the wizard and the
 * preview, and collects the reports shown and the files generated. The hooks share their state
 * through file-level variables, so environments must not overlap. The remaining functions judge a
 * finished report by its bytes, its HTML validity or its rendered picture.
 */
#include "tests/plugins/reports/report_test_support.h"

#include "bss/an_application.h"
#include "crust/db_info_params.h"
#include "magma/find_processor.h"
#include "tests/crust/open_map.h"
#include "velm/report_clock.h"
#include "velm/reports/a_report.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTextDocument>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace report_test {

namespace {

// Every test process makes its reports in a temporary folder of its own, so that tests running
// side by side never see each other's request folders.
const struct PrivateTemporaryFolder {
    std::filesystem::path path;
    PrivateTemporaryFolder()
    {
        // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
        // afterwards. If it fails, path stays empty, TMPDIR is left as it was and the destructor
        // removes nothing.
        std::string pattern = (std::filesystem::temp_directory_path() / "orbisk-report-tests-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            path = pattern;
            setenv("TMPDIR", pattern.c_str(), 1);
        }
    }
    ~PrivateTemporaryFolder()
    {
        // The overload taking an error code keeps a failed removal from throwing out of a
        // destructor at program exit.
        std::error_code error;
        if (!path.empty())
            std::filesystem::remove_all(path, error);
    }
} g_privateTemporaryFolder;

// The fleet's local time for the whole test program, before anything reads the time zone.
const bool g_timeZone = [] {
    setenv("TZ", vhl_history::kFleetTimeZone, 1);
    tzset();
    return true;
}();

// Shared between the answer functions below and ReportEnvironment, which clears all four on
// construction so that no answer or recorded text carries over from an earlier test.
QString g_button;
QStringList g_boxTexts;
QString g_fileName;
QStringList g_fileTitles;

// Records the text of the box, then picks a button: one whose text equals g_button, otherwise the
// default button, otherwise the first. The text is compared exactly, so a mnemonic ampersand in
// the label counts. With buttons Yes and No, No being the default, an empty g_button or "Maybe"
// presses No and "Yes" presses Yes.
int answerBox(QMessageBox& box)
{
    g_boxTexts.append(box.text());
    QAbstractButton* press = box.defaultButton();
    for (QAbstractButton* button : box.buttons())
        if (!g_button.isEmpty() && button->text() == g_button)
            press = button;
    if (!press && !box.buttons().isEmpty())
        press = box.buttons().front();
    if (press)
        press->click();
    return box.standardButton(press);
}

// The suggested name and filter have no influence. An empty g_fileName, the state after
// ReportEnvironment is constructed, gives the same empty string that a cancelled Qt file dialog
// returns.
QString answerFile(bool, const QString& caption, const QString&, const QString&)
{
    g_fileTitles.append(caption);
    return g_fileName;
}

} // namespace

QDateTime pinnedNow()
{
    // Local time on the day after the standard report period of 4 and 5 June, so that the whole
    // period lies in the past.
    return QDateTime(QDate(2025, 6, 6), QTime(18, 0, 0));
}

// The sample atlas opened as the map view opens it, with the finder and the database information
// that the tracker's addresses ask.
struct MonacoAddresses::Map {
    explicit Map(const atlasgen::AtlasReport& report) : open(report, L"day"), finder(open.provider)
    {
        finder.setMapBoundary(report.boundary);
        info = std::make_unique<crust::DbInfoParams>(&open.db, open.config, open.atlas, finder, false);
    }

    // The street name of a road entity: the second text of its row.
    std::wstring streetName(const MpvDistance& hit)
    {
        const std::vector<std::wstring> texts = info->find(hit.m_ids);
        return texts.size() > 1 ? texts[1] : std::wstring();
    }

    // Members are built in this order and destroyed in reverse: the finder is constructed from
    // open.provider, and info is constructed from both, so open must stay first and info last.
    crust_test::OpenMap open;
    magma::FindProcessor finder;
    std::unique_ptr<crust::DbInfoParams> info;
};

MonacoAddresses::MonacoAddresses(const std::filesystem::path& extract, const std::filesystem::path& folder)
{
    // Built once per process, from the arguments of the first construction; later objects reuse
    // that report whatever extract and folder they are given.
    static const atlasgen::AtlasReport report = atlasgen::buildAtlas(extract, folder);
    m_map = std::make_unique<Map>(report);
}

// Defaulted here, where Map is a complete type, because destroying the unique_ptr to it needs the
// full definition.
MonacoAddresses::~MonacoAddresses() = default;

// Takes the first hit that has a street name and a distance that is not negative. A hit at 12
// without a name is passed over; a named one at 50 then gives the bare name, while at 51 it gives
// "near " and the name. The result is empty if no hit qualifies.
std::wstring MonacoAddresses::address(const TmPoint<int>& point)
{
    constexpr std::uint16_t kRoads = 1;
    std::vector<MpvDistance> near;
    // Roads are cut at their junctions: the nearest pieces may all be unnamed footways.
    m_map->finder.entities(kRoads, 0xFFFF, point, 40, 500, near);
    for (const MpvDistance& hit : near) {
        if (hit.m_distance < 0)
            continue;
        const std::wstring name = m_map->streetName(hit);
        if (name.empty())
            continue;
        return hit.m_distance <= 50 ? name : L"near " + name;
    }
    return std::wstring();
}

// The context must point to a MonacoAddresses. One text is appended for each position, even an
// empty one, so that addresses stay in step with positions.
void MonacoAddresses::callback(const std::vector<vhl::VhlData>& positions, std::vector<std::wstring>& addresses,
                               void* context)
{
    auto* self = static_cast<MonacoAddresses*>(context);
    for (const vhl::VhlData& position : positions)
        addresses.push_back(self->address(position.coordinate()));
}

// Built on the first call and shared by later ones. Without the map extract the result is null,
// and that null is kept too, so callers must check it before use.
Fleet* Fleet::instance()
{
    static std::unique_ptr<Fleet> fleet = []() -> std::unique_ptr<Fleet> {
        const auto extract = orbisk::test::sharedData("osm/monaco.osm.pbf");
        if (!extract)
            return nullptr;
        return std::unique_ptr<Fleet>(new Fleet(*extract));
    }();
    return fleet.get();
}

Fleet::Fleet(const std::filesystem::path& extract)
{
    m_roads = std::make_unique<vhl_history::RoadNetwork>(extract);
    // The histories are derived from the road network, so m_roads has to be loaded first.
    // ADD_FAILURE marks the running test as failed without leaving the constructor, and the
    // remaining vehicles are still written.
    for (const vhl_history::FleetVehicle& member : vhl_history::monacoFleet(*m_roads)) {
        m_vehicles.push_back(std::make_unique<vhl_history::HistoryVehicle>(
            member.id, member.name, m_dir / "history", member.driver, member.registration));
        if (!m_vehicles.back()->write(member.records))
            ADD_FAILURE() << "the fleet's history was not written";
    }
    std::filesystem::create_directories(m_dir / "atlas");
    m_addresses = std::make_unique<MonacoAddresses>(extract, m_dir / "atlas");
}

// Data is overwritten even when the result is false; only true means that its position, date and
// time are all usable.
bool Fleet::lastRecord(vehicles::Vehicle& vehicle, vhl::VhlData& data, void*)
{
    data = vehicle.vhlDataLast(true);
    return data.coordinateValid() && data.dateValid() && data.time().valid();
}

// The indexes are not checked and must lie below the number of vehicles. Their order is kept, so
// {2, 0} lists the third vehicle before the first. The list gets plain pointers; the Fleet still
// owns the vehicles.
std::vector<reporter::ReportedVehicle> Fleet::vehicles(std::initializer_list<std::size_t> which) const
{
    std::vector<reporter::ReportedVehicle> list;
    for (const std::size_t index : which)
        list.emplace_back(m_vehicles[index].get());
    return list;
}

ReportEnvironment::ReportEnvironment()
{
    reporter_velm::setReportClock(pinnedNow);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    g_button.clear();
    g_boxTexts.clear();
    g_fileName.clear();
    g_fileTitles.clear();
    bss::AnApplication::setMessageAnswerer(answerBox);
    bss::AnApplication::setFileNameAnswerer(answerFile);
}

// Takes the answerers and the clock out again, and sets the default locale to the system's, not to
// whatever was set before construction. A second environment alive at the same time would
// therefore lose its hooks here.
ReportEnvironment::~ReportEnvironment()
{
    bss::AnApplication::setFileNameAnswerer(nullptr);
    bss::AnApplication::setMessageAnswerer(nullptr);
    QLocale::setDefault(QLocale::system());
    reporter_velm::setReportClock(nullptr);
}

// Holds for each later box until changed; an empty text goes back to the default button.
void ReportEnvironment::pressButton(const QString& text)
{
    g_button = text;
}

QStringList ReportEnvironment::boxTexts()
{
    return g_boxTexts;
}

void ReportEnvironment::answerFileName(const QString& name)
{
    g_fileName = name;
}

QStringList ReportEnvironment::fileDialogTitles()
{
    return g_fileTitles;
}

std::unique_ptr<reporter_velm::Settings> fleetSettings(const std::vector<reporter::ReportedVehicle>* vehicles,
                                                       int reportType)
{
    // The separator, the default report settings and the period match those of TestReporter's
    // request and prepare, so reports made directly and through the reporter start from the same
    // values.
    auto settings = std::make_unique<reporter_velm::Settings>(vehicles, vehicles::JourneySeparator(300),
                                                              reporter::AReporter::ReportSettings(),
                                                              static_cast<unsigned>(reportType));
    settings->setPeriodFrom(QDateTime(QDate(2025, 6, 4), QTime(0, 0, 0)));
    settings->setPeriodTo(QDateTime(QDate(2025, 6, 5), QTime(23, 59, 59)));
    return settings;
}

namespace {

// The wizard and preview hooks are static functions, so they reach the current test through these.
// The pointers own nothing.
TestReporter* g_testReporter = nullptr;
std::function<void(reporter_velm::Settings&)> g_prepare;
std::vector<reporter_velm::AReport*> g_shown;

} // namespace

TestReporter::TestReporter(reporter::AddressCallback addresses, void* context,
                           reporter::VehicleDataCallback vehicleData)
{
    m_reporter = std::make_unique<reporter_velm::ReporterVelm>(m_units, addresses, vehicleData, context);
    g_testReporter = this;
    g_shown.clear();
    reporter_velm::ReporterVelm::setWizardRunner(runWizard);
    reporter_velm::ReporterVelm::setPreviewMaker(makePreview);
    QObject::connect(m_reporter.get(), &reporter_velm::ReporterVelm::reportGenerated,
                     [this](const QString& file) { m_generated.append(file); });
}

TestReporter::~TestReporter()
{
    // The reporter goes first, whichever test reporter holds the hooks, because its signal
    // connection writes to m_generated through this object.
    m_reporter.reset();
    // A newer test reporter may have taken the hooks over already.
    if (g_testReporter != this)
        return;
    reporter_velm::ReporterVelm::setWizardRunner(nullptr);
    reporter_velm::ReporterVelm::setPreviewMaker(nullptr);
    g_testReporter = nullptr;
    g_shown.clear();
}

void TestReporter::prepare(const std::function<void(reporter_velm::Settings&)>& prepare)
{
    // The callable is copied, so the caller's may go away before the wizard runs. The standard
    // period is set first, which lets the test's own function override it.
    g_prepare = [prepare](reporter_velm::Settings& settings) {
        settings.setPeriodFrom(QDateTime(QDate(2025, 6, 4), QTime(0, 0, 0)));
        settings.setPeriodTo(QDateTime(QDate(2025, 6, 5), QTime(23, 59, 59)));
        if (prepare)
            prepare(settings);
    };
}

void TestReporter::request(int reportType, std::vector<reporter::ReportedVehicle> vehicles,
                           const std::function<void(reporter_velm::Settings&)>& prepare)
{
    this->prepare(prepare);
    m_reporter->doReport(static_cast<unsigned>(reportType), std::move(vehicles), vehicles::JourneySeparator(300),
                         reporter::AReporter::ReportSettings());
}

std::vector<reporter_velm::AReport*> TestReporter::shownReports() const
{
    return g_shown;
}

// Stands in for the wizard by changing the reporter's settings in place, and always returns true.
bool TestReporter::runWizard(reporter_velm::ReporterVelm& reporter)
{
    if (g_prepare)
        g_prepare(*reporter.reportSettings());
    return true;
}

QWidget* TestReporter::makePreview(reporter_velm::ReporterVelm&, reporter_velm::AReport* report, const QString&)
{
    g_shown.push_back(report);
    return new QWidget;
}

// An empty result means a match; otherwise the text says what is wrong.
std::string compareWithGolden(const std::string& actual, const std::string& goldenName)
{
    const std::filesystem::path golden = std::filesystem::path(ORBISK_REPORTS_GOLDEN_DIR) / goldenName;
    // Only the exact value "1" rewrites the golden file. The comparison still follows and reads
    // back what was just written.
    if (const char* update = std::getenv("ORBISK_UPDATE_GOLDEN"); update && std::string(update) == "1")
        orbisk::test::writeFile(golden, actual);
    if (!std::filesystem::exists(golden))
        return "no golden file " + golden.string();
    const std::string expected = orbisk::test::readFile(golden);
    if (expected == actual)
        return std::string();
    const std::filesystem::path failures = ORBISK_REPORTS_FAILURES_DIR;
    std::filesystem::create_directories(failures);
    orbisk::test::writeFile(failures / goldenName, actual);
    // Finds the first differing byte. Expected "abcd" against actual "abxd" stops at 2 and reports
    // 'cd' and 'xd'. If one text is the beginning of the other, it stops at the shorter length,
    // where substr validly yields an empty string.
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    return goldenName + " differs from byte " + std::to_string(at) + " (actual: " + (failures / goldenName).string() +
           "): expected '" + expected.substr(at, 80) + "', actual '" + actual.substr(at, 80) + "'";
}

// No value means that Python or html5lib is unavailable, so the test can tell a check that could
// not run from one that reported text.
std::optional<std::string> htmlProblems(const std::filesystem::path& file)
{
    static const char* const kCheck = "import sys, html5lib\n"
                                      "p = html5lib.HTMLParser(strict=True)\n"
                                      "try:\n"
                                      "    p.parse(open(sys.argv[1], 'rb').read())\n"
                                      "except Exception as e:\n"
                                      "    print('%s at %s' % (e, p.errors[:3]))\n"
                                      "    sys.exit(1)\n";
    QProcess python;
    // A trial import comes first, so that a missing module is not mistaken for a problem in the
    // report.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import html5lib")});
    if (!python.waitForFinished(30000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return std::nullopt;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kCheck), QString::fromStdString(file.string())});
    python.waitForFinished(60000);
    return python.readAllStandardOutput().toStdString() + python.readAllStandardError().toStdString();
}

// A file that cannot be opened gives a null image and leaves pageCount untouched.
QImage renderReport(const std::filesystem::path& file, const std::string& pictureName, int* pageCount)
{
    QFile html(QString::fromStdString(file.string()));
    if (!html.open(QIODevice::ReadOnly))
        return QImage();
    QTextDocument document;
    // Relative links in the report, such as pictures, are resolved against the file's own
    // location.
    document.setBaseUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    document.setHtml(QString::fromUtf8(html.readAll()));
    // A4 at 96 dots per inch with 15 mm margins: 794 by 1123 pixels, 681 wide inside.
    const QSizeF page(794 - 2 * 57, 1123 - 2 * 57);
    // The page comes to 680 by 1009 pixels, 114 less each way. The size must be set before
    // pageCount is read, since it decides where pages break.
    document.setPageSize(page);
    if (pageCount)
        *pageCount = document.pageCount();
    const QSizeF size = document.documentLayout()->documentSize();
    // The height is capped to bound the picture's memory: a document 5045 high is cut at 4000, one
    // 3027 high is kept whole.
    QImage picture(QSize(int(page.width()), int(std::min<qreal>(size.height(), 4000))), QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the background must be filled before drawing.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    document.drawContents(&painter, QRectF(QPointF(0, 0), picture.size()));
    painter.end();
    const std::filesystem::path pictures = ORBISK_REPORTS_FAILURES_DIR;
    std::filesystem::create_directories(pictures);
    picture.save(QString::fromStdString((pictures / (pictureName + ".png")).string()));
    return picture;
}

std::string readReport(const reporter_velm::AReport& report)
{
    return orbisk::test::readFile(report.fileName().toStdString());
}

} // namespace report_test
