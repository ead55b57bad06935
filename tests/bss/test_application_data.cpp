// The application object's shares that reach the map data: the table database over the atlas,
// the sheets it opens and the user-object store.

#include "atlas/atlas_tree.h"
#include "bss/a_map.h"
#include "bss/an_application.h"
#include "bss/user_objects_actions.h"
#include "kanagom/effector.h"
#include "kanagom/tube.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/bss/bss_test_support.h"
#include "tie_base/base.h"
#include "tie_deps/dbs_config.h"
#include "tie_driver/ttr/driver_ttr.h"

#include <gtest/gtest.h>

using orbisk::test::TestApplication;

namespace {

// Gives each text back unchanged, so the configuration is read with its texts as written.
class SameText : public tie_deps::TranslateCbk {
public:
    std::wstring translate(const std::wstring& text) override { return text; }
};

std::wstring sampleConfig()
{
    // The path comes from a macro set by the build, not from the working directory.
    return std::filesystem::path(BSS_SAMPLE_DBS_CONFIG).wstring();
}

// Europe with two countries, and the rest of the world beside it; every sheet installed.
class WorldAtlas {
public:
    explicit WorldAtlas(bool withEurope = true)
    {
        using atlas_fixture::sheet;
        // With Europe the tree is earth over europe_ta and outerworld_ta, and europe_ta over the
        // two countries. Without it, earth has outerworld_ta as its only child.
        const std::string europe =
            withEurope ? sheet("europe_ta", sheet("austria_vel") + sheet("czech_republic_vel")) : std::string();
        atlas_fixture::writeDescription(m_dir / "atlas.xml", sheet("earth", europe + sheet("outerworld_ta")));
        // The tree reads its description from disk, so the file has to be written first.
        m_atlas = std::make_unique<AtlasTree>((m_dir / "atlas.xml").wstring());
        m_atlas->setInstalledSheets(L"allmaps", true);
    }

    AtlasTree& atlas() { return *m_atlas; }
    AtlasComposer::SheetState state(const wchar_t* id) const { return m_atlas->sheet(id).state; }

private:
    // Declared before the atlas, so the folder is removed only after the atlas is destroyed.
    orbisk::test::TempDir m_dir;
    std::unique_ptr<AtlasTree> m_atlas;
};

// The fixture atlas with every sheet installed, an application over it and the sample database
// configuration.
class OverFixtureAtlas : public ::testing::Test {
protected:
    // The order of the members matters: fixture must exist before it can open the atlas, and
    // application, declared last, is destroyed while the atlas it points to is still alive.
    OverFixtureAtlas() : atlas(fixture.open())
    {
        atlas->setInstalledSheets(L"allmaps", true);
        application.setAtlas(atlas.get());
        // A local of the constructor: the translator is there for the reading of the configuration
        // and is gone when a test body starts.
        SameText translate;
        application.dbsConfig()->init(sampleConfig(), translate, {L"D"}, nullptr);
    }

    const atlas_fixture::FixtureAtlas fixture;
    const std::unique_ptr<AtlasTree> atlas;
    TestApplication application;
};

} // namespace

TEST(ApplicationData, OwnsTheSharedObjectsFromTheStart)
{
    TestApplication application;
    ASSERT_NE(application.tube(), nullptr);
    EXPECT_NE(application.tube()->eff("whole"), nullptr) << "the store saves through its serialiser";
    EXPECT_NE(application.userObjectsActions(), nullptr);
    EXPECT_NE(application.dbsConfig(), nullptr);
    // Unlike the other shared objects, the database doesn't exist until initTieBase is called.
    EXPECT_EQ(application.base(), nullptr);
    EXPECT_TRUE(application.openedSheets().isEmpty()) << "no atlas yet";
}

// The database comes and goes with its driver over the opened sheets and the configuration's code
// tables, as often as maps are opened and closed.
TEST_F(OverFixtureAtlas, TableDatabaseTwiceOver)
{
    // Opened before the database is made, because the driver takes its relation files from the
    // sheets that are open.
    application.openSheets({"A1"});

    application.freeTieBase();
    EXPECT_EQ(application.base(), nullptr) << "freeing before any database does nothing";
    // The second round shows that freeing leaves nothing behind that would hinder a new database.
    for (int round = 0; round < 2; ++round) {
        application.initTieBase();
        ASSERT_NE(application.base(), nullptr);
        // The cast gives null both for a missing driver and for one of another type, so the next
        // check covers the two.
        const auto* driver = dynamic_cast<const tie_engine::driverTtr*>(application.base()->drv("ttr"));
        ASSERT_NE(driver, nullptr);
        // The keys are made of sheet and table, as in "A1/roads". B was never opened, so "B/poi"
        // is absent.
        EXPECT_EQ(driver->relationFiles().count("A1/roads"), 1u) << "the tables of the opened sheet";
        EXPECT_EQ(driver->relationFiles().count("B/poi"), 0u) << "a closed sheet gives none";
        EXPECT_NE(application.base()->rel("poitype"), nullptr) << "code tables of the configuration";

        // Called with a database still in place: the existing one is replaced without freeTieBase
        // in between.
        application.initTieBase();
        EXPECT_NE(application.base()->rel("poitype"), nullptr) << "made again over the freed one";
        application.freeTieBase();
        EXPECT_EQ(application.base(), nullptr);
        // The database is already gone, so this repeats the free on null after a full cycle.
        application.freeTieBase();
    }
}

