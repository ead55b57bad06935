// Tracker: the setup wizard makes one vehicle reached over GPRS, the GPRS server is set in the
// settings, and a unit behind a server of its own (a process on the loopback interface) reports
// positions: the vehicle moves on the map, the history dock shows today's positions while tracking
// goes on, each report of the Vehicles dock's context menu writes its file for the vehicle and the
// day with today's journeys (a driver's name that a spreadsheet would run as a formula stays text),
// two graph reports saved side by side keep their own pictures, and after a power cut (kill -9)
// while positions arrive every position written before is kept.

#include "tests/journeys/journey.h"
#include "tests/journeys/map_view.h"
#include "tests/support/spreadsheet_rows.h"

#include <QDate>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>

using namespace orbisk::journeys;

namespace {

namespace fs = std::filesystem;

const QString kWizard = QStringLiteral("Vehicle tracking setup wizard");
const QString kVehicle = QStringLiteral("Vehicle 1");
// A driver's name that a spreadsheet runs as a formula once the quotation marks are taken as CSV's.
const QString kDriver = QStringLiteral("\"=1+1\"");

// The unit's process: its port, and how many positions it has written so far.
class FakeUnit {
public:
    // On the port given, else on one the system chooses.
    explicit FakeUnit(int port = 0)
    {
        m_process.start(QStringLiteral(ORBISK_JOURNEY_FAKE_UNIT),
                        {QStringLiteral("500"), QStringLiteral("600"), QString::number(port)});
        check(m_process.waitForStarted(), QStringLiteral("the fake unit did not start"));
        check(Screen::waitUntil([&] {
            read();
            return m_port != 0;
        }, 10000), QStringLiteral("the fake unit names no port"));
    }
    ~FakeUnit()
    {
        resume();
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished();
    }
    int port() const { return m_port; }
    // What the world does to a server: its process killed, or stopped and let go on.
    void kill() { m_process.kill(); }
    void pause() const { ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP); }
    void resume() const { ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT); }
    int sent()
    {
        read();
        return m_sent;
    }
    // The remote commands the program has sent through this server.
    int remoteCommands()
    {
        read();
        return m_remote;
    }

private:
    void read()
    {
        m_process.waitForReadyRead(50);
        while (m_process.canReadLine()) {
            const QString line = QString::fromLatin1(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("port ")))
                m_port = line.mid(5).toInt();
            else if (line.startsWith(QLatin1String("sent ")))
                m_sent = line.section(QLatin1Char(' '), 1, 1).toInt() + 1;
            else if (line.startsWith(QLatin1String("remote ")))
                m_remote = line.mid(7).toInt();
        }
    }

    QProcess m_process;
    int m_port = 0;
    int m_sent = 0;
    int m_remote = 0;
};

// What a window shows, for a failure's message.
QString describe(const Screen& screen, const QString& window)
{
    QStringList lines;
    for (const Widget& w : screen.findAll(inWindow(window)))
        lines << QStringLiteral("%1 %2 \"%3\" %4,%5 %6x%7 rows %8").arg(w.classes.value(0), w.name, w.text)
                     .arg(w.rect.x()).arg(w.rect.y()).arg(w.rect.width()).arg(w.rect.height()).arg(w.rows.size());
    return lines.join(QLatin1Char('\n'));
}

// What a command says on its error output (and its exit), empty when it ran cleanly.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return QStringLiteral("%1 did not finish").arg(program);
    const QString errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    if (process.exitCode() != 0 || !errors.isEmpty())
        return QStringLiteral("%1 (exit %2): %3").arg(program).arg(process.exitCode()).arg(errors.left(1500));
    return QString();
}

// What a strict HTML parser finds wrong with the file: html5lib where it is installed, else
// libxml2's HTML parser with every complaint counted. The test command installs html5lib for the
// system's Python, which another Python first on the path does not see.
QString strictHtmlProblems(const fs::path& file)
{
    const QString path = QString::fromStdString(file.string());
    for (const QString& python : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")})
        if (run(python, {QStringLiteral("-c"), QStringLiteral("import html5lib")}).isEmpty())
            return run(python, {QStringLiteral("-c"),
                                QStringLiteral("import sys, html5lib\n"
                                               "html5lib.HTMLParser(strict=True).parse(open(sys.argv[1], 'rb'))"),
                                path});
    return run(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), path});
}

