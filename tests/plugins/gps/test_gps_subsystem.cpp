// The GPS subsystem made by its circuit: runs from a replayed journey and from a TCP/IP source,
// the tour it draws, the journey it saves, the watchdog, and what a stopped run leaves behind.

#include "plugins/gps/device_thread.h"
#include "plugins/gps/gps_subsystem.h"

#include "beacon/r_operator.h"
#include "ptolemaios/pixmap_data.h"
#include "ptolemaios/pixmap_loader.h"
#include "ptolemaios/pixmap_set.h"
#include "tests/device/loopback.h"
#include "tests/device/peer_end.h"
#include "tests/device/socat_pair.h"
#include "tests/plugins/gps/gps_fixture.h"

#include <QMessageBox>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace gps_subsystem_tests {

using gps_test::GpsFixture;
using gps_test::messages;
using gps_test::fileDialogs;
using gps_test::sentence;
using gps_test::spinUntil;

// Coordinates are whole thousandths of an arc second, so a degree is 3600 * 1000 units and an arc
// minute is 60000.
constexpr int kDegree = 3600000;

// 50 degrees 30 minutes south and 14 degrees 15 minutes east, with altitude and satellites but no
// speed, course or date; kRmc adds those for the same second.
const std::string kGga = sentence("GPGGA,120304.0,5030.0000,S,01415.0000,E,1,07,,250.0,M,,,,");
const std::string kRmc = sentence("GPRMC,120304.0,A,5030.0000,S,01415.0000,E,54.00,90.00,150326,,");
// One second later and 0.01 minute farther south, which is 0.01 * 60000 = 600 units of latitude.
const std::string kNextRmc = sentence("GPRMC,120305.0,A,5030.0100,S,01415.0000,E,54.00,90.00,150326,,");

// The name is fixed, so a second journey written for the same fixture goes to the same path. The
// path is returned as a string because the file dialog stub takes it in that form.
std::string writeJourney(const GpsFixture& fixture, const std::string& bytes)
{
    const auto path = fixture.dir() / "journey.nmea";
    orbisk::test::writeFile(path, bytes);
    return path.string();
}

// Longitude comes first, as in the map calls. Speed, course, date and time stay unset, and a test
// that depends on one of them has to set it.
gps::GpsData fixAt(int longitude, int latitude, unsigned state = gps::GpsData::FixValid)
{
    gps::GpsData fix;
    fix.setLongitude(longitude);
    fix.setLatitude(latitude);
    fix.setFixState(state);
    return fix;
}

TEST(GpsSubsystem, TheHeadPictureHoldsTheThreeHeadsTheTourSwitchesBetween)
{
    // Index 0 a position without direction, 1 standing still, 2 moving (turned along the course).
    ptolemaios::PixmapSet heads;
    // The loader is a temporary that fills the set while it is constructed; the pictures stay in
    // heads after it is gone.
    ptolemaios::PixmapLoader(heads, filedriver::FilePath(L"" ORBISK_SOURCE_DIR "/main/data/images/gps-vga.png"),
                             ptolemaios::pftDetect);
    // An assertion that ends the test, because the loop below indexes the set up to 2.
    ASSERT_EQ(heads.count(), 3);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(heads[index].size(), TmSize<int>(24, 24)) << index;
}

TEST(GpsSubsystem, IsCreatedOnlyUnderItsExactIdentifier)
{
    orbisk::test::TestApplication application;
    // The trailing blank shows that the comparison is exact and not by prefix.
    for (const char* id : {"gpssys", "GPSSYS ", "MPVSYS", ""})
        EXPECT_EQ(createSys(id, &application), nullptr) << id;
    bss::ASubsystem* made = createSys("GPSSYS", &application);
    EXPECT_NE(dynamic_cast<gps_qt::GpsSubsystem*>(made), nullptr);
    destroySys(made);
    destroySys(nullptr);
}

