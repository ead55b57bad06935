// The setup wizard as a new user goes through it: a vehicle over GPRS and one over a modem on a
// pseudo-terminal, the checks that keep a page, what finishing writes and what it leaves alone, and
// a cancel that keeps the settings as they were.

#include "plugins/tracker/settings_wizard.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicles_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "tests/device/socat_pair.h"
#include "tests/plugins/tracker/tracker_fixture.h"

#include "beacon/doc.h"
#include "widgets/drag_drop_widgets.h"
#include "bss/an_application.h"
#include "vehicles/vehicle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

using tracker::SettingsWizard;
using tracker_test::TrackerFixture;
using tracker_test::shownMessages;

// The answerers are plain function pointers and cannot carry state, so they pass what they were
// offered and what they answer through these globals. SetUp() resets the answers before each test.
QColor g_colourOffered;
QColor g_colourChosen;
QString g_iconChosen;
QString g_iconFolderOffered;
int g_questionAnswer = QMessageBox::Yes;

// Stands in for the colour dialog: notes the colour it would open on and returns the test's
// choice. An invalid QColor acts as a cancelled dialog.
QColor answerColour(const QColor& initial)
{
    g_colourOffered = initial;
    return g_colourChosen;
}

// Stands in for the file dialog and keeps only the folder it was asked to open in.
QString answerIcon(bool, const QString&, const QString& path, const QString&)
{
    g_iconFolderOffered = path;
    return g_iconChosen;
}

// Warnings are answered with OK, the wizard's question with the test's answer.
int answerBox(QMessageBox& box)
{
    // Each box is kept as "title|text", the form the tests compare with.
    shownMessages().append(box.windowTitle() + QLatin1Char('|') + box.text());
    return box.icon() == QMessageBox::Question ? g_questionAnswer : QMessageBox::Ok;
}

// The colour the track colour field shows, in its middle.
QColor colourShown(SettingsWizard& wizard)
{
    // Reads the painted pixels instead of a stored value, so it shows whether the field was really
    // repainted. The middle keeps clear of the frame.
    const QImage field = wizard.m_trackColorTxt->grab().toImage();
    return field.pixelColor(field.width() / 2, field.height() / 2);
}

// The widgets Tab reaches from the first one, until it comes back to it.
QList<QWidget*> tabOrder(QWidget* first)
{
    // The focus chain is a ring through the whole window, hidden pages included. Widgets that are
    // hidden, disabled or not reachable by Tab are passed over, which leaves the stops a user
    // would meet.
    QList<QWidget*> order{first};
    for (QWidget* next = first->nextInFocusChain(); next != first; next = next->nextInFocusChain())
        if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus))
            order << next;
    return order;
}

