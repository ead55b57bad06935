// The vehicles dock as the dispatcher uses it: the tree of groups and vehicles with their state
// icons, renaming, deleting, moving by drag and drop (kept in the vehicles file), the enabled
// states that follow the selection, and the alarms with their sound.

#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_alarms_dlg.h"
#include "plugins/tracker/vehicles_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "sound/a_sounds_player.h"
#include "tests/plugins/tracker/fake_hardware.h"
#include "tests/plugins/tracker/fake_map_view.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "vehicles/vehicle.h"
#include "widgets/drag_drop_widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using tracker::TrackerSubsystem;
using tracker::VehiclesDlg;
using tracker_test::FakeHardware;
using tracker_test::FakeMapView;
using tracker_test::TrackerFixture;

// Two groups (North inside Trucks), three vehicles.
const char* const kFleet = "<max_vehicle_id>3</max_vehicle_id>\n"
                           "<vehicle><id>1</id><name>/Trucks/T1</name><hardware>Fake</hardware></vehicle>\n"
                           "<vehicle><id>2</id><name>/Trucks/North/T2</name><hardware>Fake</hardware></vehicle>\n"
                           "<vehicle><id>3</id><name>/Van</name><hardware>Fake</hardware></vehicle>\n";

// The callback set in SetUp captures nothing and gets a null context, so the count lives here; it
// outlives a test, hence the reset there.
std::atomic<int> g_sounds{0};

class Dock : public ::testing::Test {
protected:
    // The plug-in and the map view are put in place before start(), because the plug-ins are
    // loaded as soon as the subsystem is constructed, and the circuit then already knows the
    // object named MPVSYS.
    void SetUp() override
    {
        m_fixture = std::make_unique<TrackerFixture>("", kFleet);
        m_fixture->installPlugin("fakeTrackingUnit", "thdFake.so");
        m_fixture->registerObject(QStringLiteral("MPVSYS"), &m_map);
        m_fixture->start();
        m_hardware = static_cast<FakeHardware*>(subsystem().trackingHardwares().front());
        g_sounds = 0;
        sound::ASoundsPlayer* player = m_fixture->application().soundsPlayer();
        player->enable();
        player->setAboutToPlaySoundCallback([](void*) { ++g_sounds; }, nullptr);
    }
    void TearDown() override
    {
        m_fixture->application().soundsPlayer()->setAboutToPlaySoundCallback(nullptr, nullptr);
        m_fixture->application().soundsPlayer()->disable();
    }
    TrackerSubsystem& subsystem() { return *m_fixture->subsystem(); }
    VehiclesDlg& dock() { return *subsystem().vehiclesDlg(); }
    // The id must be one of the fleet's, since the pointer is used unchecked. unlockDeletion()
    // leaves the vehicle free to be deleted; a test that wants one held calls lockDeletion()
    // itself.
    vehicles::Vehicle& vehicle(unsigned id)
    {
        vehicles::Vehicle* found = subsystem().vehiclesManager()->findVehicle(id);
        found->unlockDeletion();
        return *found;
    }
    QTreeWidgetItem* item(const vehicles::AVehiclesBase& object) { return dock().itemOfObject(&object); }
    void select(std::initializer_list<const vehicles::AVehiclesBase*> objects)
    {
        dock().tree()->clearSelection();
        for (const vehicles::AVehiclesBase* object : objects)
            item(*object)->setSelected(true);
    }
    // Goes through the meta-object by name, so the slot need not be public. The direct connection
    // runs it before this returns; false means that no such slot could be invoked.
    bool call(const char* slot)
    {
        return QMetaObject::invokeMethod(&dock(), slot, Qt::DirectConnection);
    }
    // The newest stored position of the vehicle, with the status byte and speed given.
    void report(vehicles::Vehicle& v, std::uint8_t status, std::uint16_t speed, unsigned second = 0)
    {
        vhl::VhlData record = FakeHardware::record(second);
        record.setStatus(status);
        record.setSpeed(speed);
        // A failed ASSERT leaves only this helper: the dock is then not told, and the calling test
        // goes on.
        ASSERT_TRUE(v.newVhlData(record));
        // The circuit wires the subsystem's newVhlDataReceived signal to this slot; calling it
        // directly brings the row up to date before report() returns.
        dock().vehicleShowLastPosition(&v, record, second, true);
    }

    // Declared before m_fixture and so destroyed after it: members go in reverse order, and the
    // subsystem wired to this view is stopped while the view still exists.
    FakeMapView m_map;
    std::unique_ptr<TrackerFixture> m_fixture;
    FakeHardware* m_hardware = nullptr;
};