TEST(GpsSubsystem, AReplayDrawsTheTourAndEndsWithTheMessageAndTheViewTurnedBack)
{
    // The replay is accelerated so that the recorded second between the fixes does not slow the
    // test.
    GpsFixture fixture("<acceleratereplay>50</acceleratereplay><gpspositionsview>0</gpspositionsview>");
    ASSERT_NE(&fixture.gps(), nullptr);
    // Set before the start, so that the rotation 30 in the last map call proves that the view got
    // back the angle it had before the run.
    fixture.map().rotation = 30;
    fileDialogs().open = QString::fromStdString(writeJourney(fixture, kGga + kRmc + kNextRmc));
    // Both spies are connected before the start, otherwise the signal that reports the beginning
    // of the run would be missed and the counts below would be one short.
    QSignalSpy tracking(&fixture.gps(), SIGNAL(gpsTracking(bool)));
    QSignalSpy replaying(&fixture.gps(), SIGNAL(gpsTrackingFile(bool)));

    ASSERT_TRUE(fixture.gps().startFile());
    EXPECT_EQ(fileDialogs().captions, QStringList{"Select file to replay"});
    EXPECT_EQ(fixture.gps().trackingDeviceType(), device::DeviceTypeFile);
    bool on = false;
    fixture.gps().tracking(on);
    EXPECT_TRUE(on);
    // The same source again changes nothing.
    EXPECT_TRUE(fixture.gps().startFile());
    // Still one caption: the repeated start returned true without opening a second dialog.
    EXPECT_EQ(fileDialogs().captions.size(), 1);

    ASSERT_TRUE(spinUntil([] { return messages().shown.contains("All data replayed."); }));
    EXPECT_EQ(messages().shown, QStringList{"All data replayed."});
    // The tour is created and given its head, its length and its label offset between the two
    // setBlockState calls, before a position is drawn.
    const QStringList setUp = fixture.map().calls.mid(0, 9);
    EXPECT_EQ(setUp, QStringList({"setBlockState 33", "tourCreate 1", "tourSetParam 1 TourHeadFile=gps-vga.png",
                                  "tourSetParam 1 TourHeadIndex=1", "tourSetParam 1 TourHeadAngle=0",
                                  "tourSetParam 1 TourMaxPositions=100", "tourSetParam 1 TourLabelDifferenceX=8",
                                  "tourSetParam 1 TourLabelDifferenceY=8", "setBlockState 32"}));
    // South is negative: 50 * 3600000 + 30 * 60000 = 181800000, with the sign turned.
    const int south = -(50 * kDegree + 30 * 60000);
    // One move for each of the three sentences. The GGA and the RMC of the same second give the
    // same place, and the third lies 600 units farther south. The longitude is 14 * 3600000 + 15 *
    // 60000 = 51300000.
    EXPECT_EQ(fixture.map().callsStarting("tourMovePosition"),
              QStringList({QString("tourMovePosition 1 %1,%2 0 0 1").arg(51300000).arg(south),
                           QString("tourMovePosition 1 %1,%2 0 0 1").arg(51300000).arg(south),
                           QString("tourMovePosition 1 %1,%2 0 0 1").arg(51300000).arg(south - 600)}));
    // The tour goes first and the view is adapted after it. In that last call the rotation alone
    // carries a real value; position and zoom hold the largest int.
    EXPECT_EQ(fixture.map().calls.mid(fixture.map().calls.size() - 2),
              QStringList({"tourDelete 1", "adaptView 2147483647,2147483647 zoom 2147483647 rotation 30"}));
    // One signal for the start and one for the end, the second carrying false.
    EXPECT_EQ(tracking.size(), 2);
    EXPECT_EQ(tracking.at(1).at(0).toBool(), false);
    EXPECT_EQ(replaying.size(), 2);
    EXPECT_EQ(fixture.gps().deviceThread(), nullptr);
}

TEST(GpsSubsystem, ACancelledReplayOrAnUnreadableFileStartsNothingAndSaysNothing)
{
    GpsFixture fixture;
    // An empty name is what a cancelled dialog returns.
    fileDialogs().open.clear();
    EXPECT_FALSE(fixture.gps().startFile());
    fileDialogs().open = QString::fromStdString((fixture.dir() / "missing.nmea").string());
    EXPECT_FALSE(fixture.gps().startFile());
    // A condition that is never true makes this a plain wait of 50 ms, giving a late message the
    // chance to appear before its absence is checked.
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_EQ(fixture.gps().deviceThread(), nullptr);
    // The failed start never turned the view.
    EXPECT_TRUE(fixture.map().callsStarting("tourCreate").isEmpty());
}

