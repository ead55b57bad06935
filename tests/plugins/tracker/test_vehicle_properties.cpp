// The vehicle properties dialog: a rename to another vehicle's name is put back, the rows of a
// hardware come and go with the hardware chosen, properties are added and deleted, and nothing
// reaches the vehicle or its manager before OK.

#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_properties_dlg.h"
#include "plugins/tracker/vehicle_property_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "vehicles/vehicle.h"
#include "widgets/velm_item_delegate.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tracker::VehiclePropertiesDlg;
using tracker_test::TrackerFixture;

// The fleet each Properties test starts from. "Seats" is defined for all vehicles with the default
// 2 and the van stores 5, so a row that shows 5 proves the vehicle's own value was read and not
// the default. The truck stores no value and has other hardware. Names are stored as paths: "/Van"
// gives the vehicle name "Van".
const char* const kFleet =
    "<max_vehicle_id>2</max_vehicle_id>\n"
    "<property_definition><id>Seats</id><name>Seats</name><type>__all_vehicles</type>"
    "<default_value>2</default_value></property_definition>\n"
    "<vehicle><id>1</id><name>/Van</name><hardware>Fake</hardware>"
    "<property><id>__SERIAL</id><value>S-1</value></property>"
    "<property><id>Seats</id><value>5</value></property></vehicle>\n"
    "<vehicle><id>2</id><name>/Truck</name><hardware>Small</hardware></vehicle>\n";

// GoogleTest builds a new object of this class for each test, so a property deleted or hardware
// cleared in one test is back in the next.
class Properties : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both plugins are installed before start(), so that the hardware names "Fake" and "Small"
        // used in kFleet can be resolved. The messages are cleared last: tests compare the whole
        // list, and anything shown during start-up would break those comparisons.
        m_fixture = std::make_unique<TrackerFixture>("", kFleet);
        m_fixture->installPlugin("fakeTrackingUnit", "thdFake.so");
        m_fixture->installPlugin("fakeSmallUnit", "thdSmall.so");
        m_fixture->start();
        m_van = manager().findVehicle(1u);
        m_van->unlockDeletion();
        tracker_test::shownMessages().clear();
    }
    tracker::VehiclesManagerQt& manager() { return *m_fixture->subsystem()->vehiclesManager(); }
    std::unique_ptr<VehiclePropertiesDlg> dialog()
    {
        return std::make_unique<VehiclePropertiesDlg>(m_fixture->subsystem(), m_van, nullptr);
    }
    // Writes to the row as the item editor would; the checks made on a change have run by the time
    // this returns. The row must exist: row() gives null for an id that is not listed, such as
    // "__SERIAL" after a change of hardware, and the result is used unchecked.
    static void edit(VehiclePropertiesDlg& d, const char* id, const QString& value)
    {
        d.row(QString::fromLatin1(id))->setText(VehiclePropertiesDlg::ValueColumn, value);
    }

    std::unique_ptr<TrackerFixture> m_fixture;
    // Borrowed from the manager inside m_fixture, so it is valid only while the fixture lives.
    vehicles::Vehicle* m_van = nullptr;
};

