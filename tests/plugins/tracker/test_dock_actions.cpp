// The vehicles dock's context menu and what it starts: the actions of the selected vehicles'
// hardware, each listed once, and the reports of the loaded reporters by their menu index.

#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicles_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "tests/plugins/tracker/fake_hardware.h"
#include "tests/plugins/tracker/fake_reporter.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "vehicles/vehicle.h"
#include "velm/reporter_velm.h"
#include "widgets/drag_drop_widgets.h"

#include "app/action_holder.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace {

using tracker::TrackerSubsystem;
using tracker::VehiclesDlg;
using tracker_test::FakeHardware;
using tracker_test::TrackerFixture;

// A van of the fake hardware and a car of the small one, which offers locate and track only.
const char* const kTwoKinds = "<max_vehicle_id>2</max_vehicle_id>\n"
                              "<vehicle><id>1</id><name>/Car</name><hardware>Small</hardware></vehicle>\n"
                              "<vehicle><id>2</id><name>/Van</name><hardware>Fake</hardware></vehicle>\n";

// The entries of a menu in order, with "-" for a separator, so that one comparison checks the
// texts, their order and their grouping.
QStringList texts(const QMenu& menu)
{
    QStringList out;
    for (const QAction* action : menu.actions())
        out.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

} // namespace

// Both vehicles offer Locate and Track, and the van offers more; the merged menu must name the
// shared actions once and still contain those of the van alone.
TEST(DockActions, TheMenuListsEachActionOfTheSelectedVehiclesOnce)
{
    TrackerFixture fixture("", kTwoKinds);
    // The plugins are installed before start(), and the hardware they bring is then found in
    // trackingHardwares().
    fixture.installPlugin("fakeSmallUnit", "thdSmall.so");
    fixture.installPlugin("fakeTrackingUnit", "thdFake.so");
    TrackerSubsystem& subsystem = fixture.start();
    VehiclesDlg& dock = *subsystem.vehiclesDlg();
    dock.tree()->selectAll();

    // The point lies outside the tree's area, so the menu has to go by the selection and not by an
    // item under the mouse. The caller owns the menu.
    const std::unique_ptr<QMenu> menu = dock.vehiclesContextMenu(QPoint(-1, -1));
    EXPECT_EQ(texts(*menu), (QStringList{"Locate", "Track", "-", "Download history", "Refuse", "Lock unit", "-"}));
    menu->resize(menu->sizeHint());
    menu->grab().save(QStringLiteral("vehicles_context_menu.png"));

    // The entry queues the action for the vehicles whose hardware has it: the van alone.
    const auto hardware = [&](const wchar_t* name) {
        // Finds a loaded hardware by its name. The cast is right only for the fake plugins
        // installed above; an unknown name gives null, cast so that both returns have one type.
        for (thd::ATrackingHardware* loaded : subsystem.trackingHardwares())
            if (loaded->name() == name)
                return static_cast<FakeHardware*>(loaded);
        return static_cast<FakeHardware*>(nullptr);
    };
    // Separators count as actions: Locate is 0, Track 1, the separator 2 and Download history 3.
    menu->actions().at(3)->trigger();
    EXPECT_EQ(hardware(L"Fake")->journal(), std::vector<std::string>{"prepare 1"});
    // The car is selected too, but its hardware does not have this action and must not be asked.
    EXPECT_TRUE(hardware(L"Small")->journal().empty());

    // Without a selection the caller's submenu stays as it was.
    dock.tree()->clearSelection();
    // The submenu is passed by reference and starts as null, so a menu made in spite of the empty
    // selection would show here.
    QMenu* submenu = nullptr;
    dock.getVehicleActionsSubmenu(submenu);
    EXPECT_EQ(submenu, nullptr);
}

