// Geofences: a drawn shape becomes a geofence of every selected vehicle, each its own area object
// of the profile "geofence_area"; a new one is named after the first free number of all of them
// and a typed name one of them uses is refused; edits made to the objects come back to the
// vehicles; the profile lives while a map is open. The geofence dialog edits a list in place.

#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_geofence_dlg.h"
#include "plugins/tracker/vehicle_geofences.h"
#include "plugins/tracker/vehicles_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "tests/bss/bss_test_support.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "tests/profiles/fake_map.h"
#include "vehicles/vehicle.h"
#include "widgets/drag_drop_widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

using tracker::VehicleGeofenceDlg;
using tracker::VehicleGeofences;
using tracker_test::TrackerFixture;
using Geofence = vehicles::Vehicle::Geofence;

// A square of about 150 m in Monaco, in milliarcseconds.
const char* const kSquare = "26735760,157460400;26736300,157460400;26736300,157460940;26735760,157460940";

// Van holds numbers 1 and 3 and Truck none, so the first free number over both is 2. The two
// warning_off values differ, and no ids are given: an id is only gained when the geofence is drawn
// as an object.
const std::string kFleet = std::string("<max_vehicle_id>2</max_vehicle_id>\n"
                                       "<vehicle><id>1</id><name>/Van</name>"
                                       "<geofence><name>Geofence 1</name><coordinates>") +
                           kSquare +
                           "</coordinates><enabled>1</enabled><warning_off>1</warning_off></geofence>"
                           "<geofence><name>Geofence 3</name><coordinates>" +
                           kSquare +
                           "</coordinates><enabled>1</enabled><warning_off>0</warning_off></geofence></vehicle>\n"
                           "<vehicle><id>2</id><name>/Truck</name></vehicle>\n";

// The same corners in the same order as kSquare, for geofences that are built in code rather than
// loaded from XML.
geometry::Vector square()
{
    return geometry::Vector(std::vector<TmPoint<int>>{
        {26735760, 157460400}, {26736300, 157460400}, {26736300, 157460940}, {26735760, 157460940}});
}

// Runs each answer on the next geofence dialog that opens, in turn.
class DialogAnswers {
public:
    // Must be built before the call that opens the dialog, because that call does not return until
    // the dialog closes. The answers run from the modal dialog's own event loop, which keeps
    // serving the timer.
    explicit DialogAnswers(std::vector<std::function<void(VehicleGeofenceDlg&)>> answers) : m_answers(std::move(answers))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<VehicleGeofenceDlg*>(QApplication::activeModalWidget());
            // A dialog made again may take the same address: each one is marked once answered.
            if (!dialog || dialog->property("answered").toBool() || m_next >= m_answers.size())
                return;
            // The mark is set and m_next moves on before the answer runs. An answer may close the
            // dialog or start another event loop, and a further timeout in there must not answer
            // the same dialog twice.
            dialog->setProperty("answered", true);
            m_answers[m_next++](*dialog);
        });
        m_timer.start(0);
    }
    // Zero after a call proves that no geofence dialog was open while events ran.
    std::size_t answered() const { return m_next; }

private:
    std::vector<std::function<void(VehicleGeofenceDlg&)>> m_answers;
    std::size_t m_next = 0;
    // Declared last so that it is destroyed first: the connected lambda uses the two members
    // above.
    QTimer m_timer;
};

