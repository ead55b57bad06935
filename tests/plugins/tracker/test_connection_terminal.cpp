// The connection terminal dock: entries per action with their lines, rewritten progress lines,
// errors in dark red that bring the dock forward, finished entries and their deletion, the bound
// of 501 entries, the filters, and the messages that reach it through the tracker circuit.

#include "plugins/tracker/connection_terminal_dlg.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicles_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "widgets/button_delegate.h"
#include "widgets/drag_drop_widgets.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tracker::ConnectionTerminalDlg;
using tracker_test::TrackerFixture;

// The two vehicles take the ids 1 and 2, the numbers that say() puts in its messages, so a test
// can select or filter one van while the other stays out.
const char* const kVans = "<max_vehicle_id>2</max_vehicle_id>\n"
                          "<vehicle><id>1</id><name>/Van 1</name></vehicle>\n"
                          "<vehicle><id>2</id><name>/Van 2</name></vehicle>\n";

// Nothing is started in a SetUp: a test must call start() before terminal(), log() or say(), which
// all reach through m_fixture, null until then. This lets each test choose the settings the dock
// starts with.
class Terminal : public ::testing::Test {
protected:
    // The default shows every message, so ordinary entries are not hidden. An empty string leaves
    // the dock at its own default, only errors, which the two error tests use.
    void start(const std::string& settings = "<communication_terminal_show_all>1</communication_terminal_show_all>")
    {
        m_fixture = std::make_unique<TrackerFixture>(settings, kVans);
        m_fixture->start();
    }
    // Asked of the subsystem at each call and not kept, so the reference is good only while the
    // fixture is running.
    ConnectionTerminalDlg& terminal() { return *m_fixture->subsystem()->connectionTerminalDlg(); }
    QTreeWidget& log() { return *terminal().log(); }
    // A message of van 1's action.
    void say(uint action, const QString& message, bool error = false, bool rewrite = false, bool finished = false,
             const QString& status = QString(), uint vehicle = 1)
    {
        // The vehicle number serves as id and as part of the name: say(8, ..., 2) gives an entry
        // titled "Van 2 (Locate)". The status goes before the message, though say() takes them the
        // other way round.
        terminal().newMessage(vehicle, action, QStringLiteral("Locate"), QStringLiteral("Van %1").arg(vehicle), status,
                              message, error, rewrite, finished);
    }
    // The message texts under an entry, from the first child to the last. They are in column 1;
    // the status is checked on the entry itself, in column 2.
    QStringList lines(const QTreeWidgetItem* entry)
    {
        QStringList out;
        for (int i = 0; i < entry->childCount(); ++i)
            out << entry->child(i)->text(1);
        return out;
    }

    std::unique_ptr<TrackerFixture> m_fixture;
};

// The entry pointer taken after the first message is used to the end, so the test also fails if a
// later message replaces the entry instead of updating it.
TEST_F(Terminal, AnActionHasOneEntryWithItsLinesAndRewrittenProgress)
{
    start();
    say(7, QString(), false, false, false, QStringLiteral("Connecting"));
    ASSERT_EQ(log().topLevelItemCount(), 1);
    QTreeWidgetItem* entry = log().topLevelItem(0);
    EXPECT_EQ(entry->text(1), QStringLiteral("Van 1 (Locate)"));
    EXPECT_EQ(entry->text(2), QStringLiteral("Connecting"));
    EXPECT_EQ(entry->childCount(), 0) << "an empty message adds no line";
    EXPECT_FALSE(ConnectionTerminalDlg::finished(entry)) << "a running action shows its Disconnect button";

    // Progress: the first rewrite adds the line, the next ones replace it.
    say(7, QStringLiteral("Downloaded 10 %"), false, true);
    say(7, QStringLiteral("Downloaded 50 %"), false, true);
    say(7, QStringLiteral("Downloaded 90 %"), false, true);
    EXPECT_EQ(lines(entry), QStringList(QStringLiteral("Downloaded 90 %")));
    // A plain message after a rewritten one must add a line: the 90 % line stays as the last state
    // of the download, and the new text comes second.
    say(7, QStringLiteral("Merging new data"));
    EXPECT_EQ(lines(entry), QStringList({QStringLiteral("Downloaded 90 %"), QStringLiteral("Merging new data")}));
    EXPECT_EQ(entry->text(2), QStringLiteral("Connecting")) << "an empty status keeps the last one";

    // A new action goes on top.
    say(8, QStringLiteral("Connected"), false, false, false, QString(), 2);
    EXPECT_EQ(log().topLevelItem(0)->text(1), QStringLiteral("Van 2 (Locate)"));
    // The same item has moved from row 0 to row 1. Rows shift with each new action, so an entry is
    // better found by its action number than by its row.
    EXPECT_EQ(log().topLevelItem(1), entry);
}

