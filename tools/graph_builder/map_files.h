#pragma once

// Writers of the files that join routing maps: the parcel edge counts ("hydra_tab.bin"), the tie
// points of border edges ("maptie.bin", "transit_maptie.bin"), the pairs of neighbouring maps
// ("binding_info.bin"), the basic edges of each transit edge ("bas2tra.bin", versions 2 and 3)
// and the guidance values of edges ("nav.bin").

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace graph_builder {

struct TieRecord {
    std::uint32_t edge; // the edge number (no map slot) in the direction that ends at the tie point
    std::int32_t ty;
    std::int32_t tx;
    std::int32_t tk;
};

std::string encodeHydraTab(const std::vector<std::uint16_t>& parcelEdgeCounts);
// Parcels of at most 65535 edges each that number the given count of edges.
std::vector<std::uint16_t> parcelCounts(std::uint32_t edges);
std::string encodeTies(const std::vector<TieRecord>& records);
std::string encodeBindingInfo(const std::vector<std::pair<std::string, std::string>>& pairs);
// The basic edges of transit edges 0, 1, 2, ... in driving order of their direction 0.
std::string encodeBasicToTransit(const std::vector<std::vector<std::uint32_t>>& transitEdges, std::uint32_t version);

// The guidance values of edges 0, 1, 2, ... ("nav.bin"), parcels as parcelCounts cuts them. In
// version 1 a value is four bits (bit 0 message, bits 1-3 lanes), in versions 2 and 3 two bits
// (bit 0 message, bit 1 more than one lane); version 3 also says whether traffic keeps left.
// Given parcel edge counts cut the edges instead (they must number every edge).
std::string encodeNavigation(const std::vector<std::uint8_t>& values, std::uint32_t version, bool leftHandTraffic,
                             const std::vector<std::uint16_t>& parcelEdgeCounts = {});

} // namespace graph_builder
