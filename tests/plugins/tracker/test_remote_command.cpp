// Remote command lines as the dialog composes them, for all twelve commands, the refusal of texts
// a line cannot carry, and the channel choice kept in the settings.

#include "kanagom/attribute.h"
#include "plugins/tracker/remote_command_dlg.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "tests/plugins/tracker/tracker_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>

namespace {

using tracker::RemoteCommandDlg;
using tracker_test::TrackerFixture;

// Finds a child widget by its object name. EXPECT_NE is used because a fatal assertion cannot
// stand in a function that returns a value. A misspelt name is therefore logged here, and the null
// pointer still goes back to the caller.
template <class Widget> Widget* child(RemoteCommandDlg& dialog, const char* name)
{
    Widget* widget = dialog.findChild<Widget*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// The routing points of the sets the dialog asks for: "Prague" with two points, "Empty" with none.
void answerRoutingPoints(RemoteCommandDlg& dialog)
{
    // The points come back through a reference argument, so the slot must run inside the emit.
    // Sender and receiver live in one thread, which makes the connection direct. Using the dialog
    // as context ends the connection with the dialog.
    QObject::connect(&dialog, &RemoteCommandDlg::getRtgPointsSet, &dialog,
                     [](QString name, bool, bool, bool, std::vector<kanagom::usrObject>& points) {
                         if (name != QLatin1String("Prague"))
                             return;
                         // Coordinates are x then y in 1/3600000 of a degree, while the line gives
                         // y first. 180299880 / 3600000 is 50.0833 and 51000120 / 3600000 is
                         // 14.1667. In the second point 36 gives 1e-05, which pins the exponent
                         // form, and -459932 gives -0.127759 after rounding to six significant
                         // digits.
                         for (const TmPoint<int> point : {TmPoint<int>(51000120, 180299880), TmPoint<int>(-459932, 36)}) {
                             kanagom::usrObject object;
                             object.attr("unsnapped_coordinate") = kanagom::attribute(point);
                             points.push_back(object);
                         }
                     });
}

TEST(RemoteCommandLines, EveryCommandOfTheDialogGivesItsLine)
{
    TrackerFixture fixture;
    tracker::TrackerSubsystem& subsystem = fixture.create();
    struct Case {
        const char* command;
        std::function<void(RemoteCommandDlg&)> set;
        const char* line;
    };
    // A row with an empty setter checks the line the dialog gives from its initial values. A
    // command may have several rows, one for each form its line can take.
    const Case cases[] = {
        {"message", [](RemoteCommandDlg& d) { child<QLineEdit>(d, "m_pMessageTextLineEdit")->setText("Call the office"); },
         "$message=\"Call the office\"\r\n"},
        {"message",
         [](RemoteCommandDlg& d) {
             child<QLineEdit>(d, "m_pMessageTextLineEdit")->setText(QString::fromUtf8("Café?"));
             // The question box adds ";ask" after the closing quote; the question mark in the text
             // has no part in it.
             child<QCheckBox>(d, "m_pQuestionCheckBox")->setChecked(true);
         },
         "$message=\"Caf\xC3\xA9?\";ask\r\n"},
        {"message", [](RemoteCommandDlg&) {}, "$message=\"\"\r\n"},
        {"destination",
         [](RemoteCommandDlg& d) {
             // With navigation asked for and no message, an empty quoted text still holds the
             // message's place between the points and "navigate".
             child<QComboBox>(d, "m_pRoutingPointsSetsComboBox")->setCurrentText("Prague");
             child<QCheckBox>(d, "m_pRoutingPointsNavigateCheckBox")->setChecked(true);
         },
         "$destination=50.0833,14.1667;1e-05,-0.127759;\"\";navigate\r\n"},
        {"destination",
         [](RemoteCommandDlg& d) {
             // A set without points leaves nothing in front of the message, not even a semicolon,
             // so the line starts straight with the quoted text.
             child<QComboBox>(d, "m_pRoutingPointsSetsComboBox")->setCurrentText("Empty");
             child<QCheckBox>(d, "m_pRoutingPointsMessageCheckBox")->setChecked(true);
             child<QLineEdit>(d, "m_pRoutingPointsMessageLineEdit")->setText("Go");
             child<QCheckBox>(d, "m_pRoutingPointsAskCheckBox")->setChecked(true);
         },
         "$destination=\"Go\";ask\r\n"},
        {"stop_navigation", {}, "$stop_navigation\r\n"},
        {"last_position", {}, "$last_position\r\n"},
        {"sound_volume", {}, "$sound_volume=on\r\n"},
        {"sound_volume", [](RemoteCommandDlg& d) { child<QRadioButton>(d, "m_pSoundOffRadioButton")->setChecked(true); },
         "$sound_volume=off\r\n"},
        {"sound_volume",
         [](RemoteCommandDlg& d) {
             child<QRadioButton>(d, "m_pSoundValueRadioButton")->setChecked(true);
             child<QSpinBox>(d, "m_pSoundValueSpinBox")->setValue(70);
         },
         "$sound_volume=70\r\n"},
        {"window", {}, "$window=0,0,320,240,noborder\r\n"},
        {"window",
         [](RemoteCommandDlg& d) {
             // Only the first and fourth numbers are changed: 0,0,320,240 becomes 10,0,320,600.
             // The two untouched fields show that each box feeds its own place in the line.
             child<QSpinBox>(d, "m_pWindowLeftSpinBox")->setValue(10);
             child<QSpinBox>(d, "m_pWindowHeightSpinBox")->setValue(600);
             child<QCheckBox>(d, "m_pWindowHasBorderCheckBox")->setChecked(true);
         },
         "$window=10,0,320,600,border\r\n"},
        {"maximize", {}, "$maximize\r\n"},
        {"minimize", {}, "$minimize\r\n"},
        {"restore", {}, "$restore\r\n"},
        {"set_mode", {}, "$set_mode=day\r\n"},
        {"set_mode", [](RemoteCommandDlg& d) { child<QRadioButton>(d, "m_pNightModeRadioButton")->setChecked(true); },
         "$set_mode=night\r\n"},
        {"software_version", {}, "$software_version\r\n"},
        {"protocol_version", {}, "$protocol_version\r\n"},
    };
    // Each case gets a new dialog, so that no field set by an earlier row leaks into the initial
    // values a later row relies on.
    for (const Case& c : cases) {
        RemoteCommandDlg dialog(&subsystem, nullptr);
        answerRoutingPoints(dialog);
        auto* commands = child<QComboBox>(dialog, "m_pCommandComboBox");
        ASSERT_EQ(commands->count(), 12);
        // The entry is found by its data, the command word itself, so the test does not depend on
        // the text shown to the user.
        commands->setCurrentIndex(commands->findData(QString::fromLatin1(c.command)));
        // The sets are those known when the dialog opened; the test's set names are typed in.
        child<QComboBox>(dialog, "m_pRoutingPointsSetsComboBox")->setEditable(true);
        // This must come after the box is made editable: setCurrentText on a fixed list selects
        // only an entry that is already there. An empty std::function would throw when called,
        // hence the check.
        if (c.set)
            c.set(dialog);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.line;
        EXPECT_EQ(dialog.command(), QString::fromUtf8(c.line));
    }
}

TEST(RemoteCommandLines, TextsALineCannotCarryAreRefusedBeforeSending)
{
    // A quote would end the quoted text early and a line break would end the command. The third
    // text is a single character outside what a line can carry.
    for (const QString& text : {QStringLiteral("say \"hi\""), QStringLiteral("two\r\nlines"), QString(QChar(0x4E2D))})
        EXPECT_FALSE(tracker::remote_command::canCarry(text)) << text.toStdString();
    // The separators of the line's own syntax are allowed inside the text, and so is an accented
    // letter; being outside ASCII is not by itself a reason to refuse.
    EXPECT_TRUE(tracker::remote_command::canCarry(QString::fromUtf8("Café; 5,5 = ok")));

    TrackerFixture fixture;
    tracker::TrackerSubsystem& subsystem = fixture.create();
    RemoteCommandDlg dialog(&subsystem, nullptr);
    child<QLineEdit>(dialog, "m_pMessageTextLineEdit")->setText(QStringLiteral("say \"hi\""));
    // Cleared just before accept(), so that the count below covers only what the refusal shows.
    tracker_test::shownMessages().clear();
    dialog.accept();
    // The refusal leaves the dialog unaccepted and without a command, so a caller has no
    // half-built line to send.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.command().isEmpty());
    ASSERT_EQ(tracker_test::shownMessages().size(), 1);
    EXPECT_TRUE(tracker_test::shownMessages()[0].startsWith(QStringLiteral("Tracking|")));
}

TEST(RemoteCommandLines, TheChannelChoiceIsKeptInTheSettings)
{
    TrackerFixture fixture;
    tracker::TrackerSubsystem& subsystem = fixture.create();
    {
        // The inner block destroys this dialog before the next one is made, so the choice can pass
        // between them only through the settings.
        RemoteCommandDlg dialog(&subsystem, nullptr);
        EXPECT_TRUE(child<QRadioButton>(dialog, "m_pGprsRadioButton")->isChecked()) << "the server by default";
        child<QRadioButton>(dialog, "m_pTcpIpRadioButton")->setChecked(true);
        dialog.accept();
        EXPECT_FALSE(dialog.throughGprsServer());
    }
    // "0" stands for the direct connection. It is written when the dialog is accepted.
    EXPECT_EQ(fixture.trackerValue(L"remote_commands_channel"), L"0");
    RemoteCommandDlg again(&subsystem, nullptr);
    EXPECT_TRUE(child<QRadioButton>(again, "m_pTcpIpRadioButton")->isChecked());
    again.grab().save(QStringLiteral(ORBISK_GOLDEN_FAILURES_DIR "/../remote_command.png"));
    // Rejecting leaves the stored choice as the earlier accept wrote it.
    again.reject();
    EXPECT_EQ(fixture.trackerValue(L"remote_commands_channel"), L"0");
}

} // namespace
