#pragma once

// Which roads of a graph lie in a town: the built-up areas, built-up land and place nodes of an
// extract, gathered while it is read, and the urban bit they decide for each edge.

#include "osm_graph.h"

#include "tools/area_index.h"

#include <osmium/handler.hpp>
#include <osmium/osm/location.hpp>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace osmium {
class Node;
class Relation;
class Way;
} // namespace osmium

namespace graph_builder {

// What a way's tags tell of its surroundings' say: whether a limit is posted (a posted limit
// above the town limit keeps the road out of town speeds), and whether it is a town street by kind.
enum WayTraits : std::uint8_t { kPosted = 1, kAboveTownLimit = 2, kTownStreet = 4 };

TmPoint<int> mapPoint(const osmium::Location& location);

// The multipolygons of built-up areas and the boundaries of municipalities with their member
// ways, read before the ways.
class BuiltUpRelations : public osmium::handler::Handler {
public:
    struct Area {
        std::vector<std::int64_t> ways;
        bool municipality = false;
        bool land = false; // built-up land, near which roads are town roads too
    };
    void relation(const osmium::Relation& relation);
    std::vector<Area> relations;
    std::unordered_set<std::int64_t> members;
};

// The houses of an extract, which every town's map holds where land use and places are sparse:
// per cell of about kHouseCellMetres the square metres that building outlines cover there (an
// address node without its outline counts as a house of kAddressSquareMetres).
inline constexpr double kHouseCellMetres = 100;
inline constexpr double kAddressSquareMetres = 100;
class Houses {
public:
    void add(const TmPoint<int>& at, double squareMetres);
    // The share of the square of 3 × 3 cells round the point that houses cover.
    double coverAround(const TmPoint<int>& point) const;
    bool empty() const { return m_cells.empty(); }

private:
    // Cells run east to west by the metres at the point's own latitude, so that they are squares
    // wherever the extract lies.
    static std::pair<long long, long long> cellOf(const TmPoint<int>& point);
    std::unordered_map<std::uint64_t, float> m_cells;
};

// Built-up areas as the pass over the nodes and ways meets them: closed ways (built-up land,
// places and municipalities drawn as areas), the member ways of the multipolygons (whole ones
// only), place nodes with how far their built-up area reaches (metres), and the houses.
struct BuiltUpWays {
    const std::unordered_set<std::int64_t>* members = nullptr;
    std::vector<sheetgen::Ring> land, areas, municipalities;
    std::unordered_map<std::int64_t, sheetgen::Ring> memberWays;
    std::vector<std::pair<TmPoint<int>, double>> places;
    Houses houses;

    void node(const osmium::Node& node);
    void way(const osmium::Way& way);

private:
    void addHouse(const osmium::Way& way);
};

// Built-up areas that hold a road's middle (places drawn as areas, municipalities of a town's
// size), built-up land near which it runs (a street between the blocks of houses) and the places.
struct BuiltUp {
    sheetgen::AreaIndex areas, land;
    std::vector<std::pair<TmPoint<int>, double>> places;
    Houses houses;
};

// Takes what the pass gathered (and leaves it empty).
BuiltUp assembleBuiltUp(BuiltUpWays& ways, const BuiltUpRelations& relations);

// The urban bit of each edge: town streets by their kind, and other roads (ferries and
// motorways excepted) whose middle lies in a built-up area, near built-up land, within the reach
// of a place node, among a town's density of junctions or among houses that cover a town's share
// of the land around it. A road whose posted limit is above the
// town limit keeps its limit and its class's open-road speed; a town road with no posted limit,
// or one posted at the town limit, gets the town limit's category, so that no speed it is timed
// with is above the law.
void markBuiltUp(OsmGraph& result, const std::vector<std::uint8_t>& traits, const std::vector<std::uint64_t>& firstNodes,
                 const std::vector<std::uint64_t>& lastNodes, const BuiltUp& builtUp);

} // namespace graph_builder
