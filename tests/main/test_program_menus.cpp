// The program driven as a person drives it, on an X server of the test's own: every menu of the
// menu bar opened from the keyboard, every dialog that the menus open, and the main window and the
// settings dialog at larger scale factors. Nothing may be empty, larger than the screen or off it,
// and the log may hold no broken signal connection.

#include "tests/main/installation.h"
#include "tests/main/virtual_display.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>

using namespace orbisk::test;

namespace {

const QRect kScreen(0, 0, 1600, 1000);

// The program's visible windows: its main window, menus and dialogs.
QStringList programWindows(const VirtualDisplay& display, qint64 pid)
{
    return display
        .xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                  QString::number(pid)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Waits for a window of the program that was not there before: a dialog, or a menu (named by
// the program alone, as the X server sees it); its id.
std::optional<QString> waitForNewWindow(const VirtualDisplay& display, qint64 pid, const QStringList& before,
                                        bool dialog)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        for (const QString& window : programWindows(display, pid)) {
            if (before.contains(window))
                continue;
            // A window not yet named (a menu popup just mapped) or gone again before its geometry
            // could be read is not the one asked for yet: on a busy machine these moments are long.
            const QString name = display.xdotool({QStringLiteral("getwindowname"), window});
            if (name.isEmpty())
                continue;
            const bool menu = name == QLatin1String("Orbisk");
            if (menu != dialog && display.geometry(window))
                return window;
        }
        QThread::msleep(100);
    }
    return std::nullopt;
}

// Waits until only the windows of before are left.
bool waitForWindowsGone(const VirtualDisplay& display, qint64 pid, const QStringList& before)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        bool extra = false;
        for (const QString& window : programWindows(display, pid))
            extra = extra || !before.contains(window);
        if (!extra)
            return true;
        QThread::msleep(100);
    }
    return false;
}

void saveScreen(const VirtualDisplay& display, const QRect& area, const QString& name)
{
    QDir().mkpath(QStringLiteral(ORBISK_SCREENSHOT_DIR));
    display.grab().copy(area).save(QStringLiteral(ORBISK_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

class RunningProgram {
public:
    RunningProgram(const Installation& installation, const VirtualDisplay& display, const QString& scaleFactor)
        : m_display(display)
    {
        QProcessEnvironment environment = display.environment(installation.environment());
        // Dialogs wait for the keys the test sends; only the start-up choice is answered alone.
        environment.remove(QStringLiteral("ORBISK_UNATTENDED"));
        if (!scaleFactor.isEmpty())
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor);
        // Whatever browser this machine has, the help shows in the program's own window: the
        // desktop's opener here can show no page.
        const std::filesystem::path tools = installation.home() / "no-browser";
        std::filesystem::create_directories(tools);
        writeFile(tools / "xdg-open", "#!/bin/sh\nexit 3\n");
        std::filesystem::permissions(tools / "xdg-open", std::filesystem::perms::owner_all);
        environment.insert(QStringLiteral("PATH"), QString::fromStdString(tools.string()) + QLatin1Char(':') +
                                                       environment.value(QStringLiteral("PATH")));
        // The log of a run before would answer for this one.
        std::filesystem::remove(installation.userData() / "log.txt");
        installation.start(m_process, {}, environment);
        m_started = installation.waitForLog("map opened", m_process);
        if (m_started)
            m_main = display.waitForWindow(QStringLiteral("^Orbisk - "));
    }
    ~RunningProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(kBoundMs))
                m_process.kill();
        }
    }

    bool ok() const { return m_started && m_main.has_value(); }
    qint64 pid() const { return m_process.processId(); }
    const QString& mainWindow() const { return *m_main; }
    QProcess& process() { return m_process; }

    // The keys, sent to the main window; the dialog (or the menu) that they open, else nothing.
    std::optional<QString> open(const QStringList& keys, bool dialog = true)
    {
        const QStringList before = programWindows(m_display, pid());
        m_display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow()});
        for (const QString& key : keys)
            m_display.xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
        return waitForNewWindow(m_display, pid(), before, dialog);
    }

    // Escape until the main window is alone again.
    bool closeAllButMain()
    {
        const QStringList alone{mainWindow()};
        for (int i = 0; i < 4; ++i) {
            m_display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            if (waitForWindowsGone(m_display, pid(), alone))
                return true;
        }
        return false;
    }

private:
    const VirtualDisplay& m_display;
    QProcess m_process;
    bool m_started = false;
    std::optional<QString> m_main;
};

