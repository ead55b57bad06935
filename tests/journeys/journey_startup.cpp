// The start and the end: the first start shows the overview and the search panel in front; a
// second start brings the running window forward and its "already running" box comes in front of
// it; a damaged settings file is named in a readable box, set aside, and the program starts on the
// default settings; five restarts under the window manager bring the window back where it was; the
// session's end (SIGTERM) while a modal wizard is open closes the wizard and the program, which
// saves its settings as a close does.

#include "tests/journeys/journey.h"
#include "tests/journeys/panels.h"

#include <QProcess>

#include <csignal>
#include <iostream>

#include <gtest/gtest.h>

using namespace orbisk::journeys;

namespace {

// The managed windows from the bottom of the stack to its top, as the window manager keeps them.
QStringList stacking(const Journey& journey)
{
    // The window manager keeps this property on the root window, so xprop asks there and not on
    // one window. The caller must wait until the windows it compares are mapped, because this is a
    // single snapshot.
    QProcess property;
    property.setProcessEnvironment(journey.environment());
    property.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    property.waitForFinished();
    QStringList ids;
    // xprop prints the ids after a "#", as in "window id # 0x1a00003, 0x1c00007"; section 1 is all
    // that follows it. Without a "#" the text is empty and so is the list.
    const QString text = QString::fromLocal8Bit(property.readAllStandardOutput()).section(QLatin1Char('#'), 1);
    // The ids go from hexadecimal to decimal text, 0x1a00003 to "27262979", to be compared as
    // strings with the winId of a widget.
    for (const QString& id : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << QString::number(id.trimmed().toULongLong(nullptr, 16));
    return ids;
}

// Tells whether the window is mapped now: xdotool lists the visible windows whose name has at
// least one character, one decimal id a line, and a minimised window drops out of that list.
bool shown(const Journey& journey, const QString& winId)
{
    const QStringList visible = journey.screen().display().xdotool(
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return visible.contains(winId);
}

// The steps are one chain on one installation: each starts from the program, settings file and
// window place the step before left, so they can't be reordered or run alone.
TEST(Journey, Startup)
{
    Journey journey(QStringLiteral("startup"));
    Screen& screen = journey.screen();
    travel(journey, [&] {
        journey.step(QStringLiteral("start the program on the sample atlas"), [&] { journey.start(); });
        journey.step(QStringLiteral("the first start shows the overview and the search panel in the input dock"), [&] {
            // Finds the tab bar by one tab it holds, then returns the text of its current tab and
            // all its tab texts in order. The front text stays empty when no tab is current.
            const auto frontTab = [&](const QString& holding) {
                const Widget bar = screen.waitFor([&](const Widget& w) { return w.is(QStringLiteral("QTabBar")) && w.tab(holding); },
                                                  QStringLiteral("the tabs with \"%1\"").arg(holding));
                QStringList tabs;
                QString front;
                for (const Entry& tab : bar.tabs) {
                    tabs << tab.text;
                    if (tab.current)
                        front = tab.text;
                }
                return std::pair(front, tabs);
            };
            journey.keepScreen(QStringLiteral("first_start"));
            const auto [input, inputTabs] = frontTab(QStringLiteral("Overview"));
            // Index 1 makes Search the second tab: "Overview, Search" passes, while a missing
            // Search gives -1 and fails.
            check(input == QLatin1String("Overview") && inputTabs.indexOf(QStringLiteral("Search")) == 1,
                  QStringLiteral("the input dock shows \"%1\" in front of %2, not the overview beside the search panel")
                      .arg(input, inputTabs.join(QStringLiteral(", "))));
            const auto [output, outputTabs] = frontTab(QStringLiteral("Remote communication"));
            // "Remote communication" only picks out the bar; the tab in front must be whichever
            // one stands first.
            check(output == outputTabs.value(0),
                  QStringLiteral("the output dock shows \"%1\" in front of %2, not its first tab").arg(output, outputTabs.join(QStringLiteral(", "))));
        });
        journey.step(QStringLiteral("a second start raises the first window"), [&] {
            const QString main = journey.mainWindow().winId;
            screen.display().xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), main});
            // The window must be seen to go first, else the later wait for its return would pass
            // at once without the second start having done anything.
            check(Screen::waitUntil([&] { return !shown(journey, main); }), QStringLiteral("the window did not minimise"));
            QProcess second;
            journey.startSecond(second);
            const Screen secondScreen = journey.second();
            const Widget box = secondScreen.waitFor(
                [](const Widget& w) { return w.is(QStringLiteral("QMessageBox")) && w.text.contains(QStringLiteral("already running")); },
                QStringLiteral("the \"already running\" box"), 60000);
            check(Screen::waitUntil([&] { return shown(journey, main); }, 30000), QStringLiteral("the running window did not come back"));
            journey.keepScreen(QStringLiteral("already_running"));
            // Read only after both the box and the main window show. A greater index is nearer the
            // top, and a box that isn't in the list gives -1 and fails the check.
            const QStringList stack = stacking(journey);
            check(stack.indexOf(box.winId) > stack.indexOf(journey.mainWindow().winId),
                  QStringLiteral("the \"already running\" box is behind the main window"));
            secondScreen.press(QStringLiteral("OK"));
            check(second.waitForFinished(60000) && second.exitCode() == 0,
                  QStringLiteral("the second start did not end cleanly after its box"));
        });
        journey.step(QStringLiteral("a damaged settings file: a readable box, and the program starts on the defaults"), [&] {
            // The program must have ended before its file is cut, since it saves its settings as
            // it closes and would write over the damage.
            journey.quit();
            const std::filesystem::path settings = journey.installation().userData() / "sfs_settings.xml";
            const std::string whole = orbisk::test::readFile(settings);
            // Of 3000 bytes the first 1000 stay, so the XML breaks off before its root element is
            // closed.
            orbisk::test::writeFile(settings, whole.substr(0, whole.size() / 3));
            QString told;
            // The handler notes the box's text before OK dismisses it. If no box comes, the text
            // stays empty and the check below fails.
            journey.start({}, [&](const Widget& box) {
                told = box.text;
                screen.press(QStringLiteral("OK"));
            });
            check(told.contains(QStringLiteral("sfs_settings.xml")) && told.contains(QStringLiteral("default settings")),
                  QStringLiteral("the box does not say what happened: %1").arg(told));
            bool setAside = false;
            // Matches by the start of the name, so whatever follows "damaged" is free; the
            // settings file itself doesn't match.
            for (const auto& entry : std::filesystem::directory_iterator(journey.installation().userData()))
                setAside |= entry.path().filename().string().starts_with("sfs_settings.damaged");
            check(setAside, QStringLiteral("the damaged file was not kept aside"));
        });
        journey.step(QStringLiteral("five restarts under the window manager: the window left partly below the screen comes back whole, where it was each time"), [&] {
            // The user leaves the window with its status bar below the screen's edge.
            const QSize display = journey.screen().grab().size();
            const Widget placed = journey.mainWindow();
            // Puts the lower edge 40 pixels under the screen's: at a height of 1080 a window 800
            // high goes to y 320 and would end at 1120.
            screen.display().xdotool({QStringLiteral("windowmove"), placed.winId, QString::number(placed.rect.x()),
                                      QString::number(display.height() - placed.rect.height() + 40)});
            // QRect's bottom is the last row inside, top + height - 1. On a screen 1080 high the
            // last visible row is 1079, so 1080 or more is below it.
            check(Screen::waitUntil([&] { return journey.mainWindow().rect.bottom() >= display.height(); }),
                  QStringLiteral("the window did not go below the screen's edge"));
            journey.quit();
            journey.start();
            // This place, not the one the window was moved to, is the measure for the five
            // restarts that follow.
            const QRect first = journey.mainWindow().rect;
            std::cout << "[ note ] the window came back at " << first.x() << "," << first.y() << " " << first.width() << "x"
                      << first.height() << " on a screen of " << display.width() << "x" << display.height() << std::endl;
            check(first.bottom() < display.height(), QStringLiteral("the window's status bar is below the screen: %1,%2 %3x%4")
                                                         .arg(first.x()).arg(first.y()).arg(first.width()).arg(first.height()));
            for (int restart = 1; restart <= 5; ++restart) {
                journey.quit();
                journey.start();
                // The window manager places the window as it maps it.
                QRect again;
                // The result is left unused on purpose: the check below compares the last
                // rectangle read and names both in its message.
                Screen::waitUntil([&] { return (again = journey.mainWindow().rect) == first; }, 5000);
                // Compared with the first place and not the previous restart's, so a drift of a
                // pixel or two each time adds up and shows.
                check(again == first, QStringLiteral("restart %1: the window moved or changed its size: %2,%3 %4x%5 -> %6,%7 %8x%9")
                                          .arg(restart).arg(first.x()).arg(first.y()).arg(first.width()).arg(first.height())
                                          .arg(again.x()).arg(again.y()).arg(again.width()).arg(again.height()));
            }
        });
        journey.step(QStringLiteral("the session ends while the tracking wizard is open: the program closes it and saves as a close does"), [&] {
            // Something to save: the output dock closed.
            closeDock(screen, QStringLiteral("outputDock"));
            screen.menu({QStringLiteral("Tracking"), QStringLiteral("Setup wizard...")});
            // The signal must find the modal wizard open, so the step waits for its first page.
            screen.waitFor(named(QStringLiteral("m_pageWelcome")), QStringLiteral("the tracking wizard"));
            // What the desktop sends at the end of a session.
            ::kill(pid_t(journey.pid()), SIGTERM);
            check(journey.closesWithin(60000), QStringLiteral("the program did not end after SIGTERM with the wizard open"));
            check(journey.endedCleanly(), QStringLiteral("the program did not end cleanly after SIGTERM"));
            // Read only once the process has ended, because the save is part of its closing.
            const std::string settings = orbisk::test::readFile(journey.installation().userData() / "sfs_settings.xml");
            check(settings.find("<output_widgets_visible>0</output_widgets_visible>") != std::string::npos,
                  QStringLiteral("the settings were not saved: the closed output dock is not in them"));
        });
        journey.step(QStringLiteral("start again: the output dock stays closed"), [&] {
            // Shows that the saved value is also read back, which finding it in the file doesn't
            // prove.
            journey.start();
            check(!screen.find(named(QStringLiteral("outputDock"))), QStringLiteral("the output dock is open again"));
        });
        journey.step(QStringLiteral("quit"), [&] { journey.quit(); });
    });
}

} // namespace