TEST(GpsSubsystem, TheJourneyIsSavedAsTheNmeaOfEveryFixShown)
{
    GpsFixture fixture("<acceleratereplay>50</acceleratereplay>");
    fileDialogs().open = QString::fromStdString(writeJourney(fixture, kGga + kRmc));
    // The name has no extension; the subsystem adds .nmea, as the file read below shows.
    fileDialogs().save = QString::fromStdString((fixture.dir() / "trip").string());
    ASSERT_TRUE(fixture.gps().startFile());
    // Saving is switched on after the start but before the wait. The first fix still gets into the
    // file, because it has not been handled yet at this point.
    fixture.gps().setSaveToFile(true);
    EXPECT_TRUE(fixture.gps().savingJourney());
    ASSERT_TRUE(spinUntil([] { return messages().shown.contains("All data replayed."); }));
    // The end of the replay also ends the saving, without a call to setSaveToFile(false).
    EXPECT_FALSE(fixture.gps().savingJourney());

    // The GGA alone, then the GGA merged with the RMC of the same second.
    const std::string gga = "$GPGGA,120304.0,5030.0000,S,01415.0000,E,1,07,,250.000000,M,,,,,*23\r\n";
    // Each fix is written as a GGA and RMC pair made from the merged data, so two sentences read
    // give four written. In the first RMC speed, course and date are empty because the GGA did not
    // carry them; the second has them from the RMC. The altitude is printed with six decimals, so
    // the text differs from the input.
    EXPECT_EQ(orbisk::test::readFile(fixture.dir() / "trip.nmea"),
              gga + "$GPRMC,120304.0,A,5030.0000,S,01415.0000,E,,,,,*1D\r\n" + gga +
                  "$GPRMC,120304.0,A,5030.0000,S,01415.0000,E,54.00,90.00,150326,,*16\r\n");
}

TEST(GpsSubsystem, AJourneyNameWithADotIsKeptAndACancelledOneSavesNothing)
{
    GpsFixture fixture;
    // The dot in the name counts as an extension of its own, so .nmea must not be appended.
    fileDialogs().save = QString::fromStdString((fixture.dir() / "trip.log").string());
    fixture.gps().setSaveToFile(true);
    EXPECT_TRUE(fixture.gps().savingJourney());
    // Saving is ended before the file is looked for. No run was started, so the file exists
    // although no fix was shown.
    fixture.gps().setSaveToFile(false);
    EXPECT_TRUE(std::filesystem::exists(fixture.dir() / "trip.log"));
    EXPECT_FALSE(std::filesystem::exists(fixture.dir() / "trip.log.nmea"));

    fileDialogs().save.clear();
    fixture.gps().setSaveToFile(true);
    EXPECT_FALSE(fixture.gps().savingJourney());
    // A folder that does not exist cannot take the file: logged, nothing saved.
    fileDialogs().save = QString::fromStdString((fixture.dir() / "no" / "such" / "trip").string());
    // The dialog returns a name here, unlike the cancelled case above, but the file cannot be
    // created and saving has to stay off.
    fixture.gps().setSaveToFile(true);
    EXPECT_FALSE(fixture.gps().savingJourney());
}

// A server on the loopback address with the settings that lead to it. Tests declare it before the
// fixture, so it is destroyed after the fixture and the port stays open as long as the subsystem
// exists. A test that wants a silent receiver just never accepts the connection; the start
// succeeds all the same.
class TcpSource {
public:
    // The port is taken from the listener at the time of the call, so the text is valid for this
    // object alone. A disconnectTime of 0 leaves the watchdog off; automatically chooses between
    // disconnecting at once and asking first.
    std::string settings(int disconnectTime, bool automatically) const
    {
        return "<server_ip_name>127.0.0.1</server_ip_name><server_port>" + std::to_string(listener.port()) +
               "</server_port><disconnect_time>" + std::to_string(disconnectTime) +
               "</disconnect_time><disconnect_automatically>" + (automatically ? "1" : "0") +
               "</disconnect_automatically><gpspositionsview>0</gpspositionsview>";
    }
    LoopbackListener listener;
};

