// Car routes as rtg-route asks the engine for them: RoutingProvider::findRoute over the files the
// graph builder wrote (the seeds at both points, the search, the clean-up passes, the route with
// its metres and milliseconds per edge), on 500 seeded pairs of junctions of each extract at hand
// (Monaco, Andorra, Krems): from the first node of one road edge to the last node of another,
// both two-way roads that both routers' cars drive. Points are given as edges, so no snapping is
// timed on either side.
//   - BM_Ours/<extract>/<mode>: shortest, quickest (plain searches of the whole graph) and
//     quickest-transit (the product's default, the two-level search with the default hand-over
//     limit of 50 km). Every answer is checked against the exact oracle of the tests before
//     the timing: a route dearer than the oracle's ("oracle_mismatches") fails the program;
//     "no_route" counts the pairs without a route (which the oracle confirms).
//   - BM_Routino/<extract>/<mode>: the peer (libroutino, Debian package routino) routing the same
//     pairs between the same junctions in this process, its database made once by its
//     planetsplitter and its waypoints found before timing (start-up and preprocessing
//     excluded), shortest or quickest, with a car profile of its format in which the roads our
//     car uses are preferred alike and service roads are left out, as our car leaves them out.
//     Its list output of every junction is asked for, as its shorter list output fails inside
//     the library on this data. Counters: "agree_5pct" (share of pairs routed by both whose
//     lengths are within 5 % or 25 m of ours, measured before the timing: below 70 % the program
//     fails, see lengthsAgree) and the median and 10th/90th percentile of its lengths over ours, its lengths
//     measured untimed on the points of its route (its own total cuts every segment to whole
//     metres). ORBISK_ROUTING_DISAGREEMENTS=<file> lists the pairs
//     whose lengths differ, with the ways of our route.
//   - BM_Core/<extract>/<mode> and BM_RoutinoPoints/<extract>/<mode>: the same pairs end to end
//     from the junctions' coordinates, as the program routes them: ours makes a departure and a
//     destination (each snapped to its nearest road edge through a grid index of the road
//     polylines), RtgCore::routeFind builds the route model (stages, joined edges, point copies)
//     and the route is deleted again; the peer finds both waypoints and routes them. Ours is
//     checked against the oracle from the snapped places before the timing ("oracle_mismatches",
//     which fails the program, and "shorter_than_oracle", a route that does not exist); the peer's counters
//     compare its lengths with ours as above. On the first 200 routes whose lengths agree, the
//     instructions are counted untimed: our itinerary's manoeuvres of significance Major and
//     above against the peer's important junctions, roundabouts, mini-roundabouts and U-turns
//     ("manoeuvres_ours", "manoeuvres_peer", of those "manoeuvres_peer_turning" (turns of more
//     than 25 degrees, and roundabouts), "manoeuvre_counts_equal";
//     ORBISK_ROUTING_MANOEUVRES=<file> lists the routes whose counts differ).
// Times are CPU times per 500 routes. Goal: no more CPU time than the peer for the same pairs.
//
// The peer runs in its strongest honest setup that gives a comparable route: its own database
// built beforehand, its router in this process with the waypoints found untimed, nothing written to
// a file but the route list it needs.

#include "bench_support.h"
#include "osm_graph.h"
#include "ratio_reporter.h"
#include "routing/routing_provider.h"
#include "rtg/profile_rtg_point.h"
#include "rtg/route.h"
#include "rtg/rtg_core.h"
#include "tests/routing/road_map.h"
#include "tests/routing/route_oracle.h"

#include "atlas/atlas_tree.h"
#include "kanagom/usr_object_loose.h"
#include "profiles/profile_templates.h"

#include <QString>

#include "common/log_file.h"

#include <benchmark/benchmark.h>
#include <osmium/geom/haversine.hpp>
#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>
#include <routino.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>