// Each test starts with the map open, the loaded geofences drawn as objects, and no messages
// recorded.
class Geofences : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fixture = std::make_unique<TrackerFixture>("", kFleet);
        m_fixture->start();
        // The map content the area objects are drawn into.
        m_fixture->application().tube()->registerEffector(&m_content.meat());
        m_map = std::make_unique<orbisk::test::TestMap>(m_fixture->application());
        openMap(true);
        m_van = vehicle(1);
        m_truck = vehicle(2);
        // Tests compare the whole message list, so anything shown during start-up has to go.
        tracker_test::shownMessages().clear();
    }
    void TearDown() override
    {
        // The map is closed while the subsystem still runs, so that it can take its profile and
        // objects down before the stop.
        openMap(false);
        m_fixture->stop();
        // m_content is destroyed before m_fixture, which holds the tube, so it must be
        // unregistered here or the tube would keep a reference to a dead object.
        m_fixture->application().tube()->releaseEffector(&m_content.meat());
    }
    // Null stands for a closed map. The pointer is changed before the notification, so whatever
    // reacts to it already sees the new state.
    void openMap(bool open)
    {
        m_fixture->subsystem()->setMap(open ? m_map.get() : nullptr);
        m_fixture->subsystem()->xmlDocumentsChanged(false, false, true);
    }
    // The id must be one of kFleet's. The deletion lock is given back at once, so the pointer is
    // good only while the manager keeps the vehicle.
    vehicles::Vehicle* vehicle(unsigned id)
    {
        vehicles::Vehicle* found = m_fixture->subsystem()->vehiclesManager()->findVehicle(id);
        found->unlockDeletion();
        return found;
    }
    // Replaces the selection instead of adding to it; an empty list leaves nothing selected.
    void select(std::initializer_list<vehicles::Vehicle*> chosen)
    {
        tracker::VehiclesDlg& dock = *m_fixture->subsystem()->vehiclesDlg();
        dock.tree()->clearSelection();
        for (vehicles::Vehicle* v : chosen)
            dock.itemOfObject(v)->setSelected(true);
    }
    VehicleGeofences& geofences() { return *m_fixture->subsystem()->vehicleGeofences(); }
    // Finds the objects by profile name alone, so those of all vehicles come back together.
    std::vector<kanagom::usrObject> objects()
    {
        kanagom::usrObjectLoose filter;
        filter.attr("_profile") = VehicleGeofences::kProfileName;
        return m_fixture->application().tube()->fetch(filter);
    }
    // Returns a copy, which keeps the old values when the vehicle's list changes later; call it
    // again to see an edit. The first match wins, and a missing name gives nullopt.
    static std::optional<Geofence> named(const std::vector<Geofence>& list, const wchar_t* name)
    {
        for (const Geofence& g : list)
            if (g.name == name)
                return g;
        return std::nullopt;
    }

    std::unique_ptr<TrackerFixture> m_fixture;
    profiles_test::FakeMap m_content;
    std::unique_ptr<orbisk::test::TestMap> m_map;
    vehicles::Vehicle* m_van = nullptr;
    vehicles::Vehicle* m_truck = nullptr;
};

TEST_F(Geofences, ADrawnShapeBecomesOneObjectPerSelectedVehicleNamedByTheFirstGap)
{
    ASSERT_NE(geofences().profile(), nullptr);
    for (const Geofence& g : m_van->geofences())
        EXPECT_NE(g.id, 0u) << "drawn as an object";
    ASSERT_EQ(objects().size(), 2u) << "the van's two geofences";
    select({m_van, m_truck});
    QString offered;
    // The first answer types a name Van already uses and is refused, which brings up a new dialog
    // for the second answer. Only the first records the offered name, so it is the untouched
    // suggestion.
    DialogAnswers answers({[&](VehicleGeofenceDlg& d) {
                               offered = d.m_pGeofenceNameLineEdit->text();
                               EXPECT_TRUE(d.m_pGeofencesComboBox->isHidden());
                               EXPECT_TRUE(d.m_pDeleteGeofenceToolButton->isHidden());
                               EXPECT_EQ(d.m_pGeofenceTypeComboBox->currentData().toInt(), 1);
                               EXPECT_TRUE(d.m_pGeofenceEnabledCheckBox->isChecked());
                               d.m_pGeofenceNameLineEdit->setText("Geofence 3");
                               d.m_pOkPushButton->click();
                           },
                           [](VehicleGeofenceDlg& d) {
                               d.m_pGeofenceNameLineEdit->setText("Geofence 2");
                               d.m_pOkPushButton->click();
                           }});
    // The first argument says who asked for the shape; any name other than the geofences' own must
    // not even open a dialog.
    geofences().shapeCreated("Someone else", geometry::VectorC(square()), "Float");
    EXPECT_EQ(answers.answered(), 0u) << "another plug-in's shape";
    const geometry::Vector shape = square();
    geofences().shapeCreated("Geofence", shape, "Float");
    EXPECT_EQ(offered, "Geofence 2");
    EXPECT_EQ(tracker_test::shownMessages(), QStringList({"Tracking|Enter unique geofence name."}))
        << "a name the van uses would replace its geofence";

    const std::optional<Geofence> onVan = named(m_van->geofences(), L"Geofence 2");
    const std::optional<Geofence> onTruck = named(m_truck->geofences(), L"Geofence 2");
    ASSERT_TRUE(onVan && onTruck);
    EXPECT_NE(onVan->id, 0u);
    EXPECT_NE(onTruck->id, 0u);
    // Separate ids mean that an edit of one vehicle's object cannot reach the other vehicle's
    // geofence.
    EXPECT_NE(onVan->id, onTruck->id);
    EXPECT_EQ(m_van->geofences().size(), 3u);
    QStringList names;
    for (const kanagom::usrObject& object : objects())
        names.append(QString::fromStdWString(user_entity::read(&object, "name", std::wstring())));
    // Sorted so that the check does not depend on the order in which the tube returns objects.
    names.sort();
    // An object's name is the vehicle's name without its leading slash, then the geofence's:
    // "/Van" gives "Van - Geofence 1". Three for Van and one for Truck make four.
    EXPECT_EQ(names, QStringList({"Truck - Geofence 2", "Van - Geofence 1", "Van - Geofence 2", "Van - Geofence 3"}));
}