TEST(GpsSubsystem, ASilentReceiverIsQuestionedOncePerRun)
{
    TcpSource source;
    GpsFixture fixture(source.settings(1, false));
    // The answer is set before the run, because the stub has to give it the moment the question is
    // shown.
    messages().answer = QMessageBox::No;
    ASSERT_TRUE(fixture.gps().startTcpIp());
    EXPECT_TRUE(fixture.gps().watchdogRunning());
    const QString question = "There is no GPS data coming from the selected port. Disconnect?";
    // Nothing is ever sent, so the question can come from the watchdog alone.
    ASSERT_TRUE(spinUntil([&] { return messages().shown.contains(question); }));
    // Answered No: the run goes on and nobody asks again.
    spinUntil([] { return false; }, std::chrono::milliseconds(1500));
    // An exact list and not a contains, so a second question during the wait would fail the test.
    EXPECT_EQ(messages().shown, QStringList{question});
    EXPECT_EQ(fixture.gps().trackingDeviceType(), device::DeviceTypeTcpIp);

    // A new run asks again; Yes stops it.
    fixture.gps().stop();
    messages().answer = QMessageBox::Yes;
    ASSERT_TRUE(fixture.gps().startTcpIp());
    // The stub keeps the messages of the first run, hence two: one question per run.
    ASSERT_TRUE(spinUntil([&] { return messages().shown.size() == 2; }));
    // The answer Yes has already ended the run, so the thread is gone without a call to stop().
    EXPECT_EQ(fixture.gps().deviceThread(), nullptr);
}

TEST(GpsSubsystem, ASilentReceiverIsDisconnectedWithoutAskingWhenSoSet)
{
    TcpSource source;
    GpsFixture fixture(source.settings(1, true));
    ASSERT_TRUE(fixture.gps().startTcpIp());
    // There is no message to wait for in this mode, so the vanished thread is the sign of the
    // disconnection.
    ASSERT_TRUE(spinUntil([&] { return fixture.gps().deviceThread() == nullptr; }));
    EXPECT_TRUE(messages().shown.isEmpty());
}

TEST(GpsSubsystem, FixesOfALiveSourceKeepTheWatchdogQuiet)
{
    TcpSource source;
    GpsFixture fixture(source.settings(1, false));
    ASSERT_TRUE(fixture.gps().startTcpIp());
    // The test takes the server's side of the connection and plays the receiver.
    PeerEnd peer = source.listener.accept(10000);
    ASSERT_TRUE(peer.ready());
    // Eight fixes, 250 ms apart, last about two seconds. That is long enough for a watchdog set to
    // 1 to speak up if the fixes did not hold it back. The number is padded to two digits, giving
    // times from 120300 to 120307.
    for (int i = 0; i < 8; ++i) {
        peer.send(sentence(QString("GPRMC,1203%1.0,A,5030.0000,S,01415.0000,E,54.00,90.00,150326,,")
                               .arg(i, 2, 10, QChar('0'))
                               .toStdString()));
        spinUntil([] { return false; }, std::chrono::milliseconds(250));
    }
    EXPECT_TRUE(messages().shown.isEmpty());
    // Six moves are enough here, but the last known fix below has to be the eighth, 12:03:07.
    EXPECT_GE(fixture.map().callsStarting("tourMovePosition").size(), 6);
    gps::GpsData last;
    fixture.gps().lastKnownGpsData(last);
    EXPECT_EQ(last.time(), velm::Time(12, 3, 7));
}

