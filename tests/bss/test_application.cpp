/*
 * Exercises the parts of the application object that need no atlas: language, saving of user data,
 * units, quitting, message boxes and the search for the main window. Settings arrive as small
 * documents handed over through setDocuments. Several tests touch state that outlives an
 * application object, namely the exception flag, the splash screen pointer and the message
 * answerer, and put it back before they end.
 */
#include "bss/an_application.h"
#include "common/exception.h"
#include "common/unit_convertor.h"
#include "tests/bss/bss_test_support.h"

#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QSplashScreen>

#include <gtest/gtest.h>

using bss::AnApplication;
using orbisk::test::FixtureDoc;
using orbisk::test::TestApplication;

TEST(Application, LanguageFromTheSettingsOrTheSystem)
{
    // The expected value is the first two letters in lower case, so a system locale of "de_DE"
    // gives "de".
    const QString system = QLocale::system().name().left(2).toLower();
    const struct {
        const char* settings;
        QString expected;
    } cases[] = {
        {"<sfs><APP/></sfs>", system},
        {"<sfs><APP><language></language></APP></sfs>", system},
        {"<sfs><APP><language>locale_default</language></APP></sfs>", system},
        {"<sfs><APP><language>cs</language></APP></sfs>", "cs"},
        {"<sfs><APP><language>Deutsch</language></APP></sfs>", "Deutsch"},
    };
    // A missing, empty or "locale_default" language falls back to the system. Other text passes
    // through unchanged: "Deutsch" is neither shortened nor put in lower case.
    for (const auto& c : cases) {
        FixtureDoc settings(c.settings);
        TestApplication application;
        application.setDocuments(settings.get(), nullptr);
        EXPECT_EQ(application.languageAbb(), c.expected) << c.settings;
    }
}

TEST(Application, SavesUserDataOnlyWhenAskedAndNothingWentWrong)
{
    FixtureDoc missing("<sfs><APP/></sfs>");
    FixtureDoc asked("<sfs><APP><saveuserdataonexit>1</saveuserdataonexit></APP></sfs>");
    TestApplication application;
    application.setDocuments(missing.get(), nullptr);
    EXPECT_FALSE(application.shouldSaveUserData());
    application.setDocuments(asked.get(), nullptr);
    EXPECT_TRUE(application.shouldSaveUserData());
    velm::g_exceptionHandler.setException(true);
    EXPECT_FALSE(application.shouldSaveUserData());
    // The flag is global; left set, it would make later tests see a failure.
    velm::g_exceptionHandler.setException(false);
}

TEST(Application, UnitsAndQuit)
{
    TestApplication application;
    int changes = 0;
    QObject::connect(&application, &AnApplication::unitsSystemChanged, [&] { ++changes; });
    application.initUnitsConvertor(velm::UnitConvertor::Imperial);
    EXPECT_EQ(application.unitsConvertor()->system(), velm::UnitConvertor::Imperial);
    // Setting the system for the first time already counts as a change and is signalled once.
    EXPECT_EQ(changes, 1);
    EXPECT_NE(application.soundsPlayer(), nullptr);
    application.quit();
    EXPECT_EQ(application.quitings, 1);
}

namespace {

// splashVisible starts as true, so the test fails if the answerer is never called.
struct Seen {
    QString caption, text;
    int buttons = 0;
    bool splashVisible = true;
};
Seen g_seen;

// Stands in for the person and records the box while it is being asked. It reads the splash screen
// without a null check, so a splash screen must be set before a box is shown.
int pressNo(QMessageBox& box)
{
    g_seen = {box.windowTitle(), box.text(), int(box.standardButtons()), AnApplication::m_pSplashScreen->isVisible()};
    return QMessageBox::No;
}

} // namespace

// The box takes the splash screen's place and gives it back; tests answer in place of a person.
TEST(Application, MessageBoxesStepAroundTheSplashScreen)
{
    QPixmap picture(40, 20);
    picture.fill(Qt::darkBlue);
    QSplashScreen splash(picture);
    splash.show();
    AnApplication::m_pSplashScreen = &splash;
    AnApplication::setMessageAnswerer(pressNo);

    const int answer = AnApplication::messageWarning("Map", "Overwrite?", QMessageBox::Yes | QMessageBox::Default,
                                                     QMessageBox::No | QMessageBox::Escape);
    EXPECT_EQ(answer, QMessageBox::No);
    EXPECT_EQ(g_seen.caption, "Map");
    EXPECT_EQ(g_seen.text, "Overwrite?");
    // Default and Escape only mark a button's role and are absent from the box's set of buttons.
    EXPECT_EQ(g_seen.buttons, int(QMessageBox::Yes | QMessageBox::No));
    EXPECT_FALSE(g_seen.splashVisible);
    EXPECT_TRUE(splash.isVisible());

    // Both are static and the splash screen is a local, so neither may stay set past this test.
    AnApplication::setMessageAnswerer(nullptr);
    AnApplication::m_pSplashScreen = nullptr;
}

TEST(Application, MainWindowIsTheFirstTopLevelMainWindow)
{
    EXPECT_EQ(AnApplication::mainWindow(), nullptr);
    // A plain top-level widget, created first, must be passed over. The null result before it
    // relies on earlier tests having left no main window behind.
    QWidget other;
    QMainWindow window;
    EXPECT_EQ(AnApplication::mainWindow(), &window);
}