// Flattens the tree depth first, a parent ahead of its children, with two spaces per level: T2 in
// North in Trucks becomes "    T2". One comparison thus checks names, nesting and order.
QStringList texts(const QTreeWidget& tree)
{
    QStringList out;
    std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* item, const QString& indent) {
        out.append(indent + item->text(0));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), indent + "  ");
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        walk(tree.topLevelItem(i), "");
    return out;
}

} // namespace

TEST_F(Dock, TheTreeMirrorsTheVehiclesAndShowsAlarmsOnVehiclesAndTheirGroups)
{
    // The file lists T1 first, yet North and its T2 stand ahead of it: the rows do not keep the
    // file's order.
    EXPECT_EQ(texts(*dock().tree()), (QStringList{"Trucks", "  North", "    T2", "  T1", "Van"}));
    vehicle(2).setSpeedAlarm(50);
    report(vehicle(2), 0, 80);
    QTreeWidgetItem* t2 = item(vehicle(2));
    EXPECT_TRUE(VehiclesDlg::itemAlarm(t2));
    EXPECT_TRUE(VehiclesDlg::itemAlarm(t2->parent()));
    EXPECT_TRUE(VehiclesDlg::itemAlarm(t2->parent()->parent()));
    // T1 is in Trucks too: an alarm climbs to the groups above but does not spread to their other
    // vehicles.
    EXPECT_FALSE(VehiclesDlg::itemAlarm(item(vehicle(1))));
    EXPECT_EQ(t2->toolTip(0), "Speed alarm");

    dock().tree()->expandAll();
    dock().resize(260, 320);
    dock().show();
    QCoreApplication::processEvents();
    const QImage shot = dock().grab().toImage();
    shot.save(QStringLiteral("vehicles_dock.png"));
    EXPECT_FALSE(shot.isNull());
    dock().hide();
}

TEST_F(Dock, AlarmsOfInputsAndSpeedAndTheSoundOncePerAlarm)
{
    const struct {
        vehicles::Vehicle::AlarmType input1;
        vehicles::Vehicle::AlarmType input2;
        unsigned limit;
        std::uint8_t status;
        std::uint16_t speed;
        const char* alarm;
    } rows[] = {
        {vehicles::Vehicle::AlarmWhenOn, vehicles::Vehicle::NoAlarm, 0, 0x04, 10, "Input 1 alarm"},
        {vehicles::Vehicle::AlarmWhenOn, vehicles::Vehicle::NoAlarm, 0, 0x0C, 10, ""},
        {vehicles::Vehicle::AlarmWhenOn, vehicles::Vehicle::NoAlarm, 0, 255, 10, ""},
        {vehicles::Vehicle::AlarmWhenOff, vehicles::Vehicle::NoAlarm, 0, 0x00, 10, "Input 1 alarm"},
        {vehicles::Vehicle::AlarmWhenOff, vehicles::Vehicle::NoAlarm, 0, 0x04, 10, ""},
        {vehicles::Vehicle::NoAlarm, vehicles::Vehicle::AlarmWhenOn, 0, 0x10, 10, "Input 2 alarm"},
        {vehicles::Vehicle::NoAlarm, vehicles::Vehicle::AlarmWhenOff, 0, 0x20, 10, ""},
        {vehicles::Vehicle::NoAlarm, vehicles::Vehicle::NoAlarm, 50, 0, 50, ""},
        {vehicles::Vehicle::NoAlarm, vehicles::Vehicle::NoAlarm, 50, 0, 51, "Speed alarm"},
        {vehicles::Vehicle::NoAlarm, vehicles::Vehicle::NoAlarm, 50, 0, 65535, ""},
        {vehicles::Vehicle::NoAlarm, vehicles::Vehicle::NoAlarm, 0, 0, 200, ""},
        {vehicles::Vehicle::AlarmWhenOn, vehicles::Vehicle::NoAlarm, 50, 0x04, 60, "Input 1 alarm,Speed alarm"},
    };
    vehicles::Vehicle& van = vehicle(3);
    unsigned second = 0;
    // The same van serves for all rows, so each row sets both inputs and the limit anew and
    // inherits nothing.
    for (const auto& row : rows) {
        van.setInput1Alarm(row.input1);
        van.setInput2Alarm(row.input2);
        van.setSpeedAlarm(row.limit);
        report(van, row.status, row.speed, second++);
        EXPECT_EQ(item(van)->toolTip(0), row.alarm) << second;
        EXPECT_EQ(VehiclesDlg::itemAlarm(item(van)), *row.alarm != '\0') << second;
    }

    // Ten positions in alarm: one sound.
    report(van, 0, 10, second++);
    // The report just above ended the last row's alarm: input 1 is still at AlarmWhenOn and the
    // limit at 50, and status 0 with speed 10 triggers neither. The sounds of the rows are dropped
    // from the count here.
    g_sounds = 0;
    van.setSpeedAlarm(50);
    for (int i = 0; i < 10; ++i)
        report(van, 0, 90, second++);
    // Only the first of the ten goes from no alarm to alarm; the other nine find it already
    // raised.
    EXPECT_EQ(g_sounds, 1);
}