TEST_F(Properties, TheRowsShowTheVehicleAndItsHardwaresProperties)
{
    auto d = dialog();
    QStringList ids;
    for (int i = 0; i < d->m_pVehiclePropertiesTreeWidget->topLevelItemCount(); ++i)
        ids.append(d->m_pVehiclePropertiesTreeWidget->topLevelItem(i)->text(VehiclePropertiesDlg::IdColumn));
    // Only the first four rows have a fixed order here; the others are looked up by id, so their
    // position may change freely.
    EXPECT_EQ(ids.mid(0, 4), QStringList({"__NAME", "__HARDWARE", "__ICON", "__COLOR"}));
    EXPECT_TRUE(ids.contains("__SERIAL"));
    EXPECT_TRUE(ids.contains("__JOURNEY_TIME"));
    EXPECT_EQ(d->rowValue("__NAME"), "Van");
    EXPECT_EQ(d->rowValue("__HARDWARE"), "Fake");
    // The picture is for looking at only: it is compared with nothing, and a failed save does not
    // fail the test.
    d->grab().save(QStringLiteral(ORBISK_GOLDEN_FAILURES_DIR "/../vehicle_properties.png"));
    EXPECT_EQ(d->rowValue("Seats"), "5");
    QTreeWidgetItem* journeys = d->row("__JOURNEY_TIME");
    EXPECT_EQ(journeys->data(VehiclePropertiesDlg::ValueColumn, qex::VelmItemDelegate::EditorKindRole).toUInt(),
              unsigned(qex::VelmItemDelegate::YesNoEditor));
    EXPECT_TRUE(journeys->data(VehiclePropertiesDlg::ValueColumn, qex::VelmItemDelegate::EditorDataRole).toBool());
    EXPECT_EQ(d->row("__SERIAL")->text(VehiclePropertiesDlg::ScopeTextColumn), "Fake");
    EXPECT_EQ(d->row("Seats")->text(VehiclePropertiesDlg::ScopeTextColumn), "all vehicles");
    EXPECT_TRUE(d->row("__ICON")
                    ->data(VehiclePropertiesDlg::ValueColumn, qex::VelmItemDelegate::EditorDataRole)
                    .toString()
                    .endsWith("/images/tracking/"))
        << d->row("__ICON")->data(VehiclePropertiesDlg::ValueColumn, qex::VelmItemDelegate::EditorDataRole).toString().toStdString();
}

TEST_F(Properties, ARenameToAnotherVehiclesNameIsPutBack)
{
    auto d = dialog();
    // A taken name is refused during the edit itself, before OK: the message is there and the row
    // reads "Van" again as soon as edit() returns.
    edit(*d, "__NAME", "Truck");
    EXPECT_EQ(tracker_test::shownMessages(), QStringList({"Tracking|Enter unique vehicle name."}));
    EXPECT_EQ(d->rowValue("__NAME"), "Van");

    // Paths in the vehicles file are split at '/', as when the name is edited in the tree.
    tracker_test::shownMessages().clear();
    edit(*d, "__NAME", "Vans/Van");
    EXPECT_EQ(tracker_test::shownMessages(), QStringList({"Tracking|A name may not contain \"/\"."}));
    EXPECT_EQ(d->rowValue("__NAME"), "Van");

    tracker_test::shownMessages().clear();
    // Blanks alone are accepted by the row and refused at OK. Had the edit put "Van" back, OK
    // would have closed the dialog as accepted. The refusal leaves the dialog usable, so the next
    // edits go to the same one.
    edit(*d, "__NAME", "   ");
    d->m_pOkButton->click();
    EXPECT_EQ(tracker_test::shownMessages(), QStringList({"Tracking|Vehicle name must be filled in."}));
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_EQ(m_van->name(), L"Van");

    edit(*d, "__NAME", " Van 2 ");
    edit(*d, "Seats", "7");
    d->m_pOkButton->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(m_van->name(), L" Van 2 ") << "applied with its blanks";
    EXPECT_EQ(m_van->propertyValue(L"Seats"), L"7");
}

TEST_F(Properties, AnotherHardwareTakesItsRowsAndGivesThemBack)
{
    auto d = dialog();
    edit(*d, "__HARDWARE", "Small");
    EXPECT_EQ(d->row("__SERIAL"), nullptr);
    EXPECT_NE(d->row("Seats"), nullptr) << "the vehicles' own rows stay";
    // Going back to the first hardware must bring back the stored "S-1" and not an empty or
    // default row, so the dialog has to remember values of rows it has taken away.
    edit(*d, "__HARDWARE", "Fake");
    ASSERT_NE(d->row("__SERIAL"), nullptr);
    EXPECT_EQ(d->rowValue("__SERIAL"), "S-1");

    edit(*d, "__HARDWARE", VehiclePropertiesDlg::unknownHardwareText());
    EXPECT_EQ(d->row("__SERIAL"), nullptr);
    d->m_pOkButton->click();
    EXPECT_EQ(m_van->hardware(), nullptr);
}

