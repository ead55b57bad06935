// The program as a user starts it: the configuration that "./setup.sh run" writes, the program
// started offscreen and unattended (its boxes answered and noted on the standard error stream),
// closed the way a session end closes it.

#include "tests/main/installation.h"
#include "tests/support/test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace orbisk::test;
namespace fs = std::filesystem;

namespace {

// Drives the real program as a child process and judges it from outside: by exit code, by what it
// writes to the standard error stream, by its log, and by the files it leaves in the user data and
// atlas folders. Every test makes an Installation first, and whatever it damages or adds must be
// in place before start. Tests that need the window wait for "main window shown" in the log, then
// terminate the program and collect its exit code; tests whose start must end by itself go
// straight to the exit code. The log and the error stream are separate sources, and some texts are
// looked for in one, some in the other.
TEST(ProgramRun, StartsToItsWindowTakesADestinationAndClosesSavingItsSettings)
{
    const Installation installation;
    // Declared after the installation, so it is destroyed first: when an ASSERT leaves the test
    // early, the QProcess destructor kills the running program before the installation goes.
    QProcess program;
    installation.start(program, {QStringLiteral("-tcpserver=0")});
    ASSERT_TRUE(installation.waitForLog("main window shown", program)) << installation.log();
    ASSERT_TRUE(installation.waitForLog("TCP command server listening on 127.0.0.1:", program)) << installation.log();

    const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    const auto match = listening.match(QString::fromStdString(installation.log()));
    ASSERT_TRUE(match.hasMatch());
    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), match.captured(1).toUShort());
    // The test body never returns to an event loop, so these blocking waits do the socket's work.
    // Without waitForBytesWritten the command could stay in Qt's buffer and the log line below
    // would never come.
    ASSERT_TRUE(client.waitForConnected(kBoundMs));
    client.write("destination=50.08;14.42\n");
    ASSERT_TRUE(client.waitForBytesWritten(kBoundMs));
    EXPECT_TRUE(installation.waitForLog("navigateDest lat=50.08 lon=14.42", program)) << installation.log();

    // A second start while this one runs gives way at once, and the running window comes forward.
    QProcess second;
    // Uses the same installation as the running program, since two starts can only meet when they
    // share its files. This one must end by itself, so it is finished without a terminate.
    installation.start(second);
    EXPECT_EQ(Installation::finish(second), 0);
    EXPECT_NE(second.readAllStandardError().indexOf("The application is already running"), -1);
    EXPECT_TRUE(installation.waitForLog("raised at the request of a second start", program)) << installation.log();

    program.terminate();
    // Googletest evaluates what follows << only when the check fails, so on success the error
    // stream is not read here.
    EXPECT_EQ(Installation::finish(program), 0) << program.readAllStandardError().toStdString();
    // Read after the process has ended, so that the lines written during shutdown are in it.
    const std::string log = installation.log();
    EXPECT_NE(log.find("tavila started ver=8.0.0, qt="), std::string::npos) << log;
    // Each search begins where the previous circuit was found, so the check covers the order as
    // well as the presence. Once one is missing, the position is npos and the searches after it
    // fail too; the first circuit reported is the one to look at.
    std::size_t at = 0;
    for (const char* circuit : {"APPLICATION-CIR", "SCHEDULER-CIR", "UFO-CIR", "GPS-CIR", "TRACKER-CIR"}) {
        at = log.find(std::string("PROFILER: <1> ") + circuit +
                          " WIRES INITIALIZATION AND CONNECTED OBJECTS CONSTRUCTION - ",
                      at);
        EXPECT_NE(at, std::string::npos) << circuit << "\n" << log;
    }
    EXPECT_NE(log.find("SCHEDULERSYS SUBSYSTEM INITIALIZATION"), std::string::npos);
    // The configuration as written has no sheet in its atlas. The last test adds one and expects
    // this message to be absent.
    EXPECT_NE(log.find("holds no map sheets"), std::string::npos);
    // Compares the last 14 characters, newline included, so nothing may be logged after this line.
    EXPECT_EQ(log.substr(log.size() - std::string("tavila ended.\n").size()), "tavila ended.\n");

    EXPECT_TRUE(fs::is_regular_file(installation.userData() / "sfs_settings.xml"));
    EXPECT_TRUE(fs::is_regular_file(installation.userData() / "sfs.dtd"));
    // The marker appears when an exception was reported, as the next test shows; an ordinary run
    // must not leave it, or the following start would stop to ask.
    EXPECT_FALSE(fs::exists(installation.userData() / "rovenna.err"));
    const std::string settings = readFile(installation.userData() / "sfs_settings.xml");
    EXPECT_NE(settings.find("<input_widgets_visible>1</input_widgets_visible>"), std::string::npos) << settings;
}

