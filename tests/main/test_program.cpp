// The program's parts without starting the program: failure reports, the order of the
// subsystems, the command server, the application settings page, style, help and the about box.

#include "atlas/atlas_tree.h"
#include "bss/a_subsystem.h"
#include "bss/circuit.h"
#include "common/date_time.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "common/platform/message_box.h"
#include "common/unicode.h"
#include "common/unit_convertor.h"
#include "main/help_window.h"
#include "main/program_report.h"
#include "main/tavila_application.h"
#include "main/tavila_dialogs.h"
#include "main/tcp_server.h"
#include "tests/bss/bss_test_support.h"
#include "tests/main/frame_fixture.h"

#include <QApplication>
#include <QTest>
#include <QTextBrowser>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace orbisk::test;

namespace {

// Reports, log lines and boxes

TEST(ProgramReport, LongTextsBreakAtBlanksFromTheEnd)
{
    // A text of 50 characters comes back unchanged, and so does one of 200 without a blank: lines
    // are broken at blanks alone, so a solid word stays whole however long it is.
    const QString fifty(50, QLatin1Char('x'));
    EXPECT_EQ(tavila::wrapLines(fifty), fifty);
    const QString solid(200, QLatin1Char('y'));
    EXPECT_EQ(tavila::wrapLines(solid), solid);

    // 120 characters, a blank every 10.
    QString spaced;
    for (int i = 0; i < 12; ++i)
        spaced += QStringLiteral("abcdefghi ");
    // Of the 120 characters the last is a blank, and the checks below leave room for exactly one
    // break. At the blank of index 59 the lines have 59 and 60 characters; at index 69 they have
    // 69 and 50. Any other blank makes the first line or the last one too short.
    const QString wrapped = tavila::wrapLines(spaced);
    // Each break takes the place of the blank it falls on, so turning every CR LF back into a
    // blank has to give the input again, with no character lost or added.
    EXPECT_EQ(QString(wrapped).replace(QStringLiteral("\r\n"), QStringLiteral(" ")), spaced);
    EXPECT_TRUE(wrapped.left(51).indexOf(QLatin1Char('\r')) < 0) << wrapped.toStdString();
    const QStringList lines = wrapped.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 2);
    // The added one stands for the blank that the break consumed, so a later line of 50 characters
    // is the shortest that passes: 50 + 1 = 51.
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_GE(lines.at(i).size() + 1, 51) << wrapped.toStdString();
}

// The log as a test reads it.
class LogCapture {
public:
    // The folder is a member and so exists before this body points the global log into it. The
    // destructor body runs before the folder member is destroyed, so the log has let go of its
    // file by then.
    LogCapture() { g_log.initFile(velm::unicode::fromUtf8((m_dir / "log.txt").string()).c_str()); }
    ~LogCapture() { g_log.initFile(nullptr); }
    std::string text() const { return readFile(m_dir / "log.txt"); }

private:
    TempDir m_dir;
};

// Stands in for a user at the message boxes: while an object of this type lives, each box put to
// the answerer is noted and answered with Ignore. The hooks and both lists are global, so one
// object at a time may exist; a second one's destructor would unhook the first and empty its
// lists.
struct AnsweredBoxes {
    AnsweredBoxes()
    {
        bss::AnApplication::setMessageAnswerer(&answer);
        tavila::setBoxesAvailable(true);
    }
    ~AnsweredBoxes()
    {
        tavila::setBoxesAvailable(false);
        bss::AnApplication::setMessageAnswerer(nullptr);
        // The reporting test leaves the flag and the callback set in the global handler. Without
        // this reset the next test would start with an exception already on record.
        velm::g_exceptionHandler.setException(false);
        velm::g_exceptionHandler.m_callback = nullptr;
        boxes.clear();
        threads.clear();
    }
    static int answer(QMessageBox& box)
    {
        boxes << box.windowTitle() + QStringLiteral(": ") + box.text();
        threads << QThread::currentThread();
        return QMessageBox::Ignore;
    }
    // The answerer is installed as a plain function without an object to go with it, so what it
    // records has to be static. The destructor empties the lists for the next test.
    static inline QStringList boxes;
    static inline QList<QThread*> threads;
};

TEST(ProgramReport, QtWarningsReachTheLogAndDebugMessagesDoNot)
{
    // The log must be redirected before the warning is issued, because the line is looked for in
    // this file afterwards.
    const LogCapture log;
    tavila::installReporting();
    qWarning("disk %s is slow", "sda");
    qDebug("chatter");
    // These three calls take back the process-wide hooks: Qt's message handler, the exception
    // callback and the message box handler. Left in place, they would route the messages of later
    // tests through the program's reporting.
    qInstallMessageHandler(nullptr);
    velm::g_exceptionHandler.m_callback = nullptr;
    velm::platform::setMessageBoxHandler(nullptr);
    EXPECT_NE(log.text().find("WRN "), std::string::npos);
    EXPECT_NE(log.text().find("qWarning: disk sda is slow"), std::string::npos);
    EXPECT_EQ(log.text().find("chatter"), std::string::npos);
}

TEST(ProgramReport, AReportFromAWorkerThreadIsAskedInTheGuiThread)
{
    const AnsweredBoxes answered;
    const LogCapture log;
    velm::g_exceptionHandler.m_callback = &tavila::exceptionCallback;
    std::thread worker([] {
        try {
            VELM_THROW(velm::exception("device %s gone", "ttyS0"));
        } catch (velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        }
    });
    // Joining first makes the checks below definite: the report has been made in full by now, but
    // this thread has not yet handled any event, so the question can't have been asked.
    worker.join();
    // Recorded at once, asked only when the GUI thread gets to it.
    EXPECT_TRUE(velm::g_exceptionHandler.wasException());
    EXPECT_TRUE(AnsweredBoxes::boxes.isEmpty());
    // Delivers what the worker's report posted to this thread. The box is answered inside this
    // call, which is why its recorded thread must be the application's and not the worker's.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(AnsweredBoxes::boxes.size(), 1);
    EXPECT_EQ(AnsweredBoxes::threads.at(0), qApp->thread());
    EXPECT_TRUE(AnsweredBoxes::boxes.at(0).startsWith(QStringLiteral("Application error: ")));
    EXPECT_TRUE(AnsweredBoxes::boxes.at(0).contains(QStringLiteral("device ttyS0 gone")));
    EXPECT_TRUE(AnsweredBoxes::boxes.at(0).contains(QStringLiteral("quit the application now (recommended)?")));
}

