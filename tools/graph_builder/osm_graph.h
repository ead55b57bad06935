#pragma once

// Builds a routing graph from an OpenStreetMap extract (.osm, .osm.gz, .osm.bz2, .osm.pbf): the
// roads a car may use become edges between junctions, with one-ways, road classes, speeds from
// "maxspeed" and the class, turn restrictions, and truck limits from "maxheight", "maxweight",
// "maxwidth", "maxlength" and "maxaxleload".

#include "graph_writer.h"
#include "map_files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace graph_builder {

// One edge as cut from a way: the way and the OpenStreetMap nodes the edge runs through, from its
// first node to its last.
struct OsmEdge {
    std::int64_t wayId = 0;
    std::vector<std::int64_t> nodes;
};

// One side of a meridian: two maps built from one extract with the same meridian, one west and
// one east of it, are neighbours. A road that crosses the meridian belongs to the west map up to
// its first node east of the line; that node is their tie point, where both maps' edges end.
struct Clip {
    double longitude = 0;
    bool west = true;
};

struct OsmGraph {
    GraphFile graph;
    std::vector<TieRecord> ties; // edges that end at a tie point, each in the direction that ends there
    std::vector<routing::TruckRestrictions::Entry> truck;
    std::vector<OsmEdge> edges;       // by edge index
    unsigned restrictions = 0;        // turn restrictions turned into turn records
    unsigned restrictionsSkipped = 0; // those whose ways or node are not in the graph
};

// Default speed (km/h) of each functional road class 0 to 15.
extern const std::uint8_t kClassSpeeds[16];

// Throws std::runtime_error when the extract cannot be read or breaks a limit of the format
// (more than 16 road ends at one node, more edges than a graph file holds).
OsmGraph buildFromOsm(const std::string& path, const std::optional<Clip>& clip = std::nullopt);

} // namespace graph_builder