// The failure is provoked at the end of the run, so the window still appears and the exit code is
// still 0; the box and the marker file are the evidence. Both starts share one installation
// because the second has to find the marker that the first left.
TEST(ProgramRun, AReportedExceptionLeavesTheMarkerAndTheNextStartAsks)
{
    const Installation installation;
    // The user's settings cannot be saved over a folder: shutdown reports it.
    fs::create_directories(installation.userData() / "sfs_settings.xml");
    QProcess first;
    installation.start(first);
    ASSERT_TRUE(installation.waitForLog("main window shown", first)) << installation.log();
    first.terminate();
    EXPECT_EQ(Installation::finish(first), 0);
    EXPECT_NE(first.readAllStandardError().indexOf("box \"Application error\""), -1);
    // An ASSERT, because the second half of the test has no meaning without the marker.
    ASSERT_TRUE(fs::exists(installation.userData() / "rovenna.err"));
    EXPECT_EQ(readFile(installation.userData() / "rovenna.err"), "DO NOT DELETE THIS FILE");

    // The next start asks how to start; unattended, it cancels: the program ends with -1 and the
    // marker stays for the person who will answer.
    QProcess next;
    installation.start(next);
    // The system passes on only the low eight bits of an exit code, so -1 arrives as 255.
    EXPECT_EQ(Installation::finish(next), 255);
    EXPECT_NE(installation.log().find("Choose Start Cnfiguration: cancelled"), std::string::npos) << installation.log();
    EXPECT_TRUE(fs::exists(installation.userData() / "rovenna.err"));
    // The run before is still there to send.
    EXPECT_NE(readFile(installation.userData() / "log.prev.txt").find("tavila ended."), std::string::npos);
}

// The text of the box of that title that the unattended run noted on its standard error stream.
QString boxText(const QString& errors, const QString& title)
{
    // A noted box looks like: box "T": Hi -> answer. For the title T the head has 9 characters;
    // with the head at 0 and the arrow at 11, the text is 11 - 0 - 9 = 2 characters long, "Hi".
    const QString head = QStringLiteral("box \"%1\": ").arg(title);
    const qsizetype from = errors.indexOf(head);
    // No such box gives an empty string, which the tests also use to prove that a box did not
    // appear.
    if (from < 0)
        return QString();
    // The search starts at the head, so arrows of earlier boxes do not count. Without an arrow the
    // length -1 makes mid take everything to the end of the stream.
    const qsizetype to = errors.indexOf(QStringLiteral(" -> "), from);
    return errors.mid(from + head.size(), to < 0 ? -1 : to - from - head.size());
}

// Tries a set name that does not exist and one written as a path out of the folder. Both must be
// refused in the same way, with a box that points the user to registry.ini.
TEST(ProgramRun, AConfigurationSetThatNamesNoAtlasEndsTheStartWithAnError)
{
    // One installation serves both names, as the first program has ended before the second starts.
    const Installation installation;
    for (const char* set : {"-configset=No such set", "-configset=../Orbisk 8"}) {
        QProcess program;
        installation.start(program, {QString::fromLatin1(set)});
        EXPECT_EQ(Installation::finish(program), 255) << set;
        // The child wrote bytes in the system's encoding, so they are decoded as such before they
        // are compared as text.
        const QString box = boxText(QString::fromLocal8Bit(program.readAllStandardError()), QStringLiteral("Orbisk"));
        EXPECT_TRUE(box.startsWith(QStringLiteral("Orbisk cannot start."))) << set << "\n" << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("names no atlas"))) << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("registry.ini"))) << box.toStdString();
    }
}