// Subsystem order

class Declared : public bss::ASubsystem {
public:
    Declared(bss::AnApplication& application, const char* name, QStringList needs)
        : ASubsystem(application), m_needs(std::move(needs))
    {
        setObjectName(QString::fromLatin1(name));
    }
    void dependencies(QStringList& first, QStringList& second) override
    {
        // The first need goes into the first list and the rest into the second, so one declaration
        // exercises both: MPVSYS, GPSSYS gives MPVSYS in the first and GPSSYS in the second. With
        // no needs both lists stay empty, since mid of an empty list is empty.
        first << m_needs.mid(0, 1);
        second << m_needs.mid(1);
    }

private:
    QStringList m_needs;
};

QString order(const QList<bss::ASubsystem*>& list)
{
    QStringList names;
    for (const bss::ASubsystem* subsystem : list)
        names << subsystem->objectName();
    return names.join(QLatin1Char(','));
}

TEST(SubsystemOrder, DependenciesComeFirstAndCyclesEnd)
{
    TestApplication application;
    // The first case fixes the whole order, not just the pair: A goes behind C, and B keeps its
    // place ahead of A. In the second, a need for oneself and a need for an unknown name change
    // nothing. In the third, the need from the first list precedes the one from the second,
    // although GPSSYS was made before MPVSYS. A null result marks a cycle, for which no order is
    // prescribed.
    const struct {
        std::vector<std::pair<const char*, QStringList>> made;
        const char* sorted;
    } cases[] = {
        {{{"A", {"C"}}, {"B", {}}, {"C", {}}}, "C,B,A"},
        {{{"A", {"A", "NOBODY"}}, {"B", {}}}, "A,B"},
        {{{"TRACKERSYS", {"MPVSYS", "GPSSYS"}}, {"GPSSYS", {}}, {"MPVSYS", {}}}, "MPVSYS,GPSSYS,TRACKERSYS"},
        // A cycle: each once, in an order of the sort's choosing.
        {{{"A", {"B"}}, {"B", {"A"}}, {"C", {}}}, nullptr},
    };
    for (const auto& c : cases) {
        // Holds the objects while the list has bare pointers to them. Both live for one case, and
        // the application they refer to was made before them and outlives them.
        std::vector<std::unique_ptr<Declared>> owned;
        QList<bss::ASubsystem*> list;
        for (const auto& [name, needs] : c.made) {
            owned.push_back(std::make_unique<Declared>(application, name, needs));
            list << owned.back().get();
        }
        tavila::TavilaApplication::sortSubsystemsByDependencies(list);
        if (c.sorted) {
            EXPECT_EQ(order(list), QString::fromLatin1(c.sorted));
        } else {
            // Three entries in the list and three distinct ones in the set mean that the sort came
            // to an end without dropping a subsystem or listing one twice.
            EXPECT_EQ(list.size(), 3);
            EXPECT_EQ(QSet<bss::ASubsystem*>(list.begin(), list.end()).size(), 3) << order(list).toStdString();
        }
    }
}

TEST(SubsystemOrder, ApplicationCircuitsGoInReverseOrderOfCreation)
{
    // The subsystem ids are created as ALPHA, ZULU, ECHO, which is sorted in neither direction.
    // The order expected below therefore can't come about by sorting those ids.
    const FixtureDoc circuits("<cir><feature><id>FIRST-CIR</id><subsystem><id>ALPHA</id><lib>testProbe</lib>"
                              "</subsystem></feature><feature><id>SECOND-CIR</id><subsystem><id>ZULU</id>"
                              "<lib>testProbe</lib></subsystem></feature><feature><id>THIRD-CIR</id><subsystem>"
                              "<id>ECHO</id><lib>testProbe</lib></subsystem></feature></cir>");
    // Takes out and discards whatever earlier tests left in the journal, so that the list read
    // after the block belongs to this application alone.
    takeJournal();
    {
        // The block ends the application before the journal is read. The circuits are handed over
        // with plain new and nothing here deletes them, so their subsystems are freed by the
        // application's destruction, which is the order under test.
        int argc = 0;
        tavila::TavilaApplication application(argc, nullptr);
        for (const char* name : {"FIRST-CIR", "SECOND-CIR", "THIRD-CIR"})
            application.wires().insert(QString::fromLatin1(name),
                                       new app::Circuit(application, const_cast<FixtureDoc&>(circuits).get(),
                                                        QString::fromLatin1(name), nullptr, QString()));
    }
    const QStringList journal = takeJournal();
    const QStringList frees = journal.filter(QStringLiteral("free "));
    EXPECT_EQ(frees, (QStringList{"free ECHO", "free ZULU", "free ALPHA"})) << journal.join('|').toStdString();
}

// The command server

TEST(CommandServer, ArgumentsAndCommands)
{
    const QHostAddress loopback(QHostAddress::LocalHost);
    // An empty value means the loopback address and port 4242, and a bare number changes the port
    // alone. An empty address before the colon, or one that is not numeric, gives no server. A
    // port that is not a number still gives an endpoint, with port 0.
    const struct {
        const char* value;
        bool server;
        QHostAddress address;
        quint16 port;
    } endpoints[] = {
        {"", true, loopback, 4242},
        {"4243", true, loopback, 4243},
        {":4243", false, {}, 0},
        {"0.0.0.0:4244", true, QHostAddress(QHostAddress::AnyIPv4), 4244},
        {"127.0.0.1:port", true, loopback, 0},
        {"no.such.address:4243", false, {}, 0},
    };
    for (const auto& e : endpoints) {
        const auto endpoint = TCPServer::endpointOf(QString::fromLatin1(e.value));
        EXPECT_EQ(endpoint.has_value(), e.server) << e.value;
        // The values are compared only where an endpoint was both expected and returned, so an
        // empty optional is not dereferenced.
        if (endpoint && e.server) {
            EXPECT_EQ(endpoint->address, e.address) << e.value;
            EXPECT_EQ(endpoint->port, e.port) << e.value;
        }
    }

    // Blanks around the key and around both numbers are dropped, and the numbers come back as
    // text. The key must match whole and in its case. A second equals sign is refused even at the
    // very end, as is anything but two numbers. Latitude 91, longitude -180.5 and nan are refused
    // too. A null latitude marks the refused lines.
    const struct {
        const char* text;
        const char* lat;
        const char* lon;
    } commands[] = {
        {"destination=50.08;14.42", "50.08", "14.42"},    {"destination=  50.1 ; 14.1 ", "50.1", "14.1"},
        {" destination =-33.9;151.2", "-33.9", "151.2"},  {"destination=-33.9;151.2=extra", nullptr, nullptr},
        {"destination=50.3;14.3=", nullptr, nullptr},     {"destination=50.08", nullptr, nullptr},
        {"destination=50.08;14.42;1", nullptr, nullptr},  {"Destination=50.08;14.42", nullptr, nullptr},
        {"my_destination=50.08;14.42", nullptr, nullptr}, {"destination=91;14.42", nullptr, nullptr},
        {"destination=50.08;-180.5", nullptr, nullptr},   {"destination=nan;14.42", nullptr, nullptr},
        {"destination=north;east", nullptr, nullptr},     {"destination", nullptr, nullptr},
    };
    for (const auto& c : commands) {
        const auto destination = TCPServer::destinationOf(QString::fromLatin1(c.text));
        ASSERT_EQ(destination.has_value(), c.lat != nullptr) << c.text;
        if (destination) {
            EXPECT_EQ(destination->first, QString::fromLatin1(c.lat));
            EXPECT_EQ(destination->second, QString::fromLatin1(c.lon));
        }
    }
}

