#pragma once

// The routing plug-in as the program meets it: the subsystem made from its library by a circuit
// "ROUTING-CIR" over an atlas of one routing map that the graph builder made from a small street
// grid, with the fake road map of the routing tests in the application's object store and a map
// view that sends mouse positions. Message boxes are answered by the fixture and recorded.

#include "rtg_qt/routing_subsystem.h"

#include "bss/block_state.h"
#include "bss/map_signal_types.h"
#include "tests/bss/bss_test_support.h"
#include "tests/profiles/fake_map.h"
#include "tests/routing/road_map.h"

#include "kanagom/map_values.h"

#include <QObject>
#include <QStringList>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

class AtlasTree;

// Skips a test without the graph builder, and fails it when the fixture could not be made.
#define REQUIRE_WAYFIND_FIXTURE(fixture)                                 \
    if (!wayfind_test::haveGraphBuilder())                               \
        GTEST_SKIP() << "the graph builder was not built (libosmium)"; \
    ASSERT_TRUE((fixture).ready())

namespace wayfind_test {

// The map view's side of the wires: it sends mouse positions and records what reaches it.
class FakeMapView : public QObject {
    Q_OBJECT

public:
    QStringList calls;

    void click(const QString& wireName, const Point32bit& position) { emit mousePosition(wireName, position); }

signals:
    void mousePosition(QString name, Point32bit position);

public slots:
    void setBlockState(BlockState state);
};

struct Messages {
    QStringList shown;
    int answer = 0; // 0: the box's first button
};
Messages& messages();

// Whether the graph builder was built: without it there is no routing map to test on.
bool haveGraphBuilder();

// The road entities (category 1) of a sheet of an atlas at the full detail, with their polylines.
std::vector<std::pair<MpvIdsEx, std::vector<TmPoint<int>>>> roadEntities(const std::filesystem::path& description,
                                                                         const std::wstring& sheet);

class WayfindFixture {
public:
    // rtgSettings: the children of "/RTG". Given an extract (OpenStreetMap XML), the map is the
    // atlas that the atlas builder makes of it, with the routing graph built into its sheet, in
    // place of the street grid.
    explicit WayfindFixture(const std::string& rtgSettings = "<maxresulttabs>3</maxresulttabs>",
                            const std::string& atlasExtract = {});
    ~WayfindFixture();

    rtg_qt::RoutingSubsystem& routing() const { return *m_routing; }
    // The built atlas's road entities (with an extract).
    const std::vector<std::pair<MpvIdsEx, std::vector<TmPoint<int>>>>& roads() const { return m_roads; }
    bool ready() const { return m_routing != nullptr; }
    // The description of the atlas the atlas builder made (with an extract).
    std::filesystem::path builtAtlas() const { return m_dir / "built" / "atlas.xml"; }
    FakeMapView& view() { return m_view; }
    orbisk::test::TestApplication& application() { return m_application; }

    // Closes the map as the program does: the circuit frees and destroys the subsystem, then
    // the map goes. routing() is not to be used afterwards.
    void closeMap();

    // The map point of grid node (column, row), and one a little off the road between two nodes.
    static Point32bit node(int column, int row);
    static Point32bit between(int column, int row, int nextColumn, int nextRow);

private:
    orbisk::test::TempDir m_dir;
    std::unique_ptr<orbisk::test::ScopedEnv> m_dataHome;
    orbisk::test::TestApplication m_application;
    std::unique_ptr<orbisk::test::FixtureDoc> m_settings;
    std::unique_ptr<orbisk::test::FixtureDoc> m_circuits;
    std::unique_ptr<AtlasTree> m_atlas;
    std::unique_ptr<orbisk::test::TestMap> m_map;
    graph_builder::OsmGraph m_graph;
    std::vector<std::pair<MpvIdsEx, std::vector<TmPoint<int>>>> m_roads;
    profiles_test::FakeMap m_drawn;
    std::unique_ptr<routing_test::RoadFind> m_find;
    routing_test::RoadConversion m_convert;
    routing_test::RoadObjects m_lookup;
    FakeMapView m_view;
    rtg_qt::RoutingSubsystem* m_routing = nullptr;
};

} // namespace wayfind_test