// The line edit of the window that stands nearest after the label: right of it on its row, or
// under it.
Widget fieldAfter(const Screen& screen, const QString& window, const QString& label)
{
    const Match labelled = inWindow(window) && ofClass(QStringLiteral("QLabel")) && showing(label);
    check(Screen::waitUntil([&] { return bool(screen.find(labelled)); }, 20000),
          QStringLiteral("the label \"%1\" does not show in \"%2\":\n%3").arg(label, window, describe(screen, window)));
    const Widget caption = *screen.find(labelled);
    std::optional<Widget> best;
    int bestDistance = 0;
    for (const Widget& w : screen.findAll(inWindow(window) && ofClass(QStringLiteral("QLineEdit")))) {
        const bool right = w.rect.left() >= caption.rect.right() && std::abs(w.rect.center().y() - caption.rect.center().y()) < 12;
        const bool below = w.rect.top() >= caption.rect.bottom() - 2;
        if (!right && !below)
            continue;
        const int distance = right ? w.rect.left() - caption.rect.right() : w.rect.top() - caption.rect.bottom() + std::abs(w.rect.left() - caption.rect.left());
        if (!best || distance < bestDistance) {
            best = w;
            bestDistance = distance;
        }
    }
    check(bool(best), QStringLiteral("no field beside \"%1\"").arg(label));
    return *best;
}

void typeInto(const Screen& screen, const Widget& field, const QString& text)
{
    screen.click(field);
    screen.key(QStringLiteral("ctrl+a"));
    screen.key(QStringLiteral("BackSpace"));
    screen.type(text);
}

// The vehicle's row in the Vehicles dock, the dock's tab chosen first.
Row vehicleRow(Journey& journey)
{
    Screen& screen = journey.screen();
    if (!screen.find(named(QStringLiteral("m_pVehiclesTreeWidget"))))
        screen.clickTab(QStringLiteral("Vehicles"));
    const Widget tree = screen.waitFor(
        [](const Widget& w) { return w.name == QLatin1String("m_pVehiclesTreeWidget") && w.row(kVehicle); },
        QStringLiteral("\"%1\" in the Vehicles dock").arg(kVehicle));
    return *tree.row(kVehicle);
}

// The wizard asks for no GPRS server: the settings' TCP/IP box is where it is set, and until then it
// shows the tracking service's own, which finishing the wizard filled in (as the README says).
void checkServerTheWizardSet(const Screen& screen, const QString& settings)
{
    const QString address = fieldAfter(screen, settings, QStringLiteral("Server IP/Name")).text;
    const QString port = fieldAfter(screen, settings, QStringLiteral("Port")).text.trimmed();
    check(address == QLatin1String("gprs.orbisk.net") && port == QLatin1String("5555"),
          QStringLiteral("after the wizard the settings show the server %1 port %2").arg(address, port));
}

// Reddish pixels: the vehicle's track in its colour (red unless chosen).
int trackPixels(const QImage& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            count += qRed(p) > 200 && qGreen(p) < 50 && qBlue(p) < 50;
        }
    return count;
}

// Today as the history's calendar names it: "Wednesday 16.".
QString todayInCalendar()
{
    const QDate today = QDate::currentDate();
    return QLocale().dayName(today.dayOfWeek()) + QLatin1Char(' ') + QString::number(today.day()) + QLatin1Char('.');
}

QString calendarText(const Screen& screen)
{
    QStringList rows;
    if (const std::optional<Widget> calendar = screen.find(named(QStringLiteral("m_pHistoryCalendarTreeWidget"))))
        for (const Row& row : calendar->rows)
            rows << row.text(0);
    return rows.join(QStringLiteral(", "));
}

// The positions the history lists: the rows of its opened journeys, 0 until the rows in view
// end in a time of day (a row's texts are filled when it is drawn).
int historyRows(const Screen& screen)
{
    const std::optional<Widget> list = screen.find(named(QStringLiteral("m_pHistoryDataTreeWidget")));
    if (!list)
        return 0;
    // "16 Dec 2026 08:07:20": the locale's date and time.
    static const QRegularExpression time(QStringLiteral("(^|\\s)\\d{1,2}:\\d{2}(:\\d{2})?$"));
    const auto position = [](const Row& row) { return row.depth == 1; };
    const auto timed = [&](const Row& row) { return position(row) && row.shown && time.match(row.text(0)).hasMatch(); };
    if (std::none_of(list->rows.begin(), list->rows.end(), timed))
        return 0;
    return int(std::count_if(list->rows.begin(), list->rows.end(), position));
}

QString historyText(const Screen& screen)
{
    QStringList rows;
    if (const std::optional<Widget> list = screen.find(named(QStringLiteral("m_pHistoryDataTreeWidget"))))
        for (const Row& row : list->rows)
            rows << QStringLiteral("%1 %2").arg(row.depth).arg(row.texts.join(QLatin1Char('|')));
    return rows.mid(0, 12).join(QLatin1Char('\n'));
}

// Opens the newest journey the history lists, as a person does: a click on it, then "+". A
// journey is listed once it is long enough (by default a minute and 500 m: 61 of the unit's
// positions).
void openNewestJourney(const Screen& screen)
{
    const auto journeyListed = [](const Widget& w) {
        return w.name == QLatin1String("m_pHistoryDataTreeWidget") && !w.rows.empty() && w.rows.front().shown;
    };
    screen.waitFor(journeyListed, QStringLiteral("a journey in the history"), 90000);
    check(Screen::waitUntil([&] {
        const std::optional<Widget> list = screen.find(journeyListed);
        if (list && list->rows.size() > 1 && list->rows[1].depth == 1)
            return true;
        if (list) {
            screen.click(list->rows.front().rect.center());
            screen.key(QStringLiteral("plus"));
        }
        return false;
    }, 20000), QStringLiteral("the newest journey does not open:\n%1").arg(historyText(screen)));
}