TEST(CommandServer, ALoopbackClientNavigatesAndAnEndlessLineIsDropped)
{
    QObject owner;
    // Port 0 lets the system pick a free port, which serverPort() then tells, so tests running
    // side by side don't collide. The server is declared after its parent and is destroyed first,
    // which takes it off the parent's list of children; the other way round the parent would
    // delete an object on the stack.
    TCPServer server(quint16(0), &owner);
    ASSERT_TRUE(server.isListening());
    EXPECT_EQ(server.serverAddress(), QHostAddress(QHostAddress::LocalHost));
    QSignalSpy destinations(&server, &TCPServer::navigateDest);

    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), server.serverPort());
    ASSERT_TRUE(client.waitForConnected(30000));
    // The first line has no longitude: it must give no signal, yet must not cost the client its
    // connection either, since the second line is served. Both end in CR LF, and the CR must not
    // show up in the longitude.
    client.write("destination=50.08\r\ndestination=50.08;14.42\r\n");
    ASSERT_TRUE(destinations.wait(30000));
    ASSERT_EQ(destinations.size(), 1);
    EXPECT_EQ(destinations.at(0).at(0).toString(), QStringLiteral("50.08"));
    EXPECT_EQ(destinations.at(0).at(1).toString(), QStringLiteral("14.42"));

    // A line beyond the cap drops its client, whether it ends or not.
    for (const QByteArray& tooLong : {QByteArray(4 * ClientSocket::kMaxLine, 'x'),
                                      QByteArray(ClientSocket::kMaxLine + 1, '1') + "\ndestination=1;2\n"}) {
        QTcpSocket other;
        other.connectToHost(QHostAddress(QHostAddress::LocalHost), server.serverPort());
        ASSERT_TRUE(other.waitForConnected(30000));
        // The spy is attached before the long line is written, so a quick disconnection can't slip
        // by before the wait begins.
        QSignalSpy gone(&other, &QTcpSocket::disconnected);
        other.write(tooLong);
        ASSERT_TRUE(gone.wait(30000));
    }
    // Still the one navigation from above. The second long text carries a whole command,
    // destination=1;2, behind its overlong line, and that must not be carried out once the line
    // has exceeded the cap.
    EXPECT_EQ(destinations.size(), 1);
}

namespace {

// Connects a client to the server on the loopback address.
bool connectTo(QTcpSocket& client, const TCPServer& server)
{
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), server.serverPort());
    // True means that the system has completed the connection, which can happen before the
    // server's code has run at all. A caller that needs the server to know the client has to wait
    // for clientCount() as well.
    return client.waitForConnected(30000);
}

} // namespace

TEST(CommandServer, SilentClientsAreClosedAndANewClientAtTheCapTakesTheSlotOfTheLongestWaiting)
{
    QObject owner;
    {
        // No limits of time here: what closes a client is the new one alone.
        TCPServer server(quint16(0), &owner);
        // The arguments are the idle limit, the cap on clients and the line limit; a zero switches
        // a time limit off. With a cap of 2, the third client is the one that forces a closing.
        server.setClientLimits(0, 2, 0);
        QSignalSpy destinations(&server, &TCPServer::navigateDest);
        QTcpSocket first;
        QTcpSocket second;
        ASSERT_TRUE(connectTo(first, server));
        // Waiting until the server has counted the first client before the second connects settles
        // which of the two has waited longer, and so which one has to go.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientCount() == 1; }, 30000));
        ASSERT_TRUE(connectTo(second, server));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientCount() == 2; }, 30000));

        QSignalSpy firstGone(&first, &QTcpSocket::disconnected);
        QTcpSocket talker;
        ASSERT_TRUE(connectTo(talker, server));
        talker.write("destination=43.73;7.42\n");
        ASSERT_TRUE(destinations.wait(30000));
        EXPECT_EQ(destinations.at(0).at(1).toString(), QStringLiteral("7.42"));
        // The disconnection may already have arrived while the test waited for the destination.
        // Waiting again without looking at the count would then run the full 30 seconds and fail.
        ASSERT_TRUE(firstGone.count() > 0 || firstGone.wait(30000));
        EXPECT_EQ(second.state(), QAbstractSocket::ConnectedState);
        // The second client and the talker hold the two slots: the newcomer replaced one client
        // and did not raise the number above the cap.
        EXPECT_EQ(server.clientCount(), 2);
    }
    {
        // Clients that say nothing go after the idle limit.
        TCPServer server(quint16(0), &owner);
        // The idle limit is 1 here, and the line limit is left at its default. The client sends no
        // byte at all, so there is no begun line to time.
        server.setClientLimits(1, 2);
        QTcpSocket silent;
        ASSERT_TRUE(connectTo(silent, server));
        QSignalSpy gone(&silent, &QTcpSocket::disconnected);
        ASSERT_TRUE(gone.wait(30000));
        // The client's disconnection and the server's own count change in separate events, so the
        // count is waited for and not read at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientCount() == 0; }, 30000));
    }
}