TEST_F(Dock, TheAlarmsDialogKeepsWhatDiffersUnlessItIsChanged)
{
    vehicle(1).setSpeedAlarm(50);
    vehicle(3).setSpeedAlarm(80);
    vehicle(1).setInput1Alarm(vehicles::Vehicle::AlarmWhenOn);
    // The two vehicles differ in the limit (50 and 80) and in input 1, but agree on input 2, so
    // the dialog meets both cases. Accepting may write only input 2, the one field changed.
    tracker::VehicleAlarmsDlg dialog({&vehicle(1), &vehicle(3)}, nullptr);
    EXPECT_EQ(dialog.speed()->text(), "off");
    EXPECT_EQ(dialog.input1()->currentData().toInt(), tracker::VehicleAlarmsDlg::kDifferent);
    EXPECT_EQ(dialog.input2()->currentData().toInt(), 0);
    dialog.input2()->setCurrentIndex(dialog.input2()->findData(2));
    QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
    EXPECT_EQ(vehicle(1).speedAlarm(), 50u);
    EXPECT_EQ(vehicle(3).speedAlarm(), 80u);
    EXPECT_EQ(vehicle(1).input1Alarm(), vehicles::Vehicle::AlarmWhenOn);
    EXPECT_EQ(vehicle(3).input1Alarm(), vehicles::Vehicle::NoAlarm);
    EXPECT_EQ(vehicle(3).input2Alarm(), vehicles::Vehicle::AlarmWhenOff);
}

TEST_F(Dock, NamesMustBeUniquePerKindAndHoldNoSlash)
{
    QTreeWidgetItem* van = item(vehicle(3));
    tracker_test::shownMessages().clear();
    // T1 lies in Trucks and the van at the top level, so uniqueness reaches across groups. The
    // dock restores the old text before setText() returns, as the next line needs.
    van->setText(0, "T1");
    EXPECT_EQ(van->text(0), "Van");
    van->setText(0, "Fleet/West");
    EXPECT_EQ(van->text(0), "Van");
    EXPECT_EQ(tracker_test::shownMessages(),
              (QStringList{"Tracking|Enter unique name.", "Tracking|A name may not contain \"/\"."}));
    // A vehicle may bear a group's name.
    van->setText(0, "Trucks");
    EXPECT_EQ(vehicle(3).name(), L"Trucks");
}

TEST_F(Dock, DeletingAGroupWithABusyVehicleIsRefusedAndTheRestGoes)
{
    vehicles::Vehicle& t2 = vehicle(2);
    t2.lockDeletion();
    // Selecting Trucks takes in T1, North and the locked T2 two levels down.
    QTreeWidgetItem* trucks = item(vehicle(1))->parent();
    trucks->setSelected(true);
    item(vehicle(3))->setSelected(true);
    tracker_test::shownMessages().clear();
    ASSERT_TRUE(call("vehiclesHierarchyItemDelete"));
    EXPECT_EQ(tracker_test::shownMessages().last(), "Tracking|Failed to delete vehicle(s). A vehicle is being used.");
    // One locked vehicle keeps the whole group: T1 stays although nothing holds it. The van,
    // selected on its own, is deleted.
    EXPECT_EQ(texts(*dock().tree()), (QStringList{"Trucks", "  North", "    T2", "  T1"}));
    EXPECT_FALSE(subsystem().vehiclesManager()->vehicleExists(L"Van"));
    t2.unlockDeletion();
}

TEST_F(Dock, AMovedVehicleIsSavedInItsNewGroup)
{
    QTreeWidgetItem* van = item(vehicle(3));
    QTreeWidgetItem* north = item(vehicle(2))->parent();
    // Moves the row by hand as a drop would: taken out without being deleted, then hung under
    // North. The dropped signal has to come after both steps, when the tree already shows the new
    // place.
    dock().tree()->takeTopLevelItem(dock().tree()->indexOfTopLevelItem(van));
    north->addChild(van);
    emit dock().tree()->dropped(nullptr);
    ASSERT_TRUE(subsystem().vehiclesManager()->vehiclesSettingsSave());
    const std::string saved = orbisk::test::readFile(m_fixture->folder() / "user" / "settings.veh");
    EXPECT_NE(saved.find("<name>/Trucks/North/Van</name>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<name>/Trucks/North/T2</name>"), std::string::npos) << saved;

    // Read again, the file gives the same tree.
    const std::size_t from = saved.find("<vehicles>") + 10;
    // The constructor adds the vehicles element again, so only its inside is passed; the 10 above
    // is the length of the opening tag. From here on the plug-in folder set for the process is
    // this second fixture's.
    TrackerFixture again("", saved.substr(from, saved.rfind("</vehicles>") - from));
    again.installPlugin("fakeTrackingUnit", "thdFake.so");
    EXPECT_EQ(texts(*again.start().vehiclesDlg()->tree()), (QStringList{"Trucks", "  North", "    T2", "    Van", "  T1"}));
}

