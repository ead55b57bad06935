#pragma once

// The route computation core over an atlas of one routing map that the graph builder made from a
// small OpenStreetMap extract, with the fake map content of road_map.h, as the routing tests use it.

#include "osm_extract.h"
#include "road_map.h"
#include "rtg/profile_rtg_point.h"
#include "rtg/route.h"
#include "rtg/rtg_core.h"

#include "atlas/atlas_tree.h"
#include "kanagom/usr_object_loose.h"
#include "graph_writer.h"
#include "map_files.h"
#include "profiles/profile_templates.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/support/test_support.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace routing_test {

struct CoreOwner {
    static QString tr(const char* text) { return QString::fromUtf8(text); }
};

// The core as the routing subsystem makes it: its points live in the store.
class Core : public rtg::RtgCore {
public:
    using rtg::RtgCore::RtgCore;
    bool m_break = false;

protected:
    profileRtgPoint* createRoutingPointsProfile() override
    {
        return new TubedProfile<profileRtgPoint, CoreOwner>(nullptr, &tube(), nullptr);
    }
    bool rtgBreakProgress() override { return m_break; }
};

class CoreOnMap : public ::testing::Test {
protected:
    CoreOnMap() { rtg::Route::resetUniqueRouteId(); }
    ~CoreOnMap() override
    {
        m_core.reset();
        g_graph = nullptr;
        g_sheet = 0;
    }

    // Builds the routing map of the extract and the core over it; once per test. The map's
    // navigation data says whether traffic keeps left there.
    void load(const Extract& extract, bool leftHandTraffic = false)
    {
        const auto data = m_dir / "map";
        std::filesystem::create_directories(data);
        orbisk::test::writeFile(data / "map.osm", extract.xml());
        m_map = graph_builder::writeRoutingMap((data / "map.osm").string(), data.string());
        if (leftHandTraffic)
            graph_builder::writeSealed((data / "nav.bin").string(),
                                       graph_builder::encodeNavigation(graph_builder::navigationValues(m_map.osm), 3, true));
        const auto description = m_dir / "atlas.xml";
        atlas_fixture::writeDescription(description, atlas_fixture::sheet("andorra_vel", "", data));
        m_atlas = std::make_unique<AtlasTree>(description.wstring());
        m_atlas->setSheetState(AtlasComposer::SheetOpen);
        g_graph = &m_map.osm;
        g_sheet = m_atlas->sheet(L"andorra_vel").index;
        m_find.reindex();
        if (!m_effectorsRegistered) {
            m_store.m_tube.releaseEffector(&m_store.m_map.find());
            m_store.m_tube.registerEffector(&m_find);
            m_store.m_tube.registerEffector(&m_convert);
            m_store.m_tube.registerEffector(&m_lookup);
            m_effectorsRegistered = true;
        }
        m_core = std::make_unique<Core>(m_store.m_tube, *m_atlas);
        m_core->xmlDocumentsChanged(true, false, nullptr);
    }

    kanagom::usrObject point(const char* type, const TmPoint<int>& where, bool turnBackDisabled = false)
    {
        kanagom::usrObjectLoose values;
        values.attr("type") = kanagom::attribute(type, m_core->routingPointsProfile()->allowedTypeValues());
        values.attr("unsnapped_coordinate") = where;
        values.attr("rtg_points_set_name") = std::wstring(L" ");
        values.attr("turn_back_disabled") = turnBackDisabled;
        values.attr("name") = std::wstring(L"");
        const kanagom::usrObject made(values, m_core->routingPointsProfile());
        return made;
    }
    std::vector<kanagom::usrObject> copies(unsigned id) const
    {
        return m_core->routingPointsProfile()->getOrderedRtgPoints(L"__copy_for_route_" + std::to_wstring(id), false,
                                                                 nullptr);
    }
    // The OpenStreetMap nodes the stage passes, from its first joined edge's first node.
    std::vector<std::int64_t> nodes(const rtg::Route& route, unsigned stage) const
    {
        std::vector<std::int64_t> passed;
        for (const routing::JoinedEdge& edge : *route.routeStage(stage).edges())
            for (const RtgIdsExInfo& part : edge) {
                std::vector<std::int64_t> stretch = m_map.osm.edges[part.m_entity].nodes;
                if (part.m_direction)
                    std::reverse(stretch.begin(), stretch.end());
                for (const std::int64_t n : stretch)
                    if (passed.empty() || passed.back() != n)
                        passed.push_back(n);
            }
        return passed;
    }

    orbisk::test::TempDir m_dir;
    graph_builder::RoutingMap m_map;
    std::unique_ptr<AtlasTree> m_atlas;
    profiles_test::Store m_store;
    RoadFind m_find{m_store.m_map};
    RoadConversion m_convert;
    RoadObjects m_lookup;
    std::unique_ptr<Core> m_core;
    bool m_effectorsRegistered = false;
};

} // namespace routing_test
