// The tracking page of the settings dialog: what it shows with no settings, what Apply writes back
// (and the few values it rounds), the protection of its tabs, the checks of the server login, and
// the serial ports it lists.

#include "plugins/tracker/settings_dlg.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "tests/device/socat_pair.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "widgets/qex_units_editor.h"

#include "beacon/r_operator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tracker::SettingsDlg;
using tracker_test::TrackerFixture;

// Holds one tracker and one page at a time. The tracker is declared first because members are
// destroyed in reverse order, so at the end of a test the page goes before the subsystem it was
// built on.
class TrackingPage : public ::testing::Test {
protected:
    // Starts a tracker on the given settings elements and builds a page over its subsystem. Each
    // call replaces both, so a reference returned by an earlier call is dead once open() runs
    // again.
    SettingsDlg& open(const std::string& settings)
    {
        // The old page must go before the old tracker, as it was given that tracker's subsystem.
        // Resetting them the other way round would leave the page holding a pointer to a freed
        // object.
        m_page.reset();
        m_fixture.reset();
        m_fixture = std::make_unique<TrackerFixture>(settings);
        m_fixture->start();
        m_page = std::make_unique<SettingsDlg>(m_fixture->subsystem());
        return *m_page;
    }
    // Reads the value from the subsystem's settings document rather than from the page, so after
    // applyChanges() it tells what was really written there.
    std::wstring stored(const wchar_t* key) const
    {
        const beacon::ROperator settings(m_fixture->subsystem()->sfsDoc(), L"/TRACKER");
        return settings.read(key, std::nothrow);
    }

    std::unique_ptr<TrackerFixture> m_fixture;
    std::unique_ptr<SettingsDlg> m_page;
};

TEST_F(TrackingPage, TheSettingsDialogGetsThePageWithItsTitleAndPicture)
{
    open("");
    tracker::TrackerSubsystem& subsystem = *m_fixture->subsystem();
    // A spy records only what is emitted after it is made, so it has to stand before
    // getSettingsWidgets() is called.
    QSignalSpy offered(&subsystem, &bss::ASubsystem::addSettingsWidget);
    subsystem.getSettingsWidgets();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0][0].toString(), "Tracking");
    const QPixmap picture = offered[0][1].value<QPixmap>();
    EXPECT_FALSE(picture.isNull());
    // The picture is also written to disk to be looked at; the test itself asks no more than that
    // it is not null.
    picture.save(QStringLiteral(ORBISK_GOLDEN_FAILURES_DIR "/../tracking_settings_picture.png"));
    // The dialog owns the page; the tracker lets go of it when it goes.
    delete offered[0][2].value<QWidget*>();
}

