#pragma once

// What the atlas builder and the routing graph builder agree on about roads: where a road is cut
// into pieces, and which pieces a sheet holds. A road piece runs between junctions, so that a
// routing edge is one road entity of the map, and the edge number of a piece is its place in
// the sheet (plot and entity index within the plot).
//
// A road is cut at every node that two roads share (or one road twice), at its ends, and at
// barriers that stop motor vehicles (the turns through them are closed in the graph).
//
// "road_nodes.bin", written into a sheet folder beside its road sheet file, lists the pieces in
// the order of their entities: per plot the pieces of its entities 0, 1, 2, ...; the graph
// builder numbers its edges from it.

#include "tools/external_sort.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

namespace osmium {
class TagList;
}

namespace roadnet {

// Whether a node's barrier stops cars and trucks: its access tags ("motor_vehicle", then
// "vehicle", then "access") when they say, else its kind (gates, lift gates, toll booths, cattle
// grids and the like let them through; bollards, blocks, chains, stiles and the rest do not).
bool stopsMotorVehicles(const osmium::TagList& tags);

class Junctions {
public:
    Junctions();
    // A run of consecutive road nodes (one road, or the part of it whose nodes are known).
    void addRun(std::span<const std::int64_t> nodes);
    // A node where roads are cut besides their junctions (a barrier, a border); one that no road
    // runs through cuts nothing.
    void addCut(std::int64_t node);
    // Once the runs are in: whether roads are cut at the node (a junction, or a cut that a road
    // runs through).
    bool isJunction(std::int64_t node) const;
    // Once every run and cut is in: finds the junctions (no run or cut may follow). The first
    // question does so too.
    void seal();
    // The pieces of a run: pairs of the indexes of their first and last nodes.
    std::vector<std::pair<std::size_t, std::size_t>> cut(std::span<const std::int64_t> run) const;

private:
    // Sorts the uses and finds the junctions and the cuts among them, once the runs are in.
    void settle() const;

    // Every node of every run, the ends of runs twice more: a node used twice is a junction. Kept
    // in sorted blocks in a temporary file when there are many, which holds the memory a build
    // takes for them to one block however many roads it has.
    mutable sheetgen::ExternalSort<std::int64_t> m_uses{"the nodes of the roads"};
    mutable bool m_settled = false;
    // The junctions in one flat table (open addressing): a question reads one place of memory
    // for most nodes, and the table takes a fraction of the memory of a set of nodes.
    mutable std::vector<std::int64_t> m_junctions;
    mutable std::uint64_t m_mask = 0;
    // The one id the table cannot hold (its mark of a free place).
    mutable bool m_freeIsJunction = false;
    // The cuts asked for, then those that a road runs through.
    mutable std::vector<std::int64_t> m_cutsAsked;
    mutable std::unordered_set<std::int64_t> m_cuts;
};

// One road piece of a sheet.
struct RoadPiece {
    std::uint16_t plot = 0;
    std::uint16_t entity = 0;
    std::int64_t way = 0;
    std::vector<std::int64_t> nodes;
};

constexpr const char* kRoadNodesFile = "road_nodes.bin";

// A piece as the list is written from it: its nodes need stay valid only while it is written.
struct RoadPieceView {
    std::uint16_t plot = 0;
    std::uint16_t entity = 0;
    std::int64_t way = 0;
    std::span<const std::int64_t> nodes;
};

// Throws std::runtime_error when the file cannot be written.
void writeRoadPieces(const std::filesystem::path& file, const std::vector<RoadPiece>& pieces);
// The pieces that piece(k) gives for k from 0 to count - 1, in that order.
void writeRoadPieces(const std::filesystem::path& file, std::size_t count,
                     const std::function<RoadPieceView(std::size_t)>& piece);
// The pieces in plot and entity order; throws std::runtime_error for a file that is missing,
// damaged, or lists its pieces out of order or with gaps.
std::vector<RoadPiece> readRoadPieces(const std::filesystem::path& file);

} // namespace roadnet