// The history dock brought forward: its tab when it lies behind another output window's, else
// the Tracking menu's entry.
void showHistory(const Screen& screen)
{
    if (screen.find(named(QStringLiteral("m_pHistoryCalendarTreeWidget"))))
        return;
    const QString tab = QStringLiteral("Vehicle History");
    if (screen.find([&](const Widget& w) { return w.is(QStringLiteral("QTabBar")) && w.tab(tab); }))
        screen.clickTab(tab);
    else
        screen.menu({QStringLiteral("Tracking"), QStringLiteral("Vehicle history")});
}

QString rowsText(const std::vector<QStringList>& rows)
{
    QStringList lines;
    for (const QStringList& row : rows)
        lines << row.join(QLatin1Char('|'));
    return lines.mid(0, 12).join(QLatin1Char('\n'));
}

// A date of today in whatever format the program's locale writes it ("16 Dec 2026", "16/12/26").
bool namesToday(const QString& cell)
{
    const QDate today = QDate::currentDate();
    return cell.contains(QString::number(today.day())) &&
           (cell.contains(QString::number(today.year())) || cell.contains(QString::number(today.year() % 100)));
}

bool looksLikeFormula(const QString& cell)
{
    return !cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(cell.front());
}

// Today's journeys in the comma-separated report (day, date, registration, driver, manager, start,
// stop, ...) and in the tracker's own table (a header of vehicle, registration and driver, the
// column titles, then a row a journey: private, start date and time, ...), read as a spreadsheet
// reads them: the driver's name shows as typed, no text cell is a formula.
void checkTodaysJourneys(const fs::path& folder)
{
    static const QRegularExpression clock(QStringLiteral("^\\d{1,2}:\\d{2}"));
    const std::vector<QStringList> text =
        orbisk::test::spreadsheetRows(QString::fromStdString(orbisk::test::readFile(folder / "brennick.txt")), QLatin1Char(','));
    const auto journeyOfToday = [&](const QStringList& row) {
        return row.size() == 11 && row[3] == kDriver && clock.match(row[5]).hasMatch() && clock.match(row[6]).hasMatch();
    };
    // The day's first row names the day and the date.
    const auto first = std::find_if(text.begin(), text.end(), journeyOfToday);
    check(first != text.end(),
          QStringLiteral("the text report lists no journey of today with the driver %1:\n%2").arg(kDriver, rowsText(text)));
    check(namesToday((*first)[1]),
          QStringLiteral("the text report's journeys are not dated today:\n%1").arg(rowsText(text)));

    const std::vector<QStringList> table =
        orbisk::test::spreadsheetRows(QString::fromStdString(orbisk::test::readFile(folder / "table.csv")), QLatin1Char(';'));
    check(!table.empty() && table.front().size() == 3 && table.front()[0] == kVehicle && table.front()[2] == kDriver,
          QStringLiteral("the CSV report's header does not name the vehicle and its driver %1:\n%2").arg(kDriver, rowsText(table)));
    const auto journeyRow = [&](const QStringList& row) {
        return row.size() == 10 && row[0] == QLatin1String("0") && namesToday(row[1]) && clock.match(row[2]).hasMatch();
    };
    check(std::any_of(table.begin(), table.end(), journeyRow),
          QStringLiteral("the CSV report lists no journey of today:\n%1").arg(rowsText(table)));
    for (const std::vector<QStringList>* rows : {&text, &table})
        for (const QStringList& row : *rows)
            for (const QString& cell : row)
                check(!looksLikeFormula(cell), QStringLiteral("a report's cell is a formula: %1").arg(cell));
}

