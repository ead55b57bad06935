// graph_builder: turns an OpenStreetMap extract into the routing graph of one routing map.
//
//   graph_builder [--version 4|5|6|7] [--truck-version 1|2|3] [--edges FILE]
//                 [--west-of LON | --east-of LON] EXTRACT FOLDER
//
// Writes FOLDER/graph.bin, FOLDER/graph_truck.bin, the parcel edge counts FOLDER/hydra_tab.bin
// and the tie points FOLDER/maptie.bin, and the transit level FOLDER/transit.bin with the basic
// edges of each transit edge in FOLDER/bas2tra.bin, each sealed with the checksum its reader
// checks. When FOLDER is the sheet folder of an atlas that the atlas builder wrote, its edges are
// the sheet's road pieces ("road_nodes.bin"): edge k of parcel p is road entity k of plot p, as
// the program finds a routing edge on the map. --west-of and --east-of keep one side of a meridian:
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
        const graph_builder::RoutingMap map =
            graph_builder::writeRoutingMap(paths[0], paths[1], version, truckVersion, clip);
        const graph_builder::OsmGraph& built = map.osm;
        if (map.fromAtlas)
            std::cout << "the edges are the road entities of the sheet in " << paths[1] << "\n";
        if (map.truckInVersion1)
            std::cerr << "truck limits written in version 1\n";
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
                  << " restrictions (" << built.restrictionsSkipped << " not applicable), " << built.barriers
                  << " barriers closed to motor vehicles, " << built.truck.size() << " truck limits, "
                  << built.ties.size() << " tie points, " << map.transit.graph.records.size() << " transit edges\n";
    } catch (const std::exception& ex) {
        std::cerr << "graph_builder: " << ex.what() << "\n";
        return 1;
    }
    return 0;
}
