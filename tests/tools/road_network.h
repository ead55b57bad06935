#pragma once

// The drivable roads of an OpenStreetMap extract as a graph of nodes, for drives that follow real
// streets: the quickest path between two named streets, with each segment's speed (the way's
// "maxspeed", else a speed by road class). One-way streets are driven one way only.

#include "tests/tools/vhl_history.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace vhl_history {

class RoadNetwork {
public:
    // Reads the extract (PBF, XML or gzip XML); throws std::runtime_error when it cannot.
    explicit RoadNetwork(const std::filesystem::path& extract);

    // The quickest path from the middle of one named street to the middle of another (names as
    // the extract writes them, UTF-8); throws std::runtime_error when a street is unknown or no
    // path joins them.
    Path route(const std::string& fromStreet, const std::string& toStreet) const;
    // The middle point of a named street.
    TmPoint<int> streetPoint(const std::string& street) const;

    std::size_t nodeCount() const { return m_points.size(); }

private:
    struct Edge {
        std::uint32_t to;
        unsigned kmh;
        double seconds;
    };
    std::uint32_t streetNode(const std::string& street) const;

    std::vector<TmPoint<int>> m_points;
    std::vector<std::vector<Edge>> m_edges;
    // A node in the middle of the longest way of each name.
    std::unordered_map<std::string, std::uint32_t> m_streets;
};

} // namespace vhl_history