TEST(GpsSubsystem, TheEndOfAStoppedReplayNeitherEndsNorMovesTheNextRun)
{
    TcpSource source;
    // The watchdog is off, so a question about the silent TCP/IP source cannot be mistaken for a
    // message of the replay.
    GpsFixture fixture(source.settings(0, false) + "<acceleratereplay>1</acceleratereplay>");
    std::string journey;
    for (int i = 0; i < 30; ++i)
        journey += sentence(QString("GPRMC,1203%1.0,A,5030.0000,S,01415.0000,E,54.00,90.00,150326,,")
                                .arg(i, 2, 10, QChar('0'))
                                .toStdString());
    // Thirty fixes a second apart keep the replay far from its end when the other source takes
    // over.
    fileDialogs().open = QString::fromStdString(writeJourney(fixture, journey));
    ASSERT_TRUE(fixture.gps().startFile());
    // Another source stops the replay, whose end and first fix are already queued.
    ASSERT_TRUE(fixture.gps().startTcpIp());
    // Counted after the switch and before events are processed again. If a fix queued by the
    // replay were still drawn, the number would grow during the wait.
    const int moves = static_cast<int>(fixture.map().callsStarting("tourMovePosition").size());
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(fixture.gps().trackingDeviceType(), device::DeviceTypeTcpIp);
    // An empty list also means that the late end of the replay did not show its closing message in
    // the new run.
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_EQ(fixture.map().callsStarting("tourMovePosition").size(), moves);
}

TEST(GpsSubsystem, ASourceWithoutSettingsWarnsAndOpensTheSettings)
{
    // The fixture gets neither a com nor a server_ip_name entry, so both starts fail before a
    // device is opened.
    GpsFixture fixture;
    QSignalSpy settingsAsked(&fixture.gps(), SIGNAL(openSettingsDlg(QString)));
    EXPECT_FALSE(fixture.gps().startCom());
    EXPECT_FALSE(fixture.gps().startTcpIp());
    EXPECT_EQ(messages().shown,
              QStringList({"There is no communication device selected.", "There is no TCP/IP server filled in."}));
    // One request for each failed start, both naming the GPS page.
    ASSERT_EQ(settingsAsked.size(), 2);
    EXPECT_EQ(settingsAsked.at(0).at(0).toString(), "GPS");
}

TEST(GpsSubsystem, AFailedConnectionIsReportedAndLeavesTheViewAlone)
{
    // Nobody listens on this port, so the connection is refused and the test need not wait for a
    // timeout.
    GpsFixture fixture("<server_ip_name>127.0.0.1</server_ip_name><server_port>" +
                       std::to_string(unusedLoopbackPort()) + "</server_port>");
    EXPECT_FALSE(fixture.gps().startTcpIp());
    EXPECT_EQ(messages().shown, QStringList{"Failed to connect to server 127.0.0.1"});
    EXPECT_TRUE(fixture.map().callsStarting("tourCreate").isEmpty());
    // Even the rotation holds the largest int here, unlike the 30 put back after a replay: no run
    // began, so there is no angle to restore.
    EXPECT_EQ(fixture.map().callsStarting("adaptView"),
              QStringList{"adaptView 2147483647,2147483647 zoom 2147483647 rotation 2147483647"});
}

TEST(GpsSubsystem, APortBeyondSixteenBitsIsNotUsed)
{
    // Cut to sixteen bits the value would become 70000 - 65536 = 4464, a port nobody asked for.
    // The start has to fail with the usual message.
    GpsFixture fixture("<server_ip_name>127.0.0.1</server_ip_name><server_port>70000</server_port>");
    EXPECT_FALSE(fixture.gps().startTcpIp());
    EXPECT_EQ(messages().shown, QStringList{"Failed to connect to server 127.0.0.1"});
}