// Holds a tracker and a wizard on top of it. open() starts both anew from given settings; reopen()
// replaces only the wizard, so settings and vehicles carry over. Either call destroys the previous
// wizard, and references to it must not be used afterwards.
class Wizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The answerers are static, so they are set for every test and taken away again in
        // TearDown().
        SettingsWizard::setColourAnswerer(&answerColour);
        bss::AnApplication::setFileNameAnswerer(&answerIcon);
        g_colourChosen = QColor();
        g_iconChosen.clear();
        g_questionAnswer = QMessageBox::Yes;
    }
    void TearDown() override
    {
        // The wizard goes first because it was built on the fixture's subsystem.
        m_wizard.reset();
        m_fixture.reset();
        SettingsWizard::setColourAnswerer(nullptr);
        bss::AnApplication::setFileNameAnswerer(nullptr);
    }

    // Starts a tracker with the given settings text and shows a wizard on it. With builtInUnit
    // false the unit's plugin is left out, and vehicles are made without hardware.
    SettingsWizard& open(const std::string& settings, bool builtInUnit = true)
    {
        m_wizard.reset();
        // Released before the new one is made: make_unique would otherwise build the new tracker
        // while the old one is still alive.
        m_fixture.reset();
        m_fixture = std::make_unique<TrackerFixture>(settings);
        if (builtInUnit)
            m_fixture->installPlugin("fakeBuiltInUnit", "thdVtu.so");
        // The plugin has to be in place before the tracker starts.
        m_fixture->start();
        bss::AnApplication::setMessageAnswerer(&answerBox);
        return reopen();
    }
    SettingsWizard& reopen()
    {
        m_wizard.reset();
        // The old wizard was released on the line above for the same reason as the fixture in
        // open(): two must not exist at once.
        m_wizard = std::make_unique<SettingsWizard>(m_fixture->subsystem(), nullptr);
        m_wizard->show();
        // Messages from starting up and showing are dropped, so the tests count only what their
        // own steps cause.
        shownMessages().clear();
        return *m_wizard;
    }
    // A key that was never written reads as an empty string, which is how the tests tell that the
    // wizard left it alone.
    std::wstring stored(const wchar_t* key) { return m_fixture->trackerValue(key); }
    vehicles::Vehicle* vehicle(const wchar_t* name)
    {
        tracker::VehiclesManagerQt* manager = m_fixture->subsystem()->vehiclesManager();
        // vehicleAdd() serves as the lookup. The check in front of it keeps a missing name from
        // being created by the very test that asks for it, and gives null instead.
        return manager->vehicleExists(name) ? manager->vehicleAdd(name, std::wstring(), nullptr) : nullptr;
    }
    // The settings document as it would be saved.
    std::string settingsText()
    {
        // Saved under a name of its own, so the tracker's settings file is not overwritten by the
        // check.
        const std::filesystem::path file = m_fixture->folder() / "settings_copy.xml";
        m_fixture->settings()->save(file.wstring().c_str());
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Saves a picture of the page shown, to be looked at.
    void screenshot(const char* name)
    {
        m_wizard->grab().save(QStringLiteral(ORBISK_GOLDEN_FAILURES_DIR "/../tracking_wizard_%1.png").arg(name));
    }

    std::unique_ptr<TrackerFixture> m_fixture;
    std::unique_ptr<SettingsWizard> m_wizard;
};