// Saves the report the print preview shows as the file, as a person does: Save, the file's name,
// and OK to the word on where its pictures go; then closes the preview as its window's close does.
void saveShownReport(const Screen& screen, const fs::path& file)
{
    const auto box = [](const Widget& w) { return w.window && w.is(QStringLiteral("QMessageBox")); };
    const Match save = inWindow(QStringLiteral("Print Preview")) && ofClass(QStringLiteral("QToolButton")) && showing(QStringLiteral("Save"));
    check(Screen::waitUntil([&] {
        if (const std::optional<Widget> shown = screen.find(box))
            check(false, QStringLiteral("a box shows before the preview: %1").arg(shown->text));
        return bool(screen.find(save));
    }, 60000), QStringLiteral("the report's preview does not show"));
    const Widget preview = screen.waitFor([](const Widget& w) { return w.window && w.windowTitle.contains(QStringLiteral("Print Preview")); },
                                          QStringLiteral("the preview's window"));
    screen.click(*screen.find(save));
    bool named = false;
    check(Screen::waitUntil([&] {
        if (!named && screen.find([](const Widget& w) { return w.window && w.is(QStringLiteral("QFileDialog")); })) {
            screen.chooseFile(QString::fromStdString(file.string()));
            named = true;
        }
        if (screen.find(box))
            screen.press(QStringLiteral("OK"));
        return named && fs::exists(file) && fs::file_size(file) > 0 && !screen.find(box);
    }, 30000), QStringLiteral("the preview saved no %1").arg(QString::fromStdString(file.filename().string())));
    const auto window = [&](const Widget& w) { return w.window && w.winId == preview.winId; };
    check(Screen::waitUntil([&] {
        const std::optional<Widget> shown = screen.find(window);
        if (shown && !shown->active)
            screen.click(QPoint(shown->rect.center().x(), shown->rect.bottom() - 4));
        return shown && shown->active;
    }, 10000), QStringLiteral("the preview does not come to the front"));
    screen.key(QStringLiteral("alt+F4"));
    screen.waitForNone(window, QStringLiteral("the preview"));
}

// The pictures a saved HTML report shows, as paths beside it.
QStringList pagePictures(const fs::path& page)
{
    static const QRegularExpression source(QStringLiteral("<img[^>]*src=\"([^\"]+)\""));
    QStringList pictures;
    const QString html = QString::fromStdString(orbisk::test::readFile(page));
    for (auto it = source.globalMatch(html); it.hasNext();)
        pictures << QString::fromStdString((page.parent_path() / QUrl::fromPercentEncoding(it.next().captured(1).toUtf8()).toStdString())
                                               .lexically_normal().string());
    return pictures;
}

// Two graph reports of the vehicle saved into one folder one after the other, within the minute:
// each page shows pictures of its own, which are there, and the second never takes the first's.
void twoGraphReportsSideBySide(Journey& journey)
{
    Screen& screen = journey.screen();
    const fs::path folder = journey.temporary() / "graphs";
    fs::create_directories(folder);
    const fs::path pages[] = {folder / "speed-first.html", folder / "speed-second.html"};
    std::string firstPicture;
    for (const fs::path& page : pages) {
        screen.contextMenu(vehicleRow(journey).rect.center(), {QStringLiteral("Reports"), QStringLiteral("Graph report")});
        screen.click(screen.waitFor(named(QStringLiteral("m_pbFinish")), QStringLiteral("the report wizard's Finish")));
        if (page == pages[0]) {
            screen.waitFor(inWindow(QStringLiteral("Print Preview")) && ofClass(QStringLiteral("QToolButton")) && showing(QStringLiteral("Save")),
                           QStringLiteral("the graph report's preview"), 60000);
            journey.keepScreen(QStringLiteral("graph_report_preview"));
        }
        saveShownReport(screen, page);
        const QStringList pictures = pagePictures(page);
        check(!pictures.isEmpty(), QStringLiteral("the graph report %1 shows no picture").arg(QString::fromStdString(page.string())));
        if (page == pages[0])
            firstPicture = orbisk::test::readFile(pictures.front().toStdString());
    }
    const QStringList first = pagePictures(pages[0]);
    const QStringList second = pagePictures(pages[1]);
    for (const QString& picture : first + second)
        check(fs::exists(picture.toStdString()), QStringLiteral("a report's picture is missing: %1").arg(picture));
    for (const QString& picture : first)
        check(!second.contains(picture), QStringLiteral("both graph reports show the picture %1").arg(picture));
    check(orbisk::test::readFile(first.front().toStdString()) == firstPicture,
          QStringLiteral("the first graph report's picture was replaced"));
}

// File > Settings... > Tracking: the GPRS server on the loopback interface at the port.
void chooseServer(Journey& journey, int port, bool checkWizardsServer = false)
{
    Screen& screen = journey.screen();
    screen.menu({QStringLiteral("File"), QStringLiteral("Settings...")});
    const Widget pages = screen.waitFor(
        [](const Widget& w) { return w.name == QLatin1String("m_pModulesListWidget") && w.row(QStringLiteral("Tracking")); },
        QStringLiteral("the settings page Tracking"));
    // The pages' icons run off the list's right edge: a person clicks one that shows and
    // types the page's name, as a list searches.
    const auto shownPage = std::find_if(pages.rows.begin(), pages.rows.end(), [](const Row& r) { return r.shown; });
    check(shownPage != pages.rows.end(), QStringLiteral("the settings show no page"));
    screen.click(shownPage->rect.center());
    screen.type(QStringLiteral("Tracking"));
    const QString settings = QStringLiteral("Settings");
    if (checkWizardsServer)
        checkServerTheWizardSet(screen, settings);
    typeInto(screen, fieldAfter(screen, settings, QStringLiteral("Server IP/Name")), QStringLiteral("127.0.0.1"));
    typeInto(screen, fieldAfter(screen, settings, QStringLiteral("Port")), QString::number(port));
    typeInto(screen, fieldAfter(screen, settings, QStringLiteral("User name")), QStringLiteral("fleet"));
    journey.keepScreen(QStringLiteral("tracking_settings"));
    screen.click(screen.waitFor(named(QStringLiteral("m_pOkButton")), QStringLiteral("the settings' Ok button")));
    screen.waitForNone(named(QStringLiteral("m_pModulesListWidget")), QStringLiteral("the settings"));
}