TEST_F(Geofences, EditsOfTheObjectsComeBackToTheVehicle)
{
    const std::optional<Geofence> first = named(m_van->geofences(), L"Geofence 1");
    ASSERT_TRUE(first);
    // The id is the only link from an object back to its geofence, so it is kept for use after the
    // object is gone.
    const unsigned id = first->id;
    kanagom::usrObjectLoose filter;
    *filter.attp("_id") = id;
    std::vector<kanagom::usrObject> found = m_fixture->application().tube()->fetch(filter);
    ASSERT_EQ(found.size(), 1u);
    // An enabled geofence is drawn with status 2; writing 0 and reporting the edit disables it
    // below.
    EXPECT_EQ(user_entity::read(&found.front(), "status", -1), 2);
    EXPECT_EQ(user_entity::read(&found.front(), "style_pattern", std::wstring()), L"solid");
    *found.front().attp("status") = 0;
    geofences().userObjectEdited("geofence_area", id, true, true);
    EXPECT_FALSE(named(m_van->geofences(), L"Geofence 1")->enabled);

    // The id is a real geofence's and the call reports a removal, so only the profile name can
    // keep the geofence alive.
    geofences().userObjectEdited("pushpin", id, false, true);
    EXPECT_TRUE(named(m_van->geofences(), L"Geofence 1")) << "another profile's object";
    m_fixture->application().tube()->erase(filter);
    // With the third argument false the object counts as removed, and the geofence goes with it;
    // for the edit above it was true.
    geofences().userObjectEdited("geofence_area", id, false, true);
    EXPECT_FALSE(named(m_van->geofences(), L"Geofence 1"));
    EXPECT_TRUE(named(m_van->geofences(), L"Geofence 3"));
}

TEST_F(Geofences, TheProfileLivesWhileAMapIsOpen)
{
    const unsigned before = named(m_van->geofences(), L"Geofence 1")->id;
    openMap(false);
    EXPECT_EQ(geofences().profile(), nullptr);
    EXPECT_TRUE(objects().empty());
    EXPECT_EQ(m_van->geofences().size(), 2u) << "the vehicle keeps its geofences";
    openMap(true);
    ASSERT_NE(geofences().profile(), nullptr);
    EXPECT_EQ(objects().size(), 2u);
    // Reopening draws new objects with new ids, so an id must not be kept across a closed map.
    EXPECT_NE(named(m_van->geofences(), L"Geofence 1")->id, before);
}

