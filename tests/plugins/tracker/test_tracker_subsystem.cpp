// The tracker subsystem made through its library's export: its identifier, the plug-ins it finds
// in its folder, the "/TRACKER" settings it applies, and what it leaves in the settings when it
// is freed.

#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_history_dlg.h"
#include "plugins/tracker/vehicles_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "bss/document_check.h"
#include "tests/common/log_capture.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "thd_velm/tracking_hardware_velm.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using tracker::TrackerSubsystem;
using tracker_test::TrackerFixture;

// Keeps the order in which the subsystem holds its hardware, so comparing the whole vector also
// catches an extra, a doubled or a misplaced entry.
std::vector<std::wstring> hardwareNames(const TrackerSubsystem& subsystem)
{
    std::vector<std::wstring> names;
    for (const thd::ATrackingHardware* hardware : subsystem.trackingHardwares())
        names.push_back(hardware->name());
    return names;
}

// Keeps the subsystem's order too, which matters to the tests: the built-in "default" reporter is
// expected after those from plug-ins.
QStringList reporterIds(const TrackerSubsystem& subsystem)
{
    QStringList ids;
    for (const reporter::AReporter* reporter : subsystem.reporters())
        ids.append(reporter->reportId());
    return ids;
}

} // namespace

// Calls the library's export directly with a wrong case, a trailing space, another identifier, an
// empty one and a null one. Each must give null rather than a subsystem or a crash.
TEST(TrackerSubsystem, IsCreatedOnlyUnderItsExactIdentifier)
{
    TrackerFixture fixture;
    // The cast gives the null the same type as the literals; a bare nullptr would keep the
    // compiler from finding one element type for the list.
    for (const char* id : {"trackersys", "TRACKERSYS ", "SCHEDULERSYS", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(createSys(id, &fixture.application()), nullptr) << (id ? id : "null");
    // The right identifier is not enough either: without an application nothing is made.
    EXPECT_EQ(createSys("TRACKERSYS", nullptr), nullptr);
    fixture.create();
    EXPECT_NE(fixture.subsystem(), nullptr);
    // Freeing a null subsystem has to be harmless; the check is simply that the call returns.
    destroySys(nullptr);
}

TEST(TrackerSubsystem, LoadsTheHardwareAndReportPluginsOfItsFolderAndSkipsFilesThatAreNone)
{
    TrackerFixture fixture;
    // The files are put in place before create(), because the plug-ins are already expected to be
    // loaded when it returns, without start().
    fixture.installPlugin("fakeTrackingUnit", "thdFake.so");
    // Both files bear the "thd" prefix and neither is a library. The log is expected to name the
    // .txt file as well, so it is not passed over in silence.
    fixture.writePluginFolderFile("thdJunk.so", "not a library at all");
    fixture.writePluginFolderFile("thdNotes.txt", "neither");
    fixture.installPlugin("fakeReportWriter", "rptFake.so");
    // A library without the export its name promises.
    fixture.installPlugin("fakeReportWriter", "thdReportsOnly.so");
    // Has to be listening before create(), during which the skipped files are logged.
    LogCapture log;

    TrackerSubsystem& subsystem = fixture.create();
    EXPECT_EQ(hardwareNames(subsystem), std::vector<std::wstring>{L"Fake"});
    // The plug-in's reporter comes first and the built-in one last; each file that was skipped
    // must leave no entry behind.
    EXPECT_EQ(reporterIds(subsystem), (QStringList{"fake", "default"}));
    const std::string logged = log.text();
    EXPECT_NE(logged.find("thdJunk.so' skipped"), std::string::npos) << logged;
    EXPECT_NE(logged.find("thdNotes.txt' skipped"), std::string::npos) << logged;
    // This file is a real library, so it fails at a later point than the junk does: the export
    // looked for under its prefix is absent, and the log says which one.
    EXPECT_NE(logged.find("thdReportsOnly.so' skipped: no createTHDClass"), std::string::npos) << logged;
}

TEST(TrackerSubsystem, AnEmptyFolderGivesNoHardwareAndOnlyTheBuiltInReporter)
{
    TrackerFixture fixture;
    TrackerSubsystem& subsystem = fixture.create();
    EXPECT_TRUE(subsystem.trackingHardwares().empty());
    EXPECT_EQ(reporterIds(subsystem), QStringList{"default"});
    // The built-in reporter is the last in the list, and here also the only one, so back() reaches
    // it.
    const std::vector<std::wstring> reports = subsystem.reporters().back()->reports();
    EXPECT_EQ(reports,
              (std::vector<std::wstring>{L"CSV report", L"Default report - text", L"Detailed report - text"}));
}

TEST(TrackerSubsystem, EmptyTrackerSettingsGiveTheDefaults)
{
    TrackerFixture fixture;
    TrackerSubsystem& subsystem = fixture.start();
    const vehicles::JourneySeparator& journeys = subsystem.journeySeparator();
    EXPECT_EQ(journeys.secondsToSeparateJourneys(), 300u);
    EXPECT_EQ(journeys.minJourneyMeters(), 500u);
    EXPECT_EQ(journeys.minJourneySeconds(), 60u);
    EXPECT_EQ(journeys.journeyIndicatorInputNumber(), 0u);
    EXPECT_TRUE(journeys.inputOnWhenJourney());
    EXPECT_EQ(journeys.privateJourneyIndicatorInputNumber(), 0u);
    EXPECT_FALSE(subsystem.clearHistoryAfterDownload());

    const device::ComIoParams com = subsystem.comConnectionParams();
    EXPECT_EQ(com.portName, L"");
    EXPECT_EQ(com.baudRate, 38400u);
    EXPECT_EQ(com.byteSize, 8u);
    EXPECT_EQ(com.parity, 0u);
    // A code rather than a count: with the same empty settings the settings page shows "1 stop
    // bit" for it.
    EXPECT_EQ(com.stopBits, 0u);
    EXPECT_EQ(com.readTimeout, 0u);
    EXPECT_TRUE(subsystem.modemConnectionParams().toneDialing);
    const device::TcpIpIoParams tcpIp = subsystem.tcpIpConnectionParams();
    EXPECT_EQ(tcpIp.hostName, "");
    EXPECT_EQ(tcpIp.port, 0u);
    EXPECT_TRUE(tcpIp.password.empty());

    EXPECT_EQ(subsystem.defaultCommunicationDeviceType(), device::DeviceTypeTcpIp);
    // The setting was absent, yet after the start it is there: the subsystem writes back the
    // device it fell back to.
    EXPECT_EQ(fixture.trackerValue(L"default_communication_device"), L"tcpip");
    EXPECT_EQ(subsystem.reconnectAttempts(), 2u);
    EXPECT_EQ(subsystem.disconnectTime(), 0u);
    EXPECT_EQ(subsystem.nearestObjectsDistance(), 100u);
    EXPECT_FALSE(subsystem.hasAdministratorPassword());
}

// A vehicles file that is damaged, or far larger than any the program writes, is named in plain
// words (which file, which line, what becomes of it) rather than as an application error; it is
// not read, it stays as it is, and the start goes on with the default vehicles.
TEST(TrackerSubsystem, AVehiclesFileThatCannotBeReadIsSaidInWordsAndKept)
{
    const struct {
        const char* name;
        std::string content;
        std::uintmax_t size; // 0: as written; else the file is made that large (sparse)
        const char* words;
    } cases[] = {
        {"damaged", "<?xml version=\"1.0\"?>\n<vehicles>\n<vehicle></veh>\n</vehicles>\n", 0, "is damaged at line 3"},
        {"too large", "<?xml version=\"1.0\"?>\n<vehicles><vehicle name=\"", bss::kLargestDocument + 1,
         "is too large to read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument supplies the default vehicles. Neither broken file names a vehicle
        // "Default", so finding it after the start shows that these were used instead.
        TrackerFixture fixture("", "<max_vehicle_id>1</max_vehicle_id>\n<vehicle><id>1</id><name>/Default</name>"
                                   "</vehicle>\n");
        const std::filesystem::path file = fixture.folder() / "user" / "settings.veh";
        // Written before start(), which is when the vehicles file is read.
        orbisk::test::writeFile(file, c.content);
        // Growing a file this way fills the new part with zero bytes, and where the file system
        // supports sparse files it takes hardly any disk space.
        if (c.size > 0)
            std::filesystem::resize_file(file, c.size);
        LogCapture log;
        TrackerSubsystem& subsystem = fixture.start();
        EXPECT_TRUE(subsystem.vehiclesManager()->vehicleExists(L"Default"));
        const QString path = QString::fromStdString(file.string());
        // Comparing with a list of one item also proves that no second message was shown. The path
        // fills %1 in both places and the words fill %2; given in one call, they are put in
        // together, so a percent sign within the path would not be taken for a placeholder.
        EXPECT_EQ(tracker_test::shownMessages(),
                  QStringList{QStringLiteral("Orbisk|Your vehicles file %1 %2.\n\nIt is kept as it is, and Orbisk "
                                             "starts with the default vehicles; they are saved to %1.recovered.")
                                  .arg(path, QLatin1String(c.words))});
        // This word in the log would mean that the trouble had been reported as an exception
        // instead of being dealt with by the message above.
        EXPECT_EQ(log.text().find("caught"), std::string::npos) << log.text();
        // The tracker is stopped before the file is examined, so that a save made while stopping
        // would be noticed too.
        fixture.stop();
        EXPECT_EQ(std::filesystem::file_size(file), c.size > 0 ? c.size : c.content.size());
        // Only the beginning is compared, since the enlarged file goes on with filler; its full
        // length was checked just above.
        EXPECT_EQ(orbisk::test::readFile(file).substr(0, c.content.size()), c.content);
    }
}

TEST(TrackerSubsystem, SettingsAreAppliedAsWritten)
{
    // Scrambled with the table now in force. The settings below name no table of their own, so the
    // tracker must be able to open this text again.
    const QString scrambledSecret = TrackerSubsystem::passwordScramble(QStringLiteral("s3cret"));
    // The values differ from the defaults wherever a default would hide a setting that was not
    // read, for example 600 seconds instead of 300 and port 4200 instead of 0.
    TrackerFixture fixture("<journey_separation>600</journey_separation><journey_input_indicator>2"
                           "</journey_input_indicator><journey_input_status>0</journey_input_status>"
                           "<private_journey_hide>0</private_journey_hide><private_journey_input>1"
                           "</private_journey_input><journey_min_distance>0</journey_min_distance>"
                           "<clear_history_after_download>1</clear_history_after_download>"
                           "<default_communication_device>modem</default_communication_device>"
                           "<reconnect_attempts>0</reconnect_attempts><disconnect_time>30</disconnect_time>"
                           "<com>ttyUSB0</com><baudrate>9600</baudrate><parity>2</parity><modem>Office</modem>"
                           "<dialing_tone>0</dialing_tone><server_ip_name>gprs.example</server_ip_name>"
                           "<server_port>4200</server_port><server_user_name>fleet</server_user_name>"
                           "<server_password>1,2,,3</server_password><nearest_objects_distance>250"
                           "</nearest_objects_distance><private_journey_settings>" +
                           scrambledSecret.toStdString() + "</private_journey_settings>");
    TrackerSubsystem& subsystem = fixture.start();
    const vehicles::JourneySeparator& journeys = subsystem.journeySeparator();
    EXPECT_EQ(journeys.secondsToSeparateJourneys(), 600u);
    EXPECT_EQ(journeys.journeyIndicatorInputNumber(), 2u);
    EXPECT_FALSE(journeys.inputOnWhenJourney());
    // The private-journey input is read only while private journeys are hidden.
    EXPECT_EQ(journeys.privateJourneyIndicatorInputNumber(), 0u);
    // A stored 0 is a value in its own right and must not be replaced by the default of 500; the
    // same goes for the reconnect attempts below, whose default is 2.
    EXPECT_EQ(journeys.minJourneyMeters(), 0u);
    EXPECT_TRUE(subsystem.clearHistoryAfterDownload());
    EXPECT_EQ(subsystem.defaultCommunicationDeviceType(), device::DeviceTypeModem);
    EXPECT_EQ(subsystem.reconnectAttempts(), 0u);
    EXPECT_EQ(subsystem.disconnectTime(), 30u);
    EXPECT_EQ(subsystem.comConnectionParams().portName, L"ttyUSB0");
    EXPECT_EQ(subsystem.comConnectionParams().baudRate, 9600u);
    EXPECT_EQ(subsystem.comConnectionParams().parity, 2u);
    EXPECT_EQ(subsystem.modemConnectionParams().modemName, L"Office");
    EXPECT_FALSE(subsystem.modemConnectionParams().toneDialing);
    const device::TcpIpIoParams tcpIp = subsystem.tcpIpConnectionParams();
    EXPECT_EQ(tcpIp.hostName, "gprs.example");
    EXPECT_EQ(tcpIp.port, 4200u);
    EXPECT_EQ(tcpIp.userName, "fleet");
    // The stored text is "1,2,,3". The empty piece between the two commas is left out rather than
    // read as a zero byte, so three bytes remain, and they are handed on as stored.
    EXPECT_EQ(tcpIp.password, (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(subsystem.nearestObjectsDistance(), 250u);
    // The older scrambled form of the administrator password still opens.
    EXPECT_TRUE(subsystem.administratorPasswordCheck(QStringLiteral("s3cret")));
}

TEST(TrackerSubsystem, TheDefaultDeviceFollowsTheSettingAndAnUnknownOneBecomesTcpIp)
{
    // The names are matched by exact case: "com" selects the serial port, while "COM" counts as
    // unknown, falls back to TCP/IP and is overwritten with "tcpip" in the settings.
    const struct {
        const char* stored;
        device::DeviceType type;
        const wchar_t* written;
    } rows[] = {
        {"com", device::DeviceTypeCom, L"com"},
        {"modem", device::DeviceTypeModem, L"modem"},
        {"tcpip", device::DeviceTypeTcpIp, L"tcpip"},
        {"COM", device::DeviceTypeTcpIp, L"tcpip"},
        {"", device::DeviceTypeTcpIp, L"tcpip"},
    };
    for (const auto& row : rows) {
        TrackerFixture fixture(std::string("<default_communication_device>") + row.stored +
                               "</default_communication_device>");
        // Created but not started, so that the spies can be attached before the settings are
        // applied by hand below.
        TrackerSubsystem& subsystem = fixture.create();
        QSignalSpy com(&subsystem, &TrackerSubsystem::setCommunicationDeviceCOMSelected);
        QSignalSpy modem(&subsystem, &TrackerSubsystem::setCommunicationDeviceModemSelected);
        QSignalSpy tcpIp(&subsystem, &TrackerSubsystem::setCommunicationDeviceTcpIpSelected);
        subsystem.xmlDocumentsChanged(false, true, false);
        EXPECT_EQ(subsystem.defaultCommunicationDeviceType(), row.type) << row.stored;
        EXPECT_EQ(fixture.trackerValue(L"default_communication_device"), row.written) << row.stored;
        // The sum lets through exactly one signal among the three, so a device announced twice, or
        // two announced together, fails. Which device it is has been checked by the type above.
        EXPECT_EQ(com.count() + modem.count() + tcpIp.count(), 1) << row.stored;
    }
}

TEST(TrackerSubsystem, PasswordsAreStoredAsScrambledDecimalBytes)
{
    // An empty password stays empty both ways, so having no password is not stored as some
    // scrambled text.
    EXPECT_EQ(TrackerSubsystem::passwordScramble(QString()), QString());
    EXPECT_EQ(TrackerSubsystem::passwordUnscramble(QString()), QString());
    const QString stored = TrackerSubsystem::passwordScramble(QStringLiteral("Fleet42"));
    // One decimal number for each of the seven characters, separated by commas.
    EXPECT_EQ(stored.split(',').size(), 7);
    // These are the plain character codes of "Fleet42", from 70 for F to 50 for 2; the stored form
    // must not be just those.
    EXPECT_NE(stored, QStringLiteral("70,108,101,101,116,52,50"));
    EXPECT_EQ(TrackerSubsystem::passwordUnscramble(stored), QStringLiteral("Fleet42"));
}

TEST(TrackerSubsystem, TheScramblersTableIsASettingOfTheInstallation)
{
    // The table belongs to the device class and not to one tracker, so it outlives the fixture
    // below. It is kept here to be put back, or later tests in the same run would scramble with
    // the wrong one.
    const std::vector<unsigned char> standard = device::ATcpIpDevice::scrambleKey();
    const QString usual = TrackerSubsystem::passwordScramble(QStringLiteral("AB"));
    {
        TrackerFixture fixture("<scramble_key>1,2</scramble_key>");
        fixture.start();
        // The codes of A and B are 65 and 66. With the table entries 1 and 2 both come out as 64,
        // which shows that each position takes its own entry: one entry used for both letters
        // would give two different numbers.
        EXPECT_EQ(TrackerSubsystem::passwordScramble(QStringLiteral("AB")), QStringLiteral("64,64"));
    }
    // Stopping the tracker is not relied on to restore the table, so it is put back by hand before
    // the next one starts.
    device::ATcpIpDevice::setScrambleKey(standard);
    TrackerFixture fixture;
    fixture.start();
    // A tracker whose settings name no table must leave the usual result as it was before.
    EXPECT_EQ(TrackerSubsystem::passwordScramble(QStringLiteral("AB")), usual);
}

TEST(TrackerSubsystem, FreeWritesWhichOutputDocksAreShown)
{
    TrackerFixture fixture;
    TrackerSubsystem& subsystem = fixture.start();
    // The docks have to exist after the start, otherwise the values written at the end would say
    // nothing about hiding.
    ASSERT_NE(subsystem.vehiclesDlg(), nullptr);
    ASSERT_NE(subsystem.vehicleHistoryDlg(), nullptr);
    subsystem.hideConnectionTerminal();
    // The visibility is written when the subsystem is freed, so the settings are read after this;
    // the fixture still gives access to them then.
    fixture.stop();
    // Without the three values all three docks were shown; one was hidden since.
    EXPECT_EQ(fixture.trackerValue(L"vehicle_history_visible"), L"1");
    EXPECT_EQ(fixture.trackerValue(L"communication_terminal_visible"), L"0");
    EXPECT_EQ(fixture.trackerValue(L"remote_communication_visible"), L"1");
    // No built-in unit is installed in this test, so there is no news id to write and the value
    // stays empty.
    EXPECT_EQ(fixture.trackerValue(L"vtu_last_news_id"), L"");
}

TEST(TrackerSubsystem, ADockThatIsClosedIsForgottenAndCountsAsHidden)
{
    // One dock is hidden from the start by its setting, to be told apart from the one that is
    // deleted later.
    TrackerFixture fixture("<remote_communication_visible>0</remote_communication_visible>");
    TrackerSubsystem& subsystem = fixture.start();
    // Attached before the docks are deleted, since the signal comes as the vehicles dock goes.
    QSignalSpy vehiclesDock(&subsystem, &TrackerSubsystem::isVehiclesDlg);
    delete subsystem.vehicleHistoryDlg();
    delete subsystem.vehiclesDlg();
    // The subsystem must have dropped its pointers by now; a stale one would be used again when it
    // is freed.
    EXPECT_EQ(subsystem.vehicleHistoryDlg(), nullptr);
    EXPECT_EQ(subsystem.vehiclesDlg(), nullptr);
    // Stops here if no signal came, because the next line reads the first record.
    ASSERT_EQ(vehiclesDock.count(), 1);
    EXPECT_FALSE(vehiclesDock.at(0).at(0).toBool());
    fixture.stop();
    // Three different reasons meet here: the history dock is 0 because it was deleted, the
    // terminal is 1 because it was never touched, and the remote dock keeps the 0 it was started
    // with.
    EXPECT_EQ(fixture.trackerValue(L"vehicle_history_visible"), L"0");
    EXPECT_EQ(fixture.trackerValue(L"communication_terminal_visible"), L"1");
    EXPECT_EQ(fixture.trackerValue(L"remote_communication_visible"), L"0");
}

TEST(TrackerSubsystem, TheBuiltInUnitKeepsItsNewestNewsIdAcrossRuns)
{
    // A stored "7" is taken over by the unit as 7, and an empty value counts as 0.
    for (const auto& [stored, expected] : {std::pair{"7", 7u}, std::pair{"", 0u}}) {
        TrackerFixture fixture(std::string("<vtu_last_news_id>") + stored + "</vtu_last_news_id>");
        fixture.installPlugin("fakeBuiltInUnit", "thdVtu.so");
        TrackerSubsystem& subsystem = fixture.start();
        ASSERT_EQ(hardwareNames(subsystem), std::vector<std::wstring>{L"VTU"});
        auto* unit = dynamic_cast<thd_velm::TrackingHardwareVelm*>(subsystem.trackingHardwares().front());
        // The cast gives null if the plug-in's object is of another type, and the unit is used
        // right after this.
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->lastNewsId(), expected);
        // A stored id below the unit's own never lowers it.
        unit->setLastNewsId(12);
        // Applies the settings again while they still hold the old 7 or nothing, both below 12.
        // Simply copying the stored value would set the unit back.
        subsystem.xmlDocumentsChanged(false, false, false);
        EXPECT_EQ(unit->lastNewsId(), 12u);
        fixture.stop();
        // Written when the tracker is freed, so the next run would start from 12 instead of the
        // value this one was given.
        EXPECT_EQ(fixture.trackerValue(L"vtu_last_news_id"), L"12");
    }
}

namespace {

// The program's circuit document holds every wire the tracker's tests are wired with, so what the
// tests show of the tracker is what the program connects.
TEST(TrackerCircuit, TheProgramsCircuitDocumentHasEveryWireOfTheTests)
{
    QFile file(QStringLiteral(ORBISK_SOURCE_DIR "/main/data/circuits/tavila.cir"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString program = QString::fromUtf8(file.readAll());
    // The wires are of use only if the program also loads the tracker, so its identifier and
    // library are looked for first.
    ASSERT_TRUE(program.contains(QLatin1String("<subsystem><id>TRACKERSYS</id><lib>dllFleetwatch</lib></subsystem>")));
    const QString tests = QString::fromLatin1(tracker_test::trackerCircuitDocument());
    // The question mark ends each match at the nearest closing tag; without it one match could run
    // on to the last tag of the line. The dot does not match a line break, so a wire is found only
    // if it stands on a single line.
    const QRegularExpression connection(QStringLiteral("<connection>.*?</connection>"));
    int wires = 0;
    for (auto it = connection.globalMatch(tests); it.hasNext(); ++wires) {
        const QString wire = it.next().captured(0);
        // The wires are compared as plain text, so even a difference in spacing between the two
        // documents counts as a missing wire.
        EXPECT_TRUE(program.contains(wire)) << wire.toStdString();
    }
    // Guards the loop itself: if the expression matched nothing, no wire would be checked and the
    // test would still pass. Adding or removing a wire in the tests' document means changing this
    // number too.
    EXPECT_EQ(wires, 41);
}

} // namespace
