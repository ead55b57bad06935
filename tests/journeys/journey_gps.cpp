// GPS: a journey saved as NMEA replayed from the GPS menu, and a receiver on a serial line (one end
// of a socat pair) chosen in the GPS settings: the map follows the own position from fix to fix and
// the positions list shows the fixes.

#include "tests/journeys/journey.h"
#include "tests/device/peer_end.h"
#include "tests/device/socat_pair.h"
#include "tests/journeys/map_view.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

using namespace orbisk::journeys;

namespace {

struct Fix {
    double latitude;
    double longitude;
};

// Positions in the sample atlas, north and east.
constexpr Fix kReplayed[] = {{43.7350, 7.4200}, {43.7375, 7.4230}, {43.7400, 7.4260}, {43.7420, 7.4290}};

// A receiver on the line, south-west of where the replay ended.
constexpr Fix kLive[] = {{43.7380, 7.4230}, {43.7350, 7.4190}, {43.7320, 7.4160}, {43.7300, 7.4140}};

// "4344.1000" from 43.735: degrees and decimal minutes, as a receiver writes them.
std::string nmeaAngle(double degrees, int width)
{
    const int whole = int(degrees);
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%07.4f", width, whole, (degrees - whole) * 60.0);
    return text;
}

// An RMC sentence with its checksum: a valid fix at the position, moving at ten knots.
std::string rmc(const Fix& fix, int second)
{
    char clock[16];
    std::snprintf(clock, sizeof clock, "1203%02d.00", second);
    const std::string body = "GPRMC," + std::string(clock) + ",A," + nmeaAngle(fix.latitude, 2) + ",N," +
                             nmeaAngle(fix.longitude, 3) + ",E,10.0,45.0,151226,,";
    unsigned char sum = 0;
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// How long a person watches the map catch up with a fix before calling it lost: the program redraws
// the map at each fix, which a busy machine makes slow.
constexpr int kFollowMs = 90000;

// The map keeps the fix in view ahead of its travel, not at its very centre.
void expectMapAt(Journey& journey, const Fix& fix, const QString& what)
{
    check(Screen::waitUntil([&] { return mapPosition(journey).near(fix.latitude, fix.longitude, 0.005); }, kFollowMs),
          QStringLiteral("the map did not follow %1 to %2, %3: %4")
              .arg(what).arg(fix.latitude).arg(fix.longitude).arg(mapPosition(journey).text));
}

// The rows of the GPS positions list, newest first.
std::vector<Row> positions(const Screen& screen)
{
    return screen.waitFor(named(QStringLiteral("m_pGpsPositionsTreeWidget")), QStringLiteral("the GPS positions list")).rows;
}

// Types the line's name into the GPS settings' port and reads it back before Ok. Keys that come
// before the new settings window has the keyboard go elsewhere, and with no port the program
// starts nothing: a person clicks into the field, again if the first click only brought the window
// forward, and types once it has the keyboard.
void choosePort(Screen& screen, const QString& name)
{
    const Match port = named(QStringLiteral("m_pPortComboBox"));
    Widget field = screen.waitFor(port, QStringLiteral("the GPS settings' port"));
    if (field.text == name)
        return;
    const auto editingPort = [&] {
        return screen.find([&](const Widget& w) {
            return w.focus && w.is(QStringLiteral("QLineEdit")) && field.rect.contains(w.rect);
        }).has_value();
    };
    for (int attempt = 0; !editingPort(); ++attempt) {
        check(attempt < 3, QStringLiteral("the GPS settings' port does not take the keyboard"));
        screen.click(field.rect.topLeft() + QPoint(field.rect.width() / 3, field.rect.height() / 2));
        if (Screen::waitUntil(editingPort))
            break;
        field = screen.waitFor(port, QStringLiteral("the GPS settings' port"));
    }
    screen.key(QStringLiteral("ctrl+a"));
    screen.typeInField(name);
    check(Screen::waitUntil([&] {
        const std::optional<Widget> now = screen.find(port);
        return now && now->text == name;
    }), QStringLiteral("the GPS settings' port reads \"%1\" instead of \"%2\"").arg(screen.waitFor(port, QStringLiteral("the GPS settings' port")).text, name));
}

TEST(Journey, Gps)
{
    Journey journey(QStringLiteral("gps"));
    Screen& screen = journey.screen();
    travel(journey, [&] {
        journey.step(QStringLiteral("start the program on the sample atlas"), [&] { journey.start(); });
        journey.step(QStringLiteral("GPS > Replay journey...: the map follows the file's positions"), [&] {
            // Close in, so that the fixes lie far apart on the map and it must move to keep them in view.
            screen.wheel(journey.mapView().centre(), 7, true);
            // The map redraws at each click of the wheel; the window answers again once it is done.
            check(Screen::waitUntil([&] {
                const std::optional<Widget> window = screen.find(ofClass(QStringLiteral("tavila::TavilaMainWindow")));
                return window && mapPosition(window->title).valid && mapPosition(window->title).scale < 8000;
            }, 60000), QStringLiteral("the wheel did not zoom in"));
            settledPosition(journey);
            std::string file;
            for (std::size_t i = 0; i < std::size(kReplayed); ++i)
                file += rmc(kReplayed[i], int(i));
            const std::filesystem::path path = journey.temporary() / "journey.nmea";
            orbisk::test::writeFile(path, file);
            screen.menu({QStringLiteral("GPS"), QStringLiteral("Replay journey...")});
            screen.chooseFile(QString::fromStdString(path.string()));
            expectMapAt(journey, kReplayed[std::size(kReplayed) - 1], QStringLiteral("the replay"));
            const Widget box = screen.waitFor(
                [](const Widget& w) { return w.is(QStringLiteral("QMessageBox")) && w.text.contains(QStringLiteral("All data replayed")); },
                QStringLiteral("the box \"All data replayed.\""));
            screen.press(QStringLiteral("OK"), box.title);
            const std::vector<Row> rows = positions(screen);
            check(!rows.empty() && rows.front().holds(QStringLiteral("YES")),
                  QStringLiteral("the GPS positions list does not show the replayed fixes"));
        });
        journey.step(QStringLiteral("GPS > Track GPS receiver: the port chosen in the GPS settings, the map follows the receiver"), [&] {
            SocatPair pair;
            check(pair.ready(), QStringLiteral("socat made no pseudo-terminal pair (\"./setup.sh test\" installs it)"));
            screen.menu({QStringLiteral("GPS"), QStringLiteral("Track GPS receiver")});
            // No port is chosen yet: the program says so and opens its GPS settings.
            const Widget box = screen.waitFor(
                [](const Widget& w) { return w.is(QStringLiteral("QMessageBox")) && w.text.contains(QStringLiteral("no communication device")); },
                QStringLiteral("the box \"There is no communication device selected.\""));
            screen.press(QStringLiteral("OK"), box.title);
            // The port list offers the machine's serial ports; a person types the line's name.
            choosePort(screen, QString::fromStdString(pair.first()));
            screen.click(screen.waitFor(named(QStringLiteral("m_pOkButton")), QStringLiteral("the settings' Ok button")));
            screen.waitForNone(named(QStringLiteral("m_pPortComboBox")), QStringLiteral("the GPS settings"));
            PeerEnd receiver = PeerEnd::terminal(pair.second());
            check(receiver.ready(), QStringLiteral("the receiver's end of the line does not open"));
            // A receiver sends a fix each second, the last one again while it stands; the map
            // follows from the first one read.
            const Fix& last = kLive[std::size(kLive) - 1];
            int sent = 0;
            QElapsedTimer second;
            check(Screen::waitUntil([&] {
                if (sent == 0 || second.elapsed() >= 1000) {
                    receiver.send(rmc(kLive[std::min<std::size_t>(sent, std::size(kLive) - 1)], 30 + sent % 30));
                    second.start();
                    ++sent;
                }
                return sent >= int(std::size(kLive)) && mapPosition(journey).near(last.latitude, last.longitude, 0.005);
            }, kFollowMs), QStringLiteral("the map did not follow the receiver to %1, %2: %3")
                               .arg(last.latitude).arg(last.longitude).arg(mapPosition(journey).text));
            journey.keepScreen(QStringLiteral("live_receiver"));
            screen.menu({QStringLiteral("GPS"), QStringLiteral("Stop GPS")});
        });
        journey.step(QStringLiteral("quit"), [&] { journey.quit(); });
    });
}

} // namespace