TEST_F(Wizard, TheGprsPathMakesVehiclesWithTheirUnitSerialNumbers)
{
    SettingsWizard& wizard = open("");
    tracker::VehiclesManagerQt& manager = *m_fixture->subsystem()->vehiclesManager();
    // These are added after the wizard was opened, yet the name proposed later is "Vehicle 3". The
    // free name is therefore looked for after the wizard is made, not in its constructor.
    for (const wchar_t* name : {L"Vehicle 1", L"Vehicle 2"})
        manager.vehicleAdd(name, std::wstring(), nullptr);
    EXPECT_EQ(wizard.windowTitle(), "Vehicle tracking setup wizard");
    EXPECT_EQ(wizard.size(), QSize(503, 365));
    EXPECT_EQ(wizard.m_stack->currentWidget(), wizard.m_pageWelcome);
    EXPECT_FALSE(wizard.m_back->isEnabled());
    screenshot("1_welcome");
    wizard.m_next->click();
    EXPECT_EQ(wizard.m_stack->currentWidget(), wizard.m_pageStart);
    EXPECT_TRUE(wizard.m_gprs->isChecked());
    screenshot("2_connection");

    // GPRS is the default choice and leads straight to the new vehicle page; the modem page is
    // passed over.
    wizard.m_next->click();
    ASSERT_EQ(wizard.m_stack->currentWidget(), wizard.m_pageNewCar);
    EXPECT_TRUE(wizard.m_vehicleId->isVisible());
    EXPECT_FALSE(wizard.m_phoneNumber->isVisible());
    EXPECT_FALSE(wizard.m_back->isEnabled());
    // Thirteen digits keep the page; all fourteen are taken with their separators.
    wizard.m_vehicleId->setText(QStringLiteral("1234567890123"));
    // The page must stay and exactly one warning must appear, since the count is checked before
    // the text.
    wizard.m_next->click();
    EXPECT_EQ(wizard.m_stack->currentWidget(), wizard.m_pageNewCar);
    ASSERT_EQ(shownMessages().size(), 1);
    EXPECT_EQ(shownMessages().front(), "Tracking|Vehicle id must be filled in properly.");
    wizard.m_vehicleId->setText(QStringLiteral("12345678901234"));
    // The digits are grouped as 2-3-5-4, so 12345678901234 becomes 12-345-67890-1234. The
    // separators belong to the value and are stored with it.
    EXPECT_EQ(wizard.m_vehicleId->text(), "12-345-67890-1234");
    screenshot("4_new_vehicle_gprs");
    wizard.m_next->click();

    ASSERT_EQ(wizard.m_stack->currentWidget(), wizard.m_pageCarProps);
    EXPECT_TRUE(wizard.m_back->isEnabled());
    EXPECT_EQ(wizard.m_carName->text(), "Vehicle 3");
    wizard.m_driverName->setText(QStringLiteral("Ann"));
    wizard.m_crn->setText(QStringLiteral("MC 1234"));
    // The colour dialog opens on the colour shown; cancelled, it keeps the colour.
    wizard.m_setColor->click();
    // g_colourChosen is still invalid from SetUp(), so this is the cancelled case: red was offered
    // and red has to remain.
    EXPECT_EQ(g_colourOffered, QColor(Qt::red));
    EXPECT_EQ(wizard.trackColour(), QColor(Qt::red));
    EXPECT_EQ(colourShown(wizard), QColor(Qt::red));
    // The icon is chosen in the atlas's tracking pictures; a file that is not there changes nothing.
    g_iconChosen = QStringLiteral(ORBISK_SOURCE_DIR "/main/data/images/orbisk/no-such.png");
    wizard.m_browse->click();
    EXPECT_TRUE(g_iconFolderOffered.endsWith("/main/data/images/tracking/")) << g_iconFolderOffered.toStdString();
    // The path must not appear in the field when the file does not exist.
    EXPECT_EQ(wizard.m_iconPath->text(), "");
    g_iconChosen = QStringLiteral(ORBISK_SOURCE_DIR "/main/data/images/orbisk/dialog-tracking-vehicle.png");
    wizard.m_browse->click();
    EXPECT_EQ(wizard.m_iconPath->text(), g_iconChosen);
    // The preview shows that the picture was loaded and not just its path taken over.
    EXPECT_FALSE(wizard.m_iconPreview->pixmap().isNull());
    screenshot("5_vehicle_properties");
    // Tab goes through the fields in the order they stand, then to the buttons.
    EXPECT_EQ(tabOrder(wizard.m_carName),
              (QList<QWidget*>{wizard.m_carName, wizard.m_driverName, wizard.m_crn, wizard.m_setColor, wizard.m_iconPath,
                               wizard.m_browse, wizard.m_back, wizard.m_next, wizard.m_cancel}));
    // Leaving this page makes the vehicle, well before the wizard is finished. That is why Back is
    // off on the next page and the vehicle can be checked at once.
    wizard.m_next->click();

    ASSERT_EQ(wizard.m_stack->currentWidget(), wizard.m_pageWhatNext);
    EXPECT_FALSE(wizard.m_back->isEnabled());
    EXPECT_TRUE(wizard.m_anotherCar->isChecked());
    screenshot("6_what_next");
    vehicles::Vehicle* made = vehicle(L"Vehicle 3");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->propertyValue(L"__UNIT_ID"), L"12-345-67890-1234");
    EXPECT_EQ(made->propertyValue(L"__DRIVER"), L"Ann");
    EXPECT_EQ(made->propertyValue(L"__CRN"), L"MC 1234");
    ASSERT_TRUE(made->hardware());
    // The hardware comes from the plugin that open() installs; without it this would be null.
    EXPECT_EQ(made->hardware()->name(), L"VTU");
    EXPECT_EQ(made->color().value(), velm::Colour(255, 0, 0).value());
    EXPECT_EQ(made->iconPath(), g_iconChosen.toStdWString());
    EXPECT_EQ(made->groupName(), L"");
    // The vehicle is already listed in the Vehicles dock while the wizard is still open.
    EXPECT_FALSE(m_fixture->subsystem()->vehiclesDlg()->tree()->findItems("Vehicle 3", Qt::MatchExactly).isEmpty());

    // Another vehicle starts with empty fields and a red track, the next free name proposed;
    // nothing of the vehicle just made is carried over.
    wizard.m_next->click();
    ASSERT_EQ(wizard.m_stack->currentWidget(), wizard.m_pageNewCar);
    // The empty field still contains the separators of its mask, so the test looks for digits
    // instead of comparing with an empty text.
    EXPECT_FALSE(wizard.m_vehicleId->text().contains(QRegularExpression(QStringLiteral("[0-9]"))))
        << wizard.m_vehicleId->text().toStdString();
    wizard.m_vehicleId->setText(QStringLiteral("12345678905555"));
    wizard.m_next->click();
    EXPECT_EQ(wizard.m_carName->text(), "Vehicle 4");
    EXPECT_EQ(wizard.m_driverName->text(), "");
    EXPECT_EQ(wizard.m_crn->text(), "");
    EXPECT_EQ(wizard.m_iconPath->text(), "");
    EXPECT_TRUE(wizard.m_iconPreview->pixmap().isNull());
    // Red again, although no colour was ever chosen for the first vehicle; the blue chosen below
    // then proves that the field follows a choice.
    EXPECT_EQ(colourShown(wizard), QColor(Qt::red));
    g_colourChosen = QColor(0, 0, 200);
    wizard.m_setColor->click();
    EXPECT_EQ(g_colourOffered, QColor(Qt::red));
    EXPECT_EQ(colourShown(wizard), QColor(0, 0, 200));
    // Opened again, the dialog starts on the colour now shown.
    g_colourChosen = QColor();
    // The answer is a cancel again, so the blue must be both offered and kept. Cancelling does not
    // fall back to red.
    wizard.m_setColor->click();
    EXPECT_EQ(g_colourOffered, QColor(0, 0, 200));
    EXPECT_EQ(colourShown(wizard), QColor(0, 0, 200));
    // The loop takes the last message of each round, so it has to start from an empty list.
    shownMessages().clear();
    const struct {
        const char* name;
        const char* warning;
    } refused[] = {{"", "Tracking|Vehicle name must be filled in."},
                   {"Vehicle 3", "Tracking|Enter unique vehicle name."},
                   {"Vans/4", "Tracking|A name may not contain \"/\"."}};
    // Three names that keep the page: none at all, one already used by the vehicle just made, and
    // one with the slash that separates groups in a stored name.
    for (const auto& name : refused) {
        wizard.m_carName->setText(QString::fromUtf8(name.name));
        wizard.m_next->click();
        EXPECT_EQ(wizard.m_stack->currentWidget(), wizard.m_pageCarProps) << name.name;
        ASSERT_FALSE(shownMessages().isEmpty());
        // takeLast() also removes the message, so the next round's check for a non-empty list
        // cannot be met by an old warning.
        EXPECT_EQ(shownMessages().takeLast(), name.warning);
        // The refused name is left fully selected, ready to be typed over. For the empty name both
        // sides are empty.
        EXPECT_EQ(wizard.m_carName->selectedText(), wizard.m_carName->text());
    }
    wizard.m_carName->setText(QStringLiteral("Van 4"));
    wizard.m_next->click();
    ASSERT_TRUE(vehicle(L"Van 4"));
    // The serial number typed before the three refusals is still the one stored.
    EXPECT_EQ(vehicle(L"Van 4")->propertyValue(L"__UNIT_ID"), L"12-345-67890-5555");
    EXPECT_EQ(vehicle(L"Van 4")->color().value(), velm::Colour(0, 0, 200).value());
    EXPECT_EQ(vehicle(L"Van 4")->propertyValue(L"__DRIVER"), L"");
    EXPECT_EQ(vehicle(L"Van 4")->propertyValue(L"__CRN"), L"");
    // The driver, number and icon of the first vehicle must not reach the second one, in the
    // stored data as well as in the fields.
    EXPECT_EQ(vehicle(L"Van 4")->iconPath(), L"");

    // Finishing over GPRS writes the server, and nothing of the modem page the user did not see.
    wizard.m_exitWizard->setChecked(true);
    wizard.m_next->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    // No server was configured, so the built-in default is written together with port 5555.
    EXPECT_EQ(stored(L"server_ip_name"), SettingsWizard::kDefaultServer);
    EXPECT_EQ(stored(L"server_port"), L"5555");
    EXPECT_EQ(stored(L"wizard"), L"1");
    // The modem page was never shown on this path, so its widgets' values must not be written as
    // if the user had chosen them.
    for (const wchar_t* key : {L"modem", L"dialing_tone", L"disconnect_time", L"reconnect_attempts"})
        EXPECT_EQ(stored(key), L"") << key;
}

