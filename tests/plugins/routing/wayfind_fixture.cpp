/*
 * Makes a small routing map in a temporary directory, runs the routing subsystem on it through a
 * circuit and answers its message boxes without a user. The map is either a street grid put
 * through the graph builder or an extract put through the atlas builder and then the graph
 * builder. The resulting edges are handed to the fake road map through globals of routing_test, so
 * two fixtures must not live at once. If a build step fails, the constructor returns early and
 * ready() stays false. Teardown order matters, because the circuit, the object store and those
 * globals refer to the fixture's members.
 */
#include "wayfind_fixture.h"

#include "tests/atlas/atlas_fixture.h"
#include "tests/routing/osm_extract.h"

#include "atlas/atlas_tree.h"
#include "bss/circuit.h"
#include "common/unit_convertor.h"
#include "common/xpath_node.h"
#include "magma/category_set.h"
#include "magma/data_provider.h"
#include "rtg/route.h"

#include <QMessageBox>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace wayfind_test {

namespace {

// Changing these counts is not enough to resize the grid: the way lists in gridExtract() name the
// indexes 0 to 3 literally.
constexpr int kColumns = 4;
constexpr int kRows = 4;

// Row and column can be read from the id: column 3 of row 2 is 123. Ids stay distinct while there
// are at most ten columns.
int nodeId(int column, int row)
{
    return 100 + row * 10 + column;
}

// Four streets east-west and four avenues north-south, 160 m and 220 m apart.
std::string gridExtract()
{
    // The spacing must agree with WayfindFixture::node(), because readEdges() looks up the
    // positions of these ids there.
    routing_test::Extract extract;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            extract.node(nodeId(column, row), column * 2, row * 2);
    // Streets and avenues list the same node ids, so every crossing is a shared node and thus a
    // junction of the graph.
    for (int row = 0; row < kRows; ++row)
        extract.way(1000 + row, {nodeId(0, row), nodeId(1, row), nodeId(2, row), nodeId(3, row)},
                    routing_test::tag("highway", "residential") +
                        routing_test::tag("name", "Street " + std::to_string(row)));
    for (int column = 0; column < kColumns; ++column)
        extract.way(2000 + column, {nodeId(column, 0), nodeId(column, 1), nodeId(column, 2), nodeId(column, 3)},
                    routing_test::tag("highway", "residential") +
                        routing_test::tag("name", "Avenue " + std::to_string(column)));
    return extract.xml();
}

std::string routingCircuit()
{
    // The arguments go into the XML as they are, so callers write "&amp;" where a signature has
    // "&".
    const auto wire = [](const std::string& sender, const std::string& signal, const std::string& receiver,
                         const std::string& slot, const std::string& allowed = "") {
        return "<connection><sender>" + sender + "</sender><signal>" + signal + "</signal>" + allowed + "<receiver>" +
               receiver + "</receiver><slot>" + slot + "</slot></connection>\n";
    };
    const auto allow = [](std::initializer_list<const char*> names) {
        std::string text;
        for (const char* name : names)
            text += std::string("<allow_only>") + name + "</allow_only>";
        return text;
    };
    // This one signal feeds four slots, and the allow_only names tell the wires apart. The
    // destination slot lists two of them, setDestinationMPV and computeRouteToMPV.
    const std::string mouse = "mousePosition(QString,Point32bit)";
    return "<tavila><feature><id>ROUTING-CIR</id><subsystem><id>RTGSYS</id><lib>dllWayfind</lib></subsystem>\n" +
           wire("MPVSYS", mouse, "RTGSYS", "setDepartureMPV(const QString&amp;,const Point32bit&amp;)",
                allow({"setDepartureMPV"})) +
           wire("MPVSYS", mouse, "RTGSYS", "setWaypointMPV(const QString&amp;,const Point32bit&amp;)",
                allow({"setWaypointMPV"})) +
           wire("MPVSYS", mouse, "RTGSYS", "setDestinationMPV(const QString&amp;,const Point32bit&amp;)",
                allow({"setDestinationMPV", "computeRouteToMPV"})) +
           wire("MPVSYS", mouse, "RTGSYS", "setHomePointMPV(const QString&amp;,const Point32bit&amp;)",
                allow({"setHomePointMPV"})) +
           wire("RTGSYS", "setBlockState(BlockState)", "MPVSYS", "setBlockState(BlockState)") +
           wire("RTGSYS", "userObjectChanged(string,uint,bool,bool)", "RTGSYS-INPUTTAB",
                "userObjectEdited(string,uint,bool,bool)") +
           wire("RTGSYS", "setUseGPSPositionAsRouteDeparture(bool)", "RTGSYS-INPUTTAB",
                "setUseGPSPositionAsRouteDeparture(bool)") +
           wire("RTGSYS-OUTPUTTAB", "newRoute(QString,routing::ARouting::OptimizationMode,uint,uint,double,uint)",
                "RTGSYS-SUMMARYOUTPUTTAB", "newRoute(QString,routing::ARouting::OptimizationMode,uint,uint,double,uint)") +
           wire("RTGSYS-OUTPUTTAB", "routeDeleted(uint)", "RTGSYS-SUMMARYOUTPUTTAB", "routeDeleted(uint)") +
           wire("RTGSYS-SUMMARYOUTPUTTAB", "highlightRouteOnMap(uint,bool)", "RTGSYS-OUTPUTTAB",
                "highlightRouteOnMap(uint,bool)") +
           "</feature></tavila>\n";
}

// Stands in for showing a box: it records the text and returns the answer a test has set. With
// answer 0 it returns the first button's standard code, or 0 if the box has no buttons.
int answerBox(QMessageBox& box)
{
    messages().shown.append(box.text());
    if (messages().answer != 0)
        return messages().answer;
    const QList<QAbstractButton*> buttons = box.buttons();
    return buttons.isEmpty() ? 0 : box.standardButton(buttons.front());
}

// The builder's edges, their polylines made of the extract's node positions.
graph_builder::OsmGraph readEdges(const std::filesystem::path& file)
{
    // Only grid nodes are known here, so an edge through any other node id makes nodes.at() throw.
    std::unordered_map<long long, TmPoint<int>> nodes;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            nodes[nodeId(column, row)] = WayfindFixture::node(column, row);
    graph_builder::OsmGraph graph;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::size_t index = 0;
        graph_builder::OsmEdge edge;
        // A line holds an index, a way id and then node ids. For example "0 1000 100 101" becomes
        // an edge of way 1000 from node(0, 0) to node(1, 0). The index is dropped, so an edge's
        // number in the graph is its line's position in the file.
        fields >> index >> edge.wayId;
        long long node = 0;
        while (fields >> node) {
            edge.nodes.push_back(node);
            edge.points.push_back(nodes.at(node));
        }
        graph.edges.push_back(std::move(edge));
    }
    return graph;
}

