/*
 * Checks how UfoProfile adds storing and signalling to a profile: objects enter the tube by
 * themselves, and the owner hears of single additions and deletions through one signal and of mass
 * deletions through another. Spies set up before the calls under test count the signals, and the
 * tube's size is compared with what was announced.
 */
#include "kanagom/tube.h"
#include "profiles/profile_templates.h"
#include "profiles/user_entity_icon_and_text_profile.h"
#include "tests/profiles/fake_map.h"
#include "tests/profiles/profile_fixtures.h"

#include <QObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace kanagom;
using namespace profiles_test;
using std::string;

// A subsystem that keeps its own objects and passes the notices on.
class PinOwner : public QObject {
    Q_OBJECT

signals:
    void userObjectChanged(const string& profileName, uint userObjectID, bool bAdded, bool bDeleted);
    void userObjectsChanged(UserEntityCoreProfile* pProfile);
};

namespace {

using Pins = UfoProfile<UserEntityIconAndTextProfile, PinOwner>;

// Deletes all again from inside a delete-all, once.
class NestingPins : public UserEntityIconAndTextProfile {
public:
    using UserEntityIconAndTextProfile::UserEntityIconAndTextProfile;
    // The flag is set before the nested call because that call can remove further categories and
    // come back here; with the flag still unset it would nest again.
    void modelDestroyed(unsigned category) override
    {
        UserEntityIconAndTextProfile::modelDestroyed(category);
        if (!m_nested) {
            m_nested = true;
            deleteAllUserObjects();
        }
    }
    bool m_nested = false;
};

class ProfileTemplates : public ::testing::Test {
protected:
    ~ProfileTemplates() override { m_store.m_tube.erase(usrObjectLoose()); }

    unsigned count() { return static_cast<unsigned>(m_store.m_tube.fetch(usrObjectLoose()).size()); }

    Store m_store;
    PinOwner m_owner;
};

} // namespace

TEST_F(ProfileTemplates, ObjectsAreStoredAndAnnouncedOneByOneButDeletedAllAtOnce)
{
    Pins pins(&m_owner, &m_store.m_tube, nullptr);
    QSignalSpy one(&m_owner, &PinOwner::userObjectChanged);
    QSignalSpy all(&m_owner, &PinOwner::userObjectsChanged);
    unsigned lastId = 0;
    // No store is passed to make here, so the count of 3 shows that the profile itself stores its
    // objects.
    for (int i = 0; i < 3; ++i)
        lastId = make(pins, {{"icon_file_path", path(L"pin.ico")}}).attrc("_id").value(0u);
    EXPECT_EQ(count(), 3u);
    ASSERT_EQ(one.count(), 3);
    EXPECT_EQ(one.at(2).at(0).value<string>(), "user_entity_icon_and_text");
    EXPECT_EQ(one.at(2).at(1).toUInt(), lastId);
    EXPECT_TRUE(one.at(2).at(2).toBool());
    EXPECT_FALSE(one.at(2).at(3).toBool());

    EXPECT_TRUE(pins.erase(lastId));
    ASSERT_EQ(one.count(), 4);
    EXPECT_EQ(one.at(3).at(1).toUInt(), lastId);
    EXPECT_TRUE(one.at(3).at(3).toBool());

    // Two objects are left, yet the single-object signal stays at 4: the mass deletion is told
    // once, with the profile as its argument.
    pins.deleteAllUserObjects();
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(one.count(), 4);
    ASSERT_EQ(all.count(), 1);
    EXPECT_EQ(all.at(0).at(0).value<UserEntityCoreProfile*>(), static_cast<UserEntityCoreProfile*>(&pins));
    EXPECT_TRUE(m_store.m_map.m_categories.empty());
}

TEST_F(ProfileTemplates, ANestedDeleteAllTellsOnce)
{
    // The inner delete-all starts while the outer one is still removing categories, and the two
    // together must send one notice.
    UfoProfile<NestingPins, PinOwner> pins(&m_owner, &m_store.m_tube, nullptr);
    make(pins, {{"icon_file_path", path(L"pin.ico")}});
    QSignalSpy all(&m_owner, &PinOwner::userObjectsChanged);
    pins.deleteAllUserObjects();
    EXPECT_TRUE(pins.m_nested);
    EXPECT_EQ(all.count(), 1);
}

TEST_F(ProfileTemplates, NothingIsStoredOrToldWithoutTheMapAndTheEndTellsOnce)
{
    // Held by pointer so that the test can end the profile at a chosen moment and watch what its
    // destructor does.
    auto pins = std::make_unique<Pins>(&m_owner, &m_store.m_tube, nullptr);
    QSignalSpy one(&m_owner, &PinOwner::userObjectChanged);
    QSignalSpy all(&m_owner, &PinOwner::userObjectsChanged);
    m_store.closeMap();
    make(*pins, {});
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(one.count(), 0);

    m_store.openMap();
    make(*pins, {});
    make(*pins, {});
    EXPECT_EQ(count(), 2u);
    // Told before the objects go, and their going tells nothing more.
    unsigned storedWhenTold = 0;
    // The slot runs inside the emission, as sender and receiver are the same object in one thread,
    // so it sees the tube as it is when the notice goes out: 2 objects, not 0.
    QObject::connect(&m_owner, &PinOwner::userObjectsChanged, &m_owner,
                     [this, &storedWhenTold] { storedWhenTold = count(); });
    pins.reset();
    EXPECT_EQ(storedWhenTold, 2u);
    EXPECT_EQ(all.count(), 1);
    EXPECT_EQ(one.count(), 2);
    EXPECT_EQ(count(), 0u);

    // An owner that wants no notices gets none.
    Pins quiet(&m_owner, &m_store.m_tube, nullptr, false);
    make(quiet, {});
    quiet.deleteAllUserObjects();
    EXPECT_EQ(one.count(), 2);
    EXPECT_EQ(all.count(), 1);
}

#include "test_profile_templates.moc"
