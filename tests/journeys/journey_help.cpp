// Help on a desktop without a browser: F1 and Help > Help show the help in the program's own
// window.

#include "tests/journeys/journey.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orbisk::journeys;

namespace {

// The program's help window with its first page.
void expectHelpWindow(const Screen& screen)
{
    screen.waitFor(
        [](const Widget& w) {
            return w.is(QStringLiteral("QTextBrowser")) && w.windowTitle.contains(QStringLiteral("help"), Qt::CaseInsensitive) &&
                   w.text.contains(QStringLiteral("Orbisk shows an atlas"));
        },
        QStringLiteral("the help window with its first page"));
}

TEST(Journey, Help)
{
    Journey journey(QStringLiteral("help"));
    Screen& screen = journey.screen();
    travel(journey, [&] {
        // No browser: the desktop names no program for web pages.
        const std::filesystem::path tools = journey.temporary() / "bin";
        std::filesystem::create_directories(tools);
        const std::filesystem::path query = tools / "xdg-mime";
        orbisk::test::writeFile(query, "#!/bin/sh\nexit 4\n");
        std::filesystem::permissions(query, std::filesystem::perms::owner_all);
        journey.setEnvironment(QStringLiteral("PATH"), QString::fromStdString(tools.string()) + QLatin1Char(':') +
                                                           qEnvironmentVariable("PATH"));
        journey.setEnvironment(QStringLiteral("BROWSER"), QString());
        journey.step(QStringLiteral("start the program on the sample atlas"), [&] { journey.start(); });
        journey.step(QStringLiteral("F1 shows the help in the program's window"), "help-f1", Journey::OnFault::goOn, [&] {
            screen.click(journey.mainWindow().rect.topLeft() + QPoint(journey.mainWindow().rect.width() / 2, -8));
            screen.key(QStringLiteral("F1"));
            expectHelpWindow(screen);
            screen.key(QStringLiteral("Escape"));
        });
        journey.step(QStringLiteral("Help > Help shows the help in the program's window"), "help-window", Journey::OnFault::goOn, [&] {
            screen.menu({QStringLiteral("Help"), QStringLiteral("Help")});
            expectHelpWindow(screen);
        });
        journey.step(QStringLiteral("quit"), [&] { journey.quit(); });
    });
}

} // namespace