TEST_F(Properties, AUserPropertyIsDeletedForEveryVehicleOnOkOnly)
{
    {
        // The inner scope destroys the cancelled dialog before the second one is built, so the
        // second reads its rows afresh from the manager.
        auto d = dialog();
        d->row("Seats")->setSelected(true);
        EXPECT_TRUE(d->m_pDeletePropertyButton->isEnabled());
        d->m_pDeletePropertyButton->click();
        EXPECT_EQ(d->row("Seats"), nullptr);
        d->m_pCancelButton->click();
    }
    EXPECT_TRUE(manager().propertyDefinitionExists(L"Seats")) << "Cancel keeps it";

    auto d = dialog();
    d->row("Seats")->setSelected(true);
    // A mixed selection is handled row by row: the built-in "__CRN" is refused with a message and
    // stays, while "Seats", selected with it, is still deleted once OK is pressed.
    d->row("__CRN")->setSelected(true);
    d->m_pDeletePropertyButton->click();
    EXPECT_EQ(tracker_test::shownMessages(), QStringList({"Tracking|Cannot delete built in properties."}));
    EXPECT_NE(d->row("__CRN"), nullptr);
    d->m_pOkButton->click();
    EXPECT_FALSE(manager().propertyDefinitionExists(L"Seats"));
    EXPECT_TRUE(manager().propertyDefinitionExists(L"__CRN"));
    vehicles::Vehicle* truck = manager().findVehicle(2u);
    truck->unlockDeletion();
    EXPECT_FALSE(truck->propertyExists(L"Seats"));
}

TEST_F(Properties, ANewPropertyNeedsAFreeNameAndStartsWithItsDefault)
{
    // The false argument leaves the hardware scope disabled and "all vehicles" chosen. One dialog
    // serves all three names because a refused OK does not close it. " Seats " counts as taken, so
    // blanks around a property name are ignored in the comparison, whereas a vehicle name keeps
    // its blanks.
    tracker::VehiclePropertyDlg refusing(&manager(), false, nullptr);
    EXPECT_FALSE(refusing.m_pHardwarePropertyRadioButton->isEnabled());
    EXPECT_TRUE(refusing.m_pAllVehiclesPropertyRadioButton->isChecked());
    for (const char* name : {"  ", "__CRN", " Seats "}) {
        refusing.m_pPropertyNameLineEdit->setText(QString::fromLatin1(name));
        refusing.m_pOkButton->click();
        EXPECT_NE(refusing.result(), QDialog::Accepted) << name;
    }
    EXPECT_EQ(tracker_test::shownMessages(),
              QStringList({"Tracking|Enter property name.", "Tracking|Enter unique property name.",
                           "Tracking|Enter unique property name."}));

    auto d = dialog();
    // Has to be queued before the click below, which does not return until the modal dialog
    // closes; the timer fires inside that dialog's event loop. A failed ASSERT in the lambda
    // leaves only the lambda, not the test.
    QTimer::singleShot(0, [] {
        auto* added = qobject_cast<tracker::VehiclePropertyDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(added, nullptr);
        EXPECT_TRUE(added->m_pHardwarePropertyRadioButton->isEnabled());
        added->m_pPropertyNameLineEdit->setText("Trailer");
        added->m_pPropertyDefaultValueLineEdit->setText("none");
        added->m_pCurrentVehiclePropertyRadioButton->setChecked(true);
        added->m_pOkButton->click();
    });
    d->m_pAddPropertyButton->click();
    ASSERT_NE(d->row("Trailer"), nullptr);
    EXPECT_EQ(d->row("Trailer")->text(VehiclePropertiesDlg::ScopeColumn), "__one_vehicle");
    EXPECT_FALSE(manager().propertyDefinitionExists(L"Trailer")) << "not before OK";
    d->m_pOkButton->click();
    EXPECT_TRUE(manager().propertyDefinitionExists(L"Trailer"));
    EXPECT_EQ(m_van->propertyValue(L"Trailer"), L"none");
}

} // namespace
