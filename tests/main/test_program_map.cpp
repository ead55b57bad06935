// The program as a new user meets it: the sample atlas built from the Monaco extract, the program
// started on an X server of the test's own, the map on the screen, and the same map, views and
// position marks after a restart.

#include "tests/main/installation.h"
#include "tests/main/pictures.h"
#include "tests/main/virtual_display.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace orbisk::test;

namespace {

// The sample style's main roads.
const QRgb kRoads[] = {qRgb(0xFC, 0xD0, 0x7A), qRgb(0xF8, 0xEE, 0xA4), qRgb(0xF2, 0xA9, 0x6B)};

// Waits until the screen shows the sea (the map is drawn); the last picture taken.
QImage waitForMap(const VirtualDisplay& display)
{
    QElapsedTimer clock;
    clock.start();
    QImage screen;
    while (clock.elapsed() < kBoundMs) {
        screen = display.grab().convertToFormat(QImage::Format_RGB32);
        if (share(screen, kSea) > 0.01)
            break;
        QThread::msleep(250);
    }
    return screen;
}

void expectMap(const QImage& screen, const char* when)
{
    ASSERT_FALSE(screen.isNull()) << when;
    EXPECT_GT(share(screen, kSea), 0.01) << when << ": the sea";
    double roads = 0;
    for (const QRgb road : kRoads)
        roads += share(screen, road);
    EXPECT_GT(roads, 0.0005) << when << ": the streets";
    EXPECT_GT(colours(screen), 200) << when << ": a map, not a blank window";
}

std::string section(const std::string& settings, const std::string& key)
{
    const auto from = settings.find("<" + key + ">");
    const auto to = settings.find("</" + key + ">");
    return from == std::string::npos || to == std::string::npos ? std::string("(none)")
                                                                : settings.substr(from + key.size() + 2,
                                                                                  to - from - key.size() - 2);
}

TEST(ProgramMap, TheSampleMapShowsAtTheFirstStartAndComesBackAfterARestart)
{
    if (!VirtualDisplay::toolsPresent())
        GTEST_SKIP() << "Xvfb, xdotool or xdpyinfo is missing";
    const Installation installation;
    ASSERT_TRUE(installSampleAtlas(installation));
    const VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    const QProcessEnvironment environment = display.environment(installation.environment());

    QProcess first;
    installation.start(first, {}, environment);
    ASSERT_TRUE(installation.waitForLog("map opened", first)) << installation.log();
    const QImage screen = waitForMap(display);
    expectMap(screen, "first start");
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^Orbisk"));
    ASSERT_TRUE(window);
    // The main window as the user sees it, at a size for the documentation.
    QDir().mkpath(QStringLiteral(ORBISK_SCREENSHOT_DIR));
    if (const std::optional<QRect> shown = display.geometry(*window))
        screen.copy(*shown)
            .scaledToWidth(std::min(shown->width(), 800), Qt::SmoothTransformation)
            .save(QStringLiteral(ORBISK_SCREENSHOT_DIR "/program_monaco.png"));
    // The user gives the window another size and place, which the next start brings back.
    display.xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), *window, QStringLiteral("1200"),
                     QStringLiteral("760")});
    display.xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), *window, QStringLiteral("150"),
                     QStringLiteral("90")});
    const std::optional<QRect> placed = display.geometry(*window);
    ASSERT_TRUE(placed);
    first.terminate();
    EXPECT_EQ(Installation::finish(first), 0) << first.readAllStandardError().toStdString();
    const std::string log = installation.log();
    EXPECT_EQ(log.find("No such slot"), std::string::npos) << log;
    EXPECT_EQ(log.find("No such signal"), std::string::npos) << log;

    std::string settings = readFile(installation.userData() / "sfs_settings.xml");
    EXPECT_EQ(section(settings, "opened_sheets"), "monaco_vel");
    const std::string views = section(settings, "openedviewslist");
    EXPECT_EQ(std::count(views.begin(), views.end(), ','), 8) << "one map window: " << views;

    // A mark kept by the first run comes back with the map and its window.
    const std::string mark = "<position_mark><name>Harbour</name><map_id>monaco_vel</map_id><latitude>157448000"
                             "</latitude><longitude>26614000</longitude><zoom>2000</zoom><rotation>0</rotation>"
                             "</position_mark>";
    settings.insert(settings.find("</APP>"), mark);
    writeFile(installation.userData() / "sfs_settings.xml", settings);
    QProcess second;
    installation.start(second, {}, environment);
    ASSERT_TRUE(installation.waitForLog("map opened", second)) << installation.log();
    expectMap(waitForMap(display), "after a restart");
    const std::optional<QString> again = display.waitForWindow(QStringLiteral("^Orbisk"));
    ASSERT_TRUE(again);
    // The size as the user left it; where an X server without a window manager puts a window
    // back is the server's choice.
    const std::optional<QRect> restored = display.geometry(*again);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->size(), placed->size()) << "the window as large as the user left it";
    second.terminate();
    EXPECT_EQ(Installation::finish(second), 0);
    EXPECT_NE(installation.log().find("map opened over monaco_vel, restoring its views"), std::string::npos)
        << installation.log();
    settings = readFile(installation.userData() / "sfs_settings.xml");
    // The same window where it was, on the same centre; its width may settle a few pixels apart
    // once the input dock's panels have their sizes, and the scale with it.
    const QStringList before = QString::fromStdString(views).split(QLatin1Char(','));
    const QStringList after = QString::fromStdString(section(settings, "openedviewslist")).split(QLatin1Char(','));
    ASSERT_EQ(after.size(), before.size()) << section(settings, "openedviewslist");
    for (const int field : {0, 1, 2, 4, 5, 6, 8})
        EXPECT_EQ(after.at(field), before.at(field)) << "field " << field << ": " << views;
    EXPECT_NEAR(after.at(3).toInt(), before.at(3).toInt(), 16) << views;
    EXPECT_NEAR(after.at(7).toDouble(), before.at(7).toDouble(), before.at(7).toDouble() * 0.03) << views;
    EXPECT_NE(settings.find(mark), std::string::npos) << settings;

    // The atlas built anew from another extract holds none of the last run's sheets (here the
    // last run's are gone): its own map opens at the next start, where it begins.
    const std::string opened = "<opened_sheets>monaco_vel</opened_sheets>";
    ASSERT_NE(settings.find(opened), std::string::npos) << settings;
    settings.replace(settings.find(opened), opened.size(), "<opened_sheets>bulgaria_vel</opened_sheets>");
    writeFile(installation.userData() / "sfs_settings.xml", settings);
    QProcess third;
    installation.start(third, {}, environment);
    EXPECT_TRUE(installation.waitForLog("map opened over monaco_vel, at its default place", third)) << installation.log();
    expectMap(waitForMap(display), "on an atlas of another extract");
    third.terminate();
    EXPECT_EQ(Installation::finish(third), 0);
}

} // namespace