namespace {

using routing::ARouting;

constexpr unsigned kPairs = 500;
constexpr const char* kExtracts[] = {"monaco.osm.pbf", "andorra.osm.pbf", "krems.osm.gz"};

struct Mode {
    const char* name;
    ARouting::OptimizationMode optimization;
    int peerOption; // -1: the peer has no such mode
};
constexpr Mode kModes[] = {{"shortest", ARouting::omShortest, ROUTINO_ROUTE_SHORTEST},
                           {"quickest", ARouting::omFastest, ROUTINO_ROUTE_QUICKEST},
                           {"quickest-transit", ARouting::omFastestTransit, -1}};

// The peer's car profile: the roads our car uses preferred alike, service roads and roads a car
// may not use left out, no property preferred.
constexpr const char* kProfile = R"(<?xml version="1.0" encoding="UTF-8" ?>
<routino-profiles>
  <profile name="bench" transport="motorcar">
    <speeds>
      <speed highway="motorway" kph="130" /> <speed highway="trunk" kph="90" />
      <speed highway="primary" kph="85" /> <speed highway="secondary" kph="80" />
      <speed highway="tertiary" kph="60" /> <speed highway="unclassified" kph="60" />
      <speed highway="residential" kph="60" /> <speed highway="service" kph="60" />
      <speed highway="track" kph="16" /> <speed highway="cycleway" kph="0" />
      <speed highway="path" kph="0" /> <speed highway="steps" kph="0" /> <speed highway="ferry" kph="40" />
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

struct Locations : osmium::handler::Handler {
    std::unordered_map<std::int64_t, osmium::Location> wanted;
    std::unordered_set<std::uint64_t> barriers;
    void node(const osmium::Node& node)
    {
        if (const auto found = wanted.find(node.id()); found != wanted.end())
            found->second = node.location();
        if (graph_builder::stopsMotorVehicles(node.tags()))
            barriers.insert(static_cast<std::uint64_t>(node.id()));
    }
};

RtgIdsEx idsOf(std::uint32_t index)
{
    return RtgIdsEx(0, static_cast<std::uint16_t>(index / 65535), static_cast<std::uint16_t>(index % 65535), false);
}

// One extract: our map, the oracle's view of it, the pairs, and the peer's database.
struct Sample {
    orbisk::bench::TempFolder folder;
    graph_builder::RoutingMap map;
    routing_test::RoadNetwork net;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs; // start edge, target edge
    std::string error;
    Routino_Database* database = nullptr;
    std::vector<std::pair<Routino_Waypoint*, Routino_Waypoint*>> waypoints;
    std::map<std::string, std::vector<double>> ourMetres; // per mode, -1 without a route
    // Per mode, the manoeuvres our itinerary announces on the first kManoeuvrePairs routes, -1
    // without a route.
    std::map<std::string, std::vector<int>> ourManoeuvres;
    // Per mode, the same as text (type/parameter and metres from the previous one), for the list.
    std::map<std::string, std::vector<std::string>> ourManoeuvreTexts;
    // Per mode, the ways of our route of each pair, for the list of disagreements.
    std::map<std::string, std::vector<std::vector<std::int64_t>>> ourWays;
    std::vector<std::pair<osmium::Location, osmium::Location>> places; // of each pair's junctions