// Sixteen clients that send a byte now and then, never ending a line, neither hold their slots
// beyond the line limit nor keep a client with a command out; a client that pauses between whole
// lines is not held to it.
TEST(CommandServer, ClientsThatTrickleAreClosedAtTheLineLimitAndARealClientIsServed)
{
    QObject owner;
    TCPServer server(quint16(0), &owner);
    // The idle limit of 60 is far above the line limit of 1. The clients below send something
    // every 100 milliseconds and so are never idle that long; apart from the one that may have to
    // make room for the talker, the line limit has to be what closes them.
    server.setClientLimits(60, TCPServer::kDefaultMaxClients, 1);
    QSignalSpy destinations(&server, &TCPServer::navigateDest);
    std::vector<std::unique_ptr<QTcpSocket>> tricklers;
    std::vector<std::unique_ptr<QSignalSpy>> gone;
    for (int i = 0; i < TCPServer::kDefaultMaxClients; ++i) {
        tricklers.push_back(std::make_unique<QTcpSocket>());
        gone.push_back(std::make_unique<QSignalSpy>(tricklers.back().get(), &QTcpSocket::disconnected));
        ASSERT_TRUE(connectTo(*tricklers.back(), server)) << i;
        // The line is begun but gets no line end, here or from the timer, so each of these clients
        // keeps one unfinished line open.
        tricklers.back()->write("destination=1");
    }
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        for (auto& trickler : tricklers)
            if (trickler->state() == QAbstractSocket::ConnectedState)
                trickler->write("0");
    });
    // The timer is declared after the sockets its function refers to, so it is destroyed before
    // them and can't fire on sockets that are gone.
    trickle.start(100);

    QTcpSocket talker;
    ASSERT_TRUE(connectTo(talker, server));
    talker.write("destination=43.73;7.42\n");
    ASSERT_TRUE(destinations.wait(30000));
    EXPECT_EQ(destinations.at(0).at(0).toString(), QStringLiteral("43.73"));

    const auto allGone = [&] {
        return std::all_of(gone.begin(), gone.end(), [](const auto& spy) { return spy->count() > 0; });
    };
    ASSERT_TRUE(QTest::qWaitFor(allGone, 30000));
    // All tricklers are gone, so the one client left is the talker. It has no unfinished line and
    // is held to the idle limit alone.
    EXPECT_EQ(server.clientCount(), 1);
    // The talker, silent for longer than the line limit meanwhile, is still served.
    talker.write("destination=50.08;14.42\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return destinations.size() == 2; }, 30000));
    EXPECT_EQ(destinations.at(1).at(1).toString(), QStringLiteral("14.42"));
    EXPECT_EQ(talker.state(), QAbstractSocket::ConnectedState);
}

// While the program is busy, a client sends its whole command and twice as many clients as the
// cap connect right after it, one byte each: the client whose line has come is served, not closed
// to make room. The closings are told in one log line, with their count, not one line each.
TEST(CommandServer, AClientWhoseLineHasComeIsServedWhenAFloodConnectsBehindItAndTheLogSaysItOnce)
{
    QObject owner;
    // Declared outside the block, so that the log file outlives the server. The server writes its
    // last count when it is destroyed at the end of the block, and the text is read after that.
    LogCapture log;
    {
        TCPServer server(quint16(0), &owner);
        server.setClientLimits(0, TCPServer::kDefaultMaxClients, 0);
        QSignalSpy destinations(&server, &TCPServer::navigateDest);
        // Nothing here turns the event loop until every client has connected and sent.
        QTcpSocket talker;
        ASSERT_TRUE(connectTo(talker, server));
        talker.write("destination=43.73;7.42\n");
        // Connecting and waiting for the bytes to be written work on this socket alone and don't
        // run the event loop. The server lives in the same thread, so it accepts and reads nothing
        // yet; its connections and their data pile up in the system.
        ASSERT_TRUE(talker.waitForBytesWritten(30000));
        QSignalSpy talkerGone(&talker, &QTcpSocket::disconnected);
        constexpr int kFlood = 2 * TCPServer::kDefaultMaxClients;
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        for (int i = 0; i < kFlood; ++i) {
            flood.push_back(std::make_unique<QTcpSocket>());
            ASSERT_TRUE(connectTo(*flood.back(), server)) << i;
            flood.back()->write("d");
            ASSERT_TRUE(flood.back()->waitForBytesWritten(30000)) << i;
        }
        // Ends on either outcome, service or closing, so that a talker closed unserved fails at
        // once in the next check and not after 30 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !destinations.isEmpty() || talkerGone.count() > 0; }, 30000));
        ASSERT_EQ(destinations.size(), 1) << "the client with a whole line was closed unserved";
        EXPECT_EQ(destinations.at(0).at(1).toString(), QStringLiteral("7.42"));
        // Every connection took its turn, the oldest making room for the newest.
        const auto closed = [&] {
            // The talker is counted along with the flood: once served, it is the oldest client and
            // may itself have to make room. With a cap of 16 there are 32 + 1 clients and 16
            // remain, so 17 closings are expected.
            return (talker.state() != QAbstractSocket::ConnectedState) +
                   std::count_if(flood.begin(), flood.end(), [](const auto& client) {
                       return client->state() != QAbstractSocket::ConnectedState;
                   });
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed() == kFlood + 1 - TCPServer::kDefaultMaxClients; }, 30000))
            << closed();
        EXPECT_EQ(server.clientCount(), TCPServer::kDefaultMaxClients);
    }
    // The first closing is told at once, the others together when the server ends (or a minute
    // has gone by).
    const std::string text = log.text();
    std::vector<std::string> lines;
    int told = 0;
    // Collects each server line up to its line end. The prefix has 11 characters, so substr(11)
    // begins at the count and stoi stops at the blank behind it: "TCPServer: 1 client closed" adds
    // 1.
    for (std::size_t at = text.find("TCPServer: "); at != std::string::npos; at = text.find("TCPServer: ", at + 1)) {
        lines.push_back(text.substr(at, text.find('\n', at) - at));
        told += std::stoi(lines.back().substr(11));
    }
    // One line for the first closing and at least one for the rest. The upper bound leaves room
    // for a summary in between on a slow machine, but not for a line per client.
    ASSERT_GE(lines.size(), 2u) << text;
    EXPECT_LT(lines.size(), 5u) << text;
    EXPECT_EQ(lines[0], "TCPServer: 1 client closed: 1 for new clients at the cap of 16 clients");
    EXPECT_NE(lines.back().find(" clients closed: "), std::string::npos) << lines.back();
    // The counts add up to 32 + 1 - 16 = 17: one from the first line and 16 from the others. The
    // 16 clients still connected when the server ends are not reported as closed.
    EXPECT_EQ(told, 2 * TCPServer::kDefaultMaxClients + 1 - TCPServer::kDefaultMaxClients) << text;
}

