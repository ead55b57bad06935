// The program with its plug-ins as the circuit document puts them together, started in this
// process over the sample atlas built from the Monaco extract: every subsystem made, its docks
// and menus there, a search from the search panel listing streets, and a click on the map
// naming what lies there in a bubble.

#include "app/action_holder.h"
#include "bss/a_map.h"
#include "bss/a_subsystem.h"
#include "bss/circuit.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "main/prompts.h"
#include "main/tavila_goto_dlg.h"
#include "main/tavila_map.h"
#include "main/tavila_settings.h"
#include "main/tavila_application.h"
#include "main/tavila_main_window.h"
#include "main/tavila_subsystems.h"
#include "tests/main/frame_fixture.h"
#include "tests/main/installation.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace orbisk::test;

namespace {

QList<QWidget*> widgetsOfClass(const char* className)
{
    QList<QWidget*> found;
    for (QWidget* widget : QApplication::allWidgets())
        if (qstrcmp(widget->metaObject()->className(), className) == 0)
            found << widget;
    return found;
}

// Lets the program work (its data threads deliver, its timers fire) until the test holds or the
// bound passes.
template <typename Test>
bool waitFor(Test test, int boundMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!test()) {
        if (clock.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QTest::qWait(20);
    }
    return true;
}

QString menuOf(QMenuBar& bar, const QString& title)
{
    for (QAction* action : bar.actions())
        if (action->menu() && action->text() == title)
            return menuEntries(*action->menu());
    return QStringLiteral("(no menu %1)").arg(title);
}

// The environment of the installation, in this process, for the application's life.
class InstalledHere {
public:
    explicit InstalledHere(const Installation& installation)
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "ORBISK_UNATTENDED"})
            m_values.push_back(std::make_unique<ScopedEnv>(
                name, installation.environment().value(QString::fromLatin1(name)).toStdString()));
        m_values.push_back(std::make_unique<ScopedEnv>("ORBISK_REGISTRY", std::nullopt));
    }

private:
    std::vector<std::unique_ptr<ScopedEnv>> m_values;
};