    explicit Sample(const std::string& name)
    {
        const std::filesystem::path extract = orbisk::bench::sharedData() / "osm" / name;
        if (!std::filesystem::exists(extract)) {
            error = "sample data not found: osm/" + name;
            return;
        }
        map = graph_builder::writeRoutingMap(extract.string(), folder.path.string());
        net.firsts = map.firstNodes;
        net.lasts = map.lastNodes;
        net.graph = &map.osm.graph;
        net.truck = map.osm.truck;

        const routing_test::RouteOracle car(net, routing::VehiclesProfile(ARouting::vtCar), false);
        const auto edges = static_cast<std::uint32_t>(map.firstNodes.size());
        std::mt19937 random(1000);
        // Junctions on two-way roads that both routers drive. The peer leaves a junction by any
        // road, while our route from the end of a one-way road can only leave along it; and a
        // service road, which our car may only leave when a route starts on it, is left out by
        // the peer's car, whose waypoint then moves to another road.
        const routing::VehiclesProfile carProfile(ARouting::vtCar);
        auto pick = [&]() {
            for (;;) {
                const std::uint32_t i = random() % edges;
                const auto roadClass = static_cast<routing::RoutingFlags::FunctionalRoadClass>(
                    routing::RoutingFlags(map.osm.graph.records[i].flags).roadClass());
                if (car.usable(2 * i) && car.usable(2 * i + 1) &&
                    carProfile.roadClassParameters(roadClass).preference() >= 0)
                    return i;
            }
        };
        Locations locations;
        while (pairs.size() < kPairs) {
            const std::uint32_t from = pick(), to = pick();
            if (from == to)
                continue;
            pairs.emplace_back(from, to);
            locations.wanted[static_cast<std::int64_t>(map.firstNodes[from])];
            locations.wanted[static_cast<std::int64_t>(map.lastNodes[to])];
        }
        osmium::io::Reader reader{extract.string(), osmium::osm_entity_bits::node};
        osmium::apply(reader, locations);
        reader.close();
        net.barriers = std::move(locations.barriers);

        // The peer's own preprocessing, once, and its waypoints.
        const std::filesystem::path peer = folder.path / "routino";
        std::filesystem::create_directories(peer);
        const std::string split = "planetsplitter --dir=" + peer.string() +
                                  " --tagging=/usr/share/routino/tagging.xml " + extract.string() + " >/dev/null 2>&1";
        if (std::system(split.c_str()) != 0 || !(database = Routino_LoadDatabase(peer.string().c_str(), nullptr))) {
            error = "Routino is not installed (Debian packages routino, libroutino-dev)";
            return;
        }
        Routino_Profile* profile = Routino_GetProfile("bench");
        if (!profile || Routino_ValidateProfile(database, profile) != ROUTINO_ERROR_NONE) {
            error = "Routino profile not valid for the database";
            return;
        }
        for (const auto& [from, to] : pairs) {
            const osmium::Location a = locations.wanted[static_cast<std::int64_t>(map.firstNodes[from])];
            const osmium::Location b = locations.wanted[static_cast<std::int64_t>(map.lastNodes[to])];
            places.emplace_back(a, b);
            waypoints.emplace_back(Routino_FindWaypoint(database, profile, a.lat(), a.lon()),
                                   Routino_FindWaypoint(database, profile, b.lat(), b.lon()));
        }
    }
    ~Sample()
    {
        for (auto& [a, b] : waypoints) {
            std::free(a);
            std::free(b);
        }
        if (database)
            Routino_UnloadDatabase(database);
    }
};

// Loaded once per program, as the peer's library keeps its profiles for the process.
Routino_Translation* peerSetup(std::string& error)
{
    static Routino_Translation* translation = nullptr;
    static std::string failure;
    static bool done = false;
    if (!done) {
        done = true;
        g_log.initFile(L"/dev/null");
        orbisk::bench::TempFolder folder;
        const std::string profiles = (folder.path / "profiles.xml").string();
        if (FILE* file = std::fopen(profiles.c_str(), "w")) {
            std::fputs(kProfile, file);
            std::fclose(file);
        }
        if (Routino_CheckAPIVersion() != ROUTINO_ERROR_NONE || Routino_ParseXMLProfiles(profiles.c_str()) != 0 ||
            Routino_ParseXMLTranslations("/usr/share/routino/translations.xml") != 0 ||
            !(translation = Routino_GetTranslation("en")))
            failure = "Routino is not installed (Debian packages routino, libroutino-dev)";
    }
    error = failure;
    return translation;
}

// Routes whose turn-by-turn instructions are counted on both sides.
constexpr std::size_t kManoeuvrePairs = 200;

// The instructions a driver is given on the peer's route: important junctions, roundabouts,
// mini-roundabouts and U-turns.
// `turning`: of those, the ones that turn by more than 25 degrees (our straight-on sector) or go
// round a roundabout; the rest tell the driver to go on straight.
int peerManoeuvres(const Routino_Output* output, int* turning = nullptr)
{
    int count = 0, turns = 0;
    for (const Routino_Output* p = output; p; p = p->next) {
        const bool junction = p->type == ROUTINO_POINT_JUNCT_IMPORT;
        if (junction || p->type == ROUTINO_POINT_RB_ENTRY || p->type == ROUTINO_POINT_MINI_RB ||
            p->type == ROUTINO_POINT_UTURN) {
            ++count;
            turns += !junction || std::abs(p->turn) > 25;
        }
    }
    if (turning)
        *turning = turns;
    return count;
}

// The length of the peer's route measured on its points as our graph measures its roads
// (haversine over every point). The peer's own total adds up its segments each cut to whole
// metres, which on the short segments of town streets comes to some 3 % less than the road.
// Untimed; with the number of its instructions when asked for.
double peerMetres(Routino_Database* database, Routino_Profile* profile, Routino_Translation* translation,
                  Routino_Waypoint* a, Routino_Waypoint* b, int option, int* instructions = nullptr,
                  int* turning = nullptr)
{
    if (!a || !b)
        return -1;
    Routino_Waypoint* points[2] = {a, b};
    Routino_Output* output =
        Routino_CalculateRoute(database, profile, translation, points, 2, option | ROUTINO_ROUTE_LIST_HTML_ALL, nullptr);
    if (!output)
        return -1;
    constexpr double kDegrees = 180.0 / 3.14159265358979323846;
    double metres = 0;
    for (const Routino_Output* p = output; p->next; p = p->next)
        metres += osmium::geom::haversine::distance(
            osmium::geom::Coordinates(double(p->lon) * kDegrees, double(p->lat) * kDegrees),
            osmium::geom::Coordinates(double(p->next->lon) * kDegrees, double(p->next->lat) * kDegrees));
    if (instructions)
        *instructions = peerManoeuvres(output, turning);
    Routino_DeleteRoute(output);
    return metres;
}

// The peer's lengths against ours over the pairs both routed ("both_routed", "agree_5pct": the
// share within 5 % or 25 m). Our routes are held exact by the oracle; the peer's differ by design,
// so each route's length is not held equal: it reads access and turn tags by its own rules, its
// quickest routes follow its own speeds, and from coordinates its waypoints may land on another
// road (the samples agree on 94-100 % of the shortest routes between junctions, 85-99 % from
// coordinates, 76-98 % of the quickest). What must agree is most routes: a share below
// kAgreementNeeded means the two sides no longer route the same pairs on the same map (another
// extract, one-ways read backwards, another unit), and the program fails. Without our lengths (our
// run left out by a filter) there is nothing to compare.
constexpr double kAgreementNeeded = 0.7;

bool lengthsAgree(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& peer,
                  const std::string& what)
{
    if (ours.empty())
        return true;
    unsigned both = 0, within5 = 0;
    for (std::size_t k = 0; k < peer.size() && k < ours.size(); ++k) {
        if (ours[k] < 0 || peer[k] < 0)
            continue;
        ++both;
        within5 += std::abs(ours[k] - peer[k]) <= std::max(25.0, 0.05 * peer[k]);
    }
    const double share = both ? double(within5) / both : 0;
    state.counters["both_routed"] = both;
    state.counters["agree_5pct"] = share;
    if (share >= kAgreementNeeded)
        return true;
    return orbisk::bench::answersDiffer(state, what + ": " + std::to_string(within5) + " of " + std::to_string(both) +
                                                   " routes agree with the peer's length within 5 %");
}

Sample& sample(const std::string& name)
{
    static std::map<std::string, std::unique_ptr<Sample>> samples;
    std::string error;
    peerSetup(error);
    auto& s = samples[name];
    if (!s)
        s = std::make_unique<Sample>(name);
    return *s;
}

void BM_Ours(benchmark::State& state, const std::string& extract, const Mode& mode)
{
    Sample& s = sample(extract);
    if (s.pairs.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    routing::VehiclesProfile profile(ARouting::vtCar);
    profile.setOptimization(mode.optimization);
    routing::RoutingProvider provider;
    provider.loadRoutingData({{0, (s.folder.path / "hydra_tab.bin").wstring()}}, {}, false);
    provider.setVehicleProfile(profile);
    std::vector<std::unique_ptr<std::vector<RtgIdsExInfo>>> routes(s.pairs.size());
    const auto routeAll = [&] {
        for (std::size_t k = 0; k < s.pairs.size(); ++k) {
            const auto [from, to] = s.pairs[k];
            routes[k].reset(provider.findRoute(idsOf(from), 0.0, true, RtgIds(0, idsOf(to).m_plot, idsOf(to).m_entity),
                                               1.0));
        }
    };

    // Every answer against the oracle, before any timing: a route that is not the cheapest fails
    // the program.
    routeAll();
    const routing_test::RouteOracle oracle(s.net, profile, mode.optimization != ARouting::omShortest);
    unsigned mismatches = 0, none = 0;
    std::vector<double>& metres = s.ourMetres[mode.name];
    metres.assign(s.pairs.size(), -1);
    s.ourWays[mode.name].clear();
    for (std::size_t k = 0; k < s.pairs.size(); ++k) {
        const auto [from, to] = s.pairs[k];
        const std::vector<routing::Seed> starts{{2 * from, static_cast<int>(oracle.edgeCost(2 * from))},
                                                {2 * from + 1, 0}};
        const std::vector<routing::Seed> targets{{2 * to, static_cast<int>(oracle.edgeCost(2 * to))}, {2 * to + 1, 0}};
        std::vector<std::uint32_t> path;
        double total = 0;
        for (const RtgIdsExInfo& part : *routes[k]) {
            path.push_back(2 * (std::uint32_t(part.m_plot) * 65535 + part.m_entity) + (part.m_direction ? 1 : 0));
            total += part.m_meters;
        }
        const auto best = oracle.cost(starts, targets);
        const auto found = path.empty() ? std::nullopt : oracle.pathCost(path, starts, targets);
        mismatches += found != best;
        none += !best;
        if (!path.empty())
            metres[k] = total;
        std::vector<std::int64_t>& ways = s.ourWays[mode.name].emplace_back();
        for (const RtgIdsExInfo& part : *routes[k]) {
            const std::int64_t way = s.map.osm.edges[std::size_t(part.m_plot) * 65535 + part.m_entity].wayId;
            if (ways.empty() || ways.back() != way)
                ways.push_back(way);
        }
    }
    state.counters["oracle_mismatches"] = mismatches;
    state.counters["no_route"] = none;
    if (mismatches != 0) {
        orbisk::bench::answersDiffer(state, extract + " " + mode.name + ": " + std::to_string(mismatches) +
                                                " routes are not the oracle's cheapest");
        return;
    }
    for (auto _ : state)
        routeAll();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.pairs.size()));
}