TEST(GpsSubsystem, TheSerialSourceRunsOverAPseudoTerminalAndAnotherSourceStopsItFirst)
{
    SocatPair pair;
    if (!pair.ready())
        GTEST_SKIP() << "socat is not available";
    // The subsystem opens one end of the pair and the test writes to the other.
    GpsFixture fixture("<com>" + pair.first() + "</com><disconnect_time>0</disconnect_time>");
    ASSERT_TRUE(fixture.gps().startCom());
    // A disconnect_time of 0 means no watchdog, so a pause on the line never raises a question.
    EXPECT_FALSE(fixture.gps().watchdogRunning());
    gps_qt::DeviceThread* thread = fixture.gps().deviceThread();
    PeerEnd receiver = PeerEnd::terminal(pair.second());
    receiver.send(kRmc);
    ASSERT_TRUE(spinUntil([&] { return !fixture.map().callsStarting("tourMovePosition").isEmpty(); }));
    // Starting the running source again succeeds and keeps the same thread, which the unchanged
    // pointer shows.
    EXPECT_TRUE(fixture.gps().startCom());
    EXPECT_EQ(fixture.gps().deviceThread(), thread);

    fileDialogs().open = QString::fromStdString(writeJourney(fixture, kRmc + kNextRmc + kNextRmc));
    ASSERT_TRUE(fixture.gps().startFile());
    EXPECT_EQ(fixture.gps().trackingDeviceType(), device::DeviceTypeFile);
    // No events have run since startFile, so the replay cannot have ended yet; the one deletion
    // belongs to the tour of the serial run.
    EXPECT_EQ(fixture.map().callsStarting("tourDelete"), QStringList{"tourDelete 1"});
}

// --- the position on the map ------------------------------------------------------------------

class MapPosition : public ::testing::Test {
protected:
    // Centring off, so that only the head and the label follow the fixes.
    MapPosition() : fixture("<gpspositioncentered>0</gpspositioncentered>") {}

    // Hands the fix straight to the subsystem without a device and returns the head parameters it
    // set. The recorded calls are cleared first, so afterwards the map holds the calls of this fix
    // alone and a test can look at the others too.
    QStringList headAfter(const gps::GpsData& fix)
    {
        fixture.map().calls.clear();
        fixture.gps().centerMapToGPSPosition(&fix);
        QStringList head = fixture.map().callsStarting("tourSetParam 1 TourHead");
        return head;
    }

    GpsFixture fixture;
};

TEST_F(MapPosition, TheHeadFollowsTheStateSpeedAndCourseTurnedWithTheView)
{
    fixture.map().rotation = 30;
    gps::GpsData moving = fixAt(14 * kDegree, 50 * kDegree);
    moving.setSpeed(40);
    moving.setCourse(90);
    // The angle is course plus rotation of the view: 90 + 30 = 120.
    EXPECT_EQ(headAfter(moving), QStringList({"tourSetParam 1 TourHeadIndex=2", "tourSetParam 1 TourHeadAngle=120"}));
    gps::GpsData noCourse = moving;
    noCourse.setCourse(gps::GpsData::kNoCourse);
    // The speed is still 40, but without a course there is no direction to show, so the plain head
    // wins over the moving one.
    EXPECT_EQ(headAfter(noCourse), QStringList({"tourSetParam 1 TourHeadIndex=0", "tourSetParam 1 TourHeadAngle=0"}));
    gps::GpsData standing = moving;
    standing.setSpeed(0);
    // At speed 0 the course of 90 is ignored and the angle goes back to 0.
    EXPECT_EQ(headAfter(standing), QStringList({"tourSetParam 1 TourHeadIndex=1", "tourSetParam 1 TourHeadAngle=0"}));
    // An invalid fix with a coordinate is drawn, with the plain head.
    const gps::GpsData invalid = fixAt(14 * kDegree, 50 * kDegree, gps::GpsData::FixInvalid);
    EXPECT_EQ(headAfter(invalid), QStringList({"tourSetParam 1 TourHeadIndex=0", "tourSetParam 1 TourHeadAngle=0"}));
    EXPECT_EQ(fixture.map().callsStarting("tourMovePosition").size(), 1);
}

TEST_F(MapPosition, TheFourthFixInARowWithoutCoordinatesShowsTheStandingHead)
{
    // A default fix has no coordinates.
    const gps::GpsData none;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(headAfter(none).isEmpty()) << i;
    // The third such fix leaves just the pair of block calls, with no move and no change of the
    // head.
    EXPECT_EQ(fixture.map().calls, QStringList({"setBlockState 33", "setBlockState 32"}));
    EXPECT_EQ(headAfter(none), QStringList({"tourSetParam 1 TourHeadIndex=1", "tourSetParam 1 TourHeadAngle=0"}));
    // The fifth sets the head again; the change is not limited to the moment the count is reached.
    EXPECT_EQ(headAfter(none).size(), 2);
}