QString terminalText(const Screen& screen)
{
    QStringList rows;
    if (const std::optional<Widget> log = screen.find(named(QStringLiteral("m_pTerminalWindowTreeWidget"))))
        for (const Row& row : log->rows)
            rows << QStringLiteral("%1 %2").arg(row.depth).arg(row.texts.join(QLatin1Char('|')));
    return rows.mid(0, 12).join(QLatin1Char('\n'));
}

// Whether the connection terminal, brought forward, has an entry of the vehicle's action with
// that status.
bool terminalShows(const Screen& screen, const QString& action, const QString& status)
{
    const QString tab = QStringLiteral("Connection Terminal");
    if (!screen.find(named(QStringLiteral("m_pTerminalWindowTreeWidget"))) &&
        screen.find([&](const Widget& w) { return w.is(QStringLiteral("QTabBar")) && w.tab(tab); }))
        screen.clickTab(tab);
    const std::optional<Widget> log = screen.find(named(QStringLiteral("m_pTerminalWindowTreeWidget")));
    return log && std::any_of(log->rows.begin(), log->rows.end(), [&](const Row& row) {
        return row.depth == 0 && row.shown && row.text(1) == kVehicle + QStringLiteral(" (") + action + QLatin1Char(')') &&
               row.text(2) == status;
    });
}

// The unit's server goes away while the vehicle is tracked (its process killed) and comes back on
// its port: the Vehicles dock marks the vehicle as no longer tracked and the connection terminal's
// failed entry names it; a remote command sent meanwhile through the server waits for it; once the
// server is back the vehicle is tracked again without a Track, the mark goes and the command is
// sent.
void serverGoesAwayAndComesBack(Journey& journey, std::unique_ptr<FakeUnit>& unit, int port)
{
    Screen& screen = journey.screen();
    journey.step(QStringLiteral("the server goes away while tracking: the Vehicles dock marks the vehicle no longer tracked and the terminal names it"), [&] {
        unit = std::make_unique<FakeUnit>(port);
        // The settings of the run cut short were never written: the server is chosen again.
        chooseServer(journey, port);
        screen.contextMenu(vehicleRow(journey).rect.center(), {QStringLiteral("Track")});
        check(Screen::waitUntil([&] { return unit->sent() >= 3; }, 30000),
              QStringLiteral("the program did not ask the unit to track (positions sent: %1)").arg(unit->sent()));
        unit->kill();
        check(Screen::waitUntil([&] { return vehicleRow(journey).text(1) == QStringLiteral("Tracking lost"); }, 30000),
              QStringLiteral("the Vehicles dock shows \"%1\" beside the vehicle whose server went away").arg(vehicleRow(journey).text(1)));
        // The error brings the terminal forward; its failed entry names the vehicle and the action.
        check(Screen::waitUntil([&] { return terminalShows(screen, QStringLiteral("Track"), QStringLiteral("Failed")); }, 20000),
              QStringLiteral("the connection terminal shows no failed entry naming the vehicle:\n%1").arg(terminalText(screen)));
        journey.keepScreen(QStringLiteral("tracking_lost"));
    });
    journey.step(QStringLiteral("while the server is away, Remote command... through the GPRS server: the command is taken and waits"), [&] {
        const QString dialog = QStringLiteral("Remote command");
        screen.contextMenu(vehicleRow(journey).rect.center(), {QStringLiteral("Remote command...")});
        typeInto(screen, fieldAfter(screen, dialog, QStringLiteral("Message text")), QStringLiteral("Back to base"));
        const Widget gprs = screen.waitFor(inWindow(dialog) && ofClass(QStringLiteral("QRadioButton")) &&
                                               showing(QStringLiteral("Send command through GPRS server")),
                                           QStringLiteral("the choice Send command through GPRS server"));
        if (gprs.checked != true)
            screen.click(QPoint(gprs.rect.left() + 8, gprs.rect.center().y()));
        journey.keepScreen(QStringLiteral("remote_command"));
        screen.press(QStringLiteral("Send"), dialog);
        screen.waitForNone(named(QStringLiteral("RemoteCommandDlg")), QStringLiteral("the remote command dialog"));
        // The terminal, all its messages shown, has it waiting for the server, not failed.
        check(Screen::waitUntil([&] {
            const Widget all = screen.waitFor(ofClass(QStringLiteral("QRadioButton")) && showing(QStringLiteral("All messages")),
                                              QStringLiteral("the terminal's choice All messages"));
            if (all.checked != true)
                screen.click(QPoint(all.rect.left() + 8, all.rect.center().y()));
            return terminalShows(screen, QStringLiteral("Remote command"), QStringLiteral("Waiting for the server"));
        }, 20000), QStringLiteral("the connection terminal shows no remote command waiting for the server:\n%1").arg(terminalText(screen)));
        journey.keepScreen(QStringLiteral("remote_command_waits"));
    });
    journey.step(QStringLiteral("the server comes back on its port: the vehicle is tracked again by itself, the mark goes, the command is sent"), [&] {
        unit = std::make_unique<FakeUnit>(port);
        check(Screen::waitUntil([&] { return unit->sent() >= 3; }, 30000),
              QStringLiteral("the program did not track the vehicle again (positions sent: %1)").arg(unit->sent()));
        check(Screen::waitUntil([&] { return vehicleRow(journey).text(1).isEmpty(); }, 20000),
              QStringLiteral("the Vehicles dock still shows \"%1\" beside the tracked vehicle").arg(vehicleRow(journey).text(1)));
        check(Screen::waitUntil([&] { return unit->remoteCommands() >= 1; }, 20000),
              QStringLiteral("the remote command sent while the server was away never reached it"));
    });
}