void BM_Routino(benchmark::State& state, const std::string& extract, const Mode& mode)
{
    std::string error;
    Routino_Translation* translation = peerSetup(error);
    Sample& s = sample(extract);
    if (!error.empty() || !s.error.empty()) {
        state.SkipWithError((error.empty() ? s.error : error).c_str());
        return;
    }
    Routino_Profile* profile = Routino_GetProfile("bench");
    // Before timing: the peer's lengths against ours.
    std::vector<double> metres(s.pairs.size(), -1);
    for (std::size_t k = 0; k < s.pairs.size(); ++k)
        metres[k] = peerMetres(s.database, profile, translation, s.waypoints[k].first, s.waypoints[k].second,
                               mode.peerOption);
    if (!lengthsAgree(state, s.ourMetres[mode.name], metres, extract + " " + mode.name))
        return;
    std::vector<double> timed(s.pairs.size(), -1);
    for (auto _ : state) {
        for (std::size_t k = 0; k < s.pairs.size(); ++k) {
            Routino_Waypoint* points[2] = {s.waypoints[k].first, s.waypoints[k].second};
            if (!points[0] || !points[1])
                continue;
            Routino_Output* output = Routino_CalculateRoute(s.database, profile, translation, points, 2,
                                                            mode.peerOption | ROUTINO_ROUTE_LIST_HTML, nullptr);
            if (!output)
                continue;
            const Routino_Output* last = output;
            while (last->next)
                last = last->next;
            timed[k] = last->dist * 1000.0;
            Routino_DeleteRoute(output);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.pairs.size()));
    const std::vector<double>& ours = s.ourMetres[mode.name];
    std::vector<double> ratios;
    for (std::size_t k = 0; k < metres.size() && k < ours.size(); ++k)
        if (ours[k] > 0 && metres[k] >= 0)
            ratios.push_back(metres[k] / ours[k]);
    // ORBISK_ROUTING_DISAGREEMENTS names a file that lists the pairs whose lengths differ, for a look.
    if (const char* dump = std::getenv("ORBISK_ROUTING_DISAGREEMENTS")) {
        if (FILE* file = std::fopen(dump, "a")) {
            for (std::size_t k = 0; k < metres.size() && k < ours.size(); ++k) {
                if (ours[k] < 0 || metres[k] < 0 || std::abs(ours[k] - metres[k]) <= std::max(25.0, 0.05 * metres[k]))
                    continue;
                const auto& [a, b] = s.places[k];
                std::fprintf(file, "%s %s %zu from %u to %u  %.7f,%.7f %.7f,%.7f ours %.0f peer %.0f ways", extract.c_str(),
                             mode.name, k, s.pairs[k].first, s.pairs[k].second, a.lat(), a.lon(), b.lat(), b.lon(),
                             ours[k], metres[k]);
                for (const std::int64_t way : s.ourWays[mode.name][k])
                    std::fprintf(file, " %lld", static_cast<long long>(way));
                std::fprintf(file, "\n");
            }
            std::fclose(file);
        }
    }
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        state.counters["length_ratio_median"] = ratios[ratios.size() / 2];
        state.counters["length_ratio_p10"] = ratios[ratios.size() / 10];
        state.counters["length_ratio_p90"] = ratios[ratios.size() * 9 / 10];
    }
}