// Delivers the entities the data provider loads.
class Entities : public magma::EntityProcessor {
public:
    Entities()
    {
        m_projector.setCalculateRecipe("[Null()]");
        // The base class is given a pointer to this object's own member, so a copy of an Entities
        // would still use the original's projector.
        m_pProjector = &m_projector;
    }
    bool pickup() override
    {
        // The points are copied into a vector of their own, so the result does not depend on
        // m_cache once the next entity comes.
        loaded.emplace_back(m_cache.ids, std::vector<TmPoint<int>>(m_cache.points, m_cache.points + m_cache.count));
        return true;
    }
    convertor::PlanarProjector m_projector;
    std::vector<std::pair<MpvIdsEx, std::vector<TmPoint<int>>>> loaded;
};

// Only standard output is discarded, so a builder's error messages still reach the test log. The
// shell parses the command, hence quoted() for the paths.
bool run(const std::string& command)
{
    return std::system((command + " > /dev/null").c_str()) == 0;
}

std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

} // namespace

std::vector<std::pair<MpvIdsEx, std::vector<TmPoint<int>>>> roadEntities(const std::filesystem::path& description,
                                                                         const std::wstring& sheet)
{
    AtlasTree atlas{filedriver::FilePath(description.wstring())};
    atlas.setInstalledSheets(L"", true);
    // All sheets are closed first and then one is opened, so the entities of other sheets stay out
    // of the result.
    atlas.setSheetState(AtlasComposer::SheetClosed);
    atlas.setSheetState(sheet, AtlasComposer::SheetOpen);
    magma::CategorySet categories;
    categories.configure(atlas, beacon::XPathNode(atlas.item(L"mpv_map").c_str(), beacon::XPathNode::FromFile), true);
    magma::DataProvider provider(categories);
    provider.configure(atlas, true);
    Entities entities;
    magma::Shape shape(entities.m_projector, nullptr);
    // The bounds cover the whole world at 3600000 units to a degree: 648000000 is 180 degrees and
    // 324000000 is 90.
    shape.init(magma::Shape::LatlonSide, -648000000, -324000000, 648000000, 324000000);
    // At the closest zoom the sheet gives its roads at the full detail, one entity per piece.
    provider.loadMeatShape(entities, 1000, shape, magma::DataSet(1));
    return entities.loaded;
}