// A configuration that cannot start ends the start with a box that says what is wrong in words,
// the path written with the system's separator, and no report of an unexpected error: no source
// position, no exception's name.
TEST(ProgramRun, ADamagedConfigurationIsSaidInWords)
{
    // Both functions take the installation as an argument because its paths are not known until
    // the loop creates it. One spoils a file or folder, the other builds the sentence the box must
    // then contain, with the real path in it.
    const struct {
        const char* name;
        std::function<void(const Installation&)> damage;
        std::function<QString(const Installation&)> words;
    } cases[] = {
        {"cut atlas description",
         [](const Installation& i) {
             // Ends in the middle of a tag, which must be told apart from a file that is not XML
             // at all.
             writeFile(i.atlas() / "atlas.xml", "<?xml version=\"1.0\"?>\n<atlas_description>\n  <atl");
         },
         [](const Installation& i) {
             return QStringLiteral("The atlas description %1 is cut short.")
                 .arg(QString::fromStdString((i.atlas() / "atlas.xml").string()));
         }},
        {"missing atlas folder", [](const Installation& i) { fs::remove_all(i.atlas()); },
         [](const Installation& i) {
             return QStringLiteral("The atlas folder %1 is missing.").arg(QString::fromStdString(i.atlas().string()));
         }},
        {"damaged default settings",
         [](const Installation& i) {
             // Holds no markup, so the message must not claim that a valid beginning was cut off.
             writeFile(i.atlas() / "settings" / "default_sfs_settings.xml", "\x13\x9c random bytes \x01");
         },
         [](const Installation& i) {
             return QStringLiteral("The default settings %1 is not an XML file.")
                 .arg(QString::fromStdString((i.atlas() / "settings" / "default_sfs_settings.xml").string()));
         }},
        {"damaged database configuration",
         [](const Installation& i) {
             writeFile(i.atlas() / "dbs_config.xml", "<?xml version=\"1.0\"?>\n<dbs_config>\n  <dbsearch><db_table>"
                                                     "</dbsearch>\n  </db_table>\n</dbs_config>\n");
         },
         [](const Installation& i) {
             return QStringLiteral("The database configuration %1 is damaged at line 4.")
                 .arg(QString::fromStdString((i.atlas() / "dbs_config.xml").string()));
         }},
        {"missing circuit document", [](const Installation& i) { fs::remove(i.atlas() / "circuits" / "tavila.cir"); },
         [](const Installation& i) {
             return QStringLiteral("The circuit document %1 is missing.")
                 .arg(QString::fromStdString((i.atlas() / "circuits" / "tavila.cir").string()));
         }},
    };
    for (const auto& c : cases) {
        // A fresh installation for each case, so that one case's damage cannot explain the next
        // one's failure.
        const Installation installation;
        c.damage(installation);
        QProcess program;
        installation.start(program);
        EXPECT_EQ(Installation::finish(program), 255) << c.name;
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        const QString box = boxText(errors, QStringLiteral("Orbisk"));
        EXPECT_TRUE(box.startsWith(QStringLiteral("Orbisk cannot start."))) << c.name << "\n" << errors.toStdString();
        EXPECT_TRUE(box.contains(c.words(installation))) << c.name << "\n" << box.toStdString();
        // The last entry is a single backslash: in a path shown on a system that separates with
        // "/", it would betray the wrong notation. The comparison ignores case, so "Exception" is
        // caught as well.
        for (const char* noise : {"exception", ".cpp", "\\"})
            EXPECT_FALSE(box.contains(QLatin1String(noise), Qt::CaseInsensitive)) << c.name << ": " << noise;
        EXPECT_TRUE(boxText(errors, QStringLiteral("Application error")).isEmpty()) << c.name;
    }
}