struct Owner {
    static QString tr(const char* text) { return QString::fromUtf8(text); }
};

// The core as the routing subsystem makes it: its points live in the store.
class Core : public rtg::RtgCore {
public:
    using rtg::RtgCore::RtgCore;

protected:
    profileRtgPoint* createRoutingPointsProfile() override
    {
        return new TubedProfile<profileRtgPoint, Owner>(nullptr, &tube(), nullptr);
    }
};

// One extract's map as the program opens it: an atlas whose sheet holds the routing files, the
// object store with the road effectors, and the core.
struct CoreSample {
    std::unique_ptr<AtlasTree> atlas;
    profiles_test::Store store;
    routing_test::RoadFind find{store.m_map};
    routing_test::RoadConversion convert;
    routing_test::RoadObjects lookup;
    std::unique_ptr<Core> core;

    explicit CoreSample(Sample& s)
    {
        const std::filesystem::path description = s.folder.path / "atlas.xml";
        if (FILE* file = std::fopen(description.string().c_str(), "w")) {
            std::fprintf(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<atlas_description><atlas><sheet>"
                               "<id>andorra_vel</id><data_path>%s</data_path></sheet></atlas><app></app>"
                               "</atlas_description>\n",
                         s.folder.path.string().c_str());
            std::fclose(file);
        }
        atlas = std::make_unique<AtlasTree>(description.wstring());
        atlas->setSheetState(AtlasComposer::SheetOpen);
        store.m_tube.releaseEffector(&store.m_map.find());
        store.m_tube.registerEffector(&find);
        store.m_tube.registerEffector(&convert);
        store.m_tube.registerEffector(&lookup);
        core = std::make_unique<Core>(store.m_tube, *atlas);
        core->xmlDocumentsChanged(true, false, nullptr);
    }
    ~CoreSample()
    {
        core.reset();
        store.m_tube.releaseEffector(&find);
        store.m_tube.releaseEffector(&convert);
        store.m_tube.releaseEffector(&lookup);
    }
};