TEST(ProgramPlugins, TheSearchTheOverviewTheBubbleAndTheObjectBrowserWorkOverTheSampleMap)
{
    const Installation installation;
    ASSERT_TRUE(installSampleAtlas(installation));
    const InstalledHere environment(installation);
    int argc = 0;
    tavila::TavilaApplication application(argc, nullptr);
    ASSERT_TRUE(application.init()) << installation.log();
    ASSERT_TRUE(waitFor([&] { return installation.log().find("map opened") != std::string::npos; }))
        << installation.log();

    // Every subsystem of the document, in its circuit.
    QStringList made;
    for (const bss::ASubsystem* subsystem : app::Circuit::getAllSubsystems())
        made << subsystem->objectName();
    for (const char* id : {"SCHEDULERSYS", "UFOSYS", "MPVSYS", "OVERVIEWSYS", "FINDSYS", "TOSSYS", "DBSSYS"})
        EXPECT_TRUE(made.contains(QString::fromLatin1(id))) << id << " in " << made.join(' ').toStdString();
    // Their wires all found both ends (those of the search's result tabs wait for a search).
    for (const char* circuit : {"MPVAUX-CIR", "UFO-CIR"})
        EXPECT_TRUE(application.wires().value(QString::fromLatin1(circuit))->checkAllWiresConnected()) << circuit;

    // The panels in the input dock, the browser's tabs among the output dialogs.
    tavila::TavilaMainWindow& window = *application.tavilaMainWindow();
    QStringList inputs;
    for (const tavila::InputDialogItem* item : application.subsystems()->m_inputDialogs)
        inputs << item->subsystemID + QLatin1Char('/') + item->dialogID;
    EXPECT_TRUE(inputs.contains(QStringLiteral("mpvOver/OVERVIEWDLG"))) << inputs.join(' ').toStdString();
    EXPECT_TRUE(inputs.contains(QStringLiteral("DBSSYS/SEARCHDLG"))) << inputs.join(' ').toStdString();
    QStringList outputs;
    for (const tavila::OutputDialogItem* item : application.subsystems()->outputDialogs())
        outputs << item->subsystemID + QLatin1Char('/') + item->dialogName;
    EXPECT_TRUE(outputs.contains(QStringLiteral("UFOSYS/User Objects"))) << outputs.join(' ').toStdString();
    EXPECT_TRUE(outputs.contains(QStringLiteral("UFOSYS/User Highlights"))) << outputs.join(' ').toStdString();

    // The menus, enabled now that a map is open; the sample map's postcodes enable their panel.
    QMenuBar& bar = *window.menuBar();
    EXPECT_EQ(menuOf(bar, QStringLiteral("&Search")),
              QStringLiteral("&Find... | &Postcode... | &Nearest objects... | - | Search &area> | - | &Copy results"));
    EXPECT_EQ(menuOf(bar, QStringLiteral("&Objects")), QStringLiteral("&User objects | &Highlights"));

    // Objects > Highlights shows the tab and ticks the entry; its close button takes both back.
    QAction* highlights = application.actionHolder()->action(QStringLiteral("UFO_HIGHLIGHTS"));
    ASSERT_NE(highlights, nullptr);
    highlights->trigger();
    EXPECT_TRUE(highlights->isChecked());
    const QList<QWidget*> highlightTabs = widgetsOfClass("ResultHighlight");
    ASSERT_EQ(highlightTabs.size(), 1);
    EXPECT_TRUE(waitFor([&] { return highlightTabs.front()->isVisible(); }, 5000));
    QMetaObject::invokeMethod(highlightTabs.front(), "hideHighlightsTab");
    EXPECT_FALSE(highlights->isChecked());

    // A search from the panel lists the streets of that name in a results tab.
    const QList<QWidget*> panels = widgetsOfClass("PanelDbs");
    ASSERT_EQ(panels.size(), 1);
    auto* table = panels.front()->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    ASSERT_GT(table->rowCount(), 0);
    table->item(0, 1)->setText(QStringLiteral("Princesse"));
    QMetaObject::invokeMethod(panels.front(), "search");
    QWidget* results = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const QList<QWidget*> tabs = widgetsOfClass("ResultQueryTab");
        results = tabs.isEmpty() ? nullptr : tabs.front();
        return results != nullptr;
    }));
    EXPECT_EQ(results->objectName(), QStringLiteral("Search result 1"));
    const QList<QTreeWidget*> trees = results->findChildren<QTreeWidget*>();
    int categories = 0;
    for (const QTreeWidget* tree : trees)
        categories = std::max(categories, tree->topLevelItemCount());
    EXPECT_GE(categories, 1) << "the categories that matched";
    FrameFixture::screenshot(window, QStringLiteral("program_search_results"));

    // A click on the map where something lies names it in a bubble beside the cursor.
    QWidget* map = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->inherits("WidgetMap") && widget->isVisible() && window.workspace()->isAncestorOf(widget))
            map = widget;
    ASSERT_NE(map, nullptr);
    bool bubble = false;
    for (int y = 4; y < 16 && !bubble; ++y) {
        for (int x = 4; x < 16 && !bubble; ++x) {
            QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(map->width() * x / 20, map->height() * y / 20));
            bubble = waitFor([] { return !widgetsOfClass("tos::TosBubble").isEmpty(); }, 150);
        }
    }
    EXPECT_TRUE(bubble) << "no click on the map named anything";
    if (bubble)
        FrameFixture::screenshot(window, QStringLiteral("program_bubble"));

    application.quit();
    const std::string log = installation.log();
    EXPECT_EQ(log.find("No such slot"), std::string::npos) << log;
    EXPECT_EQ(log.find("No such signal"), std::string::npos) << log;
}