// The application's own services, over a settings document and an atlas of their own.

// The folder and the data home of a page's application: set before the application starts its
// threads and put back after they have ended, since changing the environment while another
// thread reads it is a race.
struct PageFolders {
    TempDir m_dir;
    // Must stay below the folder, because members are initialised in the order of their
    // declaration and this one builds its path from it.
    ScopedEnv m_dataHome{"XDG_DATA_HOME", (m_dir / "data").string()};
};

// An application with a settings document and an atlas of its own in a temporary folder. The
// folders are the first base class and not members, because bases are built in the order listed:
// they are ready before the application's constructor runs and go after its destructor has ended.
// Members would come after the application and go before it.
class PageApplication : private PageFolders, public tavila::TavilaApplication {
public:
    explicit PageApplication(const std::string& app) : TavilaApplication(s_argc, nullptr)
    {
        // The atlas offers German and Czech and places the styles, languages and help below its
        // own folder, so a test supplies such files by writing them under dir(). The text in app
        // goes into the settings as it stands and has to be well-formed XML.
        writeFile(m_dir / "atlas.xml",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<atlas_description><atlas/><app>"
                  "<style_sheets_path>__APPPATH__styles/</style_sheets_path><lang_path>__APPPATH__lang/</lang_path>"
                  "<help_home>__APPPATH__help/"
                  "</help_home><language><id>de</id><name>Deutsch</name></language>"
                  "<language><id>cs</id><name>Čeština</name></language></app></atlas_description>\n");
        writeFile(m_dir / "settings.xml",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings><APP>" + app + "</APP></settings>");
        m_settings.init(wide(m_dir / "settings.xml").c_str());
        m_pSfsDoc = &m_settings;
        m_pAtlas = new AtlasTree(filedriver::FilePath(wide(m_dir / "atlas.xml")));
    }
    // The settings document is a member and is destroyed before the application's base class.
    // Clearing the pointer first keeps the base from reaching a document that is already gone.
    ~PageApplication() override { m_pSfsDoc = nullptr; }

    const TempDir& dir() const { return m_dir; }
    // Saves the document as it is in memory to a second file and returns that text, so a test sees
    // what the page stored without a save by the program. The settings file written at the start
    // stays as it was.
    std::string settingsText()
    {
        m_settings.save(wide(m_dir / "saved.xml").c_str());
        return readFile(m_dir / "saved.xml");
    }

private:
    // Static because it is passed to the base class constructor, which runs before this class's
    // own members are initialised.
    static inline int s_argc = 0;
    beacon::Doc m_settings;
};

// Returns the text between the first opening and the first closing tag. For
// <language>de</language> the tags are at 0 and 12 and the name has 8 letters; with the two angle
// brackets the text starts at 10 and has 12 - 0 - 8 - 2 = 2 characters. An absent element gives
// "(missing)", which tells it from an empty one.
std::string between(const std::string& text, const std::string& element)
{
    const auto open = text.find("<" + element + ">");
    const auto close = text.find("</" + element + ">");
    if (open == std::string::npos || close == std::string::npos)
        return "(missing)";
    return text.substr(open + element.size() + 2, close - open - element.size() - 2);
}

TEST(ApplicationPage, TimeShiftIsShownAndStoredAsItWas)
{
    // The shift is stored in minutes and split towards zero, with the sign on both parts: -90 is
    // -1 hour and -30 minutes. For -30 the hours are 0 and the minutes alone carry the sign. The
    // word default stands for no shift of the user's, and the hours box is then disabled.
    const struct {
        const char* stored;
        bool user;
        int hours;
        int minutes;
    } cases[] = {
        {"90", true, 1, 30},  {"-90", true, -1, -30}, {"-30", true, 0, -30},
        {"840", true, 14, 0}, {"-720", true, -12, 0}, {"default", false, 0, 0},
    };
    const AnsweredBoxes answered;
    for (const auto& c : cases) {
        PageApplication application(std::string("<language>locale_default</language><gmt_time_shift>") + c.stored +
                                    "</gmt_time_shift><unitsystem>imperial</unitsystem>");
        tavila::TavilaSettingsDlg page(application, nullptr);
        EXPECT_EQ(page.m_pGmtOffsetUserRadioButton->isChecked(), c.user) << c.stored;
        EXPECT_EQ(page.m_pHoursSpinBox->isEnabled(), c.user) << c.stored;
        if (c.user) {
            EXPECT_EQ(page.m_pHoursSpinBox->value(), c.hours) << c.stored;
            EXPECT_EQ(page.m_pMinutesSpinBox->value(), c.minutes) << c.stored;
        }
        // "imperial" is not the stored word for it.
        EXPECT_TRUE(page.m_pMetricRadioButton->isChecked());
        // Applying an untouched page must write the same shift back, word or number, while the
        // unknown unit word is replaced by the one for the button shown.
        page.applyChanges();
        const std::string saved = application.settingsText();
        EXPECT_EQ(between(saved, "gmt_time_shift"), c.stored);
        EXPECT_EQ(between(saved, "unitsystem"), "metric");
    }
    // The same language again is no change: no restart notice.
    EXPECT_TRUE(AnsweredBoxes::boxes.isEmpty()) << AnsweredBoxes::boxes.join(QLatin1Char('|')).toStdString();
}

TEST(ApplicationPage, LanguagesOfTheAtlasAndAChangeOfLanguage)
{
    const AnsweredBoxes answered;
    PageApplication application("<language>cs</language><style_sheet>1</style_sheet><bigpixmaps>1</bigpixmaps>");
    tavila::TavilaSettingsDlg page(application, nullptr);
    // The atlas has two languages, so one of the three entries is not from it. That entry comes
    // first, which makes index 1 German, as the saved "de" shows below.
    ASSERT_EQ(page.m_pLanguageComboBox->count(), 3);
    EXPECT_EQ(page.m_pLanguageComboBox->currentText(), QStringLiteral("Čeština"));
    EXPECT_EQ(page.m_pStylesCombo->currentIndex(), 1);
    EXPECT_TRUE(page.m_pToolbarBigPixmapsCheckBox->isChecked());
    EXPECT_FALSE(page.m_pInputDialogsListWidget->isEnabled());
    EXPECT_FALSE(page.m_pMoveUpPushButton->isEnabled());
    FrameFixture::screenshot(page, QStringLiteral("application_settings_page"));

    page.m_pLanguageComboBox->setCurrentIndex(1);
    page.m_pStylesCombo->setCurrentIndex(0);
    page.applyChanges();
    ASSERT_EQ(AnsweredBoxes::boxes.size(), 1);
    EXPECT_EQ(AnsweredBoxes::boxes.at(0), QStringLiteral("Application settings: You must restart the application "
                                                         "to change the application language"));
    const std::string saved = application.settingsText();
    EXPECT_EQ(between(saved, "language"), "de");
    EXPECT_EQ(between(saved, "style_sheet"), "0");
    // The element is written although it has nothing in it; were it left out, the result would be
    // "(missing)".
    EXPECT_EQ(between(saved, "inputdialogslayout"), "");
}

// A subsystem registered from outside a circuit that notes what reaches it.
class Recorder : public bss::ASubsystem {
public:
    // The list of calls belongs to the test and is shared by reference between the recorders, so
    // it shows the order across subsystems and not just within one. It must be declared before
    // them.
    Recorder(bss::AnApplication& application, const char* name, QStringList needs, QStringList& calls)
        : ASubsystem(application), m_needs(std::move(needs)), m_calls(calls)
    {
        setObjectName(QString::fromLatin1(name));
    }
    void dependencies(QStringList& first, QStringList&) override { first << m_needs; }
    void setMap(bss::AMap* map) override
    {
        m_calls << "setMap " + objectName();
        ASubsystem::setMap(map);
    }
    void xmlDocumentsChanged(bool acm, bool sfs, bool map) override
    {
        // The three flags are written as 0 or 1 in the order acm, sfs, map, so a change of the
        // settings alone reads 010.
        m_calls << QStringLiteral("documents %1 %2%3%4").arg(objectName()).arg(acm).arg(sfs).arg(map);
    }
    void tieBaseShutDown() override
    {
        // The call is noted before the throw, so a shutdown that fails is on record all the same.
        m_calls << "shutdown " + objectName();
        if (throwOnShutDown)
            VELM_THROW(velm::exception("%s cannot let go", "SYS2"));
    }
    bool throwOnShutDown = false;

private:
    QStringList m_needs;
    QStringList& m_calls;
};

TEST(SubsystemPasses, ChangesInDependencyOrderShutdownInCreationOrderAndViewsReleasedOnFailure)
{
    // The shift is a global of the date class, and spreading the settings below overwrites it. It
    // is kept here and put back at the end for the tests that follow.
    const std::int32_t shiftBefore = velm::DateTime::m_timeLocal2UtcSeconds;
    PageApplication application("<unitsystem>britain</unitsystem><gmt_time_shift>-90</gmt_time_shift>");
    const FixtureDoc circuits("<cir><feature><id>X-CIR</id></feature></cir>");
    QStringList calls;
    Recorder first(application, "SYS1", {"SYS2"}, calls);
    Recorder second(application, "SYS2", {}, calls);
    {
        // The feature has no subsystems of its own, so the passes reach just the two recorders
        // registered below. The block ends the circuit while both recorders and the application
        // still exist.
        app::Circuit circuit(application, const_cast<FixtureDoc&>(circuits).get(), QStringLiteral("X-CIR"), nullptr,
                             QString());
        circuit.connectExternalObject(QStringLiteral("SYS1"), &first);
        circuit.connectExternalObject(QStringLiteral("SYS2"), &second);

        // SYS1 needs SYS2 and so hears of the change after it, although it was registered first.
        // The application takes up the settings itself in the same pass: -90 minutes become -90 *
        // 60 = -5400 seconds, and "britain" selects the imperial units.
        application.spreadXMLDocumentsChanges(false, true, false);
        EXPECT_EQ(calls, (QStringList{"documents SYS2 010", "documents SYS1 010"}));
        EXPECT_EQ(velm::DateTime::m_timeLocal2UtcSeconds, -5400);
        EXPECT_EQ(application.unitsConvertor()->system(), velm::UnitConvertor::Imperial);

        calls.clear();
        // Shutting down doesn't follow the dependencies: SYS1 comes first because it was
        // registered first.
        application.spreadTieBaseShutDown();
        EXPECT_EQ(calls, (QStringList{"shutdown SYS1", "shutdown SYS2"}));

        QSignalSpy blocks(&application, &tavila::TavilaApplication::setBlockState);
        second.throwOnShutDown = true;
        // The failure of SYS2 must reach the caller, and yet the second block signal has to be
        // sent. With a single signal the views would remain as the first one left them.
        EXPECT_THROW(application.changeOpenedSheets({QStringLiteral("A1")}), velm::exception);
        ASSERT_EQ(blocks.size(), 2);
        EXPECT_EQ(blocks.at(0).at(0).toInt(), 33);
        EXPECT_EQ(blocks.at(1).at(0).toInt(), 32);
    }
    velm::DateTime::m_timeLocal2UtcSeconds = shiftBefore;
}

TEST(ApplicationPage, TheSettingsDialogCollectsThePageThroughTheWiresAndStoresIt)
{
    const AnsweredBoxes answered;
    PageApplication application("<language>locale_default</language><gmt_time_shift>-90</gmt_time_shift>"
                                "<unitsystem>britain</unitsystem>");
    // The wires run both ways. The dialog's request for pages goes to the application, and the
    // application's answer, a name, a picture and a widget, comes back to the dialog's side.
    // Without either connection the dialog would open without this page.
    const FixtureDoc circuits(
        "<cir><feature><id>APPLICATION-CIR</id>"
        "<connection><sender>TAVILASETTINGS</sender><signal>getSettingsWidgets()</signal>"
        "<receiver>TAVILAAPPLICATION</receiver><slot>getSettingsWidgets()</slot></connection>"
        "<connection><sender>TAVILAAPPLICATION</sender><signal>addSettingsWidget(QString,QPixmap,QWidget*)</signal>"
        "<receiver>TAVILASETTINGS</receiver><slot>addSettingsWidget(QString,QPixmap,QWidget*)</slot></connection>"
        "</feature></cir>");
    app::Circuit circuit(application, const_cast<FixtureDoc&>(circuits).get(), QStringLiteral("APPLICATION-CIR"),
                         nullptr, QString());
    circuit.connectExternalObject(QStringLiteral("TAVILAAPPLICATION"), &application);
    circuit.connectExternalObject(QStringLiteral("TAVILASETTINGS"), application.settingsObject());

    QString shown;
    // Acts on the dialog once its own event loop runs.
    std::function<void()> answer = [&] {
        SettingsEngineDlg* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<SettingsEngineDlg*>(widget); found && found->isVisible())
                dialog = found;
        }
        auto* page = dialog ? dialog->findChild<tavila::TavilaSettingsDlg*>() : nullptr;
        if (!page) {
            // The dialog or its page isn't there yet, so the function queues itself for the next
            // turn of the event loop. It is a std::function captured by reference for this reason,
            // and it must live until the dialog has been answered.
            QTimer::singleShot(0, answer);
            return;
        }
        shown = dialog->m_pModulesListWidget->currentItem()->text();
        EXPECT_FALSE(dialog->m_pModulesListWidget->currentItem()->icon().isNull());
        dialog->resize(640, 560);
        FrameFixture::screenshot(*dialog, QStringLiteral("settings_dialog"));
        // 2 hours and 15 minutes are 135 minutes, which is the number looked for in the saved
        // settings and, times 60, in the date class.
        page->m_pHoursSpinBox->setValue(2);
        page->m_pMinutesSpinBox->setValue(15);
        dialog->m_pOkButton->click();
    };
    // Queued before the dialog is opened, because the next call doesn't return until the dialog is
    // closed; the function runs from inside it.
    QTimer::singleShot(0, answer);
    application.openSettingsDlg(QStringLiteral("Application"));
    EXPECT_EQ(shown, QStringLiteral("Application"));
    const std::string saved = application.settingsText();
    EXPECT_EQ(between(saved, "gmt_time_shift"), "135");
    EXPECT_EQ(between(saved, "unitsystem"), "britain");
    EXPECT_EQ(velm::DateTime::m_timeLocal2UtcSeconds, 135 * 60);
    EXPECT_TRUE(AnsweredBoxes::boxes.isEmpty());
    // Puts the global shift back to the system's rules, so that the 135 minutes set through the
    // dialog don't reach later tests.
    velm::DateTime::m_timeLocal2UtcSeconds = velm::DateTime::kSystemRules;
}