TmPoint<int> mapPoint(const osmium::Location& at)
{
    return TmPoint<int>(static_cast<int>(std::llround(at.lon() * 3600000.0)),
                        static_cast<int>(std::llround(at.lat() * 3600000.0)));
}

void BM_Core(benchmark::State& state, const std::string& extract, const Mode& mode)
{
    Sample& s = sample(extract);
    if (s.pairs.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    CoreSample c(s);
    routing_test::g_graph = &s.map.osm;
    routing_test::g_sheet = c.atlas->sheet(L"andorra_vel").index;
    if (!c.core->routingDataReady()) {
        state.SkipWithError("the routing data did not load");
        return;
    }
    routing::VehiclesProfile profile(ARouting::vtCar);
    profile.setOptimization(mode.optimization);
    profileRtgPoint& points = *c.core->routingPointsProfile();
    auto make = [&](const char* type, const osmium::Location& at) {
        kanagom::usrObjectLoose values;
        values.attr("type") = kanagom::attribute(type, points.allowedTypeValues());
        values.attr("unsnapped_coordinate") = mapPoint(at);
        values.attr("rtg_points_set_name") = std::wstring(L" ");
        return kanagom::usrObject(values, &points);
    };
    struct Answer {
        RtgIdsExInfo from, to; // the snapped edges, direction false
        double fromRatio = 0, toRatio = 0;
        std::vector<std::uint32_t> path;
        double metres = -1;
    };
    std::vector<Answer> answers(s.pairs.size());
    const auto routeAll = [&] {
        for (std::size_t k = 0; k < s.pairs.size(); ++k) {
            std::vector<kanagom::usrObject> route{make("departure", s.places[k].first),
                                                  make("destination", s.places[k].second)};
            const unsigned id = c.core->routeFind(route, profile);
            Answer& answer = answers[k];
            answer.path.clear();
            answer.metres = -1;
            if (rtg::Route* found = c.core->route(id)) {
                answer.metres = found->length();
                for (const routing::JoinedEdge& edge : *found->routeStage(0).edges())
                    for (const RtgIdsExInfo& part : edge)
                        answer.path.push_back(2 * (std::uint32_t(part.m_plot) * 65535 + part.m_entity) +
                                              (part.m_direction ? 1 : 0));
            }
            for (const auto& [point, ends] : {std::pair{&route[0], &answer.from}, std::pair{&route[1], &answer.to}}) {
                *ends = RtgIdsExInfo(RtgIdsEx(0, static_cast<std::uint16_t>(user_entity::read(point, "nearest_edge_parcell_id", 0u)),
                                              static_cast<std::uint16_t>(user_entity::read(point, "nearest_edge_edge_id", 0u)), false));
            }
            answer.fromRatio = user_entity::read(&route[0], "ratio_part1_to_whole", 0.0);
            answer.toRatio = user_entity::read(&route[1], "ratio_part1_to_whole", 0.0);
            c.core->deleteRoute(id);
            for (const kanagom::usrObject& p : route)
                points.erase(user_entity::read(&p, "_id", 0u));
        }
    };
    routeAll();

    // The manoeuvres our itinerary announces (Major and above, as the itinerary shows them),
    // untimed, for the comparison with the peer's instructions.
    std::vector<int>& announced = s.ourManoeuvres[mode.name];
    announced.assign(std::min(kManoeuvrePairs, s.pairs.size()), -1);
    std::vector<std::string>& texts = s.ourManoeuvreTexts[mode.name];
    texts.assign(announced.size(), std::string());
    for (std::size_t k = 0; k < announced.size(); ++k) {
        std::vector<kanagom::usrObject> route{make("departure", s.places[k].first),
                                              make("destination", s.places[k].second)};
        const unsigned id = c.core->routeFind(route, profile);
        if (rtg::Route* found = c.core->route(id)) {
            rtg::RouteEdge edge(found, 0, 0);
            int count = 0;
            for (const auto& record : found->itineraryData(*c.atlas, edge, 100000, rtg::Major, false)) {
                if (record.m_manoeuvre.m_type < rtg::Standard)
                    continue;
                ++count;
                texts[k] += " " + std::to_string(record.m_manoeuvre.m_type) + "/" +
                            std::to_string(record.m_manoeuvre.m_parameter & 0xFFFF) + "@" +
                            std::to_string(record.m_metres);
            }
            announced[k] = count;
        }
        c.core->deleteRoute(id);
        for (const kanagom::usrObject& p : route)
            points.erase(user_entity::read(&p, "_id", 0u));
    }

    // Every answer against the oracle from the snapped places, before any timing.
    const routing_test::RouteOracle oracle(s.net, profile, mode.optimization != ARouting::omShortest);
    unsigned mismatches = 0, shorter = 0, none = 0;
    std::vector<double>& metres = s.ourMetres[std::string("core-") + mode.name];
    metres.assign(s.pairs.size(), -1);
    for (std::size_t k = 0; k < answers.size(); ++k) {
        const Answer& a = answers[k];
        const std::uint32_t from = std::uint32_t(a.from.m_plot) * 65535 + a.from.m_entity;
        const std::uint32_t to = std::uint32_t(a.to.m_plot) * 65535 + a.to.m_entity;
        if (from == to)
            continue;
        auto share = [&](std::uint32_t edge, double part) {
            return static_cast<int>(std::trunc(static_cast<double>(oracle.edgeCost(edge)) * part));
        };
        const std::vector<routing::Seed> starts{{2 * from, share(2 * from, 1.0 - a.fromRatio)},
                                                {2 * from + 1, share(2 * from + 1, a.fromRatio)}};
        const std::vector<routing::Seed> targets{{2 * to, share(2 * to, a.toRatio)},
                                                 {2 * to + 1, share(2 * to + 1, 1.0 - a.toRatio)}};
        const auto best = oracle.cost(starts, targets);
        const auto found = a.path.empty() ? std::nullopt : oracle.pathCost(a.path, starts, targets);
        mismatches += found != best;
        shorter += found && best && *found < *best;
        none += !best;
        metres[k] = a.metres;
    }
    state.counters["oracle_mismatches"] = mismatches;
    state.counters["shorter_than_oracle"] = shorter;
    state.counters["no_route"] = none;
    if (mismatches != 0)
        orbisk::bench::answersDiffer(state, extract + " " + mode.name + ": " + std::to_string(mismatches) +
                                                " routes are not the oracle's cheapest");
    else
        for (auto _ : state)
            routeAll();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.pairs.size()));
    routing_test::g_graph = nullptr;
}

