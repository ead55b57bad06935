// rtg-route: routes through the routing engine over a routing map made by graph_builder.
//
//   rtg-route MAP_FOLDER FROM TO [--profile car|truck|pedestrian] [MODE]
//   rtg-route MAP_FOLDER --batch PAIRS_FILE [--profile car|truck|pedestrian] [MODE]
//   rtg-route MAP_FOLDER --via POINT,POINT[,POINT...] [--no-turn-back] [--profile ...] [MODE]
//
// FROM and TO name edges as PARCEL:EDGE (or EDGE, in parcel 0); the route runs from FROM's first
// node, leaving it either way, to TO's last node. MODE is --shortest or --quickest (plain
// searches of the whole graph), --shortest-transit or --quickest-transit (two-level searches);
// without one, the profile's own mode (for cars and trucks the quickest over the transit graph).
//
// One route prints one line per joined edge (parcel, edge, direction, metres, milliseconds) and
// the totals. A batch reads one pair "FROM TO" per line (empty lines and lines starting with '#'
// are skipped) and prints one line per pair: "FROM TO METRES MILLISECONDS EDGES" or "FROM TO no
// route". Every routing file of the map is read and checked before the first route.
//
// --via routes through routing points as the program does, one stage per pair of consecutive
// points, each a search of its own as joined edges. A POINT is PARCEL:EDGE or EDGE with an
// optional "@RATIO" (0 to 1 from the edge's first node; 0.5 without one). With --no-turn-back a
// waypoint makes the next stage leave it in the direction the route arrived in, and only when
// that finds nothing in either direction. It prints one line per stage (joined edges, metres,
// milliseconds) and the totals; exit code 1 when a stage has no route.
//
// Exit codes: 0 routed (a batch: every pair answered), 1 no route (single route only), 2 usage
// or a bad pair, 3 a missing or damaged routing file (named on standard error). The engine's
// "Routing: ..." lines go to the log on standard error.

#include "routing/routing_provider.h"
#include "routing/vehicles_profile.h"

#include "common/unicode.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

using routing::ARouting;

constexpr std::uint16_t kMap = 0;

int usage()
{
    std::cerr << "usage: rtg-route MAP_FOLDER (FROM TO | --batch PAIRS_FILE | --via POINT,POINT[,...] [--no-turn-back])\n"
                 "                 [--profile car|truck|pedestrian]\n"
                 "                 [--shortest | --quickest | --shortest-transit | --quickest-transit]\n";
    return 2;
}

bool parseEdge(const std::string& text, std::uint16_t& parcel, std::uint16_t& edge)
{
    const auto colon = text.find(':');
    char* end = nullptr;
    if (text.empty() || text[0] == '-')
        return false;
    const unsigned long first = std::strtoul(text.c_str(), &end, 10);
    if (colon == std::string::npos) {
        parcel = 0;
        edge = static_cast<std::uint16_t>(first);
        return *end == '\0' && first <= 0xFFFF;
    }
    if (end != text.c_str() + colon)
        return false;
    const unsigned long second = std::strtoul(text.c_str() + colon + 1, &end, 10);
    parcel = static_cast<std::uint16_t>(first);
    edge = static_cast<std::uint16_t>(second);
    return *end == '\0' && colon + 1 < text.size() && first <= 0xFFFF && second <= 0xFFFF;
}

// A failed read names the file; nothing of that route is printed.
bool reportError(const routing::RoutingProvider& provider)
{
    if (provider.lastError().empty())
        return false;
    std::cerr << "rtg-route: " << velm::unicode::toUtf8(provider.lastError()) << "\n";
    return true;
}

struct Route {
    std::unique_ptr<std::vector<RtgIdsExInfo>> parts;
    unsigned long long metres = 0;
    unsigned long long miliseconds = 0;
};

Route route(routing::RoutingProvider& provider, const std::uint16_t from[2], const std::uint16_t to[2])
{
    Route result;
    result.parts.reset(provider.findRoute(RtgIdsEx(kMap, from[0], from[1], false), 0.0, true,
                                          RtgIds(kMap, to[0], to[1]), 1.0));
    if (result.parts) {
        for (const RtgIdsExInfo& part : *result.parts) {
            result.metres += part.m_meters;
            result.miliseconds += part.m_miliseconds;
        }
    }
    return result;
}

int batch(routing::RoutingProvider& provider, const std::string& pairsPath)
{
    std::ifstream pairs(pairsPath);
    if (!pairs) {
        std::cerr << "rtg-route: cannot read '" << pairsPath << "'\n";
        return 2;
    }
    std::string line;
    for (unsigned number = 1; std::getline(pairs, line); ++number) {
        std::istringstream words(line);
        std::string fromText, toText, rest;
        if (!(words >> fromText) || fromText[0] == '#')
            continue;
        std::uint16_t from[2], to[2];
        if (!(words >> toText) || (words >> rest) || !parseEdge(fromText, from[0], from[1]) ||
            !parseEdge(toText, to[0], to[1])) {
            std::cerr << "rtg-route: line " << number << " of '" << pairsPath << "' is not a pair FROM TO\n";
            return 2;
        }
        const Route found = route(provider, from, to);
        if (reportError(provider))
            return 3;
        std::cout << fromText << ' ' << toText;
        if (!found.parts || found.parts->empty())
            std::cout << " no route\n";
        else
            std::cout << ' ' << found.metres << ' ' << found.miliseconds << ' ' << found.parts->size() << '\n';
    }
    return 0;
}