TEST(ApplicationServices, ModernStyleSheetFindsItsPicturesBesideIt)
{
    PageApplication application("<style_sheet>1</style_sheet>");
    std::filesystem::create_directories(application.dir() / "styles");
    writeFile(application.dir() / "styles" / "modern.qss", "QToolButton { image: url(images/a.png); }\n");
    // The picture's relative path must come out as an absolute one in the folder of the style
    // sheet. Qt would otherwise look for it from the program's working directory, once the text is
    // set on the application.
    application.applyStyle();
    const QString folder = QString::fromStdString((application.dir() / "styles").string());
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QToolButton { image: url(%1/images/a.png); }\n").arg(folder));

    PageApplication classic("<style_sheet>0</style_sheet>");
    // The style sheet belongs to the running Qt application and would outlast the settings that
    // chose it, so choosing 0 has to clear the text as well as select the plain style.
    classic.applyStyle();
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(qApp->style()->name(), QStringLiteral("fusion"));
}

// The help window of the run, if one shows.
tavila::HelpWindow* shownHelpWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* help = qobject_cast<tavila::HelpWindow*>(widget); help && help->isVisible())
            return help;
    return nullptr;
}

TEST(ApplicationServices, HelpFallsBackToTheDefaultFolderAndStaysInIt)
{
    // A browser that shows every page: the page goes there, and no window of the program's opens.
    QList<QUrl> shown;
    // Calling done with true reports that the page was shown, which must keep the program's own
    // window closed. The function refers to the local list, so it is taken out again at the end of
    // the test.
    tavila::HelpWindow::setBrowser([&](const QUrl& page, const std::function<void(bool)>& done) {
        shown << page;
        done(true);
    });
    // There is no folder for "xx", and "../default" must not be followed as a path; both end up in
    // the default folder. German has a folder and uses it.
    const char* const languages[] = {"xx", "../default", "de"};
    for (const char* language : languages) {
        PageApplication application(std::string("<language>") + language + "</language>");
        std::filesystem::create_directories(application.dir() / "help" / "default");
        std::filesystem::create_directories(application.dir() / "help" / "de");
        writeFile(application.dir() / "help" / "default" / "Orbisk.html", "<html></html>");
        writeFile(application.dir() / "help" / "de" / "Orbisk.html", "<html></html>");
        shown.clear();
        application.startHelpViewer();
        ASSERT_EQ(shown.size(), 1) << language;
        const std::string expected = std::string(language) == "de" ? "de" : "default";
        EXPECT_EQ(shown.at(0).toLocalFile().toStdString(), (application.dir() / "help" / expected / "Orbisk.html").string());
        EXPECT_EQ(shownHelpWindow(), nullptr) << language;
    }
    tavila::HelpWindow::setBrowser(nullptr);
}