void BM_RoutinoPoints(benchmark::State& state, const std::string& extract, const Mode& mode)
{
    std::string error;
    Routino_Translation* translation = peerSetup(error);
    Sample& s = sample(extract);
    if (!error.empty() || !s.error.empty()) {
        state.SkipWithError((error.empty() ? s.error : error).c_str());
        return;
    }
    Routino_Profile* profile = Routino_GetProfile("bench");
    // Before timing: the peer's lengths from the same coordinates against ours.
    std::vector<double> metres(s.pairs.size(), -1);
    for (std::size_t k = 0; k < s.pairs.size(); ++k) {
        const auto& [a, b] = s.places[k];
        Routino_Waypoint* points[2] = {Routino_FindWaypoint(s.database, profile, a.lat(), a.lon()),
                                       Routino_FindWaypoint(s.database, profile, b.lat(), b.lon())};
        metres[k] = peerMetres(s.database, profile, translation, points[0], points[1], mode.peerOption);
        std::free(points[0]);
        std::free(points[1]);
    }
    if (!lengthsAgree(state, s.ourMetres[std::string("core-") + mode.name], metres,
                      extract + " " + mode.name + " from coordinates"))
        return;
    std::vector<double> timed(s.pairs.size(), -1);
    for (auto _ : state) {
        for (std::size_t k = 0; k < s.pairs.size(); ++k) {
            const auto& [a, b] = s.places[k];
            Routino_Waypoint* points[2] = {Routino_FindWaypoint(s.database, profile, a.lat(), a.lon()),
                                           Routino_FindWaypoint(s.database, profile, b.lat(), b.lon())};
            if (points[0] && points[1]) {
                if (Routino_Output* output = Routino_CalculateRoute(s.database, profile, translation, points, 2,
                                                                    mode.peerOption | ROUTINO_ROUTE_LIST_HTML, nullptr)) {
                    const Routino_Output* last = output;
                    while (last->next)
                        last = last->next;
                    timed[k] = last->dist * 1000.0;
                    Routino_DeleteRoute(output);
                }
            }
            std::free(points[0]);
            std::free(points[1]);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.pairs.size()));

    // Instructions on the routes whose lengths agree (the same road, as far as lengths tell),
    // untimed: ours against the peer's.
    const std::vector<double>& sameMetres = s.ourMetres[std::string("core-") + mode.name];
    const std::vector<int>& announced = s.ourManoeuvres[mode.name];
    int oursTotal = 0, peerTotal = 0, peerTurning = 0, equal = 0, compared = 0;
    FILE* dump = nullptr;
    if (const char* name = std::getenv("ORBISK_ROUTING_MANOEUVRES"))
        dump = std::fopen(name, "a");
    for (std::size_t k = 0; k < announced.size() && k < sameMetres.size(); ++k) {
        if (announced[k] < 0 || metres[k] < 0 ||
            std::abs(sameMetres[k] - metres[k]) > std::max(25.0, 0.05 * metres[k]))
            continue;
        const auto& [a, b] = s.places[k];
        Routino_Waypoint* points[2] = {Routino_FindWaypoint(s.database, profile, a.lat(), a.lon()),
                                       Routino_FindWaypoint(s.database, profile, b.lat(), b.lon())};
        int peer = 0, turning = 0;
        if (peerMetres(s.database, profile, translation, points[0], points[1], mode.peerOption, &peer, &turning) >= 0) {
            ++compared;
            oursTotal += announced[k];
            peerTotal += peer;
            peerTurning += turning;
            equal += peer == announced[k];
            if (dump && peer != announced[k])
                std::fprintf(dump, "%s %s %zu %.7f,%.7f %.7f,%.7f ours %d peer %d:%s\n", extract.c_str(), mode.name,
                             k, a.lat(), a.lon(), b.lat(), b.lon(), announced[k], peer,
                             s.ourManoeuvreTexts[mode.name][k].c_str());
        }
        std::free(points[0]);
        std::free(points[1]);
    }
    if (dump)
        std::fclose(dump);
    state.counters["manoeuvre_routes"] = compared;
    state.counters["manoeuvres_ours"] = oursTotal;
    state.counters["manoeuvres_peer"] = peerTotal;
    state.counters["manoeuvres_peer_turning"] = peerTurning;
    state.counters["manoeuvre_counts_equal"] = compared ? double(equal) / compared : 0;
}