struct Point {
    std::uint16_t parcel = 0;
    std::uint16_t edge = 0;
    double ratio = 0.5;
};

bool parsePoint(const std::string& text, Point& point)
{
    const auto at = text.find('@');
    if (at != std::string::npos) {
        char* end = nullptr;
        const std::string ratio = text.substr(at + 1);
        point.ratio = std::strtod(ratio.c_str(), &end);
        if (ratio.empty() || *end != '\0' || !(point.ratio >= 0 && point.ratio <= 1))
            return false;
    }
    return parseEdge(text.substr(0, at), point.parcel, point.edge);
}

int via(routing::RoutingProvider& provider, const std::vector<Point>& points, bool noTurnBack)
{
    unsigned long long metres = 0, miliseconds = 0;
    std::optional<bool> arrival; // the direction the last stage ended in on its last edge
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point& from = points[i - 1];
        const Point& to = points[i];
        std::unique_ptr<std::vector<routing::JoinedEdge>> stage;
        if (noTurnBack && arrival && i > 1)
            stage.reset(provider.findJoinedRoute(RtgIdsEx(kMap, from.parcel, from.edge, *arrival), from.ratio, false,
                                                 RtgIds(kMap, to.parcel, to.edge), to.ratio));
        if (!stage || stage->empty())
            stage.reset(provider.findJoinedRoute(RtgIdsEx(kMap, from.parcel, from.edge, false), from.ratio, true,
                                                 RtgIds(kMap, to.parcel, to.edge), to.ratio));
        if (reportError(provider))
            return 3;
        if (!stage || stage->empty()) {
            std::cout << "stage " << i << ": no route\n";
            return 1;
        }
        unsigned long long stageMetres = 0, stageMs = 0;
        for (const routing::JoinedEdge& edge : *stage) {
            stageMetres += edge.meters();
            stageMs += edge.miliseconds();
        }
        arrival = stage->back().back().m_direction;
        std::cout << "stage " << i << ": " << stage->size() << " joined edges, " << stageMetres << " m, " << stageMs
                  << " ms\n";
        metres += stageMetres;
        miliseconds += stageMs;
    }
    std::cout << points.size() - 1 << " stages, " << metres << " m, " << miliseconds << " ms\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> positional;
    std::string pairsPath;
    ARouting::VehicleType type = ARouting::vtCar;
    std::optional<ARouting::OptimizationMode> mode;
    std::vector<Point> points;
    bool viaGiven = false, noTurnBack = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--profile" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (value == "car")
                type = ARouting::vtCar;
            else if (value == "truck")
                type = ARouting::vtTruck;
            else if (value == "pedestrian")
                type = ARouting::vtPedestrian;
            else
                return usage();
        } else if (arg == "--via" && i + 1 < argc) {
            viaGiven = true;
            std::istringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');) {
                Point point;
                if (!parsePoint(item, point))
                    return usage();
                points.push_back(point);
            }
            if (points.size() < 2)
                return usage();
        } else if (arg == "--no-turn-back") {
            noTurnBack = true;
        } else if (arg == "--batch" && i + 1 < argc) {
            pairsPath = argv[++i];
        } else if (arg == "--shortest" || arg == "--quickest" || arg == "--shortest-transit" ||
                   arg == "--quickest-transit") {
            mode = arg == "--shortest"           ? ARouting::omShortest
                   : arg == "--quickest"         ? ARouting::omFastest
                   : arg == "--shortest-transit" ? ARouting::omShortestTransit
                                                 : ARouting::omFastestTransit;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return usage();
        } else {
            positional.push_back(arg);
        }
    }
    std::uint16_t from[2] = {0, 0}, to[2] = {0, 0};
    const bool single = pairsPath.empty() && !viaGiven;
    if ((viaGiven && !pairsPath.empty()) || positional.size() != (single ? 3u : 1u) ||
        (single && (!parseEdge(positional[1], from[0], from[1]) || !parseEdge(positional[2], to[0], to[1]))))
        return usage();

    const std::filesystem::path folder(positional[0]);
    routing::RoutingProvider provider;
    for (const char* name : {"hydra_tab.bin", "graph.bin"}) {
        if (!std::filesystem::is_regular_file(folder / name)) {
            std::cerr << "rtg-route: no routing map in '" << positional[0] << "' (" << name << " is missing)\n";
            return 3;
        }
    }
    provider.loadRoutingData({{kMap, (folder / "hydra_tab.bin").wstring()}}, {}, false);
    const std::vector<std::wstring> damaged = provider.damagedFiles(true);
    for (const std::wstring& file : damaged)
        std::cerr << "rtg-route: damaged routing file '" << velm::unicode::toUtf8(file) << "'\n";
    if (!damaged.empty())
        return 3;

    routing::VehiclesProfile profile(type);
    if (mode)
        profile.setOptimization(*mode);
    provider.setVehicleProfile(profile);
    if (viaGiven)
        return via(provider, points, noTurnBack);
    if (!single)
        return batch(provider, pairsPath);

    const Route found = route(provider, from, to);
    if (reportError(provider))
        return 3;
    if (!found.parts || found.parts->empty()) {
        std::cout << "no route\n";
        return 1;
    }
    for (const RtgIdsExInfo& part : *found.parts)
        std::cout << part.m_plot << ':' << part.m_entity << (part.m_direction ? " backward " : " forward ")
                  << part.m_meters << " m " << part.m_miliseconds << " ms\n";
    std::cout << found.parts->size() << " edges, " << found.metres << " m, " << found.miliseconds << " ms\n";
    return 0;
}