// A browser that cannot show the page (none installed, none that the desktop names, no desktop)
// leaves it to the program's own window; so does a desktop without xdg-open.
TEST(ApplicationServices, HelpThatNoBrowserCanShowOpensInTheProgramsWindow)
{
    // The first pass has a browser function that reports failure. The second leaves the real one
    // in place but points PATH at a folder that doesn't exist, so that xdg-open can't be found.
    for (const bool injected : {true, false}) {
        const QByteArray path = qgetenv("PATH");
        if (injected)
            tavila::HelpWindow::setBrowser([](const QUrl&, const std::function<void(bool)>& done) { done(false); });
        else
            qputenv("PATH", "/nonexistent");
        PageApplication application("<language>de</language>");
        std::filesystem::create_directories(application.dir() / "help" / "de");
        writeFile(application.dir() / "help" / "de" / "Orbisk.html", "<html><body><h1>Opening maps</h1></body></html>");
        application.startHelpViewer();
        // PATH and the browser are put back right after the call and before the assertion, since a
        // failed assertion leaves the test at once and would pass the changes on to later tests.
        qputenv("PATH", path);
        tavila::HelpWindow::setBrowser(nullptr);
        tavila::HelpWindow* window = shownHelpWindow();
        ASSERT_NE(window, nullptr) << injected;
        EXPECT_TRUE(window->browser()->toPlainText().contains(QStringLiteral("Opening maps")));
        if (injected)
            FrameFixture::screenshot(*window, QStringLiteral("help_window"));
        // Were the window left open, the second pass would find this one and succeed without
        // having opened its own.
        delete window;
    }
}