const bool registered = [] {
    for (const char* extract : kExtracts) {
        const std::string name = std::string(extract).substr(0, std::string(extract).find('.'));
        for (const Mode& mode : kModes) {
            benchmark::RegisterBenchmark(("BM_Ours/" + name + "/" + mode.name).c_str(), BM_Ours, extract, mode)
                ->Unit(benchmark::kMillisecond);
            if (mode.peerOption >= 0) {
                benchmark::RegisterBenchmark(("BM_Routino/" + name + "/" + mode.name).c_str(), BM_Routino, extract,
                                             mode)
                    ->Unit(benchmark::kMillisecond);
                orbisk::bench::addRatio("Route " + name + "/" + mode.name, "BM_Ours/" + name + "/" + mode.name,
                                        "BM_Routino/" + name + "/" + mode.name);
            }
        }
        for (const Mode& mode : kModes) {
            benchmark::RegisterBenchmark(("BM_Core/" + name + "/" + mode.name).c_str(), BM_Core, extract, mode)
                ->Unit(benchmark::kMillisecond);
            if (mode.peerOption >= 0) {
                benchmark::RegisterBenchmark(("BM_RoutinoPoints/" + name + "/" + mode.name).c_str(), BM_RoutinoPoints,
                                             extract, mode)
                    ->Unit(benchmark::kMillisecond);
                orbisk::bench::addRatio("Core " + name + "/" + mode.name, "BM_Core/" + name + "/" + mode.name,
                                        "BM_RoutinoPoints/" + name + "/" + mode.name);
            }
        }
    }
    return true;
}();

} // namespace
