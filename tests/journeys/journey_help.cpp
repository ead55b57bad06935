// Help: on a desktop whose browser cannot show the page, F1 and Help > Help show the help in the
// program's own window, F1 at the part about the panel the user works in; where the browser can,
// the page goes to it and no window of the program's opens.

#include "tests/journeys/journey.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace orbisk::journeys;

namespace {

// The program's help window with its first page, at the section (none: the top).
void expectHelpWindow(const Screen& screen, const QString& section)
{
    const Widget shown = screen.waitFor(
        [](const Widget& w) {
            return w.is(QStringLiteral("QTextBrowser")) && w.windowTitle.contains(QStringLiteral("help"), Qt::CaseInsensitive) &&
                   w.text.contains(QStringLiteral("Orbisk shows an atlas")) && w.text.contains(QStringLiteral("First steps"));
        },
        QStringLiteral("the help window with its first page and its first steps"));
    const QString fragment = QUrl(shown.source).fragment();
    check(fragment == section, QStringLiteral("the help shows \"%1\" where \"%2\" was asked for").arg(fragment, section));
}

// Puts an xdg-open of the test's own before the machine's: it notes its process id and the page,
// and ends with the code.
void desktopOpener(Journey& journey, int code)
{
    const std::filesystem::path tools = journey.temporary() / "bin";
    std::filesystem::create_directories(tools);
    const std::filesystem::path opener = tools / "xdg-open";
    orbisk::test::writeFile(opener, "#!/bin/sh\necho \"$$ $1\" >> \"" + (journey.temporary() / "opened").string() +
                                        "\"\nexit " + std::to_string(code) + "\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    journey.setEnvironment(QStringLiteral("PATH"), QString::fromStdString(tools.string()) + QLatin1Char(':') +
                                                       qEnvironmentVariable("PATH"));
}

TEST(Journey, Help)
{
    Journey journey(QStringLiteral("help"));
    Screen& screen = journey.screen();
    travel(journey, [&] {
        // No browser: the desktop's opener finds none (xdg-open's code 3).
        desktopOpener(journey, 3);
        journey.step(QStringLiteral("start the program on the sample atlas"), [&] { journey.start(); });
        journey.step(QStringLiteral("F1 on the map shows the help in the program's window"), [&] {
            screen.click(journey.mainWindow().rect.topLeft() + QPoint(journey.mainWindow().rect.width() / 2, -8));
            screen.key(QStringLiteral("F1"));
            expectHelpWindow(screen, QString());
            screen.key(QStringLiteral("Escape"));
            screen.waitForNone(ofClass(QStringLiteral("tavila::HelpWindow")), QStringLiteral("the help window"));
        });
        journey.step(QStringLiteral("F1 in the search panel shows the help about searching"), [&] {
            screen.clickTab(QStringLiteral("Search"));
            const Widget table = screen.waitFor(named(QStringLiteral("m_pSearchTableWidget")), QStringLiteral("the search table"));
            check(!table.rows.empty(), QStringLiteral("the search table has no rows"));
            screen.click(table.rows.front().cells.front().center());
            screen.waitUntil([&] { return screen.find(named(QStringLiteral("m_pSearchTableWidget")))->focus; });
            screen.key(QStringLiteral("F1"));
            expectHelpWindow(screen, QStringLiteral("SEARCHDLG"));
            journey.keepScreen(QStringLiteral("help_search"));
            screen.key(QStringLiteral("Escape"));
            screen.waitForNone(ofClass(QStringLiteral("tavila::HelpWindow")), QStringLiteral("the help window"));
        });
        journey.step(QStringLiteral("Help > Help shows the help's contents in the program's window"), [&] {
            screen.menu({QStringLiteral("Help"), QStringLiteral("Help")});
            expectHelpWindow(screen, QString());
            journey.keepScreen(QStringLiteral("help_window"));
        });
        journey.step(QStringLiteral("quit"), [&] { journey.quit(); });

        // A browser that shows the page: the page goes there.
        desktopOpener(journey, 0);
        journey.step(QStringLiteral("with a browser, F1 hands the help page to it"), [&] {
            journey.start();
            std::filesystem::remove(journey.temporary() / "opened");
            screen.click(journey.mainWindow().rect.topLeft() + QPoint(journey.mainWindow().rect.width() / 2, -8));
            screen.key(QStringLiteral("F1"));
            check(Screen::waitUntil([&] { return std::filesystem::exists(journey.temporary() / "opened"); }, 10000),
                  QStringLiteral("no page went to the browser"));
            const std::string opened = orbisk::test::readFile(journey.temporary() / "opened");
            check(opened.find("Orbisk.html") != std::string::npos,
                  QStringLiteral("the browser got %1").arg(QString::fromStdString(opened)));
            // The program chooses its own window or none when it collects the opener's answer: once
            // the opener has left the process table, the window would already be shown.
            const std::filesystem::path opener = "/proc/" + opened.substr(0, opened.find(' '));
            check(Screen::waitUntil([&] { return !std::filesystem::exists(opener); }, 60000),
                  QStringLiteral("the program does not collect the opener's answer"));
            check(!screen.find(ofClass(QStringLiteral("tavila::HelpWindow"))), QStringLiteral("the program's help window opened too"));
        });
        journey.step(QStringLiteral("quit again"), [&] { journey.quit(); });
    });
}

} // namespace