TEST(ProgramMenus, EveryMenuHoldsEntriesAndEveryDialogFitsTheScreen)
{
    Installation installation;
    if (!VirtualDisplay::toolsPresent())
        GTEST_SKIP() << "Xvfb, xdotool or xdpyinfo is missing";
    ASSERT_TRUE(installSampleAtlas(installation));
    const VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    RunningProgram program(installation, display, QString());
    ASSERT_TRUE(program.ok()) << installation.log();

    // The menus of the menu bar, by their underlined letters.
    for (const char* menu : {"File", "Map", "Pushpins", "Search", "Objects", "GPS", "Tracking", "View", "Window", "Help"}) {
        const QString letter = QString(QLatin1Char(menu[0])).toLower();
        const std::optional<QString> popup = program.open({QStringLiteral("alt+") + letter}, false);
        ASSERT_TRUE(popup) << menu << " did not open";
        const std::optional<QRect> area = display.geometry(*popup);
        ASSERT_TRUE(area) << menu;
        // Two entries at least: a menu of a lone separator is a strip a few pixels high.
        EXPECT_GE(area->height(), 40) << menu << " is empty";
        EXPECT_TRUE(kScreen.contains(*area)) << menu;
        saveScreen(display, area->adjusted(-2, -24, 2, 2), QStringLiteral("menu_") + QString::fromLatin1(menu).toLower());
        EXPECT_TRUE(program.closeAllButMain()) << menu;
    }

    // The dialogs of the menus: the keys that open them, the screenshot's name.
    const struct {
        QStringList keys;
        const char* name;
    } dialogs[] = {{{QStringLiteral("ctrl+o")}, "program_choose_map"},
                   {{QStringLiteral("alt+f"), QStringLiteral("i"), QStringLiteral("m")}, "program_position_marks"},
                   {{QStringLiteral("alt+f"), QStringLiteral("s")}, "program_settings"},
                   {{QStringLiteral("ctrl+g")}, "program_goto"},
                   {{QStringLiteral("alt+v"), QStringLiteral("a"), QStringLiteral("l")}, "program_layouts"},
                   {{QStringLiteral("alt+v"), QStringLiteral("t")}, "program_toolbars_editor"},
                   {{QStringLiteral("alt+h"), QStringLiteral("a")}, "program_about"},
                   {{QStringLiteral("F1")}, "program_help"}};
    for (const auto& dialog : dialogs) {
        const std::optional<QString> window = program.open(dialog.keys);
        ASSERT_TRUE(window) << dialog.name << " did not open";
        const std::optional<QRect> area = display.geometry(*window);
        ASSERT_TRUE(area) << dialog.name;
        EXPECT_TRUE(kScreen.contains(*area)) << dialog.name << " reaches off the screen";
        EXPECT_GT(area->width(), 150) << dialog.name;
        EXPECT_GT(area->height(), 60) << dialog.name;
        QThread::msleep(300);
        saveScreen(display, *area, QLatin1String(dialog.name));
        EXPECT_TRUE(program.closeAllButMain()) << dialog.name;
    }

    program.process().terminate();
    EXPECT_EQ(Installation::finish(program.process()), 0);
    const std::string log = installation.log();
    EXPECT_EQ(log.find("No such slot"), std::string::npos) << log;
    EXPECT_EQ(log.find("No such signal"), std::string::npos) << log;
}

TEST(ProgramMenus, AtLargerScaleFactorsTheWindowAndTheSettingsStayOnTheScreen)
{
    Installation installation;
    if (!VirtualDisplay::toolsPresent())
        GTEST_SKIP() << "Xvfb, xdotool or xdpyinfo is missing";
    ASSERT_TRUE(installSampleAtlas(installation));
    const VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    for (const char* factor : {"1", "1.5", "2"}) {
        // Each start is a first start, with the window's own size.
        std::filesystem::remove(installation.userData() / "sfs_settings.xml");
        RunningProgram program(installation, display, QString::fromLatin1(factor));
        ASSERT_TRUE(program.ok()) << factor << "\n" << installation.log();
        const std::optional<QRect> main = display.geometry(program.mainWindow());
        ASSERT_TRUE(main);
        EXPECT_TRUE(kScreen.contains(*main)) << factor;
        QThread::msleep(500);
        const QString name = QStringLiteral("program_scale_") + QString::fromLatin1(factor).replace(QLatin1Char('.'), QLatin1Char('_'));
        saveScreen(display, kScreen, name);

        const std::optional<QString> settings = program.open({QStringLiteral("alt+f"), QStringLiteral("s")});
        ASSERT_TRUE(settings) << factor << "\n" << installation.log();
        const std::optional<QRect> area = display.geometry(*settings);
        ASSERT_TRUE(area);
        EXPECT_TRUE(kScreen.contains(*area)) << factor << ": the settings dialog reaches off the screen";
        QThread::msleep(300);
        saveScreen(display, *area, name + QStringLiteral("_settings"));
        EXPECT_TRUE(program.closeAllButMain());
        program.process().terminate();
        EXPECT_EQ(Installation::finish(program.process()), 0) << factor;
    }
}

} // namespace