TEST_F(Terminal, AnErrorIsDarkRedExpandedAndShownEvenUnderOnlyErrors)
{
    start("");
    terminal().resize(520, 160);
    terminal().show();
    // The spy listens before the first message, so its counts separate the two cases: 0 after the
    // ordinary message, 1 after the error.
    QSignalSpy shown(&terminal(), SIGNAL(showConnectionTerminal()));
    say(3, QStringLiteral("Connected"));
    EXPECT_TRUE(log().topLevelItem(0)->isHidden()) << "only errors are shown by default";
    EXPECT_EQ(shown.count(), 0);
    say(3, QStringLiteral("The unit does not answer"), true, false, false, QStringLiteral("Failed"));
    // Still row 0, because the error belongs to action 3 and joins the entry that was hidden a
    // moment ago.
    QTreeWidgetItem* entry = log().topLevelItem(0);
    EXPECT_FALSE(entry->isHidden());
    EXPECT_TRUE(entry->isExpanded());
    EXPECT_EQ(entry->foreground(2).color(), QColor(128, 0, 0));
    EXPECT_EQ(entry->child(1)->foreground(1).color(), QColor(128, 0, 0));
    // The colour belongs to the line that failed: child 0, the earlier "Connected", keeps its own,
    // while child 1 and the entry's status turn dark red.
    EXPECT_NE(entry->child(0)->foreground(1).color(), QColor(128, 0, 0));
    EXPECT_EQ(shown.count(), 1);
    say(3, QStringLiteral("Finished"), false, false, true, QStringLiteral("Failed"));
    // The columns follow the new lines when the event loop turns, before the dock is seen.
    QCoreApplication::processEvents();
    // The picture is for looking at; nothing compares it with a golden file.
    terminal().grab().save(QStringLiteral(ORBISK_GOLDEN_FAILURES_DIR "/../connection_terminal.png"));
}

// Forty entries, each with an error line, are far more than a dock 160 pixels high can show, so
// the last line is visible only if the log has scrolled to it.
TEST_F(Terminal, ABurstOfErrorsEndsScrolledToItsLastLine)
{
    start("");
    terminal().resize(520, 160);
    terminal().show();
    // A fleet's actions breaking at once; the oldest action's error comes last.
    for (uint action = 1; action <= 40; ++action)
        say(action, QStringLiteral("Connection lost"), true, false, false, QStringLiteral("Failed"));
    say(1, QStringLiteral("Connection broken"), true, false, true, QStringLiteral("Failed"));
    // The scrolling is judged after the event loop has turned, as the layout of the new lines may
    // wait for it; measured earlier, the positions could be stale.
    QCoreApplication::processEvents();
    // New actions go on top, so action 1 is the bottom entry, and its second error is the lowest
    // line of the whole log.
    QTreeWidgetItem* oldest = log().topLevelItem(log().topLevelItemCount() - 1);
    ASSERT_EQ(lines(oldest), QStringList({QStringLiteral("Connection lost"), QStringLiteral("Connection broken")}));
    // visualItemRect() answers in viewport coordinates, so it can be compared with the viewport's
    // rectangle. The centre is tested, which lets the line be cut a little at its edge.
    const QRect last = log().visualItemRect(oldest->child(1));
    EXPECT_TRUE(log().viewport()->rect().contains(last.center())) << "the line at " << last.y();
}

