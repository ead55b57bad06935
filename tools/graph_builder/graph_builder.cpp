// graph_builder: turns an OpenStreetMap extract into the routing graph of one routing map.
//
//   graph_builder [--version 4|5|6|7] [--truck-version 1|2|3] [--edges FILE]
//                 [--west-of LON | --east-of LON] EXTRACT FOLDER
//
// Writes FOLDER/graph.bin, FOLDER/graph_truck.bin, the parcel edge counts FOLDER/hydra_tab.bin
// and the tie points FOLDER/maptie.bin, and the transit level FOLDER/transit.bin with the basic
// edges of each transit edge in FOLDER/bas2tra.bin. --west-of and --east-of keep one side of a meridian:
// the two maps built with the same meridian join at their border through their tie points.
// --edges also writes one line per edge: its index, the way it was cut from and the
// OpenStreetMap nodes it runs through.

#include "osm_graph.h"
#include "transit_level.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace {

int usage()
{
    std::cerr << "usage: graph_builder [--version 4|5|6|7] [--truck-version 1|2|3] [--edges FILE] "
                 "[--west-of LON | --east-of LON] EXTRACT FOLDER\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned version = 7;
    unsigned truckVersion = 3;
    std::string edgesPath;
    std::vector<std::string> paths;
    std::optional<graph_builder::Clip> clip;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--west-of" || arg == "--east-of") && i + 1 < argc) {
            char* end = nullptr;
            const double longitude = std::strtod(argv[++i], &end);
            if (*end || !std::isfinite(longitude))
                return usage();
            clip = graph_builder::Clip{longitude, arg == "--west-of"};
        } else if ((arg == "--version" || arg == "--truck-version" || arg == "--edges") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--edges")
                edgesPath = value;
            else
                (arg == "--version" ? version : truckVersion) = static_cast<unsigned>(std::atoi(value.c_str()));
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2)
        return usage();
    try {
        graph_builder::OsmGraph built = graph_builder::buildFromOsm(paths[0], clip);
        std::vector<std::uint64_t> firsts, lasts;
        for (const graph_builder::OsmEdge& edge : built.edges) {
            firsts.push_back(static_cast<std::uint64_t>(edge.nodes.front()));
            lasts.push_back(static_cast<std::uint64_t>(edge.nodes.back()));
        }
        const graph_builder::TransitLevel transit = graph_builder::buildTransitLevel(built.graph, firsts, lasts);
        const std::string folder = paths[1] + "/";
        std::string truck;
        try {
            truck = graph_builder::encodeTruck(built.truck, truckVersion);
        } catch (const std::invalid_argument&) {
            // The compact forms cannot hold every graph; the plain form can.
            std::cerr << "truck limits written in version 1\n";
            truck = graph_builder::encodeTruck(built.truck, 1);
        }
        if (!graph_builder::writeFile(folder + "graph.bin", graph_builder::encodeGraph(built.graph, version)) ||
            !graph_builder::writeFile(folder + "graph_truck.bin", truck) ||
            !graph_builder::writeFile(folder + "hydra_tab.bin",
                                      graph_builder::encodeHydraTab(graph_builder::parcelCounts(
                                          static_cast<std::uint32_t>(built.edges.size())))) ||
            !graph_builder::writeFile(folder + "maptie.bin", graph_builder::encodeTies(built.ties)) ||
            !graph_builder::writeFile(folder + "transit.bin", graph_builder::encodeGraph(transit.graph, version)) ||
            !graph_builder::writeFile(folder + "bas2tra.bin", graph_builder::encodeBasicToTransit(transit.lists, 3)))
            throw std::runtime_error("cannot write into '" + paths[1] + "'");
        if (!edgesPath.empty()) {
            std::ofstream out(edgesPath);
            for (std::size_t i = 0; i < built.edges.size(); ++i) {
                out << i << ' ' << built.edges[i].wayId;
                for (const std::int64_t node : built.edges[i].nodes)
                    out << ' ' << node;
                out << '\n';
            }
        }
        std::cout << built.edges.size() << " edges, " << built.graph.allowedTurns.size() << " allowed and "
                  << built.graph.prohibitedTurns.size() << " prohibited turns from " << built.restrictions
                  << " restrictions (" << built.restrictionsSkipped << " not applicable), " << built.truck.size()
                  << " truck limits, " << built.ties.size() << " tie points, " << transit.graph.records.size()
                  << " transit edges\n";
    } catch (const std::exception& ex) {
        std::cerr << "graph_builder: " << ex.what() << "\n";
        return 1;
    }
    return 0;
}
