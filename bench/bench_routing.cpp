// Route searches on the road graph of the largest extract at hand (Monaco, 2,837 edges in our
// graph): 1,000 random pairs of road edges a car may use, routed for the shortest path.
//   - DualRouting: the bidirectional edge search over the graph file read through the engine's
//     4 MiB page pool, with its four-bit settled stores; counters: expansions per query, pool
//     page loads over the run, routes found.
//   - peer: Routino (libroutino, Debian package routino) routing the same pairs on the same
//     extract, its database made once by its planetsplitter before timing, waypoints found
//     before timing, shortest routes with a car profile of its format in which every road type
//     our car view uses is preferred alike and service roads are left out, as our view leaves
//     them out.
// The route lengths' agreement (junction to junction) is given as counters of the peer's run.
// The peer's list output of every point is asked for, as its shorter list output fails (a
// crash inside the library) on this data.
// Goal: at least the peer's queries per second, with routes of the same length.

#include "bench_support.h"
#include "osm_graph.h"
#include "routing/a_routing.h"
#include "routing/dual_routing.h"
#include "routing/routing_flags.h"
#include "tests/routing/searcher.h"

#include "common/log_file.h"

#include <benchmark/benchmark.h>
#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>
#include <routino.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

using namespace routing;

constexpr unsigned kQueries = 1000;

struct Locations : osmium::handler::Handler {
    std::unordered_map<std::int64_t, osmium::Location> wanted;
    void node(const osmium::Node& node)
    {
        if (const auto found = wanted.find(node.id()); found != wanted.end())
            found->second = node.location();
    }
};

// The peer's car profile with the roads our car view uses all preferred alike (service roads and
// roads a car may not use left out) and no property preferred, so that its shortest route is the
// shortest by length, as ours is.
constexpr const char* kProfile = R"(<?xml version="1.0" encoding="UTF-8" ?>
<routino-profiles>
  <profile name="bench" transport="motorcar">
    <speeds>
      <speed highway="motorway" kph="112" /> <speed highway="trunk" kph="96" />
      <speed highway="primary" kph="96" /> <speed highway="secondary" kph="88" />
      <speed highway="tertiary" kph="80" /> <speed highway="unclassified" kph="64" />
      <speed highway="residential" kph="48" /> <speed highway="service" kph="32" />
      <speed highway="track" kph="16" /> <speed highway="cycleway" kph="0" />
      <speed highway="path" kph="0" /> <speed highway="steps" kph="0" /> <speed highway="ferry" kph="10" />
    </speeds>
    <preferences>
      <preference highway="motorway" percent="100" /> <preference highway="trunk" percent="100" />
      <preference highway="primary" percent="100" /> <preference highway="secondary" percent="100" />
      <preference highway="tertiary" percent="100" /> <preference highway="unclassified" percent="100" />
      <preference highway="residential" percent="100" /> <preference highway="service" percent="0" />
      <preference highway="track" percent="0" /> <preference highway="cycleway" percent="0" />
      <preference highway="path" percent="0" /> <preference highway="steps" percent="0" />
      <preference highway="ferry" percent="100" />
    </preferences>
    <properties>
      <property type="paved" percent="50" /> <property type="multilane" percent="50" />
      <property type="bridge" percent="50" /> <property type="tunnel" percent="50" />
      <property type="footroute" percent="50" /> <property type="bicycleroute" percent="50" />
    </properties>
    <restrictions>
      <oneway obey="1" /> <turns obey="1" />
      <weight limit="0.0" /> <height limit="0.0" /> <width limit="0.0" /> <length limit="0.0" />
    </restrictions>
  </profile>
</routino-profiles>
)";

// From one junction to another, as the peer routes between points: the start seeds are the edges
// a car may drive out of the start junction, the targets the edges it may drive into the target
// junction, each at the cost of the whole edge (the part between the point and the edge's far
// end), so that the route may leave a dead end the way it came.
struct Query {
    std::vector<Seed> starts;
    std::vector<Seed> targets;
    osmium::Location start;
    osmium::Location target;
};