TEST(ApplicationServices, AHelpSectionIsAskedForOnlyWhereThePageHasIt)
{
    TempDir dir;
    writeFile(dir / "Orbisk.html", "<html><body><h1>Help</h1><h3 id=\"SEARCHDLG\"><a name=\"SEARCHDLG\"></a>Search</h3>"
                                   "<p>Names.</p></body></html>");
    const QUrl page = QUrl::fromLocalFile(QString::fromStdString((dir / "Orbisk.html").string()));
    // The fragment is set only where the page has that very id. "SEARCH" is merely the beginning
    // of "SEARCHDLG" and doesn't count. In each case the address still names the same file, so
    // help opens at the top of the page.
    const struct {
        const char* id;
        const char* fragment;
    } cases[] = {{"SEARCHDLG", "SEARCHDLG"}, {"RTGDLG", ""}, {"", ""}, {"SEARCH", ""}};
    for (const auto& c : cases) {
        const QUrl at = tavila::HelpWindow::section(page, QString::fromLatin1(c.id));
        EXPECT_EQ(at.fragment(), QString::fromLatin1(c.fragment)) << c.id;
        EXPECT_EQ(at.toLocalFile(), page.toLocalFile()) << c.id;
    }
    // A page that can't be read has no sections to offer, so the address comes back without a
    // fragment here too.
    EXPECT_EQ(tavila::HelpWindow::section(QUrl::fromLocalFile(QStringLiteral("/nonexistent/Orbisk.html")),
                                          QStringLiteral("SEARCHDLG"))
                  .fragment(),
              QString());
}

TEST(ApplicationServices, StartModeChoiceSaysWhichSettingsToRead)
{
    tavila::TavilaStartModeDlg shown;
    shown.show();
    FrameFixture::screenshot(shown, QStringLiteral("start_mode_dialog"));
    EXPECT_EQ(shown.windowTitle(), QStringLiteral("Choose Start Cnfiguration"));

    // Each row names a button by a pointer to member, so a fresh dialog can be used for each. The
    // flag stays true on Cancel, which means that it alone can't tell Cancel from the choice of
    // defaults; the dialog's result does that.
    const struct {
        QPushButton* tavila::TavilaStartModeDlg::*button;
        int result;
        bool defaults;
    } cases[] = {
        {&tavila::TavilaStartModeDlg::m_pLastSettingsPushButton, QDialog::Accepted, false},
        {&tavila::TavilaStartModeDlg::m_pDefaultSettingsPushButton, QDialog::Accepted, true},
        {&tavila::TavilaStartModeDlg::m_pCancelPushButton, QDialog::Rejected, true},
    };
    for (const auto& c : cases) {
        tavila::TavilaStartModeDlg dialog;
        // Queued before exec() and run by its event loop, since exec() blocks until a button
        // closes the dialog. With the dialog as context the call is dropped if the dialog goes
        // first.
        QTimer::singleShot(0, &dialog, [&] { (dialog.*c.button)->click(); });
        EXPECT_EQ(dialog.exec(), c.result);
        EXPECT_EQ(dialog.m_bDefaultSettings, c.defaults);
    }
}

TEST(ApplicationServices, TranslationOfTheChosenLanguageFromTheLanguageFolder)
{
    const QString lrelease = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/lrelease");
    if (!QFile::exists(lrelease))
        GTEST_SKIP() << "lrelease (qt6-l10n-tools) not installed";
    const TempDir languages;
    writeFile(languages / "tavila_de.ts",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS><TS version=\"2.1\" language=\"de\">"
              "<context><name>tavila::TavilaApplication</name><message><source>Application</source>"
              "<translation>Anwendung</translation></message></context></TS>\n");
    QProcess::execute(lrelease, {QString::fromStdString((languages / "tavila_de.ts").string())});
    // Stops here if the tool produced nothing; its exit code is not looked at above.
    ASSERT_TRUE(std::filesystem::exists(languages / "tavila_de.qm"));
    // The English file is a copy of the German one, so that loading it would show: "Application"
    // would turn into "Anwendung".
    std::filesystem::copy_file(languages / "tavila_de.qm", languages / "tavila_en.qm");

    const auto translated = [] { return QCoreApplication::translate("tavila::TavilaApplication", "Application"); };
    // German is translated from its file. For "en" the text stays as it is although a file is
    // there, "../de" is not followed as a path, and "fr" has no file. As "en" comes right after
    // "de", it also shows that the German translator went with its application.
    for (const char* language : {"de", "en", "../de", "fr"}) {
        PageApplication application(std::string("<language>") + language + "</language>");
        std::filesystem::create_directories(application.dir() / "lang");
        for (const char* file : {"tavila_de.qm", "tavila_en.qm"})
            std::filesystem::copy_file(languages / file, application.dir() / "lang" / file);
        application.installTranslator();
        EXPECT_EQ(translated(), QString::fromLatin1(std::string(language) == "de" ? "Anwendung" : "Application"))
            << language;
    }
    EXPECT_EQ(translated(), QStringLiteral("Application"));
}

TEST(ApplicationServices, AboutBoxNamesTheVersionsAndTheBuild)
{
    tavila::TavilaAboutDlg about(nullptr, QStringLiteral("8.2.1"));
    EXPECT_EQ(about.m_pProductLabel->text(), QStringLiteral("Orbisk 8.2.1"));
    // The date the dialog's source was compiled on, which need not be the day this test was.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Build date: [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}, ver\\.: 8\\.2\\.1$"))
                    .match(about.m_pBuildLabel->text())
                    .hasMatch())
        << about.m_pBuildLabel->text().toStdString();
    EXPECT_EQ(about.m_pQtVersionLabel->text(), QStringLiteral("Built on Qt ver. %1 libraries").arg(qVersion()));
    const QString credits = about.m_pCreditsBrowser->toPlainText();
    for (const char* named : {"\u00A9 OpenStreetMap contributors, ODbL 1.0", "Qt", "FreeType", "fontconfig", "zlib",
                              "shapelib", "libosmium", "DejaVu", "Bitstream Vera license", "WenQuanYi Micro Hei",
                              "Apache License 2.0", "Copyright"})
        EXPECT_TRUE(credits.contains(QString::fromUtf8(named))) << named;
    EXPECT_FALSE(about.m_pLogoLabel->pixmap().isNull());
    about.show();
    FrameFixture::screenshot(about, QStringLiteral("about_dialog"));

    // Without a version both labels keep their fixed words and end in a blank, with no replacement
    // text put in.
    tavila::TavilaAboutDlg unnamed(nullptr, QString());
    EXPECT_EQ(unnamed.m_pProductLabel->text(), QStringLiteral("Orbisk "));
    EXPECT_TRUE(unnamed.m_pBuildLabel->text().endsWith(QStringLiteral("ver.: ")));
}

} // namespace