TEST(MapBoundary, AFixOutsideTheMapWarnsOncePerStayOutside)
{
    // The boundary runs from 0 to 36000000 on both axes, which is 10 degrees. The fix at 5 degrees
    // (18000000) lies inside, the one at longitude 20 (72000000) outside.
    GpsFixture fixture("<gpspositioncentered>0</gpspositioncentered>",
                       "<MPV><projection>Box</projection><conversion><id>Box</id><name>Box</name>"
                       "<recipe>[Miller(0.0)]</recipe><boundary>0,0,36000000,36000000</boundary></conversion></MPV>");
    const gps::GpsData inside = fixAt(5 * kDegree, 5 * kDegree);
    const gps::GpsData outside = fixAt(20 * kDegree, 5 * kDegree);
    const QString warning = "GPS data out of map boundaries";
    fixture.gps().centerMapToGPSPosition(&outside);
    EXPECT_EQ(messages().shown, QStringList{warning});
    fixture.gps().centerMapToGPSPosition(&outside);
    EXPECT_EQ(messages().shown.size(), 1);
    EXPECT_TRUE(fixture.map().callsStarting("tourMovePosition").isEmpty());
    // A fix inside arms the warning again, so the next one outside is reported a second time.
    fixture.gps().centerMapToGPSPosition(&inside);
    fixture.gps().centerMapToGPSPosition(&outside);
    EXPECT_EQ(messages().shown, QStringList({warning, warning}));
    // An invalid fix is shown without the test.
    const gps::GpsData invalidOutside = fixAt(20 * kDegree, 5 * kDegree, gps::GpsData::FixInvalid);
    fixture.gps().centerMapToGPSPosition(&invalidOutside);
    // One move for the inside fix and one for the invalid fix; the valid fixes outside were never
    // drawn.
    EXPECT_EQ(fixture.map().callsStarting("tourMovePosition").size(), 2);
}

TEST(MapCentring, StandingStillMovesTheViewOnlyWhenThePositionLeftIt)
{
    GpsFixture fixture("<gpspositioncentered>1</gpspositioncentered><rotatemap>0</rotatemap>");
    gps::GpsData fix = fixAt(14 * kDegree, 50 * kDegree);
    fix.setSpeed(0);
    fixture.gps().centerMapToGPSPosition(&fix);
    EXPECT_TRUE(fixture.map().callsStarting("adaptView").isEmpty());
    // The same fix is sent again, so the changed visibility is the one reason for the view to
    // move.
    fixture.map().pointVisible = false;
    fixture.gps().centerMapToGPSPosition(&fix);
    const QString at = QString("adaptView %1,%2").arg(14 * kDegree).arg(50 * kDegree);
    EXPECT_EQ(fixture.map().callsStarting("adaptView"), QStringList{at + " 40 1 1"});

    // Moving with rotation on: every fix, in the middle 60 %, below the centre, free to turn.
    fixture.gps().setRotateMap(true);
    fixture.map().calls.clear();
    fixture.map().pointVisible = true;
    fix.setSpeed(30);
    fixture.gps().centerMapToGPSPosition(&fix);
    EXPECT_EQ(fixture.map().callsStarting("adaptView"), QStringList{at + " 60 0 0"});
    beacon::ROperator settings(fixture.settings(), L"/GPS");
    // The setting began as 0 and the fallback is 0 as well, so a 1 shows that setRotateMap wrote
    // its choice to the settings.
    EXPECT_EQ(settings.read(L"rotatemap", 0, std::nothrow), 1);
}