TEST(DockActions, AReportIndexNamesTheReporterAndItsReport)
{
    TrackerFixture fixture("<private_journey_hide>1</private_journey_hide>", kTwoKinds);
    // One plugin under three file names gives three separate reporters, which makes it visible
    // which of them a menu index reaches.
    for (const char* name : {"rptA.so", "rptB.so", "rptC.so"})
        fixture.installPlugin("fakeReportWriter", name);
    TrackerSubsystem& subsystem = fixture.start();
    // Three come from the plugins and one is there without any; only the first three may be cast
    // to FakeReporter below.
    ASSERT_EQ(subsystem.reporters().size(), 4u);
    VehiclesDlg& dock = *subsystem.vehiclesDlg();
    tracker_test::shownMessages().clear();
    // With nothing selected the user gets a message; the loop further down also shows that no
    // request was counted for this call.
    dock.reportSelected(2001);
    EXPECT_EQ(tracker_test::shownMessages(), QStringList{"Tracking|No vehicle selected."});
    dock.tree()->selectAll();
    // A vehicle being tracked has its newest positions in its downloads: the report reads its days.
    vehicles::Vehicle* van = subsystem.vehiclesManager()->findVehicle(2);
    ASSERT_NE(van, nullptr);
    van->unlockDeletion();
    vhl::VhlData position;
    position.setCoordinate(TmPoint<int>(26000000, 157000000));
    position.setDate(velm::Date(2024, 5, 6));
    position.setTime(velm::Time(8, 0, 0));
    position.setStatus(0);
    ASSERT_TRUE(van->newVhlData(position));
    // Checked beforehand, so that the position found in the day's data at the end must have been
    // merged on the way to the report.
    ASSERT_TRUE(van->hasUnmergedVhlData());
    dock.reportSelected(2001);
    // Of the two indexes 2001 must reach the reporter at place 2 with its report 1, while 9000
    // matches none of the four reporters and must add no request.
    dock.reportSelected(9000);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* reporter = static_cast<const tracker_test::FakeReporter*>(subsystem.reporters()[i]);
        ASSERT_EQ(reporter->requests.size(), i == 2 ? 1u : 0u) << i;
    }
    const auto& request = static_cast<const tracker_test::FakeReporter*>(subsystem.reporters()[2])->requests.front();
    EXPECT_EQ(request.index, 1u);
    EXPECT_EQ(request.vehicles, 2u);
    // Comes from the private_journey_hide setting given to the fixture, not from an argument of
    // the call.
    EXPECT_TRUE(request.hidePrivate);
    EXPECT_EQ(request.waiting, 0u);
    // The position is counted under its day exactly once, though a report was asked for twice.
    EXPECT_EQ(van->vhlDataCount(velm::Date(2024, 5, 6)), 1u);
}

TEST(DockActions, TheLocationReportGoesToTheJourneyReportsPlugin)
{
    TrackerFixture fixture("", kTwoKinds);
    // A request makes its folder in the temporary folder, which other test programs watch.
    const orbisk::test::ScopedEnv temporary("TMPDIR", fixture.folder().string());
    fixture.linkPlugin("rptVelm", "rptVelm.so");
    TrackerSubsystem& subsystem = fixture.start();
    // The reporter is looked up by its id, because its place in the list depends on what else is
    // loaded.
    const auto velm = std::find_if(subsystem.reporters().begin(), subsystem.reporters().end(),
                                   [](reporter::AReporter* r) { return r->reportId() == "VELM"; });
    ASSERT_NE(velm, subsystem.reporters().end());
    auto* reports = static_cast<reporter_velm::ReporterVelm*>(*velm);
    // The runner answers false in place of the wizard, so no dialog waits for a user. It is static
    // and would outlast this test, so it is taken away again at the end.
    reporter_velm::ReporterVelm::setWizardRunner([](reporter_velm::ReporterVelm&) { return false; });
    subsystem.setAllowedName(true, QStringLiteral("REPORT_HERE"),
                             QStringLiteral("vehicleReportNearest(const QString&, const Point32bit&)"));
    const Point32bit point(26700000, 157460000);
    // This name has not been allowed, so the point must not arrive. The same point is used for the
    // allowed name below, where it must.
    subsystem.vehicleReportNearest(QStringLiteral("ELSEWHERE"), point);
    EXPECT_NE(reports->nearestPoint(), point);
    subsystem.vehiclesDlg()->tree()->selectAll();
    subsystem.vehicleReportNearest(QStringLiteral("REPORT_HERE"), point);
    EXPECT_EQ(reports->nearestPoint(), point);
    reporter_velm::ReporterVelm::setWizardRunner(nullptr);
}

