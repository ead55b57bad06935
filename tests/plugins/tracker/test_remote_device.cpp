// Remote commands sent straight to a vehicle's remote device over the loopback interface: a
// scripted device answers, closes early, answers too much or refuses; each outcome shows in the
// Remote communication dock with its colour, its reply and a sound, and a Disconnect stops a wait.
// The Vehicles dock composes a command in the Remote command dialog and sends it to its selection.

#include "plugins/tracker/communication_threads.h"
#include "plugins/tracker/remote_command_dlg.h"
#include "plugins/tracker/remote_commands_history_dlg.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_qt.h"
#include "plugins/tracker/vehicles_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "tests/device/loopback.h"
#include "tests/plugins/tracker/recording_sounds_player.h"
#include "tests/plugins/tracker/terminal_lines.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "vehicles/vehicle.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using tracker::RemoteCommandsHistoryDlg;
using tracker_test::TrackerFixture;

const char* const kVan = "<max_vehicle_id>1</max_vehicle_id>\n"
                         "<vehicle><id>1</id><name>/Van</name><property><id>__REMOTE_DEVICE_IP</id>"
                         "<value>127.000.000.001</value></property></vehicle>\n";

// Plays both ends of the exchange: the tracker runs in the test's thread and the scripted device
// in m_peer. A test calls serve() to script the device, send() to issue the command and finished()
// to wait for the row's outcome. m_received is written by the device's thread, so it may be read
// only after m_peer has been joined.
class RemoteDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fixture = std::make_unique<TrackerFixture>("", kVan);
        m_fixture->start();
        // The listener is a member and already has its port here; the tracker is pointed at that
        // port instead of its usual one.
        tracker::CommunicationThreads::setRemoteDevicePort(m_listener.port());
        tracker::TrackerSubsystem::setSoundsPlayer(&m_sounds);
    }
    void TearDown() override
    {
        // The tracker is stopped first, while the sounds player it points to still exists.
        // Stopping also comes before the join, because the device may still be waiting for the
        // tracker to close the connection.
        m_fixture->stop();
        tracker::TrackerSubsystem::setSoundsPlayer(nullptr);
        // A std::thread destroyed while joinable ends the program. Tests that never call serve(),
        // or that joined already, have nothing to join.
        if (m_peer.joinable())
            m_peer.join();
        // The port is static and outlives the fixture, so it is put back to 0 for the tests that
        // follow.
        tracker::CommunicationThreads::setRemoteDevicePort(0);
    }
    RemoteCommandsHistoryDlg& dock() { return *m_fixture->subsystem()->remoteCommandsHistoryDlg(); }
    QTreeWidgetItem* onlyRow()
    {
        // Null for no row and also for two or more, so a non-null result proves that the command
        // made exactly one row.
        return dock().table()->topLevelItemCount() == 1 ? dock().table()->topLevelItem(0) : nullptr;
    }
    // The device: takes the command line, answers, and closes or waits for the tracker to close.
    void serve(const std::string& answer, bool closeAfter)
    {
        // The answer and the flag are captured by copy because the thread outlives this call.
        // Assigning over a joinable thread ends the program, so an earlier m_peer must be joined
        // before serve() is called again.
        m_peer = std::thread([this, answer, closeAfter] {
            PeerEnd device = m_listener.accept(10000);
            if (!device.ready())
                return;
            // 16 is the length of "$last_position\r\n": 14 characters and the two of the line end.
            m_received = device.receive(16, 10000);
            if (!answer.empty())
                device.send(answer);
            // Closing at once tests how the tracker takes the end of the stream. Otherwise the
            // device holds the connection open for up to 20 seconds, and it is the tracker that
            // has to end the exchange.
            if (closeAfter)
                device.close();
            else
                device.closedByOtherSide(20000);
        });
    }
    void send()
    {
        vehicles::Vehicle* van = m_fixture->subsystem()->vehiclesManager()->findVehicle(1u);
        van->unlockDeletion();
        // The final false sends the line straight to the device instead of through the server.
        tracker::VehicleQt::sendRemoteCommand(m_fixture->subsystem(), {van}, "$last_position\r\n", false);
    }
    // Looks the row up anew at each check and gives up after 20 seconds, so a hung exchange fails
    // the test instead of blocking it.
    bool finished() { return tracker_test::serveUntil([&] { return RemoteCommandsHistoryDlg::finished(onlyRow()); }, 20000); }

    LoopbackListener m_listener;
    tracker_test::RecordingSoundsPlayer m_sounds;
    std::thread m_peer;
    std::string m_received;
    std::unique_ptr<TrackerFixture> m_fixture;
};