// The visible map window of the program's workspace.
QWidget* mapWidget(tavila::TavilaMainWindow& window)
{
    QWidget* map = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->inherits("WidgetMap") && widget->isVisible() && window.workspace()->isAncestorOf(widget))
            map = widget;
    return map;
}

// Pixels of the picture within the box that are of the colour, give or take a little.
int pixelsNear(const QImage& picture, const QRect& box, const QColor& colour, int tolerance = 40)
{
    int count = 0;
    for (int y = std::max(0, box.top()); y <= std::min(picture.height() - 1, box.bottom()); ++y)
        for (int x = std::max(0, box.left()); x <= std::min(picture.width() - 1, box.right()); ++x) {
            const QColor c = picture.pixelColor(x, y);
            count += std::abs(c.red() - colour.red()) < tolerance && std::abs(c.green() - colour.green()) < tolerance &&
                     std::abs(c.blue() - colour.blue()) < tolerance;
        }
    return count;
}

Point32bit viewCentre(tavila::TavilaApplication& application)
{
    Point32bit centre(0, 0);
    emit static_cast<tavila::TavilaMap*>(application.map())->cbkViewParam(&centre, nullptr, nullptr);
    return centre;
}

std::size_t objectsOfProfile(tavila::TavilaApplication& application, const char* profile)
{
    kanagom::usrObjectLoose filter;
    *filter.attp("_profile") = std::string(profile);
    return application.tube()->fetch(filter).size();
}

// The program over the sample map, in this process, its map open.
class SampleProgram {
public:
    SampleProgram() : m_environment(m_installation) {}

    // False when the sample atlas is missing or the program did not open its map.
    bool start()
    {
        if (!installSampleAtlas(m_installation))
            return false;
        int argc = 0;
        m_application = std::make_unique<tavila::TavilaApplication>(argc, nullptr);
        return m_application->init() &&
               waitFor([&] { return m_installation.log().find("map opened") != std::string::npos; });
    }
    tavila::TavilaApplication& application() { return *m_application; }
    tavila::TavilaMainWindow& window() { return *m_application->tavilaMainWindow(); }
    std::string log() const { return m_installation.log(); }

    ~SampleProgram()
    {
        if (m_application)
            m_application->quit();
    }

private:
    Installation m_installation;
    InstalledHere m_environment;
    std::unique_ptr<tavila::TavilaApplication> m_application;
};

// Map > Go to coordinates leaves its icon at the place gone to, in the middle of the map window.
TEST(ProgramPlugins, AGoToLeavesItsIconAtThePlaceOnTheMap)
{
    SampleProgram program;
    ASSERT_TRUE(program.start()) << program.log();
    ASSERT_NE(program.application().map(), nullptr) << program.log();
    QWidget* map = mapWidget(program.window());
    ASSERT_NE(map, nullptr);

    // Open sea off Monaco-Ville, in the dialog's first system (longitude, latitude in degrees).
    tavila::prompts().dialog = [](QDialog& dialog) {
        auto* goTo = qobject_cast<tavila::TavilaGotoDlg*>(&dialog);
        if (!goTo)
            return int(QDialog::Rejected);
        QList<QLineEdit*> fields;
        for (const auto& [widget, takesValue] : goTo->editEntries())
            if (takesValue)
                fields << static_cast<QLineEdit*>(widget);
        if (fields.size() != 2)
            return int(QDialog::Rejected);
        fields[0]->setText(QStringLiteral("7.4400"));
        fields[1]->setText(QStringLiteral("43.7250"));
        goTo->accept();
        return goTo->result();
    };
    program.application().actionHolder()->action(QStringLiteral("MAP_GOTO"))->trigger();
    tavila::resetPrompts();

    const Point32bit centre = viewCentre(program.application());
    EXPECT_NEAR(centre.x / 3600000.0, 7.44, 0.0005);
    EXPECT_NEAR(centre.y / 3600000.0, 43.725, 0.0005);
    EXPECT_EQ(objectsOfProfile(program.application(), "user_entity_goto_icon"), 1u);
    // The icon's red ring and cross stand in the middle of the sea-blue window.
    const QRect middle(map->width() / 2 - 14, map->height() / 2 - 14, 28, 28);
    int red = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            red = pixelsNear(map->grab().toImage(), middle, QColor(0xc6, 0x28, 0x28));
            return red >= 20;
        },
        10000))
        << red << " red pixels in the middle of the map";
    FrameFixture::screenshot(program.window(), QStringLiteral("program_goto_icon"));
}