void FakeMapView::setBlockState(BlockState state)
{
    calls.append(QStringLiteral("setBlockState %1").arg(state));
}

// One instance serves the whole process, shared by answerBox() and the tests. The fixture's
// constructor resets it, so an answer has to be set after the fixture is made.
Messages& messages()
{
    static Messages instance;
    return instance;
}

// This is settled at compile time by the same macro that lets the constructor go on, so a build
// without the tool skips the tests instead of failing them.
bool haveGraphBuilder()
{
#ifdef GRAPH_BUILDER
    return true;
#else
    return false;
#endif
}

Point32bit WayfindFixture::node(int column, int row)
{
    // Coordinates are in 3600000ths of a degree: node(0, 0) is (26712000, 157428000), and each
    // step adds 7200. Rounding matters, since 7.42 and 0.002 have no exact binary form and
    // truncation could lose a unit.
    return Point32bit(static_cast<int>(std::lround((7.42 + column * 0.002) * 3600000.0)),
                      static_cast<int>(std::lround((43.73 + row * 0.002) * 3600000.0)));
}

Point32bit WayfindFixture::between(int column, int row, int nextColumn, int nextRow)
{
    // For nodes (0, 0) and (1, 0) the midpoint is (26715600, 157428000), and the result is
    // (26715660, 157428060).
    const Point32bit a = node(column, row), b = node(nextColumn, nextRow);
    // A few metres off the road, as a click is.
    return Point32bit((a.x + b.x) / 2 + 60, (a.y + b.y) / 2 + 60);
}

