// Closed roads as user objects: each object closes its edge in the engine and opens it when it
// goes, counted per edge; objects of a sheet that is not open are refused, and an object whose
// sheet closed meanwhile still opens its edge when it goes.

#include "rtg/profile_rtg_closed_edges.h"

#include "atlas/atlas_tree.h"
#include "common/data_version.h"
#include "profiles/profile_templates.h"
#include "routing/routing_provider.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/profiles/fake_map.h"
#include "tests/support/test_support.h"
#include "kanagom/usr_object_loose.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

struct Owner {
    static QString tr(const char* text) { return QString::fromUtf8(text); }
};
using ClosedRoads = TubedProfile<profileRtgClosedEdges, Owner>;

class ClosedEdges : public ::testing::Test {
protected:
    ClosedEdges()
    {
        profiles_test::resetRegistries();
        const auto description = m_dir / "atlas.xml";
        atlas_fixture::writeDescription(description, atlas_fixture::sheet("andorra_vel", "", m_dir.path()));
        m_atlas = std::make_unique<AtlasTree>(description.wstring());
        m_atlas->setSheetState(AtlasComposer::SheetOpen);
        m_map = m_atlas->sheet(L"andorra_vel").index;
        m_roads.init(m_atlas.get(), &m_engine);
    }
    std::vector<kanagom::usrObject> objects() const
    {
        kanagom::usrObjectLoose filter;
        filter.attr("_profile") = kanagom::attribute("routing_closed_edges");
        return m_store.m_tube.fetch(filter);
    }

    orbisk::test::TempDir m_dir;
    std::unique_ptr<AtlasTree> m_atlas;
    std::uint16_t m_map = 0;
    profiles_test::Store m_store;
    routing::RoutingProvider m_engine;
    ClosedRoads m_roads{nullptr, &m_store.m_tube, nullptr};
};

TEST_F(ClosedEdges, ObjectsCloseAndOpenTheirEdgesCounted)
{
    const RtgIds edge(m_map, 0, 7);
    m_roads.addClosedEdges(MpvIds(1, m_map, 0, 7), L"Works", L"until Friday");
    ASSERT_EQ(objects().size(), 1u);
    unsigned firstId = 0;
    {
        const kanagom::usrObject first = objects().front();
        EXPECT_EQ(user_entity::read(&first, "edge_map_name", std::string()), velm::atlasIndex2ID(m_map));
        EXPECT_EQ(user_entity::mapIds(first), (std::vector<MpvIds>{MpvIds(1, m_map, 0, 7)}));
        EXPECT_EQ(user_entity::read(&first, "name", std::wstring()), L"Works");
        firstId = user_entity::read(&first, "_id", 0u);
    }
    EXPECT_EQ(m_engine.closedCount(edge), 1);

    // A second object of the same edge: closed until both are gone.
    m_roads.addClosedEdges(MpvIds(1, m_map, 0, 7), L"Market", L"");
    EXPECT_EQ(m_engine.closedCount(edge), 2);
    EXPECT_TRUE(m_roads.erase(firstId));
    EXPECT_EQ(m_engine.closedCount(edge), 1);
    m_roads.deleteAllUserObjects();
    EXPECT_EQ(m_engine.closedCount(edge), 0);
    EXPECT_TRUE(objects().empty());
}

TEST_F(ClosedEdges, AClosedSheetRefusesNewObjectsButItsObjectsStillOpenTheirEdges)
{
    const RtgIds edge(m_map, 1, 2);
    m_roads.addClosedEdges(MpvIds(1, m_map, 1, 2), L"Flood", L"");
    ASSERT_EQ(m_engine.closedCount(edge), 1);

    m_atlas->setSheetState(AtlasComposer::SheetClosed);
    m_roads.addClosedEdges(MpvIds(1, m_map, 1, 3), L"Refused", L"");
    EXPECT_EQ(objects().size(), 1u);
    EXPECT_EQ(m_engine.closedCount(RtgIds(m_map, 1, 3)), 0);
    // Gone while its sheet is closed, the object opens its edge all the same.
    m_roads.deleteAllUserObjects();
    EXPECT_EQ(m_engine.closedCount(edge), 0);

    // A map the atlas table cannot name makes no object.
    m_atlas->setSheetState(AtlasComposer::SheetOpen);
    m_roads.addClosedEdges(MpvIds(1, 65535, 0, 1), L"Nowhere", L"");
    EXPECT_TRUE(objects().empty());
}

} // namespace