// In contrast to a damaged configuration, a damaged user copy must not stop the start: the window
// opens, the exit code is 0, and no marker is left that would make the next start ask.
TEST(ProgramRun, ADamagedCopyOfTheSettingsIsSetAsideAndTheStartGoesOnWithTheDefaults)
{
    const struct {
        const char* content;
        const char* words;
        std::uintmax_t size = 0; // made that large (sparse), an attribute that never ends
    } cases[] = {{"<?xml version=\"1.0\"?>\n<sfs>\n  <APP>\n    <opened_sh", "is cut short"},
                 {"", "is empty"},
                 {"\x13\x9c random bytes \x01", "is not an XML file"},
                 {"<?xml version=\"1.0\"?>\n<sfs>\n  <APP a=\"", "is too large to read", std::uintmax_t{1} << 30}};
    for (const auto& c : cases) {
        const Installation installation;
        // The program has not run yet, so the folder is made here before a file is put into it.
        fs::create_directories(installation.userData());
        writeFile(installation.userData() / "sfs_settings.xml", c.content);
        // Zero means that the length stays as written; resizing to 0 would wipe the content of the
        // other cases. The large case grows to 1,073,741,824 bytes while its text stays at the
        // front.
        if (c.size > 0)
            fs::resize_file(installation.userData() / "sfs_settings.xml", c.size);
        QProcess program;
        installation.start(program);
        ASSERT_TRUE(installation.waitForLog("main window shown", program)) << c.words << "\n" << installation.log();
        program.terminate();
        EXPECT_EQ(Installation::finish(program), 0) << c.words;
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        const QString file = QString::fromStdString((installation.userData() / "sfs_settings.xml").string());
        // Passing both values to one arg call replaces %1 and %2 in a single pass, so a percent
        // sign in the path cannot be taken for a placeholder.
        EXPECT_TRUE(errors.contains(QStringLiteral("Your settings file %1 %2.").arg(file, QLatin1String(c.words))))
            << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("default settings"))) << errors.toStdString();
        // The damaged copy is kept under a dated name; the run saved sound settings in its place.
        int aside = 0;
        // The rfind from position 0 is a test for "starts with", and each matching entry adds 1.
        // The large file is compared by size, which avoids reading a gigabyte into memory.
        for (const auto& entry : fs::directory_iterator(installation.userData()))
            aside += entry.path().filename().string().rfind("sfs_settings.damaged-", 0) == 0 &&
                     (c.size > 0 ? fs::file_size(entry.path()) == c.size : readFile(entry.path()) == c.content);
        // Exactly one: the copy is neither lost nor set aside twice.
        EXPECT_EQ(aside, 1) << c.words;
        // None of the damaged contents holds a closing APP tag, so finding one proves that the
        // file was written anew.
        EXPECT_NE(readFile(installation.userData() / "sfs_settings.xml").find("</APP>"), std::string::npos);
        EXPECT_FALSE(fs::exists(installation.userData() / "rovenna.err")) << c.words;
    }
}

// The second argument has other characters around "-?", and it must still count as asking for the
// options.
TEST(ProgramRun, AskingForTheOptionsShowsThemAndEnds)
{
    const Installation installation;
    for (const char* argument : {"-?", "x-?y"}) {
        QProcess program;
        // This set name alone ends a start with 255, as tested above. The exit code 0 therefore
        // shows that the options are answered before the set can fail the start.
        installation.start(program, {QStringLiteral("-configset=No such set"), QString::fromLatin1(argument)});
        EXPECT_EQ(Installation::finish(program), 0) << argument;
        const QByteArray errors = program.readAllStandardError();
        EXPECT_NE(errors.indexOf("box \"Rovenna command line options\""), -1) << errors.toStdString();
        EXPECT_NE(errors.indexOf("-tcpserver[=[ipaddress]:[port]]"), -1) << errors.toStdString();
        // The box keeps its title; its body names the program the user started.
        EXPECT_NE(errors.indexOf("starts Orbisk with the configuration set cfg_set"), -1) << errors.toStdString();
        EXPECT_EQ(errors.indexOf("starts Rovenna"), -1) << errors.toStdString();
        EXPECT_EQ(errors.indexOf("no Atlas file in reg"), -1) << argument;
    }
}