TEST(GpsLabel, ShowsWhatTheSettingsAskForInOrder)
{
    GpsFixture fixture("<showaltitude>1</showaltitude><showtime>1</showtime><showdate>1</showdate>"
                       "<showspeed>1</showspeed><showcourse>1</showcourse><showsatellitescount>1</showsatellitescount>");
    // A fixed offset of one hour instead of the system's rules, so the expected time does not
    // depend on the machine's time zone.
    velm::DateTime::m_timeLocal2UtcSeconds = 3600;
    gps::GpsData fix = fixAt(14 * kDegree, 50 * kDegree);
    fix.setTime(velm::Time(12, 3, 4));
    // No valid date so far: the time is an item of its own.
    EXPECT_EQ(fixture.gps().gpsPositionLabel(fix), QLocale::system().toString(QTime(12, 3, 4), QLocale::ShortFormat));
    // With a date the time can be converted to local time: 12:03:04 plus 3600 seconds is shown as
    // 13:03:04, on one line with the date.
    fix.setDate(velm::Date(2026, 3, 15));
    fix.setAltitude(250);
    fix.setSpeed(100);
    fix.setCourse(90);
    fix.setSatellites(7);
    const QLocale locale = QLocale::system();
    EXPECT_EQ(fixture.gps().gpsPositionLabel(fix),
              "250 m\n" + locale.toString(QDate(2026, 3, 15), QLocale::ShortFormat) + ", " +
                  locale.toString(QTime(13, 3, 4), QLocale::ShortFormat) + "\n100 km/h\nCourse: 90\u00B0\n" +
                  "Satellites: 7");
    // The offset is static and would otherwise carry over into later tests in the same process.
    velm::DateTime::m_timeLocal2UtcSeconds = velm::DateTime::kSystemRules;
}

} // namespace gps_subsystem_tests

namespace gps_subsystem_tests {

TEST(MapCentring, AUserMoveThatLosesThePositionSwitchesCentringOff)
{
    GpsFixture fixture("<gpspositionsview>0</gpspositionsview><rotatemap>1</rotatemap>");
    std::string journey;
    for (int i = 0; i < 40; ++i)
        journey += sentence(QString("GPRMC,1203%1.0,A,5030.0000,S,01415.0000,E,54.00,90.00,150326,,")
                                .arg(i, 2, 10, QChar('0'))
                                .toStdString());
    fileDialogs().open = QString::fromStdString(writeJourney(fixture, journey));
    ASSERT_TRUE(fixture.gps().startFile());
    ASSERT_TRUE(spinUntil([&] { return !fixture.map().callsStarting("tourMovePosition").isEmpty(); }));
    // The position must be known before the touches, hence the wait above. The pause then keeps
    // further fixes from moving the view in between.
    fixture.gps().pauseReplay();
    QSignalSpy centring(&fixture.gps(), SIGNAL(centerGPSPositionChanged(bool)));
    QSignalSpy rotating(&fixture.gps(), SIGNAL(mapRotatingChanged(bool)));
    // The signal passes a bare pointer to nine values; the first is the reason for the change.
    int touch[9] = {2, 0, 0, 0, 30, 0, 0, 0, 30};

    // A change the subsystem asked for itself (reason 2) changes nothing.
    fixture.map().pointVisible = false;
    emit fixture.map().viewTouched(touch);
    EXPECT_TRUE(centring.isEmpty());

    // The user moved the view without turning it, and the position is out of sight.
    touch[0] = 1;
    emit fixture.map().viewTouched(touch);
    ASSERT_EQ(centring.size(), 1);
    EXPECT_FALSE(centring.at(0).at(0).toBool());
    EXPECT_FALSE(fixture.gps().centerGpsPosition());
    // Switching centring off takes the rotation of the map with it, reported by its own signal.
    ASSERT_EQ(rotating.size(), 1);
    EXPECT_FALSE(rotating.at(0).at(0).toBool());

    // With the automatic turn-off disabled the user's moves are left alone.
    fixture.gps().setCenterGPSPosition(true);
    fixture.gps().disableAutomaticCenterTurnOff();
    // The position is still out of sight and the touch is the one that switched centring off
    // before, so the disabled turn-off alone makes the difference.
    emit fixture.map().viewTouched(touch);
    EXPECT_TRUE(fixture.gps().centerGpsPosition());
}

} // namespace gps_subsystem_tests