TEST_F(Geofences, ManagingNeedsOneVehicleWithGeofences)
{
    // No DialogAnswers exists yet, so each of these three calls has to return with a message
    // alone; an open dialog would wait for good.
    select({m_van, m_truck});
    geofences().geofenceManage();
    select({m_truck});
    geofences().geofenceManage();
    select({});
    geofences().geofenceCreateFloat();
    EXPECT_EQ(tracker_test::shownMessages(),
              QStringList({"Tracking|One vehicle must be selected", "Tracking|No geofences to manage",
                           "Tracking|No vehicle selected."}));

    select({m_van});
    DialogAnswers answers({[](VehicleGeofenceDlg& d) {
        EXPECT_TRUE(d.m_pCancelPushButton->isHidden());
        // The dialog opens on the first entry, so this renames Geofence 1.
        d.m_pGeofenceNameLineEdit->setText("Harbour");
        d.m_pOkPushButton->click();
    }});
    geofences().geofenceManage();
    ASSERT_EQ(answers.answered(), 1u);
    EXPECT_TRUE(named(m_van->geofences(), L"Harbour"));
    EXPECT_FALSE(named(m_van->geofences(), L"Geofence 1"));
    EXPECT_EQ(objects().size(), 2u) << "the old objects were replaced, not added to";
}

TEST(GeofenceDialog, EditsTheListInPlace)
{
    std::vector<Geofence> list{Geofence(L"North", square(), true, true), Geofence(L"South", square(), false, false),
                               Geofence(L"East", square(), true, false)};
    // The dialog works on the caller's vector through the pointer, so the vector must outlive it.
    VehicleGeofenceDlg d(nullptr, &list, false, nullptr);
    QComboBox& entries = *d.m_pGeofencesComboBox;
    EXPECT_EQ(d.m_pGeofenceNameLineEdit->text(), "North");
    d.grab().save(QStringLiteral(ORBISK_GOLDEN_FAILURES_DIR "/../vehicle_geofence.png"));
    d.m_pGeofenceNameLineEdit->setText("North Gate");
    entries.setCurrentIndex(1);
    EXPECT_EQ(d.m_pGeofenceNameLineEdit->text(), "South");
    EXPECT_FALSE(d.m_pGeofenceEnabledCheckBox->isChecked());
    EXPECT_EQ(entries.itemText(entries.count() - 1), "North Gate") << "a rename shows at the end of the list";
    // The renamed entry moved to the end of the combo box but kept its place in the vector, so a
    // combo box index is not a vector index.
    EXPECT_EQ(list[0].name, L"North Gate");

    // Names equal once blanks are simplified, or empty, cannot be accepted.
    for (const char* name : {"  ", " North   Gate", "East"}) {
        d.m_pGeofenceNameLineEdit->setText(QString::fromLatin1(name));
        EXPECT_FALSE(d.m_pOkPushButton->isEnabled()) << name;
    }
    // Simplified, this is "South Pier", which no other entry has.
    d.m_pGeofenceNameLineEdit->setText(" South  Pier ");
    EXPECT_TRUE(d.m_pOkPushButton->isEnabled());

    d.m_pDeleteGeofenceToolButton->click();
    EXPECT_EQ(list.size(), 2u);
    d.m_pDeleteGeofenceToolButton->click();
    d.m_pDeleteGeofenceToolButton->click();
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(d.m_pGeofenceNameLineEdit->isEnabled());
    EXPECT_FALSE(d.m_pDeleteGeofenceToolButton->isEnabled());
    // Accepting with nothing left must not store the fields as a new entry.
    d.accept();
    EXPECT_TRUE(list.empty());

    std::vector<Geofence> renamed{Geofence(L"A", square(), true, true), Geofence(L"B", square(), true, true)};
    VehicleGeofenceDlg keep(nullptr, &renamed, false, nullptr);
    // Blanks are simplified only to compare names, never in the stored one.
    keep.m_pGeofenceNameLineEdit->setText(" A  1 ");
    keep.m_pGeofenceTypeComboBox->setCurrentIndex(0);
    // Accepting stores the fields of the current entry even though no other entry was chosen
    // first.
    keep.accept();
    EXPECT_EQ(renamed[0].name, L" A  1 ") << "stored as typed";
    // The entry began with warningOff true, so the type at index 0 is what cleared it.
    EXPECT_FALSE(renamed[0].warningOff);
}

} // namespace