TEST_F(Terminal, FinishedEntriesLoseTheirButtonAndAreDeletedByTheirPictureOrClear)
{
    start();
    say(1, QStringLiteral("Success"), false, false, true);
    say(2, QStringLiteral("Connecting"));
    say(3, QStringLiteral("Success"), false, false, true);
    QTreeWidgetItem* running = terminal().entry(2);
    QTreeWidgetItem* finished = terminal().entry(1);
    EXPECT_TRUE(ConnectionTerminalDlg::finished(finished));
    EXPECT_FALSE(finished->icon(0).isNull());
    EXPECT_TRUE(running->icon(0).isNull());

    // Three calls that must delete nothing: a running action, a line below a finished entry, and a
    // finished entry clicked in column 1 instead of column 0.
    terminal().deleteMessage(running, 0);
    terminal().deleteMessage(finished->child(0), 0);
    terminal().deleteMessage(finished, 1);
    EXPECT_EQ(log().topLevelItemCount(), 3) << "only a click on a finished entry's picture deletes";
    // The pointer must not be used after this call, so the check below looks the action up by its
    // number.
    terminal().deleteMessage(finished, 0);
    EXPECT_EQ(terminal().entry(1), nullptr);

    // Clearing takes the finished action 3 and spares the running action 2, so of the two entries
    // left one remains.
    terminal().clear();
    ASSERT_EQ(log().topLevelItemCount(), 1);
    EXPECT_EQ(log().topLevelItem(0), running);
    // A later message of a finished action gives it a button again.
    say(2, QStringLiteral("Success"), false, false, true);
    say(2, QStringLiteral("Again"));
    // Finishing is not final: the entry is still found by its action number, and a message without
    // the finished flag sets it running again.
    EXPECT_FALSE(ConnectionTerminalDlg::finished(running));
}

TEST_F(Terminal, TheDisconnectButtonIsPaintedAndAClickOnItStopsThatAction)
{
    start();
    terminal().resize(520, 160);
    terminal().show();
    say(7, QStringLiteral("Connected"), false, false, false, QStringLiteral("Connecting"));
    say(8, QStringLiteral("Success"), false, false, true, QStringLiteral("Finished"), 2);
    // The cast gives null if the column has some other delegate, and the spy below needs the real
    // one, since the delegate and not the tree emits the click.
    auto* buttons = qobject_cast<qex::ButtonDelegate*>(log().itemDelegateForColumn(ConnectionTerminalDlg::kButtonColumn));
    ASSERT_NE(buttons, nullptr);
    QSignalSpy clicked(buttons, &qex::ButtonDelegate::clicked);
    QCoreApplication::processEvents();
    // Clicks where the button of an entry is painted: 8 pixels from the left edge of its cell, at
    // half height. The event goes to the viewport, which is where an item view takes its mouse
    // input.
    const auto click = [&](QTreeWidgetItem* entry) {
        const QRect cell = log().visualItemRect(entry);
        const QRect button = log().visualRect(log().model()->index(log().indexOfTopLevelItem(entry),
                                                                   ConnectionTerminalDlg::kButtonColumn));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(log().viewport(), Qt::LeftButton, {}, QPoint(button.left() + 8, button.center().y()));
    };
    // The finished entry is clicked first, while the count is still 0, so the single click
    // recorded afterwards can only come from action 7.
    click(terminal().entry(8));
    EXPECT_EQ(clicked.count(), 0) << "a finished action has no button";
    click(terminal().entry(7));
    ASSERT_EQ(clicked.count(), 1);
    // The signal carries the index of the button's cell, but the action number is stored in column
    // 0 of the same row, hence the step to the sibling.
    EXPECT_EQ(clicked.at(0).at(0).value<QModelIndex>().siblingAtColumn(0).data(ConnectionTerminalDlg::kActionRole),
              QVariant(7u));
    EXPECT_EQ(log().viewport()->findChildren<QWidget*>().size(), 0) << "no widget per entry";
    terminal().grab().save(QStringLiteral(ORBISK_GOLDEN_FAILURES_DIR "/../connection_terminal_buttons.png"));
}