// A search's result chosen with a double-click: the map window moves onto the object and draws
// it highlighted.
TEST(ProgramPlugins, ChoosingASearchResultMovesTheMapOntoItAndHighlightsIt)
{
    SampleProgram program;
    ASSERT_TRUE(program.start()) << program.log();
    ASSERT_NE(program.application().map(), nullptr) << program.log();
    QWidget* map = mapWidget(program.window());
    ASSERT_NE(map, nullptr);
    const QList<QWidget*> panels = widgetsOfClass("PanelDbs");
    ASSERT_EQ(panels.size(), 1);
    auto* table = panels.front()->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    table->item(0, 1)->setText(QStringLiteral("Princesse Grace"));
    QMetaObject::invokeMethod(panels.front(), "search");
    QTreeWidget* rows = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const QList<QWidget*> tabs = widgetsOfClass("ResultQueryTab");
        rows = tabs.isEmpty() ? nullptr : tabs.front()->findChild<QTreeWidget*>(QStringLiteral("m_pSearchResultsTreeWidget"));
        return rows && rows->isVisible() && rows->topLevelItemCount() > 0;
    })) << "no results shown";

    const Point32bit before = viewCentre(program.application());
    QTreeWidgetItem* first = rows->topLevelItem(0);
    rows->setCurrentItem(first);
    const QPoint place = rows->visualItemRect(first).center();
    // A person's double-click: the first press chooses the row, the second one opens it.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, place);
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, place);

    EXPECT_TRUE(waitFor([&] { return objectsOfProfile(program.application(), "highlights") == 1; }, 5000))
        << objectsOfProfile(program.application(), "highlights") << " highlights";
    Point32bit after = before;
    EXPECT_TRUE(waitFor(
        [&] {
            after = viewCentre(program.application());
            return after.x != before.x || after.y != before.y;
        },
        5000))
        << "the map stayed where it was";
    // The first row is the theatre by the shore at Larvotto.
    EXPECT_EQ(first->text(1).toStdString(), "Théatre Princesse Grace");
    EXPECT_NEAR(after.x / 3600000.0, 7.4262, 0.0005);
    EXPECT_NEAR(after.y / 3600000.0, 43.7376, 0.0005);
    FrameFixture::screenshot(program.window(), QStringLiteral("program_search_chosen"));
    // The highlight is drawn over the object in the middle of the window: taking it away changes
    // what is drawn there.
    map = mapWidget(program.window());
    const QRect middle(map->width() / 2 - 20, map->height() / 2 - 20, 40, 40);
    const QImage highlighted = map->grab().toImage();
    kanagom::usrObjectLoose highlights;
    *highlights.attp("_profile") = std::string("highlights");
    program.application().tube()->erase(highlights);
    int changed = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            const QImage plain = map->grab().toImage();
            changed = 0;
            for (int y = middle.top(); y <= middle.bottom(); ++y)
                for (int x = middle.left(); x <= middle.right(); ++x)
                    changed += plain.pixel(x, y) != highlighted.pixel(x, y);
            return changed > 50;
        },
        5000))
        << changed << " pixels in the middle of the map changed when the highlight went";
}