TEST_F(RemoteDevice, EachEndOfTheExchangeGivesItsOutcome)
{
    struct Case {
        const char* answer;
        bool close;
        const char* result;
        const char* reply;
        bool success;
    };
    // A complete line ends the exchange with success, and its line end is not part of the reply
    // shown. Anything after the line end cancels it, and the whole text is kept. A close before a
    // line end counts as a disconnection with the partial reply kept, while a bare "\n" is enough
    // to complete the line.
    const Case cases[] = {
        {"OK\r\n", false, "Success", "OK", true},
        {"OK\r\nX", false, "Canceled", "OK\r\nX", false},
        {"OK", true, "Disconnected", "OK", false},
        {"OK\n", true, "Success", "OK", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The rows of earlier rounds must go, or onlyRow() would return null from the second case
        // on.
        dock().table()->clear();
        serve(c.answer, c.close);
        send();
        ASSERT_NE(onlyRow(), nullptr);
        // The column shows the command without the line end that is sent with it.
        EXPECT_EQ(onlyRow()->text(RemoteCommandsHistoryDlg::CommandColumn), QStringLiteral("$last_position"));
        ASSERT_TRUE(finished());
        // Joining makes m_received readable here and leaves m_peer free for the next round's
        // serve().
        m_peer.join();
        EXPECT_EQ(m_received, "$last_position\r\n");
        QTreeWidgetItem* row = onlyRow();
        EXPECT_EQ(row->text(RemoteCommandsHistoryDlg::StatusColumn), QString::fromLatin1(c.result));
        EXPECT_EQ(row->text(RemoteCommandsHistoryDlg::ResponseColumn), QString::fromLatin1(c.reply));
        EXPECT_EQ(row->background(1).color(), c.success ? QColor(192, 255, 192) : QColor(255, 192, 192));
        EXPECT_FALSE(row->text(RemoteCommandsHistoryDlg::ResponseTimeColumn).isEmpty());
        // The running mark must be gone once the row is finished, whatever the outcome.
        EXPECT_FALSE(row->data(RemoteCommandsHistoryDlg::StatusColumn, RemoteCommandsHistoryDlg::kRunningRole).toBool());
    }
    // The recorder is not cleared between rounds, so four equal entries mean one sound for each of
    // the four cases, the failed ones included.
    const QString sound = QStringLiteral("vt|") + QString::fromStdString(m_fixture->folder().string()) + QStringLiteral("/sounds/message.wav");
    EXPECT_EQ(m_sounds.played(), QStringList({sound, sound, sound, sound})) << "a sound per command";
}

TEST(RemoteDeviceAddress, TheMaskedAddressIsReadAsDecimalParts)
{
    using tracker::CommunicationThreads;
    // The C library's address parser would take a leading zero as octal and read "010" as 8; here
    // it is 10.
    EXPECT_EQ(CommunicationThreads::remoteDeviceHost(L"010.000.000.001"), "10.0.0.1") << "not octal";
    // Blanks left by the input mask are dropped from the parts: "1  " becomes 1 and "20 " becomes
    // 20.
    EXPECT_EQ(CommunicationThreads::remoteDeviceHost(L"192.168.1  .20 "), "192.168.1.20");
    EXPECT_EQ(CommunicationThreads::remoteDeviceHost(L"127.0.0.1"), "127.0.0.1");
    // A host name has dots too, but its parts are not numbers, so it passes through unchanged.
    EXPECT_EQ(CommunicationThreads::remoteDeviceHost(L"unit-7.fleet.example"), "unit-7.fleet.example");
    // 300 is above 255, the largest value of a part, so the text is not rewritten as an address.
    EXPECT_EQ(CommunicationThreads::remoteDeviceHost(L"300.1.1.1"), "300.1.1.1") << "left for the resolver to refuse";
}

TEST_F(RemoteDevice, ARefusedConnectionFailsWithoutAStatus)
{
    // Replaces the listener's port with one where nobody listens. No device is started, so m_peer
    // stays empty.
    tracker::CommunicationThreads::setRemoteDevicePort(unusedLoopbackPort());
    send();
    ASSERT_TRUE(finished());
    QTreeWidgetItem* row = onlyRow();
    EXPECT_EQ(row->text(RemoteCommandsHistoryDlg::StatusColumn), QStringLiteral("Failed to connect"));
    EXPECT_TRUE(row->text(RemoteCommandsHistoryDlg::ResponseColumn).isEmpty());
    EXPECT_EQ(row->background(1).color(), QColor(255, 192, 192));
}

TEST_F(RemoteDevice, DisconnectStopsAWaitForAReplyThatNeverComes)
{
    // The device takes the command, then neither answers nor closes, so only the user can end the
    // wait.
    serve("", false);
    send();
    ASSERT_NE(onlyRow(), nullptr);
    // Waits until the command has been delivered, so that the click falls in the wait for a reply
    // and not in the connecting stage. The interim state is shown in the response column.
    ASSERT_TRUE(tracker_test::serveUntil([&] {
        return onlyRow()->text(RemoteCommandsHistoryDlg::ResponseColumn) == QLatin1String("Received by remote device");
    }));
    // The running row's painted "Disconnect" button, clicked.
    dock().resize(760, 140);
    dock().show();
    QTreeWidget& table = *dock().table();
    // The cell has a usable rectangle only once the table is shown and laid out, and the click
    // position is worked out from it.
    ASSERT_TRUE(tracker_test::serveUntil([&] {
        return table.visualRect(table.model()->index(0, RemoteCommandsHistoryDlg::StatusColumn)).isValid();
    }));
    const QRect button = table.visualRect(table.model()->index(0, RemoteCommandsHistoryDlg::StatusColumn));
    // The button is painted in the cell and is no widget of its own, so the click goes to the
    // viewport, whose coordinates visualRect() uses. Eight pixels from the left edge falls inside
    // the button.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(button.left() + 8, button.center().y()));
    ASSERT_TRUE(finished());
    EXPECT_EQ(onlyRow()->text(RemoteCommandsHistoryDlg::StatusColumn), QStringLiteral("Canceled"));
    dock().resize(760, 140);
    dock().grab().save(QStringLiteral(ORBISK_GOLDEN_FAILURES_DIR "/../remote_communication.png"));
    // A finished row goes by a click on its picture; clear takes the rows with a reply.
    dock().deleteMessage(onlyRow(), RemoteCommandsHistoryDlg::VehicleColumn);
    // A click in another column must leave the row alone; only the picture column removes it.
    EXPECT_NE(onlyRow(), nullptr);
    dock().deleteMessage(onlyRow(), RemoteCommandsHistoryDlg::PictureColumn);
    EXPECT_EQ(dock().table()->topLevelItemCount(), 0);
}

TEST_F(RemoteDevice, TheVehiclesDockSendsTheComposedCommandToItsSelection)
{
    vehicles::Vehicle* van = m_fixture->subsystem()->vehiclesManager()->findVehicle(1u);
    van->unlockDeletion();
    tracker::VehiclesDlg& vehicles = *m_fixture->subsystem()->vehiclesDlg();
    vehicles.itemOfObject(van)->setSelected(true);
    serve("1.2\r\n", false);
    bool composed = false;
    // sendRemoteCommand() below blocks in the modal dialog. The timer is set beforehand and fires
    // inside the dialog's own event loop, where the dialog can be found and operated.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<tracker::RemoteCommandDlg*>(QApplication::activeModalWidget());
        // A fatal assertion in a lambda leaves only the lambda, so the test checks "composed"
        // afterwards to know that the steps ran to the end.
        ASSERT_NE(dialog, nullptr);
        auto* commands = dialog->findChild<QComboBox*>(QStringLiteral("m_pCommandComboBox"));
        commands->setCurrentIndex(commands->findData(QStringLiteral("maximize")));
        // The direct channel has to be chosen here, since the server is the default and the
        // scripted device would then receive nothing.
        dialog->findChild<QRadioButton*>(QStringLiteral("m_pTcpIpRadioButton"))->setChecked(true);
        dialog->findChild<QPushButton*>(QStringLiteral("m_pSendCommandPushButton"))->click();
        composed = true;
    });
    vehicles.sendRemoteCommand();
    ASSERT_TRUE(composed);
    ASSERT_TRUE(finished());
    m_peer.join();
    EXPECT_EQ(m_received, "$maximize\r\n");
    EXPECT_EQ(onlyRow()->text(RemoteCommandsHistoryDlg::ResponseColumn), QStringLiteral("1.2"));
    // Sending from the dialog also stores the channel that was chosen.
    EXPECT_EQ(m_fixture->trackerValue(L"remote_commands_channel"), L"0");

    // Cancel sends nothing.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    // The one row still there is that of the command sent before; a cancelled dialog adds none.
    vehicles.sendRemoteCommand();
    EXPECT_EQ(dock().table()->topLevelItemCount(), 1);
}

} // namespace