TEST_F(Terminal, TheLogKeepsAtMost501Entries)
{
    start();
    for (uint action = 1; action <= 501; ++action)
        say(action, QString());
    // The bound itself is still allowed: 501 entries stay, and only the next one pushes out the
    // oldest.
    ASSERT_EQ(log().topLevelItemCount(), 501);
    say(502, QStringLiteral("new"));
    EXPECT_EQ(log().topLevelItemCount(), 501);
    EXPECT_EQ(terminal().entry(1), nullptr) << "the oldest went";
    EXPECT_NE(terminal().entry(2), nullptr);
    // The action whose entry went starts a new one.
    say(1, QStringLiteral("late"));
    // The number of a removed entry is not barred: the late message makes a fresh entry, placed on
    // top like that of a new action.
    EXPECT_EQ(log().topLevelItem(0)->data(0, ConnectionTerminalDlg::kActionRole).toUInt(), 1u);
}

TEST_F(Terminal, FiltersFollowTheSelectedVehiclesAndTheSettings)
{
    // Both filters start switched on in the settings, so that the end of the test can see each of
    // them saved as off.
    start("<communication_terminal_show_all>1</communication_terminal_show_all>"
          "<communication_terminal_selected_vehicles>1</communication_terminal_selected_vehicles>");
    say(1, QStringLiteral("one"), false, false, false, QString(), 1);
    say(2, QStringLiteral("two"), false, false, false, QString(), 2);
    // No vehicle selected in the Vehicles dock: nothing shown.
    EXPECT_TRUE(terminal().entry(1)->isHidden());
    EXPECT_TRUE(terminal().entry(2)->isHidden());
    tracker::VehiclesDlg& vehicles = *m_fixture->subsystem()->vehiclesDlg();
    vehicles::Vehicle* van2 = m_fixture->subsystem()->vehiclesManager()->findVehicle(2u);
    van2->unlockDeletion();
    vehicles.itemOfObject(van2)->setSelected(true);
    // A changed selection is applied by this explicit call, whereas the two switches below take
    // effect as soon as they are set.
    terminal().showHideMessages();
    EXPECT_TRUE(terminal().entry(1)->isHidden());
    EXPECT_FALSE(terminal().entry(2)->isHidden());

    // With the vehicle filter off, van 1's entry appears although van 1 is still not selected.
    terminal().findChild<QCheckBox*>(QStringLiteral("m_pOnlySelectedVehiclesCheckBox"))->setChecked(false);
    EXPECT_FALSE(terminal().entry(1)->isHidden());
    // Neither message was an error, so the entry that has just appeared is hidden again.
    terminal().findChild<QRadioButton*>(QStringLiteral("m_pShowOnlyErrorsRadioButton"))->setChecked(true);
    EXPECT_TRUE(terminal().entry(1)->isHidden());
    // The settings are read back after the stop; both must have gone from 1 to 0, following the
    // two switches.
    m_fixture->stop();
    EXPECT_EQ(m_fixture->trackerValue(L"communication_terminal_show_all"), L"0");
    EXPECT_EQ(m_fixture->trackerValue(L"communication_terminal_selected_vehicles"), L"0");
}

TEST_F(Terminal, TheTrackersMessagesArriveThroughTheCircuit)
{
    start();
    // The signal is emitted on the subsystem and newMessage() is not called here, so the entry
    // appears only if the two are connected. "Success" is the status and "Finished" the message,
    // which is why only the latter is found among the lines.
    emit m_fixture->subsystem()->showConnectionTerminalMessage(1, 44, QStringLiteral("Track"), QStringLiteral("Van 1"),
                                                               QStringLiteral("Success"), QStringLiteral("Finished"),
                                                               false, false, true);
    QTreeWidgetItem* entry = terminal().entry(44);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(1), QStringLiteral("Van 1 (Track)"));
    EXPECT_EQ(lines(entry), QStringList(QStringLiteral("Finished")));
}

} // namespace
