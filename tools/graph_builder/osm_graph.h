#pragma once

// Builds a routing graph from an OpenStreetMap extract (.osm, .osm.gz, .osm.bz2, .osm.pbf): the
// roads a car may use become edges between junctions, with one-ways, road classes, speeds from
// "maxspeed" (a posted number, or a country's implicit limit such as "DK:urban") and the class,
// the urban bit on edges in built-up areas (town streets by their kind; roads in places and
// districts drawn as areas, near residential, commercial and retail land, within the reach of a
// place node or among a town's density of junctions; a posted limit above the town's keeps a road
// open) and ferries ("route=ferry") as boat or train ferries, turn restrictions, truck limits from "maxheight", "maxweight",
// "maxwidth", "maxlength" and "maxaxleload", and barriers: a node whose barrier stops motor
// vehicles is a junction through which every turn is forbidden (pedestrians, whose searches
// read no turn tables, still pass).

#include "graph_writer.h"
#include "map_files.h"
#include "transit_level.h"

#include "common/tm_point.h"
#include "tools/road_network.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace osmium {
class TagList;
}

namespace graph_builder {

// One edge as cut from a way: the way and the OpenStreetMap nodes the edge runs through, from its
// first node to its last.
struct OsmEdge {
    std::int64_t wayId = 0;
    std::vector<std::int64_t> nodes;
    std::vector<TmPoint<int>> points; // of the nodes, in map coordinates (1/3,600,000 degree)
    std::uint8_t lanes = 0;           // per driving direction, from "lanes"; 0 unknown
    bool announce = true;             // worth a navigation message: every road but service ways and tracks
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
    unsigned barriers = 0;            // road nodes whose barrier stops motor vehicles
};

using roadnet::stopsMotorVehicles;

// Default speed (km/h) of each functional road class 0 to 15.
extern const std::uint8_t kClassSpeeds[16];

// Throws std::runtime_error when the extract cannot be read or breaks a limit of the format
// (more than 16 road ends at one node, more edges than a graph file holds).
// Given the road pieces of an atlas sheet, the edges are those pieces in their order, so that
// edge k of parcel p is entity k of plot p of the sheet's roads; the ways of every kind the map
// draws as a road are read then, and those a car may not use (footways, paths, steps, tracks)
// are restricted edges that only pedestrians walk. A clip cannot be given with them.
OsmGraph buildFromOsm(const std::string& path, const std::optional<Clip>& clip = std::nullopt,
                      const std::vector<roadnet::RoadPiece>* pieces = nullptr);

// A routing map as graph_builder writes it into a folder: the basic graph with its truck file,
// parcel counts and tie points, and the transit level, every file sealed.
struct RoutingMap {
    OsmGraph osm; // its graph carries the transit marks
    TransitLevel transit;
    std::vector<std::uint64_t> firstNodes, lastNodes; // of each basic edge
    std::vector<std::uint16_t> parcels;                // edge counts of the parcels
    bool truckInVersion1 = false;                      // the compact truck forms could not hold it
    bool fromAtlas = false;                            // the edges are the road pieces of the folder's sheet
};

// The guidance values of the edges as "nav.bin" version 2 and 3 keeps them.
std::vector<std::uint8_t> navigationValues(const OsmGraph& graph);

// A folder that holds the road pieces of an atlas sheet ("road_nodes.bin", written by the atlas
// builder) gets one edge per road entity of the sheet, in parcels that are its plots.
// Throws std::runtime_error when the extract cannot be read or the files cannot be written, and
// std::invalid_argument for a graph version outside 4 to 7 or a truck version outside 1 to 3, or
// for a clip into an atlas sheet's folder.
RoutingMap writeRoutingMap(const std::string& extract, const std::string& folder, unsigned version = 7,
                           unsigned truckVersion = 3, const std::optional<Clip>& clip = std::nullopt);

} // namespace graph_builder
