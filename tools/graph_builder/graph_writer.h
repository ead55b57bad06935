#pragma once

// Writes routing graph files and their truck side files from records held in memory: the encoder
// that the graph builder, the tests and the fuzz seeds share. Node rings are linked from the
// edges' end nodes; the packed versions move an edge to an extra record when its length or its
// ring links do not fit the 10-byte form.

#include "routing/graph_format.h"
#include "routing/truck_restrictions.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace graph_builder {

using routing::graph_format::EdgeRecord;
using Turn = std::pair<std::uint32_t, std::uint32_t>; // from-edge number, to-edge number

struct GraphFile {
    std::vector<EdgeRecord> records;
    std::uint8_t speeds[256] = {};
    std::vector<Turn> allowedTurns;
    std::vector<Turn> prohibitedTurns;
    std::uint32_t flagByteMarker = 1; // written by versions 6 and 7
};

// Links every edge into the rings of its two end nodes (edge i runs from firstNodes[i] to
// lastNodes[i]); the records' lengths and flags are kept.
void linkRings(std::vector<EdgeRecord>& records, const std::vector<std::uint64_t>& firstNodes,
               const std::vector<std::uint64_t>& lastNodes);

// The bytes of a graph file of that version (4 to 7); turn tables are written sorted. Throws
// std::invalid_argument for a version outside 4 to 7 or more edges than the format holds.
std::string encodeGraph(const GraphFile& graph, std::uint32_t version);
// How many extra records the packed form needs for these records.
std::uint32_t extraRecordCount(const std::vector<EdgeRecord>& records);

// The bytes of a truck side file of that version (1 to 3). Version 3 is written sorted; versions 1
// and 2 keep the given order (version 2 within each group). Compact values above 4095 are written
// as 4095. Throws std::invalid_argument when a group would hold more than 65535 entries.
std::string encodeTruck(const std::vector<routing::TruckRestrictions::Entry>& entries, std::uint32_t version);

bool writeFile(const std::string& path, const std::string& bytes);
// Writes the bytes with their seal (routing/file_seal.h), which readers check on loading.
bool writeSealed(const std::string& path, const std::string& bytes);

} // namespace graph_builder