TEST_F(Wizard, FinishingOverGprsKeepsAConfiguredServer)
{
    // Both the server and the port differ from the defaults, so an overwrite of either one would
    // show.
    SettingsWizard& wizard = open("<server_ip_name>units.example.org</server_ip_name><server_port>7000</server_port>");
    wizard.m_next->click();
    wizard.m_next->click();
    wizard.m_vehicleId->setText(QStringLiteral("12345678901234"));
    wizard.m_next->click();
    wizard.m_next->click();
    // The vehicle made is on the disk when the wizard finishes: a crash before the exit keeps it.
    const std::filesystem::path vehiclesFile = m_fixture->folder() / "user" / "settings.veh";
    // Taken before finishing: the file may be missing or present, but must not hold the vehicle
    // yet. This makes the check after finishing prove that it was the finish that saved it.
    EXPECT_FALSE(std::filesystem::exists(vehiclesFile) &&
                 orbisk::test::readFile(vehiclesFile).find("Vehicle 1") != std::string::npos);
    wizard.m_exitWizard->setChecked(true);
    wizard.m_next->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(stored(L"server_ip_name"), L"units.example.org");
    EXPECT_EQ(stored(L"server_port"), L"7000");
    ASSERT_TRUE(std::filesystem::exists(vehiclesFile));
    const std::string saved = orbisk::test::readFile(vehiclesFile);
    // The name is saved as a path from the root group, hence the slash in front.
    EXPECT_NE(saved.find("<name>/Vehicle 1</name>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("12-345-67890-1234"), std::string::npos) << saved;
    // Without the built-in unit's hardware the vehicle has no unit serial number.
    open("<default_server_ip_name>gprs.example.net</default_server_ip_name>", false);
    // open() has destroyed the first wizard, so the reference from the start of the test is dead
    // and m_wizard is used from here on.
    m_wizard->m_next->click();
    m_wizard->m_next->click();
    m_wizard->m_vehicleId->setText(QStringLiteral("12345678901234"));
    m_wizard->m_next->click();
    m_wizard->m_next->click();
    ASSERT_TRUE(vehicle(L"Vehicle 1"));
    // The serial number typed in does not keep the vehicle from being made when no plugin offers
    // the unit's hardware.
    EXPECT_EQ(vehicle(L"Vehicle 1")->hardware(), nullptr);
    m_wizard->m_exitWizard->setChecked(true);
    m_wizard->m_next->click();
    // With no server_ip_name in the settings, the configured default takes precedence over the one
    // built into the wizard. The port still falls to 5555.
    EXPECT_EQ(stored(L"server_ip_name"), L"gprs.example.net");
    EXPECT_EQ(stored(L"server_port"), L"5555");
}

TEST_F(Wizard, TheModemPathListsAPseudoTerminalAndWritesTheModemSettings)
{
    SocatPair pair;
    // The pseudo-terminals come from the socat program, so without it the test is skipped and not
    // failed.
    if (!pair.ready())
        GTEST_SKIP() << "socat is not available";
    SettingsWizard& wizard =
        open("<modem>" + pair.first() +
             "</modem><dialing_tone>0</dialing_tone><disconnect_time>0</disconnect_time><reconnect_attempts>4"
             "</reconnect_attempts><server_ip_name>units.example.org</server_ip_name>");
    EXPECT_GE(wizard.m_modemsCombo->findText(QString::fromStdString(pair.first())), 0);
    EXPECT_EQ(wizard.m_modemsCombo->currentText().toStdString(), pair.first());
    // A dialing_tone of 0 selects pulse dialling; 1 is what the tone choice writes further down.
    EXPECT_TRUE(wizard.m_pulseDialingRadioButton->isChecked());
    EXPECT_FALSE(wizard.m_disconnectAutomatically->isChecked());
    // A disconnect_time of 0 means switched off. The box then shows 15, not 0, and is disabled, so
    // that switching the option on starts from a usable value.
    EXPECT_EQ(wizard.m_disconnectAutomaticallySpinBox->value(), 15);
    EXPECT_FALSE(wizard.m_disconnectAutomaticallySpinBox->isEnabled());
    EXPECT_EQ(wizard.m_automaticRedialAttemptsSpinBox->value(), 4);

    // To the modem page and back, then GPRS: the new vehicle asks for the serial number.
    wizard.m_next->click();
    // This choice puts the modem page between the start page and the new vehicle page.
    wizard.m_gsm->setChecked(true);
    wizard.m_next->click();
    ASSERT_EQ(wizard.m_stack->currentWidget(), wizard.m_pageModem);
    EXPECT_TRUE(wizard.m_back->isEnabled());
    screenshot("3_modem");
    wizard.m_back->click();
    EXPECT_EQ(wizard.m_stack->currentWidget(), wizard.m_pageStart);
    EXPECT_FALSE(wizard.m_back->isEnabled());
    // The choice is changed after the modem page has been visited; the next page must follow the
    // new choice and ask for the serial number, not the phone number.
    wizard.m_gprs->setChecked(true);
    wizard.m_next->click();
    EXPECT_TRUE(wizard.m_vehicleId->isVisible());
    EXPECT_FALSE(wizard.m_phoneNumber->isVisible());

    // The data call path, with the disconnect time switched on.
    SettingsWizard& again = reopen();
    again.m_next->click();
    again.m_gsm->setChecked(true);
    again.m_next->click();
    // The option was read as off from the settings, so one click switches it on and enables the
    // box beside it.
    again.m_disconnectAutomatically->click();
    EXPECT_TRUE(again.m_disconnectAutomaticallySpinBox->isEnabled());
    again.m_disconnectAutomaticallySpinBox->setValue(45);
    again.m_toneDialing->setChecked(true);
    again.m_next->click();
    ASSERT_EQ(again.m_stack->currentWidget(), again.m_pageNewCar);
    EXPECT_FALSE(again.m_vehicleId->isVisible());
    EXPECT_TRUE(again.m_phoneNumber->isVisible());
    again.m_phoneNumber->setText(QStringLiteral("+386 1 234"));
    // The field keeps digits only: the plus sign and the spaces of "+386 1 234" are dropped.
    EXPECT_EQ(again.m_phoneNumber->text(), "3861234");
    again.m_phoneNumber->clear();
    again.m_next->click();
    EXPECT_EQ(again.m_stack->currentWidget(), again.m_pageNewCar);
    // value(0) returns an empty string for an empty list, so a missing warning fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(shownMessages().value(0), "Tracking|Phone number must be filled in.");
    again.m_phoneNumber->setText(QStringLiteral("0038640123456"));
    screenshot("4_new_vehicle_phone");
    again.m_next->click();
    // Back from the properties returns to the number, which is kept.
    again.m_back->click();
    EXPECT_EQ(again.m_stack->currentWidget(), again.m_pageNewCar);
    EXPECT_EQ(again.m_phoneNumber->text(), "0038640123456");
    again.m_next->click();
    again.m_next->click();
    ASSERT_TRUE(vehicle(L"Vehicle 1"));
    EXPECT_EQ(vehicle(L"Vehicle 1")->propertyValue(L"__PHONE_NUMBER"), L"0038640123456");
    // On the data call path the phone number identifies the vehicle, and no serial number is
    // stored.
    EXPECT_EQ(vehicle(L"Vehicle 1")->propertyValue(L"__UNIT_ID"), L"");
    again.m_exitWizard->setChecked(true);
    again.m_next->click();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(stored(L"modem"), QString::fromStdString(pair.first()).toStdWString());
    EXPECT_EQ(stored(L"dialing_tone"), L"1");
    // The time is stored as the number in the box once the option is on; the 0 from the start is
    // replaced.
    EXPECT_EQ(stored(L"disconnect_time"), L"45");
    EXPECT_EQ(stored(L"reconnect_attempts"), L"4");
    EXPECT_EQ(stored(L"server_ip_name"), L"units.example.org");
    // The data call path does not write the server: the configured name stays and the missing port
    // is not filled in with 5555.
    EXPECT_EQ(stored(L"server_port"), L"");

    // Without any modem the data call path stops at the start page.
    SettingsWizard& none = reopen();
    // Emptying the list puts the wizard in the state of a computer without a modem. The wizard
    // must notice this when the start page is left, not only when it opens.
    none.m_modemsCombo->clear();
    none.m_next->click();
    none.m_gsm->setChecked(true);
    none.m_next->click();
    EXPECT_EQ(none.m_stack->currentWidget(), none.m_pageStart);
    EXPECT_EQ(shownMessages().value(0), "Tracking|There is no modem installed on your system. Please install one "
                                        "before continuing this wizard.");
}

TEST_F(Wizard, ACancelAsksWhetherToRunAgainAndWritesNothingElse)
{
    // The third case cancels through reject(), which is what QDialog calls for the Escape key; it
    // must ask the same question as the Cancel button.
    const struct {
        int answer;
        bool viaEscape;
        const char* wizardAfter;
    } cases[] = {{QMessageBox::Yes, false, "0"}, {QMessageBox::No, false, "1"}, {QMessageBox::Yes, true, "0"}};
    for (const auto& c : cases) {
        SettingsWizard& wizard = open("<wizard>0</wizard><server_ip_name>units.example.org</server_ip_name>");
        // Taken before any step, for comparison with the whole document after the cancel.
        const std::string before = settingsText();
        g_questionAnswer = c.answer;
        wizard.m_next->click();
        wizard.m_gsm->setChecked(true);
        wizard.m_next->click();
        // The dialling choice is changed on purpose, so that there is something the cancel has to
        // throw away.
        wizard.m_toneDialing->setChecked(false);
        wizard.m_pulseDialingRadioButton->setChecked(true);
        if (c.viaEscape)
            wizard.reject();
        else
            wizard.m_cancel->click();
        EXPECT_EQ(wizard.result(), QDialog::Rejected);
        // Exactly one question, whichever way the wizard is left.
        ASSERT_EQ(shownMessages().size(), 1);
        EXPECT_EQ(shownMessages().front(), "Tracking|Do you want to run this wizard next time application starts?");
        EXPECT_EQ(stored(L"wizard"), QString::fromUtf8(c.wizardAfter).toStdWString());
        // Yes stores "0", the value the settings began with, so the whole document must be
        // unchanged. No changes it to "1", so in that case only the single keys below are
        // compared.
        if (c.answer == QMessageBox::Yes)
            EXPECT_EQ(settingsText(), before);
        EXPECT_EQ(stored(L"dialing_tone"), L"");
        EXPECT_EQ(stored(L"modem"), L"");
        EXPECT_EQ(stored(L"server_ip_name"), L"units.example.org");
    }
}

TEST_F(Wizard, TheTrackerRunsItModallyAndRereadsItsSettingsWhenFinished)
{
    open("<server_ip_name></server_ip_name>");
    // Only the fixture is needed from open(); the tracker is to make its own wizard.
    m_wizard.reset();
    tracker::TrackerSubsystem& subsystem = *m_fixture->subsystem();
    QString shown;
    // showSettingsWizard() below blocks until the wizard closes, so the steps are queued first and
    // run inside the wizard's event loop.
    QTimer::singleShot(0, [&] {
        auto* wizard = qobject_cast<SettingsWizard*>(QApplication::activeModalWidget());
        ASSERT_TRUE(wizard);
        // Copied out for the check after the call. It stays empty if the assertion above leaves
        // the lambda, so the test fails there too.
        shown = wizard->windowTitle();
        wizard->m_next->click();
        wizard->m_next->click();
        wizard->m_vehicleId->setText(QStringLiteral("12345678901234"));
        wizard->m_next->click();
        wizard->m_next->click();
        wizard->m_exitWizard->setChecked(true);
        // The last click finishes the wizard, which ends the modal loop and lets
        // showSettingsWizard() return.
        wizard->m_next->click();
    });
    subsystem.showSettingsWizard();
    EXPECT_EQ(shown, "Vehicle tracking setup wizard");
    // The server the wizard wrote is the one the GPRS connection now uses.
    EXPECT_EQ(subsystem.tcpIpConnectionParams().hostName, "gprs.orbisk.net");
    // No port was in the settings at the start, so 5555 can only be here if the connection's
    // parameters were read again after the wizard.
    EXPECT_EQ(subsystem.tcpIpConnectionParams().port, 5555u);
}

} // namespace