TEST_F(TrackingPage, WithoutSettingsShowsTheDefaults)
{
    SettingsDlg& page = open("");
    EXPECT_EQ(page.m_pPortsComboBox->currentText(), "");
    EXPECT_EQ(page.m_pBaudRateComboBox->currentText(), "38400");
    EXPECT_EQ(page.m_pByteSizeComboBox->currentText(), "8 bytes");
    EXPECT_EQ(page.m_pParityComboBox->currentText(), "No parity");
    EXPECT_EQ(page.m_pStopBitsComboBox->currentText(), "1 stop bit");
    EXPECT_TRUE(page.m_pToneDialingRadioButton->isChecked());
    EXPECT_TRUE(page.m_pDisconnectAutomaticallyCheckBox->isChecked());
    EXPECT_EQ(page.m_pDisconnectAutomaticallySpinBox->value(), 30);
    EXPECT_EQ(page.m_pAutomaticRedialAttemptsSpinBox->value(), 2);
    EXPECT_TRUE(page.m_pShowVehicleNameCheckBox->isChecked());
    for (QCheckBox* other : {page.m_pShowDateCheckBox, page.m_pShowTimeCheckBox, page.m_pShowCoordinateCheckBox,
                             page.m_pShowSpeedCheckBox, page.m_pShowInput1CheckBox, page.m_pShowInput2CheckBox})
        EXPECT_FALSE(other->isChecked()) << other->text().toStdString();
    EXPECT_EQ(page.m_pTransparencySpinBox->value(), 0);
    EXPECT_EQ(page.m_trailSpinBox->value(), 100);
    // No hours and 5 minutes are the 300 seconds the subsystem uses between journeys when nothing
    // is set.
    EXPECT_EQ(page.m_pNewJourneyAfterHoursSpinBox->value(), 0);
    EXPECT_EQ(page.m_pNewJourneyAfterMinutes->value(), 5);
    EXPECT_EQ(page.m_pJourneyInputNumberComboBox->currentText(), "1");
    EXPECT_EQ(page.m_pJourneyInputStateComboBox->currentText(), "on");
    EXPECT_TRUE(page.m_pHideJourneysByTimeCheckBox->isChecked());
    EXPECT_EQ(page.m_pMinJourneyTimeSpinBox->value(), 1);
    EXPECT_TRUE(page.m_pHideJourneysByDistanceCheckBox->isChecked());
    EXPECT_DOUBLE_EQ(page.m_pMinJourneyDistanceUnitsEditor->value(), 500);
    EXPECT_TRUE(page.m_pNearestForJourneyStartEndRadioButton->isChecked());
    EXPECT_DOUBLE_EQ(page.m_userObjectsDistanceUnitsEditor->value(), 100);
    EXPECT_FALSE(page.m_pAccelerateReplayCheckBox->isChecked());
    // The acceleration cannot be edited while its check box is off, yet the field already holds 2.
    EXPECT_FALSE(page.m_pHistoryReplayAccelerationSpinBox->isEnabled());
    EXPECT_EQ(page.m_pHistoryReplayAccelerationSpinBox->value(), 2);
    EXPECT_TRUE(page.m_pSkipLagsCheckBox->isChecked());
    EXPECT_EQ(page.m_pLagSpinBox->value(), 1);
    EXPECT_TRUE(page.m_pLagMinutesRadioButton->isChecked());
    EXPECT_FALSE(page.m_pHidePrivateJourneysCheckBox->isChecked());
    EXPECT_FALSE(page.m_pInputNumberComboBox->isEnabled());
    EXPECT_EQ(page.m_pInputStateComboBox->currentText(), "on");
    EXPECT_FALSE(page.m_pPasswordForPrivateJourneysCheckBox->isChecked());
    EXPECT_FALSE(page.m_pPasswordForUnitSettingsCheckBox->isChecked());
    // No administrator password is set here, so not one tab may be locked.
    for (int tab = 0; tab < page.m_pSettingsTabWidget->count(); ++tab)
        EXPECT_TRUE(page.m_pSettingsTabWidget->isTabEnabled(tab));
}