TEST(ProgramRun, WithoutADisplayItSaysSoAndEnds)
{
    const Installation installation;
    // No display named, and one named that nobody serves.
    for (const char* display : {"", ":97"}) {
        // Starts from the installation's environment and then asks for a real display platform.
        // WAYLAND_DISPLAY is removed so that the desktop of whoever runs the tests cannot supply a
        // display after all.
        QProcessEnvironment environment = installation.environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // The empty string selects the case with no variable at all, which differs from a variable
        // that is set but empty.
        if (*display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        else
            environment.remove(QStringLiteral("DISPLAY"));
        QProcess program;
        installation.start(program, {}, environment);
        EXPECT_TRUE(program.waitForFinished(kBoundMs));
        // An exit code means something only after a normal exit, so a crash is ruled out first.
        // The code here is 1, not the 255 of a configuration that cannot start.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << display;
        EXPECT_EQ(program.exitCode(), 1) << display;
        const QByteArray errors = program.readAllStandardError();
        EXPECT_NE(errors.indexOf("Orbisk needs a graphical display: neither DISPLAY nor WAYLAND_DISPLAY reaches one."),
                  -1)
            << errors.toStdString();
        // An instrumented build writes its report to this same stream, so an early end that upsets
        // memory would show here.
        EXPECT_EQ(errors.indexOf("AddressSanitizer"), -1) << errors.toStdString();
    }
}

// The number 1000 ties the parts together: it is the data version in the sheet's id.map, the
// suffix of the copied database configuration, and what the log must report.
TEST(ProgramRun, SheetsOfOneDataVersionTakeTheirOwnDatabaseConfiguration)
{
    const Installation installation;
    const fs::path sheet = installation.atlas() / "cz";
    fs::create_directories(sheet);
    writeFile(sheet / "id.map", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<map_export><atlas><purpose>region"
                                "</purpose><version>202603100</version><data_version>1000</data_version>"
                                "<data_vendor_id>0</data_vendor_id></atlas></map_export>\n");
    // An atlas built into the folder brings its own description, which names only its own items;
    // writing the configuration again adds the program's.
    writeFile(installation.atlas() / "atlas.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<atlas_description>\n  <atlas>\n    <sheet><id>cz</id>"
              "<data_path>" +
                  sheet.string() +
                  "/</data_path></sheet>\n  </atlas>\n  <app>\n    <dbs_config>__APPPATH__dbs_config.xml"
                  "</dbs_config>\n  </app>\n</atlas_description>\n");
    installation.writeConfiguration();
    // The copy has the same content as the original, so only the path in the log tells which of
    // the two was taken.
    fs::copy_file(installation.atlas() / "dbs_config.xml", installation.atlas() / "dbs_config_1000.xml");
    // The sheet has no map document to open: the start offers the chooser instead.
    const fs::path defaults = installation.atlas() / "settings" / "default_sfs_settings.xml";
    std::string settings = readFile(defaults);
    const std::string opened = "<opened_sheets>cz</opened_sheets>";
    // Guards the replace below: with the text missing, the position would be npos and std::string
    // would throw.
    ASSERT_NE(settings.find(opened), std::string::npos) << "the configuration names the atlas's sheet";
    settings.replace(settings.find(opened), opened.size(), "<opened_sheets></opened_sheets>");
    writeFile(defaults, settings);

    QProcess program;
    installation.start(program);
    ASSERT_TRUE(installation.waitForLog("main window shown", program)) << installation.log();
    program.terminate();
    EXPECT_EQ(Installation::finish(program), 0);
    const std::string log = installation.log();
    EXPECT_NE(log.find("DataVersion: <1000,1000>"), std::string::npos) << log;
    EXPECT_NE(
        log.find("dbs_config patch (dbs.map -> '" + (installation.atlas() / "dbs_config_1000.xml").string() + "')"),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find("holds no map sheets"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_regular_file(installation.userData() / "sfs_settings.xml")) << log;
}

} // namespace