struct Sample {
    std::filesystem::path folder;
    std::vector<Query> queries;
    std::string error;
    Routino_Database* database = nullptr;
    Routino_Profile* profile = nullptr;
    Routino_Translation* translation = nullptr;
    std::vector<std::pair<Routino_Waypoint*, Routino_Waypoint*>> waypoints;

    Sample()
    {
        g_log.initFile(L"/dev/null");
        const std::filesystem::path extract = orbisk::bench::sharedData() / "osm" / "monaco.osm.pbf";
        if (!std::filesystem::exists(extract)) {
            error = "sample data not found: osm/monaco.osm.pbf";
            return;
        }
        folder = std::filesystem::temp_directory_path() / ("bench_routing_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "routino");
        const graph_builder::OsmGraph built = graph_builder::buildFromOsm(extract.string());
        graph_builder::writeFile((folder / "graph.bin").string(), graph_builder::encodeGraph(built.graph, 7));

        // Directed edges into and out of each junction that a car may use.
        std::unordered_map<std::int64_t, std::vector<Seed>> into, outOf;
        for (std::uint32_t e = 0; e < 2 * built.edges.size(); ++e) {
            const RoutingFlags flags(built.graph.records[e / 2].flags);
            if (!flags.drivable(e & 1) || flags.restricted() || flags.roadClass() == 7 || flags.roadClass() == 10)
                continue;
            const int cost = static_cast<int>(std::min<std::uint32_t>(built.graph.records[e / 2].length, INT_MAX));
            into[endNode(built, e, true)].push_back({e, cost});
            outOf[endNode(built, e, false)].push_back({e, cost});
        }
        std::vector<std::int64_t> junctions;
        for (const auto& [node, edges] : into)
            if (outOf.count(node))
                junctions.push_back(node);
        std::sort(junctions.begin(), junctions.end());
        std::mt19937 random(1000);
        Locations locations;
        std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
        while (pairs.size() < kQueries) {
            const std::int64_t a = junctions[random() % junctions.size()];
            const std::int64_t b = junctions[random() % junctions.size()];
            if (a == b)
                continue;
            pairs.emplace_back(a, b);
            queries.push_back({outOf[a], into[b], osmium::Location(), osmium::Location()});
            locations.wanted[a];
            locations.wanted[b];
        }
        osmium::io::Reader reader{extract.string(), osmium::osm_entity_bits::node};
        osmium::apply(reader, locations);
        reader.close();
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            queries[k].start = locations.wanted[pairs[k].first];
            queries[k].target = locations.wanted[pairs[k].second];
        }

        // The peer's own preprocessing, once.
        const std::string split = "planetsplitter --dir=" + (folder / "routino").string() +
                                  " --tagging=/usr/share/routino/tagging.xml " + extract.string() + " >/dev/null 2>&1";
        const std::string profiles = (folder / "profiles.xml").string();
        graph_builder::writeFile(profiles, kProfile);
        if (std::system(split.c_str()) != 0 || Routino_CheckAPIVersion() != ROUTINO_ERROR_NONE ||
            Routino_ParseXMLProfiles(profiles.c_str()) != 0 ||
            Routino_ParseXMLTranslations("/usr/share/routino/translations.xml") != 0 ||
            !(translation = Routino_GetTranslation("en"))) {
            error = "Routino is not installed (Debian package routino, libroutino-dev)";
            return;
        }
        database = Routino_LoadDatabase((folder / "routino").string().c_str(), nullptr);
        profile = Routino_GetProfile("bench");
        if (!database || !profile) {
            error = "Routino database or profile not loaded";
            return;
        }
        if (Routino_ValidateProfile(database, profile) != ROUTINO_ERROR_NONE) {
            error = "Routino profile not valid for the database (error " + std::to_string(Routino_errno) + ")";
            return;
        }
        for (const Query& q : queries)
            waypoints.emplace_back(Routino_FindWaypoint(database, profile, q.start.lat(), q.start.lon()),
                                   Routino_FindWaypoint(database, profile, q.target.lat(), q.target.lon()));
    }
    ~Sample()
    {
        for (auto& [a, b] : waypoints) {
            std::free(a);
            std::free(b);
        }
        if (database)
            Routino_UnloadDatabase(database);
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    static std::int64_t endNode(const graph_builder::OsmGraph& built, std::uint32_t edge, bool end)
    {
        const auto& nodes = built.edges[edge / 2].nodes;
        const bool last = ((edge & 1) == 0) == end;
        return last ? nodes.back() : nodes.front();
    }
};

Sample& sample()
{
    static Sample s;
    return s;
}

// Our routes' node-to-node lengths in metres (-1: no route), and the peer's.
std::vector<double> ourLengths;
std::vector<double> peerLengths;

void BM_DualRouting(benchmark::State& state)
{
    Sample& s = sample();
    if (!s.error.empty() && s.queries.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    MemPool2 pool(1 << 20, 4);
    GraphData2 graph;
    if (!graph.load((s.folder / "graph.bin").wstring(), &pool)) {
        state.SkipWithError("graph file not loaded");
        return;
    }
    routing_test::Searcher searcher(graph);
    DualRouting& search = searcher.search;
    std::vector<std::uint32_t> route;
    std::uint64_t expansions = 0, queries = 0, found = 0;
    ourLengths.assign(s.queries.size(), -1);
    for (auto _ : state) {
        for (std::size_t k = 0; k < s.queries.size(); ++k) {
            search.findRoute(s.queries[k].starts, s.queries[k].targets, route);
            expansions += search.expansions();
            ++queries;
            if (route.empty())
                continue;
            ++found;
            long long decimetres = 0;
            for (const std::uint32_t edge : route)
                decimetres += graph.edgeLength(edge);
            ourLengths[k] = decimetres / 10.0;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(queries));
    state.counters["expansions_per_query"] = double(expansions) / double(queries);
    state.counters["pool_loads"] = pool.loads();
    state.counters["routes_found"] = double(found) / double(queries) * double(s.queries.size());
}

void BM_Routino(benchmark::State& state)
{
    Sample& s = sample();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    std::uint64_t queries = 0, found = 0;
    peerLengths.assign(s.queries.size(), -1);
    for (auto _ : state) {
        for (std::size_t k = 0; k < s.queries.size(); ++k) {
            ++queries;
            Routino_Waypoint* points[2] = {s.waypoints[k].first, s.waypoints[k].second};
            if (!points[0] || !points[1])
                continue;
            Routino_Output* output = Routino_CalculateRoute(s.database, s.profile, s.translation, points, 2,
                                                            ROUTINO_ROUTE_SHORTEST | ROUTINO_ROUTE_LIST_HTML, nullptr);
            if (!output)
                continue;
            ++found;
            const Routino_Output* last = output;
            while (last->next)
                last = last->next;
            peerLengths[k] = last->dist * 1000.0;
            Routino_DeleteRoute(output);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(queries));
    state.counters["routes_found"] = double(found) / double(queries) * double(s.queries.size());
    // Agreement with our lengths over the pairs both routed.
    unsigned both = 0, within1 = 0, within5 = 0;
    std::vector<double> ratios;
    for (std::size_t k = 0; k < s.queries.size() && k < ourLengths.size(); ++k) {
        if (ourLengths[k] < 0 || peerLengths[k] < 0)
            continue;
        ++both;
        if (ourLengths[k] > 0)
            ratios.push_back(peerLengths[k] / ourLengths[k]);
        const double difference = std::abs(ourLengths[k] - peerLengths[k]);
        within1 += difference <= std::max(10.0, 0.01 * peerLengths[k]);
        within5 += difference <= std::max(25.0, 0.05 * peerLengths[k]);
    }
    state.counters["both_routed"] = both;
    state.counters["agree_1pct"] = both ? double(within1) / both : 0;
    state.counters["agree_5pct"] = both ? double(within5) / both : 0;
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        state.counters["length_ratio_median"] = ratios[ratios.size() / 2];
        state.counters["length_ratio_p10"] = ratios[ratios.size() / 10];
        state.counters["length_ratio_p90"] = ratios[ratios.size() * 9 / 10];
    }
}

BENCHMARK(BM_DualRouting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Routino)->Unit(benchmark::kMillisecond);

} // namespace