WayfindFixture::WayfindFixture(const std::string& rtgSettings, const std::string& atlasExtract)
{
    // Route ids start afresh for each fixture, so they do not depend on the tests that ran before.
    rtg::Route::resetUniqueRouteId();
    // Set before the application's parts are made, so that files kept under the user's data
    // directory land in the temporary one.
    m_dataHome = std::make_unique<orbisk::test::ScopedEnv>("XDG_DATA_HOME", (m_dir / "data").string());
    auto folder = m_dir / "map";
    // Counts left by an earlier fixture must go, since only the extract branch fills them again.
    routing_test::g_parcels.clear();
#if defined(GRAPH_BUILDER) && defined(ATLAS_BUILDER)
    if (!atlasExtract.empty()) {
        // The atlas builder's sheet and the graph built into it: the map serves the sheet's own
        // road entities, the graph numbers its edges after them.
        orbisk::test::writeFile(m_dir / "roads.osm", atlasExtract);
        const auto built = m_dir / "built";
        folder = built / "andorra_vel";
        // The atlas builder has to run first, because the graph goes into the sheet folder it
        // makes. Either failure returns with m_routing still null.
        if (!run(std::string(ATLAS_BUILDER) + " " + quoted(m_dir / "roads.osm") + " " + quoted(built) +
                 " andorra_vel") ||
            !run(std::string(GRAPH_BUILDER) + " " + quoted(m_dir / "roads.osm") + " " + quoted(folder)))
            return;
        m_roads = roadEntities(built / "atlas.xml", L"andorra_vel");
        for (const auto& [ids, points] : m_roads) {
            // Each plot's count becomes its highest entity number plus one: entities 0, 1 and 4 in
            // plot 2 give g_parcels[2] = 5. Plots without roads stay 0.
            routing_test::g_parcels.resize(std::max<std::size_t>(routing_test::g_parcels.size(), ids.m_plot + 1u), 0);
            routing_test::g_parcels[ids.m_plot] =
                std::max<std::uint16_t>(routing_test::g_parcels[ids.m_plot], static_cast<std::uint16_t>(ids.m_entity + 1));
        }
        // There is one edge for each road entity. The polylines follow further down, once the
        // sheet's index is known.
        m_graph.edges.resize(m_roads.size());
    }
#endif
#ifdef GRAPH_BUILDER
    if (atlasExtract.empty()) {
        std::filesystem::create_directories(folder);
        orbisk::test::writeFile(folder / "map.osm", gridExtract());
        // Besides the graph, the builder writes a text list of its edges, which readEdges() turns
        // into the fake map's graph.
        const std::string command = std::string(GRAPH_BUILDER) + " --edges '" + (m_dir / "edges.txt").string() +
                                    "' '" + (folder / "map.osm").string() + "' '" + folder.string() + "' > /dev/null";
        if (std::system(command.c_str()) != 0)
            return;
        m_graph = readEdges(m_dir / "edges.txt");
    }
#else
    return;
#endif
    const auto description = m_dir / "atlas.xml";
    // The trailing slash is needed because the file names below are simply appended.
    const std::string user = (m_dir / "user").string() + "/";
    atlas_fixture::writeDescription(description, atlas_fixture::sheet("andorra_vel", "", folder),
                                    "<dbsearch_user>" + user + "</dbsearch_user><routing_points>" + user +
                                        "routing_points.xml</routing_points><truck_restrictions>" + user +
                                        "truck_restrictions.xml</truck_restrictions>");
    m_atlas = std::make_unique<AtlasTree>(description.wstring());
    m_atlas->setSheetState(AtlasComposer::SheetOpen);
    // The global points into this fixture, so the destructor has to clear it.
    routing_test::g_graph = &m_graph;
    routing_test::g_sheet = m_atlas->sheet(L"andorra_vel").index;
    // With the street grid m_roads is empty and this does nothing, as readEdges() has already set
    // the points. An entity whose edge number is out of range is skipped.
    for (const auto& [ids, points] : m_roads) {
        const std::size_t edge = routing_test::edgeOf(MpvIds(1, routing_test::g_sheet, ids.m_plot, ids.m_entity));
        if (edge < m_graph.edges.size())
            m_graph.edges[edge].points = points;
    }

    m_settings = std::make_unique<orbisk::test::FixtureDoc>("<settings><RTG>" + rtgSettings + "</RTG></settings>\n");
    m_circuits = std::make_unique<orbisk::test::FixtureDoc>(routingCircuit());
    m_application.setDocuments(m_settings->get(), m_circuits->get());
    m_application.setAtlas(m_atlas.get());
    m_application.initUnitsConvertor(velm::UnitConvertor::Metric);
    bss::AnApplication::setMessageAnswerer(&answerBox);
    messages() = Messages();

    // The map's own effectors give way to the fake road map.
    profiles_test::resetRegistries();
    m_map = std::make_unique<orbisk::test::TestMap>(m_application);
    m_find = std::make_unique<routing_test::RoadFind>(m_drawn);
    kanagom::tube& store = *m_application.tube();
    // The store gets plain pointers to objects the fixture owns, so each one registered here must
    // be released in the destructor.
    store.registerEffector(&m_drawn.meat());
    store.registerEffector(m_find.get());
    store.registerEffector(&m_convert);
    store.registerEffector(&m_lookup);

    auto* circuit = new app::Circuit(m_application, m_circuits->get(), QStringLiteral("ROUTING-CIR"), nullptr, QString());
    // The circuit is kept in the application's wires, from where closeMap() or the destructor
    // takes and deletes it.
    m_application.wires().insert(QStringLiteral("ROUTING-CIR"), circuit);
    for (bss::ASubsystem* subsystem : app::Circuit::getAllSubsystems())
        if (subsystem->objectName() == QStringLiteral("RTGSYS"))
            m_routing = dynamic_cast<rtg_qt::RoutingSubsystem*>(subsystem);
    // The circuit's XML declares only the RTGSYS subsystem, so the other end of the MPVSYS wires
    // is supplied here.
    circuit->connectExternalObject(QStringLiteral("MPVSYS"), &m_view);
    if (m_routing) {
        // The map is set before init(), so the subsystem already has it when it initialises.
        m_routing->setMap(m_map.get());
        m_routing->init();
    }
}

void WayfindFixture::closeMap()
{
    // take() also removes the entry, so the destructor later finds nothing there and deletes a
    // null pointer, which does nothing.
    delete m_application.wires().take(QStringLiteral("ROUTING-CIR"));
    m_routing = nullptr;
    m_map.reset();
}

WayfindFixture::~WayfindFixture()
{
    // The circuit frees the subsystem while the map, the store and the documents live.
    delete m_application.wires().take(QStringLiteral("ROUTING-CIR"));
    m_map.reset();
    kanagom::tube& store = *m_application.tube();
    // Members are destroyed in reverse order, so these effectors go before m_application, whose
    // store would be left with dangling pointers.
    store.releaseEffector(m_find.get());
    store.releaseEffector(&m_drawn.meat());
    store.releaseEffector(&m_convert);
    store.releaseEffector(&m_lookup);
    // The answerer and the globals below outlive the fixture, so they are reset for whatever test
    // comes next.
    bss::AnApplication::setMessageAnswerer(nullptr);
    routing_test::g_graph = nullptr;
    routing_test::g_parcels.clear();
}

} // namespace wayfind_test