TEST_F(Dock, AVehiclesRowIsFoundAfterTheTreeIsSortedChangedOrBuiltAgain)
{
    // Each vehicle's row looked up once, so that every change below meets rows already found.
    const auto rowsRight = [&] {
        for (unsigned id = 1; id <= 3; ++id) {
            QTreeWidgetItem* row = item(vehicle(id));
            if (!row || VehiclesDlg::objectOfItem(row) != &vehicle(id) ||
                row->text(0) != QString::fromStdWString(vehicle(id).name()))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(rowsRight());
    // Renamed, the van sorts ahead of the group.
    item(vehicle(3))->setText(0, "Ambulance");
    EXPECT_EQ(texts(*dock().tree()), (QStringList{"Ambulance", "Trucks", "  North", "    T2", "  T1"}));
    EXPECT_TRUE(rowsRight());
    // Moved by a drop into another group.
    QTreeWidgetItem* ambulance = item(vehicle(3));
    dock().tree()->takeTopLevelItem(dock().tree()->indexOfTopLevelItem(ambulance));
    item(vehicle(2))->parent()->addChild(ambulance);
    emit dock().tree()->dropped(nullptr);
    EXPECT_EQ(item(vehicle(3)), ambulance);
    EXPECT_TRUE(rowsRight());
    // A row gone is not found (nor its memory touched), and a tree built again gives new rows.
    delete item(vehicle(1));
    EXPECT_EQ(item(vehicle(1)), nullptr);
    // Only T1's row was deleted, not the vehicle, so filling the tree from the vehicles gives it a
    // row again. Row pointers from before are not used after this.
    dock().fillVehiclesHierarchy(nullptr, nullptr);
    EXPECT_TRUE(rowsRight());
}

TEST_F(Dock, TheButtonsAndDevicesFollowTheSelection)
{
    QSignalSpy edit(&dock(), &VehiclesDlg::setVehiclesHierarchyItemEditEnabled);
    QSignalSpy remove(&dock(), &VehiclesDlg::setVehiclesHierarchyItemDeleteEnabled);
    QSignalSpy addGroup(&dock(), &VehiclesDlg::setVehiclesGroupAddEnabled);
    QSignalSpy modem(&dock(), &VehiclesDlg::setCommunicationDeviceModemEnabled);
    // Needs a signal already recorded, since last() may not be called on an empty list; so each
    // check follows a change of selection.
    const auto last = [](const QSignalSpy& spy) { return spy.last().at(0).toBool(); };
    select({&vehicle(1)});
    EXPECT_TRUE(last(edit));
    EXPECT_TRUE(last(remove));
    EXPECT_TRUE(last(addGroup));
    // A group with two vehicles below it: one group and two vehicles.
    dock().tree()->clearSelection();
    item(vehicle(1))->parent()->setSelected(true);
    EXPECT_FALSE(last(edit));
    EXPECT_TRUE(last(remove));
    std::vector<vehicles::Vehicle*> chosen;
    dock().getSelectedVehicles(chosen);
    // The vehicles come in the order of the tree: T2 in North, then T1.
    EXPECT_EQ(chosen, (std::vector<vehicles::Vehicle*>{&vehicle(2), &vehicle(1)}));
    dock().tree()->clearSelection();
    EXPECT_TRUE(last(modem));
    // Set ahead of the selection, because it is the change of selection that makes the dock signal
    // the state again.
    m_hardware->m_lines = false;
    select({&vehicle(3)});
    EXPECT_FALSE(last(modem));
}

TEST_F(Dock, NewGroupsTakeTheNextFreeNumber)
{
    dock().tree()->clearSelection();
    ASSERT_TRUE(call("vehiclesGroupAdd"));
    // The first call has taken number 1, so this one gets 2.
    ASSERT_TRUE(call("vehiclesGroupAdd"));
    EXPECT_TRUE(subsystem().vehiclesManager()->vehiclesGroupExists(L"Vehicles group 1"));
    EXPECT_TRUE(subsystem().vehiclesManager()->vehiclesGroupExists(L"Vehicles group 2"));
}