// File > Settings answered with Ok, every page storing its values and every subsystem hearing of
// it, leaves the input dock and its panels where they were.
TEST(ProgramPlugins, SettingsTakenWithOkKeepTheInputDock)
{
    SampleProgram program;
    ASSERT_TRUE(program.start()) << program.log();
    QDockWidget* dock = program.window().inputDock();
    ASSERT_TRUE(waitFor([&] { return dock->isVisible(); }, 5000));
    auto* tabs = dock->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    const int panels = tabs->count();
    ASSERT_GE(panels, 2);

    bool answered = false;
    std::function<void()> answer = [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<SettingsEngineDlg*>(widget); dialog && dialog->isVisible()) {
                FrameFixture::screenshot(*dialog, QStringLiteral("program_settings_pages"));
                dialog->m_pOkButton->click();
                answered = true;
                return;
            }
        QTimer::singleShot(20, answer);
    };
    QTimer::singleShot(0, answer);
    program.application().actionHolder()->action(QStringLiteral("APP_SETTINGS"))->trigger();
    ASSERT_TRUE(answered);
    QTest::qWait(100);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(tabs->count(), panels);
}

// Every entry of every menu of the running program, a map open: each one triggered in menu order
// (closing the map last, never quitting), every dialog that one opens answered with Cancel. The
// program must live through it with its map, and its log must name no broken connection.
TEST(ProgramPlugins, EveryMenuEntryRunsWithAMapOpen)
{
    const Installation installation;
    ASSERT_TRUE(installSampleAtlas(installation));
    const InstalledHere environment(installation);
    int argc = 0;
    tavila::TavilaApplication application(argc, nullptr);
    ASSERT_TRUE(application.init()) << installation.log();
    ASSERT_TRUE(waitFor([&] { return installation.log().find("map opened") != std::string::npos; }))
        << installation.log();

    QList<QAction*> entries;
    std::function<void(QWidget*)> collect = [&](QWidget* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu())
                collect(action->menu());
            else if (!action->isSeparator())
                entries << action;
        }
    };
    collect(application.tavilaMainWindow()->menuBar());
    QAction* exit = application.actionHolder()->action(QStringLiteral("FILE_EXIT"));
    QAction* close = application.actionHolder()->action(QStringLiteral("FILE_CLOSE"));
    entries.removeAll(exit);
    entries.removeAll(close);
    entries << close;
    ASSERT_GT(entries.size(), 40);

    // Whatever window an entry opens is answered as a person who changed their mind would. The
    // answer comes from the event loop, not from the timer's slot: a dialog that asks something
    // when it is cancelled opens its box while the answer is given, and the timer must be free to
    // answer that box too.
    QStringList answered;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(window);
            if (dialog && dialog->isVisible()) {
                answered << dialog->windowTitle();
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            }
        }
    });
    closer.start(50);
    QStringList ran;
    for (const QPointer<QAction> entry : entries) {
        if (!entry || !entry->isEnabled())
            continue;
        ran << entry->objectName();
        entry->trigger();
        QTest::qWait(30);
        // A mouse mode waiting for a click on the map gives way to the next entry.
        QTest::keyClick(application.tavilaMainWindow(), Qt::Key_Escape);
    }
    closer.stop();
    EXPECT_TRUE(ran.contains(QStringLiteral("DBS_SEARCH"))) << ran.join(' ').toStdString();
    EXPECT_TRUE(ran.contains(QStringLiteral("UFO_USER_OBJECTS"))) << ran.join(' ').toStdString();
    EXPECT_TRUE(ran.contains(QStringLiteral("FILE_CLOSE"))) << ran.join(' ').toStdString();
    EXPECT_GE(answered.size(), 6) << answered.join(" | ").toStdString();
    EXPECT_EQ(application.map(), nullptr) << "the map closed at the end";

    application.quit();
    const std::string log = installation.log();
    EXPECT_EQ(log.find("No such slot"), std::string::npos) << log;
    EXPECT_EQ(log.find("No such signal"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERR "), std::string::npos) << log;
}

} // namespace