// The server process is stopped while the vehicle is tracked (it reads and answers nothing) and
// the user closes the program: it ends within five seconds of its window, and starts again at once
// with the vehicle kept.
void closeWhileTheServerIsStopped(Journey& journey, FakeUnit& unit)
{
    Screen& screen = journey.screen();
    journey.step(QStringLiteral("close while the server process is stopped: the program ends within 5 s of its window and starts again"), [&] {
        const int before = unit.sent();
        check(Screen::waitUntil([&] { return unit.sent() > before; }, 30000), QStringLiteral("the unit does not report"));
        unit.pause();
        journey.allowEnd();
        screen.menu({QStringLiteral("File"), QStringLiteral("Exit")});
        screen.waitForNone(ofClass(QStringLiteral("tavila::TavilaMainWindow")), QStringLiteral("the main window"), 30000);
        check(journey.closesWithin(5000), QStringLiteral("the program has not closed 5 s after its window"));
        unit.resume();
        journey.start();
        vehicleRow(journey);
    });
}

TEST(Journey, Tracker)
{
    Journey journey(QStringLiteral("tracker"));
    Screen& screen = journey.screen();
    travel(journey, [&] {
        journey.step(QStringLiteral("start the program on the sample atlas"), [&] { journey.start(); });
        journey.step(QStringLiteral("Tracking > Setup wizard...: one vehicle over GPRS"), [&] {
            screen.menu({QStringLiteral("Tracking"), QStringLiteral("Setup wizard...")});
            screen.waitFor(named(QStringLiteral("m_pageWelcome")), QStringLiteral("the wizard's welcome"));
            screen.press(QStringLiteral("Next >>"), kWizard);
            const Widget gprs = screen.waitFor(inWindow(kWizard) && ofClass(QStringLiteral("QRadioButton")) && showing(QStringLiteral("GPRS")),
                                               QStringLiteral("the choice GPRS"));
            if (gprs.checked != true)
                screen.click(QPoint(gprs.rect.left() + 8, gprs.rect.center().y()));
            screen.press(QStringLiteral("Next >>"), kWizard);
            screen.waitFor(named(QStringLiteral("m_pageNewCar")), QStringLiteral("the page of a new vehicle"));
            typeInto(screen, fieldAfter(screen, kWizard, QStringLiteral("Serial number (as printed on the tracking unit)")),
                     QStringLiteral("12345678901234"));
            screen.press(QStringLiteral("Next >>"), kWizard);
            screen.waitFor(named(QStringLiteral("m_pageCarProps")), QStringLiteral("the page of the vehicle's properties"));
            check(bool(screen.find(inWindow(kWizard) && ofClass(QStringLiteral("QLineEdit")) && showing(kVehicle))),
                  QStringLiteral("the wizard proposes no name \"%1\":\n%2").arg(kVehicle, describe(screen, kWizard)));
            typeInto(screen, fieldAfter(screen, kWizard, QStringLiteral("Driver name")), kDriver);
            screen.press(QStringLiteral("Next >>"), kWizard);
            screen.waitFor(named(QStringLiteral("m_pageWhatNext")), QStringLiteral("the page What do you want to do next?"));
            const Match exit = inWindow(kWizard) && ofClass(QStringLiteral("QRadioButton")) && showing(QStringLiteral("Exit wizard"));
            check(Screen::waitUntil([&] {
                const Widget choice = screen.waitFor(exit, QStringLiteral("the choice Exit wizard"));
                if (choice.checked == true)
                    return true;
                // A radio button takes clicks on its circle and its text, not on the rest of its row.
                screen.click(QPoint(choice.rect.left() + 8, choice.rect.center().y()));
                return false;
            }, 10000), QStringLiteral("the choice Exit wizard does not take a click"));
            screen.press(QStringLiteral("Next >>"), kWizard);
            screen.waitForNone(named(QStringLiteral("SettingsWizard")), QStringLiteral("the wizard"));
            // The vehicle is kept without the Vehicles dock's Save: the power cut below finds it.
            vehicleRow(journey);
        });
        std::unique_ptr<FakeUnit> unit;
        int serverPort = 0;
        journey.step(QStringLiteral("File > Settings... > Tracking: the GPRS server"), [&] {
            unit = std::make_unique<FakeUnit>();
            serverPort = unit->port();
            chooseServer(journey, serverPort, true);
        });
        QImage before;
        journey.step(QStringLiteral("right-click the vehicle > Track: the unit reports and the vehicle moves on the map"), [&] {
            const QRect map = journey.mapView().rect;
            before = journey.settled(map);
            screen.contextMenu(vehicleRow(journey).rect.center(), {QStringLiteral("Track")});
            check(Screen::waitUntil([&] { return unit->sent() >= 4; }, 30000),
                  QStringLiteral("the program did not ask the unit to track (positions sent: %1)").arg(unit->sent()));
            const int early = trackPixels(screen.grab().copy(map));
            check(Screen::waitUntil([&] { return unit->sent() >= 12; }, 30000), QStringLiteral("the unit stopped reporting"));
            QImage now;
            check(Screen::waitUntil([&] {
                now = screen.grab().copy(map);
                return trackPixels(now) > early && changedShare(before, now) > 0;
            }, 10000), QStringLiteral("the map does not show the vehicle moving (track pixels %1, then %2)")
                           .arg(early).arg(trackPixels(now)));
            journey.keepScreen(QStringLiteral("tracking"));
        });
        journey.step(QStringLiteral("Tracking > Vehicle history: today's positions while tracking goes on"), [&] {
            screen.click(vehicleRow(journey).rect.center());
            showHistory(screen);
            const QString today = todayInCalendar();
            check(Screen::waitUntil([&] {
                const std::optional<Widget> calendar = screen.find(named(QStringLiteral("m_pHistoryCalendarTreeWidget")));
                return calendar && calendar->row(today);
            }, 10000), QStringLiteral("the history's calendar shows no \"%1\": %2").arg(today, calendarText(screen)));
            openNewestJourney(screen);
            check(Screen::waitUntil([&] { return historyRows(screen) > 0; }, 10000),
                  QStringLiteral("the opened journey lists no position:\n%1").arg(historyText(screen)));
            // The journey's row names the street and the town where the unit set off.
            const std::optional<Widget> list = screen.find(named(QStringLiteral("m_pHistoryDataTreeWidget")));
            const QString where = list && !list->rows.empty() ? list->rows.front().text(1) : QString();
            check(where.startsWith(QStringLiteral("Allée Lazare Sauvaigo (Monaco) - ")),
                  QStringLiteral("the journey's row does not name the street and town where it began: \"%1\"").arg(where));
            const int first = historyRows(screen);
            const int sent = unit->sent();
            check(Screen::waitUntil([&] { return historyRows(screen) >= std::max(first + 3, sent - 3); }, 20000),
                  QStringLiteral("the history shows %1 positions, then %2, while the unit has sent %3, then %4:\n%5")
                      .arg(first).arg(historyRows(screen)).arg(sent).arg(unit->sent()).arg(historyText(screen)));
            journey.keepScreen(QStringLiteral("history_while_tracking"));
        });
        journey.step(QStringLiteral("the Vehicles dock's context menu > Reports: each report writes its file for the vehicle and the day"), [&] {
            const fs::path folder = journey.temporary() / "reports";
            fs::create_directories(folder);
            // The writers whose dialog asks for dates and a file: today is proposed.
            const struct {
                QString entry;
                QString dialog;
                const char* file;
            } writers[] = {{QStringLiteral("Brennick report"), QStringLiteral("Brennick report parameters"), "brennick.txt"},
                           {QStringLiteral("SPZ 2005"), QStringLiteral("Report parameters"), "logbook.xml"},
                           {QStringLiteral("CSV report"), QStringLiteral("Report parameters"), "table.csv"}};
            for (const auto& writer : writers) {
                const fs::path file = folder / writer.file;
                screen.contextMenu(vehicleRow(journey).rect.center(), {QStringLiteral("Reports"), writer.entry});
                const Widget browse = screen.waitFor(inWindow(writer.dialog) && named(QStringLiteral("m_pBrowseReportFileNameToolButton")),
                                                     QStringLiteral("the dialog \"%1\"").arg(writer.dialog));
                screen.click(browse);
                screen.chooseFile(QString::fromStdString(file.string()));
                screen.click(screen.waitFor(inWindow(writer.dialog) && named(QStringLiteral("m_pButtonOk")), QStringLiteral("OK")));
                check(Screen::waitUntil([&] {
                    if (const std::optional<Widget> box = screen.find([](const Widget& w) { return w.window && w.is(QStringLiteral("QMessageBox")); }))
                        check(false, QStringLiteral("%1: a box shows: %2").arg(writer.entry, box->text));
                    return fs::exists(file) && fs::file_size(file) > 0;
                }, 30000), QStringLiteral("%1 wrote no file:\n%2").arg(writer.entry, describe(screen, writer.dialog)));
            }
            // The journey reports: a wizard whose first page proposes today, then a preview that saves HTML.
            const fs::path html = folder / "journeys.html";
            screen.contextMenu(vehicleRow(journey).rect.center(), {QStringLiteral("Reports"), QStringLiteral("Simple journey report")});
            const Widget from = screen.waitFor(named(QStringLiteral("m_dtFrom")), QStringLiteral("the report wizard's first date"));
            check(from.text.startsWith(QLocale().toString(QDate::currentDate(), QStringLiteral("d MMM yyyy"))),
                  QStringLiteral("the report wizard proposes %1, not today").arg(from.text));
            screen.click(screen.waitFor(named(QStringLiteral("m_pbFinish")), QStringLiteral("the report wizard's Finish")));
            screen.waitFor(inWindow(QStringLiteral("Print Preview")) && ofClass(QStringLiteral("QToolButton")) && showing(QStringLiteral("Save")),
                           QStringLiteral("the report's preview"), 60000);
            journey.keepScreen(QStringLiteral("report_preview"));
            saveShownReport(screen, html);
            const QString htmlProblems = strictHtmlProblems(html);
            check(htmlProblems.isEmpty(), QStringLiteral("the journey report is no sound HTML: %1").arg(htmlProblems));
            // The text report is delimited text with a header and a row a journey; the logbook is XML.
            const QString xmlProblems = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QString::fromStdString((folder / "logbook.xml").string())});
            check(xmlProblems.isEmpty(), QStringLiteral("the logbook is no sound XML: %1").arg(xmlProblems));
            const QStringList lines = QString::fromStdString(orbisk::test::readFile(folder / "brennick.txt")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            check(!lines.isEmpty() && lines.front().split(QLatin1Char(',')).size() == 11,
                  QStringLiteral("the text report's header is not eleven columns: %1").arg(lines.value(0)));
        });
        journey.step(QStringLiteral("the reports hold today's journeys of the vehicle"), [&] {
            const fs::path folder = journey.temporary() / "reports";
            checkTodaysJourneys(folder);
            const std::string logbook = orbisk::test::readFile(folder / "logbook.xml");
            check(logbook.find("<spzgpsdata/>") == std::string::npos, QStringLiteral("the logbook lists no journey of today"));
            const std::string html = orbisk::test::readFile(folder / "journeys.html");
            check(html.find("There are no journeys in specified time") == std::string::npos,
                  QStringLiteral("the journey report finds no journey of today"));
        });
        journey.step(QStringLiteral("two graph reports saved side by side within the minute keep their own pictures"),
                     [&] { twoGraphReportsSideBySide(journey); });
        journey.step(QStringLiteral("kill -9 while positions arrive and start again: every position written before is in the history"), [&] {
            check(Screen::waitUntil([&] { return unit->sent() >= 20; }, 30000), QStringLiteral("the unit stopped reporting"));
            // The cut comes once the history shows what the unit has sent so far, while it goes on
            // sending: what the user saw must be kept.
            showHistory(screen);
            openNewestJourney(screen);
            const int written = unit->sent();
            check(Screen::waitUntil([&] { return historyRows(screen) >= written; }, 60000),
                  QStringLiteral("the history shows %1 of the %2 positions sent:\n%3").arg(historyRows(screen)).arg(written).arg(historyText(screen)));
            journey.kill();
            unit.reset();
            journey.start();
            screen.click(vehicleRow(journey).rect.center());
            showHistory(screen);
            const QString today = todayInCalendar();
            check(Screen::waitUntil([&] {
                const std::optional<Widget> calendar = screen.find(named(QStringLiteral("m_pHistoryCalendarTreeWidget")));
                return calendar && calendar->row(today);
            }, 10000), QStringLiteral("after the restart the history's calendar shows no \"%1\": %2").arg(today, calendarText(screen)));
            openNewestJourney(screen);
            check(Screen::waitUntil([&] { return historyRows(screen) >= written; }, 10000),
                  QStringLiteral("after the restart the history shows %1 positions of the %2 written before the kill:\n%3")
                      .arg(historyRows(screen)).arg(written).arg(historyText(screen)));
            journey.keepScreen(QStringLiteral("history_after_power_cut"));
        });
        serverGoesAwayAndComesBack(journey, unit, serverPort);
        closeWhileTheServerIsStopped(journey, *unit);
        journey.step(QStringLiteral("quit"), [&] { journey.quit(); });
    });
}

} // namespace