TEST_F(TrackingPage, ApplyWritesBackWhatWasLoadedRoundingOnlyWhatThePageCannotShow)
{
    // Each row is a key, the text loaded and the text expected after Apply. The page shows the
    // separation in hours and minutes, so 3661 seconds become 1 h 1 min and go back as 3600 + 60 =
    // 3660. A minimum time of 30 seconds becomes one whole minute, 60. An acceleration of 0 is
    // raised to 1, and a distance of 12.5 loses its fraction.
    const struct {
        const char* key;
        const char* before;
        const wchar_t* after;
    } cases[] = {
        {"journey_separation", "3661", L"3660"},
        {"journey_min_time", "30", L"60"},
        {"replay_skip_lags", "90", L"90"},
        {"replay_acceleration", "0", L"1"},
        {"trail_length", "-1", L"-1"},
        {"journey_min_distance", "12.5", L"12.00000"},
        {"server_port", "8044", L"8044"},
        {"baudrate", "9600", L"9600"},
        {"parity", "2", L"2"},
        {"modem", "", L""},
        {"disconnect_time", "0", L"0"},
        {"privacy", "11", L"11"},
        {"private_journey_input", "2", L"2"},
    };
    std::string settings;
    // All the rows go into one document, so a single Apply has to keep them side by side without
    // one field disturbing another.
    for (const auto& c : cases)
        settings += std::string("<") + c.key + ">" + c.before + "</" + c.key + ">";
    SettingsDlg& page = open(settings);
    // The page is examined before Apply. A trail length of -1 is shown as a word, and a lag of 90
    // seconds, not being whole minutes, stays in seconds.
    EXPECT_EQ(page.m_trailSpinBox->text(), "infinite");
    EXPECT_EQ(page.m_pLagSpinBox->value(), 90);
    EXPECT_TRUE(page.m_pLagSecondsRadioButton->isChecked());
    EXPECT_EQ(page.m_pNewJourneyAfterHoursSpinBox->value(), 1);
    EXPECT_EQ(page.m_pNewJourneyAfterMinutes->value(), 1);
    // A stored disconnect time of 0 means no automatic disconnection, so its field is disabled;
    // the row above expects Apply to keep the 0.
    EXPECT_FALSE(page.m_pDisconnectAutomaticallySpinBox->isEnabled());
    page.applyChanges();
    for (const auto& c : cases)
        EXPECT_EQ(stored(QString::fromLatin1(c.key).toStdWString().c_str()), c.after) << c.key;

    // Whole minutes of lag are kept as such; a server password goes out scrambled and comes back.
    SettingsDlg& again = open("<replay_skip_lags>120</replay_skip_lags>");
    // 120 divides evenly by 60, so it is shown as 2 minutes, while the setting itself stays in
    // seconds. The earlier page no longer exists at this point.
    EXPECT_TRUE(again.m_pLagMinutesRadioButton->isChecked());
    EXPECT_EQ(again.m_pLagSpinBox->value(), 2);
    again.m_pPasswordLineEdit->setText(QStringLiteral("Secret7"));
    again.applyChanges();
    EXPECT_EQ(stored(L"replay_skip_lags"), L"120");
    const std::wstring scrambled = stored(L"server_password");
    // An empty value would also differ from the password, so the comparison below proves something
    // only once this holds.
    EXPECT_FALSE(scrambled.empty());
    EXPECT_NE(scrambled, L"Secret7");
    EXPECT_EQ(tracker::TrackerSubsystem::passwordUnscramble(QString::fromStdWString(scrambled)), "Secret7");
}

TEST_F(TrackingPage, AnAdministratorPasswordNotEnteredLocksTheProtectedTabs)
{
    // With a password set, tab 4 is locked in each row, while tab 3 is locked for "11" and "10"
    // but open for "1" and "0". Without a password even "11" locks nothing.
    const struct {
        const char* privacy;
        bool password;
        bool privateJourneys;
        bool protection;
    } cases[] = {{"11", true, false, false}, {"10", true, false, false}, {"1", true, true, false},
                 {"0", true, true, false},   {"11", false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.privacy) + (c.password ? " with a password" : " without a password"));
        // The steps of open() are repeated by hand because the password has to be set between the
        // start of the tracker and the making of the page.
        m_page.reset();
        m_fixture.reset();
        m_fixture = std::make_unique<TrackerFixture>(std::string("<privacy>") + c.privacy + "</privacy>");
        m_fixture->start();
        if (c.password)
            m_fixture->subsystem()->setAdministratorPassword(QStringLiteral("boss"));
        // A local page, so it is gone at the end of each round, before the next round frees the
        // tracker under it.
        SettingsDlg page(m_fixture->subsystem());
        QTabWidget& tabs = *page.m_pSettingsTabWidget;
        EXPECT_TRUE(tabs.isTabEnabled(0));
        EXPECT_EQ(tabs.isTabEnabled(3), c.privateJourneys);
        EXPECT_EQ(tabs.isTabEnabled(4), c.protection);
    }
}