// The program's own menus: a click on a vehicle, then its context menu offers every report of
// every loaded writer under Reports, and an entry reports on the clicked vehicle.
TEST(DockActions, TheContextMenuOffersEveryReportOfTheLoadedWriters)
{
    TrackerFixture fixture("", kTwoKinds);
    fixture.installPlugin("fakeReportWriter", "rptA.so");
    const std::string program = orbisk::test::readFile(ORBISK_SOURCE_DIR "/main/data/circuits/tavila.cir");
    // Only the part from the <tavila> tag on is parsed. If the tag were absent, find() would give
    // npos and substr() would throw, ending the test here.
    orbisk::test::FixtureDoc circuit(program.substr(program.find("<tavila>")));
    QWidget actionsParent;
    app::ActionHolder actions;
    actions.readActions(circuit.get(), &actionsParent, QString());
    actions.readActionLists(circuit.get());
    // The application is given the address of a local object before the subsystem starts, so that
    // the dock's menu can be built from these action lists.
    fixture.application().setActionHolder(&actions);
    TrackerSubsystem& subsystem = fixture.start();
    VehiclesDlg& dock = *subsystem.vehiclesDlg();
    dock.resize(400, 300);
    dock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dock));
    QTreeWidget* tree = dock.tree();
    // The search goes through all levels of the tree and takes the exact name, so it must find the
    // one van and no group or longer name.
    const QList<QTreeWidgetItem*> vans = tree->findItems(QStringLiteral("Van"), Qt::MatchRecursive | Qt::MatchExactly);
    ASSERT_EQ(vans.size(), 1);
    // Scrolling comes before measuring, as the rectangle is relative to the viewport and a click
    // reaches only what is visible in it.
    tree->scrollToItem(vans.front());
    const QPoint at = tree->visualItemRect(vans.front()).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);

    // The menu is asked for at the very point that was clicked, as when a person selects a vehicle
    // and then opens its menu.
    const std::unique_ptr<QMenu> menu = dock.vehiclesContextMenu(at);
    QMenu* reports = menu->findChild<QMenu*>(QStringLiteral("historyReporters"));
    ASSERT_NE(reports, nullptr) << texts(*menu).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(reports->title(), QStringLiteral("&Reports"));
    // The expected texts are gathered from the reporters themselves in their order, so the
    // reporter that comes without a plugin is covered as well.
    QStringList offered;
    for (const reporter::AReporter* reporter : subsystem.reporters())
        for (const std::wstring& name : reporter->reports())
            offered << QString::fromStdWString(name);
    ASSERT_EQ(subsystem.reporters().size(), 2u);
    EXPECT_EQ(texts(*reports), offered);
    menu->resize(menu->sizeHint());
    menu->grab().save(QStringLiteral("vehicles_context_menu_reports.png"));
    reports->resize(reports->sizeHint());
    reports->grab().save(QStringLiteral("vehicles_context_menu_reports_submenu.png"));

    // The position in the expected list serves as the position in the submenu, which holds because
    // the two were just compared as equal.
    reports->actions().at(offered.indexOf(QStringLiteral("Second fake report")))->trigger();
    const auto fakeAt = std::find_if(subsystem.reporters().begin(), subsystem.reporters().end(),
                                     [](const reporter::AReporter* r) { return r->reportId() == "fake"; });
    ASSERT_NE(fakeAt, subsystem.reporters().end());
    const auto* fake = static_cast<const tracker_test::FakeReporter*>(*fakeAt);
    ASSERT_EQ(fake->requests.size(), 1u);
    // The index counts from 0 within the one reporter, so its second report is 1, wherever the
    // entry stands in the submenu.
    EXPECT_EQ(fake->requests.front().index, 1u);
    EXPECT_EQ(fake->requests.front().vehicles, 1u);
    // The fixture was declared first and is destroyed last, so without this the application would
    // still point to the action holder after it is gone.
    fixture.application().setActionHolder(nullptr);
}