TEST_F(OverFixtureAtlas, ANewDatabaseIsBuiltWhileTheOldOneStaysUsable)
{
    application.initTieBase();
    // Kept to reach the first database after the application has moved on to another.
    tie::base* old = application.base();
    application.createNewTieBase();
    ASSERT_NE(application.base(), nullptr);
    // Both databases are alive here, so different addresses really mean different objects.
    EXPECT_NE(application.base(), old);
    EXPECT_NE(old->rel("poitype"), nullptr) << "the old database keeps its code tables until deleted";
    EXPECT_NE(old->drv("ttr"), nullptr);
    // From here on the pointer in old is dangling and must not be used: at most one old database
    // is kept, and making a third deletes the first.
    application.createNewTieBase(); // the previous old one goes first
    application.deleteOldTieBase();
    // With no old database left, a second call does nothing.
    application.deleteOldTieBase();
    EXPECT_NE(application.base()->rel("poitype"), nullptr);
    // The destructor frees what the owner left.
}

TEST(ApplicationData, DatabaseNeedsAnAtlas)
{
    TestApplication application;
    EXPECT_THROW(application.initTieBase(), velm::exception);
    // The failed attempt leaves no half-made database behind.
    EXPECT_EQ(application.base(), nullptr);
}

// "outerworld_ta" follows "europe_ta" whatever the list says.
TEST(ApplicationData, OpenSheetsWithTheRestOfTheWorldFollowingEurope)
{
    using S = AtlasComposer::SheetState;
    // The second case opens Europe and with it both countries. The third opens a single country,
    // which is enough to bring outerworld_ta along, while the unknown id is ignored. In the last,
    // outerworld_ta is asked for by itself and stays closed, since nothing of Europe is open.
    // Leaves come with later siblings first: outerworld_ta before the countries, and
    // czech_republic_vel before austria_vel.
    const struct {
        QStringList opened;
        S outerworld;
        QStringList leaves;
    } cases[] = {
        {{}, S::SheetClosed, {}},
        {{"europe_ta"}, S::SheetOpen, {"outerworld_ta", "czech_republic_vel", "austria_vel"}},
        {{"austria_vel", "nosuch"}, S::SheetOpen, {"outerworld_ta", "austria_vel"}},
        {{"outerworld_ta"}, S::SheetClosed, {}},
    };
    for (const auto& c : cases) {
        WorldAtlas world;
        TestApplication application;
        application.setAtlas(&world.atlas());
        // Gives the next call something to replace. A list states the whole set of opened sheets
        // instead of adding to it, which is why the empty list leaves no leaf open.
        application.openSheets({"earth"});
        application.openSheets(c.opened);
        EXPECT_EQ(world.state(L"outerworld_ta"), c.outerworld) << c.opened.join(',').toStdString();
        EXPECT_EQ(application.openedSheets(), c.leaves) << "leaves only, in atlas order";
        // The ids are the atlas indexes of the same leaves, compared as a set, so their order
        // doesn't matter here.
        std::set<unsigned short> indexes;
        for (const QString& id : c.leaves)
            indexes.insert(world.atlas().sheet(id.toStdWString()).index);
        EXPECT_EQ(application.openedSheetsIds(), indexes);
    }

    WorldAtlas noEurope(false);
    TestApplication application;
    application.setAtlas(&noEurope.atlas());
    // The same request as the last case above, with the opposite result, because this atlas has no
    // europe_ta to follow.
    application.openSheets({"outerworld_ta"});
    EXPECT_EQ(noEurope.state(L"outerworld_ta"), AtlasComposer::SheetOpen) << "without Europe it stays as listed";
}

// The map's lookup effector answers exactly while it is bound to a database.
TEST_F(OverFixtureAtlas, MapEffectorsAnswerWhileBoundToTheDatabase)
{
    // The database must exist before the effectors can be bound to it.
    application.initTieBase();
    orbisk::test::TestMap map(application);
    kanagom::effector* lookup = application.tube()->eff("effectorObjLookup");
    ASSERT_NE(lookup, nullptr);
    kanagom::_posCursor* cursor = nullptr;
    // The effector is there from the start, but having a map object isn't enough: it answers only
    // after initializeEffectors.
    EXPECT_FALSE(lookup->isOperationAvailable(0, cursor));
    map.initializeEffectors();
    EXPECT_TRUE(lookup->isOperationAvailable(0, cursor));
    map.freeEffectors();
    EXPECT_FALSE(lookup->isOperationAvailable(0, cursor));
    // Freeing effectors that are already free is allowed.
    map.freeEffectors();
    // The database goes last, when no effector is bound to it any more.
    application.freeTieBase();
}