TEST_F(TrackingPage, TheServerLoginKeepsOnlyLettersAndDigitsWithOneWarning)
{
    SettingsDlg& page = open("");
    for (QLineEdit* field : {page.m_pUserNameLineEdit, page.m_pPasswordLineEdit}) {
        // The list of messages is shared by both rounds; without clearing it the second field
        // would be judged by the first one's warning as well.
        tracker_test::shownMessages().clear();
        // The text holds three unwanted characters, a hyphen and two spaces. They are all dropped,
        // yet one warning must do for them.
        field->setText(QStringLiteral("dis-patch er 1"));
        EXPECT_EQ(field->text(), "dispatcher1");
        // Stops the test if nothing was shown, because front() may not be called on an empty list.
        ASSERT_EQ(tracker_test::shownMessages().size(), 1);
        EXPECT_TRUE(tracker_test::shownMessages().front().startsWith("Settings|"));
        EXPECT_TRUE(tracker_test::shownMessages().front().endsWith("alphanumeric characters (A – Z, a – z, 0 – 9)"));
    }
}

// The server's port takes digits as typed after a click anywhere in the field, up to the largest
// port, and Apply stores them.
TEST_F(TrackingPage, ThePortTakesTheDigitsTypedAfterAClickInTheField)
{
    // 12345 is a valid port, but a sixth digit would make 123456, above the largest port 65535, so
    // that digit is refused. In "5a5" the letter is dropped and the digits on both sides of it
    // stay.
    const struct {
        const char* stored;
        int clickX; // from the field's right edge
        const char* typed;
        const char* shown;
    } cases[] = {{"", 4, "6001", "6001"}, {"", 40, "6001", "6001"}, {"", 4, "123456", "12345"}, {"", 4, "5a5", "55"}};
    for (const auto& c : cases) {
        SettingsDlg& page = open(std::string("<server_port>") + c.stored + "</server_port>");
        // The click below is placed by the field's width and height, which are settled by the
        // layout once the page is shown.
        page.show();
        QLineEdit* port = page.m_pPortLineEdit;
        // The distance is taken from the right edge, so 4 lands just inside the field and 40
        // further to the left, both at half its height.
        QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(port->width() - c.clickX, port->height() / 2));
        QTest::keyClicks(port, QString::fromLatin1(c.typed));
        EXPECT_EQ(port->text(), QString::fromLatin1(c.shown)) << c.typed;
        page.applyChanges();
        EXPECT_EQ(stored(L"server_port"), QString::fromLatin1(c.shown).toStdWString()) << c.typed;
    }
}

TEST_F(TrackingPage, ListsTheNearestObjectTypesAndAPseudoTerminalPort)
{
    // Made before the page is opened, so that the device exists when the page looks for ports.
    SocatPair pair;
    if (!pair.ready())
        GTEST_SKIP() << "socat is not available";
    SettingsDlg& page = open("<com>" + pair.first() + "</com><nearest_objects_types>;;nosuch;;</nearest_objects_types>");
    EXPECT_EQ(page.m_pPortsComboBox->currentText().toStdString(), pair.first());
    // The current text alone could be shown without being a list entry; findText() searches the
    // entries and gives -1 when there is none.
    EXPECT_GE(page.m_pPortsComboBox->findText(QString::fromStdString(pair.first())), 0);
    page.applyChanges();
    EXPECT_EQ(stored(L"com"), QString::fromStdString(pair.first()).toStdWString());
    // A type the map does not have is not listed, so it is not kept either.
    EXPECT_EQ(stored(L"nearest_objects_types"), L"");
    // One picture for each tab, numbered from 0. They are there to be looked at and are not
    // compared with anything.
    for (int tab = 0; tab < page.m_pSettingsTabWidget->count(); ++tab) {
        page.m_pSettingsTabWidget->setCurrentIndex(tab);
        page.grab().save(QStringLiteral(ORBISK_GOLDEN_FAILURES_DIR "/../tracking_settings_%1.png").arg(tab));
    }
}

} // namespace
